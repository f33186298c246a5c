// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the program while a worker runs: every kind of worker is asked to
// stop and runs its own ending, the settings are written, the instrument
// gets its closing value, nothing stays locked, and all of it within three
// seconds; a clearing closed mid-way still writes back what it cleared.
#include <QElapsedTimer>
#include <QProgressBar>

#include "archive/archive_page.h"
#include "controls.h"
#include "exchange/connection_page.h"
#include "instrument/archive_record.h"
#include "measure/measurement_page.h"
#include "platform/ini_file.h"
#include "platform/open_seam.h"
#include "platform/spreadsheet.h"
#include "platform/string_grid_model.h"
#include "shell/preferences_window.h"
#include "window_fixture.h"

class ShutdownTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  // Waits until the instrument has logged `count` requests of `command`.
  bool WaitForRequests(int command, int count) {
    return QTest::qWaitFor(
        [&] {
          int n = 0;
          for (const auto& r : f.simulator().Requests()) n += r.command == command;
          return n >= count;
        },
        60000);
  }

  // Closes the program and checks what every closing must leave.
  void CloseAndCheck() {
    QElapsedTimer timer;
    timer.start();
    QVERIFY(f.window->FormCloseQuery());
    const qint64 took = timer.elapsed();
    QVERIFY2(took < 3000, qPrintable(QStringLiteral("closing took %1 ms").arg(took)));
    QCOMPARE(TWorker::RunningCount(), 0);
    for (auto* slot : {&Shell().CurrentThread, &Shell().SearchThread, &Shell().MeasuringThread,
                       &Shell().ClearingThread, &Shell().ArchiveTableThread})
      QVERIFY(!slot->Busy());
    QVERIFY(f.AllUnlocked());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(f.Requests().last(), QStringLiteral("11:263;0;1;200"));
    QVERIFY(TIniFile(f.program().path() + "/VKS4250ARM.ini").SectionExists("Preferences"));
    QCOMPARE(Shell().ComHandle, nullptr);
  }

 private slots:
  void init() {
    f.SetUp();
    // Nothing to ask about the project at closing.
    Shell().ProjectModified = false;
  }
  void cleanup() { f.TearDown(); }

  void Measurement() {
    TMeasurementPage* page = f.window->Measurement;
    page->SetRunPauses(0, 950);
    Control<QPushButton>(page, "StartMeasurement")->click();
    QVERIFY(WaitForRequests(1, 2));
    CloseAndCheck();
    QVERIFY(!Control<QPushButton>(page, "StartMeasurement")->isHidden());
  }

  void ArchiveReading() {
    f.simulator().SetPacing(9600);
    f.Press("ReadArchive", false);
    QVERIFY(WaitForRequests(10, 3));
    CloseAndCheck();
    TArchivePage* page = f.window->Archive;
    QVERIFY(Control<QProgressBar>(page, "ArchiveProgress")->isHidden());
    QVERIFY(Control<TStringGridModel>(page, "ArchiveModel")->RowCount() < 10);
  }

  void Clearing_data() {
    QTest::addColumn<int>("phase");
    QTest::newRow("reading back") << 0;
    QTest::newRow("clearing") << 1;
  }
  void Clearing() {
    QFETCH(int, phase);
    std::vector<std::vector<uint8_t>> original;
    for (int n = 1; n <= Param::kArchiveRecords; ++n) original.push_back(f.simulator().ArchiveRecord(n));
    f.preferences->ReadArchive->setChecked(true);
    f.preferences->ReadArchiveClick();
    f.preferences->RecoverArchive->setChecked(true);
    f.dialogs.QueueText(QStringLiteral("поверка"));
    f.Press("ClearArchive", false);
    // Phase 0 is 1024 reads; the clearing's writes come after them.
    QVERIFY(WaitForRequests(phase == 0 ? 10 : 11, phase == 0 ? 20 : 1 + 5));
    f.simulator().SetPacing(9600);
    CloseAndCheck();
    // Whatever was cleared is written back.
    for (int n = 1; n <= 40; ++n) QCOMPARE(f.simulator().ArchiveRecord(n), original[size_t(n - 1)]);
  }

  void Search() {
    // COM1 answers at once, the others do not answer within the time-out.
    f.simulator().SetSilent(true);
    TConnectionPage* page = f.window->Connection;
    for (int i = 2; i <= 6; ++i) {
      std::string error;
      QVERIFY(f.simulator().Publish(f.ports().path().toStdString(), "COM" + std::to_string(i), &error));
    }
    for (const char* name : {"COM", "SearchCOMStart", "SearchCOMFinish"}) {
      QComboBox* list = Control<QComboBox>(page, name);
      list->clear();
      for (int i = 1; i <= 6; ++i) list->addItem(QStringLiteral("COM%1").arg(i));
    }
    Control<QComboBox>(page, "SearchCOMStart")->setCurrentIndex(0);
    Control<QComboBox>(page, "SearchCOMFinish")->setCurrentIndex(5);
    Control<QPushButton>(page, "StartSearch")->click();
    QVERIFY(WaitForRequests(0, 2));
    f.simulator().SetSilent(false);
    CloseAndCheck();
    QVERIFY(f.Boxes().isEmpty());  // a stopped search shows no result
  }

  void ConfigurationWrite() {
    f.simulator().SetPacing(2400);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf", false);
    QVERIFY(WaitForRequests(11, 1));
    CloseAndCheck();
    // A write runs to its end: the closing value comes after its last write.
    QStringList writes;
    for (const QString& r : f.Requests())
      if (r.startsWith("11:")) writes << r;
    QCOMPARE(writes.size(), 7 + 1);
    QCOMPARE(writes[6], QStringLiteral("11:263;0;1;49"));
  }

  void Export() {
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());
    TRecordingOpenSeam opened;
    TOpenSeamScope scope(opened);
    TArchivePage* page = f.window->Archive;
    Control<TStringGridModel>(page, "ArchiveModel")->SetRowCount(1025);
    Control<QPushButton>(page, "ExcelArchive")->click();
    CloseAndCheck();
    SetDocumentsFolder(QString());
    QVERIFY(Control<QPushButton>(page, "ExcelArchive")->isEnabled());
    QCOMPARE(opened.Requests().size(), 1);
  }
};

QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"
