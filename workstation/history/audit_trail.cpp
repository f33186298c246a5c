// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail: entries chained by SHA-256, appended under a lock of
// their own, read and verified as they stream from the database.
#include "audit_trail.h"

#include <QCryptographicHash>
#include <QTimeZone>
#include <cstdio>

#include "history_impl.h"
#include "measurement_journal.h"  // ThisHost
#include "platform/process_info.h"

namespace History {

namespace {

// The server's advisory lock of the trail (the schema's upgrade has its own).
constexpr qint64 kAuditLockKey = 42504254;

// This order fixes the column indexes read by EntryOfQuery and Verify (0 is seq, 14 prev_hash, 15
// hash) and the order of the values AppendAudit binds.
const char* const kEntryColumns =
    "seq, at_ms, zone, utc_offset, host, os_user, operator, instrument, port, operation, changes, outcome, "
    "outcome_text, reason, prev_hash, hash";

struct TOperationName {
  TAuditOperation operation;
  const char* key;
  const char* text;
};
// The keys are what the trail stores and the texts are what readers see. A key missing here is
// refused by AppendAll and shown raw by AuditOperationText.
const TOperationName kOperations[] = {
    {TAuditOperation::ClockSet, "clock.set", "установка часов прибора"},
    {TAuditOperation::SettingsWrite, "settings.write", "запись настроек прибора"},
    {TAuditOperation::ObjectsWrite, "objects.write", "запись пользовательских объектов"},
    {TAuditOperation::ChannelWrite, "channel.write", "запись настроек канала"},
    {TAuditOperation::ArchiveClear, "archive.clear", "удаление архива прибора"},
    {TAuditOperation::AdjustmentWrite, "adjustment.write", "запись поправок"},
    {TAuditOperation::CalibrationWrite, "calibration.write", "запись калибровки"},
    {TAuditOperation::HistoryCreated, "history.created", "создание истории"},
    {TAuditOperation::HistoryUpgraded, "history.upgraded", "обновление схемы истории"},
    {TAuditOperation::HistoryImport, "history.import", "импорт файла в историю"},
    {TAuditOperation::HistoryDownload, "history.download", "загрузка архива в историю"},
    {TAuditOperation::LimitsSet, "limits.set", "изменение набора границ"},
    {TAuditOperation::LimitsAssign, "limits.assign", "назначение набора границ"},
    {TAuditOperation::AlarmEvent, "alarm.event", "событие тревоги"},
};

struct TOutcomeName {
  TAuditOutcome outcome;
  const char* key;
  const char* text;
};
// AppendAll's check relies on each key here having a text different from the key itself.
const TOutcomeName kOutcomes[] = {
    {TAuditOutcome::Done, "done", "выполнено"},
    {TAuditOutcome::Refused, "refused", "отказ прибора"},
    {TAuditOutcome::LineFailed, "line_failed", "сбой связи"},
    {TAuditOutcome::Stopped, "stopped", "остановлено"},
};

// A value on its line: backslash and line break escaped; in a change also
// the bar between its three parts.
QString Escaped(const QString& value, bool bar) {
  // A value that needs no escape is returned without building a new string.
  const bool plain = !value.contains(QLatin1Char('\\')) && !value.contains(QLatin1Char('\n')) &&
                     !(bar && value.contains(QLatin1Char('|')));
  if (plain) return value;
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    // A backslash becomes a pair, so an escaped "\n" or "\|" is never confused with a literal
    // backslash followed by n or a bar. Example: a\b|c with `bar` set becomes a\\b\|c.
    if (c == QLatin1Char('\\')) out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
    else if (bar && c == QLatin1Char('|')) out += QLatin1String("\\|");
    else out += c;
  }
  return out;
}

// The three escaped parts are joined by bars as name|before|after. An escaped bar inside a part
// never splits it.
QString ChangeLine(const TAuditChange& change) {
  return Escaped(change.name, true) + QLatin1Char('|') + Escaped(change.before, true) + QLatin1Char('|') +
         Escaped(change.after, true);
}

// The changes' column: one ChangeLine a line.
QString ChangesColumn(const QList<TAuditChange>& changes) {
  QStringList lines;
  for (const TAuditChange& change : changes) lines << ChangeLine(change);
  // Changes are joined with LF. Line breaks inside values are escaped, so they never split the
  // column.
  return lines.join(QLatin1Char('\n'));
}

QList<TAuditChange> ChangesOfColumn(const QString& column) {
  QList<TAuditChange> changes;
  // An empty column means no changes, not one change with empty parts.
  if (column.isEmpty()) return changes;
  for (const QString& line : column.split(QLatin1Char('\n'))) {
    QStringList parts{QString()};
    for (int i = 0; i < line.size(); ++i) {
      const QChar c = line[i];
      // A backslash takes the next character literally, except "n", which turns back into a line
      // break. A lone backslash at the end of a line is kept as it is.
      if (c == QLatin1Char('\\') && i + 1 < line.size()) {
        const QChar next = line[++i];
        parts.last() += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
      } else if (c == QLatin1Char('|')) {
        parts << QString();
      } else {
        parts.last() += c;
      }
    }
    // Missing parts read as empty, and any parts past the third are dropped.
    changes.append({parts.value(0), parts.value(1), parts.value(2)});
  }
  return changes;
}

// ISO 8601 in UTC with milliseconds and "Z"; made by hand, as a chain of
// a hundred thousand entries is verified in well under a second.
QString IsoTime(qint64 ms) {
  // The double modulo keeps the milliseconds of the day in 0..86399999 for times before 1970.
  // Example: ms = -1 gives 86399999 and Julian day 2440588 - 1 (2440588 is 1970-01-01), so
  // "1969-12-31T23:59:59.999Z".
  const qint64 msOfDay = (ms % 86400000 + 86400000) % 86400000;
  const QDate day = QDate::fromJulianDay(2440588 + (ms - msOfDay) / 86400000);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", day.year(), day.month(), day.day(),
                static_cast<int>(msOfDay / 3600000), static_cast<int>(msOfDay / 60000 % 60),
                static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000));
  return QString::fromLatin1(text);
}

