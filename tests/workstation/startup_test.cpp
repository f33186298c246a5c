// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, shutdown, the settings file and the preferences dialog.
#include <QCheckBox>
#include <QFile>
#include <QTabWidget>
#include <QTimer>

#include "controls.h"
#include "history/history_store.h"
#include "platform/ini_file.h"
#include "platform/open_seam.h"
#include "window_fixture.h"

class StartupTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

 private slots:
  void init() { f.SetUp(false); }
  void cleanup() { f.TearDown(); }

  void FirstStartAndShutdown() {
    TMainWindow& w = *f.window;
    w.FormShow();
    // No settings file: the defaults.
    QCOMPARE(w.size(), QSize(800, 600));
    QCOMPARE(w.Pages->currentIndex(), 0);
    QCOMPARE(Control<QComboBox>(w.Connection, "COM")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(Control<QComboBox>(w.Connection, "SearchCOMStart")->currentIndex(), 0);
    QCOMPARE(w.Panel(0), QStringLiteral("Есть связь"));
    QVERIFY(f.Boxes().isEmpty());
    QVERIFY(!Shell().ProjectModified);
    QVERIFY(f.preferences->ReadArchive->isChecked());
    QVERIFY(f.preferences->RecoverArchive->isEnabled());
    QCOMPARE(f.Requests(), QStringList({"0:", "11:263;0;1;1"}));

    // Shown afterwards, or started again, the window does not start up a
    // second time (a second port object would lose the first).
    const LW_HANDLE port = Shell().ComHandle;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    w.FormShow();
    QCOMPARE(Shell().ComHandle, port);
    QCOMPARE(f.Requests(), QStringList({"0:", "11:263;0;1;1"}));

    w.Pages->setCurrentIndex(3);
    f.simulator().ClearRequests();
    QVERIFY(w.FormCloseQuery());
    QCOMPARE(f.Requests(), QStringList{"11:263;0;1;200"});
    QCOMPARE(Shell().ComHandle, nullptr);
    const TIniFile ini(f.program().path() + "/VKS4250ARM.ini");
    QCOMPARE(ini.ReadInteger("Program", "Page", -1), 3);
    QCOMPARE(ini.ReadInteger("Connection", "COM", -1), 0);
    QCOMPARE(ini.ReadString("Preferences", "OpenLastProject", ""), QStringLiteral("1"));
    QVERIFY(ini.ValueExists("Preferences", "ProjectName"));
  }

  // The file the program writes holds every key, in the order in which
  // start-up reads them.
  void SettingsFileKeysInOrder() {
    TMainWindow& w = *f.window;
    w.FormShow();
    QVERIFY(w.FormCloseQuery());
    const TIniFile ini(f.program().path() + "/VKS4250ARM.ini");
    QCOMPARE(ini.ReadSections(), QStringList({"Program", "Configuration", "ChannalPreferences", "Connection",
                                              "Measurement", "Preferences", "History"}));
    QCOMPARE(ini.ReadSection("Program"), QStringList({"Top", "Left", "Height", "Width", "Page", "LastDir"}));
    QStringList configuration = {"Date", "Time", "ArchivationPeriod", "Buzzer", "DeviceNumber", "AutoOff",
                                 "Contrast", "Indication", "Channel"};
    for (const QString n : {"1", "2"}) {
      configuration << "Sensor" + n << "Averaging" + n << "Precision" + n << "SensorNumber" + n
                    << "UserSensorType" + n << "UDPP" + n << "UIPP" + n << "UDRL" + n << "UDRR" + n << "UIRL" + n
                    << "UIRR" + n << "UDPC" + n + "0" << "UDPC" + n + "1" << "UIPC" + n + "0" << "UIPC" + n + "1";
    }
    for (int n = 1; n <= 10; ++n) configuration << QStringLiteral("UserObject%1").arg(n);
    QCOMPARE(ini.ReadSection("Configuration"), configuration);
    QCOMPARE(ini.ReadSection("ChannalPreferences"), QStringList{"___Current"});
    QCOMPARE(ini.ReadInteger("ChannalPreferences", "___Current", 0), -1);
    QCOMPARE(ini.ReadSection("Connection"), QStringList({"COM", "StartCOM", "FinishCOM"}));
    QCOMPARE(ini.ReadSection("Measurement"), QStringList({"UseCh1", "UseCh2"}));
    QCOMPARE(ini.ReadSection("Preferences"), QStringList({"ReadArchive", "RecoverArchive", "SaveProjectOnExit",
                                                          "OpenLastProject", "ProjectName"}));
    // The defaults of a first start.
    QCOMPARE(ini.ReadString("Configuration", "Sensor1", ""), QStringLiteral("18"));
    QCOMPARE(ini.ReadString("Configuration", "UserObject3", ""), QStringLiteral("ОБПЛ_2"));
    QCOMPARE(ini.ReadString("Configuration", "Contrast", ""), QStringLiteral("6"));  // 8 at the track bar's end
    QCOMPARE(ini.ReadString("Measurement", "UseCh2", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("Program", "LastDir", "x"), QString());
    // The history of archive records: on, in the local file.
    QCOMPARE(ini.ReadSection("History"), QStringList({"SaveArchive", "Database", "Operator", "Laboratory"}));
    QCOMPARE(ini.ReadString("History", "SaveArchive", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("History", "Database", "x"), QString());
    QCOMPARE(ini.ReadString("History", "Operator", "x"), QString());

    // Turned off and pointed at a server, it is so after a restart.
    f.TearDown();
    f.SetUp(false);
    {
      TIniFile edit(f.program().path() + "/VKS4250ARM.ini");
      edit.WriteBool("History", "SaveArchive", false);
      edit.WriteString("History", "Database", "lab");
      edit.WriteString("History", "Operator", "Иванова О. П.");
      edit.UpdateFile();
    }
    f.window->FormShow();
    QVERIFY(!f.preferences->SaveArchiveToHistory->isChecked());
    QCOMPARE(f.window->HistoryPreferences().database, QStringLiteral("lab"));
    QCOMPARE(f.window->HistoryPreferences().operatorName, QStringLiteral("Иванова О. П."));
    QCOMPARE(f.window->HistoryPreferences().save, false);
  }

  void NoPorts() {
    // An empty ports folder: only the machine's own serial devices remain.
    QTemporaryDir empty;
    setenv("LINKWIRE_PORTS_DIR", empty.path().toLocal8Bit().constData(), 1);
    TMainWindow& w = *f.window;
    w.FormShow();
    QCOMPARE(Control<QComboBox>(w.Connection, "SearchCOMStart")->count(), Control<QComboBox>(w.Connection, "COM")->count());
    QCOMPARE(Control<QComboBox>(w.Connection, "SearchCOMFinish")->count(), Control<QComboBox>(w.Connection, "COM")->count());
    if (Control<QComboBox>(w.Connection, "COM")->count() == 0) {
      QCOMPARE(Control<QComboBox>(w.Connection, "COM")->currentIndex(), -1);
      QCOMPARE(Control<QComboBox>(w.Connection, "SearchCOMStart")->currentIndex(), -1);
    }
    QCOMPARE(w.Panel(0), QStringLiteral("Нет связи!"));
    QVERIFY(f.Boxes().isEmpty());
    // Shutdown still tries its closing write, and frees the port object.
    QVERIFY(w.FormCloseQuery());
    QCOMPARE(Shell().ComHandle, nullptr);
  }

  // The guide opens through the desktop when it lies beside the program or
  // among an installed program's shared files; a missing one is ignored.
  void HelpGuide() {
    TRecordingOpenSeam opened;
    TOpenSeamScope scope(opened);
    QTemporaryDir tree;  // an installed program's folders: bin and share
    QDir(tree.path()).mkpath("bin");
    QDir(tree.path()).mkpath("share/vks4250/help");
    const QString programDir = Shell().ProgramDir;
    Shell().ProgramDir = tree.filePath("bin");
    f.window->MMHelpHelpClick();
    const QString installed = tree.filePath("share/vks4250/help/VKS4250ARM.html");
    const QString beside = tree.filePath("bin/VKS4250ARM.html");
    QFile(installed).open(QIODevice::WriteOnly);
    f.window->MMHelpHelpClick();
    QFile(beside).open(QIODevice::WriteOnly);
    f.window->MMHelpHelpClick();
    Shell().ProgramDir = programDir;
    QCOMPARE(opened.Requests(), QList<QUrl>({QUrl::fromLocalFile(installed), QUrl::fromLocalFile(beside)}));
  }

  void SettingsAreRestored() {
    {
      TIniFile ini(f.program().path() + "/VKS4250ARM.ini");
      ini.WriteInteger("Program", "Page", 5);
      ini.WriteInteger("Program", "Width", 1000);
      ini.WriteString("Program", "LastDir", "/tmp/results");
      ini.WriteInteger("Connection", "COM", 7);  // beyond the ports found
      ini.WriteBool("Preferences", "ReadArchive", false);
      ini.WriteBool("Preferences", "OpenLastProject", false);
      ini.WriteString("Preferences", "ProjectName", "/tmp/gone.vkp");
      ini.WriteString("Unknown", "Key", "kept");
      QVERIFY(ini.UpdateFile());
    }
    TMainWindow& w = *f.window;
    w.FormShow();
    QCOMPARE(w.Pages->currentIndex(), 5);
    QCOMPARE(w.width(), 1000);
    QCOMPARE(Shell().LastDir, QStringLiteral("/tmp/results"));
    QCOMPARE(Control<QComboBox>(w.Connection, "COM")->currentIndex(), -1);
    QVERIFY(!f.preferences->ReadArchive->isChecked());
    QVERIFY(f.preferences->RecoverArchive->isChecked());
    QVERIFY(!f.preferences->RecoverArchive->isEnabled());
    QCOMPARE(Shell().ProjectFileName, QString());  // ignored without OpenLastProject
    // No port chosen: the link check fails to open, silently.
    QVERIFY(f.Boxes().isEmpty());
    QVERIFY(w.FormCloseQuery());
    const TIniFile ini(f.program().path() + "/VKS4250ARM.ini");
    QCOMPARE(ini.ReadString("Unknown", "Key", ""), QStringLiteral("kept"));
    QCOMPARE(ini.ReadString("Program", "LastDir", ""), QStringLiteral("/tmp/results"));
    QCOMPARE(ini.ReadString("Preferences", "ProjectName", "x"), QString());
  }

  void UnwritableProgramFolderUsesTheConfigFolder() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    Shell().ProgramDir = "/proc";  // a folder nobody may write
    TMainWindow& w = *f.window;
    QCOMPARE(w.SettingsFileName(), config.path() + "/VKS4250ARM/VKS4250ARM.ini");
    w.FormShow();
    QVERIFY(w.FormCloseQuery());
    QVERIFY(QFile::exists(config.path() + "/VKS4250ARM/VKS4250ARM.ini"));
    qunsetenv("XDG_CONFIG_HOME");
  }

  void ShutdownWaitsForAWorker() {
    TMainWindow& w = *f.window;
    w.FormShow();
    // A search on a silent instrument is under way when the program closes.
    f.simulator().SetSilent(true);
    w.Connection->StartSearchClick();
    QVERIFY(Shell().SearchThread.Busy());
    QVERIFY(w.FormCloseQuery());
    QVERIFY(!Shell().SearchThread.Busy());
    QCOMPARE(TWorker::RunningCount(), 0);
  }

  void PreferencesCancelPutsTicksBack() {
    TPreferencesWindow& p = *f.preferences;
    p.ReadArchive->setChecked(true);
    p.RecoverArchive->setChecked(true);
    p.OpenLastProject->setChecked(false);
    p.SaveProjectOnExit->setChecked(true);
    QTimer::singleShot(0, [&] {
      p.ReadArchive->setChecked(false);
      p.OpenLastProject->setChecked(true);
      QVERIFY(!p.RecoverArchive->isEnabled());
      p.reject();
    });
    p.Run();
    QVERIFY(p.ReadArchive->isChecked());
    QVERIFY(p.RecoverArchive->isEnabled());
    QVERIFY(p.RecoverArchive->isChecked());
    QVERIFY(!p.OpenLastProject->isChecked());
  }

  // The history's place takes a PostgreSQL service's name, never a
  // connection text with a password: OK refuses it as vks4250 --database
  // does, and the dialog stays open until a name is given.
  void PreferencesRefuseAPasswordForTheHistory() {
    TPreferencesWindow& p = *f.preferences;
    const QString connection = QStringLiteral("host=lab.local user=desk password=secret");
    History::TLocation location;
    QString refusal;
    QVERIFY(!History::LocationOf(connection, &location, &refusal));
    bool openAfterRefusal = false;
    QTimer::singleShot(0, [&] {
      p.HistoryDatabase->setText(connection);
      p.OkBtn->click();
      openAfterRefusal = p.isVisible() && p.HistoryDatabase->selectedText() == connection;
      p.HistoryDatabase->setText(QStringLiteral("lab"));
      p.OkBtn->click();
      if (p.isVisible()) p.reject();
    });
    p.Run();
    QVERIFY(openAfterRefusal);
    QCOMPARE(f.Boxes(), QStringList{QStringLiteral("ПРЕДУПРЕЖДЕНИЕ|") + refusal});
    QCOMPARE(p.result(), int(QDialog::Accepted));
    QCOMPARE(p.HistoryDatabase->text(), QStringLiteral("lab"));
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
