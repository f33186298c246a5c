// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "exchange/audit_entry.h"
#include "exchange/boxes.h"
#include "exchange/exchange_session.h"
#include "exchange/station.h"
#include "instrument/error_texts.h"
#include "instrument/number_format.h"
#include "instrument/parameters.h"
#include "platform/dialogs.h"
#include "platform/spin_edit.h"
#include "tab_set.h"

namespace {

// Upper bound, in pixels, on the width of each channel's group box.
constexpr int kChannelWidth = 470;

// Every field starts disabled and holds 0. TabChange enables it only after the tab's quantity
// matches the installed sensor.
TSpinEdit* ValueField(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
  auto* field = new TSpinEdit(TSpinMode::Float, parent);
  field->setObjectName(name);
  field->SetPrecision(6);
  field->SetRange(-999, 9999);
  field->SetIncrement(1);
  field->SetFloatValue(0);
  field->SetLabel(caption);
  field->setAccessibleName(QString(caption).remove(QLatin1Char(':')));
  field->setToolTip(hint);
  field->setEnabled(false);
  return field;
}

// Buttons also start disabled, for the same reason as the fields.
QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setEnabled(false);
  return button;
}

}  // namespace

// Maps a channel and a tab to the instrument's factor index: voltage gives 8 on either channel,
// and resistance gives 0 on channel 1 and 4 on channel 2. No tab, -1, gives -1, which callers
// treat as "do nothing".
int TCalibrationPage::FactorIndex(int channel, int tab) {
  if (tab == kVoltageTab) return 8;  // one voltage factor serves both channels
  if (tab == kResistanceTab) return channel == 1 ? 0 : 4;
  return -1;
}

// Builds both channel groups, each a tab set over one shared sheet of fields, and connects every
// signal to its named handler.
TCalibrationPage::TCalibrationPage(TStation& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("Calibration");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);
  for (int number = 1; number <= 2; ++number) {
    auto* box = new QGroupBox(QStringLiteral("Канал %1").arg(number), this);
    box->setObjectName(QStringLiteral("CMChannel%1").arg(number));
    BuildChannel(number, box);
    // Wide windows leave the fields at a width that still reads as a form.
    box->setMaximumWidth(kChannelWidth);
    layout->addWidget(box, 1, Qt::AlignTop);
  }
  layout->addStretch(0);

  // The handlers by their names.
  const TChannel& c1 = Channel(1);
  const TChannel& c2 = Channel(2);
  // The tab sets' Picked signal has no slot of matching form here, so lambdas forward it.
  connect(c1.tabs, &TTabSet::Picked, this, [this] { CMeasurementTabs1Change(); });
  connect(c2.tabs, &TTabSet::Picked, this, [this] { CMeasurementTabs2Change(); });
  // Entered reads the stored factor, Changed recomputes the factor text, and Exited puts "0" back
  // into a field left empty.
  connect(c1.sample, &TSpinEdit::Entered, this, &TCalibrationPage::CMSampleValue1Enter);
  connect(c1.measured, &TSpinEdit::Entered, this, &TCalibrationPage::CMMeasuredValue1Enter);
  connect(c2.sample, &TSpinEdit::Entered, this, &TCalibrationPage::CMSampleValue2Enter);
  connect(c2.measured, &TSpinEdit::Entered, this, &TCalibrationPage::CMMeasuredValue2Enter);
  connect(c1.read, &QPushButton::clicked, this, &TCalibrationPage::CMRead1Click);
  connect(c2.read, &QPushButton::clicked, this, &TCalibrationPage::CMRead2Click);
  connect(c1.sample, &TSpinEdit::Changed, this, &TCalibrationPage::CMSampleValue1Change);
  connect(c1.measured, &TSpinEdit::Changed, this, &TCalibrationPage::CMMeasuredValue1Change);
  connect(c2.sample, &TSpinEdit::Changed, this, &TCalibrationPage::CMSampleValue2Change);
  connect(c2.measured, &TSpinEdit::Changed, this, &TCalibrationPage::CMMeasuredValue2Change);
  connect(c1.sample, &TSpinEdit::Exited, this, &TCalibrationPage::CMSampleValue1Exit);
  connect(c1.measured, &TSpinEdit::Exited, this, &TCalibrationPage::CMMeasuredValue1Exit);
  connect(c1.factor, &TSpinEdit::Exited, this, &TCalibrationPage::CMCalibFactor1Exit);
  connect(c2.sample, &TSpinEdit::Exited, this, &TCalibrationPage::CMSampleValue2Exit);
  connect(c2.measured, &TSpinEdit::Exited, this, &TCalibrationPage::CMMeasuredValue2Exit);
  connect(c2.factor, &TSpinEdit::Exited, this, &TCalibrationPage::CMCalibFactor2Exit);
  connect(c1.write, &QPushButton::clicked, this, &TCalibrationPage::CMWrite1Click);
  connect(c2.write, &QPushButton::clicked, this, &TCalibrationPage::CMWrite2Click);
}