// "+03:00"; the seconds too when there are any (old local mean times), so
// that the text holds the whole stored offset.
QString OffsetText(int seconds) {
  const int magnitude = seconds < 0 ? -seconds : seconds;
  QString text = QStringLiteral("%1%2:%3")
                     .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                     .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                     .arg(magnitude % 3600 / 60, 2, 10, QLatin1Char('0'));
  // Seconds appear only when the offset has them: -12600 gives "-03:30", and 9017 gives
  // "+02:30:17".
  if (magnitude % 60 != 0) text += QStringLiteral(":%1").arg(magnitude % 60, 2, 10, QLatin1Char('0'));
  return text;
}

// The canonical text from the stored columns: `changes` as stored.
QString Canonical(qint64 seq, qint64 ms, const QString& zone, int offset, const QString& host, const QString& user,
                  const QString& operatorName, int instrument, const QString& port, const QString& operation,
                  const QString& changes, const QString& outcome, const QString& outcomeText, const QString& reason) {
  // Each field becomes one "name=value" line ended by LF, in a fixed order that every stored hash
  // depends on. Reordering, renaming or reformatting a line makes stored entries fail
  // verification.
  QString text;
  text.reserve(256 + changes.size());
  const auto line = [&text](const char* name, const QString& value) {
    text += QLatin1String(name);
    text += QLatin1Char('=');
    text += value;
    text += QLatin1Char('\n');
  };
  line("seq", QString::number(seq));
  line("time", IsoTime(ms));
  line("zone", Escaped(zone, false));
  line("offset", OffsetText(offset));
  line("host", Escaped(host, false));
  line("user", Escaped(user, false));
  line("operator", Escaped(operatorName, false));
  line("instrument", QString::number(instrument));
  line("port", Escaped(port, false));
  line("operation", Escaped(operation, false));
  // Each stored change line becomes its own "change=" line, kept in its escaped form. No changes
  // gives no such line at all.
  if (!changes.isEmpty())
    for (const QString& change : changes.split(QLatin1Char('\n'))) line("change", change);
  line("outcome", Escaped(outcome, false));
  line("outcome_text", Escaped(outcomeText, false));
  line("reason", Escaped(reason, false));
  return text;
}

