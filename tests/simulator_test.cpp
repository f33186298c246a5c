// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual instrument's own answers: mostly through Answer() with parcels
// built and analysed by the exchange library, and a few exchanges over a
// real pseudo-terminal with the port object.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ascii_u.h"
#include "com_u.h"
#include "cp1251.h"
#include "virtual_instrument.h"

namespace {

using vks4250::VirtualInstrument;
using namespace std::chrono_literals;

// The outcome of one request handed straight to the instrument's Answer(), with no serial line
// between: the raw bytes it produced and what the library's answer analysis made of them.
struct Reply {
  std::string bytes;  // as sent on the line; empty for silence
  int32_t result = 0; // of the library's analysis
  uint8_t address = 0;
  std::string data;
};

// Builds the request parcel with the library, gives it to Answer() and analyses whatever comes
// back. A failed parcel build is only an EXPECT, so the request still goes out and the test goes
// on to report what happened next.
Reply Ask(VirtualInstrument& vi, int command, const std::string& data, uint8_t address = 1) {
  std::string parcel;
  EXPECT_EQ(linkwire::CreateRequestParcel(0, address, static_cast<uint8_t>(command), data, parcel),
            LW_OK);
  // The analysis fills the address and data fields of the same Reply, so they stay at their
  // defaults when it finds no answer.
  Reply r;
  r.bytes = vi.Answer(parcel);
  r.result = linkwire::AnalysisAnswerParcel(r.bytes, r.address, r.data);
  return r;
}

// The answer data of a well-formed answer from address 1.
std::string Data(VirtualInstrument& vi, int command, const std::string& data) {
  // The data is returned even when either check fails, so the caller's own EXPECT also shows the
  // text that came back.
  const Reply r = Ask(vi, command, data);
  EXPECT_EQ(r.result, LW_OK) << "command " << command << " data " << data << ": " << r.bytes;
  EXPECT_EQ(r.address, 1);
  return r.data;
}

bool ParseNumber(const std::string& text, double& value) {
  // from_chars takes no leading blank or '+' and needs no locale, so "1,5" stops at the comma and
  // fails below.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // True only when the whole text is a number: "12.5x" stops at the 'x' and fails, and so does a
  // value out of double's range.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  // Two hex digits make one byte. A single digit left at the end is dropped, so "0A1" gives
  // {0x0A}.
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// One packed decimal byte: 0x59 gives 5·10 + 9 = 59.
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

// Waits for a condition that another thread brings about; false after 5 s.
bool WaitFor(const std::function<bool()>& condition) {
  // Polls the condition every millisecond until it holds or five seconds have passed.
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Each test gets a fresh instrument. Data() is the free helper bound to it, always asking address
// 1.
class Instrument : public ::testing::Test {
 protected:
  std::string Data(int command, const std::string& data) { return ::Data(vi, command, data); }
  VirtualInstrument vi;
};

TEST_F(Instrument, IdentifiesItsModel) {
  std::string parcel;
  ASSERT_EQ(linkwire::CreateRequestParcel(0, 1, 0, "", parcel), LW_OK);
  // The whole answer as sent on the line: '!', the address, the model code, a checksum and CR,
  // each field split by ';'.
  EXPECT_EQ(vi.Answer(parcel), "!1;53;52497\r");
  vi.SetModelCode("54");
  EXPECT_EQ(Data(0, ""), "54");
}

TEST_F(Instrument, ReadingsFollowEachChannelsSensor) {
  // Each case sets up one channel and gives the range that each reading must fall in.
  struct Case {
    const char* name;
    VirtualInstrument::ChannelConfig config;
    std::function<void(VirtualInstrument&, int channel)> setup;
    double low, high;
  };
  const auto none = [](VirtualInstrument&, int) {};
  const Case cases[] = {
      {"resistance thermometer", {6, 1, 2, 1, 1}, none, 15, 35},
      {"thermocouple", {7, 1, 3, 1, 1}, none, 15, 35},
      {"resistance", {17, 1, 1, 1, 1}, none, 90, 130},
      {"voltage", {18, 1, 0, 1, 1}, none, 0.5, 1.5},
      {"adjusted by offset and slope", {6, 1, 2, 1, 1},
       [](VirtualInstrument& v, int ch) {
         v.SetAdjustment(ch, 14, 1000.0f);
         v.SetAdjustment(ch, 18, 2.0f);
       },
       1030, 1070},
      {"resistance scaled by its factor", {17, 1, 1, 1, 1},
       [](VirtualInstrument& v, int ch) { v.SetCalibrationFactor(ch == 1 ? 0 : 4, 2.0f); }, 180,
       260},
      {"voltage scaled by the shared factor", {18, 1, 0, 1, 1},
       [](VirtualInstrument& v, int) { v.SetCalibrationFactor(8, 10.0f); }, 5, 15},
  };
  // Every case runs on both channels, each time on a fresh instrument, so no setting carries over
  // from the case before.
  for (const Case& c : cases)
    for (int channel : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(channel));
      VirtualInstrument fresh;
      ASSERT_TRUE(fresh.SetChannel(channel, c.config));
      c.setup(fresh, channel);
      std::set<std::string> seen;
      // Six readings 97 s of instrument time apart. Each must parse as a number in range, and at
      // least two texts must differ, so the value follows the instrument's time.
      for (int i = 0; i < 6; ++i) {
        const std::string text = ::Data(fresh, 1, std::to_string(channel));
        double value = 0;
        ASSERT_TRUE(ParseNumber(text, value)) << text;
        EXPECT_GE(value, c.low) << text;
        EXPECT_LE(value, c.high) << text;
        seen.insert(text);
        // Elapse moves the instrument's own time forward at once. The test does not sleep.
        fresh.Elapse(97s);
      }
      EXPECT_GT(seen.size(), 1u) << "the reading never moves";
    }
}

TEST_F(Instrument, ChannelsWithoutAReading) {
  // The first field of the channel config is the sensor code; 19 answers "XXX" in place of a
  // number.
  vi.SetChannel(1, {19, 0, 2, 1, 1});  // nothing connected
  EXPECT_EQ(Data(1, "1"), "XXX");
  vi.SetChannel(2, {16, 0, 2, 1, 1});  // user sensor, block never written
  // $22 is the answer while no live value is set. Setting one replaces it, and clearing it brings
  // $22 back.
  EXPECT_EQ(Data(1, "2"), "$22");
  vi.SetLiveValue(2, -12.5);
  EXPECT_EQ(Data(1, "2"), "-12.5");
  vi.ClearLiveValue(2);
  EXPECT_EQ(Data(1, "2"), "$22");
}

TEST_F(Instrument, WrittenValuesReadBack) {
  struct Case {
    // Memory 0..5 and type 1 byte, 2 word, 3 float, 4 hex block. A null read field marks a float,
    // which is compared as single precision.
    const char* parameter;  // address;memory;type
    const char* written;
    const char* read;       // for blocks: the hex read back
  };
  const Case cases[] = {
      {"17;2;1", "255", "255"},
      {"1;5;1", "0", "0"},
      {"12;3;2", "65535", "65535"},
      {"300;1;2", "4250", "4250"},
      {"14;4;3", "-0.502512574195862", nullptr},
      {"54;5;3", "20.1000003814697", nullptr},
      {"100;4;3", "1e-07", nullptr},
      {"42;4;3", "0.0", nullptr},
      {"32;3;4", "CEC15FCFCBC75F300000000000000000", "CEC15FCFCBC75F300000000000000000"},
      {"372;5;4", "00C0AB3F", "00C0AB3F"},
      {"0;1;4", "abcdef", "ABCDEF"},
  };
  ASSERT_EQ(Data(11, "262;0;1;197"), "$0");  // the objects memory needs the enable
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    const std::string p = c.parameter;
    // Every write, whatever its type, answers "$0" when it is accepted.
    ASSERT_EQ(Data(11, p + ";" + c.written), "$0");
    // A block read needs the block length, in bytes, at 264 of memory 0. It is set to the written
    // digits over two: "00C0AB3F" has 8 digits, so 4 bytes.
    if (p.back() == '4') {
      ASSERT_EQ(Data(11, "264;0;1;" + std::to_string(std::string(c.written).size() / 2)), "$0");
    }
    const std::string back = Data(10, p);
    if (c.read) {
      EXPECT_EQ(back, c.read);
    } else {  // single precision: the text read gives the stored value exactly
      // The instrument keeps floats in four bytes. The written text and the read text need only
      // agree once both are cut to float: -0.502512574195862 matches the text the instrument gives
      // back.
      double written = 0, read = 0;
      ASSERT_TRUE(ParseNumber(c.written, written));
      ASSERT_TRUE(ParseNumber(back, read)) << back;
      EXPECT_EQ(static_cast<float>(read), static_cast<float>(written)) << back;
    }
  }
}

TEST_F(Instrument, WordsAndFloatsAreStoredLowByteFirst) {
  // Device number and float settings are refused with $8 until 197 is written to the enable byte.
  ASSERT_EQ(Data(11, "262;0;1;197"), "$0");
  ASSERT_EQ(Data(11, "12;3;2;4660"), "$0");  // 0x1234
  EXPECT_EQ(Data(10, "12;3;1"), "52");       // 0x34
  EXPECT_EQ(Data(10, "13;3;1"), "18");       // 0x12
  // DeviceNumber() reads the same two bytes, low first, that the protocol wrote.
  EXPECT_EQ(vi.DeviceNumber(), 4660);
  ASSERT_EQ(Data(11, "18;4;3;1.0"), "$0");
  // 1.0 as an IEEE single is 0x3F800000, kept in memory low byte first.
  EXPECT_EQ(vi.Memory(4, 18, 4), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
}

TEST_F(Instrument, BlockReadsTakeTheLengthLastWritten) {
  // With no block length set, a block read is refused with $7.
  EXPECT_EQ(Data(10, "0;2;4"), "$7");
  ASSERT_EQ(Data(11, "264;0;1;7"), "$0");
  // Length 7 gives 7 bytes, or 14 hex digits.
  EXPECT_EQ(Data(10, "0;2;4").size(), 14u);
  ASSERT_EQ(Data(11, "264;0;1;16"), "$0");
  for (int n = 1; n <= 10; ++n)  // the length stays for every following read
    EXPECT_EQ(Data(10, std::to_string(16 * n + 16) + ";3;4").size(), 32u);
  // The 16 bytes from 240 end just at byte 256, so they can be read. From 241 they would pass that
  // end, which answers $5.
  EXPECT_EQ(Data(10, "240;3;4"), std::string(32, '0'));
  EXPECT_EQ(Data(10, "241;3;4"), "$5");  // would run past the memory
  // Length 0 counts as no length, and reads are refused again.
  ASSERT_EQ(Data(11, "264;0;1;0"), "$0");
  EXPECT_EQ(Data(10, "0;2;4"), "$7");
}

TEST_F(Instrument, ObjectNamesKeepTheInstrumentsConventions) {
  // Object n gets the default name for n−1. Names are kept in CP1251 and given back as UTF-8.
  EXPECT_EQ(vi.ObjectName(1), "ОБ_ПЛЗ_0");
  EXPECT_EQ(vi.ObjectName(10), "ОБ_ПЛЗ_9");
  ASSERT_TRUE(vi.SetObjectName(3, "Баня"));  // "я" is kept as 0x40
  ASSERT_EQ(Data(11, "264;0;1;16"), "$0");
  // Object 3 starts at 32 + 16·(3−1) = 64 in memory 3. The name's bytes are followed by zero fill
  // up to 16 bytes.
  EXPECT_EQ(Data(10, "64;3;4"), "C1E0ED40" + std::string(24, '0'));
  ASSERT_EQ(Data(11, "262;0;1;197"), "$0");
  // Object 4 starts at 32 + 16·3 = 80. Its byte 0x40 reads back as "я", so the mapping goes both
  // ways.
  ASSERT_EQ(Data(11, "80;3;4;4140" + std::string(28, '0')), "$0");  // "A@"
  EXPECT_EQ(vi.ObjectName(4), "Aя");
  // A name is at most 16 bytes; 17 are refused.
  EXPECT_FALSE(vi.SetObjectName(5, std::string(17, 'x')));
}

// Writes a date and time as the workstation does: the 17-byte block, then
// 0 into the control register so that the clock runs.
void WriteClock(VirtualInstrument& vi, const VirtualInstrument::ClockTime& t, bool run = true) {
  // Packs a number as two decimal digits: 59 becomes 0x59.
  const auto bcd = [](int v) { return static_cast<uint8_t>(v / 10 * 16 + v % 10); };
  std::vector<uint8_t> block(17, 0);
  // Control byte 0x80 leaves the clock standing. The write of 0 below starts it.
  block[0] = 0x80;
  block[2] = bcd(t.second);
  block[3] = bcd(t.minute);
  block[4] = bcd(t.hour);
  // The day in BCD, with the year modulo 4 in its top two bits: for 2025, 25 % 4 = 1 gives 0x40 |
  // day. In C++ '%' comes before '<<', which comes before '|'.
  block[5] = static_cast<uint8_t>(bcd(t.day) | (t.year - 2000) % 4 << 6);
  block[6] = bcd(t.month);
  // The full year, less 2000, is kept apart at byte 16.
  block[16] = static_cast<uint8_t>(t.year - 2000);
  std::string hex;
  for (uint8_t b : block) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(b));
    hex += digits;
  }
  // A block write takes its length from its own hex digits, so the length register need not be set
  // first.
  EXPECT_EQ(Data(vi, 11, "0;2;4;" + hex), "$0");
  if (run) {
    EXPECT_EQ(Data(vi, 11, "0;2;1;0"), "$0");
  }
}

