// SPDX-License-Identifier: GPL-3.0-or-later
// TExchangeWorker: the device workers that run one sequence of exchanges in
// the frame of TExchangeSession (lock, status, link recheck, port, the first
// failure's box, close, unlock, slot cleared). A worker states its steps on
// the page, its input check and its sequence; the exchange helpers record
// the first failure. The search is one of the session's own kind (no one
// port); the measurement run is one that goes on until it is stopped.
// Started with TWorker::StartIn(Shell().CurrentThread, ...) or the slot of
// its kind.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "exchange_session.h"
#include "instrument/parameters.h"
#include "platform/worker.h"

class TStation;

class TExchangeWorker : public TWorker {
 protected:
  TExchangeWorker(TStation& station, QString action,
                  TExchangeSession::TMode mode = TExchangeSession::TMode::Device);

  // The worker's own steps on the user-interface thread: after
  // LockControls, before "Нет обмена" (the failure's box is shown by then),
  // and after UnlockControls.
  virtual void OpeningStep() {}
  virtual void FinishingStep() {}
  virtual void ClosingStep() {}
  // Input checks before any exchange (with the worker's own messages); false
  // ends the worker without opening the port.
  virtual bool Validate() { return true; }
  // The sequence; false after the first failure (recorded by the helpers).
  virtual bool Sequence() = 0;
  // How the box of a window component that failed begins.
  virtual QString InterruptedText() const { return QStringLiteral("Операция прервана"); }

  // The session's exchanges, for the sequence.
  bool Read(const QByteArray& data, QByteArray& answer) { return session_->Read(data, answer); }
  bool ReadBlock(const QByteArray& data, QByteArray& answer) { return session_->ReadBlock(data, answer); }
  bool Write(const QByteArray& data) { return session_->Write(data); }
  // A value read back for the audit trail (TExchangeSession::ReadBack).
  bool ReadBack(const QByteArray& data, QString* text) { return session_->ReadBack(Cmd::Read, data, text); }
  // An answer the sequence cannot use although the instrument reported no
  // error (no whole number, too few hexadecimal digits): the device error
  // box names the answer and `why`. Always false.
  bool UnusableAnswer(const QByteArray& answer, const QString& why = kBadAnswerFormat) {
    return session_->UnusableAnswer(answer, why);
  }
  TExchangeSession& Session() { return *session_; }

  // Hands a step to the user-interface thread and waits for it.
  static void Ui(const std::function<void()>& step) { Synchronize(step); }

  TStation& Station() const { return station_; }

 private:
  void Execute() final;

  TStation& station_;
  QString action_;
  TExchangeSession::TMode mode_;
  TExchangeSession* session_ = nullptr;
};