// Column indexes follow kEntryColumns. at_ms comes back as a UTC moment, and the changes column is
// unescaped into its parts.
TAuditEntry EntryOfQuery(const QSqlQuery& q) {
  TAuditEntry e;
  e.seq = q.value(0).toLongLong();
  e.at = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong(), Qt::UTC);
  e.zone = q.value(2).toString();
  e.utcOffset = q.value(3).toInt();
  e.host = q.value(4).toString();
  e.user = q.value(5).toString();
  e.operatorName = q.value(6).toString();
  e.instrument = q.value(7).toInt();
  e.port = q.value(8).toString();
  e.operation = q.value(9).toString();
  e.changes = ChangesOfColumn(q.value(10).toString());
  e.outcome = q.value(11).toString();
  e.outcomeText = q.value(12).toString();
  e.reason = q.value(13).toString();
  e.prevHash = q.value(14).toString();
  e.hash = q.value(15).toString();
  return e;
}

// The process's user, looked up once (each look-up reads the user database).
QString OsUser() {
  // A function-local static, looked up on the first call; later calls return that same name.
  static const QString user = ProcessUserName();
  return user;
}

}  // namespace

QString AuditOperationKey(TAuditOperation operation) {
  for (const TOperationName& o : kOperations)
    if (o.operation == operation) return QString::fromLatin1(o.key);
  // An enum value not in the table gives an empty key.
  return {};
}

bool AuditOperationFromKey(const QString& key, TAuditOperation* operation) {
  for (const TOperationName& o : kOperations)
    if (key == QLatin1String(o.key)) return *operation = o.operation, true;
  return false;
}

QString AuditOperationText(const QString& key) {
  for (const TOperationName& o : kOperations)
    if (key == QLatin1String(o.key)) return QString::fromUtf8(o.text);
  // An unknown key comes back unchanged; AppendAll relies on this to detect unknown outcomes.
  return key;
}

QString AuditOutcomeKey(TAuditOutcome outcome) {
  for (const TOutcomeName& o : kOutcomes)
    if (o.outcome == outcome) return QString::fromLatin1(o.key);
  return {};
}

QString AuditOutcomeText(const QString& key) {
  for (const TOutcomeName& o : kOutcomes)
    if (key == QLatin1String(o.key)) return QString::fromUtf8(o.text);
  return key;
}

// 64 zeros, the length of a SHA-256 hex digest, serve as the previous hash of the first entry.
QString AuditGenesisHash() { return QString(64, QLatin1Char('0')); }

QString AuditCanonicalText(const TAuditEntry& e) {
  // The canonical text is built from ChangesColumn, so the escaped changes hashed here equal what
  // AppendAudit stores.
  return Canonical(e.seq, e.at.toMSecsSinceEpoch(), e.zone, e.utcOffset, e.host, e.user, e.operatorName, e.instrument,
                   e.port, e.operation, ChangesColumn(e.changes), e.outcome, e.outcomeText, e.reason);
}

