// SPDX-License-Identifier: GPL-3.0-or-later
// The port search and the instrument search.
#include <atomic>
#include <mutex>

#include "com_u.h"
#include "os/messages.h"
#include "os/serial.h"
#include "sim_fixture.h"

namespace {

std::string Text(const std::vector<char>& buffer) { return buffer.data(); }

// Collects the progress messages posted to one receiver.
struct Messages {
  struct Message {
    uint32_t id, wParam, lParam;
  };
  std::mutex mutex;
  std::vector<Message> received;
  std::function<void(const Message&)> onMessage;
  uint32_t window = linkwire::os::AddMessageReceiver([this](uint32_t id, uint32_t w, uint32_t l) {
    std::lock_guard lock(mutex);
    received.push_back({id, w, l});
    if (onMessage) onMessage(received.back());
  });
  ~Messages() { linkwire::os::RemoveMessageReceiver(window); }
  std::vector<Message> All() {
    std::lock_guard lock(mutex);
    return received;
  }
};

}  // namespace

using Search = SimFixture;

TEST_F(Search, PortsListedWhenTheyExistEvenIfHeld) {
  ASSERT_TRUE(sim.Publish(portsDir, "COM1"));
  ASSERT_TRUE(sim.Publish(portsDir, "COM3"));
  Link("COM4", "/nonexistent/device");
  LW_HANDLE holder = EX_CreateCOM();
  ASSERT_EQ(EX_OpenCOM(holder, "COM3"), LW_OK);

  std::vector<char> list(LW_TEXT_BUFFER_SIZE);
  char* p = list.data();
  EXPECT_EQ(EX_SearchAvailableCOMPorts(h, 0, 0, &p), LW_OK);
  // Ports of the machine's own table may come between; the links decide 1 to 5.
  std::string expected;
  for (int n = 1; n <= 256; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (n == 1 || n == 3 || n == 5 ||
        (n != 4 && linkwire::os::ResolvePortName(name, n).rfind("/dev/", 0) == 0))
      expected += name + ";";
  }
  EXPECT_EQ(Text(list), expected);

  // With notification, four broadcasts at 64, 128, 192 and 256. The
  // messages reach receivers registered with the posting copy of the
  // library, here the core linked into this test.
  Messages messages;
  linkwire::TLinkwire probe;
  std::string again;
  EXPECT_EQ(probe.SearchAvailableCOMPorts(true, 0, again), LW_OK);
  EXPECT_EQ(again, expected);
  std::vector<uint32_t> params;
  for (const auto& m : messages.All())
    if (m.id == probe.SearchPortsMessage && m.wParam == m.lParam) params.push_back(m.wParam);
  EXPECT_EQ(params, (std::vector<uint32_t>{64, 128, 192, 256}));
  EX_CloseCOM(holder);
  EX_FreeCOM(&holder);
}

TEST_F(Search, InstrumentsInARange) {
  linkwire::TLinkwire port;
  ASSERT_EQ(port.Open("COM5"), LW_OK);
  sim.SetAddress(2);
  port.SetTimeout(150);
  Messages messages;
  std::string list = "x";
  EXPECT_EQ(port.SearchAvailableDevices(true, messages.window, 0, 1, 3, list), LW_OK);
  port.Close();
  EXPECT_EQ(list, "(2,53)");
  std::vector<std::pair<uint32_t, uint32_t>> params;
  for (const auto& m : messages.All()) params.emplace_back(m.wParam, m.lParam);
  EXPECT_EQ(params, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0xFFFF}, {2, 2}, {3, 0xFFFF}}));
  // Every address was asked the identify command.
  ASSERT_EQ(sim.Requests().size(), 3u);
  EXPECT_EQ(sim.Requests()[2].address, 3);
  EXPECT_EQ(sim.Requests()[2].command, 0);
}

TEST_F(Search, RefusedAndFailedSearches) {
  std::vector<char> list(LW_TEXT_BUFFER_SIZE, 'x');
  char* p = list.data();
  EXPECT_EQ(EX_SearchAvailableDevices(h, 0, 0, 0, 5, 4, &p), LW_E_PARAMETERS);
  EXPECT_EQ(Text(list), "");
  EXPECT_EQ(EX_SearchAvailableDevices(h, 0, 0, 14, 1, 2, &p), LW_E_UNKNOWN_TYPE);
  // A closed port: the first request cannot be written.
  list[0] = 'x';
  EXPECT_EQ(EX_SearchAvailableDevices(h, 0, 0, 0, 1, 3, &p), LW_E_WRITE);
  EXPECT_EQ(Text(list), "");
  // Types from 17 on take 1200 ms.
  EXPECT_EQ(EX_SearchAvailableDevices(h, 0, 0, 17, 1, 1, &p), LW_E_WRITE);
  uint16_t timeout = 0;
  EX_GetTimeout(h, &timeout);
  EXPECT_EQ(timeout, 1200);
}

TEST_F(Search, StopFromAnotherThread) {
  ASSERT_EQ(EX_OpenCOM(h, "COM5"), LW_OK);
  EX_SetTimeout(h, 50);
  // The instrument's serving thread asks for the stop after the third request.
  std::atomic<int> count{0};
  sim.SetObserver([&](const vks4250::LoggedRequest&, const std::string&) {
    if (++count == 3) EX_StopSearchAvailableDevices(h);
  });
  std::vector<char> list(LW_TEXT_BUFFER_SIZE);
  char* p = list.data();
  EXPECT_EQ(EX_SearchAvailableDevices(h, 0, 0, 0, 1, 255, &p), LW_OK);
  sim.SetObserver(nullptr);
  EXPECT_EQ(Text(list), "(1,53)");
  // The exchange under way completes; at most one more address is asked.
  EXPECT_LE(sim.Requests().size(), 4u);
  // A new search sets the flag again.
  EXPECT_EQ(EX_SearchAvailableDevices(h, 0, 0, 0, 1, 2, &p), LW_OK);
  EXPECT_EQ(sim.Requests().back().address, 2);
}
