// SPDX-License-Identifier: GPL-3.0-or-later
#include "limit_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "history/history_store.h"
#include "instrument/number_format.h"
#include "platform/dialogs.h"
#include "review_widgets.h"

namespace {

const QString kTitle = QStringLiteral("Границы");
const QString kNone = QStringLiteral("— нет —");

// Ten significant digits in 'g' form, so 0.1 shows as "0.1" and not as a long binary expansion;
// very large or very small values switch to exponent notation.
QString Number(double value) { return QString::number(value, 'g', 10); }
// Milliseconds are shown as minutes, for example 90000 ms gives "1.5". Zero or a negative value
// gives an empty string, which FormSet reads back as 0.
QString Minutes(qint64 ms) { return ms > 0 ? Number(double(ms) / 60000.0) : QString(); }

// Each form field carries an object name, a name for screen readers and a tooltip. The parent
// widget owns it.
QLineEdit* Field(const QString& name, const QString& spoken, const QString& tip, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setAccessibleName(spoken);
  field->setToolTip(tip);
  return field;
}

// A number of the field (a comma taken for the point); an empty field is
// `empty`. False with the reason.
bool FieldNumber(const QLineEdit* field, const QString& what, std::optional<double>* value, QString* problem) {
  // Surrounding spaces are trimmed, so a field holding only spaces counts as empty.
  const QString text = field->text().trimmed();
  // An empty field still succeeds: the optional is reset and the caller decides what "absent"
  // means (no limit for low and high, 0 for the rest).
  if (text.isEmpty()) return value->reset(), true;
  double number = 0;
  // A comma is turned into a point on a copy of the text, so "1,5" parses as 1.5. NaN and
  // infinities are refused even when ParseNumber accepts them.
  if (ParseNumber(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), number) && std::isfinite(number))
    return *value = number, true;
  *problem = QStringLiteral("%1: «%2» — не число").arg(what, text);
  return false;
}

}  // namespace

