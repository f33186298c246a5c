// SPDX-License-Identifier: GPL-3.0-or-later
// linkwire.dll on Windows (run under Wine) against the virtual instrument on
// COM1: the port, the exchange with its faults, the searches and their
// progress messages to a window. The Wine prefix maps COM1 to the
// instrument's pseudo-terminal and COM7 to a plain file; no other port
// exists (scripts/test-windows-dll.sh).
//
// Wine lets a second opener have a serial port that is already open, where
// Windows' serial drivers refuse it, so a port held by another opener is
// not tested here.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linkwire.h"
#include "remote_instrument.h"

namespace {

using remote::Ask;
using remote::Hex;

const char kIdentify[] = "\xFF:1;0;50730\r";

std::string Text(const std::vector<char>& buffer) { return buffer.data(); }

class Dll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Ask("reset"), "ok");
    ASSERT_NE(h, nullptr);
    EX_SetTimeout(h, 300);
  }
  void TearDown() override {
    EX_CloseCOM(h);
    EX_FreeCOM(&h);
  }

  // One exchange through EX_Exchange; the data buffer as the caller sees it.
  int32_t Exchange(uint8_t command, const std::string& in, std::string& out) {
    std::vector<char> buffer(LW_TEXT_BUFFER_SIZE, '\0');
    std::strcpy(buffer.data(), in.c_str());
    char* p = buffer.data();
    const int32_t r = EX_Exchange(h, 0, 1, command, &p);
    out = buffer.data();
    return r;
  }

  std::string Receive(int32_t& result) {
    std::vector<char> buffer(LW_TEXT_BUFFER_SIZE, '\0');
    char* p = buffer.data();
    result = EX_ReceiveParcel(h, &p);
    return buffer.data();
  }

  LW_HANDLE h = EX_CreateCOM();
};

// The progress messages of one id that reached the window.
std::vector<std::pair<WPARAM, LPARAM>> Messages(HWND window, const char* name) {
  const UINT id = RegisterWindowMessageA(name);
  std::vector<std::pair<WPARAM, LPARAM>> got;
  MSG m;
  while (PeekMessageA(&m, window, id, id, PM_REMOVE)) got.emplace_back(m.wParam, m.lParam);
  return got;
}

}  // namespace

using Port = Dll;
using Search = Dll;

TEST_F(Port, OpensOnceAndCloses) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  EXPECT_EQ(EX_OpenCOM(h, "COM1"), LW_E_ALREADY_OPEN);
  std::string data;
  EXPECT_EQ(Exchange(0, "", data), LW_OK);
  EXPECT_EQ(data, "53");
  EXPECT_EQ(EX_CloseCOM(h), LW_OK);
  EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE);
  EXPECT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  EXPECT_EQ(Exchange(0, "", data), LW_OK);
}

TEST_F(Port, OpeningFailuresLeaveTheObjectClosed) {
  struct Case {
    const char* name;
    int32_t result;
  } cases[] = {{"COM0", LW_E_PARAMETERS},
               {"COM8", LW_E_PORT_MISSING},       // no such device
               {"COM7", LW_E_PORT_UNAVAILABLE}};  // a file, not a serial port
  for (const auto& c : cases) {
    EXPECT_EQ(EX_OpenCOM(h, c.name), c.result) << c.name;
    EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE) << c.name;
  }
  std::vector<char> name(LW_TEXT_BUFFER_SIZE);
  char* p = name.data();
  EX_GetName(h, &p);
  EXPECT_EQ(Text(name), "COM7");
}