// Only resets both tab sets to no selection; unlike Deselect, it leaves the fields' enabled state
// as it is.
void TCalibrationPage::ClearTabs() {
  for (const TChannel& ch : channels_) ch.tabs->SetTabIndex(-1);
}

// Creates a channel's tab set, its three fields and two buttons on the tab set's page, and lays
// them out inside box.
void TCalibrationPage::BuildChannel(int number, QWidget* box) {
  TChannel& ch = Channel(number);
  ch.number = number;
  const QString n = QString::number(number);

  // The tab order here fixes which index means voltage and which means resistance in TabIndex.
  ch.tabs = new TTabSet({QStringLiteral("   Напряжение (мВ)   "), QStringLiteral("   Сопротивление (Ом)   ")}, box);
  ch.tabs->setObjectName("CMeasurementTabs" + n);
  ch.tabs->setAccessibleName(QStringLiteral("Калибруемая величина, канал %1").arg(number));

  // One set of fields under both tabs.
  QWidget* sheet = ch.tabs->Page();
  ch.sample = ValueField(sheet, "CMSampleValue" + n, QStringLiteral("Образцовое значение:"),
                         QStringLiteral("Введите истинное значение измеряемой величины"));
  ch.measured = ValueField(sheet, "CMMeasuredValue" + n, QStringLiteral("Измеренное значение:"),
                           QStringLiteral("Введите измеренное прибором значекние или нажмите кнопку \"Считать\""));
  ch.factor = ValueField(sheet, "CMCalibFactor" + n, QStringLiteral("Калибровочный коэффициент:"),
                         QStringLiteral("Нажмите кнопку записать, чтобы записать этот коэффициент"));
  ch.read = Button(sheet, "CMRead" + n, QStringLiteral("   Считать"),
                   QStringLiteral("Считать измеренное прибором значение"));
  ch.write = Button(sheet, "CMWrite" + n, QStringLiteral("   Записать"),
                    QStringLiteral("Записать в прибор калибровочный коэффициент"));
  // Both channels' buttons share their captions; the names tell them apart.
  ch.read->setAccessibleName(QStringLiteral("Считать измеренное значение, канал %1").arg(number));
  ch.write->setAccessibleName(QStringLiteral("Записать калибровочный коэффициент, канал %1").arg(number));

  // Labels above their fields leave room for a factor of 15 digits beside
  // the other channel at 800 x 600.
  auto* form = new QFormLayout;
  // WrapAllRows puts each label on its own line above its field.
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setVerticalSpacing(4);
  // The rows run sample, measured, factor.
  for (TSpinEdit* field : {ch.sample, ch.measured, ch.factor}) form->addRow(field->Label(), field);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(ch.read);
  buttons->addWidget(ch.write);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // The group box holds only the tab set; everything else lives on its page.
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(8, 6, 8, 8);
  boxLayout->addWidget(ch.tabs);
}

// --- Handlers by name ---

