// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_window.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "exchange/icons.h"
#include "alarms_view.h"
#include "audit_view.h"
#include "export_path.h"
#include "history_model.h"
#include "report_dialog.h"
#include "review_widgets.h"
#include "instrument/archive_record.h"
#include "history/excursion_query.h"
#include "platform/chart_toolbar.h"
#include "platform/chart_view.h"
#include "platform/dialogs.h"

namespace {

// Index 0 of both lists: FillChoices adds it first, Filter reads object index 0 as no object, and
// its instrument data 0 becomes filter.instrument 0.
const QString kAll = QStringLiteral("Все");
constexpr int kDefaultPeriod = 60;  // seconds, when the instrument's is not known

// Fixed notation with four decimals, so 12.5 shows as "12.5000"; FillStatistics uses it for the
// least, greatest and mean values.
QString Number(double value) { return QString::number(value, 'f', 4); }

// "1 ч 05 мин 10 с"
QString Duration(qint64 seconds) {
  // Each part is taken modulo the next larger unit. For 93910 s: days 93910/86400 = 1, hours
  // 93910/3600 = 26 % 24 = 2, minutes 1565 % 60 = 5, rest 10, giving "1 сут 2 ч 5 мин 10 с".
  const qint64 days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60, rest = seconds % 60;
  QStringList parts;
  if (days) parts << QStringLiteral("%1 сут").arg(days);
  if (hours) parts << QStringLiteral("%1 ч").arg(hours);
  if (minutes) parts << QStringLiteral("%1 мин").arg(minutes);
  // Zero parts are skipped, but the seconds are kept when nothing else was added, so 0 gives "0 с"
  // rather than an empty text; 3600 gives "1 ч" alone.
  if (rest || parts.isEmpty()) parts << QStringLiteral("%1 с").arg(rest);
  return parts.join(' ');
}


}  // namespace

