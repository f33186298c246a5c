// SPDX-License-Identifier: GPL-3.0-or-later
// The fault matrix: every device operation under every fault a serial line
// produces. Each cell arms its fault at a chosen request of the operation
// (or before it, for the faults of the port itself), runs the operation and
// checks what the operator sees (the boxes, the status panels) and what is
// left (the controls unlocked, no worker in a slot, the port free, the
// instrument holding every value the program reports as written, and the
// sequence ended at its first failure), all within a time budget that
// catches a hang. Then the fault is taken away and the same operation must
// work again, in the same program.
//
// FAULT_MATRIX_GROUP picks the operations of one group (link, config,
// measure, archive-read, archive-clear), so that the groups run side by side;
// without it every cell runs.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTimeEdit>
#include <memory>

#include "channel_controls.h"
#include "controls.h"
#include "archive/archive_page.h"
#include "config/channel_editor.h"
#include "config/configuration_page.h"
#include "config/date_time_group.h"
#include "config/settings_group.h"
#include "config/user_objects_group.h"
#include "instrument/archive_record.h"
#include "line_fault_fixture.h"
#include "measure/adjustment_page.h"
#include "measure/calibration_page.h"
#include "measure/measurements_model.h"
#include "measure/tab_set.h"
#include "platform/spin_edit.h"
#include "platform/string_grid_model.h"

namespace {

using namespace std::chrono_literals;

enum TOp {
  LinkCheck,
  Search,
  SettingsRead,
  SettingsWrite,
  ClockRead,
  ClockWrite,
  ClockWriteSystem,
  ObjectsRead,
  ObjectsWrite,
  ChannelRead,
  ChannelWrite,
  MeasureSetUp,
  MeasureCycle3,
  CalibrationRead,
  CalibrationWrite,
  AdjustmentRead,
  Adjustment,
  AdjustmentDefaults,
  ArchiveRead,
  ClearingReadBack,
  Clearing,
  Restoration,
  Shutdown,
  OpCount
};

// An operation: its group, the request it meets its fault at (0: the first;
// the requests before it are answered well) and how long it may take.
struct TOperation {
  const char* name;
  const char* group;
  int faultAt;
  int budgetMs;
};

// Clearing: the length written, 1024 records read back, then five records
// cleared; the restoration follows a stop after the fifth and meets its
// fault at its third record.
constexpr int kReadBack = 1 + Param::kArchiveRecords;

const TOperation kOperations[OpCount] = {
    // The identify request; the search's only port; the closing write.
    {"link check", "link", 0, 10000},
    {"search", "link", 0, 10000},
    // The third of five settings (after the five read back and the write
    // enable, for the write).
    {"settings read", "config", 2, 15000},
    {"settings write", "config", 5 + 2, 15000},
    // After the length: the clock block; after the clock read back (the
    // length, the block, the year) and the block: the clock's start.
    {"clock read", "config", 1, 15000},
    {"clock write", "config", 3 + 1, 15000},
    {"clock write from the system", "config", 3 + 1, 15000},
    // The third name read; the second name written (after the length and
    // the ten names read back).
    {"objects read", "config", 3, 15000},
    {"objects write", "config", 1 + 10 + 3, 15000},
    // The third value of channel 1 (written after its five read back).
    {"channel read", "config", 2, 15000},
    {"channel write", "config", 5 + 2, 15000},
    // Both channels: four set-up reads, then two readings a cycle.
    {"measurement set-up", "measure", 0, 20000},
    {"measurement cycle 3", "measure", 4 + 2 * 2, 20000},
    // After the class check: the factor read; the factor written (after the
    // factor read back and the write enable).
    {"calibration read", "measure", 1, 15000},
    {"calibration write", "measure", 1 + 1 + 1, 15000},
    // After the class check: the reading; the line's slope written (the
    // offset before it is); the slope of the defaults (after the six values
    // read back).
    {"adjustment read", "measure", 1, 15000},
    {"adjustment", "measure", 1 + 6 + 1 + 1, 15000},
    {"adjustment defaults", "measure", 1 + 6 + 1, 15000},
    // Record 4 read; record 6 read back, cleared, and record 3 restored.
    {"archive read", "archive-read", 1 + 3, 90000},
    {"clearing read-back", "archive-read", 1 + 5, 90000},
    {"clearing", "archive-clear", kReadBack + 5, 120000},
    {"restoration", "archive-clear", kReadBack + 5 + 2, 120000},
    {"shutdown", "link", 0, 15000},
};

enum TFault {
  None,
  Silence,
  Noise,
  NoiseWithStart,
  Checksum,
  Address,
  ErrorAnswer,
  NoValue,
  Cut,
  Model,
  LineCloses,
  Taken,
  Gone,
  Slower,
  Faster,
  FaultCount
};

// How the operation meets the fault: it works all the same; the port or
// the line fails with a code; the instrument answers an error or nothing it
// can use; the link check finds another model.
enum class TKind { Clean, Port, Device, Model };

struct TFaultTraits {
  const char* name;
  TKind kind;
  int code;             // Port: the exchange's result
  QString codeText;     // Port: its text
  QString linkAfter;    // status panel 0 once the link check after the failure has run
  bool beforeOperation; // a fault of the port, there before the operation starts
};

const QString kLinked = QStringLiteral("Есть связь");
const QString kNoLink = QStringLiteral("Нет связи!");

const TFaultTraits kFaults[FaultCount] = {
    {"none", TKind::Clean, 0, {}, kLinked, false},
    {"silence", TKind::Port, -14, "Ошибка при приеме данных из COM-порта", kNoLink, false},
    {"noise before the answer", TKind::Clean, 0, {}, kLinked, false},
    {"noise with an answer's start", TKind::Port, -19, "Ошибка контрольной суммы прибора", kLinked, false},
    {"wrong checksum", TKind::Port, -19, "Ошибка контрольной суммы прибора", kLinked, false},
    {"another address", TKind::Port, -101, "Ответил другой прибор", kLinked, false},
    {"error answer", TKind::Device, 0, {}, kLinked, false},
    {"XXX", TKind::Device, 0, {}, kLinked, false},
    {"answer cut off", TKind::Port, -14, "Ошибка при приеме данных из COM-порта", kNoLink, false},
    {"another model", TKind::Model, 0, {}, kNoLink, true},
    {"line closes and comes back", TKind::Port, -13, "Невозможно принять данные из COM-порта", kNoLink, false},
    {"port taken", TKind::Port, -5, "COM-порт занят другой программой", kNoLink, true},
    {"port gone", TKind::Port, -4, "COM-порт отсутствует", kNoLink, true},
    {"answer slower than the time-out", TKind::Port, -14, "Ошибка при приеме данных из COM-порта", kNoLink,
     false},
    {"answer just faster than the time-out", TKind::Clean, 0, {}, kLinked, false},
};

constexpr auto kSlow = std::chrono::milliseconds(5 * TLineFaultFixture::kTimeoutMs);
constexpr auto kFast = std::chrono::milliseconds(TLineFaultFixture::kTimeoutMs / 4);
// Line noise: no byte of it starts an answer.
const std::string kNoise = std::string("\x00\x13~#\xFE\x7F", 6);
const std::string kNoiseWithStart = "!\x15";
const char* const kErrorAnswer = "$5";
const QString kErrorText = QStringLiteral("Адрес больше допустимого");
const QString kBadFormat = QStringLiteral("Неверный формат ответа прибора");
const QString kNotOurs = QStringLiteral("Ответивший прибор не является ВКС-4250");
const QString kCopy = QStringLiteral("<копия>");

QString PortBox(int code, const QString& text) {
  return QStringLiteral("ОШИБКА|Ошибка при работе с COM-портом (%1)\r%2").arg(code).arg(text);
}
QString DeviceBox(const QString& answer, const QString& why) {
  return QStringLiteral("ОШИБКА|Ошибка прибора (%1)\r%2").arg(answer, why);
}
QString NotRestored(int count, const QString& ranges) {
  return QStringLiteral("ОШИБКА|Архив восстановлен не полностью: не записано записей — %1 (№ %2).\r"
                        "Копия архива, считанная перед очисткой, сохранена в файле:\r%3")
      .arg(count)
      .arg(ranges, kCopy);
}

// What a cell must end with.
struct TOutcome {
  QStringList boxes;  // questions left out
  QString link;       // status panel 0; empty: as it was
  bool done = false;  // the operation's whole effect is there
};

// The requests of the link check that follows a port failure.
bool LinkCheckRequest(const QString& r) { return r == "0:" || r == "11:263;0;1;1"; }

}  // namespace

