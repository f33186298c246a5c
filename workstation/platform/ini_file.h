// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file, the project files and the measurement results files are
// INI files that other tools and older copies of the program also read and
// write, so this reader/writer keeps the Windows profile semantics the
// program relies on:
//  - section and key names are case-insensitive (Unicode case folding, so
//    Cyrillic preset names too) and compared with surrounding blanks trimmed;
//    the first of duplicate sections or keys wins;
//  - values are trimmed of surrounding blanks when read, and a value wrapped
//    in a matching pair of quotes ('...' or "...") is read without them;
//    a key that exists with an empty value reads as "" (not the default);
//  - an update keeps everything in place: order of sections and keys, keys
//    and sections this program does not know, comments (";" lines), blank
//    lines and the exact text of untouched lines; a new key goes after the
//    last non-blank line of its section, a new section at the end of the
//    file after a blank line;
//  - on disk: Windows-1251 bytes (characters it lacks become '?'), CRLF line
//    ends (LF alone is read too).
// The whole file is read by the constructor and kept in memory; nothing goes
// to disk until UpdateFile(), which saves atomically (temporary file in the
// same folder, flushed, then renamed over the old one), so a crash or a full
// disk never leaves a torn file. The destructor does not save. Not
// thread-safe: one object is used by one thread.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
 public:
  // Reads the file. A missing file is an empty one (every read gives its
  // default); a file that exists but cannot be read sets ReadFailed().
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return fileName_; }
  bool ReadFailed() const { return readFailed_; }
  bool Modified() const { return modified_; }

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // Decimal with optional sign, or hexadecimal as "$1F" or "0x1F"; anything
  // else, or a number outside int, gives the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // Any readable integer other than 0 is true; an unreadable value gives the default.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  // "." is the decimal separator whatever the locale; exponents are accepted;
  // a text that is not a whole finite number gives the default.
  double ReadFloat(const QString& section, const QString& key, double defaultValue) const;

  // A write returns false, and changes nothing, when the name or the value
  // cannot be held in the file: an empty section or key name, a key that
  // starts with ";" or "[" or contains "=", or a line break in any of them.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);  // "1" / "0"
  // Writes the text "%.15g" gives when it reads back as the same double
  // (0.1 -> "0.1"), else the shortest longer one that does; "." always.
  bool WriteFloat(const QString& section, const QString& key, double value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Key names of the section in file order, as spelled in the file.
  QStringList ReadSection(const QString& section) const;
  // Section names in file order, as spelled in the file.
  QStringList ReadSections() const;
  // Removes every section of that name with all its lines.
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

  // Saves atomically. False when the file could not be written (the old file
  // is then left as it was) or was unreadable when opened; never throws.
  bool UpdateFile();

  // The text WriteFloat writes for a value.
  static QString FloatText(double value);

 private:
  struct Line {
    QString text;   // the line as it stands in the file, without its line end
    QString key;    // trimmed key name; empty when the line holds no key
    QString value;  // trimmed value of a key line
  };
  struct Section {
    QString name;  // trimmed; unused for the lines before the first section
    QString header;
    std::vector<Line> lines;
    QHash<QString, qsizetype> keys;  // folded key -> first line holding it
    void Reindex();
    const Line* Find(const QString& folded) const;
  };

  void Parse(const QString& text);
  void ReindexSections();
  const Section* FindSection(const QString& name) const;
  Section* FindSection(const QString& name);
  const Line* FindLine(const QString& section, const QString& key) const;

  QString fileName_;
  bool readFailed_ = false;
  bool modified_ = false;
  std::vector<Section> sections_;          // sections_[0]: lines before the first section
  QHash<QString, qsizetype> sectionIndex_;  // folded name -> first section of that name
};
