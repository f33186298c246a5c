// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the instrument settings: TConfReceiving puts each
// value into its control before it asks for the next; TConfSending reads
// the five values back for the audit trail, opens the write with 197 at the
// write enable, sends the five values and closes with 49 at the mode byte.
#include "instrument/answer_data.h"
#include "exchange/audit_entry.h"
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

// Writes the settings; the values they had are read back first for the
// audit trail.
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
    History::TAuditRecord record;
    if (!OpenAuditRecord(Station(), History::TAuditOperation::SettingsWrite, QString(),
                         QStringLiteral("Записать настройки в прибор без записи в журнал?"), &record))
      return true;
    const int indication = TSettingsGroup::IndicationCode(values_.indicationMode);
    if (record.IsOpen()) {
      // The values as the instrument holds them, read back first.
      const std::pair<const char*, std::pair<TParameter, int>> values[] = {
          {"device_number", {Param::DeviceNumber, values_.deviceNumber}},
          {"archiving_period", {Param::ArchivationPeriod, values_.archivationPeriod}},
          {"contrast", {Param::Contrast, values_.contrast}},
          {"auto_off", {Param::AutoOff, values_.autoOff}},
          {"indication_mode", {Param::IndicationMode, indication}}};
      for (const auto& [name, value] : values) {
        QString before;
        if (!ReadBack(value.first.ReadData(), &before)) {
          record.Entry().changes.clear();
          return FinishAuditRecord(&record, Session(), false);
        }
        record.Entry().changes.append({QLatin1String(name), before, QString::number(value.second)});
      }
      // The entry names the instrument by the number it had.
      bool number = false;
      const int had = record.Entry().changes.first().before.toInt(&number);
      if (number && had > 0) record.Entry().instrument = had;
    }
    const auto value = [](int v) { return QByteArray::number(v); };
    const bool written = Write(Param::WriteEnable.WriteData(value(Param::kWriteEnable))) &&
                         Write(Param::DeviceNumber.WriteData(value(values_.deviceNumber))) &&
                         Write(Param::ArchivationPeriod.WriteData(value(values_.archivationPeriod))) &&
                         Write(Param::Contrast.WriteData(value(values_.contrast))) &&
                         Write(Param::AutoOff.WriteData(value(values_.autoOff))) &&
                         Write(Param::IndicationMode.WriteData(value(indication))) &&
                         Write(Param::ModeByte.WriteData(value(Param::kModeSettingsWritten)));
    return FinishAuditRecord(&record, Session(), written);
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
