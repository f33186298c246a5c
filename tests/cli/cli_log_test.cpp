// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 log against the virtual instrument, run as a child process that
// the tests signal: the line cut and restored (a gap row, the set-up and
// clock read again, logging resumed), an error answer (a flagged row,
// logging goes on), SIGTERM (the run closed as stopped), SIGKILL (every
// committed row kept, the run open until the next start marks it
// interrupted), and a second program on the same port. The tests wait for
// what the logger has done (rows committed, lines on its standard error, its
// exit), never for a time.
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "history/measurement_journal.h"
#include "instrument/sensor_names.h"
#include "tool_fixture.h"

namespace {

// The logger runs as a spawned child process. TearDown kills and reaps any child still running,
// and the tests read the journal as a separate program would.
class Log : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    NeedQtApplication();
    // This is set before any Start, so each spawned logger inherits it through environ; TearDown
    // unsets it.
    setenv("VKS4250_LOG_RETRY_MS", "20", 1);
    csvDir = dataDir + "/csv";
  }
  void TearDown() override {
    // The journal is closed before leftover loggers are killed and reaped. kill returning 0 means
    // the process still exists, so only those are waited for.
    journal.Close();
    for (const pid_t pid : started) {
      if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
    unsetenv("VKS4250_LOG_RETRY_MS");
    ToolFixture::TearDown();
  }

  // Starts the logger on COM5 without a pause, its standard error to a file.
  pid_t Start(const std::string& errName, std::vector<std::string> more = {}) {
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be the tool's path.
    // "--interval 0" means no pause.
    std::vector<std::string> all = {VKS4250_TOOL, "log", "--port", "COM5", "--interval", "0"};
    all.insert(all.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null. Standard error goes to a truncated file under dataDir
    // that Err and ErrHas re-read while polling.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string err = dataDir + "/" + errName;
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The pid is remembered so that TearDown can stop the process if the test ends without calling
    // Signal.
    started.push_back(pid);
    return pid;
  }
  std::string Err(const std::string& errName) const { return ReadFile(dataDir + "/" + errName); }

  // Sends `signal` and waits for the exit: the exit code, -1 when killed.
  int Signal(pid_t pid, int signal) {
    // waitpid reaps the child, and the pid leaves `started` so TearDown does not signal it again.
    // The tests expect 0 after SIGTERM or SIGINT, so the logger must exit normally on these
    // signals; SIGKILL gives -1.
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    std::erase(started, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits until `done` holds; the bound only keeps a broken logger from
  // hanging the suite.
  static bool WaitFor(const std::function<bool()>& done) {
    // The condition is polled every 5 ms; after 60 s false is returned, and the caller's ASSERT
    // reports the logger's standard error.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > bound) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  bool ErrHas(const std::string& errName, const std::string& text) const {
    return Err(errName).find(text) != std::string::npos;
  }

  // The journal as another program reads it, once the logger made it.
  std::vector<History::TRun> Runs() {
    // The journal is opened on the first call and stays open until TearDown, so later calls reuse
    // the same connection.
    if (!journal.IsOpen()) {
      EXPECT_TRUE(journal.Open(History::FileLocation(QString::fromStdString(HistoryFile()))))
          << journal.ErrorText().toStdString();
    }
    QList<History::TRun> runs;
    EXPECT_TRUE(journal.Runs({}, {}, &runs)) << journal.ErrorText().toStdString();
    // The reversed list puts the newest run last, which Committed and the tests' runs.back() rely
    // on.
    return {runs.rbegin(), runs.rend()};  // oldest first
  }
  qint64 Committed() {
    const auto runs = Runs();
    // This is the committed row count of the newest run, or 0 while no run exists.
    return runs.empty() ? 0 : runs.back().rows;
  }
  std::vector<History::TRunRow> Rows(qint64 run) {
    std::vector<History::TRunRow> rows;
    // The callback collects every row it is given and always returns true.
    EXPECT_TRUE(journal.ForEachRow(run, [&](const History::TRunRow& r) {
      rows.push_back(r);
      return true;
    }));
    return rows;
  }
  // Rows committed to the logger's run once it has begun.
  bool CommittedAtLeast(const std::string& errName, qint64 n) {
    // The && checks for "начата" first, so Runs(), which opens the journal, is not called before
    // the logger has begun its run and made the history.
    return WaitFor([&] { return ErrHas(errName, "начата") && Committed() >= n; });
  }

  std::string CsvFile() const {
    // An empty string is returned unless exactly one file is in csvDir; a day's rows go into one
    // file.
    const auto names = Entries(csvDir);
    return names.size() == 1 ? csvDir + "/" + names[0] : std::string();
  }

  std::string csvDir;
  std::vector<pid_t> started;
  History::TMeasurementJournal journal;
};

TEST_F(Log, TheLineCutAndRestoredLeavesAGapAndLoggingResumes) {
  // Both values stay fixed, so every row that is not a gap must carry exactly 21.5 and -3.25.
  sim.SetLiveValue(1, 21.5);
  sim.SetLiveValue(2, -3.25);
  const pid_t logger = Start("err", {"--csv-dir", csvDir});
  ASSERT_TRUE(CommittedAtLeast("err", 5)) << Err("err");
  // The simulated line is cut; the logger then reports "следующая попытка" on each retry.
  sim.CloseLineAtRequest(1);
  // Retried while the port leads nowhere, then the instrument is back.
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "следующая попытка"); })) << Err("err");
  std::string error;
  ASSERT_TRUE(sim.Reopen(&error)) << error;
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "восстановлена"); })) << Err("err");
  // Five more rows are waited for after the restoration, so the gap is not the last row; this is
  // checked below by rows.size() >= gapAt + 6.
  const qint64 before = Committed();
  ASSERT_TRUE(WaitFor([&] { return Committed() >= before + 5; }));
  EXPECT_EQ(Signal(logger, SIGTERM), 0) << Err("err");

  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Stopped);
  const auto rows = Rows(runs[0].id);
  EXPECT_EQ(static_cast<qint64>(rows.size()), runs[0].rows);
  std::size_t gaps = 0, gapAt = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // seq counts from 1 with no holes, and the gap row takes a number of its own.
    EXPECT_EQ(rows[i].seq, static_cast<qint64>(i + 1));
    if (rows[i].flags == History::TRunRow::LineGap) {
      ++gaps;
      gapAt = i;
      EXPECT_TRUE(rows[i].note.startsWith(QStringLiteral("Ошибка при работе с COM-портом"))) << rows[i].note.toStdString();
      EXPECT_FALSE(rows[i].values[0] || rows[i].values[1]);
      continue;
    }
    EXPECT_EQ(rows[i].flags, 0);
    ASSERT_TRUE(rows[i].values[0] && rows[i].values[1]) << i;
    EXPECT_EQ(*rows[i].values[0], 21.5);
    EXPECT_EQ(*rows[i].values[1], -3.25);
  }
  ASSERT_EQ(gaps, 1u);
  // The gap comes after at least five rows, because five had been committed before the line was
  // cut.
  ASSERT_GE(gapAt, 5u);
  ASSERT_GE(rows.size(), gapAt + 6);
  EXPECT_TRUE(rows[gapAt + 1].note.startsWith(QStringLiteral("связь восстановлена; часы прибора")))
      << rows[gapAt + 1].note.toStdString();
  // The set-up and the clock were read at the start and after the reconnect.
  const auto setUpReads = Logged(10);
  // Neither request is repeated for each row: exactly two of each, however many rows were logged.
  EXPECT_EQ(std::count(setUpReads.begin(), setUpReads.end(), "0;4;1"), 2);
  EXPECT_EQ(std::count(setUpReads.begin(), setUpReads.end(), "2;5;1"), 2);
  EXPECT_EQ(Logged(11).size(), 2u) << "the clock's block length, once a connection";

  // The day's CSV holds the same rows, the gap among them.
  const auto csv = ParseCsv(ReadFile(CsvFile()));
  // The CSV has a header line plus one line per journal row, so row i of the journal is CSV line i
  // + 1, and the gap sits there with status "gap".
  ASSERT_EQ(csv.size(), rows.size() + 1);
  EXPECT_EQ(csv[0], (std::vector<std::string>{"time", "ch1 (°C)", "ch2 (°C)", "status", "note"}));
  EXPECT_EQ(csv[1][1], "21.5");
  EXPECT_EQ(csv[gapAt + 1][3], "gap");
}

