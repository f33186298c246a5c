// SPDX-License-Identifier: GPL-3.0-or-later
// TExchangeSession: the frame of every device operation, the same for the
// workers, the link check, the search and the calibration and adjustment
// handlers that exchange on the user-interface thread. Made at the start of
// the operation, it
//   - runs the opening step on the user-interface thread (LockControls and
//     the operation's own step) and shows "Идёт обмен" and the action;
// Open() then
//   - runs the silent link check when the link is down, and opens the port
//     unless ExchangeResult holds a failure (of that check or of the last
//     operation) or the check found an instrument of another model;
// the exchanges record the first failure (a port failure, a device error
// with its answer, an answer that cannot be used, or a failure of the
// operation's own), and Report() shows its box: a port failure is followed
// by the silent link check, which closes the port first. When the session
// ends it shows a failure not yet reported, runs the finishing step, shows
// "Нет обмена", closes the port and runs the closing step (UnlockControls
// and the operation's own), whatever ended the operation.
//
// ExchangeResult, how the last exchange step ended, is the station's; the
// session alone sets it (Step) and reads it (Open, the port error boxes).
//
// The link check and the search are sessions of their own kind (TMode): the
// check runs no check before it and none after its port failure, whose box
// is its own; the search has no one port and opens each port of its range.
//
//   TExchangeSession x(station, TExchangeSession::InHandler(action, true));
//   QByteArray answer;
//   if (!x.Open() || !x.Read(data, answer)) return x.Report();
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "instrument/error_texts.h"
#include "instrument/protocol.h"

class TStation;

class TExchangeSession {
 public:
  // How an answer is judged (instrument/error_texts.h); with Any only the
  // line can fail.
  using TAnswer = TAnswerKind;

  enum class TMode {
    Device,     // an operation on the chosen port
    LinkCheck,  // the link check itself
    Search,     // the search over a range of ports
  };

  struct TSteps {
    QString action;                                     // status panel 2
    QString exchanging = QStringLiteral("Идёт обмен");  // status panel 1
    bool lock = true;                                   // LockControls / UnlockControls
    std::function<void()> opening;                      // after the lock, on the user-interface thread
    std::function<void()> closing;                      // after the unlock, on the user-interface thread
    std::function<void()> finishing;                    // before "Нет обмена", on the user-interface thread
    TMode mode = TMode::Device;
  };
  // The steps of a handler that exchanges on the user-interface thread.
  static TSteps InHandler(const QString& action, bool lock) {
    return {action, QStringLiteral("Идёт обмен ..."), lock, {}, {}, {}, TMode::Device};
  }

  TExchangeSession(TStation& station, TSteps steps);
  ~TExchangeSession();
  TExchangeSession(const TExchangeSession&) = delete;
  TExchangeSession& operator=(const TExchangeSession&) = delete;

  // The link recheck and the port; false records a port failure, or the
  // failure of talking to another model.
  bool Open();
  bool Opened() const { return opened_; }

  // A step on the port that is no exchange (opening a port of the search's
  // range, its settings, closing it): its result becomes ExchangeResult and
  // a failure is recorded as a port failure.
  bool Step(int32_t code);
  // The chosen port or one of the search's range, with the fixed settings.
  bool OpenPort(const QString& portName);
  // The identify request on the open port (Line::Identify); its result
  // becomes ExchangeResult and nothing is recorded: no answer is an outcome
  // of the link check and the search, not a failure.
  int32_t Identify(QByteArray& model, Line::TIdentifyStep& step);
  // ExchangeResult, as the last step left it.
  int32_t Result() const;

  // One exchange judged as `kind`; the answer lands in `answer`. False after
  // a failure (recorded).
  bool Exchange(uint8_t command, const QByteArray& data, TAnswer kind, QByteArray& answer);
  // Command 10 (a parameter or a block) and command 11 (acknowledged).
  bool Read(const QByteArray& data, QByteArray& answer);
  bool ReadBlock(const QByteArray& data, QByteArray& answer);
  bool Write(const QByteArray& data);
  // A command whose answer must be a decimal number with ".".
  bool ReadNumber(uint8_t command, const QByteArray& data, double& value);
  // A command whose answer is not looked at.
  bool Send(uint8_t command, const QByteArray& data);
  // A value read back for the audit trail before it is overwritten: the
  // answer as the instrument gave it, whatever it is (a value this program
  // could not use, an error code), so that a write that mends a spoilt
  // value is never stopped by it; only the line fails it.
  bool ReadBack(uint8_t command, const QByteArray& data, QString* text);

  // Judges an answer already received as `kind`; a rejected one is recorded
  // as a device error.
  bool Judge(const QByteArray& answer, TAnswer kind);
  // An answer the operation cannot use although the instrument reported no
  // error: the device error box names the answer and `why`.
  bool UnusableAnswer(const QByteArray& answer, const QString& why = kBadAnswerFormat);
  // A failure with a box of the operation's own (error icon, "ОШИБКА").
  bool Failure(const QString& boxText);
  // A port failure as ExchangeResult names it.
  bool PortFailure();

  bool Failed() const { return failure_ != TFailure::None; }
  bool PortFailed() const { return failure_ == TFailure::Port; }
  // The recorded failure's text as its box shows it (empty: none).
  QString FailureText() const;
  // Forgets the recorded failure: the operation has reported it in words of
  // its own and goes on; the next failure is recorded anew.
  void Dismiss();
  // Shows the recorded failure's box once (nothing when none is recorded).
  void Report();
  // Shows the recorded failure's box now, with `addendum` after a port
  // failure's text and without the link check that otherwise follows it,
  // and forgets the failure: the operation goes on (the archive clearing
  // restores what it cleared).
  void ReportAndGoOn(const QString& addendum);

  // Whether a device operation holds the port: a worker in one of the
  // slots, or a session further up the stack (a focus change while a
  // handler's controls are locked reaches the handlers of the fields).
  static bool PortBusy();
  // Whether a worker that talks to the instrument runs.
  static bool WorkerRuns();

 private:
  enum class TFailure { None, Port, Device, Own };
  void Announce();
  bool Record(TFailure failure, const QByteArray& answer, const QString& text);
  QString PortBoxText() const;

  TStation& station_;
  TSteps steps_;
  bool opened_ = false;
  TFailure failure_ = TFailure::None;
  bool reported_ = false;
  QByteArray failedAnswer_;
  QString failureText_;  // device: why (empty: the answer's own text); own: the box text
};
