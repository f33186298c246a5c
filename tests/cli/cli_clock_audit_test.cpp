// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 clock --set-system and the audit trail: the clock read back just
// before the write and the time written in one clock.set entry with the
// operator and reason; a write the instrument refuses or the line breaks is
// recorded as such; a history that cannot take the entry stops the setting
// before anything reaches the instrument; --no-audit records nothing.
#include <QCoreApplication>
#include <QDateTime>
#include <filesystem>

#include "history/audit_trail.h"
#include "read_only_mount.h"
#include "tool_fixture.h"

namespace {

using Clock = vks4250::VirtualInstrument::ClockTime;

class ClockAudit : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    NeedQtApplication();
    // Standing (control bit 7), so that the read back is known exactly.
    sim.SetClock({2010, 1, 1, 0, 0, 0});
    sim.SetMemory(2, 0, {0x80});
  }

  // The clock settings in the trail (the history's own making comes first).
  QList<History::TAuditEntry> Entries() {
    QList<History::TAuditEntry> entries;
    History::TAuditTrail trail;
    EXPECT_TRUE(trail.Open(History::FileLocation(QString::fromStdString(HistoryFile())), History::TAccess::Read))
        << trail.ErrorText().toStdString();
    History::TAuditFilter clockSettings;
    clockSettings.operation = QStringLiteral("clock.set");
    EXPECT_TRUE(trail.ForEach(clockSettings, [&](const History::TAuditEntry& e) {
      entries << e;
      return true;
    })) << trail.ErrorText().toStdString();
    return entries;
  }

  static QDateTime ClockMoment(const Clock& c) {
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
  }
};

TEST_F(ClockAudit, TheSettingIsRecordedWithTheClockReadBackAndTheTimeWritten) {
  const ToolRun run = Tool({"clock", "--port", "COM5", "--set-system", "--operator", " Иванова О. П. ", "--reason",
                            "переход на зимнее время"});
  ASSERT_EQ(run.code, 0) << run.err;

  // The workstation's clock read (block length, block, year byte), then the
  // two writes of the setting as they were.
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].command, 11);
  EXPECT_EQ(requests[1].command, 10);
  EXPECT_EQ(requests[2].command, 10);
  EXPECT_EQ(requests[3].data.substr(0, 8), "0;2;4;80");
  EXPECT_EQ(requests[4].data, "0;2;1;0");

  const QList<History::TAuditEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1);
  const History::TAuditEntry& e = entries[0];
  EXPECT_EQ(e.operation, QStringLiteral("clock.set"));
  EXPECT_EQ(e.port, QStringLiteral("COM5"));
  EXPECT_EQ(e.outcome, QStringLiteral("done"));
  EXPECT_EQ(e.outcomeText, QString());
  EXPECT_EQ(e.operatorName, QStringLiteral("Иванова О. П."));
  EXPECT_EQ(e.reason, QStringLiteral("переход на зимнее время"));
  ASSERT_EQ(e.changes.size(), 1);
  EXPECT_EQ(e.changes[0].name, QStringLiteral("clock"));
  EXPECT_EQ(e.changes[0].before, QStringLiteral("2010-01-01 00:00:00"));
  // What was written is what the instrument's clock holds now, running
  // since the write.
  const QDateTime written = QDateTime::fromString(e.changes[0].after, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(written.isValid()) << e.changes[0].after.toStdString();
  Clock now;
  ASSERT_TRUE(sim.Clock(now));
  EXPECT_LE(written.secsTo(ClockMoment(now)), 2);
  EXPECT_GE(written.secsTo(ClockMoment(now)), 0);
  EXPECT_EQ(Tool({"audit", "verify"}).code, 0);
}

struct Failed {
  const char* name;
  std::function<void(vks4250::VirtualInstrument&)> fault;
  const char* port;
  const char* outcome;
  std::string text;    // the outcome's text, also the tool's message
  const char* before;  // the clock read back; null: nothing was read
};

void PrintTo(const Failed& failed, std::ostream* os) { *os << failed.name; }

