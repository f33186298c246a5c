// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "history/history_store.h"
#include "instrument/archive_record.h"
#include "platform/dialogs.h"
#include "platform/print_seam.h"
#include "report/report_pdf.h"
#include "review_widgets.h"

namespace {

const QString kTitle = QStringLiteral("Отчёт");

// Local time to the minute. An invalid time, such as the end of a run still going, shows as "…".
QString When(const QDateTime& time) {
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QStringLiteral("…");
}

// The refusal text quotes both dates as they were entered.
QString Backwards(const QDate& from, const QDate& to) {
  const QString format = QStringLiteral("dd.MM.yyyy");
  return QStringLiteral("Период задан наоборот: начало (%1) позже конца (%2)")
      .arg(from.toString(format), to.toString(format));
}

// The busy cursor while a report is gathered and drawn (well under a
// second for a year of values).
struct TBusy {
  // The busy cursor is held for the lifetime of the object. It is restored when the scope ends,
  // even on an early return, and each object pairs one set with one restore.
  TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusy() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The setup's callbacks (database, laboratory, operator name) may be empty, and each one is tested
// before it is called.
TReportDialog::TReportDialog(TSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
  setObjectName("ReportDialog");
  setWindowTitle(QStringLiteral("Отчёт за период"));
  // Closing this dialog never quits the application, even when it is the last window open.
  setAttribute(Qt::WA_QuitOnClose, false);

  // The subject: the radio button names its field for screen readers too.
  auto* subject = new QGroupBox(QStringLiteral("Предмет отчёта"), this);
  ReportForObject = new QRadioButton(QStringLiteral("Объект &архива:"), subject);
  ReportForObject->setObjectName("ReportForObject");
  ReportForObject->setChecked(true);
  ReportObject = new QComboBox(subject);
  ReportObject->setObjectName("ReportObject");
  ReportObject->setEditable(true);
  // Typed text is not added to the list; it stays only as the current text.
  ReportObject->setInsertPolicy(QComboBox::NoInsert);
  ReportObject->setMinimumContentsLength(16);
  ReportObject->setAccessibleName(QStringLiteral("Объект архива"));
  ReportForInstrument = new QRadioButton(QStringLiteral("П&рибор №:"), subject);
  ReportForInstrument->setObjectName("ReportForInstrument");
  ReportInstrument = new QComboBox(subject);
  ReportInstrument->setObjectName("ReportInstrument");
  ReportInstrument->setEditable(true);
  ReportInstrument->setInsertPolicy(QComboBox::NoInsert);
  // While typing, only whole numbers from 1 to 999999999 are accepted. Request still checks the
  // number with toInt.
  ReportInstrument->setValidator(new QIntValidator(1, 999999999, ReportInstrument));
  ReportInstrument->setAccessibleName(QStringLiteral("Номер прибора"));
  ReportForRun = new QRadioButton(QStringLiteral("&Измерение:"), subject);
  ReportForRun->setObjectName("ReportForRun");
  ReportRun = new QComboBox(subject);
  ReportRun->setObjectName("ReportRun");
  ReportRun->setMinimumContentsLength(30);
  ReportRun->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ReportRun->setAccessibleName(QStringLiteral("Измерение"));
  auto* subjectGrid = new QGridLayout(subject);
  // Each radio is paired with its box, and toggling any radio makes SubjectChanged enable just the
  // chosen box.
  const std::pair<QRadioButton*, QComboBox*> rows[] = {
      {ReportForObject, ReportObject}, {ReportForInstrument, ReportInstrument}, {ReportForRun, ReportRun}};
  for (int r = 0; r < 3; ++r) {
    subjectGrid->addWidget(rows[r].first, r, 0);
    subjectGrid->addWidget(rows[r].second, r, 1);
    connect(rows[r].first, &QRadioButton::toggled, this, [this] { SubjectChanged(); });
  }
  subjectGrid->setColumnStretch(1, 1);

  auto* period = new QGroupBox(QStringLiteral("Период и каналы"), this);
  ReportFrom = DateField("ReportFrom", period);
  ReportTo = DateField("ReportTo", period);
  ReportChannel1 = new QCheckBox(QStringLiteral("Канал &1"), period);
  ReportChannel1->setObjectName("ReportChannel1");
  ReportChannel1->setChecked(true);
  ReportChannel2 = new QCheckBox(QStringLiteral("Канал &2"), period);
  ReportChannel2->setObjectName("ReportChannel2");
  ReportChannel2->setChecked(true);
  ReportActivation = new QDoubleSpinBox(period);
  ReportActivation->setObjectName("ReportActivation");
  // Numbers are written with "." whatever the computer's language.
  ReportActivation->setLocale(QLocale::c());
  ReportActivation->setDecimals(0);
  // Whole kelvins from 1000 to 50000, in steps of 100.
  ReportActivation->setRange(1000, 50000);
  ReportActivation->setSingleStep(100);
  ReportActivation->setValue(Limits::kDefaultActivationOverR);
  ReportActivation->setSuffix(QStringLiteral(" К"));
  // ΔH = R·(ΔH/R) with R ≈ 8.3144 J/(mol·K), so 10000 K corresponds to 83.144 kJ/mol.
  ReportActivation->setToolTip(QStringLiteral("ΔH/R для средней кинетической температуры; 10000 К соответствует "
                                              "ΔH = 83.144 кДж/моль"));
  auto* periodGrid = new QGridLayout(period);
  auto* dates = new QHBoxLayout;
  dates->addWidget(ReportFrom);
  dates->addWidget(BuddyLabel(QStringLiteral("п&о"), ReportTo, period));
  dates->addWidget(ReportTo);
  dates->addStretch(1);
  periodGrid->addWidget(BuddyLabel(QStringLiteral("&С:"), ReportFrom, period), 0, 0);
  periodGrid->addLayout(dates, 0, 1);
  auto* channels = new QHBoxLayout;
  channels->addWidget(ReportChannel1);
  channels->addWidget(ReportChannel2);
  channels->addStretch(1);
  periodGrid->addWidget(BuddyLabel(QStringLiteral("Каналы:"), ReportChannel1, period), 1, 0);
  periodGrid->addLayout(channels, 1, 1);
  periodGrid->addWidget(BuddyLabel(QStringLiteral("Δ&H/R:"), ReportActivation, period), 2, 0);
  auto* activation = new QHBoxLayout;
  activation->addWidget(ReportActivation);
  activation->addStretch(1);
  periodGrid->addLayout(activation, 2, 1);
  periodGrid->setColumnStretch(1, 1);

  ReportMessage = new QLabel(this);
  ReportMessage->setObjectName("ReportMessage");
  ReportMessage->setWordWrap(true);
  ReportMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The message label stays hidden until Load cannot reach the history.
  ReportMessage->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
  ReportMessage->hide();

  ReportPreview = new QPushButton(QStringLiteral("Просмотр..."), this);
  ReportPreview->setObjectName("ReportPreview");
  ReportPreview->setToolTip(QStringLiteral("Показать отчёт постранично перед печатью"));
  ReportPrint = new QPushButton(QStringLiteral("Печать..."), this);
  ReportPrint->setObjectName("ReportPrint");
  ReportPrint->setToolTip(QStringLiteral("Напечатать отчёт на принтере по умолчанию"));
  ReportSavePdf = new QPushButton(QStringLiteral("Сохранить PDF..."), this);
  ReportSavePdf->setObjectName("ReportSavePdf");
  ReportSavePdf->setToolTip(QStringLiteral("Сохранить отчёт в файл PDF/A"));
  ReportClose = new QPushButton(QStringLiteral("Закрыть"), this);
  ReportClose->setObjectName("ReportClose");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ReportPreview);
  buttons->addWidget(ReportPrint);
  buttons->addWidget(ReportSavePdf);
  buttons->addStretch(1);
  buttons->addWidget(ReportClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(subject);
  layout->addWidget(period);
  layout->addWidget(ReportMessage);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // Choosing a run puts its start and end dates into the period fields.
  connect(ReportRun, &QComboBox::currentIndexChanged, this, [this] { RunChosen(); });
  connect(ReportPreview, &QPushButton::clicked, this, [this] { PreviewClick(); });
  connect(ReportPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
  connect(ReportSavePdf, &QPushButton::clicked, this, [this] { SavePdfClick(); });
  connect(ReportClose, &QPushButton::clicked, this, &QDialog::close);
  // The object radio was checked before its signal was connected, so the enabled state of the
  // boxes is set once here.
  SubjectChanged();
}

void TReportDialog::SubjectChanged() {
  // Only the box of the chosen subject stays enabled.
  ReportObject->setEnabled(ReportForObject->isChecked());
  ReportInstrument->setEnabled(ReportForInstrument->isChecked());
  ReportRun->setEnabled(ReportForRun->isChecked());
  // Switching to a run puts the run's dates back, replacing any dates typed for another subject.
  if (ReportForRun->isChecked()) RunChosen();
}

void TReportDialog::RunChosen() {
  // The run id comes from the item's data. When no loaded run has that id, for example in an empty
  // list, the dates stay as they are.
  const qint64 id = ReportRun->currentData().toLongLong();
  for (const History::TRun& run : runs_) {
    if (run.id != id) continue;
    // A run that has not ended is taken to end now. runFrom_ and runTo_ are remembered so Request
    // can tell whether the operator changed the dates afterwards.
    const QDateTime end = run.ended.isValid() ? run.ended : QDateTime::currentDateTimeUtc();
    runFrom_ = run.started.toLocalTime().date();
    runTo_ = end.toLocalTime().date();
    ReportFrom->setDate(runFrom_);
    ReportTo->setDate(runTo_);
    return;
  }
}

void TReportDialog::Load() {
  // The current choices are saved so they can be restored after the lists are refilled.
  const QString object = ReportObject->currentText();
  const QString instrument = ReportInstrument->currentText();
  const qint64 run = ReportRun->currentData().toLongLong();
  ReportMessage->hide();
  // Blocking the run box's signals keeps clearing, refilling and restoring it from calling
  // RunChosen and overwriting the period. The blocker is released when Load returns.
  const QSignalBlocker quiet(ReportRun);
  ReportObject->clear();
  ReportInstrument->clear();
  ReportRun->clear();
  runs_.clear();
  History::TLocation location;
  QString error;
  History::THistoryStore store;
  // LocationOf fills the error text when it fails. When Open fails, the comma expression copies
  // the store's error text and yields false, so both failures reach the message together with
  // their reason.
  if (!History::LocationOf(setup_.database ? setup_.database() : QString(), &location, &error) ||
      !(store.Open(location, History::TAccess::Read) || (error = store.ErrorText(), false))) {
    ReportMessage->setText(QStringLiteral("История архива недоступна: %1").arg(error));
    ReportMessage->show();
    return;
  }
  QStringList objects;
  if (store.Objects(&objects)) ReportObject->addItems(objects);
  QList<int> numbers;
  if (store.Instruments(&numbers))
    for (const int n : numbers) ReportInstrument->addItem(QString::number(n));
  // Only the first successful Load, or a Preset with dates, sets the period; later loads keep the
  // dates on screen.
  if (!periodSet_) {
    // The period of the whole history, from its first record with a time
    // to its last (records come in time order, those without one first).
    History::TFilter dated;
    // The filter's lower bound, a fixed date in UTC, is what makes "dated" select the records with
    // a time.
    dated.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    qint64 count = 0;
    QList<History::THistoryRow> first, last;
    // The count comes first, so that row count-1 is the last row and row 0 the first in the
    // filter's order. count > 0 keeps count-1 from being negative.
    if (store.Count(dated, &count) && count > 0 && store.Rows(dated, 0, 1, &first) &&
        store.Rows(dated, count - 1, 1, &last) && !first.isEmpty() && !last.isEmpty()) {
      ReportFrom->setDate(Archive::Timestamp(first.first().record).date());
      ReportTo->setDate(Archive::Timestamp(last.first().record).date());
      // The flag is set only when both ends were found, so an empty history is tried again on the
      // next Load.
      periodSet_ = true;
    }
  }
  store.Close();
  History::TMeasurementJournal journal;
  // Empty filters ask for every run. When the journal cannot be read, the run list simply stays
  // empty, with no message.
  if (journal.Open(location, History::TAccess::Read) && journal.Runs({}, {}, &runs_)) {
    for (const History::TRun& r : runs_) {
      // Each entry reads like "№ 7: start – end", with ", прибор № 3" added when the run names an
      // instrument.
      QString text = QStringLiteral("№ %1: %2 – %3").arg(r.id).arg(When(r.started), When(r.ended));
      if (r.instrument > 0) text += QStringLiteral(", прибор № %1").arg(r.instrument);
      ReportRun->addItem(text, r.id);
    }
  }
  journal.Close();
  // What was chosen stays chosen; a typed object stays typed.
  if (!object.isEmpty()) ReportObject->setCurrentText(object);
  if (!instrument.isEmpty()) ReportInstrument->setCurrentText(instrument);
  // findData gives -1 when the earlier run is no longer listed, and the first entry then stays
  // current.
  if (const int i = ReportRun->findData(run); i >= 0) ReportRun->setCurrentIndex(i);
}

void TReportDialog::Preset(const TChoice& choice) {
  // Checking the radio fires toggled and so SubjectChanged, except when that radio was already
  // checked.
  switch (choice.subject) {
    case Report::TSubject::Object: ReportForObject->setChecked(true); break;
    case Report::TSubject::Instrument: ReportForInstrument->setChecked(true); break;
    case Report::TSubject::Run: ReportForRun->setChecked(true); break;
  }
  // An empty object, a zero instrument or a zero run leaves that box as it was.
  if (!choice.object.isEmpty()) ReportObject->setCurrentText(choice.object);
  if (choice.instrument > 0) ReportInstrument->setCurrentText(QString::number(choice.instrument));
  if (choice.run > 0) {
    // The run is looked up among those loaded by Load, so Load has to come first for a preset run
    // to be found.
    const int i = ReportRun->findData(choice.run);
    if (i >= 0) ReportRun->setCurrentIndex(i);
  }
  // For a run, the period comes from the run itself, and the choice's from and to are ignored.
  if (choice.subject == Report::TSubject::Run) RunChosen();  // the run's own dates
  // An explicit period also sets periodSet_, so a later Load will not replace it with the whole
  // history's span.
  if (choice.from.isValid() && choice.to.isValid() && choice.subject != Report::TSubject::Run) {
    ReportFrom->setDate(choice.from);
    ReportTo->setDate(choice.to);
    periodSet_ = true;
  }
}

bool TReportDialog::Request(Report::TReportRequest* request, QString* error) const {
  *request = Report::TReportRequest();
  const QDate from = ReportFrom->date(), to = ReportTo->date();
  // When the dates still equal those set by choosing the run, from and to are left unset in the
  // request.
  if (ReportForRun->isChecked()) {
    request->subject = Report::TSubject::Run;
    request->run = ReportRun->currentData().toLongLong();
    if (request->run <= 0) return *error = QStringLiteral("Не выбрано измерение: в журнале их нет"), false;
    // Dates as the run's choice set them: the run's own start and end.
    // Changed: whole days of this computer's calendar (runs keep UTC).
    if (from != runFrom_ || to != runTo_) {
      if (to < from) return *error = Backwards(from, to), false;
      // Local calendar days are converted to UTC, from local midnight to the midnight after the
      // last day. For example, 01.03–02.03 at UTC+3 gives 28.02 21:00 to 02.03 21:00 UTC.
      request->from = QDateTime(from, QTime(0, 0)).toUTC();
      request->to = QDateTime(to.addDays(1), QTime(0, 0)).toUTC();
    }
  } else {
    if (ReportForObject->isChecked()) {
      request->subject = Report::TSubject::Object;
      // As typed: the history's names are matched exactly.
      request->object = ReportObject->currentText();
      // A blank name is refused, but a name with spaces is sent untrimmed.
      if (request->object.trimmed().isEmpty()) return *error = QStringLiteral("Не указан объект архива"), false;
    } else {
      request->subject = Report::TSubject::Instrument;
      bool ok = false;
      // ok is false for an empty field or text that is not a number.
      request->instrument = ReportInstrument->currentText().trimmed().toInt(&ok);
      if (!ok || request->instrument <= 0) return *error = QStringLiteral("Не указан номер прибора"), false;
    }
    if (to < from) return *error = Backwards(from, to), false;
    // Archive records keep the instrument's clock as UTC; the last day whole.
    request->from = QDateTime(from, QTime(0, 0), Qt::UTC);
    request->to = QDateTime(to.addDays(1), QTime(0, 0), Qt::UTC);
  }
  if (!ReportChannel1->isChecked() && !ReportChannel2->isChecked())
    return *error = QStringLiteral("Не выбран ни один канал"), false;
  // Both ticked: those on in the period, as the report's own rule has it.
  if (ReportChannel1->isChecked() != ReportChannel2->isChecked())
    request->channels = {ReportChannel1->isChecked() ? 1 : 2};
  request->activationOverR = ReportActivation->value();
  // A missing callback leaves the laboratory or the operator name empty.
  request->laboratory = setup_.laboratory ? setup_.laboratory() : QString();
  request->operatorName = setup_.operatorName ? setup_.operatorName() : QString();
  return true;
}

void TReportDialog::Fail(const QString& text, bool error) {
  // Errors get the error icon and everything else the warning icon.
  MessageBox(this, text, kTitle, error ? TMsgIcon::Error : TMsgIcon::Warning);
}

bool TReportDialog::Gather(Report::TReportData* report) {
  Report::TReportRequest request;
  History::TLocation location;
  QString error;
  // Request runs first, so mistakes in the form are reported before the database location is
  // looked up; both kinds of failure share one message.
  if (!Request(&request, &error) ||
      !History::LocationOf(setup_.database ? setup_.database() : QString(), &location, &error)) {
    Fail(error);
    return false;
  }
  bool gathered = false;
  {
    // The busy cursor covers only the gathering, and is restored before any message box appears.
    TBusy busy;
    gathered = Report::GatherReport(location, request, report, &error);
  }
  if (!gathered) Fail(error);
  return gathered;
}

QString TReportDialog::SuggestedName() const {
  QString subject;
  if (ReportForObject->isChecked())
    subject = ReportObject->currentText().trimmed();
  else if (ReportForInstrument->isChecked())
    subject = QStringLiteral("прибор %1").arg(ReportInstrument->currentText().trimmed());
  else
    subject = QStringLiteral("измерение %1").arg(ReportRun->currentData().toLongLong());
  // Characters no file system takes in a name.
  static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
  subject.replace(forbidden, QStringLiteral("_"));
  return QStringLiteral("Отчёт %1 %2–%3")
      .arg(subject, ReportFrom->date().toString(QStringLiteral("dd.MM.yyyy")),
           ReportTo->date().toString(QStringLiteral("dd.MM.yyyy")));
}

bool TReportDialog::PreviewClick() {
  Report::TReportData report;
  if (!Gather(&report)) return false;
  // A high-resolution printer exists just for the preview, with the report's own page layout.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(Report::ReportPageLayout());
  printer.setDocName(SuggestedName());
  QString error;
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName("ReportPreviewWindow");
  preview.setWindowTitle(QStringLiteral("Просмотр отчёта"));
  preview.resize(900, 800);
  // The slot captures report, error and preview by reference, which holds only because exec()
  // returns before this function does. When drawing fails, the preview is closed and the error is
  // shown after exec().
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* p) {
    // The preview's own print button draws on the printer chosen there.
    if (!Report::DrawReport(report, p, &error)) preview.reject();
  });
  preview.exec();
  if (!error.isEmpty()) Fail(error, true);
  // Cancelling a preview that drew correctly still counts as success.
  return error.isEmpty();
}

bool TReportDialog::PrintClick() {
  Report::TReportData report;
  if (!Gather(&report)) return false;
  QString error;
  // The printer comes from the print seam. When it is null and gives no reason, the generic
  // no-default-printer text is shown instead.
  QPrinter* printer = TPrintSeam::Current().Printer(&error);
  if (!printer) {
    Fail(error.isEmpty() ? kNoDefaultPrinterText : error, true);
    return false;
  }
  // The printer is shared with other jobs: its layout is put back.
  const QPageLayout previous = printer->pageLayout();
  const bool fullPage = printer->fullPage();
  // With fullPage off, the report layout's margins apply on the shared printer.
  printer->setFullPage(false);
  printer->setPageLayout(Report::ReportPageLayout());
  printer->setDocName(SuggestedName());
  bool printed = false;
  {
    TBusy busy;
    printed = Report::DrawReport(report, printer, &error);
  }
  // The earlier layout and full-page setting are put back whether or not printing succeeded,
  // before any message is shown.
  printer->setPageLayout(previous);
  printer->setFullPage(fullPage);
  if (!printed) Fail(error, true);
  return printed;
}

bool TReportDialog::SavePdfClick() {
  Report::TReportData report;
  if (!Gather(&report)) return false;
  TFileDialogOptions options;
  options.title = QStringLiteral("Сохранение отчёта");
  options.filter = QStringLiteral("Отчёт PDF (*.pdf)|*.pdf");
  options.defaultExt = QStringLiteral(".pdf");
  // The last folder saved to is used first, falling back to the user's documents folder.
  options.initialDir = !lastFolder_.isEmpty() ? lastFolder_
                                              : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  options.fileName = SuggestedName() + options.defaultExt;
  const QString path = SaveFileName(this, options);
  // An empty path means the operator cancelled: false is returned, with no message.
  if (path.isEmpty()) return false;
  QString error;
  bool written = false;
  {
    TBusy busy;
    written = Report::WriteReportPdf(report, path, &error);
  }
  if (!written) {
    Fail(error, true);
    return false;
  }
  // The folder is remembered only after a successful write.
  lastFolder_ = QFileInfo(path).absolutePath();
  return true;
}
