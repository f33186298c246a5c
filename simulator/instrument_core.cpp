// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument_core.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "ascii_u.h"

namespace vks4250::detail {
namespace {

// The answer to every accepted write: the "$n" form of ErrorAnswer with the number 0.
constexpr const char* kAcknowledge = "$0";

// Splits at every ';' and keeps empty fields, so "5;" gives two fields ("5" and "") and "" gives
// one empty field; callers count fields exactly. The views point into `s`, which must outlive
// them.
std::vector<std::string_view> SplitFields(std::string_view s) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t semi = s.find(';', from);
    fields.push_back(s.substr(from, semi == std::string_view::npos ? std::string_view::npos
                                                                    : semi - from));
    if (semi == std::string_view::npos) return fields;
    from = semi + 1;
  }
}

bool ParseInt(std::string_view s, long long& v) { return linkwire::ParseInteger(s, v); }

// Always `decimals` digits after the point: Fixed(0.92, 3) gives "0.920".
std::string Fixed(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// The shortest text that reads back as the same double, e.g. a pinned 21.5 answers "21.5".
std::string Shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Needs a non-empty, even-length text and reads the high nibble first: "0A1f" gives {0x0A, 0x1F}.
// An empty value fails, so a block write with no value is a format error. On a bad digit `bytes`
// keeps a partial result, which callers drop.
bool DecodeHex(std::string_view hex, std::vector<uint8_t>& bytes) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Upper case, high nibble first: {0x0A, 0x1F} gives "0A1F", which DecodeHex reads back.
std::string EncodeHex(const uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// The value of a write as bytes of its type: 0, or an error number.
int ValueBytes(int type, std::string_view text, std::vector<uint8_t>& bytes) {
  long long n = 0;
  double d = 0;
  // Type 1 is one byte, 2 a word low byte first, 3 a four-byte float, and anything else a hex
  // block of any length; Fits checks the length afterwards.
  switch (type) {
    case 1:
    case 2:
      if (!ParseInt(text, n)) return kBadFormat;
      // Type 2 with 300 (0x12C) gives {0x2C, 0x01}; type 1 with 300 is out of range.
      if (n < 0 || n > (type == 1 ? 0xFF : 0xFFFF)) return kOutOfRange;
      bytes = {static_cast<uint8_t>(n & 0xFF)};
      if (type == 2) bytes.push_back(static_cast<uint8_t>(n >> 8));
      return 0;
    case 3: {
      if (!ParseDecimal(text, d)) return kBadFormat;
      // Rejects the infinity that ParseDecimal gives for overflowing text, and anything a float
      // cannot hold, so the cast below stays defined: "1e39" answers $50.
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return kOutOfRange;
      std::vector<uint8_t> image(4);
      PutFloat(image, 0, static_cast<float>(d));
      bytes = std::move(image);
      return 0;
    }
    default:
      return DecodeHex(text, bytes) ? 0 : kBadFormat;
  }
}

}  // namespace

// ErrorAnswer(5) gives "$5".
std::string ErrorAnswer(int number) { return "$" + std::to_string(number); }

// NaN and infinities fail the test and take the second branch. 21.5f gives "21.5"; 1e9f gives
// "1e+09", the shorter form.
std::string FormatFloat(float value) {
  char buf[64];
  const float a = std::fabs(value);
  // Fixed notation where a display would use it, exponents beyond.
  const auto r = (a == 0.0f || (a >= 1e-5f && a < 1e9f))
                     ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                     : std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// from_chars takes no leading '+', so one is dropped here. The whole text must be consumed: "1.5-"
// passes the character filter but stops at '-' and is refused.
bool ParseDecimal(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Only digits, sign, point and exponent: no "inf", "nan" or hex floats.
  if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string_view::npos)
    return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ptr != text.data() + text.size()) return false;
  // "1e999" comes back as infinity with true, so callers' range checks answer $50 rather than $4.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large for a double: report it as a value out of range.
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  return r.ec == std::errc();
}