// Qt::Window makes the widget a top-level window even with a parent. The constructor only builds
// the widgets; the history is opened by showEvent through Reload.
THistoryWindow::THistoryWindow(TSetup setup, QWidget* parent) : QWidget(parent, Qt::Window), setup_(std::move(setup)) {
  setObjectName("HistoryWindow");
  setWindowTitle(QStringLiteral("История архива"));
  // An open history window does not keep the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  setMinimumSize(780, 560);
  resize(960, 700);

  // Both dates start at today; Reload later sets them to the first and last dated records when the
  // history can be read.
  PeriodFrom = new QDateEdit(this);
  PeriodFrom->setObjectName("PeriodFrom");
  PeriodTo = new QDateEdit(this);
  PeriodTo->setObjectName("PeriodTo");
  for (QDateEdit* edit : {PeriodFrom, PeriodTo}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setDate(QDate::currentDate());
  }
  ObjectFilter = new QComboBox(this);
  ObjectFilter->setObjectName("ObjectFilter");
  ObjectFilter->setMinimumContentsLength(12);
  ObjectFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  InstrumentFilter = new QComboBox(this);
  InstrumentFilter->setObjectName("InstrumentFilter");
  InstrumentFilter->setMinimumContentsLength(6);
  ApplyFilter = new QPushButton(QStringLiteral("Показать"), this);
  ApplyFilter->setObjectName("ApplyFilter");
  ApplyFilter->setToolTip(QStringLiteral("Показать записи за период, объекта и прибора (Enter)"));
  ExportWorkbook = new QPushButton(QStringLiteral("В таблицу .xlsx..."), this);
  ExportWorkbook->setObjectName("ExportWorkbook");
  ExportWorkbook->setToolTip(QStringLiteral("Сохранить показанные записи в таблицу Excel"));
  ExportCsv = new QPushButton(QStringLiteral("В файл CSV..."), this);
  ExportCsv->setObjectName("ExportCsv");
  ExportCsv->setToolTip(QStringLiteral("Сохранить показанные записи в файл CSV"));

  auto* filters = new QHBoxLayout;
  filters->addWidget(BuddyLabel(QStringLiteral("Период &с:"), PeriodFrom, this));
  filters->addWidget(PeriodFrom);
  filters->addWidget(BuddyLabel(QStringLiteral("п&о:"), PeriodTo, this));
  filters->addWidget(PeriodTo);
  filters->addSpacing(8);
  filters->addWidget(BuddyLabel(QStringLiteral("О&бъект:"), ObjectFilter, this));
  filters->addWidget(ObjectFilter);
  filters->addWidget(BuddyLabel(QStringLiteral("&Прибор:"), InstrumentFilter, this));
  filters->addWidget(InstrumentFilter);
  filters->addWidget(ApplyFilter);
  filters->addStretch(1);
  HistoryReport = new QPushButton(QStringLiteral("Отчёт..."), this);
  HistoryReport->setObjectName("HistoryReport");
  HistoryReport->setToolTip(QStringLiteral("Отчёт за период о выбранном объекте, приборе или измерении"));
  auto* exports = new QHBoxLayout;
  exports->addWidget(HistoryReport);
  exports->addStretch(1);
  exports->addWidget(new QLabel(QStringLiteral("Сохранить показанное:"), this));
  exports->addWidget(ExportWorkbook);
  exports->addWidget(ExportCsv);

  HistoryMessage = new QLabel(this);
  HistoryMessage->setObjectName("HistoryMessage");
  HistoryMessage->setWordWrap(true);
  HistoryMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  HistoryMessage->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
  HistoryMessage->hide();

  // The model is a child of the window; the view reads its rows through it a page at a time.
  Model = new THistoryModel(this);
  HistoryTable = new QTableView(this);
  HistoryTable->setObjectName("HistoryTable");
  HistoryTable->setAccessibleName(QStringLiteral("Записи истории архива"));
  HistoryTable->setModel(Model);
  HistoryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  HistoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryTable->setWordWrap(false);
  // "№" names the record; the view's own row numbers would only repeat it.
  HistoryTable->verticalHeader()->setVisible(false);
  // Fixed rows of one height mean the view never sizes a row to its contents, which would need
  // that row's data.
  HistoryTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  HistoryTable->verticalHeader()->setMinimumSectionSize(16);
  HistoryTable->verticalHeader()->setDefaultSectionSize(18);
  // One width per archive column, the same columns the model shows.
  const auto& widths = Archive::ColumnWidths();
  for (int c = 0; c < Archive::kColumns; ++c) HistoryTable->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);

  // Charts: one a channel, side by side, each with the program's toolbar.
  auto* charts = new QWidget(this);
  charts->setObjectName("HistoryCharts");
  auto* chartsLayout = new QHBoxLayout(charts);
  chartsLayout->setContentsMargins(0, 0, 0, 0);
  // Index c is the channel minus one, the same indexing used by Charts, ChartToolBars,
  // StatisticsFields and Model->SetLimits(c + 1).
  for (int c = 0; c < 2; ++c) {
    auto* chart = new TChartView(charts);
    chart->setObjectName(QStringLiteral("HistoryCh%1Graph").arg(c + 1));
    chart->SetTitle(QStringLiteral("Канал %1").arg(c + 1));
    chart->SetSeriesTitle(QStringLiteral("Канал %1").arg(c + 1));
    chart->setAccessibleName(QStringLiteral("График истории, канал %1").arg(c + 1));
    chart->SetTimeAxis();
    // The toolbar's object names come from this prefix, so the two charts' buttons differ, e.g.
    // History1Left and History2Left.
    const QString p = QStringLiteral("History%1").arg(c + 1);
    ChartToolBars[c] = new TChartToolBar(
        chart, ChartToolBarSetup(p + "ToolBar", {p + "Left", p + "Right", p + "Up", p + "Down", p + "WidenX",
                                                 p + "NarrowX", p + "WidenY", p + "NarrowY", p + "Default", "",
                                                 p + "Print"}));
    Charts[c] = chart;
    chartsLayout->addWidget(chart);
  }

  // Statistics: a column a channel.
  auto* statistics = new QWidget(this);
  statistics->setObjectName("HistoryStatistics");
  auto* grid = new QGridLayout(statistics);
  // The row index r matches the second index of StatisticsFields, filled in this order by
  // FillStatistics: count, least, greatest, mean, gaps.
  const QString rowNames[5] = {QStringLiteral("Записей со значением:"), QStringLiteral("Минимум:"),
                               QStringLiteral("Максимум:"), QStringLiteral("Среднее:"),
                               QStringLiteral("Пропусков дольше периода:")};
  for (int c = 0; c < 2; ++c) {
    auto* head = new QLabel(QStringLiteral("<b>Канал %1</b>").arg(c + 1), statistics);
    grid->addWidget(head, 0, 1 + c);
    for (int r = 0; r < 5; ++r) {
      auto* field = new QLabel(QStringLiteral("—"), statistics);
      field->setObjectName(QStringLiteral("Statistics%1_%2").arg(c + 1).arg(r));
      field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      // chopped(1) drops the trailing colon, so "Минимум:" gives the accessible name "Канал 1:
      // Минимум".
      field->setAccessibleName(QStringLiteral("Канал %1: %2").arg(c + 1).arg(rowNames[r].chopped(1)));
      StatisticsFields[c][r] = field;
      grid->addWidget(field, 1 + r, 1 + c);
    }
  }
  // Names go in column 0 and values in columns 1 and 2. The note below spans all three, and the
  // stretch on row 7 keeps the rows at the top.
  for (int r = 0; r < 5; ++r) grid->addWidget(new QLabel(rowNames[r], statistics), 1 + r, 0);
  PeriodNote = new QLabel(statistics);
  PeriodNote->setObjectName("PeriodNote");
  PeriodNote->setWordWrap(true);
  grid->addWidget(PeriodNote, 6, 0, 1, 3);
  grid->setColumnMinimumWidth(1, 220);
  grid->setColumnMinimumWidth(2, 220);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(7, 1);

  // Nine columns, matching the nine cells that FillDownloads writes for each row.
  DownloadsTable = new QTableWidget(0, 9, this);
  DownloadsTable->setObjectName("DownloadsTable");
  DownloadsTable->setAccessibleName(QStringLiteral("Загрузки архива"));
  DownloadsTable->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Порт"), QStringLiteral("Прибор"),
                                             QStringLiteral("Откуда"), QStringLiteral("Записей"),
                                             QStringLiteral("Новых"), QStringLiteral("Уже были"),
                                             QStringLiteral("Пустых"), QStringLiteral("Ошибка CRC")});
  DownloadsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DownloadsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  DownloadsTable->verticalHeader()->setVisible(false);
  DownloadsTable->horizontalHeader()->setStretchLastSection(true);

  // The measurement runs of the journal, with their own export.
  auto* runs = new QWidget(this);
  runs->setObjectName("HistoryRuns");
  // Five columns, matching the five cells that FillRuns writes for each run.
  RunsTable = new QTableWidget(0, 5, runs);
  RunsTable->setObjectName("RunsTable");
  RunsTable->setAccessibleName(QStringLiteral("Измерения"));
  RunsTable->setHorizontalHeaderLabels({QStringLiteral("Начало"), QStringLiteral("Конец"), QStringLiteral("Порт"),
                                        QStringLiteral("Как закончилось"), QStringLiteral("Строк")});
  RunsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RunsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  RunsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  RunsTable->verticalHeader()->setVisible(false);
  RunsTable->horizontalHeader()->setStretchLastSection(true);
  ExportRunWorkbook = new QPushButton(QStringLiteral("Измерение в таблицу .xlsx..."), runs);
  ExportRunWorkbook->setObjectName("ExportRunWorkbook");
  ExportRunWorkbook->setToolTip(QStringLiteral("Сохранить выбранное измерение в таблицу Excel"));
  ExportRunCsv = new QPushButton(QStringLiteral("Измерение в файл CSV..."), runs);
  ExportRunCsv->setObjectName("ExportRunCsv");
  ExportRunCsv->setToolTip(QStringLiteral("Сохранить выбранное измерение в файл CSV"));
  auto* runButtons = new QHBoxLayout;
  runButtons->addStretch(1);
  runButtons->addWidget(ExportRunWorkbook);
  runButtons->addWidget(ExportRunCsv);
  auto* runsLayout = new QVBoxLayout(runs);
  runsLayout->setContentsMargins(0, 0, 0, 0);
  runsLayout->addWidget(RunsTable, 1);
  runsLayout->addLayout(runButtons);
  // Run export is possible only while a run is selected. The call below sets the buttons for the
  // empty table, and the connection updates them on each selection change.
  const auto chosen = [this] {
    const bool any = ChosenRun() != 0;
    ExportRunWorkbook->setEnabled(any);
    ExportRunCsv->setEnabled(any);
  };
  chosen();
  connect(RunsTable, &QTableWidget::itemSelectionChanged, this, chosen);
  connect(ExportRunWorkbook, &QPushButton::clicked, this, [this] { ExportRunWorkbookClick(); });
  connect(ExportRunCsv, &QPushButton::clicked, this, [this] { ExportRunCsvClick(); });

  HistoryTabs = new QTabWidget(this);
  HistoryTabs->setObjectName("HistoryTabs");
  HistoryTabs->addTab(charts, QStringLiteral("Графики"));
  HistoryTabs->addTab(statistics, QStringLiteral("Статистика"));
  HistoryTabs->addTab(DownloadsTable, QStringLiteral("Загрузки"));
  HistoryTabs->addTab(runs, QStringLiteral("Измерения"));
  AuditView = new TAuditView(this);
  HistoryTabs->addTab(AuditView, QStringLiteral("Журнал изменений"));
  AlarmsView = new TAlarmsView(setup_.operatorName, this);
  HistoryTabs->addTab(AlarmsView, QStringLiteral("Тревоги"));

  // Equal stretch factors share the height between the records and the tabs; neither part can be
  // collapsed to nothing.
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName("HistorySplitter");
  split->addWidget(HistoryTable);
  split->addWidget(HistoryTabs);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(HistoryMessage);
  layout->addWidget(split, 1);
  layout->addLayout(exports);

  setTabOrder(PeriodFrom, PeriodTo);
  setTabOrder(PeriodTo, ObjectFilter);
  setTabOrder(ObjectFilter, InstrumentFilter);
  setTabOrder(InstrumentFilter, ApplyFilter);
  setTabOrder(ApplyFilter, HistoryTable);
  setTabOrder(HistoryTable, HistoryTabs);
  setTabOrder(HistoryTabs, RunsTable);
  setTabOrder(RunsTable, ExportRunWorkbook);
  setTabOrder(ExportRunWorkbook, ExportRunCsv);
  setTabOrder(ExportRunCsv, ExportWorkbook);
  setTabOrder(ExportWorkbook, ExportCsv);
  setTabOrder(ExportCsv, HistoryReport);

  connect(ApplyFilter, &QPushButton::clicked, this, [this] { ApplyFilterClick(); });
  connect(ExportWorkbook, &QPushButton::clicked, this, [this] { ExportWorkbookClick(); });
  connect(ExportCsv, &QPushButton::clicked, this, [this] { ExportCsvClick(); });
  connect(HistoryReport, &QPushButton::clicked, this, [this] { HistoryReportClick(); });
}

