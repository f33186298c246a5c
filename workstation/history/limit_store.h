// SPDX-License-Identifier: GPL-3.0-or-later
// Limit sets and alarms in the history (schema version 5), shared by a
// laboratory's desks on PostgreSQL: named limit sets
// (instrument/excursions.h), which set applies to an archive object's
// records or to an instrument's channel, and the alarms raised with every
// transition of theirs (instrument/alarm_states.h). Creating, changing and
// assigning a set, and every alarm transition, go into the audit trail in
// the same transaction, with the values before and after.
//
//   TLimitStore limits;
//   if (!limits.Open(location)) fail(limits.ErrorText());
//   limits.SaveSet({"Холодильник", set}, "Иванова О. П.");
//   limits.Assign(TLimitTarget::Channel(4711, 1), "Холодильник", "Иванова О. П.");
//
// The tables:
//   history_limit_sets         id, name (unique), unit, low, high (NULL: none),
//                              hysteresis, delay_ms, budget_ms, budget_window_ms,
//                              no_data_ms, changed_ms
//   history_limit_assignments  target (TLimitTarget::Key, unique), set_id, changed_ms
//   history_alarms             id, source, kind, set_name, state, active,
//                              shelved_until_ms, raised_ms, value, port
//   history_alarm_events       alarm_id, at_ms, event, from_state, to_state,
//                              user_name, comment, shelved_until_ms
//
// No call throws; a failure returns false with a Russian sentence in
// ErrorText(). A store is used on the thread that opened it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include "history_store.h"
#include "instrument/alarm_states.h"
#include "instrument/excursions.h"

class QSqlError;

namespace History {

// What a set applies to: the records of an archive object, or the live
// values of one channel of an instrument (measurement runs and the logger).
struct TLimitTarget {
  QString object;      // an object's name; empty: a channel
  int instrument = 0;  // and its channel, 1 or 2
  int channel = 0;

  static TLimitTarget Object(const QString& name) { return {name, 0, 0}; }
  static TLimitTarget Channel(int instrument, int channel) { return {QString(), instrument, channel}; }
  bool IsObject() const { return !object.isEmpty(); }
  // "object:ПЕЧЬ_1", "channel:4711:1": as stored, and as alarms name their source.
  QString Key() const;
  static bool FromKey(const QString& key, TLimitTarget* target);
  // Russian: "объект «ПЕЧЬ_1»", "прибор 4711, канал 1".
  QString Text() const;
};

struct TNamedLimitSet {
  QString name;
  Limits::TLimitSet set;
  QDateTime changed;  // set by the store
};

// A set's values in one line as the audit trail shows them before and
// after: "unit=°C; low=2; high=8; hysteresis=0.5; delay=600 s; ...".
QString LimitSetText(const Limits::TLimitSet& set);

// What raised an alarm.
enum class TAlarmKind { High, Low, Budget, NoData };
QString AlarmKindKey(TAlarmKind kind);  // "high", "low", "budget", "no_data"
bool AlarmKindFromKey(const QString& key, TAlarmKind* kind);
QString AlarmKindText(TAlarmKind kind);  // Russian

struct TAlarmRecord {
  qint64 id = 0;
  QString source;  // the TLimitTarget::Key of the values it concerns
  TAlarmKind kind = TAlarmKind::High;
  QString setName;
  Limits::TAlarm alarm;
  QDateTime raised;
  double value = 0;  // the value that raised it (none for no data)
  QString port;
};

class TLimitStore {
 public:
  // Reading never writes: a history of an earlier schema, or none, reads as
  // having no sets and no alarms.
  bool Open(const TLocation& location, TAccess access = TAccess::Write);
  void Close() { store_.Close(); }
  bool IsOpen() const { return store_.IsOpen(); }
  const QString& ErrorText() const { return error_; }
  // Cuts short the work under way from another thread (THistoryStore::Canceller).
  std::function<void()> Canceller() const { return store_.Canceller(); }

  bool Sets(QList<TNamedLimitSet>* sets);
  bool FindSet(const QString& name, TNamedLimitSet* set, bool* found);
  // Creates the set or changes the one of that name; a set that makes no
  // sense, or one whose unit would no longer fit a channel it is assigned
  // to, is refused and nothing changes.
  bool SaveSet(const TNamedLimitSet& set, const QString& operatorName);
  // The set that applies to the target from now on (empty: none). A set of
  // another unit than `unit` (when given) is refused.
  bool Assign(const TLimitTarget& target, const QString& setName, const QString& operatorName,
              const QString& unit = QString());
  bool Assignments(QList<QPair<TLimitTarget, QString>>* assignments);
  // The set that applies to the target; `found` false: none.
  bool SetFor(const TLimitTarget& target, TNamedLimitSet* set, bool* found);

  // A new alarm, active and unacknowledged from `ms` (its id set).
  bool Raise(TAlarmRecord* alarm, qint64 ms);
  // An event on a stored alarm at `ms`. False with `refusal` set when the
  // operator's event is refused (nothing changes); false with ErrorText()
  // when the history failed; true also when the event changes nothing.
  bool Apply(qint64 id, Limits::TAlarmEvent event, qint64 ms, const QString& user, const QString& comment,
             qint64 shelveUntilMs, QString* refusal);
  // Shelvings whose time is up at `ms` come back.
  bool ExpireShelvings(qint64 ms);
  // The alarms not normal (openOnly), or those raised in [from, to); newest first.
  bool Alarms(bool openOnly, const QDateTime& from, const QDateTime& to, QList<TAlarmRecord>* alarms);
  bool FindAlarm(qint64 id, TAlarmRecord* alarm, bool* found);
  bool Transitions(qint64 id, QList<Limits::TAlarmTransition>* transitions);

 private:
  bool Fail(const QString& text);
  bool FailSql(const QSqlError& error);
  bool Writable();
  bool HasTables() const;

  THistoryStore store_;
  QString error_;
};

}  // namespace History
