// SPDX-License-Identifier: GPL-3.0-or-later
// An alarm's life as alarm-management practice describes it: normal;
// active and unacknowledged; acknowledged while still active; returned to
// normal but not yet acknowledged; shelved for a while with a reason, after
// which it comes back if its condition is still there. Widget-free and
// without a store: the history keeps each transition this gives.
//
//   Normal --active--> Unacknowledged --ack--> Acknowledged --clear--> Normal
//   Unacknowledged --clear--> Returned --ack--> Normal;  Returned --active--> Unacknowledged
//   any but Shelved --shelve(until)--> Shelved --until passed / unshelve--> Unacknowledged if active, else Normal
//
// Acknowledging and shelving need the operator's name and a comment.
#pragma once

#include <QString>
#include <QtGlobal>

namespace Limits {

enum class TAlarmState { Normal, Unacknowledged, Acknowledged, Returned, Shelved };
// Stored as its key: "normal", "unacknowledged", "acknowledged", "returned", "shelved".
QString AlarmStateKey(TAlarmState state);
bool AlarmStateFromKey(const QString& key, TAlarmState* state);
// Russian, for the operator.
QString AlarmStateText(TAlarmState state);

enum class TAlarmEvent { Activate, Clear, Acknowledge, Shelve, Unshelve };
QString AlarmEventKey(TAlarmEvent event);

// One alarm's state and what it needs to go on.
struct TAlarm {
  TAlarmState state = TAlarmState::Normal;
  bool active = false;      // the condition is there now (also while shelved)
  qint64 shelvedUntilMs = 0;
};

// A transition as it is kept: when, from what to what, by whom and why.
struct TAlarmTransition {
  TAlarmEvent event = TAlarmEvent::Activate;
  qint64 ms = 0;
  TAlarmState from = TAlarmState::Normal, to = TAlarmState::Normal;
  QString user, comment;
  qint64 shelvedUntilMs = 0;
};

// Applies the event to the alarm at `ms`. True with the transition when the
// state changes; false when the event changes nothing (an activation while
// active, ...). When the event is refused (an acknowledgement of an alarm
// that has nothing to acknowledge, no name or comment, a shelving that ends
// in the past), `refusal` says why in Russian.
bool ApplyAlarmEvent(TAlarm* alarm, TAlarmEvent event, qint64 ms, const QString& user, const QString& comment,
                     qint64 shelveUntilMs, TAlarmTransition* transition, QString* refusal);
// A shelved alarm whose time is up at `ms` comes back (Unshelve); false
// when it is not shelved or its time is not up.
bool ExpireShelving(TAlarm* alarm, qint64 ms, TAlarmTransition* transition);

}  // namespace Limits
