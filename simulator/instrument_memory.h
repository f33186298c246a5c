// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's memories as byte images, its real-time clock and its
// factory contents. No locking here: the owner (VirtualInstrument) guards
// every call with its mutex.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vks4250::detail {

using SteadyTime = std::chrono::steady_clock::time_point;

enum MemoryId : int {
  kService = 0,   // service bytes: write enable, mode byte, block length
  kArchive = 1,   // 1024 records of 32 bytes
  kClockMem = 2,  // clock registers and display settings
  kObjects = 3,   // device number and user object names
  kChannel1 = 4,  // channel 1 configuration
  kChannel2 = 5,  // channel 2 configuration
};
inline constexpr int kMemoryCount = 6;
inline constexpr std::array<std::size_t, kMemoryCount> kMemorySize = {512, 32768, 32, 256, 512, 512};

// Memory 0.
inline constexpr int kWriteEnableByte = 262;
inline constexpr int kModeByte = 263;
inline constexpr int kBlockLengthByte = 264;
inline constexpr uint8_t kWriteEnableCode = 197;
// The longest block one answer carries: 120 bytes are 240 hex digits, and
// the answer text over which the checksum runs must stay within 249 bytes.
inline constexpr int kMaxBlockLength = 120;

// Memory 1.
inline constexpr int kRecordSize = 32;
inline constexpr int kRecordCount = 1024;

// Memory 2: registers of the clock (packed decimal), then settings.
inline constexpr int kClockControl = 0;    // bit 7 set: the clock stands still
inline constexpr int kClockHundredths = 1;
inline constexpr int kClockSeconds = 2;
inline constexpr int kClockMinutes = 3;
inline constexpr int kClockHours = 4;
inline constexpr int kClockDayYear = 5;    // day in bits 0-5, year mod 4 in bits 6-7
inline constexpr int kClockMonth = 6;      // month in bits 0-4, weekday in bits 5-7
inline constexpr int kClockBlockEnd = 17;  // registers 0..16
inline constexpr int kClockYear = 16;      // year - 2000, binary
inline constexpr int kArchivePeriod = 17;
inline constexpr int kContrast = 18;
inline constexpr int kBuzzer = 19;
inline constexpr int kAutoOff = 20;
inline constexpr int kIndicationMode = 21;

// Memory 3.
inline constexpr int kDeviceNumber = 12;  // 16-bit word, low byte first
inline constexpr int kObjectNameSize = 16;
inline constexpr int kObjectCount = 10;
constexpr int ObjectNameAddress(int n) { return 16 * n + 16; }

// Memories 4 and 5.
inline constexpr int kSensorCode = 0;
inline constexpr int kSensorNumber = 1;
inline constexpr int kSensorClass = 2;
inline constexpr int kPrecision = 4;
inline constexpr int kAveraging = 5;
inline constexpr int kAdjustOffset = 14;
inline constexpr int kAdjustSlope = 18;
inline constexpr int kPointR1 = 42;
inline constexpr int kPointS1 = 46;
inline constexpr int kPointR2 = 50;
inline constexpr int kPointS2 = 54;
inline constexpr int kUserBlock = 256;
inline constexpr int kUserBlockSize = 120;
inline constexpr uint8_t kUserBlockMarker = 0xAA;
inline constexpr int kUserSensorCode = 16;
inline constexpr int kLastSensorCode = 18;   // 19 and above: no sensor connected
inline constexpr int kNotConnectedCode = 19;

struct CivilTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

uint8_t ToBcd(int value);
// False when a nibble is no decimal digit.
bool FromBcd(uint8_t bcd, int& value);

uint16_t GetWord(const std::vector<uint8_t>& image, std::size_t at);
void PutWord(std::vector<uint8_t>& image, std::size_t at, uint16_t value);
float GetFloat(const std::vector<uint8_t>& image, std::size_t at);
void PutFloat(std::vector<uint8_t>& image, std::size_t at, float value);

// Bytes 30 and 31 of a record: the CRC-16 of bytes 0..29, low byte first.
void SealRecord(uint8_t* record);
bool RecordSealed(const uint8_t* record);
// The record the archive holds after clearing.
std::array<uint8_t, kRecordSize> BlankRecord();

class Memories {
 public:
  // Factory contents; the clock starts at `localNow` and runs.
  Memories(const CivilTime& localNow, SteadyTime now);

  std::vector<uint8_t>& Image(int memory) { return images_[memory]; }
  const std::vector<uint8_t>& Image(int memory) const { return images_[memory]; }

  // Brings the clock registers up to `now`; call before reading memory 2.
  void TickClock(SteadyTime now);
  // The registers of memory 2 changed by a write: the clock counts on from
  // what was written, starting a fresh second.
  void ClockWritten(SteadyTime now) { clockAnchor_ = now; }
  // False when the registers hold no valid date and time (the clock then
  // stands still until they are written again).
  bool ClockTime(CivilTime& time) const;
  void SetClockTime(const CivilTime& time, SteadyTime now);

  // Fills the archive with the factory run of readings.
  void FillArchive();
  void ClearArchive();

 private:
  std::array<std::vector<uint8_t>, kMemoryCount> images_;
  SteadyTime clockAnchor_;  // the moment the seconds register last counted
};

}  // namespace vks4250::detail