QString AuditHash(const QString& canonical, const QString& prevHash) {
  // The previous hash is appended to the canonical text before hashing, so each hash covers its
  // predecessor. Altering any entry breaks every later link. toHex gives lowercase hex.
  return QString::fromLatin1(
      QCryptographicHash::hash((canonical + prevHash).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AuditChangesText(const QList<TAuditChange>& changes) {
  QStringList parts;
  // This text is for reading only: values are unescaped and joined with "; ", so it cannot be
  // parsed back.
  for (const TAuditChange& c : changes) parts << QStringLiteral("%1: %2 → %3").arg(c.name, c.before, c.after);
  return parts.join(QStringLiteral("; "));
}

void FillAuditSource(TAuditEntry* entry) {
  // Only unset fields are filled, so an entry that arrives with its own time, zone, host or user
  // keeps them.
  if (!entry->at.isValid()) entry->at = QDateTime::currentDateTimeUtc();
  // The time is converted to UTC, so at_ms and the canonical time text describe the same instant.
  entry->at = entry->at.toUTC();
  if (entry->zone.isEmpty()) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    entry->zone = QString::fromUtf8(zone.id());
    // The offset is taken for the entry's own moment, so a daylight-saving change shows in it.
    entry->utcOffset = zone.offsetFromUtc(entry->at);
  }
  if (entry->host.isEmpty()) entry->host = ThisHost();
  if (entry->user.isEmpty()) entry->user = OsUser();
}

QStringList AuditSchemaSteps(bool server) {
  const QString refusedChange = QStringLiteral("Записи журнала изменений нельзя изменять или удалять");
  // SQLite's INTEGER PRIMARY KEY is its rowid alias; the server uses BIGINT. The index on at_ms
  // serves the time range of ForEach.
  QStringList steps{
      QStringLiteral("CREATE TABLE history_audit (seq %1, at_ms BIGINT NOT NULL, zone TEXT NOT NULL, "
                     "utc_offset INTEGER NOT NULL, host TEXT NOT NULL, os_user TEXT NOT NULL, operator TEXT NOT NULL, "
                     "instrument INTEGER NOT NULL, port TEXT NOT NULL, operation TEXT NOT NULL, changes TEXT NOT NULL, "
                     "outcome TEXT NOT NULL, outcome_text TEXT NOT NULL, reason TEXT NOT NULL, "
                     "prev_hash TEXT NOT NULL, hash TEXT NOT NULL)")
          .arg(server ? QStringLiteral("BIGINT PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY")),
      QStringLiteral("CREATE INDEX history_audit_at ON history_audit (at_ms)")};
  // The server table also refuses TRUNCATE, which row triggers do not see. SQLite gets one row
  // trigger each for UPDATE and DELETE, all raising the same text.
  if (server) {
    steps << QStringLiteral("CREATE OR REPLACE FUNCTION history_audit_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION '%1'; END $$")
                 .arg(refusedChange)
          << QStringLiteral("CREATE TRIGGER history_audit_unchanged BEFORE UPDATE OR DELETE ON history_audit "
                            "FOR EACH ROW EXECUTE FUNCTION history_audit_refuse()")
          << QStringLiteral("CREATE TRIGGER history_audit_untruncated BEFORE TRUNCATE ON history_audit "
                            "FOR EACH STATEMENT EXECUTE FUNCTION history_audit_refuse()");
  } else {
    for (const char* what : {"UPDATE", "DELETE"})
      steps << QStringLiteral("CREATE TRIGGER history_audit_no_%1 BEFORE %2 ON history_audit "
                              "BEGIN SELECT RAISE(ABORT, '%3'); END")
                   .arg(QString::fromLatin1(what).toLower(), QLatin1String(what), refusedChange);
  }
  return steps;
}

bool LockAuditTrail(QSqlDatabase& db, bool server, QSqlError* error) {
  // For SQLite nothing is taken here; AppendAll's BEGIN IMMEDIATE already holds the file's write
  // lock. The server lock is transaction-scoped and is released at COMMIT or ROLLBACK.
  if (!server) return true;
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kAuditLockKey)))
    return *error = query.lastError(), false;
  return true;
}