// The operator name is trimmed once here, and every save and assignment records the change under
// it. The widgets are built first and the signals are connected at the end, so no slot can run
// while a member pointer is still null.
TLimitEditor::TLimitEditor(const History::TLocation& location, const QString& operatorName, QWidget* parent)
    : QDialog(parent), location_(location), operatorName_(operatorName.trimmed()) {
  setObjectName("LimitEditor");
  setWindowTitle(kTitle);
  // Nine columns, in the same order as the cells ShowSets writes for each row.
  LimitSets = ReviewTable({QStringLiteral("Набор"), QStringLiteral("Ед."), QStringLiteral("Нижняя"),
                           QStringLiteral("Верхняя"), QStringLiteral("Гистерезис"), QStringLiteral("Задержка, мин"),
                           QStringLiteral("Бюджет, мин / ч"), QStringLiteral("Нет данных, мин"),
                           QStringLiteral("Назначен")},
                          QStringLiteral("LimitSets"), QStringLiteral("Наборы границ"), this);

  auto* set = new QGroupBox(QStringLiteral("Набор границ"), this);
  LimitName = Field(QStringLiteral("LimitName"), QStringLiteral("Имя набора"),
                    QStringLiteral("Набор с этим именем создаётся или изменяется"), set);
  LimitUnit = new QComboBox(set);
  LimitUnit->setObjectName("LimitUnit");
  LimitUnit->addItems({QStringLiteral("°C"), QStringLiteral("мВ"), QStringLiteral("Ом")});
  LimitLow = Field(QStringLiteral("LimitLow"), QStringLiteral("Нижняя граница"),
                   QStringLiteral("Пусто — без нижней границы; значение, равное границе, в норме"), set);
  LimitHigh = Field(QStringLiteral("LimitHigh"), QStringLiteral("Верхняя граница"),
                    QStringLiteral("Пусто — без верхней границы; значение, равное границе, в норме"), set);
  LimitHysteresis = Field(QStringLiteral("LimitHysteresis"), QStringLiteral("Гистерезис"),
                          QStringLiteral("Выход кончается, когда значение вернулось внутрь не меньше чем на столько"),
                          set);
  LimitDelay = Field(QStringLiteral("LimitDelay"), QStringLiteral("Задержка тревоги, мин"),
                     QStringLiteral("Тревога поднимается, когда выход длится столько минут; 0 — сразу"), set);
  LimitBudget = Field(QStringLiteral("LimitBudget"), QStringLiteral("Бюджет, мин"),
                      QStringLiteral("Тревога, когда время вне границ в окне больше этого; пусто — без бюджета"), set);
  LimitWindow = Field(QStringLiteral("LimitWindow"), QStringLiteral("Окно бюджета, ч"),
                      QStringLiteral("Скользящее окно бюджета, часов"), set);
  LimitNoData = Field(QStringLiteral("LimitNoData"), QStringLiteral("Время без данных, мин"),
                      QStringLiteral("Тревога, когда нет значений дольше; пусто — никогда"), set);
  LimitSave = new QPushButton(QStringLiteral("Сохранить набор"), set);
  LimitSave->setObjectName("LimitSave");
  auto* form = new QGridLayout(set);
  const QList<QPair<QString, QWidget*>> fields{
      {QStringLiteral("&Имя:"), LimitName},          {QStringLiteral("&Единица:"), LimitUnit},
      {QStringLiteral("&Нижняя:"), LimitLow},        {QStringLiteral("&Верхняя:"), LimitHigh},
      {QStringLiteral("&Гистерезис:"), LimitHysteresis}, {QStringLiteral("&Задержка, мин:"), LimitDelay},
      {QStringLiteral("&Бюджет, мин:"), LimitBudget}, {QStringLiteral("&Окно, ч:"), LimitWindow},
      {QStringLiteral("Нет &данных, мин:"), LimitNoData}};
  // Two fields per grid row: field i goes to row i/2, its label to column (i%2)*2 and the field
  // just right of it. For example, i=5 (delay) lands in row 2, with the label in column 2 and the
  // field in column 3. The ninth field fills only the left half of row 4, which leaves row 4,
  // column 3 free for the Save button.
  for (int i = 0; i < fields.size(); ++i) {
    form->addWidget(BuddyLabel(fields[i].first, fields[i].second, set), i / 2, (i % 2) * 2);
    form->addWidget(fields[i].second, i / 2, (i % 2) * 2 + 1);
  }
  form->addWidget(LimitSave, 4, 3);

  auto* target = new QGroupBox(QStringLiteral("Назначение"), this);
  LimitForObject = new QRadioButton(QStringLiteral("Объекту архива:"), target);
  LimitForObject->setObjectName("LimitForObject");
  LimitObject = new QComboBox(target);
  LimitObject->setObjectName("LimitObject");
  LimitObject->setEditable(true);
  LimitObject->setAccessibleName(QStringLiteral("Объект архива"));
  LimitForChannel = new QRadioButton(QStringLiteral("Каналу прибора №"), target);
  LimitForChannel->setObjectName("LimitForChannel");
  LimitInstrument = new QSpinBox(target);
  LimitInstrument->setObjectName("LimitInstrument");
  // Instrument numbers run from 1 to 65535; the box cannot hold 0.
  LimitInstrument->setRange(1, 65535);
  LimitInstrument->setAccessibleName(QStringLiteral("Номер прибора"));
  LimitChannel = new QComboBox(target);
  LimitChannel->setObjectName("LimitChannel");
  // The index 0 or 1 stands for channel 1 or 2; Target adds one to it and Choose subtracts one.
  LimitChannel->addItems({QStringLiteral("канал 1"), QStringLiteral("канал 2")});
  LimitChannel->setAccessibleName(QStringLiteral("Канал прибора"));
  LimitAssigned = new QComboBox(target);
  LimitAssigned->setObjectName("LimitAssigned");
  LimitAssign = new QPushButton(QStringLiteral("Назначить"), target);
  LimitAssign->setObjectName("LimitAssign");
  auto* targetLayout = new QGridLayout(target);
  targetLayout->addWidget(LimitForObject, 0, 0);
  targetLayout->addWidget(LimitObject, 0, 1, 1, 2);
  targetLayout->addWidget(LimitForChannel, 1, 0);
  targetLayout->addWidget(LimitInstrument, 1, 1);
  targetLayout->addWidget(LimitChannel, 1, 2);
  targetLayout->addWidget(BuddyLabel(QStringLiteral("&Набор:"), LimitAssigned, target), 2, 0);
  targetLayout->addWidget(LimitAssigned, 2, 1, 1, 2);
  targetLayout->addWidget(LimitAssign, 2, 3);
  // The channel target is the default. It is checked before the toggled signals are connected, so
  // no ShowAssigned runs during construction.
  LimitForChannel->setChecked(true);

  LimitNote = new QLabel(this);
  LimitNote->setObjectName("LimitNote");
  LimitNote->setWordWrap(true);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LimitSets, 1);
  layout->addWidget(set);
  layout->addWidget(target);
  layout->addWidget(LimitNote);
  layout->addWidget(close);
  resize(820, 620);

  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(LimitSave, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(LimitAssign, &QPushButton::clicked, this, [this] { AssignClick(); });
  // Selecting a row copies that set's values into the form below.
  connect(LimitSets, &QTableWidget::itemSelectionChanged, this, [this] { ShowChosenSet(); });
  // Every change of target (the mode, the object, the instrument or the channel) re-selects in
  // LimitAssigned the set that applies to the new target.
  for (QRadioButton* choice : {LimitForObject, LimitForChannel})
    connect(choice, &QRadioButton::toggled, this, [this] { ShowAssigned(); });
  connect(LimitObject, &QComboBox::currentTextChanged, this, [this] { ShowAssigned(); });
  connect(LimitInstrument, &QSpinBox::valueChanged, this, [this] { ShowAssigned(); });
  connect(LimitChannel, &QComboBox::currentIndexChanged, this, [this] { ShowAssigned(); });
}