TEST_F(Log, ASensorChangedWhileTheLineWasDownEndsTheRunAndBeginsAnother) {
  const pid_t logger = Start("err");
  ASSERT_TRUE(CommittedAtLeast("err", 3)) << Err("err");
  sim.CloseLineAtRequest(1);
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "следующая попытка"); })) << Err("err");
  ASSERT_TRUE(sim.SetChannel(1, {17, 0, 1, 2, 1}));  // a resistance now
  std::string error;
  ASSERT_TRUE(sim.Reopen(&error)) << error;
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "начата после смены датчиков"); })) << Err("err");
  // This waits for the second run and three of its rows, so that run has rows to check after the
  // stop.
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2 && Runs().back().rows >= 3; }));
  EXPECT_EQ(Signal(logger, SIGTERM), 0) << Err("err");

  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Stopped);
  EXPECT_EQ(runs[0].channels[0].unit, QStringLiteral("°C"));
  EXPECT_EQ(runs[0].channels[0].sensorCode, 6);
  // The first run ends as Stopped, not Interrupted, and its last row is the gap recorded before
  // the sensor change was seen.
  EXPECT_EQ(Rows(runs[0].id).back().flags, History::TRunRow::LineGap) << "the first run ends with the gap";
  EXPECT_EQ(runs[1].end, History::TRunEnd::Stopped);
  EXPECT_EQ(runs[1].channels[0].sensorCode, 17);
  EXPECT_EQ(runs[1].channels[0].sensorClass, 1);
  EXPECT_NE(runs[1].channels[0].unit, runs[0].channels[0].unit);
  // Only channel 1 was changed, so channel 2's unit carries over into the new run.
  EXPECT_EQ(runs[1].channels[1].unit, runs[0].channels[1].unit);
  const auto rows = Rows(runs[1].id);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_TRUE(rows[0].note.startsWith(QStringLiteral("связь восстановлена"))) << rows[0].note.toStdString();
  EXPECT_NE(Err("err").find("закончена: датчики каналов сменились"), std::string::npos) << Err("err");
}

