#include "measuring_thread.h"

#include <chrono>
#include <optional>
#include <thread>

#include "exchange/exchange_session.h"
#include "instrument/measurement_numbers.h"
#include "instrument/parameters.h"
#include "instrument/sensor_names.h"
#include "measurement_page.h"

namespace {

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString DefaultTitle(int channel) { return QStringLiteral("График измерения (канал %1)").arg(channel); }

}  // namespace

TMeasuringThread::TMeasuringThread(TStation& station, TMeasurementPage* page, TRun run)
    : TExchangeWorker(station, QStringLiteral("Чтение результатов измерения из прибора")), page_(page), run_(run) {}

void TMeasuringThread::OpeningStep() { page_->OpeningStep(); }

void TMeasuringThread::ClosingStep() { page_->ClosingStep(); }

bool TMeasuringThread::ReadIndex(const QByteArray& data, TIndexCheck check, int* value) {
  QByteArray answer;
  if (!Read(data, answer)) return false;
  // One the tables do not name cannot title the chart.
  if (const QString why = check(answer, value); !why.isEmpty()) return UnusableAnswer(answer, why);
  return true;
}

bool TMeasuringThread::SetUp() {
  const bool measured[2] = {run_.Channel1Flag == 0, run_.Channel2Flag == 0};
  QString titles[2];
  // The sensor codes first, then the classes, each channel in turn.
  for (int ch = 1; ch <= 2; ++ch) {
    QString& title = titles[ch - 1];
    if (measured[ch - 1]) {
      int code = 0;
      if (!ReadIndex(Param::SensorCode(ch).ReadData(), SensorCodeAnswer, &code)) return false;
      title = SensorNames::Name(code) + QStringLiteral(" (канал %1), ").arg(ch);
    } else {
      title = DefaultTitle(ch);
    }
    Synchronize([this, ch, title] { page_->SetGraphTitle(ch, title); });
  }
  for (int ch = 1; ch <= 2; ++ch) {
    QString header = QStringLiteral("Канал %1").arg(ch);
    if (measured[ch - 1]) {
      int sensorClass = 0;
      if (!ReadIndex(Param::SensorClass(ch).ReadData(), SensorClassAnswer, &sensorClass)) return false;
      const QString unit = UnitNames::Name(sensorClass);
      header += QStringLiteral(", ") + unit;
      const QString title = titles[ch - 1] + unit;
      Synchronize([this, ch, title] { page_->SetGraphTitle(ch, title); });
    }
    Synchronize([this, ch, header] { page_->SetColumnHeader(ch, header); });
  }
  return true;
}

bool TMeasuringThread::Measure(int channel, int row, bool ownsRow) {
  QByteArray answer;
  if (!Session().Exchange(Cmd::ReadValue, QByteArray::number(channel), TExchangeSession::TAnswer::Any, answer))
    return false;
  std::optional<qint64> units;
  // "XXX": the instrument has no value for the channel; the row is made all
  // the same.
  if (answer != kNoValueAnswer) {
    if (!Session().Judge(answer, TExchangeSession::TAnswer::Data)) return false;
    qint64 value = 0;
    if (!RoundReading(QString::fromLatin1(answer), &value)) return UnusableAnswer(answer);
    units = value;
  }
  Synchronize([&] { page_->AddSample(channel, row, ownsRow, units); });
  return true;
}

bool TMeasuringThread::Cycle(int& row) {
  const bool first = run_.Channel1Flag == 0;
  const bool second = run_.Channel2Flag == 0;
  if (first) {
    if (!Measure(1, row, true)) return false;
    ++row;
  }
  if (second) {
    // Channel 2 shares the row channel 1 has just made.
    if (!Measure(2, first ? row - 1 : row, !first)) return false;
    if (!first) ++row;
  }
  Pause(run_.Period);
  return true;
}

bool TMeasuringThread::Sequence() {
  if (!SetUp()) return false;
  Synchronize([this] { page_->BeginRun(); });
  Pause(run_.StartPause);
  int row = 1;
  while (!Terminated()) {
    if (!Cycle(row)) return false;
  }
  return true;
}
