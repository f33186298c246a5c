// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurement_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "measurements_model.h"
#include "measuring_thread.h"
#include "run_journal.h"
#include "platform/chart_toolbar.h"
#include "platform/chart_view.h"
#include "platform/current_row.h"
#include "platform/long_table_view.h"
#include "platform/ini_file.h"
#include "exchange/icons.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"

namespace {

// Widths in pixels for the model's columns in order: the row number, then channel 1 and channel 2.
// SetTableHeaders applies them and TableWidth adds them up.
constexpr int kColumnWidths[TMeasurementsModel::kColumns] = {50, 90, 90};
// Row height is fixed; the vertical header is set so rows cannot be resized and never fall below
// this.
constexpr int kRowHeight = 20;
// Page margin, room between the columns, and between the controls of the
// left column.
constexpr int kMargin = 4;
constexpr int kGap = 8;
constexpr int kSpacing = 6;

}  // namespace

// Builds the channel ticks, the limits button, the start and stop buttons, the readings table, and
// then the statistics groups and charts for each channel. Nothing is placed by a page layout;
// MeasurementResize sets every geometry.
TMeasurementPage::TMeasurementPage(TStation& station, QWidget* parent)
    : QWidget(parent), station_(station), journal_(std::make_unique<TRunJournal>()) {
  setObjectName("Measurement");

  ParametersGroup = new QGroupBox(QStringLiteral("Параметры"), this);
  ParametersGroup->setObjectName("ParametersGroup");
  auto* boxes = new QHBoxLayout(ParametersGroup);
  for (int channel = 1; channel <= 2; ++channel) {
    auto* box = new QCheckBox(QStringLiteral("канал %1").arg(channel), ParametersGroup);
    box->setObjectName(QStringLiteral("MUseChannal%1").arg(channel));
    Channel(channel).use = box;
    // Boxes start ticked; ReadSettings may untick them later from the settings file.
    box->setChecked(true);
    boxes->addWidget(box);
    // Projects and the settings file keep the ticks: a change is one of the
    // project's.
    connect(box, &QCheckBox::toggled, this, [this] { station_.ProjectChange(); });
  }
  boxes->addStretch(1);
  MLimits = new QPushButton(QStringLiteral("Границы..."), ParametersGroup);
  MLimits->setObjectName("MLimits");
  MLimits->setToolTip(QStringLiteral("Наборы границ каналов прибора: изменить и назначить"));
  boxes->addWidget(MLimits);
  // The limits editor gets the device number read on the current port and the first used channel:
  // 1 when channel 1 is ticked, otherwise 2, even when channel 2 is unticked too.
  connect(MLimits, &QPushButton::clicked, this, [this] {
    station_.EditLimits(QString(), station_.DeviceNumberRead(station_.PortName()), ChannelUsed(1) ? 1 : 2);
  });

  StartMeasurement = new QPushButton(QStringLiteral("   Начать измерение"), this);
  StartMeasurement->setObjectName("StartMeasurement");
  // The window's default button: drawn as one; outside a dialog Qt does not
  // press it on Enter, the window does (PressDefaultButton).
  StartMeasurement->setDefault(true);
  // Stop stays hidden until OpeningStep swaps the buttons; MeasurementResize gives both buttons
  // the same rectangle, so exactly one shows at a time.
  StopMeasurement = new QPushButton(QStringLiteral("   Остановить"), this);
  StopMeasurement->setObjectName("StopMeasurement");
  StopMeasurement->hide();
  connect(StartMeasurement, &QPushButton::clicked, this, [this] { StartMeasurementClick(); });
  connect(StopMeasurement, &QPushButton::clicked, this, [this] { StopMeasurementClick(); });

  MeasurementsModel = new TMeasurementsModel(this);
  MeasurementsModel->setObjectName("MeasurementsModel");
  // The table starts with two rows (indices 0 and 1); AddSample appends rows only for index 2 and
  // above.
  MeasurementsModel->SetRowCount(2);
  Measurements = new TLongTableView(this);
  Measurements->setObjectName("Measurements");
  Measurements->setAccessibleName(QStringLiteral("Результаты измерения"));
  Measurements->setModel(MeasurementsModel);
  Measurements->verticalHeader()->hide();
  Measurements->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Measurements->verticalHeader()->setMinimumSectionSize(kRowHeight);
  Measurements->verticalHeader()->setDefaultSectionSize(kRowHeight);
  Measurements->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Measurements->horizontalHeader()->setHighlightSections(false);
  Measurements->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Measurements->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Measurements->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Measurements->setSelectionBehavior(QAbstractItemView::SelectRows);
  Measurements->setSelectionMode(QAbstractItemView::SingleSelection);
  Measurements->setWordWrap(false);
  // The newest row is brought into view once per pass of the event loop.
  Measurements->setAutoScroll(false);
  currentRow_ = new TCurrentRow(Measurements);
  SetTableHeaders();

  // Each group is kept in its channel view so MeasurementResize can place it and size the pair to
  // the wider of the two.
  for (int channel = 1; channel <= 2; ++channel) Channel(channel).group = BuildStatistics(channel);
  for (int channel = 1; channel <= 2; ++channel) BuildChart(channel);

  // Keyboard order goes ticks, start, stop, then table; the statistics fields and charts are not
  // part of this chain.
  setTabOrder(Channel(1).use, Channel(2).use);
  setTabOrder(Channel(2).use, StartMeasurement);
  setTabOrder(StartMeasurement, StopMeasurement);
  setTabOrder(StopMeasurement, Measurements);
}