// Reads the clock as the workstation does: 7 bytes, then the year byte.
VirtualInstrument::ClockTime ReadClock(VirtualInstrument& vi) {
  // The clock's 7 bytes need the block length 7 before the block read.
  EXPECT_EQ(Data(vi, 11, "264;0;1;7"), "$0");
  const auto b = FromHex(Data(vi, 10, "0;2;4"));
  EXPECT_EQ(b.size(), 7u);
  if (b.size() != 7) return {};
  double year = 0;
  EXPECT_TRUE(ParseNumber(Data(vi, 10, "16;2;1"), year));
  // The year bits in the day byte must agree with the year byte. Masking with 0x3F and 0x1F strips
  // those bits before day and month are decoded.
  EXPECT_EQ((b[5] >> 6), (static_cast<int>(year)) % 4) << "year bits of the day register";
  // The fields come in ClockTime's order: year, month, day, hour, minute, second. A short read
  // returns a zeroed time, which fails the caller's compare.
  return {2000 + static_cast<int>(year), FromBcd(b[6] & 0x1F), FromBcd(b[5] & 0x3F),
          FromBcd(b[4]), FromBcd(b[3]), FromBcd(b[2])};
}

TEST_F(Instrument, ClockCountsThroughTheCalendar) {
  struct Case {
    VirtualInstrument::ClockTime written;
    std::chrono::seconds elapsed;
    VirtualInstrument::ClockTime expected;
  };
  // Minute carry, New Year, 2024's leap day, 2023's plain February, and a whole day across the end
  // of a 30-day month.
  const Case cases[] = {
      {{2024, 5, 9, 14, 7, 30}, 90s, {2024, 5, 9, 14, 9, 0}},
      {{2024, 12, 31, 23, 59, 59}, 2s, {2025, 1, 1, 0, 0, 1}},
      {{2024, 2, 28, 23, 59, 30}, 45s, {2024, 2, 29, 0, 0, 15}},
      {{2023, 2, 28, 23, 59, 59}, 1s, {2023, 3, 1, 0, 0, 0}},
      {{2092, 6, 30, 12, 0, 0}, 24h, {2092, 7, 1, 12, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.written.year) + "-" + std::to_string(c.written.month) + "-" +
                 std::to_string(c.written.day));
    WriteClock(vi, c.written);
    vi.Elapse(std::chrono::duration_cast<std::chrono::milliseconds>(c.elapsed));
    EXPECT_EQ(ReadClock(vi), c.expected);
  }
  // The workstation's own example block, left standing (control byte 0x80).
  ASSERT_EQ(Data(11, "0;2;4;8000300714090500000000000000000018"), "$0");
  vi.Elapse(10s);
  EXPECT_EQ(ReadClock(vi), (VirtualInstrument::ClockTime{2024, 5, 9, 14, 7, 30}));
  // Writing 0 to the control byte starts the clock, and the next 10 s show up as 14:07:40.
  ASSERT_EQ(Data(11, "0;2;1;0"), "$0");
  vi.Elapse(10s);
  EXPECT_EQ(ReadClock(vi), (VirtualInstrument::ClockTime{2024, 5, 9, 14, 7, 40}));
}

