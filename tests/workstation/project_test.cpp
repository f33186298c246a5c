// SPDX-License-Identifier: GPL-3.0-or-later
// Project files: the five commands through every case of their questions,
// dialogs and failures; what a project holds and how it loads; the
// shutdown's questions; the last project at start-up.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTabWidget>
#include <QTimeEdit>
#include <csignal>
#include <sys/resource.h>

#include "controls.h"
#include "config/channel_editor.h"
#include "config/coefficient_grid.h"
#include "config/configuration_page.h"
#include "config/date_time_group.h"
#include "config/settings_group.h"
#include "config/user_objects_group.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "platform/ini_file.h"
#include "platform/spin_edit.h"
#include "busy_slot.h"
#include "channel_controls.h"
#include "window_fixture.h"

// Qt Test calls init before and cleanup after every test function and every data row, so each case
// gets a new main window, a fresh dialog queue and a new temporary folder, and no state passes
// from one case to the next.
class ProjectTest : public QObject {
  Q_OBJECT
  TWindowFixture f;
  // Replaced in init, so Path only names files after init has run. Every project and results file
  // a case writes lives here and is deleted with the folder.
  std::unique_ptr<QTemporaryDir> dir_;

  // Symbolic names of the table's files: "bound" is bound before the
  // command, "chosen" is what the save dialog answers, "blocked" is a
  // folder where a file should be (no file can be written or read there),
  // "opened" is the project the open dialog answers.
  QString Path(const QString& name) const { return name.isEmpty() ? QString() : dir_->filePath(name + ".vkp"); }
  // Turns a bound path back into the table's symbolic name for comparison, e.g. ".../opened.vkp"
  // gives "opened". An unbound (empty) path gives an empty name, matching the table's "" for "no
  // project".
  QString Name(const QString& path) const {
    return path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
  }
  // The title the window is expected to show: the bare program name when no project is named, else
  // the name with ".vkp" after a spaced dash, e.g. "bound" gives "АРМ ВКС-4250   -   bound.vkp".
  QString Caption(const QString& name) const {
    return name.isEmpty() ? QStringLiteral("АРМ ВКС-4250")
                          : QStringLiteral("АРМ ВКС-4250   -   ") + name + ".vkp";
  }
  TConfigurationPage* Config() { return f.window->Configuration; }

 private slots:
  // The fixture is set up first and the folder created after it. "blocked.vkp" is made a
  // directory, so Path("blocked") names something that exists but can be neither opened nor
  // written as a file.
  void init() {
    f.SetUp();
    dir_ = std::make_unique<QTemporaryDir>();
    QDir(dir_->path()).mkdir("blocked.vkp");
  }
  void cleanup() {
    // No question at shutdown.
    Shell().ProjectModified = false;
    // Dropping the binding too, so closing the window during TearDown has nothing to save and
    // consumes no queued answer.
    Shell().ProjectFileName.clear();
    f.TearDown();
  }

