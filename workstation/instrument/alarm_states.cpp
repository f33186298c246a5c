// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarm_states.h"

namespace Limits {

namespace {

// One row per state, pairing the stored key with the operator's text; the lookups below scan it in
// order, and a state absent from it gives an empty string.
struct TStateName {
  TAlarmState state;
  const char* key;
  const char* text;
};
const TStateName kStates[] = {
    {TAlarmState::Normal, "normal", "норма"},
    {TAlarmState::Unacknowledged, "unacknowledged", "тревога, не квитирована"},
    {TAlarmState::Acknowledged, "acknowledged", "тревога, квитирована"},
    {TAlarmState::Returned, "returned", "вернулось в норму, не квитировано"},
    {TAlarmState::Shelved, "shelved", "отложена"},
};

}  // namespace

QString AlarmStateKey(TAlarmState state) {
  for (const TStateName& s : kStates)
    if (s.state == state) return QLatin1String(s.key);
  return {};
}

// Writes `state` only on an exact, case-sensitive match; an unknown key returns false and leaves
// it as it was.
bool AlarmStateFromKey(const QString& key, TAlarmState* state) {
  for (const TStateName& s : kStates)
    if (key == QLatin1String(s.key)) return *state = s.state, true;
  return false;
}

QString AlarmStateText(TAlarmState state) {
  for (const TStateName& s : kStates)
    if (s.state == state) return QString::fromUtf8(s.text);
  return {};
}

QString AlarmEventKey(TAlarmEvent event) {
  switch (event) {
    case TAlarmEvent::Activate: return QStringLiteral("activate");
    case TAlarmEvent::Clear: return QStringLiteral("clear");
    case TAlarmEvent::Acknowledge: return QStringLiteral("acknowledge");
    case TAlarmEvent::Shelve: return QStringLiteral("shelve");
    case TAlarmEvent::Unshelve: return QStringLiteral("unshelve");
  }
  return {};
}

bool ApplyAlarmEvent(TAlarm* alarm, TAlarmEvent event, qint64 ms, const QString& user, const QString& comment,
                     qint64 shelveUntilMs, TAlarmTransition* transition, QString* refusal) {
  // Cleared first, so a caller can tell a refusal (false with a reason) from an event that changed
  // nothing (false with an empty reason).
  refusal->clear();
  const TAlarmState from = alarm->state;
  TAlarmState to = from;
  // The name and comment are checked before the state, so an acknowledgement or shelving without
  // them is refused with this reason even where it would change nothing.
  const bool byOperator = event == TAlarmEvent::Acknowledge || event == TAlarmEvent::Shelve;
  if (byOperator && (user.trimmed().isEmpty() || comment.trimmed().isEmpty())) {
    *refusal = event == TAlarmEvent::Acknowledge ? QStringLiteral("Для квитирования нужны имя оператора и комментарий")
                                                 : QStringLiteral("Чтобы отложить тревогу, нужны имя оператора и причина");
    return false;
  }
  switch (event) {
    case TAlarmEvent::Activate:
      // `active` is set whatever the state: an activation while Shelved keeps Shelved but records
      // the condition, so a later unshelving brings the alarm back as Unacknowledged.
      alarm->active = true;
      if (from == TAlarmState::Normal || from == TAlarmState::Returned) to = TAlarmState::Unacknowledged;
      break;
    case TAlarmEvent::Clear:
      // A Clear from Normal or Shelved changes only `active`, and so returns false below.
      alarm->active = false;
      if (from == TAlarmState::Unacknowledged) to = TAlarmState::Returned;
      if (from == TAlarmState::Acknowledged) to = TAlarmState::Normal;
      break;
    case TAlarmEvent::Acknowledge:
      if (from == TAlarmState::Unacknowledged) to = TAlarmState::Acknowledged;
      else if (from == TAlarmState::Returned) to = TAlarmState::Normal;
      else *refusal = QStringLiteral("Тревога не ждёт квитирования (%1)").arg(AlarmStateText(from));
      break;
    case TAlarmEvent::Shelve:
      if (from == TAlarmState::Shelved) *refusal = QStringLiteral("Тревога уже отложена");
      else if (shelveUntilMs <= ms) *refusal = QStringLiteral("Тревогу можно отложить только до времени в будущем");
      else to = TAlarmState::Shelved, alarm->shelvedUntilMs = shelveUntilMs;
      break;
    case TAlarmEvent::Unshelve:
      // Unshelving an alarm that is not shelved returns false with no reason.
      if (from != TAlarmState::Shelved) return false;
      to = alarm->active ? TAlarmState::Unacknowledged : TAlarmState::Normal;
      alarm->shelvedUntilMs = 0;
      break;
  }
  // On a refusal or no change, `state` stays as it was, though `active` may already have been
  // updated above.
  if (!refusal->isEmpty() || to == from) return false;
  alarm->state = to;
  *transition = {event, ms, from, to, user.trimmed(), comment.trimmed(),
                 to == TAlarmState::Shelved ? alarm->shelvedUntilMs : 0};
  return true;
}

bool ExpireShelving(TAlarm* alarm, qint64 ms, TAlarmTransition* transition) {
  // The time is up once `ms` reaches the end time; Unshelve needs no name or comment, so the empty
  // ones pass.
  if (alarm->state != TAlarmState::Shelved || ms < alarm->shelvedUntilMs) return false;
  QString refusal;
  return ApplyAlarmEvent(alarm, TAlarmEvent::Unshelve, ms, QString(), QString(), 0, transition, &refusal);
}

}  // namespace Limits
