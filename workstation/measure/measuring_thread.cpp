#include "measuring_thread.h"

#include <QRegularExpression>
#include <chrono>
#include <exception>
#include <thread>

#include "exchange/boxes.h"
#include "exchange/error_texts.h"
#include "exchange/exchange.h"
#include "exchange/parameters.h"
#include "measurement_page.h"
#include "sensor_names.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"

namespace {

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString DefaultTitle(int channel) { return QStringLiteral("График измерения (канал %1)").arg(channel); }

}  // namespace

TMeasuringThread::TMeasuringThread(TMainWindow* window, TMeasurementPage* page) : window_(window), page_(page) {}

bool TMeasuringThread::Exchange(uint8_t command, const QByteArray& data, QByteArray& answer) {
  if (ExchangeCommand(command, data, answer) == 0) return true;
  failure_ = TFailure::Port;
  return false;
}

bool TMeasuringThread::DeviceFailure(const QByteArray& answer, const QString& reason) {
  failure_ = TFailure::Device;
  failedAnswer_ = answer;
  failureText_ = reason;
  return false;
}

bool TMeasuringThread::ReadIndex(const QByteArray& data, int count, const QString& reason, int* value) {
  QByteArray answer;
  if (!Exchange(Cmd::Read, data, answer)) return false;
  const QString text = QString::fromLatin1(answer);
  if (!DeviceErrorText(text, false).isEmpty()) return DeviceFailure(answer, QString());
  // A byte parameter answers a whole number; one the tables do not name
  // cannot title the chart.
  static const QRegularExpression whole(QStringLiteral("^\\d{1,3}$"));
  if (!whole.match(text).hasMatch()) return DeviceFailure(answer, QStringLiteral("Неверный формат ответа прибора"));
  if (text.toInt() >= count) return DeviceFailure(answer, reason);
  *value = text.toInt();
  return true;
}

bool TMeasuringThread::SetUp() {
  const bool measured[2] = {Channel1Flag == 0, Channel2Flag == 0};
  QString titles[2];
  // The sensor codes first, then the classes, each channel in turn.
  for (int ch = 1; ch <= 2; ++ch) {
    QString& title = titles[ch - 1];
    if (measured[ch - 1]) {
      int code = 0;
      if (!ReadIndex(Param::SensorCode(ch).ReadData(), SensorNames::kCount,
                     QStringLiteral("Неизвестный тип датчика"), &code))
        return false;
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
      if (!ReadIndex(Param::SensorClass(ch).ReadData(), UnitNames::kCount,
                     QStringLiteral("Неверная единица измерения"), &sensorClass))
        return false;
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
  if (!Exchange(Cmd::ReadValue, QByteArray::number(channel), answer)) return false;
  const QString text = QString::fromLatin1(answer);
  std::optional<qint64> units;
  // "XXX": the instrument has no value for the channel; the row is made all
  // the same.
  if (text != QLatin1String("XXX")) {
    if (!DeviceErrorText(text, false).isEmpty()) return DeviceFailure(answer, QString());
    qint64 value = 0;
    if (!RoundReading(text, &value))
      return DeviceFailure(answer, QStringLiteral("Неверный формат ответа прибора"));
    units = value;
  }
  double average = 0;
  Synchronize([&] { average = page_->AddSample(channel, row, ownsRow, units); });
  (channel == 1 ? RunAverage1 : RunAverage2) = average;
  return true;
}

bool TMeasuringThread::Cycle(int& row) {
  const bool first = Channel1Flag == 0;
  const bool second = Channel2Flag == 0;
  if (first) {
    if (!Measure(1, row, true)) return false;
    ++row;
  }
  if (second) {
    // Channel 2 shares the row channel 1 has just made.
    if (!Measure(2, first ? row - 1 : row, !first)) return false;
    if (!first) ++row;
  }
  Pause(Period);
  return true;
}

void TMeasuringThread::ReportFailure() {
  switch (failure_) {
    case TFailure::None:
      break;
    case TFailure::Device: {
      const QString answer = QString::fromLatin1(failedAnswer_);
      ShowBox(failureText_.isEmpty() ? DeviceErrorBoxText(answer)
                                     : QStringLiteral("Ошибка прибора (%1)\r%2").arg(answer, failureText_),
              kErrorTitle, TBoxIcon::Error);
      break;
    }
    case TFailure::Port:
      ShowBox(PortErrorBoxText(Shell().ExchangeResult), kErrorTitle, TBoxIcon::Error);
      window_->CheckLinkClick(nullptr);
      break;
    case TFailure::Program:
      ShowBox(QStringLiteral("Измерение прервано из-за внутренней ошибки программы:\r%1").arg(failureText_),
              kErrorTitle, TBoxIcon::Error);
      break;
  }
}

void TMeasuringThread::Execute() {
  TShellState& shell = Shell();
  try {
    Synchronize([this] { page_->OpeningStep(); });
    window_->SetPanel(1, QStringLiteral("Идёт обмен"));
    window_->SetPanel(2, QStringLiteral("Чтение результатов измерения из прибора"));
    if (window_->Panel(0) == QStringLiteral("Нет связи!")) window_->CheckLinkClick(nullptr);
    // A failed link check, or one an earlier operation left, opens no port.
    if (shell.ExchangeResult != 0 || OpenPort(window_->PortName()) != 0) {
      failure_ = TFailure::Port;
    } else if (SetUp()) {
      Synchronize([this] { page_->BeginRun(); });
      Pause(StartPause);
      int row = 1;
      while (!Terminated() && Cycle(row)) {
      }
    }
  } catch (const std::exception& e) {
    // A window component that failed (out of memory, for one) ends the run
    // like any other failure.
    failure_ = TFailure::Program;
    failureText_ = QString::fromLocal8Bit(e.what());
  }
  try {
    ReportFailure();
  } catch (const std::exception&) {
  }

  // The closing step runs whatever ended the run.
  window_->SetPanel(1, QStringLiteral("Нет обмена"));
  window_->SetPanel(2, QString());
  EX_CloseCOM(shell.ComHandle);
  Synchronize([this, &shell] {
    page_->ClosingStep();
    TWorker* self = this;
    shell.MeasuringThread.compare_exchange_strong(self, nullptr);
  });
}
