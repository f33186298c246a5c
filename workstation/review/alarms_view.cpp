// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "export_path.h"
#include "review_widgets.h"
#include "history/alarm_export.h"
#include "platform/dialogs.h"

namespace {

// Reads `ms` as UTC milliseconds since the epoch and formats it in the computer's local time. Used
// for the raise time and for transition times.
QString Local(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// A source key that parses as a limit target is shown as that target's text. Any other key is
// shown unchanged.
QString SourceText(const QString& source) {
  History::TLimitTarget target;
  return History::TLimitTarget::FromKey(source, &target) ? target.Text() : source;
}

// Not by colour alone: a state that wants the operator says so.
QString StateText(Limits::TAlarmState state) {
  // Every state other than Normal gets the warning prefix, so the Состояние column and the red
  // colour in ApplyClick mark the same rows.
  const QString text = Limits::AlarmStateText(state);
  return state == Limits::TAlarmState::Normal ? text : QStringLiteral("⚠ ") + text;
}

// Title of the warning boxes shown by Apply and ShelveClick.
const QString kErrorTitle = QStringLiteral("ОШИБКА");

// "2 ч 05 мин", "45 мин 10 с".
QString DurationText(qint64 ms) {
  // Whole seconds only, truncated. From one hour up it shows hours and zero-padded minutes: 7 510
  // 000 ms is 7510 s, giving 7510/3600 = 2 and 7510/60 % 60 = 5, so "2 ч 05 мин". Below an hour it
  // shows minutes and seconds: 2710 s gives "45 мин 10 с".
  const qint64 s = ms / 1000;
  if (s >= 3600) return QStringLiteral("%1 ч %2 мин").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1 мин %2 с").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Builds a filter row above a vertical splitter. The upper pane holds the alarms table and the
// transitions of the chosen alarm side by side; the lower pane holds the excursions table.
// `operatorName` supplies the default operator name for acknowledging and shelving.
TAlarmsView::TAlarmsView(std::function<QString()> operatorName, QWidget* parent)
    : QWidget(parent), operatorName_(std::move(operatorName)) {
  setObjectName("AlarmsView");
  AlarmsFrom = DateField(QStringLiteral("AlarmsFrom"), this);
  AlarmsTo = DateField(QStringLiteral("AlarmsTo"), this);
  // The period starts 30 days before today.
  AlarmsFrom->setDate(QDate::currentDate().addDays(-30));
  AlarmsOpenOnly = new QCheckBox(QStringLiteral("Только открытые"), this);
  AlarmsOpenOnly->setObjectName("AlarmsOpenOnly");
  AlarmsOpenOnly->setToolTip(QStringLiteral("Тревоги, которые ещё не вернулись в норму или не квитированы, за всё время"));
  AlarmsSource = new QComboBox(this);
  AlarmsSource->setObjectName("AlarmsSource");
  AlarmsSource->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Empty data stands for every source; Chosen lets everything through when it reads an empty key.
  AlarmsSource->addItem(QStringLiteral("Все"), QString());
  AlarmsApply = new QPushButton(QStringLiteral("Показать"), this);
  AlarmsApply->setObjectName("AlarmsApply");
  auto* filters = new QHBoxLayout;
  filters->addWidget(BuddyLabel(QStringLiteral("Подняты с:"), AlarmsFrom, this));
  filters->addWidget(AlarmsFrom);
  filters->addWidget(BuddyLabel(QStringLiteral("по:"), AlarmsTo, this));
  filters->addWidget(AlarmsTo);
  filters->addWidget(AlarmsOpenOnly);
  filters->addWidget(BuddyLabel(QStringLiteral("&Где:"), AlarmsSource, this));
  filters->addWidget(AlarmsSource);
  filters->addWidget(AlarmsApply);
  filters->addStretch(1);

  AlarmsNote = new QLabel(this);
  AlarmsNote->setObjectName("AlarmsNote");
  AlarmsTable = ReviewTable({QStringLiteral("№"), QStringLiteral("Поднята"), QStringLiteral("Где"), QStringLiteral("Что"),
                       QStringLiteral("Набор"), QStringLiteral("Значение"), QStringLiteral("Состояние"),
                       QStringLiteral("Порт")},
                            QStringLiteral("AlarmsTable"), QStringLiteral("Тревоги"), this);
  AlarmTransitions = ReviewTable({QStringLiteral("Когда"), QStringLiteral("Событие"), QStringLiteral("Стало"),
                            QStringLiteral("Оператор"), QStringLiteral("Комментарий")},
                                 QStringLiteral("AlarmTransitions"), QStringLiteral("Переходы выбранной тревоги"), this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(AlarmsTable);
  split->addWidget(AlarmTransitions);
  // Widths are split 3:2 in favour of the alarms table.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  // Neither pane can be dragged shut.
  split->setChildrenCollapsible(false);

  ExcursionsNote = new QLabel(this);
  ExcursionsNote->setObjectName("ExcursionsNote");
  ExcursionsNote->setWordWrap(true);
  ExcursionsTable = ReviewTable({QStringLiteral("Где"), QStringLiteral("Набор"), QStringLiteral("Что"),
                                 QStringLiteral("Начало"), QStringLiteral("Конец"), QStringLiteral("Длительность"),
                                 QStringLiteral("Крайнее"), QStringLiteral("Градусо-минуты"), QStringLiteral("Тревога")},
                                QStringLiteral("ExcursionsTable"), QStringLiteral("Выходы за границы за период"), this);
  ExcursionsExportWorkbook = new QPushButton(QStringLiteral("Выходы в таблицу .xlsx..."), this);
  ExcursionsExportWorkbook->setObjectName("ExcursionsExportWorkbook");
  ExcursionsExportCsv = new QPushButton(QStringLiteral("Выходы в файл CSV..."), this);
  ExcursionsExportCsv->setObjectName("ExcursionsExportCsv");
  auto* excursions = new QWidget(this);
  auto* excursionsLayout = new QVBoxLayout(excursions);
  excursionsLayout->setContentsMargins(0, 0, 0, 0);
  excursionsLayout->addWidget(ExcursionsNote);
  excursionsLayout->addWidget(ExcursionsTable, 1);
  auto* excursionButtons = new QHBoxLayout;
  excursionButtons->addStretch(1);
  excursionButtons->addWidget(ExcursionsExportWorkbook);
  excursionButtons->addWidget(ExcursionsExportCsv);
  excursionsLayout->addLayout(excursionButtons);

  AlarmAcknowledge = new QPushButton(QStringLiteral("Квитировать..."), this);
  AlarmAcknowledge->setObjectName("AlarmAcknowledge");
  AlarmAcknowledge->setToolTip(QStringLiteral("Квитировать выбранную тревогу: имя оператора и комментарий"));
  AlarmShelve = new QPushButton(QStringLiteral("Отложить..."), this);
  AlarmShelve->setObjectName("AlarmShelve");
  AlarmShelve->setToolTip(QStringLiteral("Отложить выбранную тревогу на время с причиной"));
  AlarmsExportWorkbook = new QPushButton(QStringLiteral("Тревоги в таблицу .xlsx..."), this);
  AlarmsExportWorkbook->setObjectName("AlarmsExportWorkbook");
  AlarmsExportCsv = new QPushButton(QStringLiteral("Тревоги в файл CSV..."), this);
  AlarmsExportCsv->setObjectName("AlarmsExportCsv");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AlarmAcknowledge);
  buttons->addWidget(AlarmShelve);
  buttons->addStretch(1);
  buttons->addWidget(AlarmsExportWorkbook);
  buttons->addWidget(AlarmsExportCsv);

  auto* alarms = new QWidget(this);
  auto* alarmsLayout = new QVBoxLayout(alarms);
  alarmsLayout->setContentsMargins(0, 0, 0, 0);
  alarmsLayout->addWidget(AlarmsNote);
  alarmsLayout->addWidget(split, 1);
  alarmsLayout->addLayout(buttons);
  auto* both = new QSplitter(Qt::Vertical, this);
  both->addWidget(alarms);
  both->addWidget(excursions);
  both->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(both, 1);

  connect(AlarmsApply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  // Picking a source reloads at once, as Показать does.
  connect(AlarmsSource, &QComboBox::activated, this, [this] { ApplyClick(); });
  // Open-only ignores the period, so the date fields are greyed out while it is checked.
  connect(AlarmsOpenOnly, &QCheckBox::toggled, this, [this](bool open) {
    AlarmsFrom->setEnabled(!open);
    AlarmsTo->setEnabled(!open);
    ApplyClick();
  });
  connect(AlarmAcknowledge, &QPushButton::clicked, this, [this] { AcknowledgeClick(); });
  connect(AlarmShelve, &QPushButton::clicked, this, [this] { ShelveClick(); });
  connect(AlarmsExportWorkbook, &QPushButton::clicked, this, [this] { ExportWorkbookClick(); });
  connect(AlarmsExportCsv, &QPushButton::clicked, this, [this] { ExportCsvClick(); });
  connect(ExcursionsExportWorkbook, &QPushButton::clicked, this, [this] { ExportExcursionsClick(true); });
  connect(ExcursionsExportCsv, &QPushButton::clicked, this, [this] { ExportExcursionsClick(false); });
  // The selection drives both the transitions pane and which of the acknowledge and shelve buttons
  // are enabled.
  connect(AlarmsTable, &QTableWidget::itemSelectionChanged, this, [this] { ShowChosen(); });
  // Runs with an empty table and no store, so both action buttons start disabled.
  ShowChosen();
}

TAlarmsView::~TAlarmsView() = default;

// Replaces any earlier store with one read-only store kept open while the view shows this
// location. On failure ShowFailure clears and disables the view. On success the view is
// re-enabled, because an earlier failure may have disabled it.
bool TAlarmsView::Open(const History::TLocation& location) {
  location_ = location;
  limits_ = std::make_unique<History::TLimitStore>();
  // Read only: looking never changes the history; acknowledging opens it for
  // writing for the moment it writes.
  if (!limits_->Open(location, History::TAccess::Read)) {
    ShowFailure(limits_->ErrorText());
    return false;
  }
  setEnabled(true);
  FillSources();
  ApplyClick();
  return true;
}

// Lists objects and instrument numbers from the history, plus every target that has a limit-set
// assignment. If the history cannot be opened, only the assigned targets are listed.
void TAlarmsView::FillSources() {
  const QString chosen = AlarmsSource->currentData().toString();
  QStringList objects;
  QList<int> instruments;
  History::THistoryStore store;
  if (store.Open(location_, History::TAccess::Read)) {
    store.Objects(&objects);
    store.Instruments(&instruments);
  }
  // Instruments that have only runs or alarms are named by their sets.
  QList<QPair<History::TLimitTarget, QString>> assignments;
  if (limits_ && limits_->Assignments(&assignments))
    for (const auto& a : assignments) {
      if (a.first.IsObject() && !objects.contains(a.first.object)) objects << a.first.object;
      if (!a.first.IsObject() && !instruments.contains(a.first.instrument)) instruments << a.first.instrument;
    }
  // Only the instruments are sorted; objects keep the order they were found in.
  std::sort(instruments.begin(), instruments.end());
  AlarmsSource->clear();
  AlarmsSource->addItem(QStringLiteral("Все"), QString());
  for (const QString& object : objects)
    AlarmsSource->addItem(QStringLiteral("объект «%1»").arg(object), History::TLimitTarget::Object(object).Key());
  // Instrument numbers of zero or below are not offered.
  for (const int instrument : instruments)
    if (instrument > 0)
      AlarmsSource->addItem(QStringLiteral("прибор %1").arg(instrument), QStringLiteral("instrument:%1").arg(instrument));
  // The previous choice is kept if it is still listed. Otherwise findData gives -1 and the choice
  // falls back to index 0, "Все".
  AlarmsSource->setCurrentIndex(std::max(0, AlarmsSource->findData(chosen)));
}

// True when `source` passes the source filter. An instrument key "instrument:12" matches
// "channel:12:3" but not "channel:123:1", because the trailing colon is part of the prefix. Object
// keys must match exactly.
bool TAlarmsView::Chosen(const QString& source) const {
  const QString chosen = AlarmsSource->currentData().toString();
  if (chosen.isEmpty()) return true;
  if (chosen.startsWith(QLatin1String("instrument:")))
    return source.startsWith(QStringLiteral("channel:%1:").arg(chosen.section(QLatin1Char(':'), 1)));
  return source == chosen;
}

// With limits_ null, ApplyClick, the two action handlers and both exports do nothing.
void TAlarmsView::Close() {
  limits_.reset();
  shown_.clear();
  judged_.clear();
  AlarmsTable->setRowCount(0);
  AlarmTransitions->setRowCount(0);
  ExcursionsTable->setRowCount(0);
}

// The note is set after Close, which leaves the note untouched.
void TAlarmsView::ShowFailure(const QString& text) {
  Close();
  AlarmsNote->setText(QStringLiteral("Тревоги недоступны: %1").arg(text));
  setEnabled(false);
}

// The two dates may be in either order. The earlier date's local midnight, in UTC, is the start.
QDateTime TAlarmsView::PeriodFrom() const {
  return QDateTime(std::min(AlarmsFrom->date(), AlarmsTo->date()), QTime(0, 0)).toUTC();
}

QDateTime TAlarmsView::PeriodTo() const {
  return QDateTime(std::max(AlarmsFrom->date(), AlarmsTo->date()).addDays(1), QTime(0, 0)).toUTC();
}

// Reloads alarms, transitions and excursions for the current filters. The selected id is taken
// before the rows are rebuilt so that the same alarm can be selected again.
void TAlarmsView::ApplyClick() {
  if (!limits_) return;
  const qint64 chosen = ChosenAlarm();
  const bool open = AlarmsOpenOnly->isChecked();
  // Open-only passes null times instead of the period.
  const QDateTime from = open ? QDateTime() : PeriodFrom(), to = open ? QDateTime() : PeriodTo();
  if (!limits_->Alarms(open, from, to, &shown_)) return ShowFailure(limits_->ErrorText());
  // Shelvings whose time is up come back before they are shown.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const bool expired = std::any_of(shown_.cbegin(), shown_.cend(), [now](const History::TAlarmRecord& a) {
    return a.alarm.state == Limits::TAlarmState::Shelved && a.alarm.shelvedUntilMs <= now;
  });
  // A writable store is opened only when some shelving has expired. If opening it or expiring
  // fails, the list already read is shown as it is. Only after a successful expiry is the list
  // read again.
  History::TLimitStore writable;
  if (expired && writable.Open(location_) && writable.ExpireShelvings(now) &&
      !limits_->Alarms(open, from, to, &shown_))
    return ShowFailure(limits_->ErrorText());
  // Filtering by source happens here, in memory, with the order kept. From now on row r of the
  // table is shown_[r], which ChosenAlarm relies on.
  shown_.removeIf([this](const History::TAlarmRecord& a) { return !Chosen(a.source); });
  // Clearing to zero rows first drops every old item before the new row count is set.
  AlarmsTable->setRowCount(0);
  AlarmsTable->setRowCount(int(shown_.size()));
  for (int r = 0; r < shown_.size(); ++r) {
    const History::TAlarmRecord& a = shown_[r];
    const QStringList cells{QString::number(a.id),
                            Local(a.raised.toMSecsSinceEpoch()),
                            SourceText(a.source),
                            History::AlarmKindText(a.kind),
                            a.setName,
                            std::isfinite(a.value) ? QString::number(a.value, 'g', 10) : QStringLiteral("—"),
                            StateText(a.alarm.state),
                            a.port};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Column 6 is Состояние; this index has to follow the header order given in the constructor.
      if (c == 6 && a.alarm.state != Limits::TAlarmState::Normal) item->setForeground(QColor(0xa0, 0, 0));
      AlarmsTable->setItem(r, c, item);
    }
    if (a.id == chosen) AlarmsTable->selectRow(r);
  }
  // The newest is chosen when none was.
  if (ChosenAlarm() == 0 && !shown_.isEmpty()) AlarmsTable->selectRow(0);
  AlarmsTable->resizeColumnsToContents();
  // Every non-Normal state counts as open; each bool adds 0 or 1.
  qsizetype waiting = 0;
  for (const History::TAlarmRecord& a : shown_) waiting += a.alarm.state != Limits::TAlarmState::Normal;
  AlarmsNote->setText(QStringLiteral("Тревог: %1, из них открытых: %2.").arg(shown_.size()).arg(waiting));
  ShowChosen();
  ShowExcursions();
}

// Judges the history of the chosen period and source against the assigned limit sets, and fills
// the excursions table from the result. An instrument key filters by instrument number, an object
// key by object, and "Все" sets neither.
void TAlarmsView::ShowExcursions() {
  ExcursionsTable->setRowCount(0);
  History::TExcursionQuery query;
  // Open alarms are of any time; their excursions are looked for in the
  // chosen period all the same.
  query.from = PeriodFrom();
  query.to = PeriodTo();
  const QString chosen = AlarmsSource->currentData().toString();
  History::TLimitTarget target;
  if (chosen.startsWith(QLatin1String("instrument:")))
    query.instrument = chosen.section(QLatin1Char(':'), 1).toInt();
  else if (History::TLimitTarget::FromKey(chosen, &target))
    query.object = target.object;
  QString error;
  // After a failure judged_ is emptied, so an excursions export then writes only its header.
  if (!History::JudgeHistory(location_, query, &judged_, &error)) {
    judged_.clear();
    ExcursionsNote->setText(QStringLiteral("Выходы за границы недоступны: %1").arg(error));
    return;
  }
  int excursions = 0, gaps = 0, judgedChannels = 0;
  for (const History::TJudgedChannel& j : judged_) {
    // Records carry the instrument's clock, shown as it is; runs the computer's.
    const auto at = [&j](qint64 ms) {
      const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
      // Times from runs are converted to local time. Instrument times keep the digits read as UTC.
      return (j.run > 0 ? t.toLocalTime() : t).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    };
    // Appends one row; excursion rows are drawn in red and gap rows are not.
    const auto add = [this](const QStringList& cells, bool marked) {
      const int r = ExcursionsTable->rowCount();
      ExcursionsTable->setRowCount(r + 1);
      for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (marked) item->setForeground(QColor(0xa0, 0, 0));
        ExcursionsTable->setItem(r, c, item);
      }
    };
    // Every judged channel counts, including those with no excursions or gaps.
    ++judgedChannels;
    for (const Limits::TExcursion& e : j.assessment.excursions) {
      ++excursions;
      const bool high = e.side == Limits::TSide::High;
      add({j.SourceText(), j.set.name, high ? QStringLiteral("▲ выше верхней") : QStringLiteral("▼ ниже нижней"),
           at(e.startMs), e.open ? QStringLiteral("идёт") : at(e.endMs), DurationText(e.DurationMs()),
           QString::number(e.extreme, 'g', 10), QString::number(e.degreeMinutes, 'f', 2),
           e.alarmMs >= 0 ? at(e.alarmMs) : QStringLiteral("нет")},
          true);
    }
    // Gap rows leave the extreme, degree-minute and alarm cells empty. An open gap still shows
    // toMs − fromMs as its duration.
    for (const Limits::TGap& g : j.assessment.gaps) {
      ++gaps;
      add({j.SourceText(), j.set.name, QStringLiteral("нет данных"), at(g.fromMs),
           g.open ? QStringLiteral("нет значений до конца периода") : at(g.toMs), DurationText(g.toMs - g.fromMs),
           QString(), QString(), QString()},
          false);
    }
  }
  ExcursionsTable->resizeColumnsToContents();
  // No judged channel means no object or instrument channel has a limit set for the period.
  ExcursionsNote->setText(
      judgedChannels == 0
          ? QStringLiteral("Выходы за границы: ни объектам, ни каналам приборов за период не назначены наборы границ.")
          : QStringLiteral("Выходы за границы за период: %1, промежутков без данных: %2 (каналов с границами: %3).")
                .arg(excursions)
                .arg(gaps)
                .arg(judgedChannels));
}

