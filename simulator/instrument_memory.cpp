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

// The readings of the factory run: channel 1 a resistance thermometer in
// a room, channel 2 a thermocouple in a furnace that heats, holds and cools.
double RoomTemperature(int i, Lcg& noise) {
  return 21.0 + 1.2 * std::sin(2 * std::numbers::pi * i / 512.0) + 0.05 * noise.Next();
}

double FurnaceTemperature(int i, Lcg& noise) {
  double t;
  if (i < 240)
    t = 24.0 + 396.0 * std::sqrt(i / 240.0);
  else if (i < 600)
    t = 420.0 + 1.5 * std::sin(i / 9.0);
  else
    t = 60.0 + 360.0 * std::exp(-(i - 600) / 110.0);
  return t + 0.3 * noise.Next();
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
  const sys_seconds start = ToSys(CivilTime{2024, 3, 11, 8, 0, 0});
  for (int i = 0; i < kRecordCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * kRecordSize;
    uint8_t* r = archive.data() + at;
    std::fill_n(r, kRecordSize, uint8_t{0});
    r[0] = 1;     // channel 1 sensor number
    r[1] = 2;     // channel 2 sensor number
    r[2] = 6;     // Pt100
    r[3] = 7;     // type K
    r[4] = 0x02;  // valid, degrees
    r[5] = 0x03;  // valid, degrees
    const float v1 = static_cast<float>(RoomTemperature(i, noise));
    float v2 = static_cast<float>(FurnaceTemperature(i, noise));
    if (i >= 780 && i < 788) {  // the thermocouple broke for a while
      r[5] = 0x13;
      v2 = 0.0f;
    } else if (i >= 900 && i < 916) {  // channel 2 switched off
      r[5] = 0x83;
      v2 = 0.0f;
    }
    PutFloat(archive, at + 6, v1);
    PutFloat(archive, at + 10, v2);
    const CivilTime t = FromSys(start + seconds{60 * i});
    r[14] = static_cast<uint8_t>(t.day);
    r[15] = static_cast<uint8_t>(t.month);
    r[16] = static_cast<uint8_t>(t.year % 100);
    r[17] = static_cast<uint8_t>(t.hour);
    r[18] = static_cast<uint8_t>(t.minute);
    r[19] = static_cast<uint8_t>(t.second);
    const std::string name = FactoryObjectName(i / 256 + 1);
    std::copy(name.begin(), name.end(), r + 20);
    SealRecord(r);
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
