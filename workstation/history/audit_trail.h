// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail: one entry for each operation on an instrument (its
// clock set, settings written, archive cleared, ...) and for the history's
// own events (made, brought to a new schema, a file imported, a download
// stored), kept in the history and chained by SHA-256 so that an entry
// changed, removed or moved is found.
//
//   TAuditTrail trail;
//   if (!trail.Open(location)) note(trail.ErrorText());
//   TAuditEntry entry;  entry.operation = AuditOperationKey(TAuditOperation::ClockSet);  ...
//   entry.changes = {{"clock", before, after}};
//   trail.Append(&entry);                 // entry.seq, .prevHash, .hash filled in
//   TAuditVerdict verdict;
//   trail.Verify(headPrintedEarlier, &verdict);
//
// An entry's hash is the lowercase hexadecimal SHA-256 of its canonical
// text (AuditCanonicalText, one "name=value" line a field, docs/audit.md)
// in UTF-8 followed by the previous entry's hash (64 zeros for the first).
// Entries are numbered 1, 2, ... without gaps; an append takes the last
// entry and adds the next in one transaction that no other appender shares
// (SQLite: BEGIN IMMEDIATE; PostgreSQL: an advisory lock of the trail's
// own), so that the chain never forks. The table refuses UPDATE and DELETE
// (triggers); the laboratory's desks may only read and add.
//
// The table (schema version 4 of the history):
//   history_audit  seq, at_ms (ms since the epoch, UTC), zone (IANA name),
//                  utc_offset (seconds east of UTC then), host, os_user,
//                  operator, instrument (0: not known), port, operation,
//                  changes (one escaped "name|before|after" a line),
//                  outcome, outcome_text, reason, prev_hash, hash
//
// No call throws; a failure returns false with a Russian sentence in
// ErrorText(). A trail is used on the thread that opened it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "history_store.h"

class QSqlError;

namespace History {

// What was done. Stored as its key ("clock.set", ...).
enum class TAuditOperation {
  ClockSet,
  SettingsWrite,
  ObjectsWrite,
  ChannelWrite,
  ArchiveClear,
  AdjustmentWrite,
  CalibrationWrite,
  HistoryCreated,
  HistoryUpgraded,
  HistoryImport,
  HistoryDownload,
  LimitsSet,
  LimitsAssign,
  AlarmEvent,
};
// The last of them, for those who list them all.
inline constexpr TAuditOperation kLastAuditOperation = TAuditOperation::AlarmEvent;
QString AuditOperationKey(TAuditOperation operation);
bool AuditOperationFromKey(const QString& key, TAuditOperation* operation);
// Russian, for display; a key this program does not know is shown as it is.
QString AuditOperationText(const QString& key);

// How it ended. Stored as its key: "done", "refused" (the instrument's
// answer in the outcome's text), "line_failed" (the line's failure),
// "stopped" (by the operator).
enum class TAuditOutcome { Done, Refused, LineFailed, Stopped };
QString AuditOutcomeKey(TAuditOutcome outcome);
QString AuditOutcomeText(const QString& key);  // Russian

// A value changed: its name, as read back before, and as written.
struct TAuditChange {
  QString name, before, after;
  bool operator==(const TAuditChange& other) const {
    return name == other.name && before == other.before && after == other.after;
  }
};

struct TAuditEntry {
  qint64 seq = 0;      // 1, 2, ... (given by the append)
  QDateTime at;        // when (UTC, milliseconds); the append takes now when invalid
  QString zone;        // the computer's time zone (IANA) and its offset from
  int utcOffset = 0;   // UTC then, in seconds; the append fills both when the zone is empty
  QString host;        // the computer; the append fills it when empty
  QString user;        // the operating system's user; likewise
  QString operatorName;  // may be empty
  int instrument = 0;  // the instrument's number; 0: not known
  QString port;
  QString operation;   // AuditOperationKey()
  QList<TAuditChange> changes;
  QString outcome = QStringLiteral("done");  // AuditOutcomeKey()
  QString outcomeText;  // the instrument's answer, the line's failure
  QString reason;
  QString prevHash, hash;  // filled by the append
};

// The first entry's previous hash.
QString AuditGenesisHash();
// The text an entry's hash is taken over (docs/audit.md), and the hash.
QString AuditCanonicalText(const TAuditEntry& entry);
QString AuditHash(const QString& canonical, const QString& prevHash);
// The changes as one text: "name: before → after", separated by "; ".
QString AuditChangesText(const QList<TAuditChange>& changes);
// The place, user and zone of this computer now, where the entry has none.
void FillAuditSource(TAuditEntry* entry);

// Which entries a reading takes: all given conditions at once.
struct TAuditFilter {
  QDateTime from;      // from (inclusive); invalid: no lower bound
  QDateTime to;        // before (exclusive); invalid: no upper bound
  int instrument = 0;  // 0: any
  QString operation;   // a key; empty: any
};

// What a verification found.
struct TAuditVerdict {
  qint64 entries = 0;
  QString head;           // the last entry's hash (empty: no entries)
  bool whole = true;      // every hash and link matches, no number missing
  qint64 badSeq = 0;      // the first entry that does not match
  QDateTime badTime;
  QString problem;        // what is wrong there, in Russian
  bool headFound = true;  // the hash asked for is in the chain (true when none asked)
};

class TAuditTrail {
 public:
  TAuditTrail() = default;
  TAuditTrail(const TAuditTrail&) = delete;
  TAuditTrail& operator=(const TAuditTrail&) = delete;

  // Reading never writes: a history of an earlier schema, or none, reads as
  // an empty trail.
  bool Open(const TLocation& location, TAccess access = TAccess::Write);
  void Close() { store_.Close(); }
  bool IsOpen() const { return store_.IsOpen(); }
  const QString& ErrorText() const { return error_; }
  const TLocation& Location() const { return store_.Location(); }
  // Cuts short the work under way from another thread (THistoryStore::Canceller).
  std::function<void()> Canceller() const { return store_.Canceller(); }

  // Whether an entry can be added now: open for writing, on a history of
  // this schema (false with the reason in ErrorText()).
  bool CanAppend();
  // Adds the entry (its seq, hashes and the fields FillAuditSource() fills
  // are set in `entry`).
  bool Append(TAuditEntry* entry);
  // Adds several entries in order in one transaction: all or none.
  bool AppendAll(QList<TAuditEntry>* entries);
  // The entries of a selection in order, one at a time; `take` returns
  // false to stop (then true is returned).
  bool ForEach(const TAuditFilter& filter, const std::function<bool(const TAuditEntry&)>& take);
  // The whole chain checked, read as it goes; `head` (optional): a hash
  // given out earlier that must still be in it.
  bool Verify(const QString& head, TAuditVerdict* verdict);
  // The instruments the entries name (not 0), ascending, and the time of
  // the first entry (invalid: none), for a reader's choices.
  bool Overview(QList<int>* instruments, QDateTime* first);
  // The last entry's number and hash (0 and empty: none).
  bool Head(qint64* seq, QString* hash);

 private:
  bool Fail(const QString& text);
  bool FailSql(const QSqlError& error);
  bool HasTable() const;

  THistoryStore store_;
  QString error_;
};

}  // namespace History
