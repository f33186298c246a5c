// SPDX-License-Identifier: GPL-3.0-or-later
// The port object over a pseudo-terminal against the virtual instrument.
#include <chrono>
#include <fstream>
#include <functional>

#include "sim_fixture.h"

namespace {

// The buffer is zero-filled and the text is read from its start up to the first zero byte, so a
// receive that writes nothing comes back as an empty string.
std::string Receive(LW_HANDLE h, int32_t& result) {
  std::vector<char> buffer(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = buffer.data();
  result = EX_ReceiveParcel(h, &p);
  return buffer.data();
}

// The request is sent unchanged by the parcel and block tests below.
const char kIdentify[] = "\xFF:1;0;50730\r";

}  // namespace

using Port = SimFixture;

TEST_F(Port, OpensOnceAndCloses) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  // A second open on the same object is refused, and the second close reports LW_E_CLOSE, so each
  // call is counted only once.
  EXPECT_EQ(EX_OpenCOM(h, "COM5"), LW_E_ALREADY_OPEN);
  std::string data;
  EXPECT_EQ(Exchange(0, "", data), LW_OK);  // the open port stays in use
  EXPECT_EQ(data, "53");
  EXPECT_EQ(EX_CloseCOM(h), LW_OK);
  EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE);
  // Reopening works: the exclusive mode left with the descriptor.
  EXPECT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
}

TEST_F(Port, OpeningFailuresLeaveTheObjectClosed) {
  // COM6 is linked to a path that does not exist and COM7 to a plain file, so a missing name and a
  // missing device give the same code, but a file that is no terminal gives another.
  std::ofstream("/tmp/lw-not-a-terminal") << "x";
  Link("COM6", "/nonexistent/device");
  Link("COM7", "/tmp/lw-not-a-terminal");
  struct Case {
    const char* name;
    int32_t result;
  } cases[] = {{"COM250", LW_E_PORT_MISSING},
               {"COM6", LW_E_PORT_MISSING},
               {"COM7", LW_E_PORT_UNAVAILABLE}};
  for (const auto& c : cases) {
    EXPECT_EQ(EX_OpenCOM(h, c.name), c.result) << c.name;
    // Closing after each failed open must report LW_E_CLOSE, which shows that no failure left the
    // object open.
    EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE) << c.name;
  }
  // The accepted name is kept even when the device is missing.
  std::vector<char> name(LW_TEXT_BUFFER_SIZE);
  char* p = name.data();
  EX_GetName(h, &p);
  EXPECT_STREQ(name.data(), "COM7");
}

TEST_F(Port, HeldByAnotherOpener) {
  LW_HANDLE other = EX_CreateCOM();
  ASSERT_EQ(EX_OpenCOM(other, "COM5"), LW_OK);
  // The port is held by the other object, so this one is refused; once that one is closed and
  // freed, the same name opens again.
  EXPECT_EQ(EX_OpenCOM(h, "COM5"), LW_E_PORT_BUSY);
  EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE);
  EX_CloseCOM(other);
  EX_FreeCOM(&other);
  EXPECT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
}

TEST_F(Port, ExchangeOutcomes) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  struct Case {
    const char* what;
    std::function<void()> fault;
    uint8_t command;
    std::string in;
    int32_t result;
    std::string out;
  } cases[] = {
      {"identify", [] {}, 0, "", LW_OK, "53"},
      {"noise before the answer", [this] { sim.SetNoise("xyz\r\n\xFF:"); }, 0, "", LW_OK, "53"},
      {"another address", [this] { sim.SetAnswerAddress(2); }, 0, "", LW_E_ADDRESS, "53"},
      {"bad checksum", [this] { sim.SetBadChecksum(true); }, 0, "", LW_E_CHECKSUM, ""},
      {"silence", [this] { sim.SetSilent(true); }, 0, "", LW_E_RECEIVE, ""},
      {"cut answer", [this] { sim.SetCutAnswer(true); }, 0, "", LW_E_RECEIVE, ""},
      {"instrument error", [this] { sim.AddOverride(10, "", "$5"); }, 10, "263;0;1", -1005, "$5"},
      {"another model", [this] { sim.SetModelCode("54"); }, 0, "", LW_OK, "54"},
      {"request not built", [] {}, 1, "", LW_E_PARAMETERS, ""},
  };
  for (auto& c : cases) {
    c.fault();
    std::string out;
    EXPECT_EQ(Exchange(c.command, c.in, out), c.result) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    // Faults stay set on the simulator, so every setting goes back to its normal value before the
    // next case.
    sim.SetNoise("");
    sim.SetAnswerAddress(-1);
    sim.SetBadChecksum(false);
    sim.SetSilent(false);
    sim.SetCutAnswer(false);
    sim.SetModelCode("53");
    sim.ClearOverrides();
    // Drain what a faulty answer left on the line.
    EX_CloseCOM(h);
    ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  }
}