TEST_F(Instrument, ClockRunsWithTheInstrumentsTime) {
  // SetClock sets the time directly, without the protocol. After 1.1 s of instrument time the
  // seconds have moved but the minute has not.
  vi.SetClock({2025, 3, 1, 12, 0, 0});
  vi.Elapse(1100ms);
  VirtualInstrument::ClockTime t;
  ASSERT_TRUE(vi.Clock(t));
  EXPECT_GE(t.second, 1);
  EXPECT_EQ(t.minute, 0);
}

// Archive record fields, decoded as the workstation decodes them.
struct Record {
  // Decodes a 32-byte archive record. The index must be in range: there is no bounds check.
  explicit Record(const std::vector<uint8_t>& bytes) : b(bytes) {}
  // Channel 1's state is byte 4 and channel 2's is byte 5.
  int State(int channel) const { return b[3 + channel]; }
  float Value(int channel) const {
    // Channel 1's value is bytes 6..9 and channel 2's is bytes 10..13, each a float low byte
    // first.
    const std::size_t at = channel == 1 ? 6 : 10;
    const uint32_t bits = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string Object() const {
    std::string name;
    // The object name is bytes 20..29 and ends at the first zero byte.
    for (std::size_t i = 20; i < 30 && b[i] != 0; ++i) name += static_cast<char>(b[i]);
    return linkwire::Cp1251ToUtf8(name);
  }
  std::chrono::sys_seconds Stamp() const {
    using namespace std::chrono;
    // Day, month and the year less 2000 are at bytes 14..16; hour, minute and second follow at
    // 17..19.
    const sys_days d{year{2000 + b[16]} / b[15] / b[14]};
    return d + hours{b[17]} + minutes{b[18]} + seconds{b[19]};
  }
  std::vector<uint8_t> b;
};

// The factory archive as simulator/README.md lays it out: three runs of one
// record a minute; the records at every boundary and every gap.
TEST_F(Instrument, FactoryArchiveLayout) {
  // The expected contents of one record at a run boundary or where a state byte changes. The year
  // is given less 2000, as it is stored.
  struct Row {
    int record;
    const char* object;
    int day, month, year, hour, minute, second;
    int state1, state2;
    int code1, code2, number1, number2;
  };
  const Row rows[] = {
      {1, "ОБ_ПЛЗ_0", 11, 3, 24, 8, 0, 0, 0x02, 0x03, 6, 7, 1, 2},
      {257, "ОБ_ПЛЗ_1", 11, 3, 24, 12, 16, 0, 0x02, 0x03, 6, 7, 1, 2},
      {301, "ОБ_ПЛЗ_1", 11, 3, 24, 13, 0, 0, 0x02, 0x13, 6, 7, 1, 2},
      {308, "ОБ_ПЛЗ_1", 11, 3, 24, 13, 7, 0, 0x02, 0x13, 6, 7, 1, 2},
      {309, "ОБ_ПЛЗ_1", 11, 3, 24, 13, 8, 0, 0x02, 0x03, 6, 7, 1, 2},
      {512, "ОБ_ПЛЗ_1", 11, 3, 24, 16, 31, 0, 0x02, 0x03, 6, 7, 1, 2},
      {513, "ОБ_ПЛЗ_2", 2, 9, 25, 10, 0, 0, 0x01, 0x00, 17, 18, 5, 6},
      {577, "ОБ_ПЛЗ_2", 2, 9, 25, 11, 4, 0, 0x81, 0x00, 17, 18, 5, 6},
      {592, "ОБ_ПЛЗ_2", 2, 9, 25, 11, 19, 0, 0x81, 0x00, 17, 18, 5, 6},
      {593, "ОБ_ПЛЗ_2", 2, 9, 25, 11, 20, 0, 0x01, 0x00, 17, 18, 5, 6},
      {640, "ОБ_ПЛЗ_2", 2, 9, 25, 12, 7, 0, 0x01, 0x00, 17, 18, 5, 6},
      {641, "ОБ_ПЛЗ_3", 31, 12, 25, 23, 40, 30, 0x03, 0x02, 8, 5, 3, 4},
      {660, "ОБ_ПЛЗ_3", 31, 12, 25, 23, 59, 30, 0x03, 0x02, 8, 5, 3, 4},
      {661, "ОБ_ПЛЗ_3", 1, 1, 26, 0, 0, 30, 0x03, 0x02, 8, 5, 3, 4},
      {701, "ОБ_ПЛЗ_3", 1, 1, 26, 0, 40, 30, 0x43, 0x02, 8, 5, 3, 4},
      {704, "ОБ_ПЛЗ_3", 1, 1, 26, 0, 43, 30, 0x43, 0x02, 8, 5, 3, 4},
      {705, "ОБ_ПЛЗ_3", 1, 1, 26, 0, 44, 30, 0x03, 0x02, 8, 5, 3, 4},
      {1008, "ОБ_ПЛЗ_3", 1, 1, 26, 5, 47, 30, 0x03, 0x02, 8, 5, 3, 4},
      {1009, "ОБ_ПЛЗ_3", 1, 1, 26, 5, 48, 30, 0x03, 0x82, 8, 5, 3, 4},
      {1024, "ОБ_ПЛЗ_3", 1, 1, 26, 6, 3, 30, 0x03, 0x82, 8, 5, 3, 4},
  };
  // Only the listed records are checked: bytes 0..5 against the row's numbers, codes and states,
  // and bytes 14..19 against its time.
  for (const Row& row : rows) {
    SCOPED_TRACE("record " + std::to_string(row.record));
    const Record r(vi.ArchiveRecord(row.record));
    EXPECT_EQ(r.Object(), row.object);
    EXPECT_EQ(std::vector<int>(r.b.begin() + 14, r.b.begin() + 20),
              (std::vector<int>{row.day, row.month, row.year, row.hour, row.minute, row.second}));
    EXPECT_EQ(std::vector<int>(r.b.begin(), r.b.begin() + 6),
              (std::vector<int>{row.number1, row.number2, row.code1, row.code2, row.state1,
                                row.state2}));
  }
}

// Every factory record is sealed, later than the one before and a minute
// after it within a run, and holds a plausible value of its run when its
// channel is valid, 0 otherwise.
TEST_F(Instrument, FactoryArchiveRecords) {
  // Each run covers records first..last, with an allowed value range for each channel.
  struct Run {
    int first, last;
    float low1, high1, low2, high2;
  };
  const Run runs[] = {{1, 512, 19, 23, 20, 425},
                      {513, 640, 108.7f, 109.1f, 0.89f, 0.95f},
                      {641, 1024, -19, -17, 3.4f, 4.6f}};
  // Every archive read below is one whole 32-byte record.
  ASSERT_EQ(Data(11, "264;0;1;32"), "$0");
  std::chrono::sys_seconds previous{};
  for (const Run& run : runs)
    for (int n = run.first; n <= run.last; ++n) {
      SCOPED_TRACE("record " + std::to_string(n));
      // Record n starts at (n−1)·32 in memory 1, so record 1024 starts at 32736.
      const Record r(FromHex(Data(10, std::to_string((n - 1) * 32) + ";1;4")));
      ASSERT_EQ(r.b.size(), 32u);
      // The CRC of the first 30 bytes sits in bytes 30..31, low byte first.
      ASSERT_EQ(r.b[30] | r.b[31] << 8, linkwire::Crc16(r.b.data(), 30));
      // A run's first record need only be later than the one before, which allows the gap between
      // runs. previous starts at the clock's epoch, so record 1 passes.
      if (n == run.first) {
        ASSERT_GT(r.Stamp(), previous);
      } else {
        ASSERT_EQ(r.Stamp() - previous, std::chrono::seconds(60));
      }
      previous = r.Stamp();
      const float low[] = {run.low1, run.low2}, high[] = {run.high1, run.high2};
      for (int channel : {1, 2}) {
        const float v = r.Value(channel);
        // A state whose high four bits are zero marks a valid channel, and its value must lie in
        // the run's range. Any other state must carry exactly 0.
        if (r.State(channel) >> 4 == 0) {
          ASSERT_GE(v, low[channel - 1]) << "channel " << channel;
          ASSERT_LE(v, high[channel - 1]) << "channel " << channel;
        } else {
          ASSERT_EQ(v, 0.0f) << "channel " << channel;
        }
      }
    }
}

// A reading and a clearing of the archive as the workstation sends them: the
// log holds their data strings exactly, and the block writes are stored
// without any write enable.
TEST_F(Instrument, ArchiveReadAndClearedAsSent) {
  const std::string blank = "00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3";
  ASSERT_EQ(Data(11, "264;0;1;32"), "$0");
  // A read of one record gives 32 bytes, or 64 hex digits.
  EXPECT_EQ(Data(10, "0;1;4").size(), 64u);
  // Record n is written at (n−1)·32. Every block write is accepted without the write enable.
  for (int n = 1; n <= 1024; ++n)
    ASSERT_EQ(Data(11, std::to_string((n - 1) * 32) + ";1;4;" + blank), "$0") << n;
  // Archive writes neither need the enable nor turn it on.
  EXPECT_FALSE(vi.WriteEnabled());
  for (int n : {1, 2, 1024}) EXPECT_EQ(vi.ArchiveRecord(n), FromHex(blank)) << n;
  const auto log = vi.Requests();
  // The log holds the length write, the one read and 1024 writes, in the order sent.
  ASSERT_EQ(log.size(), 2u + 1024u);
  const std::pair<int, std::string> expected[] = {
      {11, "264;0;1;32"}, {10, "0;1;4"}, {11, "0;1;4;" + blank}, {11, "32;1;4;" + blank}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(log[i].command, expected[i].first) << i;
    EXPECT_EQ(log[i].data, expected[i].second) << i;
  }
  EXPECT_EQ(log.back().data, "32736;1;4;" + blank);
}

TEST_F(Instrument, ClearedArchiveHoldsTheBlankRecord) {
  const std::string blank = "00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3";
  // Record 3 at 64 is written before any block length is set; the write takes its length from its
  // data.
  ASSERT_EQ(Data(11, "64;1;4;" + blank), "$0");
  ASSERT_EQ(Data(11, "264;0;1;32"), "$0");
  EXPECT_EQ(Data(10, "64;1;4"), blank);
  // Record 4 at 96 keeps its factory contents.
  EXPECT_NE(Data(10, "96;1;4"), blank);
  // ClearArchive fills every record with the blank, so record 1024 is checked for it.
  vi.ClearArchive();
  EXPECT_EQ(vi.ArchiveRecord(1024), FromHex(blank));
  std::vector<uint8_t> record = FromHex(blank);
  record[0] = 9;
  record.resize(30);
  // A 30-byte record is accepted. The instrument appends the CRC, and the check below confirms it.
  ASSERT_TRUE(vi.SetArchiveRecord(7, record));  // the CRC is made for it
  const auto stored = vi.ArchiveRecord(7);
  EXPECT_EQ(stored[30] | stored[31] << 8, linkwire::Crc16(stored.data(), 30));
}

TEST_F(Instrument, RefusalsAnswerTheirErrorNumbers) {
  struct Case {
    const char* name;
    int command;
    const char* data;
    const char* answer;
  };
  // Grouped by number: $1 unknown command, $2 memory, $3 type, $4 a field that cannot be parsed,
  // $5 past the end or out of range, $7 no block length, $8 no enable or read-only, $50 a value
  // out of range, $51 an unknown sensor code or class.
  const Case cases[] = {
      {"unknown command", 2, "", "$1"},
      {"unknown command 200", 200, "1", "$1"},
      {"memory 6", 10, "0;6;1", "$2"},
      {"negative memory", 10, "0;-1;1", "$2"},
      {"type 5", 10, "0;0;5", "$3"},
      {"type 0 in a write", 11, "17;2;0;1", "$3"},
      {"two fields", 10, "0;0", "$4"},
      {"a letter for the address", 10, "a;0;1", "$4"},
      {"write without a value", 11, "0;1;1", "$4"},
      {"value no number", 11, "0;1;1;x", "$4"},
      {"fraction for a byte", 11, "0;1;1;1.5", "$4"},
      {"float with a comma", 11, "14;4;3;1,5", "$4"},
      {"odd number of hex digits", 11, "0;1;4;ABC", "$4"},
      {"no hex digits", 11, "0;1;4;GG", "$4"},
      {"empty block", 11, "0;1;4;", "$4"},
      {"channel as a letter", 1, "a", "$4"},
      {"factor with one field", 8, "0", "$4"},
      {"past the service bytes", 10, "512;0;1", "$5"},
      {"word past the clock memory", 10, "31;2;2", "$5"},
      {"float past the channel memory", 10, "509;4;3", "$5"},
      {"block past the archive", 11, "32767;1;4;0000", "$5"},
      {"negative address", 10, "-1;0;1", "$5"},
      {"channel 3", 1, "3", "$5"},
      {"factor 12", 9, "12", "$5"},
      {"block read without length", 10, "0;1;4", "$7"},
      {"device number without enable", 11, "12;3;2;5", "$8"},
      {"object name without enable", 11, "32;3;4;41", "$8"},
      {"setting without enable", 11, "17;2;1;5", "$8"},
      {"factor without enable", 8, "0;1.5", "$8"},
      {"read-only service byte", 11, "100;0;1;1", "$8"},
      {"byte over 255", 11, "0;1;1;256", "$50"},
      {"negative byte", 11, "0;1;1;-1", "$50"},
      {"word over 65535", 11, "0;1;2;65536", "$50"},
      {"float beyond single precision", 11, "14;4;3;1e39", "$50"},
      {"block length over 120", 11, "264;0;1;121", "$50"},
      {"averaging 0", 11, "5;4;1;0", "$50"},
      {"precision 4", 11, "4;5;1;4", "$50"},
      {"factor 0", 8, "0;0", "$50"},
      {"sensor code 20", 11, "0;4;1;20", "$51"},
      {"sensor class 4", 11, "2;5;1;4", "$51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refusal runs on a fresh instrument, so no earlier write enable or block length affects
    // it.
    VirtualInstrument fresh;
    EXPECT_EQ(::Data(fresh, c.command, c.data), c.answer);
  }
  // A float that is no number cannot be read.
  ASSERT_TRUE(vi.SetMemory(4, 100, {0x00, 0x00, 0xC0, 0x7F}));
  EXPECT_EQ(Data(10, "100;4;3"), "$10");
}

TEST_F(Instrument, RequestWithAWrongChecksumIsRefused) {
  std::string parcel;
  ASSERT_EQ(linkwire::CreateRequestParcel(0, 1, 11, "263;0;1;1", parcel), LW_OK);
  // Points at the first checksum digit. It is raised by one, or turned from 9 to 1, so it differs
  // and still is a digit.
  const std::size_t crc = parcel.rfind(';') + 1;
  parcel[crc] = parcel[crc] == '9' ? '1' : static_cast<char>(parcel[crc] + 1);
  uint8_t address = 0;
  std::string data;
  // The refusal is still a well-formed answer; only its data carries the error number.
  ASSERT_EQ(linkwire::AnalysisAnswerParcel(vi.Answer(parcel), address, data), LW_OK);
  EXPECT_EQ(data, "$6");
  // The byte at 263 stays 0, so the refused write was not carried out.
  EXPECT_EQ(vi.Memory(0, 263, 1), std::vector<uint8_t>{0});  // not carried out
}

TEST_F(Instrument, WriteEnableOpensASequenceAndTheModeByteClosesIt) {
  // Before the enable, the device number write is refused.
  EXPECT_EQ(Data(11, "12;3;2;7"), "$8");
  EXPECT_EQ(Data(11, "262;0;1;197"), "$0");
  EXPECT_TRUE(vi.WriteEnabled());
  EXPECT_EQ(Data(11, "12;3;2;7"), "$0");
  EXPECT_EQ(Data(11, "21;2;1;23"), "$0");
  // A refused value does not end the sequence: the factor write after it is still accepted.
  EXPECT_EQ(Data(11, "21;2;1;25"), "$50");  // no such indication mode
  EXPECT_EQ(Data(8, "4;0.995"), "$0");
  // 49 written to the mode byte at 263 ends the sequence, and later writes need a new enable.
  EXPECT_EQ(Data(11, "263;0;1;49"), "$0");
  EXPECT_FALSE(vi.WriteEnabled());
  EXPECT_EQ(Data(11, "12;3;2;8"), "$8");
  // The refused write of 8 left the 7 written during the sequence.
  EXPECT_EQ(vi.DeviceNumber(), 7);
  EXPECT_EQ(Data(10, "21;2;1"), "23");
  EXPECT_EQ(vi.CalibrationFactor(4), 0.995f);
  EXPECT_EQ(Data(9, "4"), "0.995");
  // Another value at the enable byte closes it too.
  EXPECT_EQ(Data(11, "262;0;1;197"), "$0");
  // Writing 0 to the enable byte closes it just as the mode byte does.
  EXPECT_EQ(Data(11, "262;0;1;0"), "$0");
  EXPECT_EQ(Data(11, "12;3;2;9"), "$8");
  // The clock, the channels and the archive take writes without it.
  EXPECT_EQ(Data(11, "0;2;1;0"), "$0");
  EXPECT_EQ(Data(11, "0;5;1;7"), "$0");
  EXPECT_EQ(Data(11, "0;1;1;1"), "$0");
}

TEST_F(Instrument, OverridesAnswerInsteadForTheirCount) {
  // The override answers command 10 when its data begins with "12;3", for two such requests.
  vi.AddOverride(10, "12;3", "$5", 2);
  EXPECT_EQ(Data(10, "12;3;2"), "$5");
  // A request that does not match answers normally and does not use up the count.
  EXPECT_EQ(Data(10, "17;2;1"), "60");  // another prefix
  EXPECT_EQ(Data(10, "12;3;2"), "$5");
  // After two uses the real device number, 317, comes back.
  EXPECT_EQ(Data(10, "12;3;2"), "317");  // used up

  // With no count, the override answers every matching request until ClearOverrides.
  vi.AddOverride(1, "", "XXX");
  for (const char* channel : {"1", "2", "1"}) EXPECT_EQ(Data(1, channel), "XXX");
  vi.ClearOverrides();
  double value = 0;
  EXPECT_TRUE(ParseNumber(Data(1, "1"), value));

  // A prefix through the ";" after the address is that address alone.
  vi.ClearOverrides();
  ASSERT_EQ(Data(11, "264;0;1;32"), "$0");
  // Matching is by text prefix. "32;1;4" cannot begin "320;1;4" or "3200;1;4", so only address 32
  // is caught.
  vi.AddOverride(10, "32;1;4", "$5");
  EXPECT_EQ(Data(10, "32;1;4"), "$5");
  for (const char* other : {"320;1;4", "3200;1;4", "0;1;4"})
    EXPECT_EQ(Data(10, other).size(), 64u) << other;
  vi.ClearOverrides();

  // An overridden write is answered, not carried out.
  vi.AddOverride(11, "0;4;1", "$0", 1);
  EXPECT_EQ(Data(11, "0;4;1;18"), "$0");
  // The overridden write got "$0" but left the code at its default of 6. The next write, after the
  // count is used up, sets it to 18.
  EXPECT_EQ(vi.Channel(1).sensorCode, 6);
  EXPECT_EQ(Data(11, "0;4;1;18"), "$0");
  EXPECT_EQ(vi.Channel(1).sensorCode, 18);
}

TEST_F(Instrument, FaultsShapeTheAnswer) {
  struct Case {
    const char* name;
    std::function<void(VirtualInstrument&)> fault;
    uint8_t askedAddress;
    std::function<void(const Reply&)> check;
  };
  // Each case applies a fault to a fresh instrument, asks command 0 at one address, and checks the
  // Reply.
  const Case cases[] = {
      {"another instrument's address", [](VirtualInstrument&) {}, 2,
       [](const Reply& r) { EXPECT_EQ(r.bytes, ""); }},
      {"instrument at address 2", [](VirtualInstrument& v) { v.SetAddress(2); }, 2,
       [](const Reply& r) {
         EXPECT_EQ(r.result, LW_OK);
         EXPECT_EQ(r.address, 2);
       }},
      {"silence", [](VirtualInstrument& v) { v.SetSilent(true); }, 1,
       [](const Reply& r) { EXPECT_EQ(r.bytes, ""); }},
      {"answer from address 7", [](VirtualInstrument& v) { v.SetAnswerAddress(7); }, 1,
       [](const Reply& r) {
         EXPECT_EQ(r.result, LW_OK);
         EXPECT_EQ(r.address, 7);
         EXPECT_EQ(r.data, "53");
       }},
      {"wrong checksum", [](VirtualInstrument& v) { v.SetBadChecksum(true); }, 1,
       [](const Reply& r) { EXPECT_EQ(r.result, LW_E_CHECKSUM); }},
      {"cut answer", [](VirtualInstrument& v) { v.SetCutAnswer(true); }, 1,
       [](const Reply& r) {
         // A cut answer keeps its start but loses the closing CR.
         EXPECT_EQ(r.bytes.find('\r'), std::string::npos);
         EXPECT_EQ(r.bytes.rfind("!1;53;", 0), 0u);
       }},
      {"noise first", [](VirtualInstrument& v) { v.SetNoise("xyz\r\n"); }, 1,
       [](const Reply& r) {
         // Noise before the answer does not stop the library from finding "53".
         EXPECT_EQ(r.bytes.rfind("xyz\r\n!1;53;", 0), 0u);
         EXPECT_EQ(r.data, "53");
       }},
      {"raw answer", [](VirtualInstrument& v) { v.SetRawAnswer(std::string(1025, '7')); }, 1,
       [](const Reply& r) { EXPECT_EQ(r.bytes, std::string(1025, '7')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request is logged even when the fault means it gets no answer.
    VirtualInstrument fresh;
    c.fault(fresh);
    c.check(Ask(fresh, 0, "", c.askedAddress));
    ASSERT_EQ(fresh.Requests().size(), 1u);  // every request is logged
    EXPECT_EQ(fresh.Requests()[0].address, c.askedAddress);
  }
  // A raw answer is used for the next request only; the one after it answers normally.
  vi.SetRawAnswer("!");
  EXPECT_EQ(Ask(vi, 0, "").bytes, "!");
  EXPECT_EQ(Data(0, ""), "53");  // only once
}

TEST_F(Instrument, LogsEveryRequestWithItsData) {
  // Command 0's data is not kept: it is logged as "".
  Ask(vi, 0, "ignored");
  Ask(vi, 11, "263;0;1;1");
  Ask(vi, 11, "");
  // A request for address 5 gets no answer but is still logged, with its address.
  Ask(vi, 10, "12;3;2", 5);
  // Bytes that do not parse as a request are neither answered nor logged.
  EXPECT_EQ(vi.Answer("hello\r"), "");  // garbage is neither answered nor logged
  const auto log = vi.Requests();
  ASSERT_EQ(log.size(), 4u);
  const std::pair<int, std::string> expected[] = {{0, ""}, {11, "263;0;1;1"}, {11, ""}, {10, "12;3;2"}};
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].command, expected[i].first);
    EXPECT_EQ(log[i].data, expected[i].second);
  }
  EXPECT_EQ(log[3].address, 5);
  // ClearRequests empties the log.
  vi.ClearRequests();
  EXPECT_TRUE(vi.Requests().empty());
}

// The instrument behind a pseudo-terminal published as COM7, and the
// library's port object on it.
class Line : public ::testing::Test {
 protected:
  // Makes a fresh ports folder and points LINKWIRE_PORTS_DIR at it. The instrument's
  // pseudo-terminal is published there as COM7 before the port opens that name.
  void SetUp() override {
    char pattern[] = "/tmp/vks-sim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("LINKWIRE_PORTS_DIR", dir.c_str(), 1);
    std::string error;
    ASSERT_TRUE(vi.Start(&error)) << error;
    ASSERT_TRUE(vi.Publish(dir, "COM7", &error)) << error;
    // The timeout is set before Open, 500 ms, and the delay test below relies on it.
    port.SetTimeout(500);
    ASSERT_EQ(port.Open("COM7"), LW_OK);
  }
  void TearDown() override {
    // The port is closed before the line is stopped, and the folder is removed last.
    if (port.IsOpen()) port.Close();
    vi.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    unsetenv("LINKWIRE_PORTS_DIR");
  }
  // One request and answer as the workstation makes it: the answer data is
  // handed over as it is, "$n" included.
  int32_t Exchange(uint8_t command, std::string& data, uint8_t address = 1) {
    std::string parcel;
    // Each step runs only if the one before it succeeded, so the first failure is returned.
    int32_t r = linkwire::CreateRequestParcel(0, address, command, data, parcel);
    if (r == LW_OK) r = port.TransmitParcel(parcel);
    if (r == LW_OK) r = port.ReceiveParcel(parcel);
    uint8_t from = 0;
    // data is replaced by the answer's data, error answers such as "$8" included.
    if (r == LW_OK) r = linkwire::AnalysisAnswerParcel(parcel, from, data);
    // An answer from another address counts as a failure, -101, even when it parsed.
    return r == LW_OK && from != address ? -101 : r;
  }

  std::string dir;
  VirtualInstrument vi;
  linkwire::TLinkwire port;
};

TEST_F(Line, ExchangesOverThePseudoTerminal) {
  std::string data;
  ASSERT_EQ(Exchange(0, data), LW_OK);
  EXPECT_EQ(data, "53");
  data = "264;0;1;32";
  ASSERT_EQ(Exchange(11, data), LW_OK);
  EXPECT_EQ(data, "$0");
  data = "0;1;4";
  ASSERT_EQ(Exchange(10, data), LW_OK);
  // The record read over the line matches the stored bytes of record 1.
  EXPECT_EQ(FromHex(data), vi.ArchiveRecord(1));
  data = "";
  // No one answers address 9, so the port's receive gives up. The request is still logged as the
  // fourth.
  EXPECT_EQ(Exchange(0, data, 9), LW_E_RECEIVE);  // nobody at address 9
  const auto log = vi.Requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].address, 9);
  EXPECT_EQ(log[2].data, "0;1;4");
}