InstrumentCore::InstrumentCore(const CivilTime& localNow, SteadyTime now)
    : memories_(localNow, now), start_(now) {
  // Every factor starts at 1, so readings begin unscaled.
  factors.fill(1.0f);
}

// Each answer is the data only; failures are "$n" strings, and commands other than 0, 1 and 8 to
// 11 answer $1.
std::string InstrumentCore::Execute(int command, std::string_view data, SteadyTime now) {
  switch (command) {
    case 0:
      return modelCode;
    case 1:
      return LiveValue(data, now);
    case 8:
      return WriteFactor(data);
    case 9:
      return ReadFactor(data);
    case 10:
      return ReadParameter(data, now);
    case 11:
      return WriteParameter(data, now);
    default:
      return ErrorAnswer(kUnknownCommand);
  }
}

// A xorshift step (13, 17, 5). From a nonzero seed the state never reaches 0, and the division
// maps 0 to -1 and 0xFFFFFFFF to exactly 1. Every core starts from the same seed and so draws the
// same sequence.
double InstrumentCore::Noise() {  // -1 .. 1
  noiseState_ ^= noiseState_ << 13;
  noiseState_ ^= noiseState_ >> 17;
  noiseState_ ^= noiseState_ << 5;
  return static_cast<double>(noiseState_) / 2147483647.5 - 1.0;
}

std::string InstrumentCore::LiveValue(std::string_view data, SteadyTime now) {
  long long channel = 0;
  if (!ParseInt(data, channel)) return ErrorAnswer(kBadFormat);
  if (channel < 1 || channel > 2) return ErrorAnswer(kBadAddress);
  const std::size_t index = static_cast<std::size_t>(channel - 1);
  // A pinned value is answered before any sensor check, so a channel with no sensor still answers
  // it.
  if (pinned[index]) return Shortest(*pinned[index]);

  const auto& ch = memories_.Image(kChannel1 + static_cast<int>(index));
  const int code = ch[kSensorCode];
  const int sensorClass = ch[kSensorClass];
  // The order of these checks decides which answer wins: absent sensor, then unknown class, then
  // an undefined user sensor.
  if (code > kLastSensorCode) return "XXX";  // nothing connected
  if (sensorClass > 3) return ErrorAnswer(kUnknownSensor);
  if (code == kUserSensorCode && ch[kUserBlock] != kUserBlockMarker)
    return ErrorAnswer(kSensorFault);

  // A slow swing with the period of a room's heating cycle, plus noise that
  // averaging reduces.
  const double t = std::chrono::duration<double>(now - start_).count();
  // Offsets channel 2 so the two channels do not swing in step.
  const double phase = index == 0 ? 0.0 : 1.7;
  // A 900 s period: at t = 225 s channel 1's swing is sin(π/2) = 1.
  const double swing = std::sin(2 * std::numbers::pi * t / 900.0 + phase);
  // Averaging n divides the noise by √n (averaging 4 halves it); a stored 0 counts as 1.
  const double calm = 1.0 / std::sqrt(std::max<int>(1, ch[kAveraging]));
  double value = 0;
  switch (sensorClass) {
    case 0:  // millivolts
      // Millivolts are scaled by the shared factor 8, ohms by the channel's first factor (0 or 4).
      // Degrees use no factor, only the adjustment line in the channel memory: offset 0.5 and
      // slope 1 turn a raw 22.4 into 22.9.
      value = (0.92 + 0.02 * swing + 0.002 * calm * Noise()) * factors[8];
      break;
    case 1:  // ohms: a Pt100 at room temperature
      value = (108.9 + 0.08 * swing + 0.01 * calm * Noise()) * factors[index == 0 ? 0 : 4];
      break;
    default: {  // degrees, corrected by the adjustment line
      const double raw = (index == 0 ? 22.4 : 23.1) + 0.6 * swing + 0.03 * calm * Noise();
      value = GetFloat(ch, kAdjustOffset) + GetFloat(ch, kAdjustSlope) * raw;
    }
  }
  // Always three decimals, whatever the channel's precision byte holds.
  return Fixed(value, 3);
}