TLimitEditor::~TLimitEditor() = default;

bool TLimitEditor::Load() {
  // The limit store is required. The history store only supplies the object names, so failing to
  // open it is not an error.
  History::TLimitStore limits;
  History::THistoryStore store;
  QStringList objects;
  // The steps short-circuit: the first failure skips the rest, and its reason comes from the limit
  // store's error text.
  if (!limits.Open(location_, History::TAccess::Read) || !limits.Sets(&sets_) || !limits.Assignments(&assignments_)) {
    LimitNote->setText(QStringLiteral("Границы недоступны: %1").arg(limits.ErrorText()));
    // The table and both buttons are disabled rather than hidden, so the operator still sees the
    // dialog and the reason in LimitNote.
    for (QWidget* w : {static_cast<QWidget*>(LimitSets), static_cast<QWidget*>(LimitSave),
                       static_cast<QWidget*>(LimitAssign)})
      w->setEnabled(false);
    return false;
  }
  // The objects the history has records of, to choose from.
  if (store.Open(location_, History::TAccess::Read)) store.Objects(&objects);
  // The current object text is kept across clear(), which would otherwise lose it. Because the box
  // is editable, setCurrentText restores the text even when that name is not in the new list.
  const QString object = LimitObject->currentText();
  LimitObject->clear();
  LimitObject->addItems(objects);
  LimitObject->setCurrentText(object);
  ShowSets();
  return true;
}

