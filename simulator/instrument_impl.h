// SPDX-License-Identifier: GPL-3.0-or-later
// The inside of VirtualInstrument, shared by its two source files:
// virtual_instrument.cpp (answers, faults, memories) and serving_line.cpp
// (pseudo-terminal, serving thread, published links).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instrument_core.h"
#include "virtual_instrument.h"

namespace vks4250 {

struct VirtualInstrument::Impl {
  Impl();

  // --- Guarded by mu: everything the answers depend on.
  mutable std::mutex mu;
  detail::InstrumentCore core;
  std::chrono::milliseconds elapsed{0};  // added by Elapse()
  int address = 1;
  bool silent = false;
  std::string noise;
  bool badChecksum = false;
  int answerAddress = -1;
  bool cut = false;
  struct Override {
    int command;
    std::string prefix;
    std::string answer;
    int times;  // -1: always
  };
  std::vector<Override> overrides;
  std::optional<std::string> raw;
  unsigned baud = 0;
  std::chrono::milliseconds answerDelay{0};
  int closeAfterArchiveWrites = 0;  // 0: off
  int archiveWrites = 0;            // counted since the fault was set
  int closeAtRequest = 0;           // 0: off
  int requestsSeen = 0;             // counted since that fault was set
  std::vector<LoggedRequest> log;
  Observer observer;
  std::string slavePath;

  // The instrument's time: the steady clock moved on by Elapse().
  detail::SteadyTime Now() const { return std::chrono::steady_clock::now() + elapsed; }
  // Logs one request parcel and gives the bytes answered (empty: silence).
  // `request` receives the parsed request; false when the parcel is garbage.
  // `closeLine` tells whether the line is to close after this answer.
  std::string Handle(const std::string& parcel, LoggedRequest& request, bool& parsed,
                     bool& closeLine);

  // --- The line. Lifecycle calls hold lifeMu; the serving thread uses the
  // descriptors only between its start and its join.
  std::mutex lifeMu;
  // The descriptors are atomic because the serving thread closes them
  // itself when a fault cuts the line; whoever takes one closes it.
  std::atomic<int> master{-1};
  std::atomic<int> slave{-1};  // held open so the master never sees a hang-up
  std::thread server;
  std::atomic<bool> serving{false};  // the serving thread has not ended
  std::mutex wakeMu;
  std::condition_variable wake;
  bool stopping = false;  // under wakeMu
  struct Link {
    std::string path;
    std::string target;
  };
  // Published links: changed by lifecycle calls (lifeMu held) and pointed
  // nowhere by the serving thread when it cuts the line; under linksMu.
  std::mutex linksMu;
  std::vector<Link> links;

  bool OpenLine(std::string* error);  // lifeMu held
  void ShutLine();                    // lifeMu held
  // The line's names lead nowhere until Reopen(), as an adapter pulled out
  // takes its device node: the closed terminal's number is soon another
  // program's, and a name still pointing there would reach that program.
  void Unplug();
  void Serve();                       // the serving thread's body
  // Answers one parcel; true when the line is to close now.
  bool Respond(const std::string& parcel);
  // The serving thread's end after a fault: waits (a second at most) until
  // the port has read what was sent, then closes both descriptors.
  void CutLine();
  void Send(const std::string& bytes, unsigned pacingBaud);
  // Waits until `until` or a stop request; false on a stop request.
  bool Pause(detail::SteadyTime until);
};

}  // namespace vks4250
