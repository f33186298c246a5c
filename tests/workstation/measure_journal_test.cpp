// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement run in the measurement journal: its rows as the page shows
// them, a journal that cannot be opened, and a run whose program died
// offered at the next start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QLineEdit>
#include <atomic>
#include <cstdlib>

#include <sqlite3.h>

#include "controls.h"
#include "history/measurement_journal.h"
#include "review/history_window.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "measure/run_journal.h"
#include "platform/chart_view.h"
#include "measurement_controls.h"
#include "window_fixture.h"

// Each test gets a fresh window from the fixture, drives a run against the simulated instrument
// (an observer on its requests decides when to stop or kill it), then opens its own
// TMeasurementJournal on the same history and compares what was stored with what the page shows.
// Page() overrides the virtual declared by TMeasurementControls, so that base works on this
// window's measurement page.
class MeasureJournalTest : public QObject, public TMeasurementControls {
  Q_OBJECT
  TWindowFixture f;
  // Counts value requests seen by a simulator observer. The observer hands work to the window
  // thread through OnWindowThread, so it runs elsewhere; the counter is atomic so the test
  // thread's reset and the observer's increments do not race.
  std::atomic<int> seen_{0};

  TMeasurementPage* Page() override { return f.window->Measurement; }

  // Every test that opens the journal needs this location; qFatal stops the whole binary instead
  // of letting each test fail on its own.
  static History::TLocation Location() {
    History::TLocation location;
    QString error;
    if (!History::LocationOf(QString(), &location, &error)) qFatal("no history location");
    return location;
  }

