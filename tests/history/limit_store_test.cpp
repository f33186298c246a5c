// SPDX-License-Identifier: GPL-3.0-or-later
// Limit sets and alarms in the history, on each database: sets made,
// changed and assigned with every change in the audit trail; sets that
// make no sense, of another unit or unknown refused with nothing changed;
// an alarm's life kept across a reopening (a program that died), its
// shelving running out, and the operator's refusals; live values judged
// against a set changed while they come in.
#include <atomic>
#include <cmath>

#include "history/audit_trail.h"
#include "history/limit_store.h"
#include "history/live_limits.h"
#include "journal_fixture.h"

using namespace testing_history;

namespace {

class LimitStoreTest : public JournalTest {
 protected:
  // The base SetUp prepares the location first; when it has marked the test skipped, the store is
  // not opened at all.
  void SetUp() override {
    JournalTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(limits.Open(location)) << limits.ErrorText().toStdString();
  }
  // The store is closed before the base fixture's tear-down, so its connection is released before
  // that cleanup runs.
  void TearDown() override {
    limits.Close();
    JournalTest::TearDown();
  }

  // A set with every value present (low 2, high 8, hysteresis 0.5, delay 600000 ms, unit °C),
  // which the tests copy and alter.
  static History::TNamedLimitSet Fridge() {
    History::TNamedLimitSet set{QStringLiteral("Холодильник"), {}, {}};
    set.set.low = 2;
    set.set.high = 8;
    set.set.hysteresis = 0.5;
    set.set.delayMs = 600000;
    set.set.unit = QStringLiteral("°C");
    return set;
  }
  // The audit trail's entries of an operation.
  QList<History::TAuditEntry> Entries(const QString& operation) {
    // A new read-only trail is opened on each call, so it sees what the store has committed so
    // far. The callback returns true to walk every matching entry, which the tests index oldest
    // first.
    History::TAuditTrail trail;
    QList<History::TAuditEntry> entries;
    EXPECT_TRUE(trail.Open(location, History::TAccess::Read)) << trail.ErrorText().toStdString();
    History::TAuditFilter filter;
    filter.operation = operation;
    trail.ForEach(filter, [&](const History::TAuditEntry& e) {
      entries << e;
      return true;
    });
    return entries;
  }

