// SPDX-License-Identifier: GPL-3.0-or-later
#include "arguments.h"

#include "output.h"

// Starts from an empty set of values, so options from an earlier call never carry over; each
// option name is matched by exact text against the command's list, and the first bad word ends the
// parse with an error.
bool TArguments::Parse(const QStringList& words, std::initializer_list<TOption> options, QString* error) {
  values_.clear();
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    if (!word.startsWith(QLatin1String("--")) || word.size() == 2) {
      *error = QStringLiteral("лишний аргумент «%1»").arg(word);
      return false;
    }
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    // The name is the text between "--" and the first "=": for "--from=5" equals is 6, so mid(2,
    // 4) gives "from"; "--=5" gives an empty name, which no option matches.
    const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
    const TOption* option = nullptr;
    for (const TOption& o : options)
      if (name == QLatin1String(o.name)) option = &o;
    if (option == nullptr) {
      *error = QStringLiteral("неизвестный параметр «--%1»").arg(name);
      return false;
    }
    if (values_.contains(name)) {
      *error = QStringLiteral("параметр --%1 указан дважды").arg(name);
      return false;
    }
    QString value;
    if (option->takesValue) {
      if (equals >= 0) {
        value = word.mid(equals + 1);
      } else if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1String("--"))) {
        value = words[++i];
      } else {
        *error = QStringLiteral("для параметра --%1 не указано значение").arg(name);
        return false;
      }
      if (value.isEmpty()) {
        *error = QStringLiteral("для параметра --%1 указано пустое значение").arg(name);
        return false;
      }
    } else if (equals >= 0) {
      *error = QStringLiteral("параметр --%1 не принимает значения").arg(name);
      return false;
    }
    values_.insert(name, value);
  }
  return true;
}

bool ParseBounded(const QString& text, int least, int most, int* value) {
  // At most nine digits keeps the running result below 10^9, so result * 10 never overflows int.
  if (text.isEmpty() || text.size() > 9) return false;
  int result = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    result = result * 10 + (c.unicode() - '0');
  }
  if (result < least || result > most) return false;
  *value = result;
  return true;
}

int UsageError(const QString& command, const QString& text) {
  const QString tool = command.isEmpty() ? QStringLiteral("vks4250") : QStringLiteral("vks4250 ") + command;
  PrintError(QStringLiteral("%1: %2\nСправка: %1 --help").arg(tool, text));
  return kBadUsage;
}