QGroupBox* TMeasurementPage::BuildStatistics(int channel) {
  auto* group = new QGroupBox(QStringLiteral("Канал %1").arg(channel), this);
  group->setObjectName(QStringLiteral("Channal%1Group").arg(channel));
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(6, 4, 6, 4);
  column->setSpacing(0);
  TChannelView& view = Channel(channel);
  // Each entry pairs the object-name stem, the label text and the view slot to fill, so the five
  // read-only statistic fields are built by one loop.
  struct Field {
    const char* name;
    const char* label;
    QLineEdit** field;
  };
  const Field fields[] = {{"MCurrent", "Текущее:", &view.current},
                          {"MAverage", "Среднее:", &view.average},
                          {"MMin", "Min:", &view.minimum},
                          {"MMax", "Max:", &view.maximum},
                          {"MDelta", "Max - Min:", &view.delta}};
  for (const Field& f : fields) {
    // The label sits above its field, so the group stays narrow and the
    // chart beside it keeps room for its toolbar.
    auto* label = new QLabel(QString::fromUtf8(f.label), group);
    auto* edit = new QLineEdit(QStringLiteral("0"), group);
    edit->setObjectName(QString::fromLatin1(f.name) + QString::number(channel));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for the longest value, "-9999.9999", and a little more.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-9999.99999")) + 12);
    // The accessible name is the channel plus the label without its trailing colon, for example
    // "Канал 1, Среднее".
    edit->setAccessibleName(QStringLiteral("Канал %1, %2").arg(channel).arg(QString::fromUtf8(f.label).chopped(1)));
    label->setBuddy(edit);
    column->addWidget(label);
    column->addWidget(edit);
    column->addSpacing(2);
    *f.field = edit;
  }
  // The stretch keeps the fields at the top when the group is taller than they need.
  column->addStretch(1);
  return group;
}