// The model is a child QObject and is deleted by the QWidget destructor, after store_ has already
// been destroyed. Clearing its selection first leaves it no pointer into the freed store.
THistoryWindow::~THistoryWindow() { Model->SetSelection(nullptr, {}); }

void THistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // store_ is null before the first showing and after each hideEvent, so every new showing opens
  // the history afresh.
  if (!store_) Reload();
}

void THistoryWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A closed window holds no lock on the history.
  Model->SetSelection(nullptr, {});
  store_.reset();
  journal_.reset();
  AuditView->Close();
  AlarmsView->Close();
}

void THistoryWindow::keyPressEvent(QKeyEvent* event) {
  // Enter in a field of the selection (the date and list fields let it
  // through) applies it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ApplyFilter->isEnabled()) {
    ApplyFilterClick();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The failure text stays visible while the selection, exports, report and every tab are disabled;
// the run export buttons sit inside HistoryTabs and go with it. Reload enables them again.
void THistoryWindow::ShowFailure(const QString& text) {
  HistoryMessage->setText(QStringLiteral("История архива недоступна: %1").arg(text));
  HistoryMessage->show();
  Model->SetSelection(nullptr, {});
  for (QWidget* w : std::initializer_list<QWidget*>{PeriodFrom, PeriodTo, ObjectFilter, InstrumentFilter, ApplyFilter,
                                                    ExportWorkbook, ExportCsv, HistoryTabs,
                                                    HistoryReport})
    w->setEnabled(false);
}

// The model is cleared before store_ is replaced, because assigning the new store destroys the old
// one the model may point to. Each later step runs only if the earlier ones succeeded; the first
// failure stops there through ShowFailure.
void THistoryWindow::Reload() {
  Model->SetSelection(nullptr, {});
  store_ = std::make_unique<History::THistoryStore>();
  History::TLocation location;
  QString error;
  // Without a database function, an empty QString goes to LocationOf, which decides whether that
  // is an error.
  if (!History::LocationOf(setup_.database ? setup_.database() : QString(), &location, &error))
    return ShowFailure(error);
  if (!store_->Open(location, History::TAccess::Read)) return ShowFailure(store_->ErrorText());
  journal_ = std::make_unique<History::TMeasurementJournal>();
  if (!journal_->Open(location)) return ShowFailure(journal_->ErrorText());
  AuditView->Open(location);
  AlarmsView->Open(location);
  HistoryMessage->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{PeriodFrom, PeriodTo, ObjectFilter, InstrumentFilter, ApplyFilter,
                                                    ExportWorkbook, ExportCsv, HistoryTabs,
                                                    HistoryReport})
    w->setEnabled(true);
  // The lists are filled before the selection is applied, because Filter reads their current
  // entries.
  FillChoices();
  // The period of the whole history: from its first record with a time to
  // its last (records come in time order, those without one first).
  History::TFilter dated;
  // Only a lower time bound is set. Under the time order noted above, row 0 and row count - 1 are
  // the first and last dated records: with 500 records, rows 0 and 499.
  dated.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
  qint64 count = 0;
  QList<History::THistoryRow> first, last;
  if (store_->Count(dated, &count) && count > 0 && store_->Rows(dated, 0, 1, &first) &&
      store_->Rows(dated, count - 1, 1, &last) && !first.isEmpty() && !last.isEmpty()) {
    // If any call fails or the count is 0, the date edits keep their earlier dates.
    PeriodFrom->setDate(Archive::Timestamp(first.first().record).date());
    PeriodTo->setDate(Archive::Timestamp(last.first().record).date());
  }
  // The whole history is shown through the same path as the button.
  ApplyFilterClick();
}

