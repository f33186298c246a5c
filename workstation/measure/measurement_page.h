// SPDX-License-Identifier: GPL-3.0-or-later
// The page "   Измерение   ": one or both channels measured over and over
// until the operator stops (TMeasuringThread), a numbered row per cycle in
// the table `Measurements`, a point per value on the channel's chart, five
// statistics per channel, and the results files (".vkm") that keep the
// table and the statistics.
//
// Layout (MeasurementResize): on the left the channel boxes, the start and
// stop button and the table down to the bottom; on the right two rows that
// share the page's height, each a channel's statistics and its chart, the
// charts stretching to the right edge.
#pragma once

#include "history/live_limits.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "exchange/lock_controls.h"

#include "instrument/measurement_numbers.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TLongTableView;
class TCurrentRow;
class TChartView;
class TIniFile;
class TStation;
class TMeasurementsModel;
class TRunJournal;

class TMeasurementPage : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasurementPage(TStation& station, QWidget* parent = nullptr);
  // Rows the history has not taken within a few seconds are kept for the
  // next start (run_journal.h).
  ~TMeasurementPage() override;

  // The page's runs go into the measurement journal through this writer.
  TRunJournal& Journal() { return *journal_; }

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The channel boxes "канал 1" and "канал 2" of the group "Параметры": the
  // channels a run measures. Projects keep them.
  bool ChannelUsed(int channel) const;
  void SetChannelUsed(int channel, bool used);

  // Buttons `StartMeasurement` and `StopMeasurement`.
  void StartMeasurementClick();
  void StopMeasurementClick();
  // Enter on the page in front, the focus in no control that takes it:
  // StartMeasurement is the window's default button and is pressed when it
  // shows and may be used (not while a run shows StopMeasurement in its
  // place). False when nothing was pressed.
  bool PressDefaultButton();
  // Results files: the chart toolbars' save buttons and the menu "Измерение".
  void MG1SaveClick();
  void MMMeasurementLoadClick();
  // The same without dialogs and boxes; false on any failure.
  bool SaveResults(const QString& fileName) const;
  bool LoadResults(const QString& fileName);

  // One data row left, its cells empty, the ten statistics "0". Charts and
  // headers stay as they are.
  void ClearMeasurementView();
  // Start-up: headers "№", "Канал 1", "Канал 2" and the column widths.
  void SetTableHeaders();
  // The page's geometry from its size.
  void MeasurementResize();
  // Section "Measurement" of the settings file.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

  // --- The run's steps on the user-interface thread; TMeasuringThread hands
  // each over and waits for it. The opening and closing steps come after
  // LockControls and UnlockControls.
  void OpeningStep();
  void ClosingStep();
  void SetGraphTitle(int channel, const QString& title);
  void SetColumnHeader(int channel, const QString& header);
  // The limits judging the channel in this run, as lines on its chart
  // (none: no lines).
  void SetLimitLines(int channel, std::optional<double> low, std::optional<double> high);
  // The page's live limits (history/live_limits.h) for the history at
  // `location` and the port: made anew when either changed. Their alarms
  // are stored from a thread of their own, which outlives the runs.
  History::TLiveLimits& LiveLimits(const History::TLocation& location, const QString& port);
  History::TLiveLimits* LiveLimits() const { return liveLimits_.get(); }
  // The lines and marks of the sets that judge the channels now (none: the
  // channel's taken away).
  void ShowJudgedLimits();
  // From the live limits' serving thread: the sets were read (the lines and
  // marks follow), and what the window is to tell of them (empty: nothing).
  // The news crosses under a lock of the page's; Qt carries only the call
  // that takes it. Any thread.
  void LimitsNews(const QString& notice);
  // Both charts emptied and back to automatic scaling, the view cleared, the
  // statistics of the run reset.
  void BeginRun();
  // One answer of `channel` (1 or 2) in table row `row`: a value in
  // ten-thousandths, or a gap (nullopt, the instrument had no value). The
  // row's owner (the first channel of the cycle) makes the row.
  void AddSample(int channel, int row, bool ownsRow, std::optional<qint64> units);

  // The pauses of a run: before the first cycle and after every cycle. The
  // program's are 2000 and 950 ms; tests shorten them.
  void SetRunPauses(int startPauseMs, int periodMs);
  int StartPause() const { return startPauseMs_; }
  int Period() const { return periodMs_; }

  // A chart's title before its channel's sensor is known.
  static QString PlainGraphTitle(int channel);
  // The text of a channel without a value.
  static inline const QString kGapText = QStringLiteral("---.---");

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void TakeLimitsNews();

 private:
  // A channel's controls: its box in "Параметры" (MUseChannal1), its group
  // of statistics (Channal1Group: MCurrent1, MAverage1, MMin1, MMax1,
  // MDelta1) and its chart (MeasurementGraph1, with the toolbar ToolBar1).
  struct TChannelView {
    QCheckBox* use = nullptr;
    QGroupBox* group = nullptr;
    QLineEdit* current = nullptr;
    QLineEdit* average = nullptr;
    QLineEdit* minimum = nullptr;
    QLineEdit* maximum = nullptr;
    QLineEdit* delta = nullptr;
    TChartView* chart = nullptr;
    TChannelStatistics statistics;
  };

  QGroupBox* BuildStatistics(int channel);
  void BuildChart(int channel);
  TChannelView& Channel(int channel) { return channels_[static_cast<std::size_t>(channel == 2 ? 1 : 0)]; }
  const TChannelView& Channel(int channel) const {
    return channels_[static_cast<std::size_t>(channel == 2 ? 1 : 0)];
  }
  int TableWidth() const;

  TStation& station_;
  // The page's own controls, under the names their objects carry.
  QGroupBox* ParametersGroup = nullptr;  // "Параметры", the channel boxes
  QPushButton* StartMeasurement = nullptr;
  QPushButton* MLimits = nullptr;  // "Границы...": the limit editor for this instrument's channels
  QPushButton* StopMeasurement = nullptr;  // same place and size, shown during a run
  TLongTableView* Measurements = nullptr;
  TMeasurementsModel* MeasurementsModel = nullptr;
  std::array<TChannelView, 2> channels_;
  int startPauseMs_ = 2000;
  int periodMs_ = 950;
  TCurrentRow* currentRow_ = nullptr;  // the newest row, placed once a pass
  std::unique_ptr<TRunJournal> journal_;
  // Before the limits, which may bring news until they are gone.
  std::mutex newsMutex_;
  QStringList news_;  // LimitsNews not yet taken
  std::unique_ptr<History::TLiveLimits> liveLimits_;
  History::TLocation liveLocation_;
  QString livePort_;
};
