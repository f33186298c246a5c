// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the history store: its connection and the SQL both dialects share.
#pragma once

#include <QSqlDatabase>
#include <atomic>
#include <memory>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

#include "history_store.h"

namespace History {

struct THistoryStore::TImpl {
  QString connection;  // the Qt connection's name, one a store
  bool server = false; // PostgreSQL, else SQLite
  // Set by a canceller from another thread: a file's wait for another
  // program's lock gives up (THistoryStore::Canceller).
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  bool readOnly = false;  // opened for reading, or a history that cannot be written
  int version = kSchemaVersion;  // the schema of the history as it is
  // The hours' summaries hold what the records of each hour hold (a history
  // of an earlier schema read as it is may not: then the records are read).
  bool hoursExact = true;
  // They hold each channel's count and sum and the records' times too
  // (version 3 on).
  bool HoursFull() const { return version >= 3; }
  bool made = false;    // the local file was made by this opening (its trail says "created")
  QString checkedFile;  // the local file checked for damage while open for writing
  QSqlDatabase Db() const { return QSqlDatabase::database(connection, false); }
};

// The Russian sentence for a failure of the database at `name`.
QString FailureText(const QSqlError& error, bool server, const QString& name);
// What a damaged file is told.
QString Damaged(const QString& path);

// A prepared statement with its values bound in order; false when it could
// not be prepared or run (the error stays in the query).
bool Run(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values = {});
bool Run(QSqlQuery& query, const QString& sql, const QVariantList& values);

// The columns of a record as the queries select them, and the row made of them.
extern const char* const kRecordColumns;
THistoryRow RowOf(const QSqlQuery& query);

// The WHERE clause of a selection ("" when it takes everything) and its values.
QString WhereOf(const TFilter& filter, QVariantList* values, bool forceBounded = false);

// --- The hours' summaries (history_hours.cpp).
// history_hours keeps, for each hour of each object and instrument (0: not
// known), what its records hold: how many, each channel's count, sum, least
// and greatest value, and the records' times (`times`: two bytes a record in
// time order, little-endian: the second in the hour, bit 12 set when
// channel 1 has a value, bit 13 when channel 2 has). Counts, charts, pages
// and statistics of long periods read these instead of the records.
inline constexpr qint64 kHour = 3600;
inline constexpr quint16 kTimeSecondMask = 0x0FFF;
inline constexpr quint16 kTimeHasValue[2] = {0x1000, 0x2000};

// The summaries of the hours [firstHour, lastHour) made again from the
// records (all hours when `all`), in the caller's transaction.
bool RebuildHours(QSqlDatabase& db, qint64 firstHour, qint64 lastHour, bool all, QSqlError* error);
// Every hour's summary against its records: what disagrees, in Russian.
bool CompareHours(QSqlDatabase& db, QStringList* problems, QSqlError* error);

// --- Damage of a local file (history_check.cpp).
// The file as it was when a check last found it whole in this process (its
// device, inode, size and time of change); KeepChecked() takes its state now
// as checked (after this process's own writes).
bool CheckedBefore(const QString& path);
void KeepChecked(const QString& path);
// PRAGMA quick_check, or integrity_check when `full`: the problems found
// (empty: whole). False when the check could not run.
bool CheckPages(QSqlDatabase& db, bool full, QStringList* problems, QSqlError* error);

// --- The audit trail (audit_trail.cpp).
struct TAuditEntry;
// Schema version 4: the trail's table and the triggers that keep it as written.
QStringList AuditSchemaSteps(bool server);
// No other appender until the caller's transaction ends: an advisory lock
// on a server (a file's BEGIN IMMEDIATE does it already). Taken first in a
// transaction that appends late, so that it never waits on the trail while
// holding rows another appender waits for.
bool LockAuditTrail(QSqlDatabase& db, bool server, QSqlError* error);
// Appends `count` entries in order in the caller's transaction (their seq
// and hashes filled in).
bool AppendAudit(QSqlDatabase& db, bool server, TAuditEntry* entries, qsizetype count, QSqlError* error);
// Schema version 5: limit sets, their assignments, alarms and their
// transitions (limit_store.cpp).
QStringList LimitSchemaSteps(bool server);
// The history's own events, in the transaction of what they record: made
// (`from` 0) or brought from schema `from` to this program's; a download
// or an import (`fileHash`: the file's SHA-256, hexadecimal) stored.
bool AuditSchemaChange(QSqlDatabase& db, bool server, int from, QSqlError* error);
bool AuditDownload(QSqlDatabase& db, bool server, const TDownload& download, const QString& fileHash, int records,
                   const TStoreCounts& counts, QSqlError* error);

}  // namespace History