void THistoryWindow::Refresh() {
  if (!store_ || !store_->IsOpen()) return Reload();
  FillChoices();
  ApplyFilterClick();
}

// The table is emptied first, so a journal that is missing or fails to answer leaves it empty
// rather than stale.
void THistoryWindow::FillRuns() {
  RunsTable->setRowCount(0);
  QList<History::TRun> runs;
  if (!journal_ || !journal_->Runs({}, {}, &runs)) return;
  RunsTable->setRowCount(int(runs.size()));
  const auto when = [](const QDateTime& t) {
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QStringLiteral("—");
  };
  for (int r = 0; r < runs.size(); ++r) {
    const History::TRun& run = runs[r];
    const QStringList cells{when(run.started), when(run.ended), run.port, History::RunEndText(run.end),
                            QString::number(run.rows)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Every cell holds the run id, so whichever cell of the row is selected, ChosenRun gets the
      // id.
      item->setData(Qt::UserRole, run.id);
      RunsTable->setItem(r, c, item);
    }
  }
  RunsTable->resizeColumnsToContents();
}

qint64 THistoryWindow::ChosenRun() const {
  const QList<QTableWidgetItem*> chosen = RunsTable->selectedItems();
  // SingleSelection with SelectRows keeps all selected items in one row, so the first item's id
  // names the run; 0 means nothing is selected.
  return chosen.isEmpty() ? 0 : chosen.first()->data(Qt::UserRole).toLongLong();
}

