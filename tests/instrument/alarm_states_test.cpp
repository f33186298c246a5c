// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm's states: every event in every state as a table; what the
// operator must give; shelving that runs out with the condition still there
// or gone.
#include <gtest/gtest.h>

#include "instrument/alarm_states.h"

namespace {

using Limits::TAlarmEvent;
using Limits::TAlarmState;

// One row of the transition table: the state the alarm starts in, whether its condition is
// present, the event, and the state expected after it. Set refused on rows where ApplyAlarmEvent
// must fill in a refusal text.
struct TRow {
  TAlarmState from;
  bool active;
  TAlarmEvent event;
  TAlarmState to;  // == from: nothing changes
  bool refused = false;
};

// gtest finds this overload by argument-dependent lookup. It names a failing row by its state key,
// "active" when the condition is present, and its event key, instead of dumping the row's bytes.
void PrintTo(const TRow& r, std::ostream* os) {
  *os << Limits::AlarmStateKey(r.from).toStdString() << (r.active ? " active " : " ")
      << Limits::AlarmEventKey(r.event).toStdString();
}

class Transitions : public ::testing::TestWithParam<TRow> {};

TEST_P(Transitions, AsTheTableSays) {
  const TRow& r = GetParam();
  // Only a row starting in Shelved gets 5000 as the third field, which is later than the event
  // time of 1000, so the shelving is still running when the event arrives. Every other row gets 0.
  Limits::TAlarm alarm{r.from, r.active, r.from == TAlarmState::Shelved ? 5000 : 0};
  Limits::TAlarmTransition t;
  QString refusal;
  // Every row passes the same non-blank user and comment and an until-time of 9000, later than
  // 1000. Acknowledge and Shelve are therefore accepted or refused by state alone, never for
  // missing input.
  const bool changed = Limits::ApplyAlarmEvent(&alarm, r.event, 1000, QStringLiteral("Иванова"),
                                               QStringLiteral("дверь закрыта"), 9000, &t, &refusal);
  // The call must return true exactly when the row's target differs from its start, so every
  // same-state row checks that nothing was reported.
  EXPECT_EQ(changed, r.to != r.from);
  EXPECT_EQ(alarm.state, r.to);
  // A refusal text is expected only on refused rows. A row such as Normal with Clear changes
  // nothing yet must leave the text empty.
  EXPECT_EQ(!refusal.isEmpty(), r.refused) << refusal.toStdString();
  // The transition record is only checked when something changed. After a no-change call its
  // contents are not asserted.
  if (changed) {
    EXPECT_EQ(t.from, r.from);
    EXPECT_EQ(t.to, r.to);
    EXPECT_EQ(t.ms, 1000);
  }
}

using S = TAlarmState;
using E = TAlarmEvent;
// For example, Unacknowledged with Clear goes to Returned, Returned with Acknowledge goes to
// Normal, and Acknowledged with Clear goes to Normal. Shelved swallows Activate and Clear, refuses
// Acknowledge and a second Shelve, and Unshelve goes to Unacknowledged or Normal depending on
// active.
INSTANTIATE_TEST_SUITE_P(
    Table, Transitions,
    ::testing::Values(
        TRow{S::Normal, false, E::Activate, S::Unacknowledged}, TRow{S::Normal, false, E::Clear, S::Normal},
        TRow{S::Normal, false, E::Acknowledge, S::Normal, true}, TRow{S::Normal, false, E::Shelve, S::Shelved},
        TRow{S::Unacknowledged, true, E::Activate, S::Unacknowledged},
        TRow{S::Unacknowledged, true, E::Clear, S::Returned},
        TRow{S::Unacknowledged, true, E::Acknowledge, S::Acknowledged},
        TRow{S::Unacknowledged, true, E::Shelve, S::Shelved},
        TRow{S::Acknowledged, true, E::Activate, S::Acknowledged}, TRow{S::Acknowledged, true, E::Clear, S::Normal},
        TRow{S::Acknowledged, true, E::Acknowledge, S::Acknowledged, true},
        TRow{S::Returned, false, E::Activate, S::Unacknowledged}, TRow{S::Returned, false, E::Clear, S::Returned},
        TRow{S::Returned, false, E::Acknowledge, S::Normal},
        TRow{S::Shelved, true, E::Activate, S::Shelved}, TRow{S::Shelved, true, E::Clear, S::Shelved},
        TRow{S::Shelved, true, E::Acknowledge, S::Shelved, true}, TRow{S::Shelved, true, E::Shelve, S::Shelved, true},
        TRow{S::Shelved, true, E::Unshelve, S::Unacknowledged}, TRow{S::Shelved, false, E::Unshelve, S::Normal}));

TEST(Operator, AcknowledgingAndShelvingNeedANameAndAComment) {
  Limits::TAlarm alarm{TAlarmState::Unacknowledged, true, 0};
  Limits::TAlarmTransition t;
  QString refusal;
  // A user of only spaces counts as no user, so the refusal is the acknowledgement one even though
  // a comment is given.
  EXPECT_FALSE(Limits::ApplyAlarmEvent(&alarm, E::Acknowledge, 1, QStringLiteral("  "), QStringLiteral("x"), 0, &t,
                                       &refusal));
  EXPECT_EQ(refusal, QStringLiteral("Для квитирования нужны имя оператора и комментарий"));
  // An empty comment refuses shelving as well. Only that some refusal text is set is checked here.
  EXPECT_FALSE(Limits::ApplyAlarmEvent(&alarm, E::Shelve, 1, QStringLiteral("Иванова"), QString(), 100, &t, &refusal));
  EXPECT_FALSE(refusal.isEmpty());
  // A shelving must end later than now.
  EXPECT_FALSE(Limits::ApplyAlarmEvent(&alarm, E::Shelve, 100, QStringLiteral("Иванова"), QStringLiteral("мойка"), 100,
                                       &t, &refusal));
  EXPECT_EQ(refusal, QStringLiteral("Тревогу можно отложить только до времени в будущем"));
  // After three refused calls the alarm has not moved from Unacknowledged.
  EXPECT_EQ(alarm.state, TAlarmState::Unacknowledged);
  // A padded name and comment are accepted, and the transition record holds them trimmed.
  ASSERT_TRUE(Limits::ApplyAlarmEvent(&alarm, E::Acknowledge, 2, QStringLiteral(" Иванова "),
                                      QStringLiteral("дверь закрыта "), 0, &t, &refusal));
  EXPECT_EQ(t.user, QStringLiteral("Иванова"));
  EXPECT_EQ(t.comment, QStringLiteral("дверь закрыта"));
}

TEST(Shelving, ComesBackWhenItsTimeIsUpIfTheConditionIsStillThere) {
  Limits::TAlarm alarm{TAlarmState::Acknowledged, true, 0};
  Limits::TAlarmTransition t;
  QString refusal;
  ASSERT_TRUE(Limits::ApplyAlarmEvent(&alarm, E::Shelve, 1000, QStringLiteral("Иванова"),
                                      QStringLiteral("разморозка"), 61000, &t, &refusal));
  EXPECT_EQ(t.shelvedUntilMs, 61000);
  // One millisecond before the until-time nothing happens. At exactly 61000 the shelving expires,
  // and the condition is still present, so the alarm comes back unacknowledged.
  EXPECT_FALSE(Limits::ExpireShelving(&alarm, 60999, &t));
  EXPECT_TRUE(Limits::ExpireShelving(&alarm, 61000, &t));
  EXPECT_EQ(t.to, TAlarmState::Unacknowledged);
  // Shelved again; the condition goes meanwhile: back to normal.
  ASSERT_TRUE(Limits::ApplyAlarmEvent(&alarm, E::Shelve, 62000, QStringLiteral("Иванова"),
                                      QStringLiteral("разморозка"), 70000, &t, &refusal));
  // Clear while shelved reports no change, yet the alarm must remember that the condition went.
  // Otherwise expiry at 70000 would not lead to Normal.
  EXPECT_FALSE(Limits::ApplyAlarmEvent(&alarm, E::Clear, 65000, QString(), QString(), 0, &t, &refusal));
  EXPECT_TRUE(Limits::ExpireShelving(&alarm, 70000, &t));
  EXPECT_EQ(alarm.state, TAlarmState::Normal);
}

TEST(Keys, EveryStateHasAKeyAndAText) {
  // For each of the five states, the key must parse back to the same state, and the display text
  // must not be empty.
  for (TAlarmState s : {S::Normal, S::Unacknowledged, S::Acknowledged, S::Returned, S::Shelved}) {
    TAlarmState back = S::Normal;
    ASSERT_TRUE(Limits::AlarmStateFromKey(Limits::AlarmStateKey(s), &back));
    EXPECT_EQ(back, s);
    EXPECT_FALSE(Limits::AlarmStateText(s).isEmpty());
  }
}

}  // namespace