// Id of the alarm in the first selected row, or 0 when nothing is selected. The row is used as an
// index into shown_.
qint64 TAlarmsView::ChosenAlarm() const {
  const QList<QTableWidgetItem*> chosen = AlarmsTable->selectedItems();
  return chosen.isEmpty() ? 0 : shown_.value(chosen.first()->row()).id;
}

// Fills the transitions of the selected alarm and enables the actions. Acknowledging is allowed
// only for Unacknowledged or Returned alarms; shelving is allowed for any state except Shelved.
// The `&&` ensures `alarm` is dereferenced only when it was found.
void TAlarmsView::ShowChosen() {
  AlarmTransitions->setRowCount(0);
  const qint64 id = ChosenAlarm();
  const History::TAlarmRecord* alarm = nullptr;
  for (const History::TAlarmRecord& a : shown_)
    if (a.id == id) alarm = &a;
  const bool writable = limits_ && alarm;
  AlarmAcknowledge->setEnabled(writable && (alarm->alarm.state == Limits::TAlarmState::Unacknowledged ||
                                            alarm->alarm.state == Limits::TAlarmState::Returned));
  AlarmShelve->setEnabled(writable && alarm->alarm.state != Limits::TAlarmState::Shelved);
  if (!alarm) return;
  QList<Limits::TAlarmTransition> transitions;
  // If the transitions cannot be read, the pane stays empty.
  if (!limits_->Transitions(id, &transitions)) return;
  AlarmTransitions->setRowCount(int(transitions.size()));
  // The five names are picked by the event's numeric value, so their order has to follow
  // Limits::TAlarmEvent.
  const QString events[] = {QStringLiteral("поднята"), QStringLiteral("значение в норме"), QStringLiteral("квитирована"),
                            QStringLiteral("отложена"), QStringLiteral("возвращена")};
  for (int r = 0; r < transitions.size(); ++r) {
    const Limits::TAlarmTransition& t = transitions[r];
    QString event = events[int(t.event)];
    if (t.event == Limits::TAlarmEvent::Shelve) event += QStringLiteral(" до %1").arg(Local(t.shelvedUntilMs));
    const QStringList cells{Local(t.ms), event, Limits::AlarmStateText(t.to), t.user, t.comment};
    for (int c = 0; c < cells.size(); ++c) AlarmTransitions->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  AlarmTransitions->resizeColumnsToContents();
}

// The name comes from `operatorName_`, trimmed. Only when that is empty is the operator asked; a
// cancel or a blank answer gives false. The comment may be left empty, and only a cancel stops
// there.
bool TAlarmsView::AskOperator(const QString& title, QString* name, QString* comment) {
  *name = operatorName_ ? operatorName_().trimmed() : QString();
  if (name->isEmpty() && (!TextInput(this, {title, QStringLiteral("&Оператор:"), QString()}, name) ||
                          name->trimmed().isEmpty()))
    return false;
  return TextInput(this, {title, QStringLiteral("&Комментарий:"), QString()}, comment);
}

// Opens a second store with default access just for this write and applies `event` to the selected
// alarm. A refusal from Apply is preferred over the store's own error. The list is reloaded and
// Changed is emitted whether or not the write succeeded.
void TAlarmsView::Apply(Limits::TAlarmEvent event, qint64 untilMs, const QString& name, const QString& comment) {
  QString refusal;
  History::TLimitStore writable;
  if (!writable.Open(location_) ||
      !writable.Apply(ChosenAlarm(), event, QDateTime::currentMSecsSinceEpoch(), name, comment, untilMs, &refusal))
    MessageBox(this, refusal.isEmpty() ? writable.ErrorText() : refusal, kErrorTitle, TMsgIcon::Warning);
  ApplyClick();
  emit Changed();
}

void TAlarmsView::AcknowledgeClick() {
  if (!limits_ || ChosenAlarm() == 0) return;
  QString name, comment;
  if (!AskOperator(QStringLiteral("Квитирование тревоги № %1").arg(ChosenAlarm()), &name, &comment)) return;
  // Acknowledging has no end time, so 0 is passed.
  Apply(Limits::TAlarmEvent::Acknowledge, 0, name, comment);
}

// The minutes are asked before the operator, so a bad number stops before the name and comment
// dialogs.
void TAlarmsView::ShelveClick() {
  if (!limits_ || ChosenAlarm() == 0) return;
  const QString title = QStringLiteral("Откладывание тревоги № %1").arg(ChosenAlarm());
  QString minutes;
  if (!TextInput(this, {title, QStringLiteral("Отложить на, &мин:"), QStringLiteral("60")}, &minutes)) return;
  bool ok = false;
  const int count = minutes.trimmed().toInt(&ok);
  // 7 × 24 × 60 = 10 080 minutes, the week named in the message.
  if (!ok || count < 1 || count > 7 * 24 * 60) {
    MessageBox(this, QStringLiteral("Тревогу можно отложить на 1 … 10080 минут (неделю)"), kErrorTitle, TMsgIcon::Warning);
    return;
  }
  QString name, reason;
  if (!AskOperator(title, &name, &reason)) return;
  // 60 minutes gives now + 3 600 000 ms.
  Apply(Limits::TAlarmEvent::Shelve, QDateTime::currentMSecsSinceEpoch() + qint64(count) * 60000, name, reason);
}

void TAlarmsView::ExportWorkbookClick() { Export(true); }
void TAlarmsView::ExportCsvClick() { Export(false); }

// Exports exactly the alarms shown, in table order, each with its transitions. An empty path means
// the save dialog was cancelled. If the transitions of any alarm cannot be read, nothing is
// written.
void TAlarmsView::Export(bool workbook) {
  if (!limits_) return;
  const QString path = AskExportPath(this, workbook, QStringLiteral("Сохранение тревог"), QStringLiteral("Тревоги"));
  if (path.isEmpty()) return;
  // What is shown, in the columns of `vks4250 alarms`.
  QList<QStringList> rows{History::AlarmCsvHeader()};
  QString error;
  for (const History::TAlarmRecord& a : shown_) {
    QList<Limits::TAlarmTransition> transitions;
    if (!limits_->Transitions(a.id, &transitions)) {
      ShowExportFailure(this, QStringLiteral("тревоги"), path, limits_->ErrorText());
      return;
    }
    rows << History::AlarmCsvRow(a, transitions);
  }
  if (!History::WriteTable(rows, path, workbook, &error)) ShowExportFailure(this, QStringLiteral("тревоги"), path, error);
}

// Writes judged_ as left by the last ShowExcursions, so the file matches the excursions table on
// screen.
void TAlarmsView::ExportExcursionsClick(bool workbook) {
  if (!limits_) return;
  const QString path =
      AskExportPath(this, workbook, QStringLiteral("Сохранение выходов за границы"), QStringLiteral("Выходы"));
  if (path.isEmpty()) return;
  QList<QStringList> rows{History::ExcursionCsvHeader()};
  for (const History::TJudgedChannel& j : judged_) rows << History::ExcursionCsvRows(j);
  QString error;
  if (!History::WriteTable(rows, path, workbook, &error))
    ShowExportFailure(this, QStringLiteral("выходы за границы"), path, error);
}
