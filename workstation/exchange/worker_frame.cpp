#include "worker_frame.h"

#include <exception>

TExchangeWorker::TExchangeWorker(TStation& station, QString action)
    : station_(station), action_(std::move(action)) {}

void TExchangeWorker::Execute() {
  {
    TExchangeSession session(station_, {action_, QStringLiteral("Идёт обмен"), true, [this] { OpeningStep(); },
                                        [this] { ClosingStep(); }});
    session_ = &session;
    try {
      if (Validate() && session.Open() && !Sequence() && !session.Failed()) session.PortFailure();
    } catch (const std::exception& e) {
      // A window component that failed (out of memory, for one) ends the
      // operation like any other failure, with the controls unlocked.
      session.Failure(QStringLiteral("Операция прервана из-за внутренней ошибки программы:\r%1")
                          .arg(QString::fromLocal8Bit(e.what())));
    }
    session.Report();
    session_ = nullptr;
  }
  LeaveSlot();
}