void TLimitEditor::ShowSets() {
  // The name in the form picks which row is selected again after the rebuild, so a set just saved
  // stays highlighted.
  const QString chosen = LimitName->text().trimmed();
  LimitSets->setRowCount(int(sets_.size()));
  for (int r = 0; r < sets_.size(); ++r) {
    const Limits::TLimitSet& s = sets_[r].set;
    QStringList targets;
    // Every assignment is scanned for each set, so a set assigned to several targets lists all of
    // them, joined by "; ".
    for (const auto& [target, name] : assignments_)
      if (name == sets_[r].name) targets << target.Text();
    // The budget cell shows minutes over window hours. For example, budgetMs 1800000 with
    // budgetWindowMs 86400000 gives "30 / 24". The cell stays empty when there is no budget.
    const QStringList cells{sets_[r].name,
                            s.unit,
                            s.low ? Number(*s.low) : QString(),
                            s.high ? Number(*s.high) : QString(),
                            Number(s.hysteresis),
                            Number(double(s.delayMs) / 60000.0),
                            s.budgetMs > 0 ? QStringLiteral("%1 / %2").arg(Minutes(s.budgetMs),
                                                                          Number(double(s.budgetWindowMs) / 3.6e6))
                                           : QString(),
                            Minutes(s.noDataMs),
                            targets.join(QStringLiteral("; "))};
    for (int c = 0; c < cells.size(); ++c) LimitSets->setItem(r, c, new QTableWidgetItem(cells[c]));
    // Selecting the row emits itemSelectionChanged, which makes ShowChosenSet rewrite the form
    // with the values as stored.
    if (sets_[r].name == chosen) LimitSets->selectRow(r);
  }
  LimitSets->resizeColumnsToContents();
  // The list is rebuilt with kNone first, meaning "no set", followed by the set names in table
  // order. ShowAssigned then picks the entry for the current target.
  LimitAssigned->clear();
  LimitAssigned->addItem(kNone);
  for (const History::TNamedLimitSet& s : sets_) LimitAssigned->addItem(s.name);
  ShowAssigned();
}

void TLimitEditor::ShowChosenSet() {
  const QList<QTableWidgetItem*> chosen = LimitSets->selectedItems();
  // With nothing selected, the form keeps whatever the operator typed.
  if (chosen.isEmpty()) return;
  // value() gives a default-constructed set for an out-of-range row instead of failing.
  const History::TNamedLimitSet& named = sets_.value(chosen.first()->row());
  const Limits::TLimitSet& s = named.set;
  LimitName->setText(named.name);
  // The unit box is not editable, so setCurrentText only picks a listed unit; a unit not in the
  // list leaves the previous choice.
  LimitUnit->setCurrentText(s.unit);
  LimitLow->setText(s.low ? Number(*s.low) : QString());
  LimitHigh->setText(s.high ? Number(*s.high) : QString());
  LimitHysteresis->setText(Number(s.hysteresis));
  // The delay is shown even when it is zero ("0", meaning an immediate alarm). The budget and
  // no-data fields go empty at zero instead.
  LimitDelay->setText(Number(double(s.delayMs) / 60000.0));
  LimitBudget->setText(Minutes(s.budgetMs));
  // 3.6e6 ms per hour, so 86400000 ms shows as "24"; a zero window shows as empty.
  LimitWindow->setText(s.budgetWindowMs > 0 ? Number(double(s.budgetWindowMs) / 3.6e6) : QString());
  LimitNoData->setText(Minutes(s.noDataMs));
}

History::TLimitTarget TLimitEditor::Target() const {
  // The object name is trimmed and may come out blank; AssignClick refuses that case.
  if (LimitForObject->isChecked()) return History::TLimitTarget::Object(LimitObject->currentText().trimmed());
  // The channel index is shifted by one: 0 becomes channel 1 and 1 becomes channel 2.
  return History::TLimitTarget::Channel(LimitInstrument->value(), LimitChannel->currentIndex() + 1);
}

void TLimitEditor::Choose(const History::TLimitTarget& target) {
  // The radio's toggled signal refreshes the assigned set only when the radio actually changes, so
  // ShowAssigned is also called at the end for the case where the same mode was already checked.
  if (target.IsObject()) {
    LimitObject->setCurrentText(target.object);
    LimitForObject->setChecked(true);
  } else {
    // A non-positive instrument keeps the spin box value, and any channel other than 2 is shown as
    // channel 1.
    if (target.instrument > 0) LimitInstrument->setValue(target.instrument);
    LimitChannel->setCurrentIndex(target.channel == 2 ? 1 : 0);
    LimitForChannel->setChecked(true);
  }
  ShowAssigned();
}

void TLimitEditor::ShowAssigned() {
  // Targets are compared by Key. When several assignments match, the last one in the list wins;
  // when none match, kNone is shown.
  const QString key = Target().Key();
  QString name;
  for (const auto& [target, set] : assignments_)
    if (target.Key() == key) name = set;
  LimitAssigned->setCurrentText(name.isEmpty() ? kNone : name);
}

