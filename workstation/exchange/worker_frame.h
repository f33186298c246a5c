// The frame every device worker shares: lock the exchange controls, announce
// the action, recheck a lost link, open the port, run the worker's own
// sequence, report the first failure in the program's words, close the port,
// unlock, clear the worker's slot. A worker states only its sequence.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

#include "platform/worker.h"

class TMainWindow;

class TExchangeWorker : public TWorker {
 public:
  // How an answer is judged: a read accepts data (DeviceErrorText empty), a
  // write accepts the acknowledgement ("Нет ошибок").
  enum class TAnswerKind { Read, ReadBlock, Write };

 protected:
  TExchangeWorker(TMainWindow* window, QString action);

  // Input checks before any exchange (with the worker's own messages); false
  // ends the worker without opening the port.
  virtual bool Validate() { return true; }
  // The sequence; false after the first failure (already recorded by the
  // exchange helpers below).
  virtual bool Sequence() = 0;

  // One exchange judged as `kind`; the accepted answer lands in `answer`.
  bool Exchange(uint8_t command, const QByteArray& data, TAnswerKind kind, QByteArray& answer);
  bool Read(const QByteArray& data, QByteArray& answer) {
    return Exchange(10, data, TAnswerKind::Read, answer);
  }
  bool ReadBlock(const QByteArray& data, QByteArray& answer) {
    return Exchange(10, data, TAnswerKind::ReadBlock, answer);
  }
  bool Write(const QByteArray& data);
  // An answer the sequence cannot use although the instrument reported no
  // error (no whole number, too few hexadecimal digits): ends the sequence
  // with the device error box for that answer, `why` on its second line.
  // Always returns false.
  bool DeviceFailure(const QByteArray& answer,
                     const QString& why = QStringLiteral("Неверный формат ответа прибора"));

  // Hands a step to the user-interface thread and waits for it.
  static void Ui(const std::function<void()>& step) { Synchronize(step); }

  TMainWindow* Window() const { return window_; }

 private:
  void Execute() final;

  TMainWindow* window_;
  QString action_;
  enum class TFailure { None, Port, Device } failure_ = TFailure::None;
  QByteArray failedAnswer_;
  QString failedWhy_;  // set when the instrument reported no error itself
};

// Creates a worker held, stores it in its slot, lets the slot be cleared on
// the user-interface thread when the worker ends, and starts it.
template <class T, class... A>
T* StartInSlot(std::atomic<TWorker*>& slot, A&&... args) {
  T* worker = TWorker::Create<T>(std::forward<A>(args)...);
  slot = worker;
  worker->SetOnDone([&slot, worker] {
    TWorker* expected = worker;
    slot.compare_exchange_strong(expected, nullptr);
  });
  worker->Resume();
  return worker;
}