TEST_F(Log, MeasuringGoesOnWhileAnotherProgramHoldsTheHistoryAndNoRowIsLost) {
  const pid_t logger = Start("err", {"--csv-dir", csvDir});
  ASSERT_TRUE(CommittedAtLeast("err", 3)) << Err("err");
  const auto csvRows = [&] { return ParseCsv(ReadFile(CsvFile())).size() - 1; };
  {
    // A connection with its own name so it does not clash with the default connection. BEGIN
    // IMMEDIATE takes SQLite's write lock, so the logger cannot commit while this block holds it.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(QString::fromStdString(HistoryFile()));
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "строки ждут в памяти, измерение продолжается"); })) << Err("err");
    // Rows keep coming at the run's pace while the history takes none.
    const std::size_t before = csvRows();
    ASSERT_TRUE(WaitFor([&] { return csvRows() >= before + 20; }));
    // The logger is stopped while the lock is still held; it exits with 0 and says the waiting
    // rows will be written at its next start.
    EXPECT_EQ(Signal(logger, SIGTERM), 0) << Err("err");
    EXPECT_NE(Err("err").find("будут записаны в историю при следующем запуске"), std::string::npos) << Err("err");
    QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
  }
  // removeDatabase is called only after the block has destroyed `holder`, so no QSqlDatabase
  // object still uses the connection.
  QSqlDatabase::removeDatabase(QStringLiteral("holder"));

  // The next start writes them: the history has every row of the CSV.
  ASSERT_TRUE(journal.Open(History::FileLocation(QString::fromStdString(HistoryFile()))));
  // The test's own journal performs MarkInterrupted, the step a new start takes. Afterwards the
  // run is Stopped, not Interrupted, and it holds as many rows as the CSV.
  ASSERT_TRUE(journal.MarkInterrupted());
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Stopped);
  EXPECT_EQ(static_cast<std::size_t>(runs[0].rows), csvRows());
  EXPECT_EQ(Rows(runs[0].id).size(), csvRows());
}

