// The inside of VirtualInstrument, shared by its two source files:
// virtual_instrument.cpp (answers, faults, memories) and serving_line.cpp
// (pseudo-terminal, serving thread, published links).
#pragma once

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
  std::vector<LoggedRequest> log;
  Observer observer;
  std::string slavePath;

  // The instrument's time: the steady clock moved on by Elapse().
  detail::SteadyTime Now() const { return std::chrono::steady_clock::now() + elapsed; }
  // Logs one request parcel and gives the bytes answered (empty: silence).
  // `request` receives the parsed request; false when the parcel is garbage.
  std::string Handle(const std::string& parcel, LoggedRequest& request, bool& parsed);

  // --- The line. Lifecycle calls hold lifeMu; the serving thread uses the
  // descriptors only between its start and its join.
  std::mutex lifeMu;
  int master = -1;
  int slave = -1;  // held open so the master never sees a hang-up
  std::thread server;
  std::mutex wakeMu;
  std::condition_variable wake;
  bool stopping = false;  // under wakeMu
  struct Link {
    std::string path;
    std::string target;
  };
  std::vector<Link> links;  // under lifeMu

  bool OpenLine(std::string* error);  // lifeMu held
  void ShutLine();                    // lifeMu held
  void Serve();                       // the serving thread's body
  void Respond(const std::string& parcel);
  void Send(const std::string& bytes, unsigned pacingBaud);
  // Waits until `until` or a stop request; false on a stop request.
  bool Pause(detail::SteadyTime until);
};

}  // namespace vks4250
