// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "ascii_u.h"
#include "cp1251.h"

namespace vks4250::detail {
namespace {

using namespace std::chrono;

sys_seconds ToSys(const CivilTime& t) {
  const sys_days d{year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                  day{static_cast<unsigned>(t.day)}}};
  return d + hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

CivilTime FromSys(sys_seconds tp) {
  const auto d = floor<days>(tp);
  const year_month_day ymd{d};
  const hh_mm_ss hms{tp - d};
  CivilTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(hms.hours().count());
  t.minute = static_cast<int>(hms.minutes().count());
  t.second = static_cast<int>(hms.seconds().count());
  return t;
}

void EncodeClock(std::vector<uint8_t>& m, const CivilTime& t) {
  const int y = t.year - 2000;
  m[kClockSeconds] = ToBcd(t.second);
  m[kClockMinutes] = ToBcd(t.minute);
  m[kClockHours] = ToBcd(t.hour);
  m[kClockDayYear] = static_cast<uint8_t>(ToBcd(t.day) | ((y & 3) << 6));
  // The weekday bits are kept: nothing reads them.
  m[kClockMonth] = static_cast<uint8_t>((m[kClockMonth] & 0xE0) | ToBcd(t.month));
  m[kClockYear] = static_cast<uint8_t>(y);
}

// A small deterministic generator, so that every run starts with the same
// archive.
struct Lcg {
  uint32_t state;
  double Next() {  // -1 .. 1
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

// The factory archive: three runs of readings, one record a minute (the
// factory archiving period), each run later than the one before. The
// README's table of records is the contract tests rely on.
struct ArchiveChannel {
  uint8_t number;  // sensor number
  uint8_t code;    // sensor code
  uint8_t unit;    // the sensor's class, the state's low nibble
};

struct ArchiveRun {
  int first, last;  // record numbers, 1-based
  CivilTime start;
  ArchiveChannel channel[2];
  double (*reading[2])(int i, Lcg& noise);  // i counts from the run's first record
};

// Records whose channel holds no value: state high nibble 8 (switched off)
// or another one (a measurement error); the value is stored as 0.
struct ArchiveGap {
  int first, last;
  int channel;  // 1 or 2
  uint8_t high;
};

// Run 1: a Pt100 in a room and a type K thermocouple in a furnace that
// heats to 420 °C, holds and cools.
double Room(int i, Lcg& noise) {
  return 21.0 + 1.2 * std::sin(2 * std::numbers::pi * i / 512.0) + 0.05 * noise.Next();
}

double Furnace(int i, Lcg& noise) {
  double t;
  if (i < 120)
    t = 24.0 + 396.0 * std::sqrt(i / 120.0);
  else if (i < 300)
    t = 420.0 + 1.5 * std::sin(i / 9.0);
  else
    t = 60.0 + 360.0 * std::exp(-(i - 300) / 60.0);
  return t + 0.3 * noise.Next();
}

// Run 2: a resistance in ohms and a voltage in millivolts.
double Ohms(int i, Lcg& noise) {
  return 108.9 + 0.08 * std::sin(2 * std::numbers::pi * i / 64.0) + 0.01 * noise.Next();
}

double Millivolts(int i, Lcg& noise) {
  return 0.92 + 0.02 * std::sin(2 * std::numbers::pi * i / 48.0) + 0.002 * noise.Next();
}

// Run 3, over the new year: a type J thermocouple in a freezer whose
// compressor cycles, and a 100П resistance thermometer in a cold room.
double Freezer(int i, Lcg& noise) {
  return -18.0 + 0.8 * std::sin(2 * std::numbers::pi * i / 24.0) + 0.1 * noise.Next();
}

double ColdRoom(int i, Lcg& noise) {
  return 4.0 + 0.5 * std::sin(2 * std::numbers::pi * i / 200.0) + 0.05 * noise.Next();
}

constexpr ArchiveRun kRuns[] = {
    {1, 512, {2024, 3, 11, 8, 0, 0}, {{1, 6, 2}, {2, 7, 3}}, {Room, Furnace}},
    {513, 640, {2025, 9, 2, 10, 0, 0}, {{5, 17, 1}, {6, 18, 0}}, {Ohms, Millivolts}},
    {641, 1024, {2025, 12, 31, 23, 40, 30}, {{3, 8, 3}, {4, 5, 2}}, {Freezer, ColdRoom}},
};

constexpr ArchiveGap kGaps[] = {
    {301, 308, 2, 0x10},   // the furnace's thermocouple broke for a while
    {577, 592, 1, 0x80},   // the resistance channel switched off
    {701, 704, 1, 0x40},   // the freezer's thermocouple out of range
    {1009, 1024, 2, 0x80}, // the cold room's channel switched off
};

// The factory object (1..10) a record names: 1 and 2 for the halves of run
// 1, 3 for run 2, 4 for run 3.
int ArchiveObject(int record) {
  if (record <= 256) return 1;
  if (record <= 512) return 2;
  return record <= 640 ? 3 : 4;
}

std::string FactoryObjectName(int n) {  // n = 1..10
  return linkwire::Utf8ToCp1251("ОБ_ПЛЗ_" + std::to_string(n - 1));
}

}  // namespace

uint8_t ToBcd(int value) { return static_cast<uint8_t>((value / 10 % 10) * 16 + value % 10); }

bool FromBcd(uint8_t bcd, int& value) {
  if ((bcd >> 4) > 9 || (bcd & 15) > 9) return false;
  value = (bcd >> 4) * 10 + (bcd & 15);
  return true;
}

uint16_t GetWord(const std::vector<uint8_t>& image, std::size_t at) {
  return static_cast<uint16_t>(image[at] | (image[at + 1] << 8));
}

void PutWord(std::vector<uint8_t>& image, std::size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

float GetFloat(const std::vector<uint8_t>& image, std::size_t at) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | image[at + static_cast<std::size_t>(i)];
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void PutFloat(std::vector<uint8_t>& image, std::size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void SealRecord(uint8_t* record) {
  const uint16_t crc = linkwire::Crc16(record, 30);
  record[30] = static_cast<uint8_t>(crc & 0xFF);
  record[31] = static_cast<uint8_t>(crc >> 8);
}

bool RecordSealed(const uint8_t* record) {
  const uint16_t crc = linkwire::Crc16(record, 30);
  return record[30] == (crc & 0xFF) && record[31] == (crc >> 8);
}

std::array<uint8_t, kRecordSize> BlankRecord() {
  std::array<uint8_t, kRecordSize> r{};
  r[4] = r[5] = 0x80;  // both channels off
  r[14] = 1;           // 1 January 2008, 00:00:00
  r[15] = 1;
  r[16] = 8;
  for (int i = 20; i < 29; ++i) r[i] = '*';
  SealRecord(r.data());
  return r;
}

Memories::Memories(const CivilTime& localNow, SteadyTime now) : clockAnchor_(now) {
  for (int m = 0; m < kMemoryCount; ++m) images_[m].assign(kMemorySize[m], 0);

  auto& clock = images_[kClockMem];
  EncodeClock(clock, localNow);
  clock[kArchivePeriod] = 60;
  clock[kContrast] = 5;
  clock[kBuzzer] = 1;
  clock[kAutoOff] = 1;
  clock[kIndicationMode] = 20;

  auto& objects = images_[kObjects];
  PutWord(objects, kDeviceNumber, 317);
  for (int n = 1; n <= kObjectCount; ++n) {
    const std::string name = FactoryObjectName(n);
    std::copy(name.begin(), name.end(), objects.begin() + ObjectNameAddress(n));
  }

  // Channel 1: a Pt100 resistance thermometer; channel 2: a type K
  // thermocouple. Both adjustment lines are the identity.
  struct Factory {
    int memory, code, number, sensorClass;
  };
  for (const Factory f : {Factory{kChannel1, 6, 1, 2}, Factory{kChannel2, 7, 2, 3}}) {
    auto& ch = images_[f.memory];
    ch[kSensorCode] = static_cast<uint8_t>(f.code);
    ch[kSensorNumber] = static_cast<uint8_t>(f.number);
    ch[kSensorClass] = static_cast<uint8_t>(f.sensorClass);
    ch[kPrecision] = 1;
    ch[kAveraging] = 1;
    PutFloat(ch, kAdjustOffset, 0.0f);
    PutFloat(ch, kAdjustSlope, 1.0f);
    PutFloat(ch, kPointR1, 0.0f);
    PutFloat(ch, kPointS1, 0.0f);
    PutFloat(ch, kPointR2, 100.0f);
    PutFloat(ch, kPointS2, 100.0f);
    // A user sensor block never written reads as erased flash.
    std::fill_n(ch.begin() + kUserBlock, kUserBlockSize, uint8_t{0xFF});
  }

  FillArchive();
}

void Memories::FillArchive() {
  auto& archive = images_[kArchive];
  Lcg noise{4250};
  for (const ArchiveRun& run : kRuns) {
    const sys_seconds start = ToSys(run.start);
    for (int n = run.first; n <= run.last; ++n) {
      const int i = n - run.first;
      const std::size_t at = static_cast<std::size_t>(n - 1) * kRecordSize;
      uint8_t* r = archive.data() + at;
      std::fill_n(r, kRecordSize, uint8_t{0});
      for (int c = 0; c < 2; ++c) {
        const ArchiveChannel& ch = run.channel[c];
        r[c] = ch.number;
        r[2 + c] = ch.code;
        uint8_t high = 0;
        for (const ArchiveGap& gap : kGaps)
          if (gap.channel == c + 1 && n >= gap.first && n <= gap.last) high = gap.high;
        r[4 + c] = static_cast<uint8_t>(high | ch.unit);
        const float value = static_cast<float>(run.reading[c](i, noise));
        PutFloat(archive, at + 6 + 4 * static_cast<std::size_t>(c), high == 0 ? value : 0.0f);
      }
      const CivilTime t = FromSys(start + seconds{60 * i});
      r[14] = static_cast<uint8_t>(t.day);
      r[15] = static_cast<uint8_t>(t.month);
      r[16] = static_cast<uint8_t>(t.year % 100);
      r[17] = static_cast<uint8_t>(t.hour);
      r[18] = static_cast<uint8_t>(t.minute);
      r[19] = static_cast<uint8_t>(t.second);
      const std::string name = FactoryObjectName(ArchiveObject(n));
      std::copy(name.begin(), name.end(), r + 20);
      SealRecord(r);
    }
  }
}

void Memories::ClearArchive() {
  const auto blank = BlankRecord();
  auto& archive = images_[kArchive];
  for (int i = 0; i < kRecordCount; ++i)
    std::copy(blank.begin(), blank.end(), archive.begin() + static_cast<std::ptrdiff_t>(i) * kRecordSize);
}

void Memories::TickClock(SteadyTime now) {
  auto& m = images_[kClockMem];
  if ((m[kClockControl] & 0x80) != 0 || now < clockAnchor_) {
    clockAnchor_ = now;
    return;
  }
  const auto whole = duration_cast<seconds>(now - clockAnchor_);
  if (whole.count() > 0) {
    clockAnchor_ += whole;
    CivilTime t;
    if (ClockTime(t)) EncodeClock(m, FromSys(ToSys(t) + whole));
  }
  const auto hundredths = duration_cast<milliseconds>(now - clockAnchor_).count() / 10;
  m[kClockHundredths] = ToBcd(static_cast<int>(hundredths));
}

bool Memories::ClockTime(CivilTime& time) const {
  const auto& m = images_[kClockMem];
  CivilTime t;
  t.year = 2000 + m[kClockYear];
  if (!FromBcd(m[kClockSeconds], t.second) || !FromBcd(m[kClockMinutes], t.minute) ||
      !FromBcd(m[kClockHours] & 0x3F, t.hour) || !FromBcd(m[kClockDayYear] & 0x3F, t.day) ||
      !FromBcd(m[kClockMonth] & 0x1F, t.month))
    return false;
  if (t.second > 59 || t.minute > 59 || t.hour > 23) return false;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                           day{static_cast<unsigned>(t.day)}};
  if (!ymd.ok()) return false;
  time = t;
  return true;
}

void Memories::SetClockTime(const CivilTime& time, SteadyTime now) {
  auto& m = images_[kClockMem];
  EncodeClock(m, time);
  m[kClockControl] = 0;
  m[kClockHundredths] = 0;
  clockAnchor_ = now;
}

}  // namespace vks4250::detail
