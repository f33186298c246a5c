// SPDX-License-Identifier: GPL-3.0-or-later
#include "measuring_thread.h"

#include <chrono>
#include <optional>
#include <thread>

#include "exchange/exchange_session.h"
#include "instrument/measurement_numbers.h"
#include "instrument/parameters.h"
#include "instrument/sensor_names.h"
#include "exchange/station.h"
#include "measurement_page.h"
#include "run_journal.h"


namespace {

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

TMeasuringThread::TMeasuringThread(TStation& station, TMeasurementPage* page, TRun run)
    : TExchangeWorker(station, QStringLiteral("Чтение результатов измерения из прибора")), page_(page), run_(run) {
  // Made on the user-interface thread: the settings and the port are read
  // here.
  journalRun_.port = station.PortName();
  journalRun_.writer = History::TRunWriter::Window;
  if (!History::LocationOf(station.HistoryPreferences().database, &location_, &locationError_) &&
      locationError_.isEmpty())
    locationError_ = QStringLiteral("История недоступна");
}

void TMeasuringThread::OpeningStep() { page_->OpeningStep(); }

void TMeasuringThread::FinishingStep() {
  // The run's own box (if any) has been shown: the journal's warning, when
  // there is one, comes after it.
  if (journalBegun_) page_->Journal().End();
}

void TMeasuringThread::ClosingStep() { page_->ClosingStep(); }

bool TMeasuringThread::ReadIndex(const QByteArray& data, TIndexCheck check, int* value) {
  QByteArray answer;
  if (!Read(data, answer)) return false;
  // One the tables do not name cannot title the chart.
  if (const QString why = check(answer, value); !why.isEmpty()) return UnusableAnswer(answer, why);
  return true;
}

bool TMeasuringThread::SetUp() {
  auto& channels = journalRun_.channels;
  channels[0].measured = run_.Channel1Flag == 0;
  channels[1].measured = run_.Channel2Flag == 0;
  // The sensor codes first, then the classes, each channel in turn.
  for (int ch = 1; ch <= 2; ++ch) {
    History::TRunChannel& set = channels[static_cast<std::size_t>(ch - 1)];
    if (set.measured) {
      int code = 0;
      if (!ReadIndex(Param::SensorCode(ch).ReadData(), SensorCodeAnswer, &code)) return false;
      set.sensorCode = code;
      set.sensor = SensorNames::Name(code);
    }
    Synchronize([this, ch, title = RunGraphTitle(ch, set)] { page_->SetGraphTitle(ch, title); });
  }
  for (int ch = 1; ch <= 2; ++ch) {
    History::TRunChannel& set = channels[static_cast<std::size_t>(ch - 1)];
    if (set.measured) {
      int sensorClass = 0;
      if (!ReadIndex(Param::SensorClass(ch).ReadData(), SensorClassAnswer, &sensorClass)) return false;
      set.sensorClass = sensorClass;
      set.unit = UnitNames::Name(sensorClass);
      Synchronize([this, ch, title = RunGraphTitle(ch, set)] { page_->SetGraphTitle(ch, title); });
    }
    Synchronize([this, ch, header = RunColumnHeader(ch, set)] { page_->SetColumnHeader(ch, header); });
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
  if (ownsRow) {
    row_ = History::TRunRow();
    row_.taken = QDateTime::currentDateTimeUtc();
    rowMade_ = true;
  }
  if (units) row_.values[static_cast<std::size_t>(channel - 1)] = ReadingValue(*units);
  return true;
}

bool TMeasuringThread::Cycle(int& row) {
  const bool first = run_.Channel1Flag == 0;
  const bool second = run_.Channel2Flag == 0;
  rowMade_ = false;
  const bool measured = (!first || Measure(1, row, true)) &&
                        // Channel 2 shares the row channel 1 has just made.
                        (!second || Measure(2, row, !first));
  if (rowMade_) {
    ++row;
    // The row the page shows; one the failure left incomplete is flagged.
    if (!measured)
      row_.flags = Session().PortFailed() ? History::TRunRow::LineGap : History::TRunRow::ErrorAnswer;
    page_->Journal().Append(row_);
    if (limits_)
      for (const History::TLiveAlarm& alarm : limits_->Row(row_.taken.toMSecsSinceEpoch(), row_.values))
        Synchronize([&] { Station().AlarmTransition(History::LiveAlarmText(alarm), alarm.raised); });
  }
  if (!measured) return false;
  Pause(run_.Period);
  return true;
}

void TMeasuringThread::LoadLimits() {
  limits_ = nullptr;
  for (int ch = 1; ch <= 2; ++ch) Synchronize([&] { page_->SetLimitLines(ch, std::nullopt, std::nullopt); });
  if (!locationError_.isEmpty()) return;
  History::TLiveLimits* limits = nullptr;
  Synchronize([&] { limits = &page_->LiveLimits(location_, Station().PortName()); });
  // The number the configuration page read through this port in this run
  // of the program: the run adds no exchange of its own for it.
  const int instrument = Station().DeviceNumberRead(Station().PortName());
  journalRun_.instrument = instrument;
  std::array<QString, 2> units;
  for (int ch = 0; ch < 2; ++ch)
    if (journalRun_.channels[std::size_t(ch)].measured) units[std::size_t(ch)] = journalRun_.channels[std::size_t(ch)].unit;
  // The page owns the limits, whose serving thread ends before the page
  // does: a plain pointer serves (a QPointer would be read on that thread).
  TMeasurementPage* page = page_;
  limits->LoadLater(instrument, units, [page, limits, instrument](const QString& said) {
    // Without the number no channel's set can be found: said when some
    // channel has one (the serving thread asks, not the run).
    QString text = said;
    if (instrument <= 0 && limits->AnyChannelAssigned())
      text = QStringLiteral("не проверяются: номер прибора не прочитан (считайте настройки прибора на странице "
                            "«Конфигурирование»)");
    // The lines on the charts follow the sets that judge this run.
    page->LimitsNews(text.isEmpty() ? QString() : QStringLiteral("Границы: ") + text);
  });
  // The sets come from the history on the limits' own thread; the run waits
  // for them a moment at most, and judges its rows from when they are in.
  limits->WaitIdle(kLimitsLoadMs);
  limits_ = limits;
}

bool TMeasuringThread::Sequence() {
  if (!SetUp()) return false;
  LoadLimits();
  page_->Journal().Begin(location_, locationError_, journalRun_);
  journalBegun_ = true;
  Synchronize([this] { page_->BeginRun(); });
  Pause(run_.StartPause);
  int row = 1;
  while (!Terminated()) {
    if (!Cycle(row)) return false;
  }
  return true;
}
