// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_editor.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "coefficient_grid.h"
#include "configuration_page.h"
#include "instrument/number_format.h"
#include "platform/ini_file.h"
#include "platform/spin_edit.h"
#include "instrument/sensors.h"
#include "exchange/station.h"

namespace {

// INI section under which ReadSettings and WriteSettings keep this editor's keys; each key name
// gets the channel number appended, e.g. "Sensor1" or "UDPP2".
const QString kSection = QStringLiteral("Configuration");

// The direct and the inverse polynomial group side by side when the page is
// wide enough for both, one above the other when it is not.
class TPolynomialPair : public QWidget {
 public:
  // The pair starts stacked, and resizeEvent switches the direction; adding the groups to the
  // layout places them inside this widget.
  TPolynomialPair(QWidget* first, QWidget* second, QWidget* parent)
      : QWidget(parent), first_(first), second_(second), layout_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(first);
    layout_->addWidget(second);
  }

  // Never wider than the wider group: below that the groups stack.
  QSize minimumSizeHint() const override {
    // The height comes from the layout's own hint and the width from the wider group, e.g. groups
    // of 300 and 280 give 300. The scroll area can then narrow the pair far enough to make it
    // stack.
    const QSize hint = QWidget::minimumSizeHint();
    return {std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width()), hint.height()};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Side by side needs both groups plus the spacing, e.g. 300 + 280 + 6 = 586. The layout
    // switches to side by side at 610 or more and back below 586; between the two it keeps its
    // current direction.
    const int need = first_->minimumSizeHint().width() + second_->minimumSizeHint().width() + layout_->spacing();
    const int width = event->size().width();
    // A margin keeps a scroll bar that comes and goes from flipping the layout.
    const bool wide = layout_->direction() == QBoxLayout::LeftToRight;
    if (!wide && width >= need + 24)
      layout_->setDirection(QBoxLayout::LeftToRight);
    else if (wide && width < need)
      layout_->setDirection(QBoxLayout::TopToBottom);
  }

 private:
  QWidget* first_;
  QWidget* second_;
  QBoxLayout* layout_;
};

// Makes an integer field owned by parent, with its object name, range and starting value; the
// caller adds the label and the width.
TSpinEdit* IntegerField(QWidget* parent, const QString& name, int minimum, int maximum, int value) {
  auto* field = new TSpinEdit(TSpinMode::Integer, parent);
  field->setObjectName(name);
  field->SetRange(minimum, maximum);
  field->SetValue(value);
  return field;
}

// Makes a float field that steps by 1 whatever the number of decimals shown.
TSpinEdit* FloatField(QWidget* parent, const QString& name, double minimum, double maximum, int decimals,
                      double value) {
  auto* field = new TSpinEdit(TSpinMode::Float, parent);
  field->setObjectName(name);
  field->SetRange(minimum, maximum);
  field->SetPrecision(decimals);
  field->SetIncrement(1);
  field->SetFloatValue(value);
  return field;
}

// Room for `digits` characters and the two step buttons inside the field.
void FitWidth(TSpinEdit* field, int digits) {
  // The width is the advance of `digits` zeros plus 56 pixels, and the field may grow 16 more.
  // With zeros 7 pixels wide and 3 digits this gives 77 to 93 pixels.
  const int width = field->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 56;
  field->setMinimumWidth(width);
  field->setMaximumWidth(width + 16);
}

// A value read from the instrument; a value that is no finite number is
// shown as such rather than leaving the old one in place.
void ShowFloat(TSpinEdit* field, double value) {
  // NaN or infinity is not passed to SetFloatValue; the field gets the text FormatNumber makes for
  // it instead.
  if (std::isfinite(value))
    field->SetFloatValue(value);
  else
    field->setText(FormatNumber(value));
}

}  // namespace

// Any channel but 2 is taken as 1. Build has to run before Connect, because Connect uses the
// widgets Build stores, and the rule calls need both.
TChannelEditor::TChannelEditor(TStation* station, int channel, QWidget* parent)
    : QWidget(parent), station_(station), channel_(channel == 2 ? 2 : 1) {
  Build();
  Connect();
  // Visibility, captions and rows agree with the values from the start.
  ChannalSensorSelect();
  UserDirectPolinomialPowerExit();
  UserInversePolinomialPowerExit();
}

