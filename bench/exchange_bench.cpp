// SPDX-License-Identifier: GPL-3.0-or-later
// Exchange throughput over a pseudo-terminal against the virtual instrument:
// round trips through EX_Exchange without pacing, and the whole archive
// (1024 block reads) with the line paced at 9600 baud, compared with the time
// its bytes need on the wire.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ascii_u.h"
#include "linkwire.h"
#include "virtual_instrument.h"

namespace {

struct Line {
  std::string dir;
  vks4250::VirtualInstrument sim;
  LW_HANDLE h = EX_CreateCOM();
  std::vector<char> buffer = std::vector<char>(LW_TEXT_BUFFER_SIZE);

  explicit Line(unsigned pacing) {
    char pattern[] = "/tmp/lw-bench-XXXXXX";
    dir = mkdtemp(pattern);
    setenv("LINKWIRE_PORTS_DIR", dir.c_str(), 1);
    if (!sim.Start() || !sim.Publish(dir, "COM1") || EX_OpenCOM(h, "COM1") != LW_OK)
      throw std::runtime_error("the virtual instrument did not start");
    sim.SetPacing(pacing);
  }
  ~Line() {
    EX_CloseCOM(h);
    EX_FreeCOM(&h);
    sim.Stop();
    std::filesystem::remove_all(dir);
  }
  int32_t Exchange(uint8_t command, const std::string& data) {
    std::strcpy(buffer.data(), data.c_str());
    char* p = buffer.data();
    return EX_Exchange(h, 0, 1, command, &p);
  }
};

void BM_RoundTrip(benchmark::State& state) {
  Line line(0);
  for (auto _ : state)
    if (line.Exchange(0, "") != LW_OK) state.SkipWithError("exchange failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_ArchiveAt9600(benchmark::State& state) {
  constexpr unsigned kBaud = 9600;
  Line line(kBaud);
  // Bytes on the wire, both directions, for the length write and 1024 reads.
  std::size_t bytes = 0;
  auto count = [&](uint8_t command, const std::string& data) {
    std::string request;
    linkwire::CreateRequestParcel(0, 1, command, data, request);
    bytes += request.size();
  };
  for (auto _ : state) {
    bytes = 0;
    count(11, "264;0;1;32");
    // For the generic type a write's acknowledgement "$0" comes back as -1000.
    if (line.Exchange(11, "264;0;1;32") != LW_E_DEVICE_BASE) state.SkipWithError("length write failed");
    std::string ackCrc;
    linkwire::ChecksumText("!1;$0;", ackCrc);
    bytes += std::strlen("!1;$0;") + ackCrc.size() + 1;
    for (int n = 1; n <= 1024; ++n) {
      const std::string data = std::to_string((n - 1) * 32) + ";1;4";
      count(10, data);
      if (line.Exchange(10, data) != LW_OK) state.SkipWithError("record read failed");
      std::string crc;
      const std::string body = "!1;" + std::string(line.buffer.data()) + ";";
      linkwire::ChecksumText(body, crc);
      bytes += body.size() + crc.size() + 1;
    }
  }
  const double wire = static_cast<double>(bytes) * 10.0 / kBaud;
  state.counters["wire_bytes"] = static_cast<double>(bytes);
  state.counters["wire_s"] = wire;
  state.counters["records_per_s"] =
      benchmark::Counter(1024.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveAt9600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