TEST_F(Line, PacingMakesAnExchangeTakeItsWireTime) {
  std::string data = "264;0;1;32";
  ASSERT_EQ(Exchange(11, data), LW_OK);
  // Pacing at 9600 baud is set after the length write, so only the timed exchange is slowed.
  vi.SetPacing(9600);
  std::string request;
  ASSERT_EQ(linkwire::CreateRequestParcel(0, 1, 10, "0;1;4", request), LW_OK);
  // "!1;" + 64 digits + ";" + at least one checksum digit + CR.
  const std::size_t bytes = request.size() + 3 + 64 + 1 + 1 + 1;
  // Ten bits a byte at 9600 baud is about 1042 µs a byte. This is the shortest wire time the
  // exchange can take.
  const auto wire = std::chrono::microseconds(bytes * 10 * 1'000'000 / 9600);
  data = "0;1;4";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Exchange(10, data), LW_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, wire);
  EXPECT_EQ(data.size(), 64u);
}

TEST_F(Line, ClosedLineFailsUntilReopened) {
  std::string data;
  ASSERT_EQ(Exchange(0, data), LW_OK);
  // CloseLine ends the line, and Running() turns false.
  vi.CloseLine();
  EXPECT_FALSE(vi.Running());
  data.clear();
  const int32_t r = Exchange(0, data);
  // Depending on when the closed line is noticed, the failure shows up on the write or on the
  // read.
  EXPECT_TRUE(r == LW_E_WRITE || r == LW_E_READ) << r;
  EXPECT_EQ(port.Close(), LW_OK);
  // The closed terminal's number may go to another line at once; the name
  // leads nowhere until the line is back, never to that other line.
  std::string error;
  vks4250::VirtualInstrument other;
  ASSERT_TRUE(other.Start(&error)) << error;
  // The link now points to a missing path, not to the other instrument's terminal, so the port
  // reports LW_E_PORT_MISSING.
  EXPECT_EQ(port.Open("COM7"), LW_E_PORT_MISSING);
  // Reopen makes a new line and points COM7 at it again.
  ASSERT_TRUE(vi.Reopen(&error)) << error;
  ASSERT_EQ(port.Open("COM7"), LW_OK);  // the same name reaches the new line
  data.clear();
  ASSERT_EQ(Exchange(0, data), LW_OK);
  EXPECT_EQ(data, "53");
}

