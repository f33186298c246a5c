// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_writing.h"

#include <QComboBox>
#include <cfloat>
#include <cmath>

#include "channel_editor.h"
#include "coefficient_grid.h"
#include "configuration_page.h"
#include "exchange/audit_entry.h"
#include "exchange/boxes.h"
#include "instrument/error_texts.h"
#include "instrument/number_format.h"
#include "instrument/parameters.h"
#include "platform/dialogs.h"
#include "platform/spin_edit.h"
#include "instrument/sensors.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"

namespace {

// This ends every problem text, telling the operator that the instrument was left unchanged.
const QString kNothingWritten = QStringLiteral("В прибор ничего не записано.");

// Collects the values of one page and the first problem among them.
class TCollector {
 public:
  TCollector(const TChannelEditor& editor) : editor_(editor) {}

  bool Failed() const { return !problem_.isEmpty(); }
  const QString& Problem() const { return problem_; }

  // After a failure the field is not checked and 0 comes back. Otherwise the field's own limits
  // apply: averaging 0 on a 1..100 field gives "Канал 1, усреднения: «0» — нужно целое число от 1
  // до 100."
  int Integer(const TSpinEdit* field, const QString& name) {
    if (Failed()) return 0;
    const int minimum = static_cast<int>(field->Minimum());
    const int maximum = static_cast<int>(field->Maximum());
    const int value = field->Value();
    if (!field->HasNumber() || value < minimum || value > maximum)
      Fail(QStringLiteral("Канал %1, %2: «%3» — нужно целое число от %4 до %5.\r%6")
               .arg(editor_.Channel())
               .arg(name, field->text())
               .arg(minimum)
               .arg(maximum)
               .arg(kNothingWritten));
    return value;
  }

  // A number written with "." that single precision can hold.
  double Number(const QString& text, const QString& name) {
    if (Failed()) return 0;
    double value = 0;
    if (!ParseNumber(text, value)) {
      Fail(QStringLiteral("Канал %1, %2: «%3» — не число.\rВведите число с точкой в качестве десятичного "
                          "разделителя (например, 0.5). %4")
               .arg(editor_.Channel())
               .arg(name, text, kNothingWritten));
      return 0;
    }
    // A value that is too large is still returned; the recorded problem keeps the write from
    // happening.
    if (!Single(value)) TooLarge(name, text);
    return value;
  }

  void TooLarge(const QString& name, const QString& text) {
    Fail(QStringLiteral("Канал %1, %2: «%3» — значение слишком велико для прибора.\r%4")
             .arg(editor_.Channel())
             .arg(name, text, kNothingWritten));
  }

  // Example: 3e38 passes, while 1e39, infinity and NaN fail.
  static bool Single(double value) { return std::isfinite(value) && std::fabs(value) <= double(FLT_MAX); }

  // The first problem wins, so the operator sees the earliest field in collection order.
  void Fail(const QString& problem) {
    if (!Failed()) problem_ = problem;
  }

 private:
  const TChannelEditor& editor_;
  QString problem_;
};

// The degree is collected first, then the range, then coefficients 0..degree. Integer keeps the
// degree within 1..11 of the field, or the loop does not run once a problem is recorded.
void CollectPolynomial(TCollector& c, TSpinEdit* power, TSpinEdit* left, TSpinEdit* right, const TCoefficientGrid* grid,
                       bool direct, UserSensorBlock::TPolynomial& p) {
  const QString adjective = direct ? QStringLiteral("прямого") : QStringLiteral("обратного");
  p.power = c.Integer(power, QStringLiteral("степень %1 полинома").arg(adjective));
  p.left = c.Number(left->text(), QStringLiteral("начало диапазона %1 преобразования").arg(adjective));
  p.right = c.Number(right->text(), QStringLiteral("конец диапазона %1 преобразования").arg(adjective));
  for (int k = 0; k <= p.power && !c.Failed(); ++k) {
    // A missing row counts as an empty text.
    const int row = grid->FindKey(k);
    const QString text = row >= 0 ? grid->Value(row) : QString();
    p.coefficients[static_cast<size_t>(k)] =
        c.Number(text, QStringLiteral("коэффициент %1 %2 полинома").arg(k).arg(adjective));
  }
}

}  // namespace

