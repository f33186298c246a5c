// SPDX-License-Identifier: GPL-3.0-or-later
#include "ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "atomic_file.h"
#include "cp1251.h"

namespace {

// Section and key names are matched trimmed and case-folded, so " Main " and "MAIN" find the same
// section.
QString Fold(const QString& name) { return name.trimmed().toCaseFolded(); }

// Used to refuse any write whose text would split into more lines than one.
bool HasLineBreak(const QString& s) {
  return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// Only a ';' at the start of the trimmed line marks a comment; one later in a value is part of the
// value.
bool IsComment(const QString& trimmed) { return trimmed.startsWith(QLatin1Char(';')); }

// The Windows profile functions hand a quoted value out without its quotes.
QString Unquote(const QString& value) {
  // A value is unquoted only when its first and last characters are the same quote: 'a' gives a,
  // while 'a" stays as it is.
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
      return value.mid(1, value.size() - 2);
  }
  return value;
}

// Accepts an optional sign, then decimal, or hexadecimal after "$" or "0x", with no spaces inside.
bool ParseInteger(const QString& text, int* out) {
  QString s = text.trimmed();
  bool negative = false;
  if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    negative = s.front() == QLatin1Char('-');
    s.remove(0, 1);
  }
  int base = 10;
  if (s.startsWith(QLatin1Char('$'))) {
    base = 16;
    s.remove(0, 1);
  } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    s.remove(0, 2);
  }
  if (s.isEmpty()) return false;
  qint64 value = 0;
  for (const QChar c : s) {
    // Only ASCII digits count, since QChar::isDigit also accepts the digits of other scripts.
    const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                      : base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')
                          ? c.toLower().unicode() - 'a' + 10
                          : -1;
    if (digit < 0) return false;
    value = value * base + digit;
    // Checked after every digit, so value stays within 32 bits times the base and never overflows
    // qint64.
    if (value > 0xFFFFFFFFLL) return false;
  }
  // "$80000000" gives -2147483648; a minus sign blocks the wrap, so "-$FFFFFFFF" falls below the
  // int minimum and fails, as does a decimal "4294967295".
  if (base == 16 && !negative && value > std::numeric_limits<int>::max()) {
    // A hexadecimal text names the 32 bits, as "$FFFFFFFF" is -1.
    value -= 0x100000000LL;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
  *out = static_cast<int>(value);
  return true;
}

bool ParseFloat(const QString& text, double* out) {
  // Latin-1 bytes for std::from_chars, which reads "." as the decimal point whatever the locale; a
  // character outside Latin-1 becomes one the parse rejects.
  const QByteArray latin = text.trimmed().toLatin1();
  const char* first = latin.constData();
  const char* last = first + latin.size();
  // from_chars takes no leading '+', so one is skipped here; a text that is only "+" fails.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole text must be a finite number: "1.5x", "inf" and "nan" fail.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

QString FormatGeneral(double value, int precision) {
  char buffer[64];
  // to_chars also writes '.' whatever the locale; 64 characters hold any double at these
  // precisions.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

}  // namespace

// Maps each folded key to its first line, so with duplicate keys the first one is read and
// written.
void TIniFile::Section::Reindex() {
  keys.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].key.isEmpty()) continue;
    const QString folded = lines[i].key.toCaseFolded();
    if (!keys.contains(folded)) keys.insert(folded, static_cast<qsizetype>(i));
  }
}

const TIniFile::Line* TIniFile::Section::Find(const QString& folded) const {
  const auto it = keys.constFind(folded);
  return it == keys.cend() ? nullptr : &lines[static_cast<std::size_t>(*it)];
}

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {
  // Section 0 is the nameless run of lines before the first header; it always exists.
  sections_.emplace_back();
  const QFileInfo info(fileName_);
  // A missing file is an empty document; readFailed_ stays false, so UpdateFile will create it.
  if (!info.exists()) return;
  QFile file(fileName_);
  // A folder, or a file that cannot be opened or read, marks the document as failed, which blocks
  // UpdateFile.
  if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
    readFailed_ = true;
    return;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    readFailed_ = true;
    return;
  }
  Parse(FromCp1251(bytes));
}