void TCalibrationPage::CMeasurementTabs1Change() { TabChange(Channel(1)); }
// Each handler forwards to the shared channel routine with its channel number; the Exit handlers
// forward the field itself.
void TCalibrationPage::CMeasurementTabs2Change() { TabChange(Channel(2)); }
void TCalibrationPage::CMSampleValue1Enter() { ValueEnter(Channel(1)); }
void TCalibrationPage::CMMeasuredValue1Enter() { ValueEnter(Channel(1)); }
void TCalibrationPage::CMSampleValue2Enter() { ValueEnter(Channel(2)); }
void TCalibrationPage::CMMeasuredValue2Enter() { ValueEnter(Channel(2)); }
void TCalibrationPage::CMRead1Click() { ReadClick(Channel(1)); }
void TCalibrationPage::CMRead2Click() { ReadClick(Channel(2)); }
void TCalibrationPage::CMSampleValue1Change() { ValueChange(Channel(1)); }
void TCalibrationPage::CMMeasuredValue1Change() { ValueChange(Channel(1)); }
void TCalibrationPage::CMSampleValue2Change() { ValueChange(Channel(2)); }
void TCalibrationPage::CMMeasuredValue2Change() { ValueChange(Channel(2)); }
void TCalibrationPage::CMSampleValue1Exit() { EmptyFieldExit(Channel(1).sample); }
void TCalibrationPage::CMMeasuredValue1Exit() { EmptyFieldExit(Channel(1).measured); }
void TCalibrationPage::CMCalibFactor1Exit() { EmptyFieldExit(Channel(1).factor); }
void TCalibrationPage::CMSampleValue2Exit() { EmptyFieldExit(Channel(2).sample); }
void TCalibrationPage::CMMeasuredValue2Exit() { EmptyFieldExit(Channel(2).measured); }
void TCalibrationPage::CMCalibFactor2Exit() { EmptyFieldExit(Channel(2).factor); }
void TCalibrationPage::CMWrite1Click() { WriteClick(Channel(1)); }
void TCalibrationPage::CMWrite2Click() { WriteClick(Channel(2)); }

// --- The channel's work ---

void TCalibrationPage::SetCalibrationEnabled(TChannel& ch, bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(ch.sample), static_cast<QWidget*>(ch.measured),
                     static_cast<QWidget*>(ch.factor), static_cast<QWidget*>(ch.read),
                     static_cast<QWidget*>(ch.write)})
    w->setEnabled(enabled);
}

// Clears the tab and disables the channel's controls together, so no field stays open without a
// chosen quantity.
void TCalibrationPage::Deselect(TChannel& ch) {
  ch.tabs->SetTabIndex(-1);
  SetCalibrationEnabled(ch, false);
}

// Has three outcomes. Failed leaves the read error in the session for the caller to report.
// Mismatch has already deselected the channel and shown its own warning, so the caller must not
// report it again.
TCalibrationPage::TClassCheck TCalibrationPage::ClassCheck(TExchangeSession& x, TChannel& ch) {
  double sensorClass = 0;
  if (!x.ReadNumber(Cmd::Read, Param::SensorClass(ch.number).ReadData(), sensorClass)) return TClassCheck::Failed;
  // Voltage needs class 0, resistance class 1.
  const int tab = ch.tabs->TabIndex();
  // The class is compared exactly against 0 or 1, depending on which tab is selected.
  if ((tab == kVoltageTab && sensorClass == 0) || (tab == kResistanceTab && sensorClass == 1))
    return TClassCheck::Match;
  Deselect(ch);
  ShowBox(QStringLiteral("Выбранный для градуровки датчик не соответсвует установленному"), kErrorTitle,
          TBoxIcon::Warning);
  return TClassCheck::Mismatch;
}

// Opens the session and checks the sensor class, reporting where the failure needs it. It is true
// only when both succeed.
bool TCalibrationPage::OpenedForChannel(TExchangeSession& x, TChannel& ch) {
  if (!x.Open()) {
    x.Report();
    return false;
  }
  switch (ClassCheck(x, ch)) {
    case TClassCheck::Failed:
      x.Report();
      return false;
    case TClassCheck::Mismatch:
      return false;
    case TClassCheck::Match:
      break;
  }
  return true;
}

