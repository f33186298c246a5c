// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarm_export.h"

#include <QSaveFile>
#include <cmath>

#include "archive_csv.h"
#include "platform/xlsx_workbook.h"

namespace History {

namespace {

// Times are written in UTC with a Z suffix, so rows exported on different machines compare and
// sort as text alike.
QString Time(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace

QStringList AlarmCsvHeader() {
  return {QStringLiteral("id"),    QStringLiteral("raised"),        QStringLiteral("source"),
          QStringLiteral("kind"),  QStringLiteral("set"),           QStringLiteral("value"),
          QStringLiteral("state"), QStringLiteral("shelved_until"), QStringLiteral("port"),
          QStringLiteral("last_user"), QStringLiteral("last_comment")};
}

QStringList AlarmCsvRow(const TAlarmRecord& a, const QList<Limits::TAlarmTransition>& transitions) {
  QString user, comment;
  // The last transition that names a user wins. Its comment is taken together with it, even when
  // that comment is empty, so the name and comment always come from the same transition.
  for (const Limits::TAlarmTransition& t : transitions)
    if (!t.user.isEmpty()) user = t.user, comment = t.comment;
  // A NaN or infinite value becomes an empty cell. Fifteen significant digits keep the double's
  // value, so 0.1 is written as "0.1".
  return {QString::number(a.id),
          Time(a.raised.toMSecsSinceEpoch()),
          a.source,
          AlarmKindKey(a.kind),
          a.setName,
          std::isfinite(a.value) ? QString::number(a.value, 'g', 15) : QString(),
          Limits::AlarmStateKey(a.alarm.state),
          a.alarm.state == Limits::TAlarmState::Shelved ? Time(a.alarm.shelvedUntilMs) : QString(),
          a.port,
          user,
          comment};
}

bool WriteTable(const QList<QStringList>& rows, const QString& path, bool workbook, QString* error) {
  if (workbook) {
    TXlsxWorkbook book(path, TXlsxPlacement::Replace);
    book.NewWorkbook();
    // Rows and columns in the workbook count from 1, and empty strings leave their cells unset
    // instead of writing empty text.
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].isEmpty()) book.SetCellText(r + 1, c + 1, rows[r][c]);
    book.SetRowBold(1);
    if (book.Write()) return true;
    *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, book.ErrorText());
    return false;
  }
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  // Once a write fails, `written` stays false and no further rows are written.
  for (const QStringList& row : rows) written = written && file.write(CsvLine(row)) >= 0;
  // Without commit, QSaveFile discards its temporary file when it is destroyed, so any file
  // already at `path` stays as it was.
  if (written && file.commit()) return true;
  *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString());
  return false;
}

}  // namespace History