void TIniFile::Parse(const QString& text) {
  QStringList rows = text.split(QLatin1Char('\n'));
  // "a\r\n" splits into "a\r" and "", so dropping the last empty element keeps a save from adding
  // a blank line.
  if (!rows.isEmpty() && rows.back().isEmpty()) rows.removeLast();  // the final line end
  for (QString& row : rows) {
    // Chopping a trailing "\r" after splitting at "\n" takes both CRLF and LF files.
    if (row.endsWith(QLatin1Char('\r'))) row.chop(1);
    const QString trimmed = row.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
      // A header needs a ']' after the '['; "[]" makes a nameless section that gets no index
      // entry, and a '[' without ']' is an ordinary line.
      const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
      if (close > 0) {
        Section section;
        section.name = trimmed.mid(1, close - 1).trimmed();
        // The header's raw text is kept so a save writes it back as it was.
        section.header = row;
        sections_.push_back(std::move(section));
        continue;
      }
    }
    // Every row keeps its raw text; only a non-comment row with '=' gets a key and a trimmed
    // value, and "=x" gets an empty key that Reindex skips.
    Line line{row, {}, {}};
    const qsizetype eq = row.indexOf(QLatin1Char('='));
    if (!IsComment(trimmed) && eq >= 0) {
      line.key = row.left(eq).trimmed();
      line.value = row.mid(eq + 1).trimmed();
    }
    sections_.back().lines.push_back(std::move(line));
  }
  for (Section& section : sections_) section.Reindex();
  ReindexSections();
}

void TIniFile::ReindexSections() {
  sectionIndex_.clear();
  // Starts at 1 because section 0 has no name; with duplicate section names the first wins.
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    const QString folded = sections_[i].name.toCaseFolded();
    if (!folded.isEmpty() && !sectionIndex_.contains(folded))
      sectionIndex_.insert(folded, static_cast<qsizetype>(i));
  }
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const {
  const auto it = sectionIndex_.constFind(Fold(name));
  return it == sectionIndex_.cend() ? nullptr : &sections_[static_cast<std::size_t>(*it)];
}

TIniFile::Section* TIniFile::FindSection(const QString& name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const TIniFile::Line* TIniFile::FindLine(const QString& section, const QString& key) const {
  const Section* s = FindSection(section);
  return s ? s->Find(Fold(key)) : nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const Line* line = FindLine(section, key);
  return line ? Unquote(line->value) : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const Line* line = FindLine(section, key);
  int value = 0;
  // A value that does not parse gives the default, as a missing key does.
  return line && ParseInteger(Unquote(line->value), &value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  // Any nonzero integer is true; a value like "yes" does not parse and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
  const Line* line = FindLine(section, key);
  double value = 0;
  return line && ParseFloat(Unquote(line->value), &value) ? value : defaultValue;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString sectionName = section.trimmed();
  const QString keyName = key.trimmed();
  // Refused are names that trim to nothing, any line break, and a key with '=' or one that would
  // be read back as a comment or a section header.
  if (sectionName.isEmpty() || keyName.isEmpty() || HasLineBreak(sectionName) || HasLineBreak(keyName) ||
      HasLineBreak(value) || keyName.contains(QLatin1Char('=')) || IsComment(keyName) ||
      keyName.startsWith(QLatin1Char('[')))
    return false;

  Section* s = FindSection(sectionName);
  if (!s) {
    // A blank line sets a new section apart from the one before it.
    Section& last = sections_.back();
    // A blank line is added only when the last section ends in a non-blank line, or is a named
    // section with no lines; an empty document gets no leading blank line.
    if (last.lines.empty() ? sections_.size() > 1 : !last.lines.back().text.trimmed().isEmpty())
      last.lines.push_back(Line{});
    Section added;
    added.name = sectionName;
    added.header = QLatin1Char('[') + sectionName + QLatin1Char(']');
    sections_.push_back(std::move(added));
    // FindSection failed, so the folded name has no entry yet and the new one goes in directly.
    sectionIndex_.insert(sectionName.toCaseFolded(), static_cast<qsizetype>(sections_.size() - 1));
    s = &sections_.back();
  }

  const QString folded = keyName.toCaseFolded();
  const auto it = s->keys.constFind(folded);
  if (it != s->keys.cend()) {
    Line& line = s->lines[static_cast<std::size_t>(*it)];
    // The line keeps the key's spelling from the file and loses any spaces around '='; "Port = 1"
    // written with 2 becomes "Port=2".
    line.text = line.key + QLatin1Char('=') + value;
    line.value = value.trimmed();
  } else {
    // A new key goes before the section's trailing blank lines, so the blank that sets the next
    // section apart stays below it.
    std::size_t at = s->lines.size();
    while (at > 0 && s->lines[at - 1].text.trimmed().isEmpty()) --at;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at),
                    Line{keyName + QLatin1Char('=') + value, keyName, value.trimmed()});
    // Only blank lines followed the insertion point, so no other key moved.
    s->keys.insert(folded, static_cast<qsizetype>(at));
  }
  modified_ = true;
  return true;
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
  return WriteString(section, key, FloatText(value));
}

