// SPDX-License-Identifier: GPL-3.0-or-later
#include "adjustment_page.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "instrument/adjustment_line.h"
#include "exchange/audit_entry.h"
#include "exchange/boxes.h"
#include "exchange/exchange_session.h"
#include "exchange/station.h"
#include "instrument/error_texts.h"
#include "instrument/number_format.h"
#include "instrument/parameters.h"
#include "platform/dialogs.h"
#include "platform/spin_edit.h"

namespace {

// Upper bound, in pixels, on the width of each channel's group box; the two boxes sit side by side
// in one row.
constexpr int kChannelWidth = 470;

// The unit is shown beside every value field and is also appended to each field's accessible name.
const QString kUnit = QStringLiteral("°C");
// Bounds given to every value field. AdjustClick checks the entered text against the same bounds,
// because the text may not parse at all.
constexpr double kFieldMinimum = -999;
constexpr double kFieldMaximum = 9999;

// Builds a float field with six decimals, a step of 1 and a start value of 0. The accessible name
// drops the caption's colon and adds the point and the unit, so "Образцовое значение:" for T1
// becomes "Образцовое значение T1, °C".
TSpinEdit* ValueField(QWidget* parent, const QString& name, const QString& caption, const QString& point) {
  auto* field = new TSpinEdit(TSpinMode::Float, parent);
  field->setObjectName(name);
  field->SetPrecision(6);
  field->SetRange(kFieldMinimum, kFieldMaximum);
  field->SetIncrement(1);
  field->SetFloatValue(0);
  field->SetLabel(caption);
  field->setAccessibleName(QString(caption).remove(QLatin1Char(':')) + ' ' + point + ", " + kUnit);
  return field;
}

// A field only the program fills: no step buttons, the window's colour.
void MakeReadOnly(TSpinEdit* field) {
  field->setReadOnly(true);
  // The field's actions are hidden rather than removed, so the field keeps them.
  for (QAction* action : field->actions()) action->setVisible(false);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  field->setPalette(palette);
}

// Each row gets its own unit label. The object name tells the label apart from the others in the
// same point group.
QLabel* UnitLabel(QWidget* parent, const QString& name) {
  auto* unit = new QLabel(kUnit, parent);
  unit->setObjectName(name);
  return unit;
}

// The float written for a computed or entered value: its 15-digit form.
QByteArray FloatText(float value) { return FormatNumber(static_cast<double>(value)).toLatin1(); }

// Every refusal on this page is a warning box under the error title. It ends the operation without
// calling the session's Report.
void Refuse(const QString& text) { ShowBox(text, kErrorTitle, TBoxIcon::Warning); }

}  // namespace

// Builds the two channel groups left to right, each holding points T1 and T2 and a defaults
// button, then connects every button to its named handler.
TAdjustmentPage::TAdjustmentPage(TStation& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("Adjustment");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);
  // Channel numbers run 1 and 2. Channel() maps them to array indexes 0 and 1, so any other number
  // would index outside channels_.
  for (int number = 1; number <= 2; ++number) {
    TChannel& ch = Channel(number);
    // The number must be set before BuildPoint, which uses it for object and accessible names.
    ch.number = number;
    // The prefix is "ACh1" or "ACh2"; the children's object names extend it, as in "ACh1Def".
    const QString prefix = QStringLiteral("ACh%1").arg(number);
    auto* box = new QGroupBox(QStringLiteral("Канал %1").arg(number), this);
    box->setObjectName(prefix);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(8);
    column->addWidget(BuildPoint(ch, 0, box));
    column->addWidget(BuildPoint(ch, 1, box));
    ch.defaults = new QPushButton(QStringLiteral("По умолчанию"), box);
    ch.defaults->setObjectName(prefix + "Def");
    ch.defaults->setToolTip(QStringLiteral("Записать в прибор значения по умолчанию"));
    ch.defaults->setAccessibleName(QStringLiteral("Подстройка по умолчанию, канал %1").arg(number));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ch.defaults);
    column->addLayout(row);
    // Wide windows leave the fields at a width that still reads as a form.
    box->setMaximumWidth(kChannelWidth);
    // Stretch 1 lets both boxes share the extra width equally up to kChannelWidth, and AlignTop
    // keeps them from growing in height.
    layout->addWidget(box, 1, Qt::AlignTop);
  }
  // The trailing stretch takes whatever width is left once both boxes reach their maximum.
  layout->addStretch(0);

  // The one read button that carries no hint.
  Channel(2).points[0].read->setToolTip(QString());

  // The handlers by their names.
  const TChannel& c1 = Channel(1);
  // These references stay valid because channels_ is a fixed array that is never resized.
  const TChannel& c2 = Channel(2);
  // Each of the ten buttons has its own named handler, and every handler only forwards its channel
  // and point index.
  connect(c1.points[0].read, &QPushButton::clicked, this, &TAdjustmentPage::ACh1T1ReadClick);
  connect(c1.points[1].read, &QPushButton::clicked, this, &TAdjustmentPage::ACh1T2ReadClick);
  connect(c2.points[0].read, &QPushButton::clicked, this, &TAdjustmentPage::ACh2T1ReadClick);
  connect(c2.points[1].read, &QPushButton::clicked, this, &TAdjustmentPage::ACh2T2ReadClick);
  connect(c1.points[0].write, &QPushButton::clicked, this, &TAdjustmentPage::ACh1T1WriteClick);
  connect(c1.points[1].write, &QPushButton::clicked, this, &TAdjustmentPage::ACh1T2WriteClick);
  connect(c2.points[0].write, &QPushButton::clicked, this, &TAdjustmentPage::ACh2T1WriteClick);
  connect(c2.points[1].write, &QPushButton::clicked, this, &TAdjustmentPage::ACh2T2WriteClick);
  connect(c1.defaults, &QPushButton::clicked, this, &TAdjustmentPage::ACh1DefClick);
  connect(c2.defaults, &QPushButton::clicked, this, &TAdjustmentPage::ACh2DefClick);
}