TEST_F(Port, SilenceWaitsForTheTimeout) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  sim.SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  EXPECT_EQ(Exchange(0, "", out), LW_E_RECEIVE);
  // The failure comes only after waiting, not at once; at least 250 ms must pass.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(Port, LongestAnswerLine) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  int32_t r = 0;
  // 1024 bytes from "!" through the carriage return are kept...
  const std::string longest = "!" + std::string(1022, '7') + "\r";
  sim.SetRawAnswer(longest);
  ASSERT_EQ(EX_TransmitParcel(h, kIdentify), LW_OK);
  EXPECT_EQ(Receive(h, r), longest);
  EXPECT_EQ(r, LW_OK);
  // ...a 1025th is refused.
  sim.SetRawAnswer("!" + std::string(1023, '7') + "\r");
  ASSERT_EQ(EX_TransmitParcel(h, kIdentify), LW_OK);
  EXPECT_EQ(Receive(h, r), "");
  EXPECT_EQ(r, LW_E_RECEIVE);
}

TEST_F(Port, MeasuredValues) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  double value = 0;
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 1, &value), LW_OK);
  EXPECT_EQ(sim.Requests().back().data, "1");
  sim.AddOverride(1, "2", "XXX");
  value = 5;
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 2, &value), LW_E_DATA);
  // A value that cannot be read still sets the output to zero, overwriting the 5 set before.
  EXPECT_EQ(value, 0);
  sim.AddOverride(1, "1", "-12.5");
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 1, &value), LW_OK);
  EXPECT_EQ(value, -12.5);
  // The overrides are cleared first, so only the $3 answer stands for request "1".
  sim.ClearOverrides();
  sim.AddOverride(1, "1", "$3");
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 1, &value), -1003);
}

TEST_F(Port, BlocksAndParcels) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  std::vector<uint8_t> area(65536, 0);
  std::memcpy(area.data(), kIdentify, std::strlen(kIdentify));
  EXPECT_EQ(EX_TransmitBlock(h, area.data(), static_cast<uint16_t>(std::strlen(kIdentify))), LW_OK);
  uint8_t answer[16] = {};
  // The length goes in as the number of bytes to read; 12 matches the whole answer.
  uint16_t length = 12;
  EXPECT_EQ(EX_ReceiveBlock(h, answer, &length), LW_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 12), "!1;53;52497\r");
  EXPECT_EQ(EX_ReceiveBlock(h, answer, &length), LW_E_RECEIVE);  // nothing more comes
  length = 0;
  EXPECT_EQ(EX_ReceiveBlock(h, answer, &length), LW_OK);
  // A block of zero bytes counts as a short write, whereas reading zero bytes succeeds.
  EXPECT_EQ(EX_TransmitBlock(h, area.data(), 0), LW_E_WRITE_SHORT);
}

TEST_F(Port, ClosedObjectAndClosedLine) {
  int32_t r = 0;
  EXPECT_EQ(EX_TransmitParcel(h, kIdentify), LW_E_WRITE);
  Receive(h, r);
  EXPECT_EQ(r, LW_E_READ);
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  sim.CloseLine();
  std::string out;
  const int32_t result = Exchange(0, "", out);
  // Either result is accepted, depending on whether the write or the read is the first to meet the
  // closed line.
  EXPECT_TRUE(result == LW_E_WRITE || result == LW_E_READ) << result;
  EXPECT_EQ(EX_CloseCOM(h), LW_OK);
}

TEST_F(Port, SettingsWhileOpen) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  EXPECT_EQ(EX_SetBaudRate(h, 9650), LW_OK);  // no standard speed: set as close as allowed
  EXPECT_EQ(EX_SetBaudRateAdv(h, 115200), LW_OK);
  EXPECT_EQ(EX_SetTimeout(h, 500), LW_OK);
  std::string out;
  // After the changed settings, the port must still answer.
  EXPECT_EQ(Exchange(0, "", out), LW_OK);
}