  // Each row is one command from one starting state: whether the project is modified, which file
  // is bound, the answer to the save question, and the file-dialog answers in the order they are
  // asked. The rest of the row is the expected outcome. An empty dialog answer stands for a
  // cancelled dialog, because Path("") is an empty string.
  void Commands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<int>("answer");     // -1: no question expected
    QTest::addColumn<QStringList>("dialogs");  // answers of the file dialogs, in turn
    QTest::addColumn<QString>("file");   // ProjectFileName afterwards
    QTest::addColumn<bool>("modifiedAfter");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("saved");  // the file that must now exist
    QTest::addColumn<QString>("box");    // an error box expected
    // The answers are stored as ints because the column is an int. Commands turns them back with
    // TMsgAnswer(answer).
    const int yes = int(TMsgAnswer::Yes), no = int(TMsgAnswer::No), cancel = int(TMsgAnswer::Cancel);
    // Boxes are compared as caption and text joined by '|', the form f.Boxes returns them in.
    const QString saveError = QStringLiteral("ОШИБКА|Ошибка при сохранении проекта");
    // New: the defaults (today's time among them) leave it modified again.
    QTest::newRow("new clean") << "new" << false << "" << -1 << QStringList() << "" << true << "" << "" << "";
    // Answering No discards the changes: nothing is saved and the binding is dropped.
    QTest::newRow("new no") << "new" << true << "bound" << no << QStringList() << "" << true << "" << "" << "";
    QTest::newRow("new yes") << "new" << true << "bound" << yes << QStringList{"chosen"} << "" << true << ""
                             << "chosen" << "";
    // Yes, then a cancelled save dialog: the whole command stops, and the old binding and title
    // remain.
    QTest::newRow("new yes cancelled") << "new" << true << "bound" << yes << QStringList{""} << "bound" << true
                                       << "bound" << "" << "";
    QTest::newRow("new yes fails") << "new" << true << "bound" << yes << QStringList{"blocked"} << "blocked" << true
                                   << "bound" << "" << saveError;
    QTest::newRow("new cancel") << "new" << true << "" << cancel << QStringList() << "" << true << "" << "" << "";
    // With an unmodified project no question is asked and the open dialog comes straight away. The
    // loaded contrast of 5 is checked at the end of Commands.
    QTest::newRow("open clean") << "open" << false << "" << -1 << QStringList{"opened"} << "opened" << false
                                << "opened" << "" << "";
    QTest::newRow("open no") << "open" << true << "bound" << no << QStringList{"opened"} << "opened" << false
                             << "opened" << "" << "";
    // Two dialogs in turn: the save dialog ("chosen" must then exist), then the open dialog.
    QTest::newRow("open yes") << "open" << true << "bound" << yes << QStringList{"chosen", "opened"} << "opened"
                              << false << "opened" << "chosen" << "";
    // The save fails on the folder, so the open dialog is never shown. Only one file name is
    // queued, and the pending count must still end at zero.
    QTest::newRow("open yes fails") << "open" << true << "bound" << yes << QStringList{"blocked"} << "blocked" << true
                                    << "bound" << "" << saveError;
    QTest::newRow("open cancel") << "open" << true << "bound" << cancel << QStringList() << "bound" << true << "bound"
                                 << "" << "";
    QTest::newRow("open cancelled") << "open" << false << "bound" << -1 << QStringList{""} << "bound" << false
                                    << "bound" << "" << "";
    // Opening the folder fails with the open error box. The unbound title stays, and the project
    // is left modified.
    QTest::newRow("open unreadable") << "open" << false << "" << -1 << QStringList{"blocked"} << "blocked" << true
                                     << "" << "" << "ОШИБКА|Ошибка при открытии проекта";
    // An unmodified project is not saved, even when unbound, and no dialog is shown.
    QTest::newRow("save clean") << "save" << false << "" << -1 << QStringList() << "" << false << "" << "" << "";
    QTest::newRow("save bound") << "save" << true << "bound" << -1 << QStringList() << "bound" << false << "bound"
                                << "bound" << "";
    // An unbound project asks for a file name before saving and binds to it.
    QTest::newRow("save unbound") << "save" << true << "" << -1 << QStringList{"chosen"} << "chosen" << false
                                  << "chosen" << "chosen" << "";
    QTest::newRow("save unbound cancelled") << "save" << true << "" << -1 << QStringList{""} << "" << true << ""
                                            << "" << "";
    QTest::newRow("save fails") << "save" << true << "blocked" << -1 << QStringList() << "blocked" << true
                                << "blocked" << "" << saveError;
    // Save As always shows the dialog, even when bound and unmodified, and binds to the answer.
    QTest::newRow("save as") << "saveas" << false << "bound" << -1 << QStringList{"chosen"} << "chosen" << false
                             << "chosen" << "chosen" << "";
    QTest::newRow("save as cancelled") << "saveas" << false << "bound" << -1 << QStringList{""} << "bound" << true
                                       << "bound" << "" << "";
    QTest::newRow("close clean") << "close" << false << "bound" << -1 << QStringList() << "" << false << "" << ""
                                 << "";
    // Closing with Yes saves through the dialog, then unbinds and clears the flag.
    QTest::newRow("close yes") << "close" << true << "bound" << yes << QStringList{"chosen"} << "" << false << ""
                               << "chosen" << "";
    QTest::newRow("close yes cancelled") << "close" << true << "bound" << yes << QStringList{""} << "bound" << true
                                         << "bound" << "" << "";
    QTest::newRow("close no") << "close" << true << "bound" << no << QStringList() << "" << false << "" << "" << "";
    QTest::newRow("close cancel") << "close" << true << "bound" << cancel << QStringList() << "bound" << true
                                  << "bound" << "" << "";
  }
  // Every row follows the same steps: prepare the file to open, set the starting state, queue the
  // answers, run one command, then check binding, flag, title, queues, boxes and files.
  void Commands() {
    QFETCH(QString, command);
    QFETCH(bool, modified);
    QFETCH(QString, bound);
    QFETCH(int, answer);
    QFETCH(QStringList, dialogs);
    QFETCH(QString, file);
    QFETCH(bool, modifiedAfter);
    QFETCH(QString, caption);
    QFETCH(QString, saved);
    QFETCH(QString, box);

    // A project to open: contrast 5 from it.
    TIniFile opened(Path("opened"));
    // The file holds contrast 5, while the slider is set to 6. A contrast of 5 afterwards
    // therefore proves the file was loaded.
    opened.WriteInteger("Configuration", "Contrast", 5);
    QVERIFY(opened.UpdateFile());
    Control<QSlider>(Config(), "Contrast")->setValue(6);

    // The binding is set before UpdateCaption so the starting title matches it. The flag is set
    // last because moving the slider above marks the project modified.
    Shell().ProjectFileName = Path(bound);
    f.window->UpdateCaption();
    Shell().ProjectModified = modified;
    // Path("") queues an empty name, which the table uses for a cancelled dialog.
    if (answer >= 0) f.dialogs.QueueAnswer(TMsgAnswer(answer));
    for (const QString& d : dialogs) f.dialogs.QueueFileName(Path(d));

    TMainWindow& w = *f.window;
    // Exactly one of these branches runs for any row.
    if (command == "new") w.TBNewClick();
    if (command == "open") w.TBOpenClick();
    if (command == "save") w.TBSaveClick();
    if (command == "saveas") w.MMFileSaveAsClick();
    if (command == "close") w.TBCloseClick();

    QCOMPARE(Name(Shell().ProjectFileName), file);
    QCOMPARE(bool(Shell().ProjectModified), modifiedAfter);
    QCOMPARE(w.windowTitle(), Caption(caption));
    // Both queues must be empty, so every expected question and dialog was asked, and no fewer.
    QCOMPARE(f.dialogs.PendingAnswers(), 0);
    QCOMPARE(f.dialogs.PendingFileNames(), 0);
    const QStringList boxes = f.Boxes();
    // Whenever an answer was queued, the save question must be the first box shown.
    if (answer >= 0) QVERIFY(!boxes.isEmpty() && boxes.first().startsWith("ВОПРОС|Сохранить"));
    QCOMPARE(boxes.size(), (answer >= 0 ? 1 : 0) + (box.isEmpty() ? 0 : 1));
    if (!box.isEmpty()) QCOMPARE(boxes.last(), box);
    if (!saved.isEmpty()) QVERIFY(QFileInfo(Path(saved)).isFile());
    // Only a successful open must replace the slider's 6 with the file's 5.
    if (file == "opened" && box.isEmpty()) QCOMPARE(Control<QSlider>(Config(), "Contrast")->value(), 5);
    // Every file dialog the command showed, save or open, must use the project filter and
    // extension.
    for (const auto& d : f.dialogs.FileDialogs()) {
      QCOMPARE(d.options.filter, QStringLiteral("Проект АРМ ВКС-4250 (*.vkp)|*.vkp"));
      QCOMPARE(d.options.defaultExt, QStringLiteral(".vkp"));
    }
  }

  // A project holds channel 1 and which channel page was in front; loading
  // brings that page to the front and fills channel 1.
  void ChannelTwoPageInFront() {
    TChannelEditor* one = ChannelEditor(Config(), 1);
    one->SetSensor(16);
    one->SetUserSensorType(1);
    one->SetDirectPower(3);
    // Fills k = 0..3 with 0.5, 1.5, 2.5 and 3.5, so DirCoef3 must read "3.5". With direct power 3,
    // the grid has 4 rows after loading.
    for (int k = 0; k <= 3; ++k)
      Field<TCoefficientGrid>(one, "UserDirectPolinomialCoefficients#")->SetValue(k, QString::number(k + 0.5));
    Field<TSpinEdit>(one, "UserDirectRangeLeft#")->setText("-10");
    Field<TSpinEdit>(one, "Channal#SensorNumber")->SetValue(7);
    ChannelEditor(Config(), 2)->SetSensor(6);
    // Index 1 brings channel 2's page to the front. It is saved as ChannalNumber 1.
    Control<QTabWidget>(Config(), "Channal")->setCurrentIndex(1);
    Control<QComboBox>(Config(), "IndicationMode")->setCurrentIndex(3);
    Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->SetObjectName(4, "Печь");
    Control<QDateEdit>(Config(), "DatePicker")->setDate(QDate(2024, 5, 9));
    Control<QTimeEdit>(Config(), "TimePicker")->setTime(QTime(14, 7, 30));
    Control<QCheckBox>(f.window->Measurement, "MUseChannal2")->setChecked(false);
    // SaveProject returns 0 on success and -1 on failure, as FullDiskKeepsTheOldFiles checks.
    QCOMPARE(f.window->SaveProject(Path("two")), 0);

    const TIniFile ini(Path("two"));
    QCOMPARE(ini.ReadInteger("Configuration", "ChannalNumber", -1), 1);
    QCOMPARE(ini.ReadInteger("Configuration", "ChannalSensor", -1), 16);
    QCOMPARE(ini.ReadString("Configuration", "DirCoef3", ""), QStringLiteral("3.5"));
    // The date is written as dd.MM.yyyy and the time as hh:mm:ss.
    QCOMPARE(ini.ReadString("Configuration", "Date", ""), QStringLiteral("09.05.2024"));
    QCOMPARE(ini.ReadString("Configuration", "Time", ""), QStringLiteral("14:07:30"));
    QCOMPARE(ini.ReadString("Connection", "COMPort", ""), QStringLiteral("COM1"));
    QCOMPARE(ini.ReadString("Configuration", "UserObject4", ""), QStringLiteral("Печь"));
    // Keys in the order of the project.
    const QStringList keys = ini.ReadSection("Configuration");
    QCOMPARE(keys.mid(0, 8), QStringList({"Date", "Time", "ArchivationPeriod", "Buzzer", "AutoOff", "IndicationMode",
                                          "Contrast", "UserObject1"}));
    // ChannalNumber must follow UserObject10 directly.
    QCOMPARE(keys.indexOf("ChannalNumber"), keys.indexOf("UserObject10") + 1);
    // Channel 2's sensor and DeviceNumber are not written to the project.
    QVERIFY(!keys.contains("ChannalSensor2") && !keys.contains("DeviceNumber"));

    // Each saved value is disturbed first, so the load has to restore every one of them.
    one->SetDefaults();
    Control<QTabWidget>(Config(), "Channal")->setCurrentIndex(0);
    Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->SetObjectName(4, "x");
    Control<QCheckBox>(f.window->Measurement, "MUseChannal2")->setChecked(true);
    QCOMPARE(f.window->LoadProject(Path("two")), 0);
    QCOMPARE(Control<QTabWidget>(Config(), "Channal")->currentIndex(), 1);
    QCOMPARE(Field<QComboBox>(one, "Channal#Sensor")->currentIndex(), 16);
    QCOMPARE(Field<TCoefficientGrid>(one, "UserDirectPolinomialCoefficients#")->Rows(), 4);
    QCOMPARE(Field<TCoefficientGrid>(one, "UserDirectPolinomialCoefficients#")->Value(3), QStringLiteral("3.5"));
    QCOMPARE(Field<TSpinEdit>(one, "Channal#SensorNumber")->Value(), 7);
    QCOMPARE(Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->ObjectName(4), QStringLiteral("Печь"));
    QCOMPARE(Control<QDateEdit>(Config(), "DatePicker")->date(), QDate(2024, 5, 9));
    QVERIFY(!Control<QCheckBox>(f.window->Measurement, "MUseChannal2")->isChecked());
    // Loading sets fields that would normally mark the project, yet it must leave it unmodified.
    QVERIFY(!Shell().ProjectModified);
  }

  // Keys that the program does not write survive a save; values the
  // program cannot read load their defaults.
  void ForeignKeysAndDefaults() {
    QFile file(Path("foreign"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Exercises CRLF line ends, a section the program does not know, a contrast beyond any int, a
    // sensor that is not a number, a date and time in another format, and an unknown key.
    file.write("[Notes]\r\nAuthor=lab 3\r\n[Configuration]\r\nContrast=99999999999999999999\r\nChannalSensor=x\r\n"
               "Date=5/9/2024\r\nTime=2:07:30 PM\r\nMyKey=kept\r\n");
    file.close();
    QCOMPARE(f.window->LoadProject(Path("foreign")), 0);
    QCOMPARE(Control<QSlider>(Config(), "Contrast")->value(), 6);  // the default 7 at the track bar's end
    // The sensor "x" cannot be read, so the default index 18 is used.
    QCOMPARE(Field<QComboBox>(ChannelEditor(Config(), 1), "Channal#Sensor")->currentIndex(), 18);
    QCOMPARE(Control<QDateEdit>(Config(), "DatePicker")->date(), QDate(2024, 5, 9));
    QCOMPARE(Control<QTimeEdit>(Config(), "TimePicker")->time(), QTime(14, 7, 30));
    // Saving over the same file must keep the foreign section and key, and rewrite the date in
    // dd.MM.yyyy.
    QCOMPARE(f.window->SaveProject(Path("foreign")), 0);
    const TIniFile ini(Path("foreign"));
    QCOMPARE(ini.ReadString("Notes", "Author", ""), QStringLiteral("lab 3"));
    QCOMPARE(ini.ReadString("Configuration", "MyKey", ""), QStringLiteral("kept"));
    QCOMPARE(ini.ReadString("Configuration", "Date", ""), QStringLiteral("09.05.2024"));
  }

  void DamagedFileLoadsDefaults() {
    QFile file(Path("junk"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray junk;
    // A fixed arithmetic sequence rather than random bytes, so any failure repeats exactly.
    for (int i = 0; i < 4096; ++i) junk += char((i * 7919) % 256);
    file.write("[Configuration]\r\nUDPP=11\r\nDirCoef3=\xFF\xFE" + junk);
    file.close();
    QCOMPARE(f.window->LoadProject(Path("junk")), 0);
    // The 11 from the line before the damaged bytes still reaches the power field.
    QCOMPARE(Field<TSpinEdit>(ChannelEditor(Config(), 1), "UserDirectPolinomialPower#")->Value(), 11);
  }

  // A disk that is full (a file size limit stands in for it): the save's
  // box, the old file whole, no temporary file left.
  void FullDiskKeepsTheOldFiles() {
    // Writes the old project and results first, so there are files whose contents must survive the
    // failed saves.
    QCOMPARE(f.window->SaveProject(Path("old")), 0);
    QFile project(Path("old"));
    QVERIFY(project.open(QIODevice::ReadOnly));
    const QByteArray before = project.readAll();
    project.close();
    TMeasurementPage* page = f.window->Measurement;
    QVERIFY(page->SaveResults(Path("results")));
    const QByteArray results = [&] {
      QFile file(Path("results"));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    auto* rows = Control<TMeasurementsModel>(page, "MeasurementsModel");
    // 3000 rows and a new object name make the new files differ from the old ones, and make the
    // results larger than before.
    rows->SetRowCount(3000);
    for (int r = 1; r < 3000; ++r) rows->SetCell(1, r, QString::number(r * 0.5));
    Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->SetObjectName(1, "другое");

    // The file size limit is set to half the old project, so writing either file fails partway.
    // SIGXFSZ is ignored so the oversized write returns an error instead of ending the process.
    // The hard limit is kept so the old limit can be restored.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{static_cast<rlim_t>(before.size() / 2), old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const int saved = f.window->SaveProject(Path("old"));
    // MG1SaveClick takes its file name from the queued dialog answer.
    f.dialogs.QueueFileName(Path("results"));
    page->MG1SaveClick();
    // The limit and signal handler are restored before any QCOMPARE. A failing comparison returns
    // from the function and would otherwise leave them in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(saved, -1);
    QCOMPARE(f.Boxes(), QStringList({"ОШИБКА|Ошибка при сохранении проекта",
                                     "ОШИБКА|Ошибка при сохранении результатов измерения"}));
    QVERIFY(project.open(QIODevice::ReadOnly));
    QCOMPARE(project.readAll(), before);
    QFile file(Path("results"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), results);
    // Only old.vkp and the results must remain. Hidden files count, so a leftover dot-named
    // temporary file would show. "blocked.vkp" is a directory and does not count.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }

  // While the measuring slot is held, Open and New must each refuse with a warning and show no
  // file dialog.
  void OpenRefusedWhileAWorkerRuns() {
    TBusySlot run(Shell().MeasuringThread);  // a run holds the slot
    f.window->TBOpenClick();
    f.window->TBNewClick();
    // The slot is released before the checks, so a failing check cannot leave it held.
    run.Release();
    QCOMPARE(f.dialogs.FileDialogs().size(), 0);
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0].startsWith("ПРЕДУПРЕЖДЕНИЕ|Во время обмена с прибором проект открыть нельзя."));
    QVERIFY(boxes[1].startsWith("ПРЕДУПРЕЖДЕНИЕ|Во время обмена с прибором новый проект создать нельзя."));
  }

  // A change of a stored field marks the project modified; choosing a page does not.
  void StoredFieldsMarkTheProject() {
    // Each change is paired with a name, which QVERIFY2 reports when that change fails to mark the
    // project.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"port", [&] { Control<QComboBox>(f.window->Connection, "COM")->setCurrentIndex(-1); }},
        {"contrast", [&] { Control<QSlider>(Config(), "Contrast")->setValue(4); }},
        {"date", [&] { Control<QDateEdit>(Config(), "DatePicker")->setDate(QDate(2020, 1, 1)); }},
        {"object", [&] { Control<TUserObjectsGroup>(Config(), "UserObjectsGroup")->SetObjectName(2, "новое"); }},
        {"channel 1", [&] { Field<TSpinEdit>(ChannelEditor(Config(), 1), "Channal#Precision")->SetValue(1); }},
        {"channel 2", [&] { Field<TSpinEdit>(ChannelEditor(Config(), 2), "Channal#Averaging")->SetValue(9); }},
        {"measured channels", [&] { Control<QCheckBox>(f.window->Measurement, "MUseChannal1")->setChecked(false); }},
    };
    // The flag is cleared before every change, so each change is proven to mark the project on its
    // own.
    for (const auto& [name, change] : changes) {
      Shell().ProjectModified = false;
      change();
      QVERIFY2(Shell().ProjectModified, name);
    }
    Shell().ProjectModified = false;
    // Switching the channel tab and the main page must not mark the project.
    Control<QTabWidget>(Config(), "Channal")->setCurrentIndex(1);
    f.window->Pages->setCurrentIndex(4);
    QVERIFY(!Shell().ProjectModified);
  }

  // Each row is one shutdown: whether saving on exit is switched on, whether a file is bound, the
  // answer to the question, the dialog's answer when unbound, and whether the window closes and a
  // file was written.
  void ShutdownQuestions_data() {
    QTest::addColumn<bool>("saveOnExit");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("answer");  // -1: no question
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancel") << false << true << int(TMsgAnswer::Cancel) << "" << false << false;
    QTest::newRow("yes unbound cancelled") << false << false << int(TMsgAnswer::Yes) << "" << false << false;
    QTest::newRow("yes bound") << false << true << int(TMsgAnswer::Yes) << "" << true << true;
    QTest::newRow("yes unbound") << false << false << int(TMsgAnswer::Yes) << "chosen" << true << true;
    QTest::newRow("no") << false << true << int(TMsgAnswer::No) << "" << true << false;
    // With saving on exit switched on, no question is asked: a bound project is saved straight
    // away.
    QTest::newRow("on, bound") << true << true << -1 << "" << true << true;
    QTest::newRow("on, unbound") << true << false << -1 << "chosen" << true << true;
    // With saving on exit on, cancelling the dialog still lets the program close, unsaved.
    QTest::newRow("on, unbound cancelled") << true << false << -1 << "" << true << false;
  }
  void ShutdownQuestions() {
    QFETCH(bool, saveOnExit);
    QFETCH(bool, bound);
    QFETCH(int, answer);
    QFETCH(QString, dialog);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    f.preferences->SaveProjectOnExit->setChecked(saveOnExit);
    Shell().ProjectFileName = bound ? Path("bound") : QString();
    Shell().ProjectModified = true;
    if (answer >= 0) f.dialogs.QueueAnswer(TMsgAnswer(answer));
    // A file name is queued only when unbound. For a bound project this test expects no dialog.
    if (!bound) f.dialogs.QueueFileName(Path(dialog));
    // FormCloseQuery answers whether the window may close.
    const bool closed = f.window->FormCloseQuery();
    QCOMPARE(closed, closes);
    const QString target = bound ? Path("bound") : Path(dialog);
    // An empty target (cancelled dialog) can never count as saved.
    QCOMPARE(!target.isEmpty() && QFileInfo::exists(target), saved);
    if (answer >= 0)
      QCOMPARE(f.dialogs.Messages().first().text, QStringLiteral("Сохранить проект перед выходом из программы?"));
    else
      QVERIFY(f.dialogs.Messages().isEmpty());
    // A refused close must keep the port handle open.
    if (!closed) QVERIFY(Shell().ComHandle != nullptr);
  }

  // The last project at start-up: loaded and bound when it exists; a
  // missing one is skipped without a word.
  void LastProjectAtStartUp_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("present") << true;
    QTest::newRow("missing") << false;
  }
  void LastProjectAtStartUp() {
    QFETCH(bool, exists);
    // The same name Path("last") would give.
    const QString path = dir_->filePath("last.vkp");
    if (exists) {
      TIniFile project(path);
      project.WriteInteger("Configuration", "Contrast", 5);
      QVERIFY(project.UpdateFile());
    }
    // The window is rebuilt so that FormShow runs with the settings file written below.
    f.TearDown();
    f.SetUp(false);
    // The settings file of the new program folder names the project.
    TIniFile settings(Shell().ProgramDir + "/VKS4250ARM.ini");
    settings.WriteString("Preferences", "ProjectName", path);
    QVERIFY(settings.UpdateFile());
    f.window->FormShow();
    // The binding is taken from the settings whether or not the file exists. Only the title, and
    // the absence of any box, tell the two rows apart.
    QCOMPARE(Shell().ProjectFileName, path);
    QCOMPARE(f.window->windowTitle(), exists ? QStringLiteral("АРМ ВКС-4250   -   last.vkp")
                                             : QStringLiteral("АРМ ВКС-4250"));
    QVERIFY(!Shell().ProjectModified);
    QVERIFY(f.Boxes().isEmpty());
    if (exists) QCOMPARE(Control<QSlider>(Config(), "Contrast")->value(), 5);
  }
};

// Creates the application and runs every private slot in turn, each with its data rows.
QTEST_MAIN(ProjectTest)
#include "project_test.moc"