TEST_F(Port, ExchangeOutcomes) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  struct Case {
    const char* what;
    std::string fault;
    uint8_t command;
    std::string in;
    int32_t result;
    std::string out;
  } cases[] = {
      {"identify", "", 0, "", LW_OK, "53"},
      {"noise before the answer", "noise " + Hex("xyz\r\n\xFF:"), 0, "", LW_OK, "53"},
      {"another address", "answer-address 2", 0, "", LW_E_ADDRESS, "53"},
      {"bad checksum", "bad-checksum 1", 0, "", LW_E_CHECKSUM, ""},
      {"silence", "silent 1", 0, "", LW_E_RECEIVE, ""},
      {"cut answer", "cut 1", 0, "", LW_E_RECEIVE, ""},
      {"instrument error", "override 10 - " + Hex("$5"), 10, "263;0;1", -1005, "$5"},
      {"another model", "model " + Hex("54"), 0, "", LW_OK, "54"},
      {"request not built", "", 1, "", LW_E_PARAMETERS, ""},
  };
  for (const auto& c : cases) {
    if (!c.fault.empty()) {
      ASSERT_EQ(Ask(c.fault), "ok") << c.what;
    }
    std::string out;
    EXPECT_EQ(Exchange(c.command, c.in, out), c.result) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    ASSERT_EQ(Ask("reset"), "ok");
    // Reopening empties the queues of what a faulty answer left.
    EX_CloseCOM(h);
    ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  }
}

TEST_F(Port, SilenceWaitsForTheTimeout) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  ASSERT_EQ(Ask("silent 1"), "ok");
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  EXPECT_EQ(Exchange(0, "", out), LW_E_RECEIVE);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(Port, LongestAnswerLine) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  int32_t r = 0;
  // 1024 bytes from "!" through the carriage return are kept, a 1025th is not.
  const std::string longest = "!" + std::string(1022, '7') + "\r";
  ASSERT_EQ(Ask("raw " + Hex(longest)), "ok");
  ASSERT_EQ(EX_TransmitParcel(h, kIdentify), LW_OK);
  EXPECT_EQ(Receive(r), longest);
  EXPECT_EQ(r, LW_OK);
  ASSERT_EQ(Ask("raw " + Hex("!" + std::string(1023, '7') + "\r")), "ok");
  ASSERT_EQ(EX_TransmitParcel(h, kIdentify), LW_OK);
  EXPECT_EQ(Receive(r), "");
  EXPECT_EQ(r, LW_E_RECEIVE);
}

TEST_F(Port, MeasuredValues) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  double value = 0;
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 1, &value), LW_OK);
  EXPECT_EQ(Ask("request 0"), "ok 1 1 " + Hex("1"));
  ASSERT_EQ(Ask("override 1 " + Hex("2") + " " + Hex("XXX")), "ok");
  ASSERT_EQ(Ask("override 1 " + Hex("1") + " " + Hex("-12.5")), "ok");
  value = 5;
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 2, &value), LW_E_DATA);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 1, &value), LW_OK);
  EXPECT_EQ(value, -12.5);
  ASSERT_EQ(Ask("clear-overrides"), "ok");
  ASSERT_EQ(Ask("override 1 " + Hex("1") + " " + Hex("$3")), "ok");
  EXPECT_EQ(EX_GetDeviceData(h, 0, 1, 1, &value), -1003);
}

TEST_F(Port, BlocksAndParcels) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  const auto length = static_cast<uint16_t>(std::strlen(kIdentify));
  EXPECT_EQ(EX_TransmitBlock(h, reinterpret_cast<const uint8_t*>(kIdentify), length), LW_OK);
  uint8_t answer[16] = {};
  uint16_t expected = 12;
  EXPECT_EQ(EX_ReceiveBlock(h, answer, &expected), LW_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 12), "!1;53;52497\r");
  EXPECT_EQ(EX_ReceiveBlock(h, answer, &expected), LW_E_RECEIVE);  // nothing more comes
  expected = 0;
  EXPECT_EQ(EX_ReceiveBlock(h, answer, &expected), LW_OK);
  EXPECT_EQ(EX_TransmitBlock(h, answer, 0), LW_E_WRITE_SHORT);
}