void TMeasurementPage::BuildChart(int channel) {
  auto* chart = new TChartView(this);
  chart->setObjectName(QStringLiteral("MeasurementGraph%1").arg(channel));
  chart->SetTitle(PlainGraphTitle(channel));
  chart->SetSeriesTitle(QStringLiteral("Изм. зн."));
  Channel(channel).chart = chart;

  // Toolbar buttons are named with the prefix MG1 or MG2 and a fixed suffix, so both charts get
  // distinct object names.
  const QString p = QStringLiteral("MG%1").arg(channel);
  TChartToolBarSetup setup = ChartToolBarSetup(
      QStringLiteral("ToolBar%1").arg(channel), {p + "Left", p + "Right", p + "Up", p + "Down", p + "ZoomXIn", p + "ZoomXOut",
                                                  p + "ZoomYIn", p + "ZoomYOut", p + "NoZoom", p + "Save", p + "Print"});
  setup[TChartButton::Save].hint = QStringLiteral("Сохранить результаты измерения (оба канала)");
  auto* toolbar = new TChartToolBar(chart, setup);
  // Both save buttons save both channels.
  connect(toolbar, &TChartToolBar::SaveClicked, this, [this] { MG1SaveClick(); });
}

// A negative start pause becomes 0, and the period is clamped to 0..65535 so the uint16_t cast in
// StartMeasurementClick cannot wrap; for example, 70000 becomes 65535.
void TMeasurementPage::SetRunPauses(int startPauseMs, int periodMs) {
  startPauseMs_ = std::max(0, startPauseMs);
  periodMs_ = std::clamp(periodMs, 0, 65535);
}

void TMeasurementPage::StartMeasurementClick() {
  // Ticks are read once, here; the boxes stay disabled until the run ends.
  TMeasuringThread::TRun run;
  run.Period = static_cast<uint16_t>(periodMs_);
  run.StartPause = startPauseMs_;
  // A ticked channel gets flag 0 and an unticked one -1.
  run.Channel1Flag = ChannelUsed(1) ? 0 : -1;
  run.Channel2Flag = ChannelUsed(2) ? 0 : -1;
  // The worker is kept in the shell's MeasuringThread slot, which WorkerRuns checks, so no direct
  // exchange can start during the run.
  TWorker::StartIn<TMeasuringThread>(Shell().MeasuringThread, station_, this, run);
}

bool TMeasurementPage::PressDefaultButton() {
  // Enter does nothing while Start is hidden (a run is on) or disabled (controls locked); false
  // lets the caller treat Enter some other way.
  if (!StartMeasurement->isVisible() || !StartMeasurement->isEnabled()) return false;
  StartMeasurement->click();
  return true;
}

void TMeasurementPage::StopMeasurementClick() {
  // The run ends at the start of its next cycle.
  Shell().MeasuringThread.Terminate();
}

void TMeasurementPage::ClearMeasurementView() {
  // Shrinking to one row and growing back to two drops every row a run appended and leaves the
  // table at its starting size.
  MeasurementsModel->SetRowCount(1);
  MeasurementsModel->SetRowCount(2);
  for (const TChannelView& view : channels_)
    for (QLineEdit* field : {view.current, view.average, view.minimum, view.maximum, view.delta})
      field->setText(QStringLiteral("0"));
}

bool TMeasurementPage::ChannelUsed(int channel) const { return Channel(channel).use->isChecked(); }

void TMeasurementPage::SetChannelUsed(int channel, bool used) { Channel(channel).use->setChecked(used); }

void TMeasurementPage::SetTableHeaders() {
  MeasurementsModel->SetHeader(0, QStringLiteral("№"));
  MeasurementsModel->SetHeader(1, QStringLiteral("Канал 1"));
  MeasurementsModel->SetHeader(2, QStringLiteral("Канал 2"));
  for (int c = 0; c < TMeasurementsModel::kColumns; ++c) Measurements->setColumnWidth(c, kColumnWidths[c]);
}

void TMeasurementPage::ReadSettings(const TIniFile& ini) {
  // Missing keys default to ticked, the same as the constructor.
  SetChannelUsed(1, ini.ReadBool(QStringLiteral("Measurement"), QStringLiteral("UseCh1"), true));
  SetChannelUsed(2, ini.ReadBool(QStringLiteral("Measurement"), QStringLiteral("UseCh2"), true));
}

void TMeasurementPage::WriteSettings(TIniFile& ini) const {
  ini.WriteBool(QStringLiteral("Measurement"), QStringLiteral("UseCh1"), ChannelUsed(1));
  ini.WriteBool(QStringLiteral("Measurement"), QStringLiteral("UseCh2"), ChannelUsed(2));
}

