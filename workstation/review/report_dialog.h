// SPDX-License-Identifier: GPL-3.0-or-later
// TReportDialog "Отчёт за период": the period report of the history
// (report/report_gather.h) chosen in the window, then previewed, printed on
// the print seam's printer or saved as a PDF/A file (report/report_pdf.h).
//
// The subject is an archive object (any name may be typed), an instrument's
// number or a measurement run of the journal; the period is days of the
// instrument's calendar for archive records (both days included) and of
// this computer's for a run, whose own start and end are taken while its
// dates stay as the run set them. The lists are read from the history each
// time the dialog is loaded; the history is not kept open in between, and
// every report opens its own read-only stores.
//
// The dialog is not modal: the main window opens it from "Файл → Отчёт...",
// the history window with its own selection (Preset).
#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <functional>

#include "history/measurement_journal.h"
#include "report/report_data.h"
#include "report/report_gather.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TReportDialog : public QDialog {
  Q_OBJECT

 public:
  struct TSetup {
    std::function<QString()> database;      // [History] Database=
    std::function<QString()> operatorName;  // [History] Operator=: who made the report
    std::function<QString()> laboratory;    // [History] Laboratory=: the report's header
  };
  // What to report on, as another window has it chosen. An empty object,
  // instrument 0, run 0 or invalid dates leave the field as it is.
  struct TChoice {
    Report::TSubject subject = Report::TSubject::Object;
    QString object;
    int instrument = 0;
    qint64 run = 0;
    QDate from, to;
  };

  explicit TReportDialog(TSetup setup, QWidget* parent = nullptr);

  // Reads the objects, instruments and runs of the history into the lists,
  // keeping what is chosen; the first time, the period of the whole history.
  // A history that cannot be read is named in the dialog.
  void Load();
  void Preset(const TChoice& choice);

  // The report asked for by the fields; false with the reason in Russian.
  bool Request(Report::TReportRequest* request, QString* error) const;

  // The buttons; each gathers the report anew and says what failed in a box.
  bool PreviewClick();
  bool PrintClick();
  bool SavePdfClick();

  QRadioButton* ReportForObject = nullptr;
  QComboBox* ReportObject = nullptr;
  QRadioButton* ReportForInstrument = nullptr;
  QComboBox* ReportInstrument = nullptr;
  QRadioButton* ReportForRun = nullptr;
  QComboBox* ReportRun = nullptr;
  QDateEdit* ReportFrom = nullptr;
  QDateEdit* ReportTo = nullptr;
  QCheckBox* ReportChannel1 = nullptr;
  QCheckBox* ReportChannel2 = nullptr;
  QDoubleSpinBox* ReportActivation = nullptr;  // ΔH/R, K
  QLabel* ReportMessage = nullptr;             // why the history's lists are empty
  QPushButton* ReportPreview = nullptr;
  QPushButton* ReportPrint = nullptr;
  QPushButton* ReportSavePdf = nullptr;
  QPushButton* ReportClose = nullptr;

 private:
  // The subject's field enabled, the run's period shown.
  void SubjectChanged();
  void RunChosen();
  // The report of the fields, under a busy cursor; a box and false on failure.
  bool Gather(Report::TReportData* report);
  void Fail(const QString& text, bool error = false);
  QString SuggestedName() const;

  TSetup setup_;
  QList<History::TRun> runs_;
  bool periodSet_ = false;
  // The dates a run's choice put into the period fields: while they stay,
  // the run's own start and end are the period.
  QDate runFrom_, runTo_;
  QString lastFolder_;
};
