// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the instrument settings: TConfReceiving puts each
// value into its control before it asks for the next; TConfSending opens
// the write with 197 at the write enable, sends the five values and closes
// with 49 at the mode byte.
#include "instrument/answer_data.h"
#include "exchange/boxes.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "exchange/worker_frame.h"
#include "platform/dialogs.h"
#include "settings_group.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"

namespace {

class TConfReceiving : public TExchangeWorker {
 public:
  TConfReceiving(TStation& station, TSettingsGroup* group)
      : TExchangeWorker(station, QStringLiteral("Чтение конфигурационных параметров из прибора")),
        group_(group) {}

 protected:
  bool Sequence() override {
    TSettingsGroup* g = group_;
    // Every value goes to its control before the next request.
    return DeviceNumberStep() && Step(Param::ArchivationPeriod, [g](int v) { g->ShowArchivationPeriod(v); }) &&
           Step(Param::Contrast, [g](int v) { g->ShowContrast(v); }) &&
           Step(Param::AutoOff, [g](int v) { g->ShowAutoOff(v); }) &&
           Step(Param::IndicationMode, [g](int v) { g->ShowIndicationMode(v); });
  }

 private:
  template <class F>
  bool Step(const TParameter& parameter, F set) {
    if (!Read(parameter.ReadData(), answer_)) return false;
    int value = 0;
    if (!WholeNumberAnswer(answer_, &value)) return UnusableAnswer(answer_);
    Ui([&set, value] { set(value); });
    return true;
  }

  bool DeviceNumberStep() {
    if (!Session().Exchange(Cmd::Read, Param::DeviceNumber.ReadData(), TAnswerKind::Unbounded, answer_)) return false;
    int value = 0;
    if (const QString why = DeviceNumberAnswer(answer_, &value); !why.isEmpty()) return UnusableAnswer(answer_, why);
    Ui([this, value] { group_->ShowDeviceNumber(value); });
    // The archive's downloads through this port are filed under it.
    Station().SetDeviceNumberRead(Station().PortName(), value);
    return true;
  }

  TSettingsGroup* group_;
  QByteArray answer_;
};

class TConfSending : public TExchangeWorker {
 public:
  TConfSending(TStation& station, TSettingsGroup* group)
      : TExchangeWorker(station, QStringLiteral("Запись конфигурационных параметров в прибор")), group_(group) {}

 protected:
  // An emptied number field or a list without a choice would send a value
  // the instrument must not get; the write then starts nothing.
  bool Validate() override {
    Ui([this] { values_ = group_->ValuesToWrite(); });
    if (values_.problem.isEmpty()) return true;
    ShowBox(values_.problem, kErrorTitle, TBoxIcon::Warning);
    Ui([this] { group_->FocusProblemField(); });
    return false;
  }

  bool Sequence() override {
    const auto value = [](int v) { return QByteArray::number(v); };
    return Write(Param::WriteEnable.WriteData(value(Param::kWriteEnable))) &&
           Write(Param::DeviceNumber.WriteData(value(values_.deviceNumber))) &&
           Write(Param::ArchivationPeriod.WriteData(value(values_.archivationPeriod))) &&
           Write(Param::Contrast.WriteData(value(values_.contrast))) &&
           Write(Param::AutoOff.WriteData(value(values_.autoOff))) &&
           Write(Param::IndicationMode.WriteData(value(TSettingsGroup::IndicationCode(values_.indicationMode)))) &&
           Write(Param::ModeByte.WriteData(value(Param::kModeSettingsWritten)));
  }

 private:
  TSettingsGroup* group_;
  TSettingsGroup::TValues values_;
};

}  // namespace

void TSettingsGroup::ReadConfClick() { TWorker::StartIn<TConfReceiving>(Shell().CurrentThread, station_, this); }

void TSettingsGroup::WriteConfClick() {
  if (!Confirmed(QStringLiteral("Записать настройки прибора?")))
    return;
  TWorker::StartIn<TConfSending>(Shell().CurrentThread, station_, this);
}