class ClockAuditFailure : public ClockAudit, public ::testing::WithParamInterface<Failed> {};

TEST_P(ClockAuditFailure, AFailedSettingIsRecordedAsSuch) {
  const Failed& f = GetParam();
  f.fault(sim);
  const ToolRun run = Tool({"clock", "--port", f.port, "--set-system", "--reason", "поверка"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, f.text + "\n");
  EXPECT_EQ(run.out, "");
  const QList<History::TAuditEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].operation, QStringLiteral("clock.set"));
  EXPECT_EQ(entries[0].port, QString::fromLatin1(f.port));
  EXPECT_EQ(entries[0].outcome, QString::fromLatin1(f.outcome));
  EXPECT_EQ(entries[0].outcomeText, QString::fromStdString(f.text));
  EXPECT_EQ(entries[0].reason, QStringLiteral("поверка"));
  if (f.before == nullptr) {
    EXPECT_TRUE(entries[0].changes.isEmpty());
  } else {
    ASSERT_EQ(entries[0].changes.size(), 1);
    EXPECT_EQ(entries[0].changes[0].before, QString::fromLatin1(f.before));
    EXPECT_FALSE(entries[0].changes[0].after.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockAuditFailure,
    ::testing::Values(
        Failed{"refused", [](vks4250::VirtualInstrument& s) { s.AddOverride(11, "0;2;4;", "$5", 1); }, "COM5",
               "refused", "Ошибка прибора ($5): Адрес больше допустимого", "2010-01-01 00:00:00"},
        // The line gone with the block write under way: after the read back.
        Failed{"line_broken", [](vks4250::VirtualInstrument& s) { s.CloseLineAtRequest(4); }, "COM5", "line_failed",
               "Ошибка при работе с COM-портом (-13): Невозможно принять данные из COM-порта", "2010-01-01 00:00:00"},
        Failed{"no_port", [](vks4250::VirtualInstrument&) {}, "COM9", "line_failed",
               "Ошибка при работе с COM-портом (-4): COM-порт отсутствует", nullptr}),
    [](const ::testing::TestParamInfo<Failed>& param) { return std::string(param.param.name); });

TEST_F(ClockAudit, AHistoryThatCannotTakeTheEntryStopsTheSettingUnlessNoAuditIsGiven) {
  std::filesystem::create_directories(dataDir + "/VKS4250ARM");
  { std::ofstream(HistoryFile()) << "not a history\n"; }
  ToolRun run = Tool({"clock", "--port", "COM5", "--set-system"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Журнал изменений недоступен для записи: Файл " + HistoryFile() +
                         " не является файлом истории АРМ ВКС-4250; файл оставлен без изменений. Часы прибора не "
                         "установлены; чтобы установить их без записи в журнал, укажите --no-audit\n");
  EXPECT_TRUE(sim.Requests().empty());
  Clock clock;
  ASSERT_TRUE(sim.Clock(clock));
  EXPECT_EQ(clock, (Clock{2010, 1, 1, 0, 0, 0}));

  run = Tool({"clock", "--port", "COM5", "--set-system", "--no-audit"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Logged(11).size(), 2u);
  ASSERT_TRUE(sim.Clock(clock));
  EXPECT_NE(clock.year, 2010);
  EXPECT_EQ(ReadFile(HistoryFile()), "not a history\n");
}

TEST_F(ClockAudit, AHistoryOnAReadOnlyShareStopsTheSetting) {
  ASSERT_EQ(Tool({"history", "create"}).code, 0);
  const std::string folder = dataDir + "/VKS4250ARM";
  const TReadOnlyMount mount(folder, folder);
  if (!mount.Mounted()) GTEST_SKIP() << "no read-only mount here: " << mount.Why();
  const ToolRun run = Tool({"clock", "--port", "COM5", "--set-system"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Журнал изменений недоступен для записи: Файл истории " + HistoryFile() +
                         " открыт только для чтения. Часы прибора не установлены; чтобы установить их без записи в "
                         "журнал, укажите --no-audit\n");
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
