// SPDX-License-Identifier: GPL-3.0-or-later
// The limits of vks4250 log: each measured channel judged against the set
// the history assigns to that instrument's channel, as the rows arrive
// (instrument/excursions.h). Every alarm transition (raised when an
// excursion has lasted its delay, when the time outside exceeds its budget
// or when no valid value came for the no-data time; returned when it ends)
// is
//  - stored in the history as an alarm with its transitions and audit
//    entries (history/limit_store.h),
//  - told on standard error as one line with a syslog priority prefix
//    ("<3>" raised, "<4>" returned), which the systemd journal files as an
//    error or a warning,
//  - and, with --on-alarm, handed to a command run without a shell, the
//    alarm in environment variables (cli/README.md), within a time-out.
// The history and the command are served by a thread of their own, their
// work waiting in a bounded queue: measuring never waits on them. A
// failing command or store is told and measuring goes on.
#pragma once

#include <QString>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "history/history_store.h"
#include "history/limit_store.h"
#include "instrument/excursions.h"

struct TChannelSetUp;

class TLogLimits {
 public:
  struct TOptions {
    History::TLocation location;
    QString port;
    QString onAlarm;          // the command (program and arguments, no shell); empty: none
    int commandTimeoutMs = 30000;
  };
  explicit TLogLimits(TOptions options);
  ~TLogLimits();
  TLogLimits(const TLogLimits&) = delete;
  TLogLimits& operator=(const TLogLimits&) = delete;

  // Whether the history assigns a set to any instrument's channel (then the
  // logger reads the instrument's number). False when it cannot be read.
  bool AnyChannelAssigned();
  // The sets of the instrument's measured channels (a set of another unit
  // than the channel's is refused and told); the trackers start anew.
  // Returns a line for the operator (empty: no set applies).
  QString Load(int instrument, const std::vector<TChannelSetUp>& setUp);
  // A row at `ms`: each channel's value (none: no valid value); `gap`: the
  // line is down.
  void Row(qint64 ms, const std::array<std::optional<double>, 2>& values);
  // The queue's work done within `ms` at most (what is left is told).
  void Stop(int ms);

 private:
  struct TChannel {
    bool judged = false;
    QString setName;
    std::unique_ptr<Limits::TExcursionTracker> tracker;
    // The local keys of the alarms under way ("high", "low", "no_data").
    std::array<bool, 4> active{};
  };
  // One transition for the history and the command.
  struct TNotice {
    bool raise = true;  // else returned
    int channel = 0;
    History::TAlarmKind kind = History::TAlarmKind::High;
    qint64 ms = 0;
    double value = 0;
    std::optional<double> limit;
    QString setName;
  };
  void Notice(const TNotice& notice);
  void Serve();
  void Handle(const TNotice& notice);
  void RunCommand(const TNotice& notice, qint64 id);

  TOptions options_;
  int instrument_ = 0;
  std::array<TChannel, 2> channels_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::deque<TNotice> queue_;
  bool stopping_ = false, busy_ = false;
  std::function<void()> cancel_;  // the store's work under way, cut short by a stop
  std::thread server_;
  // On the server's thread: the store and the stored id of each alarm under way.
  std::unique_ptr<History::TLimitStore> store_;
  std::array<std::array<qint64, 4>, 2> ids_{};
};
