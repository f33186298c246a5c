// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_page.h"

#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <utility>

#include "archive_history.h"
#include "archive_limits.h"
#include "exchange/exchange_session.h"
#include "exchange/icons.h"
#include "exchange/station.h"
#include "instrument/archive_record.h"
#include "platform/chart_toolbar.h"
#include "platform/chart_view.h"
#include "platform/current_row.h"
#include "platform/string_grid_model.h"

namespace {

// The column of buttons at the right of the table.
constexpr int kButtonWidth = 170;
constexpr int kButtonHeight = 28;
// kGap is both the margin above the table and the space between the table and the buttons.
constexpr int kGap = 8;

// The same hint serves as both the tooltip and the accessible description.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setAccessibleDescription(hint);
  return button;
}

TChartView* Chart(QWidget* parent, int channel) {
  auto* chart = new TChartView(parent);
  chart->setObjectName(QStringLiteral("ArchiveCh%1Graph").arg(channel));
  chart->SetTitle(QStringLiteral("Канал %1").arg(channel));
  chart->SetSeriesTitle(QStringLiteral("Канал %1").arg(channel));
  chart->setAccessibleName(QStringLiteral("График архива, канал %1").arg(channel));
  return chart;
}

}  // namespace

TArchivePage::TArchivePage(TStation& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("Archive");

  // Two rows means the header plus one empty record row, the same shape EmptyTable leaves.
  ArchiveModel = new TArchiveModel(Archive::kColumns, Qt::AlignLeft | Qt::AlignVCenter, this);
  ArchiveModel->setObjectName("ArchiveModel");
  ArchiveModel->SetRowCount(2);
  ArchiveTable = new QTableView(this);
  ArchiveTable->setObjectName("ArchiveTable");
  ArchiveTable->setAccessibleName(QStringLiteral("Архив прибора"));
  ArchiveTable->setModel(ArchiveModel);
  ArchiveTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Contiguous selection makes SelectedRows' first-to-last range a single block of rows.
  ArchiveTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
  ArchiveTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ArchiveTable->setWordWrap(false);
  ArchiveTable->verticalHeader()->setVisible(false);
  ArchiveTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows 16 pixels high: the minimum first, or the style's font keeps them taller.
  ArchiveTable->verticalHeader()->setMinimumSectionSize(16);
  ArchiveTable->verticalHeader()->setDefaultSectionSize(16);
  ArchiveTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  ArchiveTable->horizontalHeader()->setHighlightSections(false);
  currentRow_ = new TCurrentRow(ArchiveTable);

  ReadArchive = Button(this, "ReadArchive", QStringLiteral("   Считать архив"),
                       QStringLiteral("Считать архив из прибора"));
  StopArchiveReading = Button(this, "StopArchiveReading", QStringLiteral("   Остановить"),
                              QStringLiteral("Остановить считывание архива из прибора"));
  ExcelArchive = Button(this, "ExcelArchive", QStringLiteral("   Перенести в Excel"),
                        QStringLiteral("Перенести архив из таблицы в Microsoft® Excel"));
  MakeGraph = Button(this, "MakeGraph", QStringLiteral("   Построить график"),
                     QStringLiteral("Построить график по выделенной в таблице области"));
  // Unlike the other buttons, this one is built directly, with a caption that has no leading
  // spaces and no accessible description.
  ArchiveLimits = new QPushButton(QStringLiteral("Границы..."), this);
  ArchiveLimits->setObjectName("ArchiveLimits");
  ArchiveLimits->setToolTip(QStringLiteral("Наборы границ объекта текущей строки: изменить и назначить"));
  connect(ArchiveLimits, &QPushButton::clicked, this, [this] {
    // The editor always opens on channel 1, for the instrument number read on the current port.
    station_.EditLimits(CurrentObject(), station_.DeviceNumberRead(station_.PortName()), 1);
  });
  ClearArchive = Button(this, "ClearArchive", QStringLiteral("   Очистить архив"),
                        QStringLiteral("Произвести очистку архива в приборе"));
  StopArchiveClearing = Button(this, "StopArchiveClearing", QStringLiteral("   Остановить"),
                               QStringLiteral("Остановить очистку архива"));
  // A stop button names what it stops, for those who do not see its place.
  StopArchiveReading->setAccessibleName(QStringLiteral("Остановить считывание архива"));
  StopArchiveClearing->setAccessibleName(QStringLiteral("Остановить очистку архива"));
  // Each stop button stays hidden until an opening step shows it in its start button's place.
  StopArchiveReading->hide();
  StopArchiveClearing->hide();

  ArchiveProgress = new QProgressBar(this);
  ArchiveProgress->setObjectName("ArchiveProgress");
  ArchiveProgress->setAccessibleName(QStringLiteral("Ход работы с архивом"));
  // This is the initial range only; RestartGauge sets it again for each operation.
  ArchiveProgress->setRange(1, Param::kArchiveRecords);
  ArchiveProgress->setTextVisible(true);
  ArchiveProgress->setFormat(QStringLiteral("%p%"));
  ArchiveProgress->setAlignment(Qt::AlignCenter);
  ArchiveProgress->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #7a8ea8; border-radius: 2px; "
                                                "background: white; color: black; }"
                                                "QProgressBar::chunk { background-color: #87ceeb; }"));
  ArchiveProgress->hide();

  ArchiveCh1Graph = Chart(this, 1);
  ArchiveCh2Graph = Chart(this, 2);
  ArchiveGraphToolBar = new TChartToolBar(
      ArchiveCh1Graph,
      ChartToolBarSetup(QStringLiteral("ArchiveGraphToolBar"),
                        {"ToolButton12", "ToolButton11", "ToolButton13", "ToolButton14", "ToolButton16", "ToolButton17",
                         "ToolButton41", "ToolButton42", "ToolButton18", "", "ToolButton20"}));
  ToolBar3 = new TChartToolBar(
      ArchiveCh2Graph,
      ChartToolBarSetup(QStringLiteral("ToolBar3"),
                        {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "ToolButton10", "ToolButton21",
                         "ToolButton23", "ToolButton24", "ToolButton26", "", "ToolButton28"}));

  // Both are children of the page, so they are destroyed with it, and their destructors join their
  // threads.
  historyKeeper_ = new THistoryKeeper(this);
  limitsLookup_ = new TLimitsLookup(this);
  // A lookup's result is applied to the model, which repaints the reading columns.
  connect(limitsLookup_, &TLimitsLookup::Found, this,
          [this](const TObjectLimits& limits) { ArchiveModel->SetLimits(limits); });

  connect(ReadArchive, &QPushButton::clicked, this, [this] { ReadArchiveClick(); });
  connect(StopArchiveReading, &QPushButton::clicked, this, [this] { StopArchiveReadingClick(); });
  connect(ClearArchive, &QPushButton::clicked, this, [this] { ClearArchiveClick(); });
  connect(StopArchiveClearing, &QPushButton::clicked, this, [this] { StopArchiveClearingClick(); });
  connect(ExcelArchive, &QPushButton::clicked, this, [this] { ExcelArchiveClick(); });
  connect(MakeGraph, &QPushButton::clicked, this, [this] { MakeGraphClick(); });

  // The keyboard goes from the table to the buttons, then to the charts.
  setTabOrder(ArchiveTable, ReadArchive);
  setTabOrder(ReadArchive, ExcelArchive);
  setTabOrder(ExcelArchive, MakeGraph);
  setTabOrder(MakeGraph, ClearArchive);
  // The layout runs once here, so the widgets have geometry before the first resize event.
  ArchiveResize();
}

