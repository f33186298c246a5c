// SPDX-License-Identifier: GPL-3.0-or-later
// TMainWindow: the frame of the program. It builds the toolbar, the main
// menu, the six tab pages and the status bar, wires the pages, and runs the
// shell's own handlers: start-up and shutdown (startup.cpp), the settings
// file (settings_file.cpp), preferences, help and About
// (shell_commands.cpp). Each page's controls and handlers live in the
// folder of its subsystem; the pages reach the window only through
// TStation, which the window implements here.
#pragma once

#include <QPointer>
#include <QMainWindow>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "exchange/lock_controls.h"
#include "exchange/station.h"
#include "review/limit_editor.h"

class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class TAboutBox;
class TAdjustmentPage;
class TArchivePage;
class TCalibrationPage;
class TConfigurationPage;
class TConnectionPage;
class TLoaderWindow;
class TMeasurementPage;
class TPreferencesWindow;
class THistoryWindow;
class TReportDialog;

class TMainWindow : public QMainWindow, public TStation {
  Q_OBJECT

 public:
  explicit TMainWindow(QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The forms that start-up creates after the main window.
  void SetForms(TLoaderWindow* loader, TAboutBox* about, TPreferencesWindow* preferences);

  // --- TStation
  void SetPanel(int panel, const QString& text) override;
  QString Panel(int panel) const override;
  void SetLinkUp(bool up) override;
  bool LinkUp() const override { return linkUp_.load(); }
  void CheckLinkClick(QObject* sender) override;
  QString PortName() const override;
  int32_t ExchangeResult() const override { return exchangeResult_.load(); }
  void SetExchangeResult(int32_t code) override { exchangeResult_.store(code); }
  void LockControls() override;
  void UnlockControls() override;
  void ProjectChange() override;
  TFileDialogOptions SaveDialog(const QString& filter, const QString& defaultExt) const override;
  TFileDialogOptions OpenDialog(const QString& filter, const QString& defaultExt) const override;
  QWidget* Window() override { return this; }
  TClearingPreferences ClearingPreferences() const override;
  THistoryPreferences HistoryPreferences() const override;
  void SetDeviceNumberRead(const QString& port, int number) override;
  int DeviceNumberRead(const QString& port) const override;
  QString SettingsFolder() const override;
  void AlarmTransition(const QString& text, bool raised) override;
  void LimitsNotice(const QString& text) override;
  void EditLimits(const QString& object, int instrument, int channel) override;
  // "Границы...": the limit editor for what the page in front shows (the
  // archive's current object, else this instrument's channel 1).
  void MMFileLimitsClick();
  TLimitEditor* LimitEditor() const { return limitEditor_; }
  // "Отчёт...": the period report dialog (report_commands.cpp), of the
  // archive's current object when the archive page is in front.
  void MMFileReportClick();
  TReportDialog* ReportDialog() const { return reportDialog_; }

  // The alarms of the limits not yet acknowledged, from the history: the
  // status bar's button says how many and opens them (alarm_banner.cpp).
  void RefreshAlarmBanner();
  QPushButton* AlarmBanner = nullptr;

  // The exchange controls in the order of locking.
  std::vector<QWidget*> ExchangeControls() const { return exchangeControls_.Controls(); }

  // Caption: "АРМ ВКС-4250", or with the bound project's file name.
  void UpdateCaption();

  // The window's place and size as the settings file keeps them: the outer
  // frame's left and top, and its outer width and height, never smaller
  // than 800 x 600. The window manager's frame is known only once the window
  // is on the screen (and may change); until then the window has none, and
  // when it comes the inner area gives way so that the outer size stays.
  QRect FrameRect() const { return frameGeometry(); }
  void SetFrameRect(const QRect& frame);
  static constexpr QSize kMinimumOuterSize{800, 600};

  // Start-up and shutdown.
  void FormShow();
  bool Started() const { return started_; }
  // The pause while the splash window shows its first step (tests shorten it).
  void SetStartupPause(int ms) { startupPauseMs_ = ms; }
  bool FormCloseQuery();
  void MMFileExitClick();

  // Settings file "VKS4250ARM.ini": the one read now (settings_file.cpp
  // says which, beside the program or in the user's folder).
  QString SettingsFileName() const;
  void ReadSettings();
  void WriteSettings();

  // Project files (project_file.cpp): 0 on success, -1 on failure (the
  // failure's box shown by Load and Save).
  int ResetProject();
  int LoadProject(const QString& fileName);
  int SaveProject(const QString& fileName);
  // The project commands (project_commands.cpp).
  void TBNewClick();
  void TBOpenClick();
  void TBSaveClick();
  void MMFileSaveAsClick();
  void TBCloseClick();

  // Shell commands.
  void TBPreferencesClick();
  void MMHelpHelpClick();
  void MMHelpAboutClick();
  // "История архива...": the history window, made at its first showing.
  void MMFileHistoryClick();
  THistoryWindow* HistoryWindow() const { return historyWindow_; }

  // The pages, in the order of their tabs.
  QTabWidget* Pages = nullptr;
  TConnectionPage* Connection = nullptr;
  TCalibrationPage* Calibration = nullptr;
  TAdjustmentPage* Adjustment = nullptr;
  TConfigurationPage* Configuration = nullptr;
  TMeasurementPage* Measurement = nullptr;
  TArchivePage* Archive = nullptr;
  QToolBar* ToolBar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Enter that no control took: the front page's default button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildActions();
  // The project's question (Yes, No, Cancel) when it is modified; No when
  // it is not.
  TMsgAnswer AskToSaveProject(const QString& question);
  // The save dialog for projects; empty when cancelled.
  QString AskForProjectFile();
  // The save dialog, then the project saved to the file chosen (which
  // becomes ProjectFileName); false when cancelled or not saved.
  bool SaveToAskedFile();
  // The question, and the save when the answer is Yes; true when the
  // command may go on (saved, not wanted, or nothing to save).
  bool ProjectSavedOrLeft(const QString& question);
  // ProjectFileName and the caption; an empty name unbinds.
  void BindProject(const QString& fileName);
  // True, after a warning, while a device operation uses the fields.
  bool ProjectFieldsBusy(const QString& refusal);
  // The shutdown's questions and saves; false keeps the program running.
  bool SaveProjectBeforeExit();
  void BuildPages();
  void BuildStatusBar();
  void BuildAlarmBanner();
  // The frame's width on each side, as the window manager gives it now.
  QMargins FrameMargins() const;
  // The frame asked for, in the frame's widths of now.
  void ApplyFrame();
  // Applies the frame asked for once the window is framed, and keeps the
  // smallest outer size when the frame's widths change.
  void FitFrame();
  // The settings file saved next (settings_file.cpp).
  QString SettingsFileForSaving() const;

  std::array<QLabel*, 3> panels_{};
  std::atomic<bool> linkUp_{false};
  std::atomic<int32_t> exchangeResult_{0};
  TExchangeControls exchangeControls_;
  TLoaderWindow* loader_ = nullptr;
  TAboutBox* about_ = nullptr;
  TPreferencesWindow* preferences_ = nullptr;
  // FormShow has begun (it runs once, whoever calls it first); started_
  // when it has ended.
  bool startupBegun_ = false;
  bool closing_ = false;
  bool started_ = false;
  int startupPauseMs_ = 1000;
  // The frame asked for until the window manager has framed the window,
  // and the frame's widths the window was last fitted to.
  std::optional<QRect> wantedFrame_;
  QMargins frame_;
  bool frameWatched_ = false;
  bool exposed_ = false;
  // The device number read in this run, and its port.
  mutable std::mutex deviceMutex_;
  QString devicePort_;
  int deviceNumber_ = 0;
  THistoryWindow* historyWindow_ = nullptr;
  QPointer<TLimitEditor> limitEditor_;  // while it shows
  TReportDialog* reportDialog_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;  // made at the first alarm, where the desktop has a tray
};