// Builds one point's group and fills ch.points[point]. Point 0 is named "T1" and point 1 "T2", so
// channel 2, point 1 gets the prefix "ACh2T2".
QGroupBox* TAdjustmentPage::BuildPoint(TChannel& ch, int point, QWidget* parent) {
  const QString name = QStringLiteral("T%1").arg(point + 1);
  const QString prefix = QStringLiteral("ACh%1").arg(ch.number) + name;
  auto* box = new QGroupBox(name, parent);
  box->setObjectName(prefix);
  // Inside the channel's group a screen reader would take its title.
  box->setAccessibleName(name);
  // The point must be 0 or 1, because std::array is indexed here without a check.
  TPoint& p = ch.points[static_cast<std::size_t>(point)];
  p.sample = ValueField(box, prefix + "SampleValue", QStringLiteral("Образцовое значение:"), name);
  p.measured = ValueField(box, prefix + "MeasuredValue", QStringLiteral("Измеренное значение:"), name);
  // The measured field is filled only by ReadClick and AdjustClick.
  MakeReadOnly(p.measured);
  // Only the measured row's unit label is kept in TPoint; the sample row's label at row 0 is
  // created without being stored.
  p.unit = UnitLabel(box, prefix + "Unit");
  // The leading spaces in the captions are part of the button text.
  p.read = new QPushButton(QStringLiteral("   Считать"), box);
  p.read->setObjectName(prefix + "Read");
  p.read->setToolTip(QStringLiteral("Считать измеренное прибором значение"));
  p.write = new QPushButton(QStringLiteral("   Подстройка"), box);
  p.write->setObjectName(prefix + "Write");
  p.write->setToolTip(QStringLiteral("Подстроить прибор"));
  // Four points share these captions; the names tell them apart.
  p.read->setAccessibleName(QStringLiteral("Считать измеренное значение %1, канал %2").arg(name).arg(ch.number));
  p.write->setAccessibleName(QStringLiteral("Подстройка %1, канал %2").arg(name).arg(ch.number));

  // Row 0 holds the sample, row 1 the measured value, and row 2 the buttons spanning all three
  // columns. Only the field column stretches.
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(8, 6, 8, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->addWidget(p.sample->Label(), 0, 0);
  grid->addWidget(p.sample, 0, 1);
  grid->addWidget(UnitLabel(box, prefix + "SampleUnit"), 0, 2);
  grid->addWidget(p.measured->Label(), 1, 0);
  grid->addWidget(p.measured, 1, 1);
  grid->addWidget(p.unit, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(p.read);
  buttons->addWidget(p.write);
  grid->addLayout(buttons, 2, 0, 1, 3);
  return box;
}

// --- Handlers by name ---

void TAdjustmentPage::ACh1T1ReadClick() { ReadClick(Channel(1), 0); }
// Point index 0 is T1 and 1 is T2, for both channels.
void TAdjustmentPage::ACh1T2ReadClick() { ReadClick(Channel(1), 1); }
void TAdjustmentPage::ACh2T1ReadClick() { ReadClick(Channel(2), 0); }
void TAdjustmentPage::ACh2T2ReadClick() { ReadClick(Channel(2), 1); }
void TAdjustmentPage::ACh1T1WriteClick() { AdjustClick(Channel(1), 0); }
void TAdjustmentPage::ACh1T2WriteClick() { AdjustClick(Channel(1), 1); }
void TAdjustmentPage::ACh2T1WriteClick() { AdjustClick(Channel(2), 0); }
void TAdjustmentPage::ACh2T2WriteClick() { AdjustClick(Channel(2), 1); }
// The defaults handlers act on the whole channel; there is no point argument.
void TAdjustmentPage::ACh1DefClick() { DefaultsClick(Channel(1)); }
void TAdjustmentPage::ACh2DefClick() { DefaultsClick(Channel(2)); }

// --- The channel's work ---

bool TAdjustmentPage::ClassCheck(TExchangeSession& x, const TChannel& ch) {
  double sensorClass = 0;
  // If the read fails, the failure stays in the session for the caller's Report and no box is
  // shown here.
  if (!x.ReadNumber(Cmd::Read, Param::SensorClass(ch.number).ReadData(), sensorClass)) return false;
  // The class arrives as a double and is compared exactly, so a value such as 2.5 is refused.
  if (sensorClass == 2 || sensorClass == 3) return true;
  // In this box text, "\r" separates the lines.
  Refuse(QStringLiteral("Для данного типа датчика подстройка невозможна\rУстановите датчик ТС или ТП"));
  return false;
}

// Fills the point's measured field with the channel's current reading. It opens the session,
// checks the sensor class, then asks for the value with the channel number as the data, for
// example "2".
void TAdjustmentPage::ReadClick(TChannel& ch, int point) {
  // While another operation holds the port, a click does nothing and shows nothing.
  if (TExchangeSession::PortBusy()) return;
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Чтение измеренного значения"), false));
  double value = 0;
  if (!x.Open() || !ClassCheck(x, ch) || !x.ReadNumber(Cmd::ReadValue, QByteArray::number(ch.number), value))
    return x.Report();
  // Only the chosen point's measured field changes; its sample field is left as entered.
  ch.points[static_cast<std::size_t>(point)].measured->SetFloatValue(value);
}

// The steps run in this order: check the entered reference, confirm, ask for a reason, open the
// audit record, open the session, check the sensor class, read the stored adjustment and the live
// reading, compute, then write four values.
void TAdjustmentPage::AdjustClick(TChannel& ch, int point) {
  if (TExchangeSession::PortBusy()) return;
  TPoint& p = ch.points[static_cast<std::size_t>(point)];
  // A first of true means T1; then the other point kept from the instrument is T2.
  const bool first = point == 0;
  const QString here = first ? QStringLiteral("T1") : QStringLiteral("T2");
  const QString other = first ? QStringLiteral("T2") : QStringLiteral("T1");
  // An empty or unreadable reference must not go in as 0.
  double reference = 0;
  // The text is parsed rather than taken from the field's value, so an empty or malformed entry
  // fails here instead of counting as 0.
  if (!ParseNumber(p.sample->text(), reference) || reference < kFieldMinimum || reference > kFieldMaximum) {
    Refuse(QStringLiteral("Образцовое значение точки %1 должно быть числом от -999 до 9999").arg(here));
    return;
  }
  // A declined confirmation ends the operation before any reason is asked for or any port is
  // opened.
  if (!Confirmed(QStringLiteral("Провести подстройку прибора?"))) return;
  QString reason;
  // Without a reason nothing is recorded or sent.
  if (!AskAuditReason(this,
                      {QStringLiteral("Подстройка прибора"), QStringLiteral("&Причина подстройки:"),
                       QStringLiteral("Подстройка не проведена: не указана причина.\rУкажите причину, чтобы провести "
                                      "подстройку.")},
                      &reason))
    return;
  History::TAuditRecord record;
  // When this returns false the user declined to continue without a journal entry, so nothing is
  // sent.
  if (!OpenAuditRecord(station_, History::TAuditOperation::AdjustmentWrite, reason,
                       QStringLiteral("Провести подстройку без записи в журнал?"), &record))
    return;

  // Errors up to this point are only reported; the audit outcome is written by fail from here on.
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Запись подстроечных коэффициентов"), true));
  if (!x.Open() || !ClassCheck(x, ch)) return x.Report();
  // From here on a failure is the entry's outcome.
  const auto fail = [&] {
    FinishAuditRecord(&record, x, false);
    x.Report();
  };
  // Both points and the line, in the instrument's order; the point being
  // replaced is read as well but not used. They are the entry's values
  // before.
  const int n = ch.number;
  // The array starts at zero, and ReadAdjustment fills it in the instrument's order: T1 reading,
  // T1 true, T2 reading, T2 true, offset, slope.
  float values[6] = {};
  if (!ReadAdjustment(x, n, values)) return fail();
  const TAdjustPoint t1{values[0], values[1]};
  const TAdjustPoint t2{values[2], values[3]};
  const TAdjustLine line{values[4], values[5]};
  double reading = 0;
  // The live reading is fetched again here, so a value read earlier by the read button is not what
  // gets adjusted.
  if (!x.ReadNumber(Cmd::ReadValue, QByteArray::number(n), reading)) return fail();
  // The reading as the field now shows it is the one adjusted.
  p.measured->SetFloatValue(reading);
  // The value is taken back from the field so that the field's six decimals decide the number
  // used, and it is cast to float like the stored values.
  const float measured = static_cast<float>(p.measured->FloatValue());

  // AdjustAt receives the stored line, the new reading paired with the reference, the point that
  // is kept, and which point is being replaced. It returns either a refusal or the new line and
  // point.
  const TAdjustResult result =
      AdjustAt(line, measured, static_cast<float>(reference), first ? t2 : t1, first);
  // On any refusal nothing has been written and the audit record is left without an outcome; the
  // user only sees the warning.
  switch (result.refusal) {
    case TAdjustRefusal::None:
      break;
    case TAdjustRefusal::FlatLine:
      return Refuse(QStringLiteral("Наклон подстроечной прямой в приборе равен нулю: подстройка невозможна.\r"
                                   "Запишите в прибор значения по умолчанию."));
    case TAdjustRefusal::SamePoint:
      return Refuse(QStringLiteral("Измеренное значение совпадает с точкой %1: подстройка невозможна.\r"
                                   "Проведите подстройку при другой температуре.")
                        .arg(other));
    case TAdjustRefusal::SameTrue:
      return Refuse(QStringLiteral("Образцовое значение совпадает с точкой %1: подстройка невозможна.\r"
                                   "Введите другое образцовое значение.")
                        .arg(other));
    case TAdjustRefusal::OutOfRange:
      return Refuse(QStringLiteral("Подстроечные коэффициенты выходят за допустимые пределы: подстройка "
                                   "невозможна.\rЗапишите в прибор значения по умолчанию."));
  }

  // The parameters of the point being replaced; the other point's parameters are not written.
  const TParameter pointReading = first ? Param::AdjustRead1(n) : Param::AdjustRead2(n);
  const TParameter pointTrue = first ? Param::AdjustTrue1(n) : Param::AdjustTrue2(n);
  // For T2, at is 2, so the old reading is values[2] and the old true value is values[3].
  const int at = first ? 0 : 2;  // the point's place among the values read
  // The entry names look like "ch1.offset" and "ch2.t2_true".
  const QString prefix = QStringLiteral("ch%1.").arg(n), t = first ? QStringLiteral("t1_") : QStringLiteral("t2_");
  // Each change holds the name, the old value as read and the new value, both in the same text
  // form that is written.
  record.Entry().changes = {
      {prefix + "offset", QString::fromLatin1(FloatText(values[4])), QString::fromLatin1(FloatText(result.line.offset))},
      {prefix + "slope", QString::fromLatin1(FloatText(values[5])), QString::fromLatin1(FloatText(result.line.slope))},
      {prefix + t + "reading", QString::fromLatin1(FloatText(values[at])),
       QString::fromLatin1(FloatText(result.point.reading))},
      {prefix + t + "true", QString::fromLatin1(FloatText(values[at + 1])),
       QString::fromLatin1(FloatText(result.point.trueValue))}};
  // What was written before a failure stays written.
  if (!x.Write(Param::AdjustOffset(n).WriteData(FloatText(result.line.offset))) ||
      !x.Write(Param::AdjustSlope(n).WriteData(FloatText(result.line.slope))) ||
      !x.Write(pointReading.WriteData(FloatText(result.point.reading))) ||
      !x.Write(pointTrue.WriteData(FloatText(result.point.trueValue))))
    return fail();
  // The record is marked successful only after all four writes are acknowledged.
  FinishAuditRecord(&record, x, true);
}

// Writes the identity adjustment to the channel. The guards follow AdjustClick's order, except
// that there is no reference field to check.
void TAdjustmentPage::DefaultsClick(TChannel& ch) {
  if (TExchangeSession::PortBusy()) return;
  if (!Confirmed(QStringLiteral("Записать значения по умолчанию?"))) return;
  QString reason;
  if (!AskAuditReason(this,
                      {QStringLiteral("Запись значений по умолчанию"),
                       QStringLiteral("&Причина записи значений по умолчанию:"),
                       QStringLiteral("Значения по умолчанию не записаны: не указана причина.\rУкажите причину, чтобы "
                                      "записать их.")},
                      &reason))
    return;
  History::TAuditRecord record;
  if (!OpenAuditRecord(station_, History::TAuditOperation::AdjustmentWrite, reason,
                       QStringLiteral("Записать значения по умолчанию без записи в журнал?"), &record))
    return;
  // The session opens only after the reason and the audit record are settled.
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Запись подстроечных коэффициентов по умолчанию"), true));
  // The sensor class is checked even here, so defaults cannot be written for a channel with a
  // non-temperature sensor.
  if (!x.Open() || !ClassCheck(x, ch)) return x.Report();
  const auto fail = [&] {
    FinishAuditRecord(&record, x, false);
    x.Report();
  };
  // n selects the channel's parameter set, and defaults[i].name is joined to "ch<n>." in the
  // entry.
  const int n = ch.number;
  // The identity line through (0, 0) and (100, 100), in fixed texts.
  const struct {
    const char* name;
    TParameter parameter;
    const char* text;
  } defaults[6] = {{"t1_reading", Param::AdjustRead1(n), "0.0"},  {"t1_true", Param::AdjustTrue1(n), "0.0"},
                   {"t2_reading", Param::AdjustRead2(n), "100.0"}, {"t2_true", Param::AdjustTrue2(n), "100.0"},
                   {"offset", Param::AdjustOffset(n), "0.0"},      {"slope", Param::AdjustSlope(n), "1.0"}};
  // Written line first; read back in the instrument's order.
  const int writing[6] = {4, 5, 0, 1, 2, 3};
  // The old values are read only when the journal record is open; otherwise the write goes ahead
  // without any reads.
  if (record.IsOpen()) {
    // Read back for the entry (this write reads nothing else), as they
    // came: spoilt values are what the defaults mend.
    QString before[6];
    for (int i = 0; i < 6; ++i)
      if (!x.ReadBack(Cmd::Read, defaults[i].parameter.ReadData(), &before[i])) return fail();
    for (int i : writing)
      record.Entry().changes.append({QStringLiteral("ch%1.").arg(n) + QLatin1String(defaults[i].name), before[i],
                                     QLatin1String(defaults[i].text)});
  }
  // The defaults are written in the writing order, stopping at the first failed write; the writes
  // before it stay in the instrument.
  for (int i : writing)
    if (!x.Write(defaults[i].parameter.WriteData(defaults[i].text))) return fail();
  FinishAuditRecord(&record, x, true);
}

// Reads the six adjustment parameters of channel n in the instrument's order into values,
// narrowing each to float. It returns false at the first failed read, and the remaining slots keep
// what the caller put there.
bool TAdjustmentPage::ReadAdjustment(TExchangeSession& x, int n, float values[6]) {
  const TParameter read[6] = {Param::AdjustRead1(n), Param::AdjustTrue1(n), Param::AdjustRead2(n),
                              Param::AdjustTrue2(n), Param::AdjustOffset(n), Param::AdjustSlope(n)};
  for (int i = 0; i < 6; ++i) {
    double value = 0;
    // DeviceErrorText lets only values below 10000 in magnitude through.
    if (!x.ReadNumber(Cmd::Read, read[i].ReadData(), value)) return false;
    values[i] = static_cast<float>(value);
  }
  return true;
}

// Lists, for each channel, the T1 read and write buttons, then T2's, then the defaults button: ten
// controls in all. None has a condition for coming back.
TExchangeControlList TAdjustmentPage::ExchangeControls() const {
  TExchangeControlList controls;
  for (const TChannel& ch : channels_) {
    for (const TPoint& p : ch.points) {
      controls.push_back({p.read, {}});
      controls.push_back({p.write, {}});
    }
    controls.push_back({ch.defaults, {}});
  }
  return controls;
}