bool AppendAudit(QSqlDatabase& db, bool server, TAuditEntry* entries, qsizetype count, QSqlError* error) {
  // The lock must come before the last entry is read. Two writers reading the same head would give
  // two entries the same seq and prevHash.
  if (!LockAuditTrail(db, server, error)) return false;
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT seq, hash FROM history_audit ORDER BY seq DESC LIMIT 1")))
    return *error = query.lastError(), false;
  qint64 seq = 0;
  QString hash = AuditGenesisHash();
  // An empty table starts from seq 0 and the genesis hash, so the first entry gets seq 1.
  if (query.next()) seq = query.value(0).toLongLong(), hash = query.value(1).toString();
  // finish() releases the SELECT's result before the same query object is prepared for the
  // inserts.
  query.finish();
  // COALESCE turns a NULL bound to a text column into an empty string. The NOT NULL columns then
  // hold the same empty text the canonical form hashed.
  if (!query.prepare(QStringLiteral("INSERT INTO history_audit (%1) VALUES (?, ?, COALESCE(?, ''), ?, COALESCE(?, ''), "
                                    "COALESCE(?, ''), COALESCE(?, ''), ?, COALESCE(?, ''), ?, COALESCE(?, ''), ?, "
                                    "COALESCE(?, ''), COALESCE(?, ''), ?, ?)")
                         .arg(QLatin1String(kEntryColumns))))
    return *error = query.lastError(), false;
  for (TAuditEntry* entry = entries; entry != entries + count; ++entry) {
    // The source fields are filled before hashing, since time, zone, host and user are part of the
    // canonical text.
    FillAuditSource(entry);
    entry->seq = ++seq;
    entry->prevHash = hash;
    const QString changes = ChangesColumn(entry->changes);
    // `hash` carries forward, so within a batch each entry links to the one inserted just before
    // it.
    entry->hash = hash = AuditHash(
        Canonical(entry->seq, entry->at.toMSecsSinceEpoch(), entry->zone, entry->utcOffset, entry->host, entry->user,
                  entry->operatorName, entry->instrument, entry->port, entry->operation, changes, entry->outcome,
                  entry->outcomeText, entry->reason),
        entry->prevHash);
    const QVariantList values{entry->seq, entry->at.toMSecsSinceEpoch(), entry->zone, entry->utcOffset, entry->host,
                              entry->user, entry->operatorName, entry->instrument, entry->port, entry->operation,
                              changes, entry->outcome, entry->outcomeText, entry->reason, entry->prevHash, entry->hash};
    for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    // A failed insert leaves earlier rows of the batch inserted; in AppendAll the ROLLBACK undoes
    // them.
    if (!query.exec()) return *error = query.lastError(), false;
  }
  return true;
}

bool AuditSchemaChange(QSqlDatabase& db, bool server, int from, QSqlError* error) {
  TAuditEntry entry;
  // `from` 0 means a new history, whose "schema" change has an empty before value.
  entry.operation = AuditOperationKey(from == 0 ? TAuditOperation::HistoryCreated : TAuditOperation::HistoryUpgraded);
  entry.changes = {{QStringLiteral("schema"), from == 0 ? QString() : QString::number(from),
                    QString::number(kSchemaVersion)}};
  return AppendAudit(db, server, &entry, 1, error);
}

bool AuditDownload(QSqlDatabase& db, bool server, const TDownload& download, const QString& fileHash, int records,
                   const TStoreCounts& counts, QSqlError* error) {
  TAuditEntry entry;
  // Either a file name or a file hash makes the entry an import, and the file's two changes then
  // come first.
  const bool import = !download.file.isEmpty() || !fileHash.isEmpty();
  entry.operation = AuditOperationKey(import ? TAuditOperation::HistoryImport : TAuditOperation::HistoryDownload);
  entry.instrument = download.instrument;
  entry.port = download.port;
  if (import)
    entry.changes << TAuditChange{QStringLiteral("file"), {}, download.file}
                  << TAuditChange{QStringLiteral("file_sha256"), {}, fileHash};
  entry.changes << TAuditChange{QStringLiteral("source"), {}, SourceWord(download.source)};
  // The counts go in as changes with empty before values, in this fixed order.
  const std::pair<const char*, int> numbers[] = {{"records_read", records},   {"records_new", counts.added},
                                                 {"records_known", counts.known}, {"records_blank", counts.blank},
                                                 {"records_bad_crc", counts.badCrc}};
  for (const auto& [name, value] : numbers)
    entry.changes << TAuditChange{QString::fromLatin1(name), {}, QString::number(value)};
  return AppendAudit(db, server, &entry, 1, error);
}

bool TAuditTrail::Fail(const QString& text) {
  error_ = text;
  return false;
}

bool TAuditTrail::FailSql(const QSqlError& error) {
  // The error text depends on whether the store is on a server, and it names the store's location.
  return Fail(FailureText(error, store_.impl_ && store_.impl_->server, store_.Location().name));
}

// The trail table exists only from schema version 4; an older store, or one not open, has none.
bool TAuditTrail::HasTable() const { return store_.impl_ && store_.impl_->version >= 4; }

bool TAuditTrail::Open(const TLocation& location, TAccess access) {
  error_.clear();
  if (!store_.Open(location, access)) return Fail(store_.ErrorText());
  return true;
}