std::string InstrumentCore::ReadFactor(std::string_view data) const {
  long long i = 0;
  if (!ParseInt(data, i)) return ErrorAnswer(kBadFormat);
  if (i < 0 || i >= kFactorCount) return ErrorAnswer(kBadAddress);
  return FormatFloat(factors[static_cast<std::size_t>(i)]);
}

// Expects exactly "index;value". The enable is checked last, so a bad value answers $50 even while
// writing is disabled.
std::string InstrumentCore::WriteFactor(std::string_view data) {
  const auto f = SplitFields(data);
  long long i = 0;
  double v = 0;
  if (f.size() != 2 || !ParseInt(f[0], i) || !ParseDecimal(f[1], v)) return ErrorAnswer(kBadFormat);
  if (i < 0 || i >= kFactorCount) return ErrorAnswer(kBadAddress);
  // A factor scales a reading: zero, negative or huge factors are refused.
  if (!(v > 0) || v > std::numeric_limits<float>::max()) return ErrorAnswer(kOutOfRange);
  if (!writeEnabled) return ErrorAnswer(kWriteForbidden);
  factors[static_cast<std::size_t>(i)] = static_cast<float>(v);
  return kAcknowledge;
}

namespace {

// `value` views the request's data and is only valid while that text lives.
struct Parameter {
  int address = 0;
  int memory = 0;
  int type = 0;
  std::string_view value;
};

// Fields are "address;memory;type", plus the value when writing. Memory is checked before the
// address because the address bound depends on that memory's size.
int ParseParameter(std::string_view data, bool write, Parameter& p) {
  const auto f = SplitFields(data);
  if (f.size() != (write ? 4u : 3u)) return kBadFormat;
  long long a = 0, m = 0, t = 0;
  if (!ParseInt(f[0], a) || !ParseInt(f[1], m) || !ParseInt(f[2], t)) return kBadFormat;
  if (m < 0 || m >= kMemoryCount) return kUnknownMemory;
  if (t < 1 || t > 4) return kUnknownType;
  if (a < 0 || a >= static_cast<long long>(kMemorySize[static_cast<std::size_t>(m)]))
    return kBadAddress;
  p.address = static_cast<int>(a);
  p.memory = static_cast<int>(m);
  p.type = static_cast<int>(t);
  if (write) p.value = f[3];
  return 0;
}

// The whole value must lie inside the memory: a four-byte float at address 14 of a 16-byte memory
// ends at 18 and is refused.
bool Fits(const Parameter& p, std::size_t length) {
  return p.address + length <= kMemorySize[static_cast<std::size_t>(p.memory)];
}

}  // namespace

std::string InstrumentCore::ReadParameter(std::string_view data, SteadyTime now) {
  Parameter p;
  if (const int e = ParseParameter(data, false, p)) return ErrorAnswer(e);
  // Indexed by type: 1, 2 and 4 bytes for types 1 to 3. Entries 0 and 4 are never used as lengths.
  static constexpr std::size_t kTypeSize[] = {0, 1, 2, 4, 0};
  std::size_t length = kTypeSize[p.type];
  if (p.type == 4) {
    // A block read takes its length from the service memory; until one is written the read answers
    // $7.
    length = memories_.Image(kService)[kBlockLengthByte];
    if (length == 0) return ErrorAnswer(kNotReady);
  }
  if (!Fits(p, length)) return ErrorAnswer(kBadAddress);
  // Advances the clock first, so its registers read as the current time.
  if (p.memory == kClockMem) memories_.TickClock(now);

  const auto& image = memories_.Image(p.memory);
  const auto at = static_cast<std::size_t>(p.address);
  switch (p.type) {
    case 1:
      return std::to_string(image[at]);
    case 2:
      return std::to_string(GetWord(image, at));
    case 3: {
      const float v = GetFloat(image, at);
      // Bytes that form no finite float answer $10, not text such as "nan".
      return std::isfinite(v) ? FormatFloat(v) : ErrorAnswer(kReadError);
    }
    default:
      return EncodeHex(image.data() + at, length);
  }
}

