// SPDX-License-Identifier: GPL-3.0-or-later
// What the instrument does with one command: the data of its answer, from
// its memories, calibration factors and live readings. No parcels, faults
// or locking here (see virtual_instrument.cpp).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument_memory.h"

namespace vks4250::detail {

// The numbers of the instrument's error answers "$n".
enum ErrorNumber : int {
  kUnknownCommand = 1,   // no such command
  kUnknownMemory = 2,    // memory other than 0..5
  kUnknownType = 3,      // data type other than 1..4
  kBadFormat = 4,        // fields missing or not numbers, bad hex, no value
  kBadAddress = 5,       // outside the memory, no such factor or channel
  kBadChecksum = 6,      // the request's checksum does not match
  kNotReady = 7,         // block read while no block length is set
  kWriteForbidden = 8,   // read-only byte, or no write enable given
  kReadError = 10,       // a floating value that is no number
  kSensorFault = 22,     // user sensor selected but never defined
  kOutOfRange = 50,      // value does not fit the type or the setting
  kUnknownSensor = 51,   // sensor code or class the instrument lacks
};
std::string ErrorAnswer(int number);

inline constexpr int kFactorCount = 12;  // 0..3 channel 1, 4..7 channel 2, 8..11 shared

// Single precision values in the shortest text that reads back exactly.
std::string FormatFloat(float value);
// Decimal text with "."; false when it is no number.
bool ParseDecimal(std::string_view text, double& value);

class InstrumentCore {
 public:
  InstrumentCore(const CivilTime& localNow, SteadyTime now);

  // The answer data to `command` with `data` ("53", "21.734", "$0", "$5").
  std::string Execute(int command, std::string_view data, SteadyTime now);

  Memories& Mem() { return memories_; }
  const Memories& Mem() const { return memories_; }

  std::string modelCode = "53";
  std::array<float, kFactorCount> factors{};
  // Values command 1 answers as they are, instead of the drifting reading.
  std::array<std::optional<double>, 2> pinned;
  // Set by 197 at the write enable byte; cleared by any write of the mode
  // byte or another value at the write enable byte.
  bool writeEnabled = false;

 private:
  std::string LiveValue(std::string_view data, SteadyTime now);
  std::string ReadFactor(std::string_view data) const;
  std::string WriteFactor(std::string_view data);
  std::string ReadParameter(std::string_view data, SteadyTime now);
  std::string WriteParameter(std::string_view data, SteadyTime now);
  // 0 when the bytes may be written at `address` of `memory`, else the
  // error number.
  int CheckWrite(int memory, int address, const std::vector<uint8_t>& bytes) const;
  double Noise();

  Memories memories_;
  SteadyTime start_;
  uint32_t noiseState_ = 0x4250u;
};

}  // namespace vks4250::detail