bool TAuditTrail::Append(TAuditEntry* entry) {
  QList<TAuditEntry> one{*entry};
  if (!AppendAll(&one)) return false;
  *entry = one.first();
  return true;
}

bool TAuditTrail::CanAppend() {
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  // A store opened read-only and one without the table are both reported as read-only.
  if (store_.impl_->readOnly || !HasTable())
    return Fail(store_.impl_->server ? QStringLiteral("База истории (%1) открыта только для чтения").arg(Location().name)
                                     : QStringLiteral("Файл истории %1 открыт только для чтения").arg(Location().name));
  return true;
}

bool TAuditTrail::AppendAll(QList<TAuditEntry>* entries) {
  if (!CanAppend()) return false;
  const bool server = store_.impl_->server;
  // Only the operations and outcomes this program knows: anyone reading the
  // trail can name them.
  for (const TAuditEntry& entry : *entries) {
    // Every entry is checked before the transaction starts, so one unknown key fails the whole
    // batch with nothing written.
    TAuditOperation operation;
    if (!AuditOperationFromKey(entry.operation, &operation))
      return Fail(QStringLiteral("Неизвестная операция журнала изменений: «%1»").arg(entry.operation));
    if (AuditOutcomeText(entry.outcome) == entry.outcome)
      return Fail(QStringLiteral("Неизвестный итог операции журнала изменений: «%1»").arg(entry.outcome));
  }
  QSqlDatabase db = store_.impl_->Db();
  QSqlQuery begin(db);
  // SQLite's BEGIN IMMEDIATE takes the write lock at once, so no other writer can add an entry
  // between reading the head and inserting. On the server the advisory lock taken inside
  // AppendAudit does this.
  if (!begin.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return FailSql(begin.lastError());
  QSqlError error;
  bool done = AppendAudit(db, server, entries->data(), entries->size(), &error);
  // A failed COMMIT counts as a failed append and is rolled back like any other failure.
  if (done && !begin.exec(QStringLiteral("COMMIT"))) done = false, error = begin.lastError();
  if (!done) {
    // The ROLLBACK's own result is ignored; the reason reported is the first error.
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return FailSql(error);
  }
  if (!store_.impl_->checkedFile.isEmpty()) KeepChecked(store_.impl_->checkedFile);
  return true;
}

// Entries stream in seq order through a forward-only query. `take` returning false ends the walk
// early and still counts as success.
bool TAuditTrail::ForEach(const TAuditFilter& filter, const std::function<bool(const TAuditEntry&)>& take) {
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  // A history older than the trail yields no entries and no error.
  if (!HasTable()) return true;
  QStringList where;
  QVariantList values;
  if (filter.from.isValid()) where << QStringLiteral("at_ms >= ?"), values << filter.from.toMSecsSinceEpoch();
  // The time range is half-open: `from` is included and `to` is excluded.
  if (filter.to.isValid()) where << QStringLiteral("at_ms < ?"), values << filter.to.toMSecsSinceEpoch();
  // An instrument of 0 or below, or an empty operation, adds no condition.
  if (filter.instrument > 0) where << QStringLiteral("instrument = ?"), values << filter.instrument;
  if (!filter.operation.isEmpty()) where << QStringLiteral("operation = ?"), values << filter.operation;
  QSqlQuery query(store_.impl_->Db());
  query.setForwardOnly(true);
  const QString sql = QStringLiteral("SELECT %1 FROM history_audit%2 ORDER BY seq")
                          .arg(QLatin1String(kEntryColumns),
                               where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
  if (!Run(query, sql, values)) return FailSql(query.lastError());
  while (query.next())
    if (!take(EntryOfQuery(query))) break;
  // An error while fetching rows fails the call, even after some entries were already passed to
  // `take`.
  if (query.lastError().isValid()) return FailSql(query.lastError());
  return true;
}

bool TAuditTrail::Overview(QList<int>* instruments, QDateTime* first) {
  instruments->clear();
  *first = QDateTime();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  if (!HasTable()) return true;
  QSqlQuery query(store_.impl_->Db());
  query.setForwardOnly(true);
  // Instrument 0 (not known) is left out of the list.
  if (!query.exec(QStringLiteral("SELECT DISTINCT instrument FROM history_audit WHERE instrument <> 0 ORDER BY 1")))
    return FailSql(query.lastError());
  while (query.next()) instruments->append(query.value(0).toInt());
  // `first` takes the at_ms of the entry with the lowest seq, which is not necessarily the
  // earliest time.
  if (!query.exec(QStringLiteral("SELECT at_ms FROM history_audit ORDER BY seq LIMIT 1"))) return FailSql(query.lastError());
  if (query.next()) *first = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC);
  return true;
}

bool TAuditTrail::Verify(const QString& head, TAuditVerdict* verdict) {
  *verdict = {};
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  // Hashes are stored as lowercase hex, so the head asked for is trimmed and lowercased before
  // comparing.
  const QString wanted = head.trimmed().toLower();
  // When no head is asked for, it counts as found.
  verdict->headFound = wanted.isEmpty();
  if (!HasTable()) return true;
  QSqlQuery query(store_.impl_->Db());
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT %1 FROM history_audit ORDER BY seq").arg(QLatin1String(kEntryColumns))))
    return FailSql(query.lastError());
  qint64 lastSeq = 0;
  QString lastHash = AuditGenesisHash();
  // `bad` records only the first break. Later rows are still counted and searched for the head.
  const auto bad = [verdict](qint64 seq, qint64 ms, const QString& problem) {
    verdict->whole = false;
    verdict->badSeq = seq;
    verdict->badTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    verdict->problem = problem;
  };
  while (query.next()) {
    // The content check below hashes the columns exactly as stored, the changes in their escaped
    // form, so no unescape round trip can hide or create a difference.
    const qint64 seq = query.value(0).toLongLong();
    const qint64 ms = query.value(1).toLongLong();
    const QString prevHash = query.value(14).toString();
    const QString hash = query.value(15).toString();
    ++verdict->entries;
    if (!verdict->headFound && hash == wanted) verdict->headFound = true;
    // Example with lastSeq 5: seq 7 reports no entry 6, and seq 9 reports no entries 6–8. Seq 5 or
    // less is out of order. Only seq 6 goes on to the link and content checks.
    if (verdict->whole) {
      if (seq == lastSeq + 2)
        bad(seq, ms, QStringLiteral("перед ней нет записи № %1").arg(lastSeq + 1));
      else if (seq > lastSeq + 2)
        bad(seq, ms, QStringLiteral("перед ней нет записей № %1–%2").arg(lastSeq + 1).arg(seq - 1));
      else if (seq != lastSeq + 1)
        bad(seq, ms, QStringLiteral("её номер не следует за № %1").arg(lastSeq));
      else if (prevHash != lastHash)
        bad(seq, ms, QStringLiteral("её ссылка на предыдущую запись не совпадает с хешем предыдущей записи"));
      else if (AuditHash(Canonical(seq, ms, query.value(2).toString(), query.value(3).toInt(), query.value(4).toString(),
                                   query.value(5).toString(), query.value(6).toString(), query.value(7).toInt(),
                                   query.value(8).toString(), query.value(9).toString(), query.value(10).toString(),
                                   query.value(11).toString(), query.value(12).toString(), query.value(13).toString()),
                         prevHash) != hash)
        bad(seq, ms, QStringLiteral("её содержимое не совпадает с её хешем"));
    }
    // Updated after every row, so the final lastHash is the stored hash of the last row, whether
    // or not the chain broke.
    lastSeq = seq;
    lastHash = hash;
  }
  if (query.lastError().isValid()) return FailSql(query.lastError());
  // An empty trail leaves the head empty.
  if (verdict->entries > 0) verdict->head = lastHash;
  return true;
}

bool TAuditTrail::Head(qint64* seq, QString* hash) {
  *seq = 0;
  hash->clear();
  if (!IsOpen()) return Fail(QStringLiteral("История не открыта"));
  if (!HasTable()) return true;
  QSqlQuery query(store_.impl_->Db());
  if (!query.exec(QStringLiteral("SELECT seq, hash FROM history_audit ORDER BY seq DESC LIMIT 1")))
    return FailSql(query.lastError());
  if (query.next()) *seq = query.value(0).toLongLong(), *hash = query.value(1).toString();
  return true;
}

}  // namespace History