TChannalConfSending::TChannalConfSending(TStation& station, TChannelEditor* editor)
    : TExchangeWorker(station, QStringLiteral("Запись конфигурационных параметров в прибор")),
      editor_(editor),
      channel_(editor->Channel()) {}

TChannelEditor::TChannelValues TChannelEditor::ValuesToWrite() const {
  TChannelValues v;
  TCollector c(*this);
  v.sensor = channalSensor_->currentIndex();
  if (v.sensor < 0)
    c.Fail(QStringLiteral("Канал %1: не выбран датчик.\rВыберите датчик из списка. %2")
               .arg(channel_)
               .arg(kNothingWritten));
  v.sensorNumber = c.Integer(channalSensorNumber_, QStringLiteral("номер датчика"));
  v.precision = c.Integer(channalPrecision_, QStringLiteral("точность"));
  v.averaging = c.Integer(channalAveraging_, QStringLiteral("усреднения"));
  // The sensor class is derived from both the sensor and the type list's index, even when the
  // sensor is not the user one.
  v.user = v.sensor == Sensors::kUser;
  const int type = userSensorType_->currentIndex();
  v.sensorClass = Sensors::ClassOf(v.sensor, type);
  if (v.user && !c.Failed()) {
    if (type != Sensors::kUserTypeRtd && type != Sensors::kUserTypeThermocouple)
      c.Fail(QStringLiteral("Канал %1: не выбран тип пользовательского датчика.\rВыберите «ТС» или «ТП». %2")
                 .arg(channel_)
                 .arg(kNothingWritten));
    UserSensorBlock::TUserSensor sensor;
    sensor.type = type;
    // R0 is needed only for ТС, where the direct range is later divided by it.
    if (type == Sensors::kUserTypeRtd && !c.Failed()) {
      // R0 divides the direct range.
      const TSpinEdit* r0 = userSensorR0_;
      double value = 0;
      if (!ParseNumber(r0->text(), value) || value < r0->Minimum() || value > r0->Maximum())
        c.Fail(QStringLiteral("Канал %1, R0: «%2» — нужно число от 0.001 до 9999.\r%3")
                   .arg(channel_)
                   .arg(r0->text(), kNothingWritten));
      sensor.r0 = value;
    }
    CollectPolynomial(c, direct_.power, direct_.left, direct_.right, direct_.coefficients, true, sensor.direct);
    CollectPolynomial(c, inverse_.power, inverse_.left, inverse_.right, inverse_.coefficients, false, sensor.inverse);
    // For ТС the direct range must still fit in single precision after division by R0. For
    // example, 1e38 divided by R0 0.001 gives 1e41, which is too large. Both texts were already
    // parsed without a problem above.
    if (!c.Failed() && type == Sensors::kUserTypeRtd) {
      for (TSpinEdit* field : {direct_.left, direct_.right}) {
        double value = 0;
        ParseNumber(field->text(), value);
        if (!TCollector::Single(value / sensor.r0))
          c.TooLarge(field == direct_.left ? QStringLiteral("начало диапазона прямого преобразования")
                                                   : QStringLiteral("конец диапазона прямого преобразования"),
                     field->text());
      }
    }
    // The block is encoded only from a sensor with no problem; otherwise it stays zeroed.
    if (!c.Failed()) v.block = UserSensorBlock::Encode(sensor);
  }
  v.problem = c.Problem();
  return v;
}

bool TChannalConfSending::Validate() {
  // The values are collected on the UI thread. The first problem is shown as a warning and stops
  // the write.
  Ui([this] { values_ = editor_->ValuesToWrite(); });
  if (values_.problem.isEmpty()) return true;
  ShowBox(values_.problem, kErrorTitle, TBoxIcon::Warning);
  return false;
}