bool TLimitEditor::FormSet(History::TNamedLimitSet* named, QString* problem) const {
  named->name = LimitName->text().trimmed();
  Limits::TLimitSet& s = named->set;
  s.unit = LimitUnit->currentText();
  // Low and high are written straight into the set and stay unset when their field is empty; the
  // other values are collected as optionals first.
  std::optional<double> hysteresis, delay, budget, window, noData;
  // Parsing stops at the first bad field, and the problem text names that field.
  if (!FieldNumber(LimitLow, QStringLiteral("Нижняя граница"), &s.low, problem) ||
      !FieldNumber(LimitHigh, QStringLiteral("Верхняя граница"), &s.high, problem) ||
      !FieldNumber(LimitHysteresis, QStringLiteral("Гистерезис"), &hysteresis, problem) ||
      !FieldNumber(LimitDelay, QStringLiteral("Задержка"), &delay, problem) ||
      !FieldNumber(LimitBudget, QStringLiteral("Бюджет"), &budget, problem) ||
      !FieldNumber(LimitWindow, QStringLiteral("Окно бюджета"), &window, problem) ||
      !FieldNumber(LimitNoData, QStringLiteral("Время без данных"), &noData, problem))
    return false;
  // An empty field becomes 0: no hysteresis, an immediate alarm, no budget, no window and no
  // no-data alarm. Minutes are converted at 60000 ms and hours at 3.6e6 ms, rounded to the nearest
  // ms; for example 1.5 min gives 90000 and 24 h gives 86400000.
  s.hysteresis = hysteresis.value_or(0);
  s.delayMs = std::llround(delay.value_or(0) * 60000.0);
  s.budgetMs = std::llround(budget.value_or(0) * 60000.0);
  s.budgetWindowMs = std::llround(window.value_or(0) * 3.6e6);
  s.noDataMs = std::llround(noData.value_or(0) * 60000.0);
  // The name is checked after the numbers, so a bad number is reported before a missing name.
  if (named->name.isEmpty()) return *problem = QStringLiteral("Не указано имя набора границ"), false;
  *problem = Limits::LimitSetProblem(s);
  return problem->isEmpty();
}

// Always returns false, so a click handler can refuse and return in one statement.
bool TLimitEditor::Refuse(const QString& text) {
  MessageBox(this, text, kTitle, TMsgIcon::Warning);
  return false;
}

bool TLimitEditor::SaveClick() {
  History::TNamedLimitSet set;
  QString problem;
  // When the form is refused, nothing is written, and the reason is shown with a note saying so.
  if (!FormSet(&set, &problem)) return Refuse(problem + QStringLiteral(". Ничего не изменено."));
  History::TLimitStore limits;
  // The store is opened anew for each save, and the operator's name goes with the saved set.
  if (!limits.Open(location_) || !limits.SaveSet(set, operatorName_)) return Refuse(limits.ErrorText());
  LimitNote->setText(QStringLiteral("Набор «%1» сохранён.").arg(set.name));
  // Reloading rereads the sets and assignments, so the table shows what the store now holds before
  // Saved is emitted.
  Load();
  emit Saved();
  return true;
}

bool TLimitEditor::AssignClick() {
  const History::TLimitTarget target = Target();
  // An object target with a blank name is refused before anything is written.
  if (LimitForObject->isChecked() && !target.IsObject())
    return Refuse(QStringLiteral("Не указан объект архива. Ничего не изменено."));
  // Choosing kNone sends an empty name, which removes the set from the target instead of assigning
  // one.
  const QString name = LimitAssigned->currentText() == kNone ? QString() : LimitAssigned->currentText();
  History::TLimitStore limits;
  if (!limits.Open(location_) || !limits.Assign(target, name, operatorName_)) return Refuse(limits.ErrorText());
  // The note tells a removal apart from an assignment.
  LimitNote->setText(name.isEmpty() ? QStringLiteral("У цели «%1» больше нет набора границ.").arg(target.Text())
                                    : QStringLiteral("Набор «%1» назначен: %2.").arg(name, target.Text()));
  Load();
  emit Saved();
  return true;
}
