// SPDX-License-Identifier: GPL-3.0-or-later
// Limits judged on live values, for the logger and the window's runs alike:
// each measured channel against the set the history assigns to that
// instrument's channel (instrument/excursions.h), as the rows arrive. Every
// alarm transition (raised when an excursion has lasted its delay, when the
// time outside exceeds its budget, when no valid value came for the no-data
// time; returned when it ends) is handed back to the caller, stored in the
// history as an alarm with its transitions and audit entries
// (limit_store.h), and, when a command is given, handed to it without a
// shell, the alarm in environment variables VKS_ALARM_*, within a time-out.
// The history and the command are served by a thread of their own, their
// work waiting in a bounded queue: the caller's measuring never waits on
// them. What fails there is told through `tell` and measuring goes on.
#pragma once

#include <QList>
#include <QString>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "history_store.h"
#include "instrument/excursions.h"
#include "limit_store.h"

namespace History {

// One transition of a live alarm.
struct TLiveAlarm {
  bool raised = true;  // else returned to normal
  int instrument = 0;
  int channel = 0;
  TAlarmKind kind = TAlarmKind::High;
  qint64 ms = 0;
  double value = 0;  // the extreme so far when raised by an excursion
  std::optional<double> limit;
  QString setName;
};
// "Тревога: прибор 4711, канал 1 — выше верхней границы (30): 35, набор
// «Печь»", "Тревога снята: прибор 4711, канал 1 — выше верхней границы:
// значение вернулось в норму".
QString LiveAlarmText(const TLiveAlarm& alarm);

class TLiveLimits {
 public:
  struct TOptions {
    TLocation location;
    QString port;
    QString onAlarm;  // the command (program and arguments, no shell); empty: none
    int commandTimeoutMs = 30000;
    // What the serving thread could not do (a store that fails, a command
    // that fails or overran), a Russian sentence; called on that thread.
    std::function<void(const QString&)> tell;
    // How often the sets are read again, so that a set changed or assigned
    // while values come in judges them from then on.
    int refreshMs = 60000;
  };
  explicit TLiveLimits(TOptions options);
  ~TLiveLimits();
  TLiveLimits(const TLiveLimits&) = delete;
  TLiveLimits& operator=(const TLiveLimits&) = delete;

  // Whether the history assigns a set to any instrument's channel (then the
  // caller needs the instrument's number). False when it cannot be read.
  bool AnyChannelAssigned();
  // The sets of the instrument's channels measured in `units` (empty: not
  // measured); a set of another unit than its channel's is refused and told
  // in the text returned (empty: no set applies). The judging starts anew.
  QString Load(int instrument, const std::array<QString, 2>& units);
  // The same on the serving thread, so that a history that is slow to open
  // delays nothing of the caller's: rows are judged from when the sets are
  // in; `loaded` is then called there with Load's text.
  void LoadLater(int instrument, const std::array<QString, 2>& units, std::function<void(const QString&)> loaded);
  // The sets read again at once (a set was just changed or assigned), as
  // every refreshMs; `refreshed` then runs on the serving thread.
  void RefreshNow(std::function<void()> refreshed = {});
  bool Judging() const;
  // The set that judges channel 1 or 2 (none: not judged).
  std::optional<Limits::TLimitSet> SetOf(int channel) const;
  // A row at `ms`: each channel's value (none: no valid value). The
  // transitions it makes, in order.
  QList<TLiveAlarm> Row(qint64 ms, const std::array<std::optional<double>, 2>& values);
  // Waits until the serving thread has nothing left to do (a load, the
  // queue); false after `ms`.
  bool WaitIdle(int ms);
  // The queue's work done within `ms` at most; the rest is dropped (and
  // told), the store's work under way cut short.
  void Stop(int ms);

 private:
  struct TChannel {
    bool judged = false;
    QString setName;
    std::unique_ptr<Limits::TExcursionTracker> tracker;
    std::array<bool, 4> active{};  // the alarms under way, by kind
  };
  void Queue(const TLiveAlarm& alarm);
  void Serve();
  void Handle(const TLiveAlarm& alarm);
  void RunCommand(const TLiveAlarm& alarm, qint64 id);
  void Tell(const QString& text);

  // The sets read again; a judged channel takes its set's values from the
  // next row on (nothing already found changes). Serving thread.
  void Refresh();
  // What Load finds, for `instrument`.
  QString Find(int instrument, const std::array<QString, 2>& units, std::array<TChannel, 2>* channels);

  TOptions options_;
  // The judging: the number and the channels, also set by a LoadLater.
  mutable std::mutex judging_;
  int instrument_ = 0;
  std::array<TChannel, 2> channels_;
  // A LoadLater waiting for the serving thread.
  struct TLoad {
    int instrument = 0;
    std::array<QString, 2> units;
    std::function<void(const QString&)> loaded;
  };
  std::optional<TLoad> load_;
  std::function<void()> refreshed_;  // a RefreshNow waiting for the serving thread
  std::array<QString, 2> units_;  // of the channels loaded, for the refreshes
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::deque<TLiveAlarm> queue_;
  bool stopping_ = false, busy_ = false;
  std::function<void()> cancel_;  // the store's work under way, cut short by a stop
  std::thread server_;
  // On the server's thread: the store and the stored id of each alarm under way.
  std::unique_ptr<TLimitStore> store_;
  std::array<std::array<qint64, 4>, 2> ids_{};
};

}  // namespace History