  // Stops the run at the count-th value request (command 1) whose data is the channel number. For
  // example, StopAfter(5, 2) terminates the measuring thread after channel 2's fifth request,
  // which gives five rows. Because `++seen_ == count` holds once, Terminate is posted once.
  void StopAfter(int count, int channel) {
    seen_ = 0;
    f.simulator().SetObserver([this, count, channel](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 1 && r.data == std::to_string(channel) && ++seen_ == count)
        f.OnWindowThread([] { Shell().MeasuringThread.Terminate(); });
    });
  }

  // The journal's writes trail the run, so the journal is waited for only after the workers
  // finish, and results are compared only after both waits. A failed QVERIFY here returns from
  // this helper only; the calling test goes on.
  void Run(bool first, bool second) {
    UseBox(1)->setChecked(first);
    UseBox(2)->setChecked(second);
    Control<QPushButton>(Page(), "StartMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(30000));
    QVERIFY(Page()->Journal().WaitIdle(20000));
  }

  // The page's rows and the statistics of both channels.
  QStringList PageRows() {
    QStringList rows;
    // Starts at model row 1, so row 0 is left out. Columns 0..2 are joined with '|' in the same
    // form as JournalRows. A page with no measurements yields the single row "||" that the tests
    // expect.
    for (int r = 1; r < Model()->RowCount(); ++r)
      rows << Model()->Cell(0, r) + "|" + Model()->Cell(1, r) + "|" + Model()->Cell(2, r);
    return rows;
  }
  QStringList PageStatistics() {
    QStringList texts;
    // Eight texts, channel 1 first: average, minimum, maximum, spread. Indices 1..3 are therefore
    // channel 1's minimum, maximum and spread, and indices 5..7 are channel 2's.
    for (int ch = 1; ch <= 2; ++ch)
      for (const char* name : {"MAverage", "MMin", "MMax", "MDelta"})
        texts << Control<QLineEdit>(Page(), (QString::fromLatin1(name) + QString::number(ch)).toLatin1().constData())
                     ->text();
    return texts;
  }

  // A journal's rows in the page's texts ("---.---" a gap, "" a channel not
  // measured or the one that failed), with the flag.
  static QStringList JournalRows(History::TMeasurementJournal& journal, const History::TRun& run) {
    QStringList rows;
    int n = 0;
    // A channel that was not measured gives an empty cell. A stored value is printed with 10
    // significant digits. A missing value on the second channel of a flagged row is empty. Any
    // other missing value is the gap text, so "XXX" from the instrument shows as "---.---".
    const auto text = [&](const History::TRunRow& row, int c) -> QString {
      if (!run.channels[static_cast<std::size_t>(c)].measured) return {};
      const auto& v = row.values[static_cast<std::size_t>(c)];
      if (v) return QString::number(*v, 'g', 10);
      return c == 1 && row.flags ? QString() : TMeasurementPage::kGapText;
    };
    journal.ForEachRow(run.id, [&](const History::TRunRow& row) {
      // Rows are numbered from 1 in journal order, and a nonzero flag is added as " flag N". In
      // the error case the second channel's failed fifth answer becomes "5|22.5| flag 1".
      rows << QStringLiteral("%1|%2|%3").arg(++n).arg(text(row, 0), text(row, 1)) +
                  (row.flags ? QStringLiteral(" flag %1").arg(row.flags) : QString());
      return true;
    });
    return rows;
  }

  static QList<History::TRun> AllRuns(History::TMeasurementJournal& journal) {
    QList<History::TRun> runs;
    // A failed query only warns; the caller's check on the size of the list then reports the
    // failure.
    if (!journal.Runs({}, {}, &runs)) qWarning("%s", qPrintable(journal.ErrorText()));
    return runs;
  }

 private slots:
  void init() {
    f.SetUp();
    Page()->SetRunPauses(0, 20);
  }
  void cleanup() {
    // The observer captures this test and its fixture, so it is removed before teardown; the
    // journal is drained so pending writes finish before the window goes.
    f.simulator().SetObserver(nullptr);
    QVERIFY(Page()->Journal().WaitIdle(20000));
    f.TearDown();
  }

  void RowsGoIntoTheJournalAsThePageShowsThem_data() {
    QTest::addColumn<QString>("failure");  // the second channel's fifth answer; empty: stopped
    QTest::addColumn<QStringList>("rows");
    // Channel 1 answers "20" twice, then "XXX" (the gap in row 3), then 22.5 from then on. Channel
    // 2 answers "30" three times, then -0.1. Either StopAfter ends the run at its fifth answer, or
    // that fifth answer is the error.
    QTest::newRow("stopped") << QString()
                             << QStringList({"1|20|30", "2|20|30", "3|---.---|30", "4|22.5|-0.1", "5|22.5|-0.1"});
    QTest::newRow("error answer ends it")
        << "$12" << QStringList({"1|20|30", "2|20|30", "3|---.---|30", "4|22.5|-0.1", "5|22.5| flag 1"});
  }
  void RowsGoIntoTheJournalAsThePageShowsThem() {
    QFETCH(QString, failure);
    QFETCH(QStringList, rows);
    // Channel 2's set-up; only its sensor code 17 and the unit "Ом" are checked below.
    f.simulator().SetChannel(2, {17, 0, 1, 2, 1});  // a resistance, Ом
    f.simulator().AddOverride(1, "1", "20", 2);
    f.simulator().AddOverride(1, "1", "XXX", 1);
    f.simulator().SetLiveValue(1, 22.5);
    f.simulator().AddOverride(1, "2", "30", 3);
    if (failure.isEmpty()) {
      f.simulator().SetLiveValue(2, -0.1);
      StopAfter(5, 2);
    } else {
      f.simulator().AddOverride(1, "2", "-0.1", 1);
      f.simulator().AddOverride(1, "2", failure.toStdString(), 1);
    }
    Run(true, true);
    // Only the error answer brings up a box.
    QCOMPARE(f.Boxes().size(), failure.isEmpty() ? 0 : 1);

    History::TMeasurementJournal journal;
    QVERIFY2(journal.Open(Location()), qPrintable(journal.ErrorText()));
    const QList<History::TRun> runs = AllRuns(journal);
    QCOMPARE(runs.size(), 1);
    const History::TRun& run = runs[0];
    // Stopped or failed, the run has ended.
    QCOMPARE(run.end, History::TRunEnd::Stopped);
    QCOMPARE(run.writer, History::TRunWriter::Window);
    QCOMPARE(run.port, QStringLiteral("COM1"));
    QCOMPARE(run.rows, qint64(5));
    QVERIFY(run.channels[0].measured && run.channels[1].measured);
    // The set-up as the page titles show it.
    QCOMPARE(Graph(1)->Title(), run.channels[0].sensor + QStringLiteral(" (канал 1), °C"));
    QCOMPARE(run.channels[0].sensor, QStringLiteral("Pt100 IEC(385)"));
    QCOMPARE(run.channels[0].unit, QStringLiteral("°C"));
    QCOMPARE(run.channels[1].sensorCode, 17);
    QCOMPARE(run.channels[1].unit, QStringLiteral("Ом"));
    QCOMPARE(JournalRows(journal, run), rows);
    // The page shows no flag text, so the flag is added to the last page row before the page's
    // rows are compared with the journal's.
    QStringList shown = PageRows();
    if (!failure.isEmpty()) shown.last() += " flag 1";
    QCOMPARE(shown, rows);
  }

  void AJournalThatCannotBeOpenedWarnsOnceAfterTheRun_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("stopped") << false;
    QTest::newRow("after the run's error") << true;
  }
  void AJournalThatCannotBeOpenedWarnsOnceAfterTheRun() {
    QFETCH(bool, fails);
    // The history's folder cannot be made: a file stands in its place.
    const QString blocker = f.program().filePath("blocked");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Pointing XDG_DATA_HOME at a plain file means no folder can be made beneath it. The variable
    // is set for the rest of this process.
    setenv("XDG_DATA_HOME", blocker.toLocal8Bit().constData(), 1);
    f.simulator().SetLiveValue(1, 21);
    if (fails) {
      // Three good answers make rows 1..3; the fourth answer is the error that ends the run. The
      // stopped variant ends after three answers instead, so both variants give the same three
      // rows.
      f.simulator().AddOverride(1, "1", "21", 3);
      f.simulator().AddOverride(1, "1", "$12", 1);
    } else {
      StopAfter(3, 1);
    }
    Run(true, false);
    // The run went on to its end as always.
    QCOMPARE(PageRows(), QStringList({"1|21|", "2|21|", "3|21|"}));
    const QStringList boxes = f.Boxes();
    // With the error, its box comes first and the journal warning last; without it, the warning is
    // the only box.
    QCOMPARE(boxes.size(), fails ? 2 : 1);
    if (fails) QVERIFY(boxes.first().startsWith("ОШИБКА|Ошибка прибора ($12)"));
    QVERIFY2(boxes.last().startsWith(
                 "ПРЕДУПРЕЖДЕНИЕ|Результаты измерения не полностью сохранены в журнале измерений истории."),
             qPrintable(boxes.last()));
  }

  void AWindowClosedWhileTheHistoryIsHeldKeepsTheRowsForTheNextStart() {
    // Another program takes the history's write lock once the run is in
    // the history, and holds it past the window's close.
    const QByteArray file = Location().file.toLocal8Bit();
    sqlite3* holder = nullptr;
    std::atomic<int> heldAt{0};
    seen_ = 0;
    f.simulator().SetLiveValue(1, 19.5);
    // Runs on every value request until the lock is held. Opening with READWRITE and without
    // CREATE fails while the history file does not exist, and then the next request tries again.
    // sqlite3_open_v2 can hand back a handle even when it fails, hence the close.
    f.simulator().SetObserver([&](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command != 1) return;
      const int n = ++seen_;
      if (heldAt == 0) {
        // Never made here: the history is the program's to make.
        if (holder == nullptr &&
            sqlite3_open_v2(file.constData(), &holder, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
          sqlite3_close(holder);
          holder = nullptr;
          return;
        }
        // BEGIN IMMEDIATE takes the write lock; the 10 s busy timeout makes it wait out the
        // program's own writer instead of failing at once.
        sqlite3_busy_timeout(holder, 10000);
        if (sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        int runs = 0;
        sqlite3_exec(
            holder, "SELECT count(*) FROM history_runs",
            [](void* out, int, char** values, char**) { return *static_cast<int*>(out) = std::atoi(values[0]), 0; },
            &runs, nullptr);
        // The lock is kept only once the run's row exists; before that it is rolled back so the
        // program can create the run, and the next request tries again. Five requests after the
        // lock is taken, the run is terminated.
        if (runs == 1)
          heldAt = n;
        else
          sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      } else if (n == heldAt + 5) {
        f.OnWindowThread([] { Shell().MeasuringThread.Terminate(); });
      }
    });
    UseBox(1)->setChecked(true);
    UseBox(2)->setChecked(false);
    Control<QPushButton>(Page(), "StartMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(30000));
    f.simulator().SetObserver(nullptr);
    QVERIFY(heldAt > 0);
    const QStringList shown = PageRows();

    // The window closes at once, the history still held; then the holder
    // lets go and the program starts again.
    QCOMPARE(StartAgain(TMsgAnswer::No), QStringList());
    QCOMPARE(QDir(History::UnwrittenFolder()).entryList(QDir::Files).size(), 1);
    // Once the holder lets go, the next start takes the unwritten file into the journal and
    // empties the folder; the run is then Stopped and has the rows the page showed.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    QCOMPARE(StartAgain(TMsgAnswer::No), QStringList());
    QVERIFY(QDir(History::UnwrittenFolder()).entryList(QDir::Files).isEmpty());
    History::TMeasurementJournal journal;
    QVERIFY(journal.Open(Location()));
    const QList<History::TRun> runs = AllRuns(journal);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].end, History::TRunEnd::Stopped);
    QCOMPARE(JournalRows(journal, runs[0]), shown);
  }

  // A window's run written by a child process that is killed once its
  // rows are committed: channel 1 a Pt100 with a gap in row 7, channel 2 a
  // resistance.
  static void DeadRun(const History::TLocation& location, int rows) {
    // The child writes a run, makes sure its rows are flushed, and then kills itself, so the
    // journal holds the committed rows of a run that was never closed. Exit codes 3..5 mark the
    // step that failed, but the parent accepts only death by SIGKILL. Row i stores 20 + i/10 (none
    // in row 7) and 100.1234 - i.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      History::TMeasurementJournal journal;
      if (!journal.Open(location)) _exit(3);
      History::TRun run;
      run.port = "COM1";
      run.writer = History::TRunWriter::Window;
      run.channels[0] = {true, 7, "Pt100", 0, "°C"};
      run.channels[1] = {true, 17, "Сопротивление", 2, "Ом"};
      if (!journal.Begin(&run)) _exit(4);
      for (int i = 1; i <= rows; ++i) {
        History::TRunRow row;
        row.taken = QDateTime::currentDateTimeUtc();
        if (i != 7) row.values[0] = 20 + i / 10.0;
        row.values[1] = 100.1234 - i;
        journal.Append(row);
      }
      if (!journal.Flush()) _exit(5);
      raise(SIGKILL);
      _exit(6);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
  }

  // The next start of the program, answering its question with `answer`;
  // the questions it asked.
  QStringList StartAgain(TMsgAnswer answer) {
    // The current window goes through its close query only when Shell().ComHandle is set;
    // afterwards a new window is made and shown. Boxes are "TITLE|text", and only the questions
    // ("ВОПРОС|") are returned.
    if (Shell().ComHandle) f.window->FormCloseQuery();
    f.dialogs.Clear();
    f.dialogs.QueueAnswer(answer);
    f.NewWindow();
    f.window->FormShow();
    QStringList questions;
    for (const QString& box : f.Boxes())
      if (box.startsWith("ВОПРОС|")) questions << box;
    return questions;
  }

  void NoLeavesTheRunInTheHistoryAndItIsNotOfferedAgain() {
    const History::TLocation location = Location();
    DeadRun(location, 250);
    {
      // vks4250 log starting first closes only its own runs: the window's
      // stays for the window to offer.
      History::TMeasurementJournal logger;
      QVERIFY(logger.Open(location));
      // Pre-filled with one run, so the zero size afterwards shows that the call replaced the
      // list: it found none of the logger's own runs to close.
      QList<History::TRun> marked{History::TRun()};
      QVERIFY(logger.MarkInterrupted(&marked, History::TRunWriter::Logger));
      QCOMPARE(marked.size(), 0);
    }
    const QStringList questions = StartAgain(TMsgAnswer::No);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(QRegularExpression(
                 "^ВОПРОС\\|Найдено незавершённое измерение от \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d "
                 "\\(строк: 250\\)\\.\\rВосстановить его на странице «Измерение»\\?$")),
             qPrintable(questions[0]));
    // Answering No leaves the page empty and the project unmodified, and marks the run Interrupted
    // with its 250 rows; the next start then asks nothing.
    QCOMPARE(PageRows(), QStringList{"||"});
    QVERIFY(!Shell().ProjectModified);
    {
      History::TMeasurementJournal journal;
      QVERIFY(journal.Open(location));
      const QList<History::TRun> runs = AllRuns(journal);
      QCOMPARE(runs.size(), 1);
      QCOMPARE(runs[0].end, History::TRunEnd::Interrupted);
      QCOMPARE(runs[0].rows, qint64(250));
    }
    QCOMPARE(StartAgain(TMsgAnswer::Yes), QStringList());
    QCOMPARE(PageRows(), QStringList{"||"});
  }

  void YesFillsThePageAsTheJournalHasIt() {
    DeadRun(Location(), 250);
    QCOMPARE(StartAgain(TMsgAnswer::Yes).size(), 1);
    QStringList expected;
    for (int i = 1; i <= 250; ++i)
      expected << QStringLiteral("%1|%2|%3")
                      .arg(i)
                      .arg(i == 7 ? TMeasurementPage::kGapText : QString::number(20 + i / 10.0, 'g', 10),
                           QString::number(100.1234 - i, 'g', 10));
    QCOMPARE(PageRows(), expected);
    QCOMPARE(Graph(1)->Title(), QStringLiteral("Pt100 (канал 1), °C"));
    QCOMPARE(Graph(2)->Title(), QStringLiteral("Сопротивление (канал 2), Ом"));
    QCOMPARE(Model()->Header(1), QStringLiteral("Канал 1, °C"));
    QCOMPARE(Model()->Header(2), QStringLiteral("Канал 2, Ом"));
    // Channel 1 lacks row 7, so it has 249 points against channel 2's 250. Its values 20.1..45
    // give a spread of 24.9. Channel 2's values 100.1234 - i, for i = 1..250, run from -149.8766
    // to 99.1234, a spread of 249.
    QCOMPARE(Graph(1)->PointCount(), 249);
    QCOMPARE(Graph(2)->PointCount(), 250);
    // Minimum, maximum and spread of each channel (averages: their mean).
    const QStringList statistics = PageStatistics();
    QCOMPARE(statistics.mid(1, 3), QStringList({"20.1", "45", "24.9"}));
    QCOMPARE(statistics.mid(5, 3), QStringList({"-149.8766", "99.1234", "249"}));
    // In front, ready to be saved as a results file.
    QCOMPARE(Control<QTabWidget>(f.window.get(), "Pages")->currentWidget(), static_cast<QWidget*>(Page()));
    QVERIFY(Shell().ProjectModified);
    const QString file = f.program().filePath("restored.vkm");
    // Saving and then loading the results file must give back exactly the restored rows.
    QVERIFY(Page()->SaveResults(file));
    QVERIFY(Page()->LoadResults(file));
    QCOMPARE(PageRows(), expected);
  }

  void PastRunsShowInTheHistoryWindowAndExport() {
    f.simulator().SetLiveValue(1, 21.25);
    StopAfter(3, 1);
    Run(true, false);
    // A stopped run of three rows, then an open run from a dead child, so the history window has
    // one run of each kind.
    DeadRun(Location(), 4);
    auto* item = f.window->findChild<QAction*>("MMFileHistory");
    QVERIFY(item);
    item->trigger();
    THistoryWindow* w = f.window->HistoryWindow();
    QVERIFY(w);
    QTableWidget* runs = w->RunsTable;
    // Newest first: the open run of the dead program, then the stopped one.
    QCOMPARE(runs->rowCount(), 2);
    QCOMPARE(runs->item(0, 1)->text(), QStringLiteral("—"));
    QCOMPARE(runs->item(0, 3)->text(), History::RunEndText(History::TRunEnd::Open));
    QCOMPARE(runs->item(1, 2)->text(), QStringLiteral("COM1"));
    QCOMPARE(runs->item(1, 3)->text(), History::RunEndText(History::TRunEnd::Stopped));
    QCOMPARE(runs->item(1, 4)->text(), QStringLiteral("3"));
    QVERIFY(!w->ExportRunCsv->isEnabled());
    runs->selectRow(1);
    QVERIFY(w->ExportRunCsv->isEnabled());

    const QString csv = f.program().filePath("run.csv");
    f.dialogs.QueueFileName(csv);
    w->ExportRunCsv->click();
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // A header line plus the three rows; either separator is accepted.
    QCOMPARE(lines.size(), 4);
    for (int i = 1; i < 4; ++i) QVERIFY2(lines[i].contains(";21.25;") || lines[i].contains(",21.25,"), lines[i].constData());
    const QString xlsx = f.program().filePath("run.xlsx");
    f.dialogs.QueueFileName(xlsx);
    w->ExportRunWorkbook->click();
    QVERIFY(QFileInfo(xlsx).size() > 0);
    QVERIFY(f.Boxes().isEmpty());
    const TFileDialogOptions asked = f.dialogs.FileDialogs().last().options;
    QCOMPARE(asked.title, QStringLiteral("Сохранение измерения"));
    QVERIFY2(asked.fileName.startsWith(QStringLiteral("Измерение ")) && asked.fileName.endsWith(".xlsx"),
             qPrintable(asked.fileName));
    // A file that cannot be written is named, with the reason.
    const QString nowhere = f.program().filePath("no such folder/run.csv");
    f.dialogs.QueueFileName(nowhere);
    w->ExportRunCsv->click();
    QCOMPARE(f.dialogs.Messages().size(), 1);
    QCOMPARE(f.dialogs.Messages()[0].title, QStringLiteral("ОШИБКА"));
    QVERIFY2(f.dialogs.Messages()[0].text.startsWith(QStringLiteral("Не удалось сохранить измерение в файл\r") +
                                                     QDir::toNativeSeparators(nowhere) + "\r"),
             qPrintable(f.dialogs.Messages()[0].text));
    QVERIFY(!QFileInfo::exists(nowhere));
    w->close();
  }

  void AKilledWindowLeavesEveryCommittedRowForTheNextStart() {
    // The window's measurement in a process of its own, against this test's
    // instrument, killed at a random value request. Every row has values of
    // its own (row 7 a gap), so the restored rows show which rows they are.
    constexpr int kRows = 400;
    // Row i answers i + 0.5 on channel 1 ("XXX", shown as a gap, in row 7) and 100 - i*0.25 on
    // channel 2, one queued answer per request.
    const auto value1 = [](int i) { return i == 7 ? QString() : QString::number(i + 0.5, 'g', 10); };
    const auto value2 = [](int i) { return QString::number(100 - i * 0.25, 'g', 10); };
    for (int i = 1; i <= kRows; ++i) {
      f.simulator().AddOverride(1, "1", i == 7 ? "XXX" : value1(i).toStdString(), 1);
      f.simulator().AddOverride(1, "2", value2(i).toStdString(), 1);
    }
    // Late enough that the journal has committed (a run of 5 ms pauses is
    // more than a second old by row 300); when it has not, the check holds
    // all the same.
    const int killAt = 600 + int(QRandomGenerator::global()->bounded(2 * kRows - 602));
    qInfo("killed at value request %d", killAt);
    std::atomic<qint64> pid{0};
    std::atomic<int> answered{0};
    f.simulator().SetObserver([&](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command != 1) return;
      // The pid is published only after the child has started; until then a matching request does
      // not kill it.
      if (++answered == killAt && pid.load() > 0) kill(pid_t(pid.load()), SIGKILL);
    });
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--measuring-child"});
    QVERIFY(child.waitForStarted());
    pid = child.processId();
    QVERIFY(child.waitForFinished(60000));
    f.simulator().SetObserver(nullptr);
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Rows the page had made: the child's second channel answered.
    const int shown = killAt / 2;

    History::TMeasurementJournal journal;
    QVERIFY(journal.Open(Location()));
    QList<History::TRun> runs = AllRuns(journal);
    QCOMPARE(runs.size(), 1);
    const qint64 committed = runs[0].rows;
    qInfo("rows made %d, committed %lld", shown, committed);
    // The journal may lag behind the page but never hold more rows than it showed.
    QVERIFY2(committed <= shown, qPrintable(QStringLiteral("%1 > %2").arg(committed).arg(shown)));
    journal.Close();

    const QStringList questions = StartAgain(TMsgAnswer::Yes);
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains(QStringLiteral("(строк: %1)").arg(committed)));
    QStringList expected;
    for (int i = 1; i <= committed; ++i)
      expected << QStringLiteral("%1|%2|%3").arg(i).arg(i == 7 ? TMeasurementPage::kGapText : value1(i), value2(i));
    // With nothing committed the page stays empty, which reads as the single "||" row.
    if (expected.isEmpty()) expected << "||";
    QCOMPARE(PageRows(), expected);
  }
};

// The window measuring until it is killed (the test above starts it).
static int MeasuringChild(int argc, char** argv) {
  // The child uses the same simulated instrument as the parent. The value 7 is returned only if
  // the run ends without the kill, and the parent requires a crash exit.
  QApplication app(argc, argv);
  TChildWindow child;
  TMeasurementPage* page = child.window->Measurement;
  page->SetRunPauses(0, 5);
  page->SetChannelUsed(1, true);
  page->SetChannelUsed(2, true);
  page->StartMeasurementClick();
  TWorker::WaitForWorkers();
  return 7;
}

int main(int argc, char** argv) {
  // The child mode is chosen before any QApplication is made, so the child builds its own
  // application and window and never runs the tests.
  if (argc > 1 && qstrcmp(argv[1], "--measuring-child") == 0) return MeasuringChild(argc, argv);
  QApplication app(argc, argv);
  MeasureJournalTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "measure_journal_test.moc"