void THistoryWindow::ExportRunWorkbookClick() { ExportRun(true); }
void THistoryWindow::ExportRunCsvClick() { ExportRun(false); }

void THistoryWindow::ExportRun(bool workbook) {
  History::TRun run;
  // The run is read again from the journal by its id, so the export uses the journal's current
  // data and not the table's text.
  if (!journal_ || !journal_->IsOpen() || ChosenRun() == 0 || !journal_->RunOf(ChosenRun(), &run)) return;
  const QString path =
      AskExportPath(this, workbook, QStringLiteral("Сохранение измерения"),
                 QStringLiteral("Измерение ") + run.started.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh-mm-ss")));
  // An empty path ends the export without writing anything.
  if (path.isEmpty()) return;
  if (!(workbook ? journal_->ExportWorkbook(run.id, path) : journal_->ExportCsv(run.id, path)))
    ShowExportFailure(this, QStringLiteral("измерение"), path, journal_->ErrorText());
}

// The chosen texts are remembered before the lists are rebuilt and then searched for again.
// findText returns -1 for an entry that has gone, and max turns that into 0, "Все".
void THistoryWindow::FillChoices() {
  const QString object = ObjectFilter->currentText();
  const QString instrument = InstrumentFilter->currentText();
  ObjectFilter->clear();
  InstrumentFilter->clear();
  ObjectFilter->addItem(kAll);
  InstrumentFilter->addItem(kAll, 0);
  QStringList objects;
  if (store_->Objects(&objects)) ObjectFilter->addItems(objects);
  QList<int> numbers;
  if (store_->Instruments(&numbers))
    for (int n : numbers) InstrumentFilter->addItem(QString::number(n), n);
  ObjectFilter->setCurrentIndex(std::max(0, ObjectFilter->findText(object)));
  InstrumentFilter->setCurrentIndex(std::max(0, InstrumentFilter->findText(instrument)));
}

History::TFilter THistoryWindow::Filter() const {
  History::TFilter filter;
  QDate from = PeriodFrom->date(), to = PeriodTo->date();
  // Reversed dates are swapped, so 05.03 to 01.03 selects the same days as 01.03 to 05.03.
  if (to < from) std::swap(from, to);
  filter.from = QDateTime(from, QTime(0, 0), Qt::UTC);
  // The upper bound is midnight after the last day: 01.03–05.03 gives from 01.03 00:00 to 06.03
  // 00:00 UTC, so the whole of 05.03 is included.
  filter.to = QDateTime(to.addDays(1), QTime(0, 0), Qt::UTC);  // the last day whole
  if (ObjectFilter->currentIndex() > 0) filter.object = ObjectFilter->currentText();
  filter.instrument = InstrumentFilter->currentData().toInt();
  return filter;
}

int THistoryWindow::GapPeriod() const {
  const int period = setup_.archivingPeriod ? setup_.archivingPeriod() : 0;
  // Falls back to kDefaultPeriod when there is no callback or it gives zero or less.
  return period > 0 ? period : kDefaultPeriod;
}

void THistoryWindow::ApplyFilterClick() {
  if (!store_ || !store_->IsOpen()) return;
  // The model takes the selection first; FillCharts and FillStatistics then read Model->Filter(),
  // the applied selection, not the fields that may since have changed.
  if (!Model->SetSelection(store_.get(), Filter())) return ShowFailure(store_->ErrorText());
  FillCharts();
  FillStatistics();
  FillDownloads();
  FillRuns();
}

void THistoryWindow::FillCharts() {
  const History::TFilter filter = Model->Filter();
  // One slice a pixel column of the plot.
  const int buckets = std::clamp(Charts[0]->width() - 70, 100, 4000);
  QList<History::TEnvelopeBucket> envelope;
  for (TChartView* chart : Charts) {
    chart->ClearSeries();
    // Old series and zoom are cleared before anything else, so an empty or failed envelope leaves
    // empty charts rather than the previous selection.
    chart->UndoZoom();
  }
  // The limit lines and table marks are set before the envelope check, so they follow the
  // selection even when it has no data.
  ShowLimits(filter);
  if (!store_->Envelope(filter, buckets, &envelope) || envelope.isEmpty()) return;
  const double from = double(History::StampOf(filter.from));
  // The width of one bucket in stamp units: a span of 86400 over 800 buckets gives 108, and bucket
  // i is drawn at its middle, from + (i + 0.5) * 108.
  const double slice = (double(History::StampOf(filter.to)) - from) / double(envelope.size());
  std::array<int, 2> previous{-1, -1};  // the last column with a value
  for (int i = 0; i < envelope.size(); ++i) {
    const History::TEnvelopeBucket& b = envelope[i];
    const double x = from + (i + 0.5) * slice;
    for (int c = 0; c < 2; ++c) {
      if (!b.has[static_cast<std::size_t>(c)]) continue;
      // Columns without values between: the line does not bridge them.
      if (previous[c] >= 0 && previous[c] < i - 1) Charts[c]->AddBreak(x - slice / 2);
      previous[c] = i;
      const double least = b.least[static_cast<std::size_t>(c)], most = b.most[static_cast<std::size_t>(c)];
      Charts[c]->AddPoint(x, least);
      // The column's spread: a stroke from its least to its greatest value.
      if (most != least) Charts[c]->AddPoint(x + slice * 0.01, most);
    }
  }
}

void THistoryWindow::ShowLimits(const History::TFilter& filter) {
  std::array<std::optional<Limits::TLimitSet>, 2> sets;
  History::TLimitStore limits;
  // Limits are looked for only when an object or instrument is chosen. A limit store is opened
  // read-only at the history's location on each call; if it cannot be opened or nothing judges a
  // channel, that channel gets no lines and no marks.
  if ((!filter.object.isEmpty() || filter.instrument > 0) && limits.Open(store_->Location(), History::TAccess::Read)) {
    for (int c = 1; c <= 2; ++c) {
      History::TNamedLimitSet set;
      bool found = false;
      QString error;
      // A set is used only when the call succeeds and reports one found; the error text is not
      // shown.
      if (History::SetThatJudges(limits, filter.object, filter.instrument, c, &set, &found, &error) && found)
        sets[std::size_t(c - 1)] = set.set;
    }
  }
  for (int c = 0; c < 2; ++c) {
    const auto& set = sets[std::size_t(c)];
    Charts[c]->SetLimitLines(set ? set->low : std::nullopt, set ? set->high : std::nullopt);
    // The model takes channels numbered 1 and 2, hence c + 1.
    Model->SetLimits(c + 1, set);
  }
}

void THistoryWindow::FillStatistics() {
  std::array<History::TChannelStatistics, 2> channels;
  const int period = GapPeriod();
  // known is read apart from GapPeriod only to choose the note: the instrument's period, or the
  // fallback.
  const int known = setup_.archivingPeriod ? setup_.archivingPeriod() : 0;
  PeriodNote->setText(known > 0 ? QStringLiteral("Пропуски считаются по периоду архивирования прибора: %1 "
                                                 "(страница «Конфигурирование»).")
                                      .arg(Duration(period))
                                : QStringLiteral("Период архивирования прибора не известен: пропуски считаются "
                                                 "по периоду %1.")
                                      .arg(Duration(period)));
  // If Statistics fails, every field shows "—"; if it succeeds with no values, the count shows 0
  // and the least, greatest and mean values show "—".
  const bool ok = store_->Statistics(Model->Filter(), period, &channels);
  for (int c = 0; c < 2; ++c) {
    const History::TChannelStatistics& s = channels[static_cast<std::size_t>(c)];
    auto& f = StatisticsFields[static_cast<std::size_t>(c)];
    const bool any = ok && s.count > 0;
    f[0]->setText(ok ? QString::number(s.count) : QStringLiteral("—"));
    f[1]->setText(any ? Number(s.least) : QStringLiteral("—"));
    f[2]->setText(any ? Number(s.most) : QStringLiteral("—"));
    f[3]->setText(any ? Number(s.mean) : QStringLiteral("—"));
    // The gaps field is "—" on failure, "0" when there are none, else for example "3 (самый долгий
    // — 2 ч 5 с)".
    f[4]->setText(!ok ? QStringLiteral("—")
                  : s.gapCount == 0
                      ? QStringLiteral("0")
                      : QStringLiteral("%1 (самый долгий — %2)").arg(s.gapCount).arg(Duration(s.longestGap)));
  }
}

void THistoryWindow::FillDownloads() {
  QList<History::TDownloadRow> rows;
  DownloadsTable->setRowCount(0);
  // Downloads takes no filter: the tab lists the history's downloads whatever the selection.
  if (!store_->Downloads(&rows)) return;
  DownloadsTable->setRowCount(int(rows.size()));
  for (int r = 0; r < rows.size(); ++r) {
    const History::TDownloadRow& d = rows[r];
    const QStringList cells{d.taken.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                            d.port,
                            d.instrument > 0 ? QString::number(d.instrument) : QStringLiteral("—"),
                            History::SourceText(d.source),
                            QString::number(d.records),
                            QString::number(d.counts.added),
                            QString::number(d.counts.known),
                            QString::number(d.counts.blank),
                            QString::number(d.counts.badCrc)};
    for (int c = 0; c < cells.size(); ++c) DownloadsTable->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  DownloadsTable->resizeColumnsToContents();
}

void THistoryWindow::ExportWorkbookClick() { Export(true); }
void THistoryWindow::ExportCsvClick() { Export(false); }

void THistoryWindow::Export(bool workbook) {
  if (!store_ || !store_->IsOpen()) return;
  const History::TFilter filter = Model->Filter();
  const QString path = AskExportPath(this, workbook, QStringLiteral("Сохранение истории архива"),
                                  QStringLiteral("История архива %1–%2")
                                      .arg(filter.from.date().toString(QStringLiteral("dd.MM.yyyy")),
                                           filter.to.date().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"))));
  if (path.isEmpty()) return;
  // Both formats write the applied selection from the model, the one the table shows, not the
  // fields.
  if (!(workbook ? store_->ExportWorkbook(filter, path) : store_->ExportCsv(filter, path)))
    ShowExportFailure(this, QStringLiteral("записи"), path, store_->ErrorText());
}

void THistoryWindow::HistoryReportClick() {
  // The dialog is made once as a child of the window and kept, so later clicks reuse it.
  if (!reportDialog_) {
    reportDialog_ = new TReportDialog({setup_.database, setup_.operatorName, setup_.laboratory}, this);
  }
  TReportDialog::TChoice choice;
  // The report uses the fields' selection, which may differ from the one last applied to the
  // table; choice.to is again the last day included.
  const History::TFilter filter = Filter();
  choice.from = filter.from.date();
  choice.to = filter.to.date().addDays(-1);
  choice.object = filter.object;
  choice.instrument = filter.instrument;
  // RunsTable's parent is the runs page, so this is true when that tab is in front and a run is
  // chosen. Otherwise an instrument chosen without an object makes the subject the instrument, and
  // in all other cases TChoice keeps its default subject.
  if (HistoryTabs->currentWidget() == RunsTable->parentWidget() && ChosenRun() != 0) {
    choice.subject = Report::TSubject::Run;
    choice.run = ChosenRun();
  } else if (filter.object.isEmpty() && filter.instrument > 0) {
    choice.subject = Report::TSubject::Instrument;
  }
  // Load runs before Preset on each click, so the choice is applied to freshly loaded contents.
  reportDialog_->Load();
  reportDialog_->Preset(choice);
  reportDialog_->show();
  reportDialog_->raise();
  reportDialog_->activateWindow();
}
