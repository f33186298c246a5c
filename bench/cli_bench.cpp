// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 archive as an operator runs it, a child process against the
// virtual instrument: the whole archive with the line paced at 9600 baud,
// against the time its bytes need on the wire, and without pacing. A
// program that prints its figures.
// Usage: cli_bench [--quick]   (--quick: no paced reading)
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linkwire.h"
#include "virtual_instrument.h"

extern char** environ;

namespace {

constexpr unsigned kBaud = 9600;
constexpr int kRecords = 1024;

// The bytes of one request and its answer on the wire.
std::size_t WireBytes(uint8_t command, const std::string& data, const std::string& answer) {
  std::vector<char> parcel(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = parcel.data();
  EX_CreateRequestParcel(0, 1, command, data.c_str(), &p);
  const std::size_t request = std::strlen(parcel.data());
  const std::string body = "!1;" + answer + ";";
  EX_ASCIICRCWord(body.c_str(), &p);
  return request + body.size() + std::strlen(parcel.data()) + 1;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// One whole reading into `file`: the seconds it took, or a negative number
// when the tool failed or the file is not the whole archive.
double ReadArchive(const std::string& file) {
  // The reading alone, on the wire's requests; the operator's history is not
  // the benchmark's to fill.
  std::vector<std::string> args = {VKS4250_TOOL, "archive", "--port", "COM1", "--no-history", "--csv", file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::ifstream in(file);
  const long lines = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  return lines == kRecords + 1 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  char pattern[] = "/tmp/vks-cli-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  setenv("LINKWIRE_PORTS_DIR", dir.c_str(), 1);
  int result = 0;
  {
    vks4250::VirtualInstrument sim;
    if (!sim.Start() || !sim.Publish(dir, "COM1")) {
      std::fprintf(stderr, "the virtual instrument did not start\n");
      std::filesystem::remove_all(dir);
      return 1;
    }
    std::size_t bytes = WireBytes(11, "264;0;1;32", "$0");
    for (int n = 1; n <= kRecords; ++n)
      bytes += WireBytes(10, std::to_string((n - 1) * 32) + ";1;4", Hex(sim.ArchiveRecord(n)));
    const double wire = static_cast<double>(bytes) * 10.0 / kBaud;
    const std::string file = dir + "/archive.csv";

    std::vector<double> unpaced;
    for (int run = 0; run < 7 && result == 0; ++run) {
      unpaced.push_back(ReadArchive(file));
      if (unpaced.back() < 0) result = 1;
    }
    if (result == 0) {
      std::sort(unpaced.begin(), unpaced.end());
      std::printf("vks4250 archive, 1024 records, no pacing: %.3f s median, %.3f s max of %zu runs (target < 1 s)\n",
                  unpaced[unpaced.size() / 2], unpaced.back(), unpaced.size());
    }
    if (result == 0 && !quick) {
      sim.SetPacing(kBaud);
      const double paced = ReadArchive(file);
      sim.SetPacing(0);
      if (paced < 0) {
        result = 1;
      } else {
        std::printf("vks4250 archive at %u baud: %zu bytes on the wire = %.2f s\n", kBaud, bytes, wire);
        std::printf("  the whole run (start to exit): %.2f s = %.4f x the wire time (target <= 1.01)\n", paced,
                    paced / wire);
      }
    }
    if (result != 0) std::fprintf(stderr, "the tool failed or wrote no whole archive\n");
  }
  std::filesystem::remove_all(dir);
  return result;
}
