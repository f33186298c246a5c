// TMainWindow: the frame of the program. The toolbar, the main menu, the six
// tab pages, the status bar and the handlers of the shell live here; each
// page's controls and handlers are built and kept in the folder of their
// subsystem (exchange/, config/, measure/, archive/).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <vector>

#include "platform/dialogs.h"

class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TTabSet;
class TConfigurationPage;
class TCalibrationPage;
class TAdjustmentPage;
class TMeasurementPage;
class QTabWidget;
class QToolBar;
class TSpinEdit;
class TIniFile;
class TLoaderWindow;
class TAboutBox;
class TPreferencesWindow;

class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainWindow(QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The forms that start-up creates after the main window.
  void SetForms(TLoaderWindow* loader, TAboutBox* about, TPreferencesWindow* preferences);
  TPreferencesWindow* PreferencesWindow() const { return preferences_; }

  // Status bar panels 0 (link), 1 (exchange) and 2 (action). Safe from any
  // thread: the change is handed to the user-interface thread.
  void SetPanel(int panel, const QString& text);
  QString Panel(int panel) const;

  // Caption: "АРМ ВКС-4250", or with the bound project's file name.
  void UpdateCaption();
  void ProjectChange();

  // The link check; `sender` is the pressed button or nullptr (silent).
  void CheckLinkClick(QObject* sender);

  // The exchange controls, disabled while a device worker runs.
  void LockControls();
  void UnlockControls();
  const std::vector<QWidget*>& ExchangeControls() const { return exchangeControls_; }

  // The shared file dialogs of projects and results files. Before every use
  // the caller sets the filter and the default extension; the initial folder
  // is LastDir and the file name starts empty.
  TFileDialogOptions SaveDialog(const QString& filter, const QString& defaultExt) const;
  TFileDialogOptions OpenDialog(const QString& filter, const QString& defaultExt) const;

  // The port chosen for every operation (text of `COM`).
  QString PortName() const;

  // Start-up and shutdown.
  void FormShow();
  bool Started() const { return started_; }
  // The pause while the splash window shows its first step (tests shorten it).
  void SetStartupPause(int ms) { startupPauseMs_ = ms; }
  // Steps of "Подготовка к запуску..." that the pages add (table headers).
  void AddStartupStep(std::function<void()> step) { startupSteps_.push_back(std::move(step)); }
  bool FormCloseQuery();
  void MMFileExitClick();

  // Settings file "VKS4250ARM.ini".
  QString SettingsFileName() const;
  void ReadSettings();
  void WriteSettings();
  // The pages' own keys: `settings` ones come after the section "Program"
  // (configuration and presets), `late` ones after "Connection"
  // (measurement), in the file's order.
  using SettingsReader = std::function<void(const TIniFile&)>;
  using SettingsWriter = std::function<void(TIniFile&)>;
  void AddSettings(SettingsReader read, SettingsWriter write, bool late = false) {
    (late ? lateSettingsReaders_ : settingsReaders_).push_back(std::move(read));
    (late ? lateSettingsWriters_ : settingsWriters_).push_back(std::move(write));
  }

  // Search.
  void StartSearchClick();
  void StopSearchClick();
  void DevicesSelect();

  // Shell commands.
  void TBPreferencesClick();
  void MMHelpHelpClick();
  void MMHelpAboutClick();

  // Controls of the connection page.
  QComboBox* COM = nullptr;
  QPushButton* CheckLink = nullptr;
  QComboBox* SearchCOMStart = nullptr;
  QComboBox* SearchCOMFinish = nullptr;
  QPushButton* StartSearch = nullptr;
  QPushButton* StopSearch = nullptr;
  QComboBox* Devices = nullptr;
  QProgressBar* Progress = nullptr;

  // The calibration tab sets decide whether their controls unlock.
  TTabSet* CMeasurementTabs1 = nullptr;
  TTabSet* CMeasurementTabs2 = nullptr;

  QTabWidget* Pages = nullptr;
  TConfigurationPage* Configuration = nullptr;
  TCalibrationPage* Calibration = nullptr;
  TAdjustmentPage* Adjustment = nullptr;
  TMeasurementPage* Measurement = nullptr;
  QToolBar* ToolBar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildActions();
  void BuildPages();
  void BuildStatusBar();
  QWidget* BuildConnectionPage();
  // Pages of the later subsystems: their exchange controls exist so that the
  // lock order is complete.
  void BuildPendingPages(QWidget* archive);
  QPushButton* AddButton(QWidget* page, const char* name, const QString& caption);

  std::array<QLabel*, 3> panels_{};
  std::vector<QWidget*> exchangeControls_;
  std::vector<QWidget*> calibration1_;
  std::vector<QWidget*> calibration2_;
  TLoaderWindow* loader_ = nullptr;
  TAboutBox* about_ = nullptr;
  TPreferencesWindow* preferences_ = nullptr;
  bool shown_ = false;
  bool closing_ = false;
  bool started_ = false;
  int startupPauseMs_ = 1000;
  std::vector<std::function<void()>> startupSteps_;
  std::vector<SettingsReader> settingsReaders_, lateSettingsReaders_;
  std::vector<SettingsWriter> settingsWriters_, lateSettingsWriters_;
};

// The one main window of the run (nullptr before it exists).
TMainWindow* MainWindow();