class FaultMatrixTest : public QObject {
  Q_OBJECT
  TLineFaultFixture f;

  // What the serving thread's observer acts on; one per run, so that an
  // observer still running when the next run starts touches only its own.
  struct TArming {
    int at = -1;                   // after this many requests the fault is armed
    std::function<void()> arm;
    int calmAt = -1;               // and after this many taken back (a passing fault)
    std::function<void()> calm;
    std::function<void(const vks4250::LoggedRequest&)> hook;  // the operation's own
    std::atomic<int> seen{0};
  };

  std::vector<uint8_t> archive_;  // the archive before the run
  std::vector<uint8_t> blank_;

  TConfigurationPage* Config() { return f.window->Configuration; }
  TChannelEditor& Channel1() { return *ChannelEditor(Config(), 1); }
  TCalibrationPage* Calibration() { return f.window->Calibration; }
  TMeasurementPage* Measurement() { return f.window->Measurement; }
  TArchivePage* ArchivePage() { return f.window->Archive; }
  std::vector<uint8_t> ArchiveMemory() {
    return f.simulator().Memory(1, 0, Param::kArchiveRecords * Param::kArchiveRecordSize);
  }

  static QByteArray Bytes(const std::vector<uint8_t>& v, int n) {
    return QByteArray(reinterpret_cast<const char*>(v.data()) + (n - 1) * Param::kArchiveRecordSize,
                      Param::kArchiveRecordSize);
  }