TEST_F(Log, AnErrorAnswerIsAFlaggedRowAndSigtermClosesTheRun) {
  sim.SetLiveValue(1, 20);
  sim.SetLiveValue(2, 30);
  const pid_t logger = Start("err", {"--csv-dir", csvDir});
  ASSERT_TRUE(CommittedAtLeast("err", 3)) << Err("err");
  // As the checks below show, exactly one row is flagged: channel 2 has no value in it, and
  // channel 1 keeps 20.
  sim.AddOverride(1, "2", "$12", 1);
  const qint64 before = Committed();
  // Twenty more rows are waited for, so the flagged row is well before the end and "logging went
  // on" can be checked.
  ASSERT_TRUE(WaitFor([&] { return Committed() >= before + 20; }));
  EXPECT_EQ(Signal(logger, SIGTERM), 0) << Err("err");

  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Stopped);
  EXPECT_TRUE(runs[0].ended.isValid());
  EXPECT_EQ(runs[0].writer, History::TRunWriter::Logger);
  EXPECT_EQ(runs[0].channels[0].sensor, QStringLiteral("Pt100 IEC(385)"));
  EXPECT_EQ(runs[0].channels[0].unit, QStringLiteral("°C"));
  const auto rows = Rows(runs[0].id);
  // Every row taken before SIGTERM is committed at the stop, so the stored rows match the run's
  // count.
  ASSERT_EQ(static_cast<qint64>(rows.size()), runs[0].rows) << "rows left uncommitted at the stop";
  std::vector<std::size_t> flagged;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].flags == 0) {
      EXPECT_TRUE(rows[i].values[0] && rows[i].values[1]) << i;
      continue;
    }
    flagged.push_back(i);
    EXPECT_EQ(rows[i].flags, History::TRunRow::ErrorAnswer);
    EXPECT_EQ(rows[i].note, QStringLiteral("Ошибка прибора ($12): Обрыв датчика"));
    EXPECT_EQ(rows[i].values[0], 20.0) << "the other channel's value is kept";
    EXPECT_FALSE(rows[i].values[1]);
  }
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_LT(flagged[0] + 5, rows.size()) << "logging went on";
  const std::string err = Err("err");
  // The logger numbers rows from 1, so the flagged row at index i is reported as "Строка i + 1".
  EXPECT_NE(err.find("Строка " + std::to_string(flagged[0] + 1) + ": Ошибка прибора ($12): Обрыв датчика; запись продолжается"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("остановлена: строк " + std::to_string(rows.size()) + "\n"), std::string::npos) << err;
  const auto csv = ParseCsv(ReadFile(CsvFile()));
  ASSERT_EQ(csv.size(), rows.size() + 1);
  // In the CSV the flagged row leaves channel 2 empty and has status "error".
  EXPECT_EQ(csv[flagged[0] + 1][2], "");
  EXPECT_EQ(csv[flagged[0] + 1][3], "error");

  // A run started the same day appends to the day's file without a second header.
  const pid_t again = Start("again", {"--csv-dir", csvDir});
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2 && Runs().back().rows >= 1; }));
  EXPECT_EQ(Signal(again, SIGINT), 0) << Err("again");
  const auto appended = ParseCsv(ReadFile(CsvFile()));
  // The file holds the first run's rows, one header line and the second run's rows. The loop below
  // checks that no later line repeats "time".
  EXPECT_EQ(static_cast<qint64>(appended.size()), static_cast<qint64>(rows.size()) + 1 + Runs().back().rows);
  for (std::size_t i = 1; i < appended.size(); ++i) EXPECT_NE(appended[i][0], "time");
}