TEST_F(Port, ClosedObjectAndClosedLine) {
  int32_t r = 0;
  EXPECT_EQ(EX_TransmitParcel(h, kIdentify), LW_E_WRITE);
  Receive(r);
  EXPECT_EQ(r, LW_E_READ);
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  ASSERT_EQ(Ask("close-line"), "ok");
  std::string out;
  const int32_t result = Exchange(0, "", out);
  EXPECT_TRUE(result == LW_E_WRITE || result == LW_E_READ) << result;
  EXPECT_EQ(EX_CloseCOM(h), LW_OK);
}

TEST_F(Port, SettingsWhileOpen) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  EXPECT_EQ(EX_SetBaudRate(h, 9650), LW_OK);  // no standard speed: set as close as allowed
  EXPECT_EQ(EX_SetBaudRateAdv(h, 115200), LW_OK);
  EXPECT_EQ(EX_SetTimeout(h, 500), LW_OK);
  std::string out;
  EXPECT_EQ(Exchange(0, "", out), LW_OK);
  EXPECT_EQ(out, "53");
}

TEST_F(Search, PortsOfTheDeviceMapHeldOrNot) {
  LW_HANDLE holder = EX_CreateCOM();
  ASSERT_EQ(EX_OpenCOM(holder, "COM1"), LW_OK);
  std::vector<char> list(LW_TEXT_BUFFER_SIZE);
  char* p = list.data();
  EXPECT_EQ(EX_SearchAvailableCOMPorts(h, 0, 0, &p), LW_OK);
  EXPECT_EQ(Text(list), "COM1;COM7;");
  EX_CloseCOM(holder);
  EX_FreeCOM(&holder);
}

TEST_F(Search, ProgressMessagesReachAWindow) {
  // A hidden top-level window of this thread (Wine's null display driver
  // keeps windows without a screen).
  const HWND window = CreateWindowExA(0, "STATIC", "linkwire test", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  std::vector<char> list(LW_TEXT_BUFFER_SIZE);
  char* p = list.data();
  using Params = std::vector<std::pair<WPARAM, LPARAM>>;
  const Params ports = {{64, 64}, {128, 128}, {192, 192}, {256, 256}};

  EXPECT_EQ(EX_SearchAvailableCOMPorts(h, 1, handle, &p), LW_OK);
  EXPECT_EQ(Messages(window, "SX_SearchAvailableCOMPorts"), ports);
  // Window 0: broadcast to every top-level window, this one among them.
  EXPECT_EQ(EX_SearchAvailableCOMPorts(h, 1, 0, &p), LW_OK);
  EXPECT_EQ(Messages(window, "SX_SearchAvailableCOMPorts"), ports);

  ASSERT_EQ(Ask("address 2"), "ok");
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  EX_SetTimeout(h, 150);
  EXPECT_EQ(EX_SearchAvailableDevices(h, 1, handle, 0, 1, 3, &p), LW_OK);
  EXPECT_EQ(Text(list), "(2,53)");
  EXPECT_EQ(Messages(window, "SX_SearchAvailableDevices"),
            (Params{{1, 0xFFFF}, {2, 2}, {3, 0xFFFF}}));
  EXPECT_EQ(Ask("requests"), "ok 3");
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  DestroyWindow(window);
}

TEST_F(Search, StopFromAnotherThread) {
  ASSERT_EQ(EX_OpenCOM(h, "COM1"), LW_OK);
  EX_SetTimeout(h, 300);
  std::vector<char> list(LW_TEXT_BUFFER_SIZE);
  char* p = list.data();
  int32_t result = LW_E_ERROR;
  // Type 0 keeps the time-out: each silent address waits 300 ms, time for
  // the stop to arrive while the third is asked.
  std::thread search([&] { result = EX_SearchAvailableDevices(h, 0, 0, 0, 1, 255, &p); });
  const std::string third = Ask("await 3");
  EXPECT_EQ(EX_StopSearchAvailableDevices(h), LW_OK);
  search.join();
  ASSERT_EQ(third, "ok");
  EXPECT_EQ(result, LW_OK);
  EXPECT_EQ(Text(list), "(1,53)");
  const std::string asked = Ask("requests");
  EXPECT_TRUE(asked == "ok 3" || asked == "ok 4") << asked;
}
