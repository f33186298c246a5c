// SPDX-License-Identifier: GPL-3.0-or-later
// Damage of a local history file: the database's own check of its pages,
// and which files this process found whole (a check of a million records
// reads the whole file, about a second, so it is not repeated while the
// file stays as it was).
#include <map>
#include <mutex>

#include "history_impl.h"
#include "platform/file_identity.h"

namespace History {

namespace {

std::mutex checkedMutex;
std::map<TFileIdentity, TFileState> checkedFiles;

}  // namespace

bool CheckedBefore(const QString& path) {
  TFileIdentity identity;
  TFileState state;
  if (!FileIdentityOf(path, &identity, &state)) return false;
  std::lock_guard lock(checkedMutex);
  const auto it = checkedFiles.find(identity);
  return it != checkedFiles.end() && it->second == state;
}

void KeepChecked(const QString& path) {
  TFileIdentity identity;
  TFileState state;
  if (!FileIdentityOf(path, &identity, &state)) return;
  std::lock_guard lock(checkedMutex);
  checkedFiles[identity] = state;
}

bool CheckPages(QSqlDatabase& db, bool full, QStringList* problems, QSqlError* error) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.exec(full ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check")))
    return *error = query.lastError(), false;
  // "ok", or SQLite's lines (some rows hold several, under a heading of the
  // database's name).
  while (query.next())
    for (const QString& line : query.value(0).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("*** "))) problems->append(line.trimmed());
  if (query.lastError().isValid()) return *error = query.lastError(), false;
  if (!full) return true;
  // Rows that name a download, an instrument or a run that is not there.
  if (!query.exec(QStringLiteral("SELECT \"table\", COUNT(*) FROM pragma_foreign_key_check GROUP BY \"table\"")))
    return *error = query.lastError(), false;
  while (query.next())
    problems->append(QStringLiteral("В таблице %1 строк со ссылкой на то, чего нет: %2")
                         .arg(query.value(0).toString())
                         .arg(query.value(1).toLongLong()));
  if (query.lastError().isValid()) return *error = query.lastError(), false;
  return true;
}

bool THistoryStore::Check(QStringList* problems) {
  problems->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  QSqlDatabase db = impl_->Db();
  QSqlError error;
  // A file too damaged to be read through: that is what is wrong with it.
  const auto damaged = [&] {
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    return !impl_->server && (code == 11 || code == 26 || error.databaseText().contains(QLatin1String("malformed")));
  };
  bool done = impl_->server || CheckPages(db, true, problems, &error);
  // The hours' summaries of a file whose pages are whole (those of an
  // earlier schema lack what is compared).
  if (done && problems->isEmpty() && impl_->HoursFull()) done = CompareHours(db, problems, &error);
  if (done) return true;
  if (!damaged()) return Fail(FailureText(error, impl_->server, location_.name));
  problems->append(FailureText(error, impl_->server, location_.name));
  return true;
}

}  // namespace History