void TCalibrationPage::TabChange(TChannel& ch) {
  // A tab index of -1 means nothing is chosen, which happens after Deselect, so there is nothing
  // to do.
  if (ch.tabs->TabIndex() < 0) return;
  if (TExchangeSession::PortBusy()) {
    // The tab sets are not locked with the exchange controls; a choice made
    // while another operation holds the port is taken back.
    Deselect(ch);
    // The box appears only when a worker holds the port; otherwise the choice is taken back
    // silently.
    if (TExchangeSession::WorkerRuns())
      ShowBox(QStringLiteral("Идёт обмен с прибором.\rДождитесь его окончания и выберите вид величины снова."),
              kWarningTitle, TBoxIcon::Warning);
    return;
  }
  // A factor worked out under the other tab belongs to the other quantity;
  // it must not be written as this one's. Until the fields change again the
  // factor reads "0", which is never written.
  ch.factor->setText(QStringLiteral("0"));
  // The session opens after the factor is reset, so even a failed switch leaves the "0" in place.
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Перевод в режим измерения"), true));
  // Every failure leaves the channel without a tab, before its box.
  const auto fail = [&] {
    Deselect(ch);
    x.Report();
  };
  if (!x.Open()) return fail();
  switch (ClassCheck(x, ch)) {
    case TClassCheck::Failed: return fail();
    case TClassCheck::Mismatch: return;
    case TClassCheck::Match: break;
  }
  // The controls are enabled before the mode is sent; if the send fails, fail disables them again.
  SetCalibrationEnabled(ch, true);
  // The answer to the mode switch is not looked at; only the line can fail.
  if (!x.Send(Cmd::Write, Param::ModeByte.WriteData(QByteArray::number(Param::kModeMeasuring)))) return fail();
}

// Refreshes storedFactor from the instrument when a value is entered, without a class check. The
// factor text is recomputed only on the next change.
void TCalibrationPage::ValueEnter(TChannel& ch) {
  const int index = FactorIndex(ch.number, ch.tabs->TabIndex());
  if (index < 0 || TExchangeSession::PortBusy()) return;
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Чтение калибровочного коэффициента"), false));
  double factor = 0;
  if (!x.Open() || !x.ReadNumber(Cmd::ReadFactor, QByteArray::number(index), factor)) return x.Report();
  ch.storedFactor = factor;
}

void TCalibrationPage::ReadClick(TChannel& ch) {
  // Without a selected tab the button does nothing.
  if (ch.tabs->TabIndex() < 0 || TExchangeSession::PortBusy()) return;
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Чтение калибровочного коэффициента и измеренного значения"), true));
  if (!OpenedForChannel(x, ch)) return;
  const int index = FactorIndex(ch.number, ch.tabs->TabIndex());
  double factor = 0;
  // The stored factor is read before the value, so ValueChange below uses the fresh factor.
  if (!x.ReadNumber(Cmd::ReadFactor, QByteArray::number(index), factor)) return x.Report();
  ch.storedFactor = factor;
  double value = 0;
  if (!x.ReadNumber(Cmd::ReadValue, QByteArray::number(ch.number), value)) return x.Report();
  ch.measured->SetFloatValue(value);
  // The factor follows even when the measured text stayed the same.
  ValueChange(ch);
}

// The new factor is sample × stored factor ÷ measured; for example, 100 × 1.0 ÷ 98 gives about
// 1.0204. An unparsable field, a measured value of 0 or a non-finite result leaves "0".
void TCalibrationPage::ValueChange(TChannel& ch) {
  QString text = QStringLiteral("0");
  double measured = 0;
  double sample = 0;
  if (ParseNumber(ch.measured->text(), measured) && measured != 0 && ParseNumber(ch.sample->text(), sample)) {
    const double factor = sample * ch.storedFactor / measured;
    if (std::isfinite(factor)) text = FormatNumber(factor);
  }
  ch.factor->setText(text);
}

// An emptied field gets "0" back, so parsing it later does not fail.
void TCalibrationPage::EmptyFieldExit(TSpinEdit* field) {
  if (field->text().isEmpty()) field->setText(QStringLiteral("0"));
}