// The channel ticks are disabled for the whole run, because StartMeasurementClick has already read
// them.
void TMeasurementPage::OpeningStep() {
  StartMeasurement->hide();
  StopMeasurement->show();
  StopMeasurement->setEnabled(true);
  for (const TChannelView& view : channels_) view.use->setEnabled(false);
}

void TMeasurementPage::ClosingStep() {
  StartMeasurement->show();
  StopMeasurement->hide();
  for (const TChannelView& view : channels_) view.use->setEnabled(true);
}

QString TMeasurementPage::PlainGraphTitle(int channel) {
  return QStringLiteral("График измерения (канал %1)").arg(channel);
}

void TMeasurementPage::SetGraphTitle(int channel, const QString& title) { Channel(channel).chart->SetTitle(title); }

void TMeasurementPage::SetLimitLines(int channel, std::optional<double> low, std::optional<double> high) {
  Channel(channel).chart->SetLimitLines(low, high);
  // The chart and the table model get the same bounds, so the lines and the model's limits always
  // agree.
  MeasurementsModel->SetLimits(channel, low, high);
}

void TMeasurementPage::ShowJudgedLimits() {
  for (int ch = 1; ch <= 2; ++ch) {
    // Without live limits, both channels get empty bounds.
    const std::optional<Limits::TLimitSet> set = liveLimits_ ? liveLimits_->SetOf(ch) : std::nullopt;
    SetLimitLines(ch, set ? set->low : std::nullopt, set ? set->high : std::nullopt);
  }
}

// Notices can come through options.tell from the thread that serves the limits; they are queued
// under the mutex, and handling is posted to the page's own thread.
void TMeasurementPage::LimitsNews(const QString& notice) {
  {
    std::lock_guard lock(newsMutex_);
    news_ << notice;
  }
  // An event posted to the page dies with it.
  QMetaObject::invokeMethod(this, "TakeLimitsNews", Qt::QueuedConnection);
}

// Swapping under the lock takes every queued notice at once; later posted calls may then find the
// list empty and return early.
void TMeasurementPage::TakeLimitsNews() {
  QStringList news;
  {
    std::lock_guard lock(newsMutex_);
    news.swap(news_);
  }
  if (news.isEmpty()) return;
  ShowJudgedLimits();
  // Empty notices still cause the limits to be redrawn, but no notice is shown for them.
  for (const QString& notice : news)
    if (!notice.isEmpty()) station_.LimitsNotice(notice);
}

History::TLiveLimits& TMeasurementPage::LiveLimits(const History::TLocation& location, const QString& port) {
  // The instance is reused only when the location's kind, file and conninfo and the port all
  // match; any difference rebuilds it.
  const bool same = liveLimits_ && liveLocation_.kind == location.kind && liveLocation_.file == location.file &&
                    liveLocation_.conninfo == location.conninfo && livePort_ == port;
  if (!same) {
    // The old instance is released before the new one is made, so two never exist at once.
    liveLimits_.reset();
    History::TLiveLimits::TOptions options;
    options.location = location;
    options.port = port;
    // What the serving thread cannot do (store an alarm) is told in the
    // window. The thread ends before the page does: `this` serves.
    options.tell = [this](const QString& text) { LimitsNews(text); };
    liveLimits_ = std::make_unique<History::TLiveLimits>(options);
    liveLocation_ = location;
    livePort_ = port;
  }
  return *liveLimits_;
}

void TMeasurementPage::SetColumnHeader(int channel, const QString& header) {
  MeasurementsModel->SetHeader(channel, header);
}

// Each run starts from empty charts at full view, fresh statistics, a two-row table and zeroed
// fields.
void TMeasurementPage::BeginRun() {
  for (TChannelView& view : channels_) {
    view.chart->ClearSeries();
    view.chart->UndoZoom();
    view.statistics.Reset();
  }
  ClearMeasurementView();
}