TEST_F(Log, AKilledLoggerKeepsItsCommittedRowsAndTheNextStartMarksTheRun) {
  const pid_t logger = Start("err");
  ASSERT_TRUE(CommittedAtLeast("err", 10)) << Err("err");
  // SIGKILL leaves no chance to close the run, so it stays Open with exactly the rows already
  // committed.
  EXPECT_EQ(Signal(logger, SIGKILL), -1);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Open);
  const auto rows = Rows(runs[0].id);
  EXPECT_GE(rows.size(), 10u);
  EXPECT_EQ(static_cast<qint64>(rows.size()), runs[0].rows);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].seq, static_cast<qint64>(i + 1));

  // The next logger finds the open run, reports it as interrupted with its port, start and row
  // count, and then begins its own run.
  const pid_t next = Start("next");
  ASSERT_TRUE(WaitFor([&] { return ErrHas("next", "начата"); })) << Err("next");
  EXPECT_EQ(Signal(next, SIGTERM), 0);
  const std::string said = "Запись измерения №" + std::to_string(runs[0].id) + " (COM5, начата ";
  EXPECT_NE(Err("next").find(said), std::string::npos) << Err("next");
  EXPECT_NE(Err("next").find("прервана: программа, которая её вела, завершилась, не закончив её; строк " +
                             std::to_string(rows.size())),
            std::string::npos)
      << Err("next");
  runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Interrupted);
  // The interrupted run's end time is taken from its last committed row, not from the moment of
  // the restart.
  EXPECT_EQ(runs[0].ended, rows.back().taken) << "the end is the last committed row";
  EXPECT_EQ(runs[1].end, History::TRunEnd::Stopped);
}

TEST_F(Log, TheSecondProgramOnThePortIsToldItIsBusy) {
  const pid_t logger = Start("err");
  ASSERT_TRUE(CommittedAtLeast("err", 1)) << Err("err");
  // Both a second logger and a one-shot measure fail with code 1 and the same port-busy message
  // (-5), while the first logger holds COM5.
  const ToolRun second = Tool({"log", "--port", "COM5", "--interval", "0"});
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "Ошибка при работе с COM-портом (-5): COM-порт занят другой программой\n");
  const ToolRun measure = Tool({"measure", "--port", "COM5", "--count", "1"});
  EXPECT_EQ(measure.code, 1);
  EXPECT_EQ(measure.err, "Ошибка при работе с COM-портом (-5): COM-порт занят другой программой\n");
  const qint64 before = Committed();
  ASSERT_TRUE(WaitFor([&] { return Committed() >= before + 5; }));
  EXPECT_EQ(Signal(logger, SIGTERM), 0);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u) << "the second logger began a run";
  // None of the first logger's rows is flagged, so the refused programs did not disturb its line.
  for (const auto& row : Rows(runs[0].id)) EXPECT_EQ(row.flags, 0) << "the first logger lost its line";

  // Options the logger refuses.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"log"}, {"log", "--port", "COM5", "--interval", "1.2345"}, {"log", "--port", "COM5", "--interval", "3601"},
           {"log", "--port", "COM5", "--channels", "3"}})
    EXPECT_EQ(Tool(bad).code, 2) << bad.back();
}