// The guards run in order: a tab, a free port, a positive factor, confirmation, a reason, the
// audit record, an open session with a matching sensor. Only then are write enable and the factor
// sent.
void TCalibrationPage::WriteClick(TChannel& ch) {
  const int index = FactorIndex(ch.number, ch.tabs->TabIndex());
  if (index < 0 || TExchangeSession::PortBusy()) return;
  // A zero, negative or unreadable factor would spoil the instrument's
  // calibration: it is never sent.
  double factor = 0;
  // The "0" that ValueChange and TabChange leave is stopped here.
  if (!ParseNumber(ch.factor->text(), factor) || !std::isfinite(factor) || factor <= 0) {
    ShowBox(QStringLiteral("Калибровочный коэффициент должен быть числом больше нуля.\rПроверьте образцовое и "
                           "измеренное значения."),
            kErrorTitle, TBoxIcon::Warning);
    return;
  }
  if (!Confirmed(QStringLiteral("Записать калибровочный коэффициент в прибор?"))) return;
  // The reason and the trail before anything is sent.
  QString reason;
  if (!AskAuditReason(this,
                      {QStringLiteral("Запись калибровочного коэффициента"),
                       QStringLiteral("&Причина записи коэффициента:"),
                       QStringLiteral("Коэффициент не записан: не указана причина.\rУкажите причину, чтобы записать "
                                      "коэффициент.")},
                      &reason))
    return;
  History::TAuditRecord record;
  if (!OpenAuditRecord(station_, History::TAuditOperation::CalibrationWrite, reason,
                       QStringLiteral("Записать калибровочный коэффициент в прибор без записи в журнал?"), &record))
    return;
  TExchangeSession x(station_, TExchangeSession::InHandler(QStringLiteral("Запись минимального значения эмулируемой величины"), true));
  // Session failures and a sensor mismatch end the operation here, before fail can record an
  // outcome.
  if (!OpenedForChannel(x, ch)) return;
  const auto fail = [&] {
    FinishAuditRecord(&record, x, false);
    x.Report();
  };
  // The instrument's current factor is read only when the journal record is open.
  if (record.IsOpen()) {
    // The factor the instrument holds, read back for the entry.
    QString before;
    if (!x.ReadBack(Cmd::ReadFactor, QByteArray::number(index), &before)) return fail();
    // Index 8 is shared by both channels, so its entry name carries no channel; resistance entries
    // read like "ch2.resistance_factor".
    const QString name = index == FactorIndex(1, kVoltageTab) ? QStringLiteral("voltage_factor")
                                                              : QStringLiteral("ch%1.resistance_factor").arg(ch.number);
    record.Entry().changes = {{name, before, FormatNumber(factor)}};
  }
  // Write enable is sent first; if it is not acknowledged, the factor is never sent.
  if (!x.Write(Param::WriteEnable.WriteData(QByteArray::number(Param::kWriteEnable)))) return fail();
  // The factor's acknowledgement is checked like every other write: a
  // refused factor must not pass for a written one.
  const QByteArray factorData = QByteArray::number(index) + ';' + FormatNumber(factor).toLatin1();
  QByteArray acknowledgement;
  // The answer must be an acknowledgement; anything else ends the operation through fail.
  if (!x.Exchange(Cmd::WriteFactor, factorData, TExchangeSession::TAnswer::Acknowledgement, acknowledgement))
    return fail();
  FinishAuditRecord(&record, x, true);
}

// For each channel this lists read, write, sample and measured, each coming back only while a tab
// is selected. The factor field and the tab sets are not in the list.
TExchangeControlList TCalibrationPage::ExchangeControls() const {
  TExchangeControlList controls;
  for (const TChannel& ch : channels_) {
    // A channel's controls come back after an operation only while one of
    // its tabs is selected.
    const auto selected = [tabs = ch.tabs] { return tabs->TabIndex() != -1; };
    for (QWidget* control : {static_cast<QWidget*>(ch.read), static_cast<QWidget*>(ch.write),
                             static_cast<QWidget*>(ch.sample), static_cast<QWidget*>(ch.measured)})
      controls.push_back({control, selected});
  }
  return controls;
}
