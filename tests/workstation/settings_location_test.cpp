// SPDX-License-Identifier: GPL-3.0-or-later
// Which settings file the program reads and writes: the one beside the
// program whenever there is one (installed program or not), written back
// there when its folder can be written, else into a copy in the user's
// folder that is read from then on; without one, the user's folder.
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/capability.h>

#include <QDir>
#include <QFile>
#include <QTabWidget>

#include "config/channel_presets.h"
#include "config/configuration_page.h"
#include "platform/ini_file.h"
#include "controls.h"
#include "window_fixture.h"

namespace {

// A folder nobody may write while the object lives. The tests run as root
// in CI, and root writes anywhere: this thread gives up that power meanwhile.
class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(const QString& path) : path_(path) {
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::ExeOther);
    if (geteuid() == 0) SetOverride(false);
  }
  ~TReadOnlyFolder() {
    if (geteuid() == 0) SetOverride(true);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

 private:
  static void SetOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &header, data);
    if (on)
      data[0].effective |= 1u << CAP_DAC_OVERRIDE;
    else
      data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    syscall(SYS_capset, &header, data);
  }
  QString path_;
};

}  // namespace

class SettingsLocationTest : public QObject {
  Q_OBJECT
  TWindowFixture f;
  std::unique_ptr<QTemporaryDir> config;

  // The program's folder: bin in a tree of its own, so that the tree can
  // also hold the shared files of an installed program.
  std::unique_ptr<QTemporaryDir> tree;
  QString ProgramDir() const { return tree->filePath("bin"); }
  QString Beside() const { return ProgramDir() + "/VKS4250ARM.ini"; }
  QString InUserFolder() const { return config->path() + "/VKS4250ARM/VKS4250ARM.ini"; }

  // A file of another computer: a page, a port and a preset.
  void CopyFileBeside() {
    TIniFile ini(Beside());
    ini.WriteInteger("Program", "Page", 4);
    ini.WriteString("Program", "LastDir", "/srv/results");
    ini.WriteInteger("ChannalPreferences", "___Current", -1);
    ini.WriteInteger("ChannalPreferences", "Печь 1", 0);
    ini.WriteInteger("Печь 1", "ChannalSensor", 7);
    QVERIFY(ini.UpdateFile());
  }

  // The program folder of an installed program: share/vks4250 beside it.
  void MakeInstalled() { QVERIFY(QDir(tree->path()).mkpath("share/vks4250")); }

  // Starts the window, checks what it read, and closes it.
  void StartAndClose(int page, const QString& lastDir) {
    TMainWindow& w = *f.window;
    w.FormShow();
    QCOMPARE(w.Pages->currentIndex(), page);
    QCOMPARE(Shell().LastDir, lastDir);
    w.Pages->setCurrentIndex(2);
    QVERIFY(w.FormCloseQuery());
  }

  void Restart() {
    f.NewWindow();
  }

 private slots:
  void init() {
    config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
    tree = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(tree->path()).mkpath("bin"));
    f.SetUp(false);
    Shell().ProgramDir = ProgramDir();
  }
  void cleanup() {
    f.TearDown();
    qunsetenv("XDG_CONFIG_HOME");
    config.reset();
    tree.reset();
  }

  // Beside an installed program, in a folder it may write: read, and written
  // back there.
  void BesideAnInstalledProgram() {
    MakeInstalled();
    CopyFileBeside();
    StartAndClose(4, "/srv/results");
    QCOMPARE(Control<TChannelPresets>(f.window->Configuration, "ChannalPreferencesGroup")->Names(),
             QStringList{"Печь 1"});
    QCOMPARE(TIniFile(Beside()).ReadInteger("Program", "Page", -1), 2);
    QVERIFY(!QFile::exists(InUserFolder()));
  }

  // Beside a program whose folder cannot be written: read there; the first
  // save goes to the user's folder, the whole file with the changes, and the
  // next start reads that copy.
  void BesideInAFolderNobodyMayWrite() {
    CopyFileBeside();
    {
      TReadOnlyFolder readOnly(ProgramDir());
      StartAndClose(4, "/srv/results");
      QCOMPARE(TIniFile(Beside()).ReadInteger("Program", "Page", -1), 4);
      const TIniFile copy(InUserFolder());
      QCOMPARE(copy.ReadInteger("Program", "Page", -1), 2);
      QCOMPARE(copy.ReadInteger("Печь 1", "ChannalSensor", -1), 7);

      Restart();
      StartAndClose(2, "/srv/results");
      // A preset saved at work goes to the copy as well.
      Restart();
      f.window->FormShow();
      auto* presets = Control<TChannelPresets>(f.window->Configuration, "ChannalPreferencesGroup");
      Control<QComboBox>(presets, "ChannalPreferenses")->setEditText("Печь 2");
      presets->SaveChannalPreferencesClick();
      QVERIFY(f.Boxes().isEmpty());
      QVERIFY(f.window->FormCloseQuery());
    }
    QCOMPARE(TIniFile(InUserFolder()).ReadSection("ChannalPreferences"),
             QStringList({"___Current", "Печь 1", "Печь 2"}));
    QVERIFY(!TIniFile(Beside()).SectionExists("Печь 2"));
  }

  // No file beside the program: an installed program, or one whose folder
  // cannot be written, keeps it in the user's folder.
  void NoFileBeside_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << true;
    QTest::newRow("folder nobody may write") << false;
  }

  void NoFileBeside() {
    QFETCH(bool, installed);
    if (installed) MakeInstalled();
    std::unique_ptr<TReadOnlyFolder> readOnly;
    if (!installed) readOnly = std::make_unique<TReadOnlyFolder>(ProgramDir());
    TMainWindow& w = *f.window;
    QCOMPARE(w.SettingsFileName(), InUserFolder());
    StartAndClose(0, QString());
    QCOMPARE(TIniFile(InUserFolder()).ReadInteger("Program", "Page", -1), 2);
    QVERIFY(!QFile::exists(Beside()));
    Restart();
    StartAndClose(2, QString());
  }
};

QTEST_MAIN(SettingsLocationTest)
#include "settings_location_test.moc"