  // The table row the reading must show for record n of the instrument.
  QStringList RecordCells(int n) {
    Archive::TRecord record;
    const std::vector<uint8_t> bytes = f.simulator().ArchiveRecord(n);
    Archive::Decode(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(),
                    &record);
    return Archive::Cells(n, record);
  }
  QStringList TableRow(int n) {
    return ArchivePage()->TableRows(n, n).constFirst();
  }

  // Measurement rows as "number|channel 1|channel 2".
  QStringList MeasuredRows() {
    QStringList rows;
    auto* m = Control<TMeasurementsModel>(Measurement(), "MeasurementsModel");
    for (int r = 1; r < m->RowCount(); ++r)
      if (!m->Cell(0, r).isEmpty()) rows << m->Cell(0, r) + "|" + m->Cell(1, r) + "|" + m->Cell(2, r);
    return rows;
  }

  static QString Write(int n, const QByteArray& hex) {
    return QStringLiteral("%1;1;4;%2").arg((n - 1) * Param::kArchiveRecordSize).arg(QString::fromLatin1(hex));
  }

  // --- The operations -----------------------------------------------------

  // The values the operation works with, in the fields and the instrument.
  void Prepare(int op) {
    auto& sim = f.simulator();
    switch (op) {
      case SettingsRead:
        sim.SetDeviceNumber(4321);
        sim.SetMemory(2, 17, {30, 4, 0, 0, 23});
        break;
      case SettingsWrite:
        Control<TSpinEdit>(Config(), "DeviceNumber")->SetValue(2345);
        Control<TSpinEdit>(Config(), "ArchivationPeriod")->SetValue(45);
        Control<QSlider>(Config(), "Contrast")->setValue(5);
        Control<QComboBox>(Config(), "AutoOff")->setCurrentIndex(0);
        Control<QComboBox>(Config(), "IndicationMode")->setCurrentIndex(2);
        sim.SetDeviceNumber(317);
        sim.SetMemory(2, 17, {60, 4, 1, 1, 20});
        break;
      case ClockRead:
        sim.SetClock({2031, 5, 6, 7, 8, 9});
        break;
      case ClockWrite:
        Control<QDateEdit>(Config(), "DatePicker")->setDate(QDate(2030, 1, 2));
        Control<QTimeEdit>(Config(), "TimePicker")->setTime(QTime(3, 4, 5));
        sim.SetClock({2024, 1, 1, 0, 0, 0});
        break;
      case ClockWriteSystem:
        sim.SetClock({2024, 1, 1, 0, 0, 0});
        break;
      case ObjectsRead:
        for (int n = 1; n <= 10; ++n) QVERIFY(sim.SetObjectName(n, QStringLiteral("Цех %1").arg(n).toStdString()));
        break;
      case ObjectsWrite:
        for (int n = 1; n <= 10; ++n) {
          Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->SetObjectName(n, QStringLiteral("Печь %1").arg(n));
          QVERIFY(sim.SetObjectName(n, "ОБ"));
        }
        break;
      case ChannelRead:
        QVERIFY(sim.SetChannel(1, {7, 9, 3, 3, 5}));
        break;
      case ChannelWrite:
        Channel1().SetSensor(7);
        Field<TSpinEdit>(&Channel1(), "Channal#SensorNumber")->SetValue(12);
        Field<TSpinEdit>(&Channel1(), "Channal#Precision")->SetValue(2);
        Field<TSpinEdit>(&Channel1(), "Channal#Averaging")->SetValue(7);
        QVERIFY(sim.SetChannel(1, {6, 1, 2, 1, 1}));
        break;
      case MeasureSetUp:
      case MeasureCycle3:
        Control<QCheckBox>(Measurement(), "MUseChannal1")->setChecked(true);
        Control<QCheckBox>(Measurement(), "MUseChannal2")->setChecked(true);
        sim.SetLiveValue(1, 21.5);
        sim.SetLiveValue(2, 300.25);
        break;
      case CalibrationRead:
      case CalibrationWrite:
        // Channel 1 holds a resistance sensor and its tab is chosen, while
        // the line is still good.
        if (Control<TTabSet>(Calibration(), "CMeasurementTabs1")->TabIndex() != TCalibrationPage::kResistanceTab) {
          auto config = sim.Channel(1);
          config.sensorClass = 1;
          QVERIFY(sim.SetChannel(1, config));
          Control<TTabSet>(Calibration(), "CMeasurementTabs1")->Tab(TCalibrationPage::kResistanceTab)->click();
          QCOMPARE(Control<TTabSet>(Calibration(), "CMeasurementTabs1")->TabIndex(), TCalibrationPage::kResistanceTab);
        }
        QVERIFY(sim.SetCalibrationFactor(0, 1.0f));
        sim.SetLiveValue(1, 104.25);
        Control<TSpinEdit>(Calibration(), "CMCalibFactor1")->setText("1.5");
        break;
      case AdjustmentRead:
        sim.SetLiveValue(1, 22.75);
        Control<TSpinEdit>(f.window->Adjustment, "ACh1T2MeasuredValue")->SetFloatValue(0);
        break;
      case Adjustment:
        // The instrument's identity line; the reading 0.5 made true 0 at T1.
        for (auto [address, value] : {std::pair{14, 0.0f}, {18, 1.0f}, {42, 0.0f}, {46, 0.0f}, {50, 100.0f},
                                      {54, 100.0f}})
          QVERIFY(sim.SetAdjustment(1, address, value));
        sim.SetLiveValue(1, 0.5);
        Control<TSpinEdit>(f.window->Adjustment, "ACh1T1SampleValue")->setText("0");
        break;
      case AdjustmentDefaults:
        for (auto [address, value] : {std::pair{14, 2.5f}, {18, 3.0f}, {42, 4.0f}, {46, 5.0f}, {50, 6.0f},
                                      {54, 7.0f}})
          QVERIFY(sim.SetAdjustment(1, address, value));
        break;
      case ArchiveRead:
        Shell().ArchiveResumeRecord = 1;
        break;
      case ClearingReadBack:
      case Clearing:
      case Restoration:
        f.preferences->ReadArchive->setChecked(true);
        f.preferences->ReadArchiveClick();
        f.preferences->RecoverArchive->setChecked(true);
        break;
      case Shutdown:
        Shell().ProjectModified = false;
        break;
    }
    archive_ = ArchiveMemory();
    f.simulator().ClearRequests();
    f.dialogs.Clear();
  }

