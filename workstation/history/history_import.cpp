// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_import.h"

#include <QCryptographicHash>
#include <QFile>

#include "instrument/archive_record.h"
#include "record_bytes.h"
#include "workbook_reader.h"

namespace History {

namespace {

// 64 MiB, the largest backup text that will be read.
constexpr qint64 kMostBackup = 64LL << 20;

bool ReadAll(const QString& path, QByteArray* bytes, QString* error, qint64 most) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return *error = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, file.errorString()), false;
  // The file is refused whole when it is larger than most, before any of it is read.
  if (file.size() > most) return *error = QStringLiteral("Файл %1 слишком велик для архива").arg(path), false;
  *bytes = file.readAll();
  return true;
}

bool Backup(const QString& path, const QByteArray& text, QList<QByteArray>* records, QString* error) {
  const QList<QByteArray> lines = text.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    // Trimming removes a carriage return or spaces, and blank lines are skipped, so only lines
    // with content must be records.
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    // A line of the wrong length is rejected without being decoded; one whose RecordBytes result
    // is empty is rejected too, with a 1-based line number in the message.
    const QByteArray bytes = line.size() == 2 * Param::kArchiveRecordSize ? RecordBytes(line) : QByteArray();
    if (bytes.isEmpty())
      return *error = QStringLiteral("Файл %1, строка %2: это не запись архива (нужно 64 шестнадцатеричные цифры)")
                          .arg(path)
                          .arg(i + 1),
             false;
    records->append(bytes);
  }
  if (records->isEmpty()) return *error = QStringLiteral("В файле %1 нет записей архива").arg(path), false;
  return true;
}

bool Workbook(const QString& path, QList<QByteArray>* records, QList<int>* positions, QString* error) {
  TWorkbookCells cells;
  if (!ReadWorkbookCells(path, &cells, error)) return false;
  const QStringList headers = Archive::Headers();
  int header = 0;
  for (auto row = cells.rows.cbegin(); row != cells.rows.cend() && header == 0; ++row) {
    bool same = true;
    // A header row must match every header text of the archive table, starting from column 1; the
    // first row that matches ends the search.
    for (int c = 0; c < Archive::kColumns && same; ++c) same = row.value().value(c + 1) == headers[c];
    if (same) header = row.key();
  }
  if (header == 0) return *error = QStringLiteral("Файл %1 не является таблицей архива ВКС-4250").arg(path), false;
  // Records are taken only from the rows after the header row.
  for (auto row = cells.rows.find(header + 1); row != cells.rows.cend(); ++row) {
    QStringList texts;
    bool empty = true;
    for (int c = 1; c <= Archive::kColumns; ++c) {
      texts << row.value().value(c);
      empty = empty && texts.last().isEmpty();
    }
    // Rows with every column empty are skipped, not treated as errors.
    if (empty) continue;
    QByteArray bytes;
    int position = 0;
    QString why;
    if (!RebuildFromCells(texts, &bytes, &position, &why))
      return *error = QStringLiteral("Файл %1, строка %2: %3").arg(path).arg(row.key()).arg(why), false;
    records->append(bytes);
    // positions stays in step with records, one entry for each record taken.
    positions->append(position);
  }
  if (records->isEmpty()) return *error = QStringLiteral("В таблице %1 нет записей архива").arg(path), false;
  return true;
}

}  // namespace

bool IsWorkbookFile(const QString& path) {
  QFile file(path);
  // Checks for the four-byte signature that begins a zip file; a file that cannot be opened counts
  // as a backup, and its read then fails in ReadAll.
  return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("PK\x03\x04", 4);
}

bool ImportFile(THistoryStore& store, const QString& path, TStoreCounts* counts, QString* error) {
  *counts = {};
  TDownload download;
  download.taken = QDateTime::currentDateTimeUtc();
  download.file = path;
  QList<QByteArray> records;
  QList<int> positions;
  QByteArray content;
  if (IsWorkbookFile(path)) {
    download.source = TSource::Workbook;
    // The workbook's bytes are read only for the hash, up to 512 MiB; its cells are read
    // separately.
    if (!ReadAll(path, &content, error, 512LL << 20) || !Workbook(path, &records, &positions, error)) return false;
  } else {
    download.source = TSource::Backup;
    // positions stays empty for a backup file.
    if (!ReadAll(path, &content, error, kMostBackup) || !Backup(path, content, &records, error)) return false;
  }
  // The hash covers the file's bytes exactly as read, so the same file imported again has the same
  // hash.
  download.fileHash = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
  // Any failure in the store is reported as the store's own error text.
  if (!store.StoreDownload(download, records, counts, positions)) return *error = store.ErrorText(), false;
  return true;
}

}  // namespace History