int InstrumentCore::CheckWrite(int memory, int address, const std::vector<uint8_t>& bytes) const {
  const int end = address + static_cast<int>(bytes.size());
  // `covers` tells whether the write reaches a given byte, and `at` gives the new value for it.
  const auto covers = [&](int a) { return a >= address && a < end; };
  const auto at = [&](int a) { return bytes[static_cast<std::size_t>(a - address)]; };
  switch (memory) {
    case kService:
      // Only the write enable, the mode byte and the block length take writes.
      if (address < kWriteEnableByte || end > kBlockLengthByte + 1) return kWriteForbidden;
      if (covers(kBlockLengthByte) && at(kBlockLengthByte) > kMaxBlockLength) return kOutOfRange;
      return 0;
    case kClockMem:
      // The clock registers are free to set; the settings need the enable.
      if (end > kClockBlockEnd && !writeEnabled) return kWriteForbidden;
      if (covers(kAutoOff) && at(kAutoOff) > 1) return kOutOfRange;
      if (covers(kIndicationMode) && (at(kIndicationMode) < 20 || at(kIndicationMode) > 24))
        return kOutOfRange;
      return 0;
    case kObjects:
      return writeEnabled ? 0 : kWriteForbidden;
    case kChannel1:
    case kChannel2:
      // Channel memories take writes without the enable; only these bytes' values are checked.
      if (covers(kSensorCode) && at(kSensorCode) > kNotConnectedCode) return kUnknownSensor;
      if (covers(kSensorClass) && at(kSensorClass) > 3) return kUnknownSensor;
      if (covers(kPrecision) && at(kPrecision) > 3) return kOutOfRange;
      if (covers(kAveraging) && (at(kAveraging) < 1 || at(kAveraging) > 100)) return kOutOfRange;
      return 0;
    // Archive writes are never checked, so records may be written with a broken seal.
    default:  // the archive
      return 0;
  }
}

std::string InstrumentCore::WriteParameter(std::string_view data, SteadyTime now) {
  Parameter p;
  if (const int e = ParseParameter(data, true, p)) return ErrorAnswer(e);
  std::vector<uint8_t> bytes;
  if (const int e = ValueBytes(p.type, p.value, bytes)) return ErrorAnswer(e);
  if (!Fits(p, bytes.size())) return ErrorAnswer(kBadAddress);
  if (const int e = CheckWrite(p.memory, p.address, bytes)) return ErrorAnswer(e);

  // Ticks before copying, so bytes not covered by the write keep the current time.
  if (p.memory == kClockMem) memories_.TickClock(now);
  auto& image = memories_.Image(p.memory);
  std::copy(bytes.begin(), bytes.end(), image.begin() + p.address);

  const int end = p.address + static_cast<int>(bytes.size());
  const auto covers = [&](int a) { return a >= p.address && a < end; };
  if (p.memory == kService) {
    // Only the enable code opens writing; any other value written there closes it.
    if (covers(kWriteEnableByte)) writeEnabled = image[kWriteEnableByte] == kWriteEnableCode;
    // A new mode closes the write sequence the enable opened.
    if (covers(kModeByte)) writeEnabled = false;
  }
  // Reported only for writes that start inside the clock block; settings-only writes leave the
  // clock alone.
  if (p.memory == kClockMem && p.address < kClockBlockEnd) memories_.ClockWritten(now);
  return kAcknowledge;
}

}  // namespace vks4250::detail