  // The operation's own hook on the instrument's requests.
  std::function<void(const vks4250::LoggedRequest&)> Hook(int op) {
    if (op == MeasureSetUp || op == MeasureCycle3) {
      // Five cycles, then the stop button, pressed on the window's thread
      // while the run waits for its answer.
      auto cycles = std::make_shared<int>(0);
      return [this, cycles](const vks4250::LoggedRequest& r) {
        if (r.command == 1 && r.data == "2" && ++*cycles == 5)
          f.OnWindowThread([] {
            Shell().MeasuringThread.Terminate();
          });
      };
    }
    if (op == Restoration) {
      // The stop button once the fifth record is cleared; only then: a
      // record left blank by an earlier run is written back as the same
      // request, when the worker may be ending.
      const std::string fifth = Write(5, Archive::BlankRecordHex()).toStdString();
      auto pressed = std::make_shared<bool>(false);
      return [this, fifth, pressed](const vks4250::LoggedRequest& r) {
        if (r.command == 11 && r.data == fifth && !*pressed) {
          *pressed = true;
          f.OnWindowThread([this] { ArchivePage()->StopArchiveClearingClick(); });
        }
      };
    }
    return {};
  }

  // Runs the operation as the operator starts it; false when it has not
  // ended within `budgetMs`.
  bool Run(int op, int budgetMs) {
    const auto click = [this](const char* name) {
      auto* button = f.window->findChild<QPushButton*>(QString::fromLatin1(name));
      if (!button || !button->isEnabled()) {
        QTest::qFail(qPrintable(QStringLiteral("%1 is not there to press").arg(name)), __FILE__, __LINE__);
        return;
      }
      button->click();
    };
    switch (op) {
      case LinkCheck: click("CheckLink"); break;
      case Search: click("StartSearch"); break;
      case SettingsRead: click("ReadConf"); break;
      case SettingsWrite: click("WriteConf"); break;
      case ClockRead: click("ReadDT"); break;
      case ClockWrite: click("WriteDT"); break;
      case ClockWriteSystem: click("WriteSystemDT"); break;
      case ObjectsRead: click("ReadUserObjects"); break;
      case ObjectsWrite: click("WriteUserObjects"); break;
      case ChannelRead: click("ReadChannalConf"); break;
      case ChannelWrite: click("WriteChannalConf"); break;
      case MeasureSetUp:
      case MeasureCycle3: click("StartMeasurement"); break;
      case CalibrationRead: click("CMRead1"); break;
      case CalibrationWrite:
        f.dialogs.QueueText(QStringLiteral("поверка"));
        click("CMWrite1");
        break;
      case AdjustmentRead: click("ACh1T2Read"); break;
      case Adjustment:
        f.dialogs.QueueText(QStringLiteral("поверка"));
        click("ACh1T1Write");
        break;
      case AdjustmentDefaults:
        f.dialogs.QueueText(QStringLiteral("поверка"));
        click("ACh1Def");
        break;
      case ArchiveRead: click("ReadArchive"); break;
      case ClearingReadBack:
      case Clearing:
      case Restoration:
        f.dialogs.QueueText(QStringLiteral("поверка"));
        click("ClearArchive");
        break;
      case Shutdown:
        if (!f.window->FormCloseQuery()) QTest::qFail("the shutdown was refused", __FILE__, __LINE__);
        break;
    }
    return TWorker::WaitForWorkers(budgetMs);
  }

