// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker_frame.h"

#include <exception>

TExchangeWorker::TExchangeWorker(TStation& station, QString action, TExchangeSession::TMode mode)
    : station_(station), action_(std::move(action)), mode_(mode) {}

void TExchangeWorker::Execute() {
  {
    TExchangeSession session(station_, {action_, QStringLiteral("Идёт обмен"), true, [this] { OpeningStep(); },
                                        [this] { ClosingStep(); }, [this] { FinishingStep(); }, mode_});
    session_ = &session;
    try {
      if (Validate() && session.Open() && !Sequence() && !session.Failed()) session.PortFailure();
    } catch (const std::exception& e) {
      // A window component that failed (out of memory, for one) ends the
      // operation like any other failure, with the controls unlocked.
      session.Failure(QStringLiteral("%1 из-за внутренней ошибки программы:\r%2")
                          .arg(InterruptedText(), QString::fromLocal8Bit(e.what())));
    }
    session.Report();
    session_ = nullptr;
  }
  LeaveSlot();
}
