// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit_export.h"

#include <QSaveFile>

#include "archive_csv.h"
#include "platform/xlsx_workbook.h"

namespace History {

namespace {

// The rows a worksheet holds below its header.
constexpr qint64 kWorkbookRows = 1048575;

// A verdict with no entries has an empty head hash, and an em dash is shown in its place in the
// sentence.
QString Dash(const QString& hash) { return hash.isEmpty() ? QStringLiteral("—") : hash; }

}  // namespace

QString AuditTimeText(const QDateTime& time) {
  // The time is always UTC with milliseconds and a final Z, whatever the moment's own spec. The
  // text therefore has one fixed form for every entry.
  return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QStringList AuditCsvHeader() {
  return {QStringLiteral("seq"),       QStringLiteral("time"),          QStringLiteral("zone"),
          QStringLiteral("utc_offset"), QStringLiteral("host"),         QStringLiteral("user"),
          QStringLiteral("operator"),  QStringLiteral("instrument"),    QStringLiteral("port"),
          QStringLiteral("operation"), QStringLiteral("operation_name"), QStringLiteral("changes"),
          QStringLiteral("outcome"),   QStringLiteral("outcome_text"),  QStringLiteral("reason"),
          QStringLiteral("prev_hash"), QStringLiteral("hash")};
}

QStringList AuditCsvRow(const TAuditEntry& e) {
  // The column order matches AuditCsvHeader one for one, and the workbook export reuses these
  // cells. Instrument 0 (not known) gives an empty cell rather than "0".
  return {QString::number(e.seq),
          AuditTimeText(e.at),
          e.zone,
          QString::number(e.utcOffset),
          e.host,
          e.user,
          e.operatorName,
          e.instrument > 0 ? QString::number(e.instrument) : QString(),
          e.port,
          e.operation,
          AuditOperationText(e.operation),
          AuditChangesText(e.changes),
          e.outcome,
          e.outcomeText,
          e.reason,
          e.prevHash,
          e.hash};
}

bool ExportAuditCsv(TAuditTrail& trail, const TAuditFilter& filter, const QString& path, QString* error) {
  // QSaveFile writes to a temporary file and replaces `path` only on commit. A failed or cancelled
  // export therefore leaves any earlier file at `path` untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString());
    return false;
  }
  // `written` goes false on the first failed write, and no later write is attempted. The callback
  // returns it, which ends ForEach early without making ForEach fail.
  bool written = file.write(CsvLine(AuditCsvHeader())) >= 0;
  if (!trail.ForEach(filter, [&](const TAuditEntry& e) {
        written = written && file.write(CsvLine(AuditCsvRow(e))) >= 0;
        return written;
      })) {
    // A read error of the trail discards the partial file, and the trail's text becomes the
    // reason.
    file.cancelWriting();
    *error = trail.ErrorText();
    return false;
  }
  // A failed write surfaces only here, since ForEach still returns true after the callback has
  // stopped it.
  if (!written || !file.commit()) {
    *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

bool ExportAuditWorkbook(TAuditTrail& trail, const TAuditFilter& filter, const QString& path, QString* error) {
  TXlsxWorkbook book(path, TXlsxPlacement::Replace);
  book.NewWorkbook();
  const QStringList header = AuditCsvHeader();
  for (int c = 0; c < header.size(); ++c) book.SetCellText(1, c + 1, header[c]);
  book.SetRowBold(1);
  // Row 1 holds the header, so `r` is the last row filled. kWorkbookRows is a sheet's 1048576 rows
  // less that header.
  qint64 r = 1;
  bool fits = true;
  if (!trail.ForEach(filter, [&](const TAuditEntry& e) {
        // Example: the 1048575th entry fills row 1048576. The next entry finds `r` above the
        // limit, marks the selection as not fitting and stops the walk.
        if (r > kWorkbookRows) return fits = false;
        const QStringList cells = AuditCsvRow(e);
        ++r;
        for (int c = 0; c < cells.size(); ++c)
          if (!cells[c].isEmpty()) book.SetCellText(int(r), c + 1, cells[c]);
        return true;
      })) {
    *error = trail.ErrorText();
    return false;
  }
  // Nothing is written when the selection does not fit; the caller is told to save CSV or narrow
  // the selection.
  if (!fits) {
    *error = QStringLiteral("В выборке больше %1 записей, а в лист .xlsx больше не помещается: сохраните CSV или "
                            "сузьте выборку")
                 .arg(kWorkbookRows);
    return false;
  }
  if (!book.Write()) {
    *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, book.ErrorText());
    return false;
  }
  return true;
}

// A break in the chain is reported first. Only a whole chain is then checked for reaching the head
// asked for.
QString AuditVerdictText(const TAuditVerdict& verdict, const QString& head) {
  if (!verdict.whole)
    return QStringLiteral("Журнал изменений нарушен: запись № %1 (%2): %3")
        .arg(verdict.badSeq)
        .arg(AuditTimeText(verdict.badTime), verdict.problem);
  if (!verdict.headFound)
    return QStringLiteral("Журнал изменений нарушен: записи с хешем %1 в нём нет — конец журнала отрезан или "
                          "подменён (записей %2, последний хеш %3)")
        .arg(head)
        .arg(verdict.entries)
        .arg(Dash(verdict.head));
  return QStringLiteral("Журнал изменений цел: записей %1, последний хеш %2").arg(verdict.entries).arg(Dash(verdict.head));
}

}  // namespace History