TEST_F(Line, StopInterruptsAPacedAnswer) {
  // At 1200 baud, 1025 bytes of ten bits take 1025·10/1200, or about 8.5 s.
  vi.SetPacing(1200);
  vi.SetRawAnswer(std::string(1025, '7'));  // 8.5 s on the wire
  std::string request;
  ASSERT_EQ(linkwire::CreateRequestParcel(0, 1, 0, "", request), LW_OK);
  ASSERT_EQ(port.TransmitParcel(request), LW_OK);
  // Logged: the answer is under way.
  ASSERT_TRUE(WaitFor([&] { return vi.Requests().size() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  vi.Stop();
  // Stop must cut the answer short, well before its wire time ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_FALSE(vi.Running());
}

TEST_F(Line, ClosesAfterTheNthArchiveWrite) {
  const std::string blank = "00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3";
  // The line closes on the third archive block write; the first two are carried out.
  vi.CloseLineAfterArchiveWrites(2);
  // Neither other writes nor byte writes to the archive count.
  for (const char* other : {"264;0;1;32", "0;1;1;5"}) {
    std::string data = other;
    ASSERT_EQ(Exchange(11, data), LW_OK) << other;
  }
  for (int n = 1; n <= 2; ++n) {
    std::string data = std::to_string((n - 1) * 32) + ";1;4;" + blank;
    ASSERT_EQ(Exchange(11, data), LW_OK) << n;
    EXPECT_EQ(data, "$0") << n;
  }
  std::string data = "64;1;4;" + blank;
  // The third block write fails on the line and is not stored, so record 3 keeps its factory
  // contents.
  const int32_t r = Exchange(11, data);
  EXPECT_TRUE(r == LW_E_WRITE || r == LW_E_READ) << r;
  EXPECT_FALSE(vi.Running());
  EXPECT_EQ(vi.ArchiveRecord(2), FromHex(blank));
  EXPECT_NE(vi.ArchiveRecord(3), FromHex(blank));
  // The fault fired once: the reopened line takes further writes.
  EXPECT_EQ(port.Close(), LW_OK);
  // The fault fires once, so the reopened line takes further block writes.
  ASSERT_TRUE(vi.Reopen());
  ASSERT_EQ(port.Open("COM7"), LW_OK);
  for (int n = 3; n <= 5; ++n) {
    data = std::to_string((n - 1) * 32) + ";1;4;" + blank;
    ASSERT_EQ(Exchange(11, data), LW_OK) << n;
  }
  EXPECT_TRUE(vi.Running());
}

TEST_F(Line, ClosesWhenTheNthRequestArrives) {
  // The line closes when the second request arrives.
  vi.CloseLineAtRequest(2);
  std::string data = "12;3;2";
  ASSERT_EQ(Exchange(10, data), LW_OK);
  // The second request is heard, then the line goes before it is done.
  data = "12;3;2;4321";
  // The second request is logged but not carried out, so the device number keeps 317.
  EXPECT_EQ(Exchange(11, data), LW_E_READ);
  EXPECT_FALSE(vi.Running());
  EXPECT_EQ(vi.Requests().size(), 2u);
  EXPECT_EQ(vi.DeviceNumber(), 317);
  // The line's name went with it.
  EXPECT_EQ(port.Close(), LW_OK);
  // The name leads nowhere until the line is reopened.
  EXPECT_EQ(port.Open("COM7"), LW_E_PORT_MISSING);
  // Fired once: the reopened line answers every request.
  ASSERT_TRUE(vi.Reopen());
  ASSERT_EQ(port.Open("COM7"), LW_OK);
  // Three requests after Reopen all succeed; the fault does not fire again.
  for (int n = 0; n < 3; ++n) {
    data.clear();
    ASSERT_EQ(Exchange(0, data), LW_OK) << n;
  }
  EXPECT_TRUE(vi.Running());
}

TEST_F(Line, AnswerDelayAgainstThePortsTimeout) {
  // The port waits 500 ms for each byte.
  vi.SetAnswerDelay(150ms);
  std::string data;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Exchange(0, data), LW_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_EQ(data, "53");
  // 900 ms is over the wait. The port gives up before the answer, though the request was logged.
  vi.SetAnswerDelay(900ms);
  data.clear();
  EXPECT_EQ(Exchange(0, data), LW_E_RECEIVE);
  EXPECT_EQ(vi.Requests().size(), 2u);  // heard, answered too late
}

TEST(Publishing, LinksLiveAsLongAsTheInstrument) {
  char pattern[] = "/tmp/vks-sim-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const auto exists = [](const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  };
  {
    VirtualInstrument vi;
    // Publish fails until Start has made the pseudo-terminal.
    EXPECT_FALSE(vi.Publish(dir, "COM2"));  // nothing to publish yet
    ASSERT_TRUE(vi.Start());
    ASSERT_TRUE(vi.Publish(dir, "COM2"));
    // Publishing the same name again replaces the instrument's own link. One instrument can hold
    // several names.
    ASSERT_TRUE(vi.Publish(dir, "COM2"));  // replaces its own link
    ASSERT_TRUE(vi.Publish(dir, "COM3"));
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/COM2"), vi.SlavePath());
    EXPECT_TRUE(exists(dir + "/COM3"));
  }
  // Destroying the instrument removes every link it published.
  EXPECT_FALSE(exists(dir + "/COM2"));
  EXPECT_FALSE(exists(dir + "/COM3"));
  std::filesystem::remove_all(dir);
}

// A stopped or closed line points the link nowhere first; the instrument
// still takes it with it, however many times its line was shut. A link that
// someone else has pointed elsewhere since stays.
TEST(Publishing, LinksGoWithTheInstrumentHoweverItsLineEnded) {
  // Every way of ending the line leaves the link pointing at the terminal's path plus
  // ".unplugged", however often the line was closed.
  const struct {
    const char* how;
    std::function<void(VirtualInstrument&)> end;
  } cases[] = {
      {"stopped", [](VirtualInstrument& vi) { vi.Stop(); }},
      {"stopped twice", [](VirtualInstrument& vi) { vi.Stop(); vi.Stop(); }},
      {"closed, then stopped", [](VirtualInstrument& vi) { vi.CloseLine(); vi.Stop(); }},
      {"closed, reopened, closed", [](VirtualInstrument& vi) {
         vi.CloseLine();
         EXPECT_TRUE(vi.Reopen());
         vi.CloseLine();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    char pattern[] = "/tmp/vks-sim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
      VirtualInstrument vi;
      ASSERT_TRUE(vi.Start());
      ASSERT_TRUE(vi.Publish(dir, "COM2"));
      c.end(vi);
      // The link stays, but it points to a path that does not exist.
      EXPECT_EQ(std::filesystem::read_symlink(dir + "/COM2").string(), vi.SlavePath() + ".unplugged");
    }
    // When the instrument is destroyed its link goes too, and the folder is empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
  }

  char pattern[] = "/tmp/vks-sim-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    VirtualInstrument vi;
    ASSERT_TRUE(vi.Start());
    ASSERT_TRUE(vi.Publish(dir, "COM2"));
    vi.Stop();
    // A link put back by someone else under the same name is left alone when the instrument is
    // destroyed.
    std::filesystem::remove(dir + "/COM2");
    std::filesystem::create_symlink("/dev/null", dir + "/COM2");
  }
  EXPECT_EQ(std::filesystem::read_symlink(dir + "/COM2"), "/dev/null");
  std::filesystem::remove_all(dir);
}

}  // namespace