// A set assigned to the instrument's channel: the logger reads the number,
// raises an alarm when the value goes beyond, returns it when the value
// comes back, each on standard error with its syslog priority and to the
// --on-alarm command in its environment; the alarms are in the history and
// outlive a killed logger.
TEST_F(Log, AnExcursionRaisesAnAlarmThatOutlivesTheLogger) {
  // The device number matches the instrument the set is assigned to below.
  sim.SetDeviceNumber(4711);
  sim.SetLiveValue(1, 21.5);
  ASSERT_EQ(Tool({"history", "create"}).code, 0);
  // The unit is taken from the simulated channel's sensor class, so the set's unit agrees with
  // what channel 1 measures and the assignment is accepted.
  const std::string unit = UnitNames::Name(sim.Channel(1).sensorClass).toStdString();
  ASSERT_EQ(Tool({"limits", "set", "Печь", "--unit", unit, "--high", "30"}).code, 0);
  ASSERT_EQ(Tool({"limits", "assign", "Печь", "--instrument", "4711", "--channel", "1"}).code, 0);
  const std::string script = dataDir + "/record.sh", told = dataDir + "/told.txt";
  // For each call, the script appends the VKS_ALARM_ variables in sorted order and then a --- line
  // to the file named by its first argument. The fixed order lets the checks below match adjacent
  // variables.
  WriteFile(script, "#!/bin/sh\nenv | grep ^VKS_ALARM_ | sort >> \"$1\"\necho --- >> \"$1\"\n");
  chmod(script.c_str(), 0755);
  // The command and its argument are passed as one --on-alarm string.
  const pid_t logger = Start("err", {"--channels", "1", "--on-alarm", script + " " + told});
  ASSERT_TRUE(CommittedAtLeast("err", 2)) << Err("err");
  EXPECT_TRUE(ErrHas("err", "Границы: канал 1: границы «Печь»")) << Err("err");
  sim.SetLiveValue(1, 35);
  // 35 is above the high limit of 30. <3> and <4> are the syslog priorities err and warning, used
  // for raising and for returning.
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "<3>Тревога: прибор 4711, канал 1 — выше верхней границы (30): 35, набор «Печь»"); }))
      << Err("err");
  sim.SetLiveValue(1, 21.5);
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "<4>Тревога снята: прибор 4711, канал 1 — выше верхней границы"); }))
      << Err("err");
  // 40 raises a second alarm; the test waits until the command has been given its value.
  sim.SetLiveValue(1, 40);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(told).find("VKS_ALARM_VALUE=40") != std::string::npos; }))
      << Err("err") << ReadFile(told);
  EXPECT_EQ(Signal(logger, SIGKILL), -1);

  const std::string env = ReadFile(told);
  EXPECT_NE(env.find("VKS_ALARM_CHANNEL=1\nVKS_ALARM_EVENT=raised\n"), std::string::npos) << env;
  EXPECT_NE(env.find("VKS_ALARM_EVENT=returned"), std::string::npos) << env;
  EXPECT_NE(env.find("VKS_ALARM_INSTRUMENT=4711\nVKS_ALARM_KIND=high\nVKS_ALARM_LIMIT=30\n"), std::string::npos) << env;
  EXPECT_NE(env.find("VKS_ALARM_PORT=COM5\nVKS_ALARM_SET=Печь\n"), std::string::npos) << env;
  // Both alarms are open after the logger died: the first returned but
  // not acknowledged, the second still on.
  const ToolRun open = Tool({"alarms", "--open"});
  ASSERT_EQ(open.code, 0) << open.err;
  EXPECT_NE(open.out.find(",channel:4711:1,high,Печь,40,unacknowledged,,COM5,,\n"), std::string::npos) << open.out;
  EXPECT_NE(open.out.find(",channel:4711:1,high,Печь,35,returned,,COM5,,\n"), std::string::npos) << open.out;
}

// A command that does not end is stopped at its time-out; measuring never
// waited for it.
TEST_F(Log, AHangingAlarmCommandIsStoppedAtItsTimeOut) {
  sim.SetDeviceNumber(4711);
  // 50 is above 30 from the first reading, so an alarm is raised at once and the command starts.
  sim.SetLiveValue(1, 50);
  ASSERT_EQ(Tool({"history", "create"}).code, 0);
  const std::string unit = UnitNames::Name(sim.Channel(1).sensorClass).toStdString();
  ASSERT_EQ(Tool({"limits", "set", "Печь", "--unit", unit, "--high", "30"}).code, 0);
  ASSERT_EQ(Tool({"limits", "assign", "Печь", "--instrument", "4711", "--channel", "1"}).code, 0);
  const pid_t logger =
      Start("err", {"--channels", "1", "--on-alarm", "/bin/sleep 600", "--on-alarm-timeout", "1"});
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "<3>Тревога"); })) << Err("err");
  const std::size_t before = sim.Requests().size();
  ASSERT_TRUE(WaitFor([&] { return ErrHas("err", "<4>Команда --on-alarm не закончилась за 1 с и остановлена"); }))
      << Err("err");
  // More than five requests reached the simulator while the one-second timeout ran out, so
  // measuring did not wait for the command.
  EXPECT_GT(sim.Requests().size(), before + 5) << "measuring waited for the command";
  EXPECT_EQ(Signal(logger, SIGTERM), 0);
  // Options the alarms' command refuses.
  EXPECT_EQ(Tool({"log", "--port", "COM5", "--on-alarm", "  "}).code, 2);
  EXPECT_EQ(Tool({"log", "--port", "COM5", "--on-alarm-timeout", "0"}).code, 2);
}

}  // namespace
