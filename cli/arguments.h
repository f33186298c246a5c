// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: a command, then its options, each "--name value",
// "--name=value" or, for a switch, "--name" alone. Each command names the
// options it takes; anything else is a usage error, reported in the tool's
// words with a hint to --help (exit code 2).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>

enum TExitCode : int {
  kDone = 0,      // the command did what it was asked (also after a stop by Ctrl+C)
  kFailed = 1,    // the instrument, the line or an output file failed
  kBadUsage = 2,  // unknown command or option, a missing or bad value
  kNotStored = 3  // archive: the output is complete, the records are not in the history
};

struct TOption {
  const char* name;  // without the leading "--"
  bool takesValue;
};

class TArguments {
 public:
  // Takes the words after the command. False, with the reason in `error`,
  // for an option the command does not take, a missing value, an option
  // given twice or a word that is no option.
  bool Parse(const QStringList& words, std::initializer_list<TOption> options, QString* error);

  bool Has(const char* name) const { return values_.contains(QLatin1String(name)); }
  QString Value(const char* name) const { return values_.value(QLatin1String(name)); }

 private:
  QHash<QString, QString> values_;
};

// A whole decimal number within least..most ("007" is 7); false for signs,
// blanks, fractions and anything out of range.
bool ParseBounded(const QString& text, int least, int most, int* value);

// Writes the usage error "vks4250 <command>: <text>" and the hint to --help
// on standard error; returns kBadUsage.
int UsageError(const QString& command, const QString& text);