// Every '#' becomes the channel number, e.g. "Channal#Sensor" gives "Channal2Sensor". The pattern
// is taken by value, so the replacement works on a copy.
QString TChannelEditor::Name(QString pattern) const {
  return pattern.replace(QLatin1Char('#'), QString::number(channel_));
}

// The page is a frameless scroll area over one column: the sensor form, the user sensor group, and
// a stretch that keeps them at the top.
void TChannelEditor::Build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(Name("ChannelScroll#"));
  scroll_->setAccessibleName(Name("Конфигурация канала #"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  outer->addWidget(scroll_);
  auto* content = new QWidget;
  content->setObjectName(Name("ChannelContent#"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);

  // The sensor and its three numbers.
  auto* form = new QGridLayout;
  form->setHorizontalSpacing(8);
  // The list holds all of Sensors::Names(), and voltage is preselected until settings or the
  // instrument set the sensor.
  channalSensor_ = new QComboBox(content);
  channalSensor_->setObjectName(Name("Channal#Sensor"));
  channalSensor_->addItems(Sensors::Names());
  channalSensor_->setMaxVisibleItems(32);
  channalSensor_->setCurrentIndex(Sensors::kVoltage);
  channalSensor_->setAccessibleName(QStringLiteral("Датчик"));
  auto* sensorLabel = new QLabel(QStringLiteral("Датчик:"), content);
  sensorLabel->setObjectName(Name("Channal#SensorLabel"));
  sensorLabel->setBuddy(channalSensor_);

  // The starting values differ per channel: sensor number 1 and precision 1 on channel 1, 0 and 3
  // on channel 2. SetDefaults later uses 0 and 3 for both.
  channalSensorNumber_ = IntegerField(content, Name("Channal#SensorNumber"), 0, 255, channel_ == 1 ? 1 : 0);
  channalPrecision_ = IntegerField(content, Name("Channal#Precision"), 0, 3, channel_ == 1 ? 1 : 3);
  channalAveraging_ = IntegerField(content, Name("Channal#Averaging"), 1, 100, 1);
  // The three numeric fields get the same treatment from this table. length is the text limit
  // applied only on channel 2.
  const struct {
    TSpinEdit* field;
    const char* caption;
    int length;
  } numbers[] = {{channalSensorNumber_, "Номер датчика:", 3},
                 {channalPrecision_, "Точность:", 1},
                 {channalAveraging_, "Усреднения:", 3}};
  for (const auto& n : numbers) {
    const QString caption = QString::fromUtf8(n.caption);
    n.field->SetLabel(caption);
    // The accessible name is the caption without its trailing colon, e.g. "Точность:" becomes
    // "Точность".
    n.field->setAccessibleName(caption.chopped(1));
    // All three fields get room for three digits, even precision, whose text limit is 1.
    FitWidth(n.field, 3);
    // Channel 2's fields are the standard kind, with a text length limit.
    if (channel_ == 2) n.field->setMaxLength(n.length);
  }
  // Row 0 holds the sensor list across columns 1 to 3, row 1 sensor number and averaging, row 2
  // precision. The stretch in column 4 keeps the fields at their fitted widths on the left.
  form->addWidget(sensorLabel, 0, 0);
  form->addWidget(channalSensor_, 0, 1, 1, 3);
  form->addWidget(channalSensorNumber_->Label(), 1, 0);
  form->addWidget(channalSensorNumber_, 1, 1);
  form->addWidget(channalAveraging_->Label(), 1, 2);
  form->addWidget(channalAveraging_, 1, 3);
  form->addWidget(channalPrecision_->Label(), 2, 0);
  form->addWidget(channalPrecision_, 2, 1);
  form->setColumnStretch(4, 1);
  column->addLayout(form);

  // The group is built without a parent and is given to content here, before it joins the column.
  BuildUserSensorGroup();
  userSensorGroup_->setParent(content);
  column->addWidget(userSensorGroup_);
  column->addStretch(1);
  // The content goes in last. Because the scroll area resizes its widget, the content follows the
  // viewport width, and that drives the pair's resizeEvent.
  scroll_->setWidget(content);
}

void TChannelEditor::BuildUserSensorGroup() {
  userSensorGroup_ = new QGroupBox(QStringLiteral("Пользовательский датчик"));
  userSensorGroup_->setObjectName(Name("UserSensorGroup#"));
  auto* layout = new QVBoxLayout(userSensorGroup_);
  layout->setContentsMargins(6, 6, 6, 6);

  auto* top = new QHBoxLayout;
  userSensorType_ = new QComboBox(userSensorGroup_);
  userSensorType_->setObjectName(Name("UserSensorType#"));
  userSensorType_->addItems(Sensors::UserTypeNames());
  userSensorType_->setCurrentIndex(Sensors::kUserTypeRtd);
  userSensorType_->setAccessibleName(QStringLiteral("Тип датчика"));
  auto* typeLabel = new QLabel(QStringLiteral("Тип датчика:"), userSensorGroup_);
  typeLabel->setObjectName(Name("UserSensorType#Label"));
  typeLabel->setBuddy(userSensorType_);
  // R0 accepts 0.001 to 9999 with three decimals and starts at 100.
  userSensorR0_ = FloatField(userSensorGroup_, Name("UserSensorR0#"), 0.001, 9999, 3, 100);
  userSensorR0_->SetLabel(channel_ == 1 ? QStringLiteral("Ro, Ом:") : QStringLiteral("R0:"));
  userSensorR0_->setAccessibleName(QStringLiteral("R0, Ом"));
  FitWidth(userSensorR0_, 8);
  top->addWidget(typeLabel);
  top->addWidget(userSensorType_);
  top->addSpacing(16);
  top->addWidget(userSensorR0_->Label());
  top->addWidget(userSensorR0_);
  top->addStretch(1);
  layout->addLayout(top);

  // Each call also stores its widgets in direct_ or inverse_, which Connect and every setter use
  // afterwards. So these calls must come before Connect.
  QGroupBox* direct = BuildPolynomialGroup(true);
  QGroupBox* inverse = BuildPolynomialGroup(false);
  auto* pair = new TPolynomialPair(direct, inverse, userSensorGroup_);
  pair->setObjectName(Name("UserPolinomials#"));
  layout->addWidget(pair);
}

// The direct flag picks the object names, captions and accessible names, and also which of direct_
// and inverse_ receives the widgets.
QGroupBox* TChannelEditor::BuildPolynomialGroup(bool direct) {
  const QString which = direct ? QStringLiteral("Direct") : QStringLiteral("Inverse");
  const QString adjective = direct ? QStringLiteral("прямого") : QStringLiteral("обратного");
  auto* group =
      new QGroupBox(direct ? QStringLiteral("Преобразование Ом - °C") : QStringLiteral("Преобразование °C - мВ"));
  group->setObjectName(Name(direct ? "UserDirectPolinomGroup#" : "UserInversePolinomGroup#"));
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(6);

  // The field allows degrees 1 to 11; PowerExit separately clamps to UserSensorBlock::kMaxPower.
  auto* power = IntegerField(group, Name(QStringLiteral("User%1PolinomialPower#").arg(which)), 1, 11, 1);
  power->SetLabel(QStringLiteral("Степень:"));
  power->setAccessibleName(QStringLiteral("Степень %1 полинома").arg(adjective));
  FitWidth(power, 2);

  auto* rangeLabel = new QLabel(direct ? QStringLiteral("Диап., Ом:") : QStringLiteral("Диап., мВ:"), group);
  // The direct range label keeps a fixed name per channel, while the inverse one is named through
  // Name like the other widgets.
  rangeLabel->setObjectName(direct ? (channel_ == 1 ? QStringLiteral("Label19") : QStringLiteral("Label63"))
                                   : Name("UserInverseRangeLabel#"));
  // Both ends of the range accept -999 to 9999 with four decimals and start at 0.
  auto* left = FloatField(group, Name(QStringLiteral("User%1RangeLeft#").arg(which)), -999, 9999, 4, 0);
  auto* right = FloatField(group, Name(QStringLiteral("User%1RangeRight#").arg(which)), -999, 9999, 4, 0);
  left->setAccessibleName(QStringLiteral("Начало диапазона %1 преобразования").arg(adjective));
  right->setAccessibleName(QStringLiteral("Конец диапазона %1 преобразования").arg(adjective));
  FitWidth(left, 9);
  FitWidth(right, 9);
  rangeLabel->setBuddy(left);
  auto* dots = new QLabel(QStringLiteral("..."), group);
  dots->setObjectName(Name(direct ? "UserDirectRangeDots#" : "UserInverseRangeDots#"));

  auto* coefficients = new TCoefficientGrid(group);
  coefficients->setObjectName(Name(QStringLiteral("User%1PolinomialCoefficients#").arg(which)));
  coefficients->setAccessibleName(QStringLiteral("Коэффициенты %1 полинома").arg(adjective));
  // Keys 0 and 1 match the starting degree of 1, so PowerExit finds degree + 1 rows and leaves the
  // grid alone.
  coefficients->AppendRow(0, QStringLiteral("0"));
  coefficients->AppendRow(1, QStringLiteral("0"));

  // The range caption above its two fields keeps the group narrow enough
  // for two groups side by side on a wide page.
  auto* powerRow = new QHBoxLayout;
  powerRow->addWidget(power->Label());
  powerRow->addWidget(power);
  powerRow->addStretch(1);
  // The power row and the coefficients span all four columns. Left, dots and right share row 2,
  // and column 3 takes the spare width.
  grid->addLayout(powerRow, 0, 0, 1, 4);
  grid->addWidget(rangeLabel, 1, 0, 1, 4);
  grid->addWidget(left, 2, 0);
  grid->addWidget(dots, 2, 1);
  grid->addWidget(right, 2, 2);
  grid->addWidget(coefficients, 3, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(4, 1);

  (direct ? direct_ : inverse_) = {group, power, rangeLabel, left, right, coefficients};
  return group;
}

void TChannelEditor::Connect() {
  // Every stored field but R0 marks the project modified when it changes,
  // whether the user or the program changes it.
  connect(channalSensor_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  connect(userSensorType_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  for (TSpinEdit* field : {channalSensorNumber_, channalPrecision_, channalAveraging_, direct_.power, direct_.left,
                           direct_.right, inverse_.power, inverse_.left, inverse_.right})
    connect(field, &TSpinEdit::Changed, this, [this] { Changed(); });
  for (TCoefficientGrid* grid : {direct_.coefficients, inverse_.coefficients})
    connect(grid, &TCoefficientGrid::StringsChanged, this, [this] { Changed(); });

  // The rules follow the user's choices; the program calls them itself.
  connect(channalSensor_, &QComboBox::activated, this, [this] { ChannalSensorSelect(); });
  connect(userSensorType_, &QComboBox::activated, this, [this] { UserSensorTypeSelect(); });
  // The degree is normalised, and the grid resized, when focus leaves the power field rather than
  // on every keystroke.
  connect(direct_.power, &TSpinEdit::Exited, this, [this] { UserDirectPolinomialPowerExit(); });
  connect(inverse_.power, &TSpinEdit::Exited, this, [this] { UserInversePolinomialPowerExit(); });

  // Channel 2's number fields filter keys through these handlers; channel 1's fields take keys
  // unfiltered.
  if (channel_ == 2) {
    channalSensorNumber_->SetKeyPress([this](QChar& key) { ChannalSensorNumberKeyPress(key); });
    channalPrecision_->SetKeyPress([this](QChar& key) { ChannalPrecisionKeyPress(key); });
    channalAveraging_->SetKeyPress([this](QChar& key) { ChannalAveragingKeyPress(key); });
  }
}

// An editor made without a station marks nothing.
void TChannelEditor::Changed() {
  if (station_) station_->ProjectChange();
}

// The type rule runs only while the user sensor is chosen. Hiding the group leaves the
// type-dependent visibility as it was until the group shows again.
void TChannelEditor::ChannalSensorSelect() {
  if (channalSensor_->currentIndex() == Sensors::kUser) {
    userSensorGroup_->setVisible(true);
    UserSensorTypeSelect();
  } else {
    userSensorGroup_->setVisible(false);
  }
}

// For a resistance sensor the inverse group and the °C to mV step are hidden and R0 is shown. Any
// other index, including -1 from SetUserSensorType, shows the inverse group, hides R0 and gives
// the direct range in °C.
void TChannelEditor::UserSensorTypeSelect() {
  const bool rtd = userSensorType_->currentIndex() == Sensors::kUserTypeRtd;
  inverse_.group->setVisible(!rtd);
  direct_.group->setTitle(rtd ? QStringLiteral("Преобразование Ом - °C") : QStringLiteral("Преобразование мВ - °C"));
  direct_.rangeLabel->setText(rtd ? QStringLiteral("Диап., Ом:") : QStringLiteral("Диап., °C:"));
  userSensorR0_->setVisible(rtd);
}

// An empty field counts as 1, and the degree is clamped to 1..kMaxPower. The grid then gets
// exactly degree + 1 rows. Growing adds only the missing keys with value "0", e.g. degree 3 over
// keys 0 and 1 adds keys 2 and 3. Shrinking drops rows from the end, e.g. degree 1 over four rows
// removes the last two. Values in rows that stay are kept.
void TChannelEditor::PowerExit(TSpinEdit* power, TCoefficientGrid* grid) {
  if (power->text().isEmpty()) power->SetValue(1);
  const int value = power->Value();
  if (value > UserSensorBlock::kMaxPower)
    power->SetValue(UserSensorBlock::kMaxPower);
  else if (value < 1)
    power->SetValue(1);
  const int n = power->Value();
  if (grid->Rows() < n + 1) {
    for (int k = 0; k <= n; ++k)
      if (grid->FindKey(k) < 0) grid->AppendRow(k, QStringLiteral("0"));
  } else {
    while (grid->Rows() > n + 1) grid->RemoveLastRow();
  }
}

void TChannelEditor::UserDirectPolinomialPowerExit() {
  PowerExit(direct_.power, direct_.coefficients);
}

void TChannelEditor::UserInversePolinomialPowerExit() {
  PowerExit(inverse_.power, inverse_.coefficients);
}

// Digits pass, and so do the four control codes listed; anything else is replaced by a null QChar,
// so no character is inserted.
void TChannelEditor::NumberKeyPress(QChar& key) {
  const char16_t c = key.unicode();
  const bool passes = (c >= u'0' && c <= u'9') || c == 3 || c == 8 || c == 22 || c == 127;
  if (!passes) key = QChar();
}

// A code outside 0..kCount-1 clears the selection, and the rule then hides the user sensor group
// because -1 is not kUser.
void TChannelEditor::SetSensor(int code) {
  channalSensor_->setCurrentIndex(code >= 0 && code < Sensors::kCount ? code : -1);
  ChannalSensorSelect();
}

// Only types 0 and 1 are accepted; anything else clears the selection, and the rule treats that as
// a non-resistance type.
void TChannelEditor::SetUserSensorType(int type) {
  userSensorType_->setCurrentIndex(type == 0 || type == 1 ? type : -1);
  UserSensorTypeSelect();
}

// After the value is set, the normalisation runs so the grid has a row for each key up to the
// degree before coefficients are written.
void TChannelEditor::SetDirectPower(int power) {
  direct_.power->SetValue(power);
  UserDirectPolinomialPowerExit();
}

void TChannelEditor::SetInversePower(int power) {
  inverse_.power->SetValue(power);
  UserInversePolinomialPowerExit();
}

void TChannelEditor::SetSensorNumber(int number) { channalSensorNumber_->SetValue(number); }

void TChannelEditor::SetPrecision(int precision) { channalPrecision_->SetValue(precision); }

void TChannelEditor::SetAveraging(int averaging) { channalAveraging_->SetValue(averaging); }

bool TChannelEditor::UserSensorChosen() const { return channalSensor_->currentIndex() == Sensors::kUser; }

// The type comes first, then both degrees, because the degrees size the grids that fill writes
// into. Keys at or above kCoefficients keep their earlier values.
void TChannelEditor::SetUserSensor(const UserSensorBlock::TUserSensor& sensor) {
  SetUserSensorType(sensor.type);
  SetDirectPower(sensor.direct.power);
  SetInversePower(sensor.inverse.power);
  ShowFloat(userSensorR0_, sensor.r0);
  ShowFloat(direct_.left, sensor.direct.left);
  ShowFloat(direct_.right, sensor.direct.right);
  ShowFloat(inverse_.left, sensor.inverse.left);
  ShowFloat(inverse_.right, sensor.inverse.right);
  // Every row of the degree shown, so that no coefficient of an earlier
  // sensor stays beside the ones just read.
  const auto fill = [](TCoefficientGrid* grid, int power, const UserSensorBlock::TPolynomial& p) {
    for (int k = 0; k <= power && k < UserSensorBlock::kCoefficients; ++k) {
      const int row = grid->FindKey(k);
      if (row >= 0) grid->SetValue(row, FormatNumber(p.coefficients[static_cast<size_t>(k)]));
    }
  };
  fill(direct_.coefficients, direct_.power->Value(), sensor.direct);
  fill(inverse_.coefficients, inverse_.power->Value(), sensor.inverse);
}

// Choosing voltage hides the user sensor group. Degree 1 trims both grids to keys 0 and 1, and
// those rows and both ranges are then zeroed.
void TChannelEditor::SetDefaults() {
  SetSensor(Sensors::kVoltage);
  channalSensorNumber_->SetValue(0);
  channalPrecision_->SetValue(3);
  channalAveraging_->SetValue(1);
  // The type's own rule runs when the user sensor is chosen again.
  userSensorType_->setCurrentIndex(Sensors::kUserTypeRtd);
  SetDirectPower(1);
  SetInversePower(1);
  for (const TPolynomialFields* fields : {&direct_, &inverse_}) {
    TCoefficientGrid* grid = fields->coefficients;
    for (int row = 0; row < grid->Rows(); ++row) grid->SetValue(row, QStringLiteral("0"));
    fields->left->SetFloatValue(0);
    fields->right->SetFloatValue(0);
  }
}

// Each key ends in the channel number, and a missing key takes the default given. Degrees are read
// before coefficients so the rows exist. Range fields take the stored text as it is, through
// setText.
void TChannelEditor::ReadSettings(const TIniFile& ini) {
  const QString n = QString::number(channel_);
  SetSensor(ini.ReadInteger(kSection, "Sensor" + n, Sensors::kVoltage));
  channalAveraging_->SetValue(ini.ReadInteger(kSection, "Averaging" + n, 1));
  channalPrecision_->SetValue(ini.ReadInteger(kSection, "Precision" + n, 3));
  channalSensorNumber_->SetValue(ini.ReadInteger(kSection, "SensorNumber" + n, 0));
  SetUserSensorType(ini.ReadInteger(kSection, "UserSensorType" + n, Sensors::kUserTypeRtd));
  SetDirectPower(ini.ReadInteger(kSection, "UDPP" + n, 1));
  SetInversePower(ini.ReadInteger(kSection, "UIPP" + n, 1));
  direct_.left->setText(ini.ReadString(kSection, "UDRL" + n, "0"));
  direct_.right->setText(ini.ReadString(kSection, "UDRR" + n, "0"));
  inverse_.left->setText(ini.ReadString(kSection, "UIRL" + n, "0"));
  inverse_.right->setText(ini.ReadString(kSection, "UIRR" + n, "0"));
  // Only keys 0 up to the degree are read; a key the grid lacks is skipped.
  const auto fill = [&](TCoefficientGrid* grid, TSpinEdit* power, const QString& prefix) {
    for (int k = 0; k <= power->Value(); ++k) {
      const int row = grid->FindKey(k);
      if (row >= 0) grid->SetValue(row, ini.ReadString(kSection, prefix + QString::number(k), "0"));
    }
  };
  fill(direct_.coefficients, direct_.power, "UDPC" + n);
  fill(inverse_.coefficients, inverse_.power, "UIPC" + n);
}

// Coefficients are stored under prefix + key, one per grid row, e.g. channel 1 key 3 is "UDPC13".
// The selection indexes are written as they are.
void TChannelEditor::WriteSettings(TIniFile& ini) const {
  const QString n = QString::number(channel_);
  ini.WriteInteger(kSection, "Sensor" + n, channalSensor_->currentIndex());
  ini.WriteInteger(kSection, "Averaging" + n, channalAveraging_->Value());
  ini.WriteInteger(kSection, "Precision" + n, channalPrecision_->Value());
  ini.WriteInteger(kSection, "SensorNumber" + n, channalSensorNumber_->Value());
  ini.WriteInteger(kSection, "UserSensorType" + n, userSensorType_->currentIndex());
  ini.WriteInteger(kSection, "UDPP" + n, direct_.power->Value());
  ini.WriteInteger(kSection, "UIPP" + n, inverse_.power->Value());
  ini.WriteString(kSection, "UDRL" + n, direct_.left->text());
  ini.WriteString(kSection, "UDRR" + n, direct_.right->text());
  ini.WriteString(kSection, "UIRL" + n, inverse_.left->text());
  ini.WriteString(kSection, "UIRR" + n, inverse_.right->text());
  const auto write = [&](const TCoefficientGrid* grid, const QString& prefix) {
    for (int row = 0; row < grid->Rows(); ++row)
      ini.WriteString(kSection, prefix + QString::number(grid->Key(row)), grid->Value(row));
  };
  write(direct_.coefficients, "UDPC" + n);
  write(inverse_.coefficients, "UIPC" + n);
}

// These keys are read from the given section without a channel suffix; coefficients use the
// DirCoef and InvCoef prefixes. Missing keys fall back to the same defaults as ReadSettings.
void TChannelEditor::ReadChannelKeys(const TIniFile& ini, const QString& section) {
  SetSensor(ini.ReadInteger(section, "ChannalSensor", Sensors::kVoltage));
  channalSensorNumber_->SetValue(ini.ReadInteger(section, "ChannalSensorNumber", 0));
  channalPrecision_->SetValue(ini.ReadInteger(section, "ChannalPrecision", 3));
  channalAveraging_->SetValue(ini.ReadInteger(section, "ChannalAveraging", 1));
  SetUserSensorType(ini.ReadInteger(section, "UserSensorType", Sensors::kUserTypeRtd));
  const auto polynomial = [&](bool direct) {
    const QString p = direct ? QStringLiteral("D") : QStringLiteral("I");
    const TPolynomialFields& fields = direct ? direct_ : inverse_;
    // The conditional only chooses which setter receives the stored degree; both normalise the
    // grid.
    direct ? SetDirectPower(ini.ReadInteger(section, "U" + p + "PP", 1))
           : SetInversePower(ini.ReadInteger(section, "U" + p + "PP", 1));
    fields.left->setText(ini.ReadString(section, "U" + p + "RL", "0"));
    fields.right->setText(ini.ReadString(section, "U" + p + "RR", "0"));
    const QString prefix = direct ? QStringLiteral("DirCoef") : QStringLiteral("InvCoef");
    // Rows 0 to the degree now shown; keys above it from an earlier save
    // stay in the file unread.
    for (int k = 0; k <= fields.power->Value(); ++k) {
      const int row = fields.coefficients->FindKey(k);
      if (row >= 0) fields.coefficients->SetValue(row, ini.ReadString(section, prefix + QString::number(k), "0"));
    }
  };
  polynomial(true);
  polynomial(false);
}

// && stops at the first write that fails. Every later write, the inverse polynomial's included, is
// then skipped, because the lambda captures written by reference and tests it first. The caller
// gets false.
bool TChannelEditor::WriteChannelKeys(TIniFile& ini, const QString& section) const {
  bool written = ini.WriteInteger(section, "ChannalSensor", channalSensor_->currentIndex()) &&
                 ini.WriteInteger(section, "ChannalSensorNumber", channalSensorNumber_->Value()) &&
                 ini.WriteInteger(section, "ChannalPrecision", channalPrecision_->Value()) &&
                 ini.WriteInteger(section, "ChannalAveraging", channalAveraging_->Value()) &&
                 ini.WriteInteger(section, "UserSensorType", userSensorType_->currentIndex());
  const auto polynomial = [&](bool direct) {
    const QString p = direct ? QStringLiteral("D") : QStringLiteral("I");
    const TPolynomialFields& fields = direct ? direct_ : inverse_;
    const TCoefficientGrid* grid = fields.coefficients;
    const QString prefix = direct ? QStringLiteral("DirCoef") : QStringLiteral("InvCoef");
    written = written && ini.WriteInteger(section, "U" + p + "PP", fields.power->Value()) &&
              ini.WriteString(section, "U" + p + "RL", fields.left->text()) &&
              ini.WriteString(section, "U" + p + "RR", fields.right->text());
    for (int row = 0; row < grid->Rows() && written; ++row)
      written = ini.WriteString(section, prefix + QString::number(grid->Key(row)), grid->Value(row));
  };
  polynomial(true);
  polynomial(false);
  return written;
}

// The defaults button acts on the channel of the front page only.
void TConfigurationPage::SetDefaultChannalConfigurationClick() { Editor(ActiveChannel())->SetDefaults(); }