// ownsRow marks the sample that opens a row: it writes the row number and blanks the other
// channel's cell. For example, the first owning sample at row 2 grows the table from 2 to 3 rows.
void TMeasurementPage::AddSample(int channel, int row, bool ownsRow, std::optional<qint64> units) {
  TChannelView& view = Channel(channel);
  // A gap (no units) is shown with kGapText in the current field only.
  const QString text = units ? ReadingText(*units) : kGapText;
  // The table keeps the value as a number and makes its text when shown.
  if (ownsRow) {
    if (row >= 2) MeasurementsModel->SetRowCount(MeasurementsModel->RowCount() + 1);
    MeasurementsModel->SetRowNumber(row);
    MeasurementsModel->SetReading(channel, row, units);
    // Channel 1 blanks column 2 and channel 2 blanks column 1, so the other channel's cell stays
    // empty until its own sample arrives.
    MeasurementsModel->SetCell(channel == 1 ? 2 : 1, row, QString());
  } else {
    MeasurementsModel->SetReading(channel, row, units);
  }
  currentRow_->Set(row);

  view.current->setText(text);
  if (units) {
    // A gap brings no value: no point, and the other statistics stay.
    view.chart->AddPoint(row, ReadingValue(*units));
    TChannelStatistics& s = view.statistics;
    s.Add(*units);
    view.average->setText(ReadingText(s.Average()));
    view.minimum->setText(ReadingText(s.Minimum()));
    view.maximum->setText(ReadingText(s.Maximum()));
    view.delta->setText(ReadingText(s.Spread()));
  }
}

int TMeasurementPage::TableWidth() const {
  // Adds both frame borders, the always-shown vertical scroll bar and every column width, so the
  // table fits its column with the horizontal bar turned off.
  int width = 2 * Measurements->frameWidth() + Measurements->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < TMeasurementsModel::kColumns; ++c) width += Measurements->columnWidth(c);
  return width;
}

void TMeasurementPage::MeasurementResize() {
  const int w = width();
  const int h = height();
  // Left column: the channel boxes, the start/stop button in one place, the
  // table down to the bottom.
  const int left = TableWidth();
  int y = kMargin;
  const int boxesHeight = ParametersGroup->sizeHint().height();
  ParametersGroup->setGeometry(kMargin, y, left, boxesHeight);
  y += boxesHeight + kSpacing;
  const QRect button(kMargin, y, left, StartMeasurement->sizeHint().height());
  StartMeasurement->setGeometry(button);
  StopMeasurement->setGeometry(button);
  y += button.height() + kSpacing;
  Measurements->setGeometry(kMargin, y, left, std::max(0, h - kMargin - y));

  // Two rows share the height: H div 2 - 8 each, the second from H div 2 + 4.
  const int rowHeight = std::max(0, h / 2 - 8);
  const int secondTop = h / 2 + 4;
  const int groupLeft = kMargin + left + kGap;
  // Both groups take the wider group's width, so the two charts start at the same x.
  const int groupWidth = std::max(Channel(1).group->sizeHint().width(), Channel(2).group->sizeHint().width());
  const int chartLeft = groupLeft + groupWidth + kGap;
  // The chart width is clamped at 0 so a narrow window never gives a negative size.
  const int chartWidth = std::max(0, w - kMargin - chartLeft);
  for (int channel = 1; channel <= 2; ++channel) {
    const int top = channel == 1 ? kMargin : secondTop;
    Channel(channel).group->setGeometry(groupLeft, top, groupWidth, rowHeight);
    Channel(channel).chart->setGeometry(chartLeft, top, chartWidth, rowHeight);
  }
}

TMeasurementPage::~TMeasurementPage() = default;

void TMeasurementPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every resize places the whole page again from the new width and height.
  MeasurementResize();
}

// Only the start button is listed for locking during device operations.
TExchangeControlList TMeasurementPage::ExchangeControls() const { return {{StartMeasurement, {}}}; }
