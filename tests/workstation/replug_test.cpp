// SPDX-License-Identifier: GPL-3.0-or-later
// A USB adapter pulled out in the middle of an operation and plugged in
// again: its device node goes and the port's reads fail; the operation ends
// through its port error, the link check that follows says "Нет связи!", and
// once the adapter is back (on a new terminal, under the same COM link) the
// next action works in the same program, without pressing the link check.
#include <QProgressBar>
#include <QTableView>
#include <unistd.h>

#include <memory>
#include <vector>

#include "archive/archive_page.h"
#include "controls.h"
#include "instrument/archive_record.h"
#include "line_fault_fixture.h"
#include "measure/measurements_model.h"
#include "platform/string_grid_model.h"

namespace {

const QString kLineGone =
    QStringLiteral("ОШИБКА|Ошибка при работе с COM-портом (-13)\rНевозможно принять данные из COM-порта");

}  // namespace

class ReplugTest : public QObject {
  Q_OBJECT
  TLineFaultFixture f;

  // Once the instrument has heard the count-th request `command:data`,
  // the adapter goes: its node at once, the line when the next request is
  // on its way.
  void UnplugAfter(int command, const std::string& data, int count = 1) {
    auto seen = std::make_shared<int>(0);
    const std::string link = f.LinkPath().toStdString();
    vks4250::VirtualInstrument* sim = &f.simulator();
    sim->SetObserver([=](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == command && r.data == data && ++*seen == count) {
        ::unlink(link.c_str());
        sim->CloseLineAtRequest(1);
      }
    });
  }

  // Stops the run once channel 2 has been measured `cycles` times, on the
  // window's thread as the operator would.
  void StopAfterCycles(int cycles) {
    auto seen = std::make_shared<int>(0);
    f.simulator().SetObserver([this, seen, cycles](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 1 && r.data == "2" && ++*seen == cycles)
        f.OnWindowThread([] {
          Shell().MeasuringThread.Terminate();
        });
    });
  }

  QStringList Rows() {
    QStringList rows;
    auto* m = Control<TMeasurementsModel>(f.window->Measurement, "MeasurementsModel");
    for (int r = 1; r < m->RowCount(); ++r)
      if (!m->Cell(0, r).isEmpty()) rows << m->Cell(0, r) + "|" + m->Cell(1, r) + "|" + m->Cell(2, r);
    return rows;
  }

  QStringList TableRow(int n) {
    return f.window->Archive->TableRows(n, n).constFirst();
  }
  QStringList RecordCells(int n) {
    const std::vector<uint8_t> bytes = f.simulator().ArchiveRecord(n);
    Archive::TRecord record;
    Archive::Decode(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(),
                    &record);
    return Archive::Cells(n, record);
  }

  // The operation has ended through its port error: the controls back, no
  // worker left, the link gone from the status bar.
  void VerifyEndedUnplugged() {
    QCOMPARE(f.Reports(), QStringList{kLineGone});
    QCOMPARE(f.window->Panel(0), QStringLiteral("Нет связи!"));
    QCOMPARE(int(f.window->ExchangeResult()), -4);
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QVERIFY(f.AllUnlocked());
    QVERIFY(TLineFaultFixture::SlotsEmpty());
  }

 private slots:
  void init() { f.SetUpOnPort(); }
  void cleanup() { f.TearDownQuickly(); }

  void DuringAMeasurementRun() {
    TMeasurementPage* page = f.window->Measurement;
    Control<QCheckBox>(page, "MUseChannal1")->setChecked(true);
    Control<QCheckBox>(page, "MUseChannal2")->setChecked(true);
    f.simulator().SetLiveValue(1, 21.5);
    f.simulator().SetLiveValue(2, 300.25);
    UnplugAfter(1, "2", 3);
    Control<QPushButton>(page, "StartMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
    VerifyEndedUnplugged();
    // Three cycles were measured; the fourth met the pulled adapter.
    QCOMPARE(Rows(), QStringList({"1|21.5|300.25", "2|21.5|300.25", "3|21.5|300.25"}));
    QVERIFY(!Control<QPushButton>(page, "StartMeasurement")->isHidden());
    QVERIFY(Control<QPushButton>(page, "StopMeasurement")->isHidden());
    QVERIFY(Control<QCheckBox>(page, "MUseChannal1")->isEnabled());

    f.PlugIn();
    f.simulator().ClearRequests();
    f.dialogs.Clear();
    f.simulator().SetLiveValue(1, 20.0);
    StopAfterCycles(2);
    Control<QPushButton>(page, "StartMeasurement")->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
    QVERIFY(f.Reports().isEmpty());
    // The run checked the link itself before it began.
    QCOMPARE(f.Requests().mid(0, 2), QStringList({"0:", "11:263;0;1;1"}));
    QCOMPARE(f.window->Panel(0), QStringLiteral("Есть связь"));
    QCOMPARE(Rows(), QStringList({"1|20|300.25", "2|20|300.25"}));
    QVERIFY(f.AllUnlocked());
    QVERIFY(TLineFaultFixture::PortFree());
  }

  void DuringAnArchiveReading() {
    const std::string before = f.simulator().SlavePath();
    UnplugAfter(10, QStringLiteral("%1;1;4").arg(99 * Param::kArchiveRecordSize).toStdString());
    f.Press("ReadArchive");
    VerifyEndedUnplugged();
    // Records 1 to 100 were read and stay.
    QCOMPARE(int(Shell().ArchiveResumeRecord), 100);
    QCOMPARE(TableRow(100), RecordCells(100));
    TArchivePage* page = f.window->Archive;
    QVERIFY(!Control<QPushButton>(page, "ReadArchive")->isHidden());
    QVERIFY(Control<QProgressBar>(page, "ArchiveProgress")->isHidden());
    QVERIFY(Control<QTableView>(page, "ArchiveTable")->isEnabled());

    // The adapter comes back under another device name: other terminals
    // have taken the lowest free numbers meanwhile, the old one among them.
    std::vector<std::unique_ptr<vks4250::VirtualInstrument>> strangers;
    while (strangers.size() < 16 && (strangers.empty() || strangers.back()->SlavePath() != before)) {
      strangers.push_back(std::make_unique<vks4250::VirtualInstrument>());
      QVERIFY(strangers.back()->Start());
    }
    f.PlugIn();
    if (strangers.back()->SlavePath() == before) QVERIFY(f.simulator().SlavePath() != before);
    f.simulator().ClearRequests();
    f.dialogs.Clear();
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("ReadArchive");
    QCOMPARE(f.dialogs.Messages().size(), 1);
    QCOMPARE(f.dialogs.Messages().first().text,
             QStringLiteral("Продолжить чтение архива с места остановки\r(с записи №100)"));
    QCOMPARE(f.window->Panel(0), QStringLiteral("Есть связь"));
    QCOMPARE(int(Shell().ArchiveResumeRecord), Param::kArchiveRecords);
    for (int n : {1, 100, 101, 1024}) QCOMPARE(TableRow(n), RecordCells(n));
    QVERIFY(f.AllUnlocked());
    QVERIFY(TLineFaultFixture::PortFree());
  }
};

QTEST_MAIN(ReplugTest)
#include "replug_test.moc"