  // The whole effect of an operation that ended without a box.
  void VerifyDone(int op, int fault) {
    auto& sim = f.simulator();
    const QStringList requests = f.Requests();
    switch (op) {
      case LinkCheck:
        QCOMPARE(requests, QStringList({"0:", "11:263;0;1;1"}));
        break;
      case Search:
        QCOMPARE(Control<QComboBox>(f.window->Connection, "Devices")->findText(TLineFaultFixture::kPort), 0);
        break;
      case SettingsRead:
        QCOMPARE(Control<TSpinEdit>(Config(), "DeviceNumber")->text(), QStringLiteral("4321"));
        QCOMPARE(Control<TSpinEdit>(Config(), "ArchivationPeriod")->text(), QStringLiteral("30"));
        QCOMPARE(Control<QSlider>(Config(), "Contrast")->value(), 4);
        QCOMPARE(Control<QComboBox>(Config(), "AutoOff")->currentIndex(), 0);
        QCOMPARE(Control<QComboBox>(Config(), "IndicationMode")->currentIndex(), 3);
        break;
      case SettingsWrite:
        QCOMPARE(sim.DeviceNumber(), 2345);
        QCOMPARE(sim.Memory(2, 17, 5), std::vector<uint8_t>({45, 5, 1, 0, 22}));
        QCOMPARE(sim.Memory(0, 263, 1), std::vector<uint8_t>{49});
        break;
      case ClockRead:
        QCOMPARE(Control<QDateEdit>(Config(), "DatePicker")->date(), QDate(2031, 5, 6));
        QVERIFY(qAbs(Control<QTimeEdit>(Config(), "TimePicker")->time().secsTo(QTime(7, 8, 9))) <= 30);
        break;
      case ClockWrite:
      case ClockWriteSystem: {
        vks4250::VirtualInstrument::ClockTime clock;
        QVERIFY(sim.Clock(clock));
        const QDateTime written = QDateTime(QDate(clock.year, clock.month, clock.day),
                                            QTime(clock.hour, clock.minute, clock.second));
        const QDateTime wanted =
            op == ClockWrite ? QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)) : QDateTime::currentDateTime();
        QVERIFY2(qAbs(written.secsTo(wanted)) <= 30, qPrintable(written.toString(Qt::ISODate)));
        // The clock runs again.
        QCOMPARE(sim.Memory(2, 0, 1).at(0) & 0x80, 0);
        break;
      }
      case ObjectsRead:
        for (int n = 1; n <= 10; ++n)
          QCOMPARE(Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->ObjectName(n),
                   QStringLiteral("Цех %1").arg(n));
        break;
      case ObjectsWrite:
        for (int n = 1; n <= 10; ++n)
          QCOMPARE(QString::fromStdString(sim.ObjectName(n)), QStringLiteral("Печь %1").arg(n));
        break;
      case ChannelRead:
        QCOMPARE(Field<QComboBox>(&Channel1(), "Channal#Sensor")->currentIndex(), 7);
        QCOMPARE(Field<TSpinEdit>(&Channel1(), "Channal#SensorNumber")->Value(), 9);
        QCOMPARE(Field<TSpinEdit>(&Channel1(), "Channal#Precision")->Value(), 3);
        QCOMPARE(Field<TSpinEdit>(&Channel1(), "Channal#Averaging")->Value(), 5);
        break;
      case ChannelWrite:
        QCOMPARE(sim.Channel(1), (vks4250::VirtualInstrument::ChannelConfig{7, 12, 3, 2, 7}));
        break;
      case MeasureSetUp:
        QCOMPARE(MeasuredRows().size(), 5);
        QCOMPARE(MeasuredRows().last(), QStringLiteral("5|21.5|300.25"));
        break;
      case MeasureCycle3: {
        // From the third cycle on the instrument may have had no values.
        const QString later = fault == NoValue ? "|---.---|---.---" : "|21.5|300.25";
        QCOMPARE(MeasuredRows(), QStringList({"1|21.5|300.25", "2|21.5|300.25", "3" + later, "4" + later,
                                              "5" + later}));
        break;
      }
      case CalibrationRead:
        QCOMPARE(Control<TSpinEdit>(Calibration(), "CMMeasuredValue1")->FloatValue(), 104.25);
        QCOMPARE(Calibration()->DeviceCalibFactor(1), 1.0);
        break;
      case CalibrationWrite:
        QCOMPARE(sim.CalibrationFactor(0), 1.5f);
        break;
      case AdjustmentRead:
        QCOMPARE(Control<TSpinEdit>(f.window->Adjustment, "ACh1T2MeasuredValue")->FloatValue(), 22.75);
        break;
      case AdjustmentDefaults:
        for (auto [address, value] : {std::pair{14, 0.0f}, {18, 1.0f}, {42, 0.0f}, {46, 0.0f}, {50, 100.0f},
                                      {54, 100.0f}})
          QCOMPARE(sim.Adjustment(1, address), value);
        break;
      case Adjustment:
        QCOMPARE(sim.Adjustment(1, 14), -0.502512574195862f);
        QCOMPARE(sim.Adjustment(1, 18), 1.00502514839172f);
        QCOMPARE(sim.Adjustment(1, 42), 0.5f);
        QCOMPARE(sim.Adjustment(1, 46), 0.0f);
        break;
      case ArchiveRead:
        QCOMPARE(int(Shell().ArchiveResumeRecord), Param::kArchiveRecords);
        for (int n : {1, 4, 512, 1024}) QCOMPARE(TableRow(n), RecordCells(n));
        break;
      case ClearingReadBack:
      case Clearing:
        QCOMPARE(ArchiveMemory(), blank_);
        break;
      case Restoration:
        QCOMPARE(ArchiveMemory(), archive_);
        break;
      case Shutdown:
        QCOMPARE(requests, QStringList{"11:263;0;1;200"});
        break;
    }
  }

  // What a failed operation leaves: nothing it reports as written that the
  // instrument did not take, and what was read before the failure.
  void VerifyKept(int op, int fault, const QStringList& boxes) {
    const bool armed = !kFaults[fault].beforeOperation;
    switch (op) {
      case MeasureSetUp:
        QCOMPARE(MeasuredRows(), QStringList{});
        break;
      case MeasureCycle3:
        QCOMPARE(MeasuredRows(), QStringList({"1|21.5|300.25", "2|21.5|300.25"}));
        break;
      case ArchiveRead:
        QCOMPARE(int(Shell().ArchiveResumeRecord), armed ? 3 : 1);
        if (armed) QCOMPARE(TableRow(3), RecordCells(3));
        break;
      case ClearingReadBack:
        QCOMPARE(ArchiveMemory(), archive_);
        QVERIFY(QDir(f.program().path()).entryList({"archive-backup-*.txt"}, QDir::Files).isEmpty());
        break;
      case Clearing:
      case Restoration: {
        // Every record the box does not name holds what it held before.
        QList<int> named;
        for (const QString& box : boxes) {
          const QString prefix = "Архив восстановлен не полностью";
          if (!box.contains(prefix)) continue;
          const QString ranges = box.section("(№ ", 1).section(")", 0, 0);
          for (const QString& part : ranges.split(", ")) {
            const int first = part.section("–", 0, 0).toInt();
            const int last = part.contains("–") ? part.section("–", 1).toInt() : first;
            for (int n = first; n <= last; ++n) named << n;
          }
        }
        const std::vector<uint8_t> now = ArchiveMemory();
        for (int n = 1; n <= Param::kArchiveRecords; ++n)
          if (!named.contains(n) && Bytes(now, n) != Bytes(archive_, n))
            QFAIL(qPrintable(QStringLiteral("record %1 is changed and not named").arg(n)));
        break;
      }
      default:
        break;
    }
  }

  // --- The cells -----------------------------------------------------------

  static QString XxxWhy(int op) {
    // The calibration and adjustment fields take numbers only.
    return op == CalibrationRead || op == AdjustmentRead ? QStringLiteral("Ответ прибора не является числом")
                                                         : kBadFormat;
  }

  static TOutcome Expected(int op, int fault) {
    const TFaultTraits& x = kFaults[fault];
    TOutcome o;
    o.link = x.linkAfter;
    o.done = x.kind == TKind::Clean;
    const QString port = PortBox(x.code, x.codeText);
    switch (op) {
      case LinkCheck:
        // The check names its own outcome, with "):" after the code.
        if (x.kind == TKind::Clean) {
          o.boxes = {"ИНФОРМАЦИЯ|Связь с прибором установлена"};
        } else if (x.kind != TKind::Port) {
          o.boxes = {"ПРЕДУПРЕЖДЕНИЕ|" + kNotOurs};
          o.link = kNoLink;
        } else if (x.linkAfter == kNoLink && !x.beforeOperation) {
          o.boxes = {QStringLiteral("ПРЕДУПРЕЖДЕНИЕ|Не удалось установить связь с прибором (%1):\r%2")
                         .arg(x.code)
                         .arg(x.codeText)};
        } else {
          o.boxes = {QStringLiteral("ОШИБКА|Ошибка при работе с COM-портом (%1):\r%2").arg(x.code).arg(x.codeText)};
        }
        return o;
      case Search: {
        // The search asks every port and changes no link state; only a port
        // that fails ends it with a box.
        o.link.clear();
        const bool found = x.kind == TKind::Clean || fault == Address;
        const bool broken = fault == NoiseWithStart || fault == Checksum || fault == Taken || fault == Gone;
        o.boxes = {broken  ? port
                   : found ? QStringLiteral("Результат поиска|Найдено ВКС-4250: 1")
                           : QStringLiteral("Результат поиска|ВКС-4250 не найдено")};
        o.done = found;
        return o;
      }
      case Shutdown:
        // Nothing is shown at the end; the closing write goes out whenever
        // the port opens.
        o.link.clear();
        o.done = fault != Taken && fault != Gone;
        return o;
      default:
        break;
    }
    switch (x.kind) {
      case TKind::Clean: break;
      case TKind::Port: o.boxes = {port}; break;
      case TKind::Device:
        o.boxes = {fault == ErrorAnswer ? DeviceBox(kErrorAnswer, kErrorText) : DeviceBox("XXX", XxxWhy(op))};
        break;
      case TKind::Model: o.boxes = {"ОШИБКА|" + kNotOurs}; break;
    }
    if (op == MeasureCycle3 && fault == NoValue) {
      // No value is a gap in the rows, not a failure.
      o.boxes.clear();
      o.done = true;
    }
    if (op == Clearing && !o.boxes.isEmpty()) {
      // Told at once in the clearing's words, then the five records cleared
      // and the sixth are written back, on the same line.
      if (x.kind == TKind::Port) {
        o.boxes[0] += QStringLiteral("\rНажмите \"OK\" и дождитесь восстановления архива");
        // A line gone fails the first write back at once.
        o.boxes << (fault == LineCloses ? PortBox(-11, "Невозможно передать данные в COM-порт") : port);
      }
      o.boxes << NotRestored(6, "1–6");
    }
    if (op == Restoration && !o.boxes.isEmpty()) {
      // Records 1 and 2 are back; the rest is named. An answer that is no
      // acknowledgement is counted, not shown.
      if (x.kind == TKind::Device) o.boxes.clear();
      o.boxes << NotRestored(3, "3–5");
    }
    return o;
  }

  // The fault before or at its request.
  void Arm(int op, int fault, const std::shared_ptr<TArming>& arming) {
    auto& sim = f.simulator();
    vks4250::VirtualInstrument* s = &sim;
    std::function<void()> arm;
    switch (fault) {
      case None: break;
      case Silence: arm = [s] { s->SetSilent(true); }; break;
      case Noise: arm = [s] { s->SetNoise(kNoise); }; break;
      case NoiseWithStart: arm = [s] { s->SetNoise(kNoiseWithStart); }; break;
      case Checksum: arm = [s] { s->SetBadChecksum(true); }; break;
      case Address: arm = [s] { s->SetAnswerAddress(2); }; break;
      case ErrorAnswer:
      case NoValue:
        arm = [s, answer = std::string(fault == ErrorAnswer ? kErrorAnswer : "XXX")] {
          for (int command = 0; command <= 11; ++command) s->AddOverride(command, "", answer);
        };
        break;
      case Cut: arm = [s] { s->SetCutAnswer(true); }; break;
      case LineCloses: arm = [s] { s->CloseLineAtRequest(1); }; break;
      case Slower: arm = [s] { s->SetAnswerDelay(kSlow); }; break;
      case Faster:
        // A few answers just in time are enough; all of them would make the
        // archive's cells needlessly long.
        arm = [s] { s->SetAnswerDelay(kFast); };
        arming->calm = [s] { s->SetAnswerDelay(0ms); };
        break;
      case Model:
        sim.SetModelCode("54");
        f.window->SetLinkUp(false);
        break;
      case Taken: f.Take(); break;
      case Gone: f.RemoveLink(); break;
    }
    const int at = kOperations[op].faultAt;
    if (arm && at == 0) {
      arm();
    } else if (arm) {
      arming->at = at;
      arming->arm = arm;
    }
    if (arming->calm) arming->calmAt = std::max(at, 0) + 3;
  }

  void Observe(const std::shared_ptr<TArming>& arming) {
    f.simulator().SetObserver([arming](const vks4250::LoggedRequest& r, const std::string&) {
      const int n = ++arming->seen;
      if (n == arming->at) arming->arm();
      if (n == arming->calmAt) arming->calm();
      if (arming->hook) arming->hook(r);
    });
  }

  // The fault taken away: the instrument answers well and the port is there
  // and free; a line that went is back, and a line with slow answers starts
  // anew, so that no late answer is left on the way.
  void TakeAway(int fault) {
    auto& sim = f.simulator();
    sim.SetObserver(nullptr);
    sim.SetSilent(false);
    sim.SetNoise("");
    sim.SetBadChecksum(false);
    sim.SetAnswerAddress(-1);
    sim.ClearOverrides();
    sim.SetCutAnswer(false);
    sim.SetModelCode("53");
    sim.CloseLineAtRequest(0);
    sim.SetAnswerDelay(0ms);
    f.Release();
    if (fault == Slower) {
      std::string error;
      QVERIFY2(sim.Reopen(&error), error.c_str());
    }
    f.PlugIn();
  }

  // Boxes as the cell compares them: the path of the archive's copy, which
  // must exist, as kCopy.
  void Shown(QStringList& boxes) {
    boxes = f.Reports();
    for (QString& box : boxes) {
      const QString lead = QStringLiteral("сохранена в файле:\r");
      const qsizetype at = box.indexOf(lead);
      if (at < 0) continue;
      const QString path = box.mid(at + lead.size());
      QVERIFY2(QFile::exists(path), qPrintable(path));
      QVERIFY(path.startsWith(QDir::toNativeSeparators(f.program().path())));
      box = box.left(at + lead.size()) + kCopy;
    }
  }

  void VerifyAtRest(int op) {
    QVERIFY(TLineFaultFixture::SlotsEmpty());
    if (op == Shutdown) {
      QCOMPARE(Shell().ComHandle, nullptr);
      return;
    }
    const bool calibration = op == CalibrationRead || op == CalibrationWrite;
    QVERIFY(f.AllUnlocked(calibration, false));
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(f.window->Panel(2), QString());
    // Every start button back in place of its stop button.
    QVERIFY(!Control<QPushButton>(f.window->Connection, "StartSearch")->isHidden());
    QVERIFY(Control<QPushButton>(f.window->Connection, "StopSearch")->isHidden());
    QVERIFY(Control<QProgressBar>(f.window->Connection, "Progress")->isHidden());
    QVERIFY(!Control<QPushButton>(Measurement(), "StartMeasurement")->isHidden());
    QVERIFY(Control<QPushButton>(Measurement(), "StopMeasurement")->isHidden());
    QVERIFY(Control<QCheckBox>(Measurement(), "MUseChannal1")->isEnabled() &&
            Control<QCheckBox>(Measurement(), "MUseChannal2")->isEnabled());
    QVERIFY(!Control<QPushButton>(ArchivePage(), "ReadArchive")->isHidden() &&
            !Control<QPushButton>(ArchivePage(), "ClearArchive")->isHidden());
    QVERIFY(Control<QPushButton>(ArchivePage(), "StopArchiveReading")->isHidden());
    QVERIFY(Control<QPushButton>(ArchivePage(), "StopArchiveClearing")->isHidden());
    QVERIFY(Control<QProgressBar>(ArchivePage(), "ArchiveProgress")->isHidden());
    QVERIFY(Control<QTableView>(ArchivePage(), "ArchiveTable")->isEnabled());
  }

  // One run of the operation with `fault`, checked.
  void RunCell(int op, int fault) {
    const TOperation& operation = kOperations[op];
    const TOutcome want = Expected(op, fault);
    Prepare(op);
    if (QTest::currentTestFailed()) return;
    auto arming = std::make_shared<TArming>();
    arming->hook = Hook(op);
    Arm(op, fault, arming);
    Observe(arming);
    const QString linkBefore = op == Shutdown ? QString() : f.window->Panel(0);

    QElapsedTimer clock;
    clock.start();
    const bool ended = Run(op, operation.budgetMs);
    QVERIFY2(ended && clock.elapsed() < operation.budgetMs,
             qPrintable(QStringLiteral("%1 ms: the operation hangs").arg(clock.elapsed())));
    if (QTest::currentTestFailed()) return;
    f.simulator().SetObserver(nullptr);

    QStringList boxes;
    Shown(boxes);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(boxes == want.boxes, ("shown: " + boxes.join(" ¦ ") + "\n   wanted: " + want.boxes.join(" ¦ ")).toUtf8());
    if (op != Shutdown) QCOMPARE(f.window->Panel(0), want.link.isEmpty() ? linkBefore : want.link);
    VerifyAtRest(op);
    // Closed again at once, whenever the line is still there to tell.
    if (fault != Taken && fault != Gone && fault != LineCloses)
      QVERIFY2(TLineFaultFixture::PortFree(), "the program still holds the port");
    if (QTest::currentTestFailed()) return;
    if (want.done) {
      VerifyDone(op, fault);
    } else {
      VerifyKept(op, fault, f.Reports());
    }
    if (QTest::currentTestFailed()) return;

    // The first failure ends the sequence: after the failed request only a
    // link check talks to the instrument.
    const QStringList requests = f.Requests();
    const bool sequence = op != LinkCheck && op != Search && op != Shutdown && op != Clearing && op != Restoration;
    if (sequence && !want.done) {
      if (fault == Model) {
        QCOMPARE(requests, QStringList{"0:"});
      } else if (fault == Taken || fault == Gone) {
        QCOMPARE(requests, QStringList{});
      } else {
        QVERIFY2(requests.size() > operation.faultAt, qPrintable(requests.join(' ')));
        for (const QString& r : requests.mid(operation.faultAt + 1))
          QVERIFY2(LinkCheckRequest(r), qPrintable(requests.join(' ')));
      }
    }
  }

 private slots:
  void init() {
    f.SetUpOnPort();
    blank_.clear();
    const QByteArray blank = QByteArray::fromHex(Archive::BlankRecordHex());
    for (int n = 0; n < Param::kArchiveRecords; ++n) blank_.insert(blank_.end(), blank.begin(), blank.end());
  }
  void cleanup() { f.TearDownQuickly(); }

  void Cell_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("fault");
    const QByteArray group = qgetenv("FAULT_MATRIX_GROUP");
    for (int op = 0; op < OpCount; ++op) {
      if (!group.isEmpty() && group != kOperations[op].group) continue;
      for (int fault = 0; fault < FaultCount; ++fault) {
        // A fault of the port meets an operation before its first request:
        // the later phases of one operation would repeat the first.
        const bool laterPhase = op == MeasureCycle3 || op == Clearing || op == Restoration;
        if (laterPhase && kFaults[fault].beforeOperation) continue;
        QTest::addRow("%s / %s", kOperations[op].name, kFaults[fault].name) << op << fault;
      }
    }
  }
  void Cell() {
    QFETCH(int, op);
    QFETCH(int, fault);
    RunCell(op, fault);
    if (QTest::currentTestFailed() || op == Shutdown) return;

    TakeAway(fault);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(TLineFaultFixture::PortFree(), "the port cannot be opened again");
    // The next action works in the same program. A failure that the last
    // operation left behind while the link still counts as up stands until
    // the operator checks the link.
    if (f.window->LinkUp() && f.window->ExchangeResult() != 0) {
      f.dialogs.Clear();
      Control<QPushButton>(f.window->Connection, "CheckLink")->click();
      QCOMPARE(f.Reports(), QStringList{"ИНФОРМАЦИЯ|Связь с прибором установлена"});
    }
    RunCell(op, None);
  }
};

QTEST_MAIN(FaultMatrixTest)
#include "fault_matrix_test.moc"