void TArchivePage::SetTableHeaders() {
  const QStringList headers = Archive::Headers();
  const auto& widths = Archive::ColumnWidths();
  // Headers() and ColumnWidths() are indexed by column and must each have kColumns entries.
  for (int c = 0; c < Archive::kColumns; ++c) {
    ArchiveModel->SetHeader(c, headers[c]);
    ArchiveTable->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  }
}

void TArchivePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArchiveResize();
}

void TArchivePage::ArchiveResize() {
  const int h = height();
  const int w = width();
  // The table keeps its top and follows the page's width; the buttons keep
  // their distance from the right edge.
  const int buttonsLeft = w - kButtonWidth - kGap;
  // For example, w=1000: buttonsLeft=1000−170−8=822, so the table is 814 wide. Its height is
  // h/2−8, and its width is clamped at 0 on a narrow page.
  ArchiveTable->setGeometry(0, kGap, std::max(0, buttonsLeft - kGap), h / 2 - 8);
  // For example, h=600: each chart starts at y=308 and is 292 high, and each takes w/2−8 of the
  // width.
  ArchiveCh1Graph->setGeometry(0, h / 2 + 8, w / 2 - 8, h / 2 - 8);
  ArchiveCh2Graph->setGeometry(w / 2 + 8, h / 2 + 8, w / 2 - 8, h / 2 - 8);

  int y = kGap;
  // place stacks the widgets down the button column, 6 pixels apart, advancing y.
  const auto place = [&](QWidget* widget, int height) {
    widget->setGeometry(buttonsLeft, y, kButtonWidth, height);
    y += height + 6;
  };
  place(ReadArchive, kButtonHeight);
  // The stop button takes the start button's geometry without advancing y, so the two share one
  // place.
  StopArchiveReading->setGeometry(ReadArchive->geometry());
  place(ExcelArchive, kButtonHeight);
  place(MakeGraph, kButtonHeight);
  place(ArchiveLimits, ArchiveLimits->sizeHint().height());
  place(ArchiveProgress, 22);
  // Clearing, which cannot be undone, stands apart at the bottom of the
  // column, level with the table's lower edge.
  const int bottom = kGap + h / 2 - 8;
  // The clear button's bottom lines up with the table's lower edge (kGap+h/2−8). For example,
  // h=600 gives a top of 272. If the stacked buttons reach lower, it goes 12 pixels below them
  // instead.
  ClearArchive->setGeometry(buttonsLeft, std::max(y + 12, bottom - kButtonHeight), kButtonWidth, kButtonHeight);
  StopArchiveClearing->setGeometry(ClearArchive->geometry());
}

