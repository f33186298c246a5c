// A device operation run inside an event handler, on the user-interface
// thread: the calibration and adjustment pages exchange while the window
// waits. It uses the same pieces as the workers' frame: the status texts,
// optional locking of the exchange controls, the recheck of a lost link, the
// port opened around the operation and closed after it, and the failure
// boxes in the program's words.
//
//   if (TDirectExchange::PortBusy()) return;
//   TDirectExchange x(window, QStringLiteral("..."), TDirectExchange::TLocking::Lock);
//   QByteArray answer;
//   if (!x.Opened() || !x.Read(Cmd::Read, data, answer)) return x.ReportFailure();
//
// The constructor opens (status, lock, link recheck, port); the destructor
// closes (status, port, unlock). A failure is only recorded where it happens,
// so that a handler can put its own controls right before the box appears.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TMainWindow;

class TDirectExchange {
 public:
  enum class TLocking { None, Lock };

  TDirectExchange(TMainWindow* window, const QString& action, TLocking locking);
  ~TDirectExchange();
  TDirectExchange(const TDirectExchange&) = delete;
  TDirectExchange& operator=(const TDirectExchange&) = delete;

  // Another device operation holds the port: a worker, or an operation of
  // this kind further up the stack (a focus change while its controls are
  // locked reaches the handlers of the fields). No operation may start then.
  static bool PortBusy();
  // Whether a worker that talks to the instrument runs.
  static bool WorkerRuns();

  // The port is open; false when the opening failed (a port failure is
  // recorded).
  bool Opened() const { return opened_; }

  // One exchange whose answer must be data (DeviceErrorText empty).
  bool Read(uint8_t command, const QByteArray& data, QByteArray& answer);
  // A read whose answer must be a decimal number with ".".
  bool ReadNumber(uint8_t command, const QByteArray& data, double& value);
  // One exchange whose answer must be the acknowledgement "$0".
  bool Write(uint8_t command, const QByteArray& data);
  // One exchange whose answer is not looked at; only the line can fail.
  bool Send(uint8_t command, const QByteArray& data);

  // Shows the recorded failure: the device error box, or the port error box
  // followed by the silent link check. Nothing when none was recorded.
  void ReportFailure();

 private:
  enum class TFailure { None, Port, Device, NotANumber };
  bool Exchange(uint8_t command, const QByteArray& data, QByteArray& answer);

  TMainWindow* window_;
  bool locked_;
  bool opened_ = false;
  TFailure failure_ = TFailure::None;
  QByteArray failedAnswer_;
};
