// Reading and writing the instrument settings: TConfReceiving puts each
// value into its control before it asks for the next; TConfSending opens
// the write with 197 at the write enable, sends the five values and closes
// with 49 at the mode byte.
#include <QComboBox>
#include <QSlider>

#include "instrument/answer_data.h"
#include "exchange/boxes.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "exchange/worker_frame.h"
#include "platform/dialogs.h"
#include "platform/spin_edit.h"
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
    return DeviceNumberStep() &&
           Step(Param::ArchivationPeriod, [g](int v) { g->ArchivationPeriod->SetValue(v); }) &&
           // The track bar shows a value outside 4..6 at its nearer end.
           Step(Param::Contrast, [g](int v) { g->Contrast->setValue(v); }) &&
           Step(Param::AutoOff, [g](int v) { g->AutoOff->setCurrentIndex(v == 0 || v == 1 ? v : -1); }) &&
           Step(Param::IndicationMode,
                [g](int v) { g->IndicationMode->setCurrentIndex(TSettingsGroup::IndicationIndex(v)); });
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
    TSpinEdit* field = group_->DeviceNumber;
    Ui([field, value] { field->SetValue(value); });
    // The archive's downloads through this port are filed under it.
    Station().SetDeviceNumberRead(Station().PortName(), value);
    return true;
  }

  TSettingsGroup* group_;
  QByteArray answer_;
};

// The values to send, as checked before any exchange.
struct TConfValues {
  int deviceNumber = 0;
  int archivationPeriod = 0;
  int contrast = 0;
  int autoOff = -1;
  int indicationMode = -1;
};

class TConfSending : public TExchangeWorker {
 public:
  TConfSending(TStation& station, TSettingsGroup* group)
      : TExchangeWorker(station, QStringLiteral("Запись конфигурационных параметров в прибор")), group_(group) {}

 protected:
  // An emptied number field or a list without a choice would send a value
  // the instrument must not get; the write then starts nothing.
  bool Validate() override {
    QString problem;
    QWidget* field = nullptr;
    Ui([&] {
      TSettingsGroup* g = group_;
      values_.deviceNumber = g->DeviceNumber->Value();
      values_.archivationPeriod = g->ArchivationPeriod->Value();
      values_.contrast = g->Contrast->value();
      values_.autoOff = g->AutoOff->currentIndex();
      values_.indicationMode = g->IndicationMode->currentIndex();
      if (!InRange(g->DeviceNumber)) {
        problem = QStringLiteral("Номер прибора должен быть целым числом от 1 до 65535");
        field = g->DeviceNumber;
      } else if (!InRange(g->ArchivationPeriod)) {
        problem = QStringLiteral("Период архивации должен быть целым числом от 0 до 255");
        field = g->ArchivationPeriod;
      } else if (values_.autoOff < 0) {
        problem = QStringLiteral("Не выбрано автовыключение");
        field = g->AutoOff;
      } else if (values_.indicationMode < 0) {
        problem = QStringLiteral("Не выбран режим индикации");
        field = g->IndicationMode;
      }
    });
    if (field == nullptr) return true;
    ShowBox(problem, kErrorTitle, TBoxIcon::Warning);
    Ui([field] { field->setFocus(); });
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
  static bool InRange(const TSpinEdit* field) {
    const int v = field->Value();
    return field->HasNumber() && v >= field->Minimum() && v <= field->Maximum();
  }

  TSettingsGroup* group_;
  TConfValues values_;
};

}  // namespace

void TSettingsGroup::ReadConfClick() { TWorker::StartIn<TConfReceiving>(Shell().CurrentThread, station_, this); }

void TSettingsGroup::WriteConfClick() {
  if (!Confirmed(QStringLiteral("Записать настройки прибора?")))
    return;
  TWorker::StartIn<TConfSending>(Shell().CurrentThread, station_, this);
}