void TArchivePage::HoldTable(bool hold) {
  // The count never drops below 0, and the table is enabled only at 0. For example, with the
  // reading and the chart building both holding it, the count is 2, and the table stays disabled
  // until both have released it.
  tableHolds_ = std::max(0, tableHolds_ + (hold ? 1 : -1));
  ArchiveTable->setEnabled(tableHolds_ == 0);
}

void TArchivePage::MakeCurrent(int row) { currentRow_->Set(row); }

void TArchivePage::ReadingOpeningStep() {
  ReadArchive->hide();
  StopArchiveReading->show();
  HoldTable(true);
  // The range becomes 1 to kArchiveRecords, so FillRow's row number serves directly as the gauge
  // value.
  RestartGauge(Param::kArchiveRecords);
  ArchiveProgress->show();
}

void TArchivePage::ReadingClosingStep() {
  ArchiveProgress->setValue(ArchiveProgress->maximum());
  ReadArchive->show();
  StopArchiveReading->hide();
  HoldTable(false);
  ArchiveProgress->hide();
  // Judging after the reading lets the marks follow the rows just read.
  JudgeTable();
}

void TArchivePage::JudgeTable() {
  History::TLocation location;
  QString error;
  // Without a usable history location, no lookup starts and the marks already shown remain.
  if (!History::LocationOf(station_.HistoryPreferences().database, &location, &error)) return;
  QStringList objects;
  for (int row = 1; row < TableRowCount(); ++row) {
    const QString object = ArchiveModel->Cell(2, row);
    // Comparing with the last entry first skips runs of the same object cheaply; contains then
    // excludes earlier repeats. For example, A, A, B, A gives A, B.
    if (!object.isEmpty() && (objects.isEmpty() || objects.last() != object) && !objects.contains(object))
      objects << object;
  }
  // An empty object list still starts a lookup, and its empty result clears the marks.
  limitsLookup_->Start(location, objects, station_.DeviceNumberRead(station_.PortName()));
}

bool TArchivePage::TableJudged() const { return limitsLookup_->Idle(); }

void TArchivePage::ClearingOpeningStep(int gaugeSteps) {
  StopArchiveClearing->show();
  ClearArchive->hide();
  // Clearing does not hold the table.
  RestartGauge(gaugeSteps);
  ArchiveProgress->show();
}

void TArchivePage::ClearingClosingStep() {
  ArchiveProgress->setValue(ArchiveProgress->maximum());
  StopArchiveClearing->hide();
  ClearArchive->show();
  ArchiveProgress->hide();
}

void TArchivePage::RestartGauge(int steps) {
  // The range starts at 1, so value 1 is the first step and the bar starts at its minimum.
  ArchiveProgress->setRange(1, steps);
  ArchiveProgress->setValue(1);
}

void TArchivePage::StepGauge() { ArchiveProgress->setValue(ArchiveProgress->value() + 1); }

int TArchivePage::TableRowCount() const { return ArchiveModel->RowCount(); }

void TArchivePage::SetTableRowCount(int rows) { ArchiveModel->SetRowCount(rows); }

// Shrinking to one row drops every record row, and growing back to two adds one empty row, so no
// old cells survive.
void TArchivePage::EmptyTable() {
  ArchiveModel->SetRowCount(1);
  ArchiveModel->SetRowCount(2);
}

void TArchivePage::FillRow(int row, const QStringList& cells) {
  ArchiveModel->SetRow(row, cells);
  MakeCurrent(row);
  ArchiveProgress->setValue(row);
}

QStringList TArchivePage::TableHeader() const {
  QStringList header;
  for (int c = 0; c < Archive::kColumns; ++c) header << ArchiveModel->Header(c);
  return header;
}