  History::TLimitStore limits;
};

// Saving under a name that already exists replaces that set instead of adding one, so Sets lists
// one set after two saves.
TEST_P(LimitStoreTest, SetsAreMadeChangedAndAssignedOnRecord) {
  ASSERT_TRUE(limits.SaveSet(Fridge(), QStringLiteral("Иванова"))) << limits.ErrorText().toStdString();
  History::TNamedLimitSet changed = Fridge();
  changed.set.high = 9;
  // Clearing low must persist as an absent value: it reads back without a value, and the audit
  // shows "нет" as its new text.
  changed.set.low.reset();
  ASSERT_TRUE(limits.SaveSet(changed, QStringLiteral("Петрова"))) << limits.ErrorText().toStdString();
  QList<History::TNamedLimitSet> sets;
  ASSERT_TRUE(limits.Sets(&sets));
  ASSERT_EQ(sets.size(), 1);
  EXPECT_FALSE(sets[0].set.low.has_value());
  EXPECT_EQ(sets[0].set.high, 9.0);
  EXPECT_EQ(sets[0].set.delayMs, 600000);
  // Made with every value; changed with the two that changed.
  const QList<History::TAuditEntry> saved = Entries(QStringLiteral("limits.set"));
  ASSERT_EQ(saved.size(), 2);
  // A new set records all nine of its fields, the first being its name going from empty to the
  // set's name.
  EXPECT_EQ(saved[0].changes.size(), 9);
  EXPECT_EQ(saved[0].changes[0], (History::TAuditChange{"limit_set", "", "Холодильник"}));
  EXPECT_EQ(saved[1].operatorName, QStringLiteral("Петрова"));
  // A change lists the name on both sides and then only the fields that differ: low 2 to absent
  // and high 8 to 9. Hysteresis, delay and unit are left out.
  EXPECT_EQ(saved[1].changes, (QList<History::TAuditChange>{{"limit_set", "Холодильник", "Холодильник"},
                                                            {"low", "2", "нет"},
                                                            {"high", "8", "9"}}));

  // Refused, and nothing changes.
  History::TNamedLimitSet backwards = Fridge();
  // Low 10 above high 8 is refused, and the error text names both bounds.
  backwards.set.low = 10;
  EXPECT_FALSE(limits.SaveSet(backwards, QStringLiteral("Иванова")));
  EXPECT_EQ(limits.ErrorText(), QStringLiteral("Нижняя граница (10) выше верхней (8). Ничего не изменено"));
  // Instrument 4711, channel 1; its key appears in the audit as "channel:4711:1".
  const History::TLimitTarget channel = History::TLimitTarget::Channel(4711, 1);
  // The last argument is the unit the channel measures. "Ом" differs from the set's "°C", so the
  // assignment is refused.
  EXPECT_FALSE(limits.Assign(channel, QStringLiteral("Холодильник"), QStringLiteral("Иванова"), QStringLiteral("Ом")));
  EXPECT_EQ(limits.ErrorText(),
            QStringLiteral("Набор границ задан в «°C», а канал измеряет в «Ом». Ничего не изменено"));
  // Without a unit argument, an unknown set name is still refused, with its own message.
  EXPECT_FALSE(limits.Assign(channel, QStringLiteral("Нет такого"), QStringLiteral("Иванова")));
  EXPECT_EQ(limits.ErrorText(), QStringLiteral("Набора границ «Нет такого» нет. Ничего не изменено"));
  // The refused calls left the stored set as the second save made it: high is still 9, not the
  // refused copy's 8.
  ASSERT_TRUE(limits.Sets(&sets));
  EXPECT_EQ(sets[0].set.high, 9.0);

  // Assigned to a channel and an object, moved, taken away.
  ASSERT_TRUE(limits.Assign(channel, QStringLiteral("Холодильник"), QStringLiteral("Иванова"), QStringLiteral("°C")));
  History::TNamedLimitSet other = Fridge();
  other.name = QStringLiteral("Морозильник");
  other.set.low = -25;
  other.set.high = -15;
  // A second set is saved so the channel can be moved from the first set to this one.
  ASSERT_TRUE(limits.SaveSet(other, QStringLiteral("Иванова")));
  ASSERT_TRUE(limits.Assign(History::TLimitTarget::Object(QStringLiteral("МК_1")), other.name, QStringLiteral("Иванова")));
  // Assigning a new set to a target that already has one replaces it, and the audit records the
  // old and new names.
  ASSERT_TRUE(limits.Assign(channel, other.name, QStringLiteral("Иванова")));
  History::TNamedLimitSet applies;
  bool found = false;
  ASSERT_TRUE(limits.SetFor(channel, &applies, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(applies.name, QStringLiteral("Морозильник"));
  // An empty set name removes the assignment. After that, SetFor reports found as false and only
  // the object's assignment remains.
  ASSERT_TRUE(limits.Assign(channel, QString(), QStringLiteral("Иванова")));
  ASSERT_TRUE(limits.SetFor(channel, &applies, &found));
  EXPECT_FALSE(found);
  QList<QPair<History::TLimitTarget, QString>> assignments;
  ASSERT_TRUE(limits.Assignments(&assignments));
  ASSERT_EQ(assignments.size(), 1);
  // An object target's key is "object:" followed by its name.
  EXPECT_EQ(assignments[0].first.Key(), QStringLiteral("object:МК_1"));
  const QList<History::TAuditEntry> assigned = Entries(QStringLiteral("limits.assign"));
  // There are four assignment entries: the channel to the first set, the object, the channel
  // moved, and the channel cleared. Index 2 is the move and carries the channel's instrument
  // number.
  ASSERT_EQ(assigned.size(), 4);
  EXPECT_EQ(assigned[2].instrument, 4711);
  EXPECT_EQ(assigned[2].changes, (QList<History::TAuditChange>{{"channel:4711:1", "Холодильник", "Морозильник"}}));
  EXPECT_EQ(assigned[3].changes, (QList<History::TAuditChange>{{"channel:4711:1", "Морозильник", ""}}));
}

TEST_P(LimitStoreTest, AnAlarmsLifeIsKeptAcrossAReopening) {
  History::TAlarmRecord alarm;
  // An alarm's source is the target's key string, here for channel 2.
  alarm.source = History::TLimitTarget::Channel(4711, 2).Key();
  alarm.kind = History::TAlarmKind::High;
  alarm.setName = QStringLiteral("Холодильник");
  alarm.value = 9.25;
  alarm.port = QStringLiteral("COM3");
  const qint64 t0 = 1765618205000;
  // Raise stores the alarm and writes its new id back into the record.
  ASSERT_TRUE(limits.Raise(&alarm, t0)) << limits.ErrorText().toStdString();
  EXPECT_GT(alarm.id, 0);
  QString refusal;
  // The operator's name and a comment are needed.
  EXPECT_FALSE(limits.Apply(alarm.id, Limits::TAlarmEvent::Acknowledge, t0 + 1, QStringLiteral("Иванова"), QString(), 0,
                            &refusal));
  // The refusal comes back through the out-parameter, not ErrorText; here the comment is the part
  // that is empty.
  EXPECT_EQ(refusal, QStringLiteral("Для квитирования нужны имя оператора и комментарий"));
  // The program dies; at the next start the alarm is still open.
  limits.Close();
  ASSERT_TRUE(limits.Open(location)) << limits.ErrorText().toStdString();
  QList<History::TAlarmRecord> open;
  // With true as the first argument, only alarms still open are listed. The stored value and port
  // survive the reopening.
  ASSERT_TRUE(limits.Alarms(true, {}, {}, &open));
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open[0].alarm.state, Limits::TAlarmState::Unacknowledged);
  EXPECT_EQ(open[0].value, 9.25);
  EXPECT_EQ(open[0].port, QStringLiteral("COM3"));

  // The same acknowledgement, now with a comment, is accepted 60 s after the raise.
  ASSERT_TRUE(limits.Apply(alarm.id, Limits::TAlarmEvent::Acknowledge, t0 + 60000, QStringLiteral("Иванова"),
                           QStringLiteral("дверь закрыта"), 0, &refusal));
  // Shelved for 10 minutes while still active: it comes back unacknowledged.
  ASSERT_TRUE(limits.Apply(alarm.id, Limits::TAlarmEvent::Shelve, t0 + 120000, QStringLiteral("Петрова"),
                           QStringLiteral("разморозка"), t0 + 720000, &refusal));
  // The shelving was set to end at t0 + 720000, 600000 ms after it began. One millisecond before
  // that it stays shelved; at exactly that time it returns to unacknowledged.
  ASSERT_TRUE(limits.ExpireShelvings(t0 + 719999));
  ASSERT_TRUE(limits.Alarms(true, {}, {}, &open));
  EXPECT_EQ(open[0].alarm.state, Limits::TAlarmState::Shelved);
  ASSERT_TRUE(limits.ExpireShelvings(t0 + 720000));
  ASSERT_TRUE(limits.Alarms(true, {}, {}, &open));
  EXPECT_EQ(open[0].alarm.state, Limits::TAlarmState::Unacknowledged);
  // Clearing needs no operator or comment. The unacknowledged alarm moves to returned, as the path
  // below shows.
  ASSERT_TRUE(limits.Apply(alarm.id, Limits::TAlarmEvent::Clear, t0 + 800000, QString(), QString(), 0, &refusal));
  ASSERT_TRUE(limits.Apply(alarm.id, Limits::TAlarmEvent::Acknowledge, t0 + 900000, QStringLiteral("Иванова"),
                           QStringLiteral("в норме"), 0, &refusal));
  // Acknowledging the returned alarm makes it normal, and it drops out of the open list.
  ASSERT_TRUE(limits.Alarms(true, {}, {}, &open));
  EXPECT_TRUE(open.isEmpty());

  QList<Limits::TAlarmTransition> transitions;
  ASSERT_TRUE(limits.Transitions(alarm.id, &transitions));
  QStringList path;
  for (const Limits::TAlarmTransition& t : transitions) path << Limits::AlarmStateKey(t.to);
  EXPECT_EQ(path, QStringList({"unacknowledged", "acknowledged", "shelved", "unacknowledged", "returned", "normal"}));
  EXPECT_EQ(transitions[2].user, QStringLiteral("Петрова"));
  EXPECT_EQ(transitions[2].comment, QStringLiteral("разморозка"));
  // The shelving transition keeps its user, comment and end time.
  EXPECT_EQ(transitions[2].shelvedUntilMs, t0 + 720000);
  // Each transition in the audit trail, at its own time.
  const QList<History::TAuditEntry> events = Entries(QStringLiteral("alarm.event"));
  // There are six audit entries, one per transition, each stamped with the time passed to Apply.
  ASSERT_EQ(events.size(), 6);
  EXPECT_EQ(events[1].at.toMSecsSinceEpoch(), t0 + 60000);
  EXPECT_EQ(events[1].instrument, 4711);
  EXPECT_EQ(events[1].reason, QStringLiteral("дверь закрыта"));
  // Index 2 of the entry's changes is the state change, keyed "alarm_<id>.state". value() returns
  // an empty change when that index is missing, so the comparison fails instead of crashing.
  EXPECT_EQ(events[1].changes.value(2), (History::TAuditChange{QStringLiteral("alarm_%1.state").arg(alarm.id),
                                                               "unacknowledged", "acknowledged"}));
  History::TAuditTrail trail;
  ASSERT_TRUE(trail.Open(location, History::TAccess::Read));
  History::TAuditVerdict verdict;
  // After all these writes, the whole trail must verify.
  ASSERT_TRUE(trail.Verify(QString(), &verdict));
  EXPECT_TRUE(verdict.whole);
}

// Live values: an alarm raised, stored from the limits' own thread; a set
// widened meanwhile judges the values from the next one on once the sets
// are read again, which returns the alarm.
TEST_P(LimitStoreTest, ASetChangedWhileValuesComeInJudgesThemFromThenOn) {
  // A set with only a high bound: low stays absent, and the other numbers are zero in the Load
  // text below.
  History::TNamedLimitSet set{QStringLiteral("Печь"), {}, {}};
  set.set.high = 8;
  set.set.unit = QStringLiteral("°C");
  // An empty operator name is accepted here by both SaveSet and Assign.
  ASSERT_TRUE(limits.SaveSet(set, QString())) << limits.ErrorText().toStdString();
  ASSERT_TRUE(limits.Assign(History::TLimitTarget::Channel(4711, 1), set.name, QString()));
  History::TLiveLimits::TOptions options;
  options.location = location;
  options.port = QStringLiteral("COM3");
  // The live checker reads the sets from the same location; its port is stored with the alarms it
  // raises.
  History::TLiveLimits live(options);
  // Channel 1 measures °C and channel 2 has no unit. Load returns a line describing the set
  // applied to channel 1.
  EXPECT_EQ(live.Load(4711, {QStringLiteral("°C"), QString()}),
            QStringLiteral("канал 1: границы «Печь» (unit=°C; low=нет; high=8; hysteresis=0; delay_s=0; budget_s=0; "
                           "budget_window_s=0; no_data_s=0)"));
  const qint64 t0 = 1765618205000;
  // With a delay of zero, 9 against high 8 raises an alarm on the first row; channel 2 has no
  // value.
  QList<History::TLiveAlarm> made = live.Row(t0, {9.0, std::nullopt});
  ASSERT_EQ(made.size(), 1);
  EXPECT_TRUE(made[0].raised);
  EXPECT_EQ(History::LiveAlarmText(made[0]),
            QStringLiteral("Тревога: прибор 4711, канал 1 — выше верхней границы (8): 9, набор «Печь»"));

  // The widened set is saved, but the live checker keeps the old one until its sets are read
  // again.
  set.set.high = 10;
  ASSERT_TRUE(limits.SaveSet(set, QString()));
  // The sets read again at once, as the window asks when one is saved (the
  // logger's every refreshMs does the same).
  std::atomic<bool> refreshed{false};
  // The callback runs on the checker's own thread, so the flag is atomic. WaitIdle blocks for up
  // to 30 s until the queued reload is done.
  live.RefreshNow([&refreshed] { refreshed = true; });
  ASSERT_TRUE(live.WaitIdle(30000));
  EXPECT_TRUE(refreshed);
  ASSERT_EQ(live.SetOf(1)->high, 10.0);
  // Against the new high of 10, the same 9 reports an event with raised false, the alarm's return.
  made = live.Row(t0 + 1000, {9.0, std::nullopt});
  ASSERT_EQ(made.size(), 1);
  EXPECT_FALSE(made[0].raised);
  // Waiting again lets the stored return finish before Stop.
  ASSERT_TRUE(live.WaitIdle(30000));
  live.Stop(1000);

  QList<History::TAlarmRecord> open;
  ASSERT_TRUE(limits.Alarms(true, {}, {}, &open));
  ASSERT_EQ(open.size(), 1);
  // The return has not been acknowledged, so the alarm is still open, in the returned state.
  EXPECT_EQ(open[0].alarm.state, Limits::TAlarmState::Returned);
  EXPECT_EQ(open[0].port, QStringLiteral("COM3"));
}

// Each test runs once per database, named after the parameter.
INSTANTIATE_TEST_SUITE_P(Databases, LimitStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param) { return param.param; });

}  // namespace