// The values are read before the write, for the audit record. Each change carries a "chN." name,
// the instrument's value as "before" and the value about to be written as "after".
bool TChannalConfSending::ReadValuesBack(QList<History::TAuditChange>* changes) {
  const std::pair<const char*, std::pair<TParameter, int>> bytes[] = {
      {"sensor", {Param::SensorCode(channel_), values_.sensor}},
      {"sensor_number", {Param::SensorNumber(channel_), values_.sensorNumber}},
      {"precision", {Param::Precision(channel_), values_.precision}},
      {"averaging", {Param::Averaging(channel_), values_.averaging}},
      {"sensor_class", {Param::SensorClass(channel_), values_.sensorClass}}};
  const QString prefix = QStringLiteral("ch%1.").arg(channel_);
  for (const auto& [name, value] : bytes) {
    QString before;
    if (!ReadBack(value.first.ReadData(), &before)) return false;
    changes->append({prefix + QLatin1String(name), before, QString::number(value.second)});
  }
  if (!values_.user) return true;
  // The block's pieces as they came, each announced by its length as the
  // reading reads them; as written, in hexadecimal.
  QString before;
  for (const UserSensorBlock::TPiece& piece : UserSensorBlock::kPieces) {
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(piece.length)))) return false;
    QString answer;
    if (!ReadBack(TParameter{piece.address, ChannelMemory(channel_), TParamType::Block}.ReadData(),
                                   &answer))
      return false;
    before += answer;
  }
  const UserSensorBlock::TImage& image = values_.block;
  // The block's "after" value is the uppercase hex of the encoded image, so it can be compared
  // with the pieces read before.
  changes->append({prefix + QStringLiteral("user_sensor"), before,
                   QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size()))
                                           .toHex()
                                           .toUpper())});
  return true;
}

bool TChannalConfSending::Sequence() {
  History::TAuditRecord record;
  // When the audit record cannot be opened, the sequence ends with true and nothing is written.
  if (!OpenAuditRecord(Station(), History::TAuditOperation::ChannelWrite, QString(),
                       QStringLiteral("Записать конфигурацию канала в прибор без записи в журнал?"), &record))
    return true;
  // The values are read back only for an open record, and a failed read-back ends the operation
  // before any write.
  if (record.IsOpen()) {
    QList<History::TAuditChange> changes;
    if (!ReadValuesBack(&changes)) return FinishAuditRecord(&record, Session(), false);
    record.Entry().changes = changes;
  }
  const auto byte = [](const TParameter& p, int value) { return p.WriteData(QByteArray::number(value)); };
  // The five bytes are written in this order, and && stops at the first failed write.
  bool written = Write(byte(Param::SensorCode(channel_), values_.sensor)) &&
                 Write(byte(Param::SensorNumber(channel_), values_.sensorNumber)) &&
                 Write(byte(Param::Precision(channel_), values_.precision)) &&
                 Write(byte(Param::Averaging(channel_), values_.averaging)) &&
                 Write(byte(Param::SensorClass(channel_), values_.sensorClass));
  // The block is written directly: no length announces a write.
  if (values_.user)
    for (const UserSensorBlock::TPiece& piece : UserSensorBlock::kPieces) {
      if (!written) break;
      const TParameter block{piece.address, ChannelMemory(channel_), TParamType::Block};
      written = Write(block.WriteData(UserSensorBlock::PieceHex(values_.block, piece)));
    }
  return FinishAuditRecord(&record, Session(), written);
}

void TConfigurationPage::WriteChannalConfClick() {
  // The operator must confirm before the worker starts.
  if (!Confirmed(QStringLiteral("Записать конфигурацию канала?"))) return;
  TWorker::StartIn<TChannalConfSending>(Shell().CurrentThread, station_, Editor(ActiveChannel()));
}