QString TIniFile::FloatText(double value) {
  // Tries 15 and then 16 significant digits, keeping the first text that reads back exactly; 0.1
  // gives "0.1" at 15. Seventeen digits always bring a double back.
  for (int precision = 15; precision < 17; ++precision) {
    const QString text = FormatGeneral(value, precision);
    double back = 0;
    if (ParseFloat(text, &back) && back == value) return text;
  }
  return FormatGeneral(value, 17);
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return FindLine(section, key) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList names;
  const Section* s = FindSection(section);
  if (!s) return names;
  for (std::size_t i = 0; i < s->lines.size(); ++i) {
    const Line& line = s->lines[i];
    // Duplicates after the first are unreachable, so they are not listed.
    if (!line.key.isEmpty() && s->keys.value(line.key.toCaseFolded()) == static_cast<qsizetype>(i))
      names.append(line.key);
  }
  return names;
}

QStringList TIniFile::ReadSections() const {
  QStringList names;
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    const QString& name = sections_[i].name;
    // Only the first of several sections sharing a folded name is listed, matching what the
    // lookups reach.
    if (sectionIndex_.value(name.toCaseFolded(), -1) == static_cast<qsizetype>(i)) names.append(name);
  }
  return names;
}

void TIniFile::EraseSection(const QString& section) {
  const QString folded = Fold(section);
  if (folded.isEmpty()) return;
  // Every section whose folded name matches goes, duplicates included; the index is rebuilt since
  // positions shift.
  const auto before = sections_.size();
  // Index 0 holds the lines before the first section and is never erased.
  sections_.erase(std::remove_if(sections_.begin() + 1, sections_.end(),
                                 [&](const Section& s) { return s.name.toCaseFolded() == folded; }),
                  sections_.end());
  if (sections_.size() == before) return;
  ReindexSections();
  modified_ = true;
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  Section* s = FindSection(section);
  const QString folded = Fold(key);
  if (!s || !s->keys.contains(folded)) return;
  // Every line with the key goes, duplicates included; positions after it shift, hence the full
  // Reindex.
  std::erase_if(s->lines, [&](const Line& line) { return !line.key.isEmpty() && line.key.toCaseFolded() == folded; });
  s->Reindex();
  modified_ = true;
}

bool TIniFile::UpdateFile() {
  // Saving over a file that could not be read would lose its content.
  if (readFailed_) return false;
  QString text;
  // Lines end in CRLF; section 0 has no header, so its lines come first as they were.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) text += sections_[i].header + QLatin1String("\r\n");
    for (const Line& line : sections_[i].lines) text += line.text + QLatin1String("\r\n");
  }
  // On a failed write modified_ stays set.
  if (!WriteFileAtomically(fileName_, ToCp1251(text))) return false;
  modified_ = false;
  return true;
}