QList<QStringList> TArchivePage::TableRows(int first, int last) const {
  QList<QStringList> rows;
  // The reserve is clamped at 0 when last<first; the loop then does not run and the list is empty.
  rows.reserve(std::max(0, last - first + 1));
  for (int r = first; r <= last; ++r) {
    QStringList& row = rows.emplace_back();
    for (int c = 0; c < Archive::kColumns; ++c) row << ArchiveModel->Cell(c, r);
  }
  return rows;
}

void TArchivePage::ChartingOpeningStep() {
  HoldTable(true);
  // The export button stays enabled while charts are built.
  for (QPushButton* b : {ReadArchive, ClearArchive, MakeGraph}) b->setEnabled(false);
}

void TArchivePage::ChartingClosingStep() {
  // The table comes back once no other operation holds it; the buttons
  // never against the lock of a device operation that started meanwhile,
  // whose unlocking gives them back.
  HoldTable(false);
  if (TExchangeSession::WorkerRuns()) return;
  for (QPushButton* b : {ReadArchive, ClearArchive, MakeGraph}) b->setEnabled(true);
}

void TArchivePage::ClearCharts() {
  for (TChartView* chart : {ArchiveCh1Graph, ArchiveCh2Graph}) {
    chart->ClearSeries();
    chart->UndoZoom();
    // The limit lines go with the series, so a new chart never shows the previous selection's
    // limits.
    chart->SetLimitLines(std::nullopt, std::nullopt);
  }
}

// Any channel other than 2 goes to the channel 1 chart.
void TArchivePage::SetChartLimits(int channel, std::optional<double> low, std::optional<double> high) {
  (channel == 2 ? ArchiveCh2Graph : ArchiveCh1Graph)->SetLimitLines(low, high);
}

QString TArchivePage::CurrentObject() const {
  const int row = ArchiveTable->currentIndex().row();
  // The view's row 0 is the model's row 1, so the current index is shifted by one.
  return row < 0 ? QString() : ArchiveModel->Cell(2, row + 1);
}

void TArchivePage::AddChartPoint(int channel, double x, double y) {
  (channel == 2 ? ArchiveCh2Graph : ArchiveCh1Graph)->AddPoint(x, y);
}

void TArchivePage::ExportOpeningStep() {
  for (QPushButton* b : {ReadArchive, ClearArchive, ExcelArchive}) b->setEnabled(false);
}

void TArchivePage::ExportClosingStep() {
  // A device worker that started meanwhile has locked every exchange
  // control, these three among them, and unlocks them when it ends;
  // enabling them now would let a second device operation start beside it.
  // A disabled table means the chart building (or the reading) is at work:
  // it enables the reading and clearing buttons itself.
  if (TExchangeSession::WorkerRuns()) return;
  const bool tableFree = ArchiveTable->isEnabled();
  ExcelArchive->setEnabled(true);
  // For example, if the export ends while charts are still being built, only the export button
  // comes back; reading and clearing wait for ChartingClosingStep.
  ReadArchive->setEnabled(tableFree);
  ClearArchive->setEnabled(tableFree);
}

std::pair<int, int> TArchivePage::SelectedRows() const {
  const QModelIndexList rows = ArchiveTable->selectionModel()->selectedRows();
  // {0, 0} means nothing is selected, because table rows start at 1.
  if (rows.isEmpty()) return {0, 0};
  int top = rows.first().row();
  int bottom = top;
  for (const QModelIndex& index : rows) {
    top = std::min(top, index.row());
    bottom = std::max(bottom, index.row());
  }
  return {top + 1, bottom + 1};
}

void TArchivePage::KeepDownload(History::TSource source, const QList<QByteArray>& records,
                                const QList<int>& positions) {
  // Without records, or with saving switched off, nothing is handed over and the keeper's pending
  // count is unchanged.
  if (records.isEmpty()) return;
  const TStation::THistoryPreferences preferences = station_.HistoryPreferences();
  if (!preferences.save) return;
  THistoryKeeper::TJob job;
  // A failed lookup with no error text still gets a reason. Run tries a store only when
  // locationError is empty, so without this it would open a location that was never resolved.
  if (!History::LocationOf(preferences.database, &job.location, &job.locationError) && job.locationError.isEmpty())
    job.locationError = QStringLiteral("место истории не задано");
  // The time is taken at handover, after the operation has ended, in UTC.
  job.download.taken = QDateTime::currentDateTimeUtc();
  job.download.port = station_.PortName();
  job.download.instrument = station_.DeviceNumberRead(job.download.port);
  job.download.source = source;
  job.records = records;
  job.positions = positions;
  historyKeeper_->Keep(std::move(job));
}

TExchangeControlList TArchivePage::ExchangeControls() const {
  // The stop buttons and ArchiveLimits are not in this list.
  return {{ReadArchive, {}}, {ClearArchive, {}}, {ExcelArchive, {}}, {MakeGraph, {}}};
}
