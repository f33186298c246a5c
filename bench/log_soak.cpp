// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 log against the virtual instrument, a child process as a service
// runs it, with its figures: the measurement journal's cost per row (in
// this process, the local file), the logger's rows per second without
// pacing and at 9600 baud against the time its bytes need on the wire, then
// a long run without pacing with the logger's memory, descriptors and
// threads at its start and at its end. Not part of CI.
// Usage: log_soak [ROWS]   (the long run's rows; 1,000,000 unless said)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/measurement_journal.h"
#include "linkwire.h"
#include "virtual_instrument.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kBaud = 9600;

// The bytes of one request and its answer on the wire.
std::size_t WireBytes(const vks4250::LoggedRequest& request, const std::string& answer) {
  std::vector<char> parcel(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = parcel.data();
  EX_CreateRequestParcel(0, static_cast<uint8_t>(request.address), static_cast<uint8_t>(request.command),
                         request.data.empty() ? "" : (request.data + ";").c_str(), &p);
  return std::strlen(parcel.data()) + answer.size();
}

// The rows of the logger as the instrument sees them: a row ends with the
// reading of channel 2; its time and the bytes on the wire since the first.
struct TRowClock {
  std::mutex lock;
  std::atomic<long long> rows{0};
  std::size_t bytes = 0;  // from the first row's end on
  Clock::time_point first, last;
  void Watch(vks4250::VirtualInstrument& sim) {
    sim.SetObserver([this](const vks4250::LoggedRequest& r, const std::string& answer) {
      std::lock_guard<std::mutex> guard(lock);
      if (rows > 0) bytes += WireBytes(r, answer);
      if (r.command == 1 && r.data == "2") {
        last = Clock::now();
        if (rows++ == 0) first = last;
      }
    });
  }
  // Seconds a row from the first row's end to the last's, and wire seconds a row.
  void Rate(double* seconds, double* wire) {
    std::lock_guard<std::mutex> guard(lock);
    const long long n = rows - 1;
    *seconds = std::chrono::duration<double>(last - first).count() / static_cast<double>(n);
    *wire = static_cast<double>(bytes) * 10.0 / kBaud / static_cast<double>(n);
  }
};

pid_t StartLogger(const std::string& dir) {
  std::vector<std::string> args = {VKS4250_TOOL, "log", "--port", "COM1", "--interval", "0"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir + "/log.err").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool StopLogger(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WaitRows(const TRowClock& clock, long long n) {
  while (clock.rows < n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The logger's resident memory, its peak, descriptors and threads.
void Resources(pid_t pid, const char* when, long long rows) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, rss, hwm, threads;
  while (std::getline(status, line)) {
    const auto value = [&](const char* key) { return line.rfind(key, 0) == 0 ? line.substr(std::strlen(key)) : std::string(); };
    if (auto v = value("VmRSS:"); !v.empty()) rss = v;
    if (auto v = value("VmHWM:"); !v.empty()) hwm = v;
    if (auto v = value("Threads:"); !v.empty()) threads = v;
  }
  long descriptors = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++descriptors;
  const auto trim = [](std::string s) { return s.erase(0, s.find_first_not_of(" \t")); };
  std::printf("  %-6s %9lld rows: memory %s (peak %s), descriptors %ld, threads %s\n", when, rows, trim(rss).c_str(),
              trim(hwm).c_str(), descriptors, trim(threads).c_str());
}

// The journal alone: rows appended as the logger appends them, committed
// once a second, then a commit after every row (a logger of a row a second
// or slower).
void JournalCost(const std::string& dir) {
  History::TMeasurementJournal journal;
  if (!journal.Open(History::FileLocation(QString::fromStdString(dir + "/journal.sqlite")))) return;
  History::TRun run;
  run.port = QStringLiteral("COM1");
  run.channels[0].measured = run.channels[1].measured = true;
  journal.Begin(&run);
  constexpr int kRows = 300000;
  History::TRunRow row;
  row.taken = QDateTime::currentDateTimeUtc();
  const auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    row.values = {22.5 + i * 1e-4, -3.25};
    journal.Append(row);
  }
  journal.Flush();
  const double batched = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRows;
  constexpr int kCommits = 300;
  const auto single = Clock::now();
  for (int i = 0; i < kCommits; ++i) {
    journal.Append(row);
    journal.Flush();
  }
  const double each = std::chrono::duration<double, std::micro>(Clock::now() - single).count() / kCommits;
  journal.End(History::TRunEnd::Stopped);
  std::printf("journal (local file, WAL, FULL sync): %.2f us a row committed once a second (%d rows); "
              "%.0f us a row committed alone (%d rows)\n",
              batched, kRows, each, kCommits);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const long long soakRows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  char pattern[] = "/tmp/vks-log-soak-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  setenv("LINKWIRE_PORTS_DIR", dir.c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  int result = 0;
  JournalCost(dir);
  {
    vks4250::VirtualInstrument sim;
    if (!sim.Start() || !sim.Publish(dir, "COM1")) {
      std::fprintf(stderr, "the virtual instrument did not start\n");
      std::filesystem::remove_all(dir);
      return 1;
    }
    double seconds = 0, wire = 0;
    // At 9600 baud against the wire.
    {
      TRowClock clock;
      clock.Watch(sim);
      sim.SetPacing(kBaud);
      const pid_t logger = StartLogger(dir);
      WaitRows(clock, 101);
      clock.Rate(&seconds, &wire);
      if (!StopLogger(logger)) result = 1;
      sim.SetPacing(0);
      std::printf("vks4250 log at %u baud, both channels, no pause: %.1f rows/s; a row %.2f ms, its bytes on the "
                  "wire %.2f ms = %.4f x the wire time (100 rows)\n",
                  kBaud, 1.0 / seconds, seconds * 1e3, wire * 1e3, seconds / wire);
    }
    // Unpaced, then the long run.
    TRowClock clock;
    clock.Watch(sim);
    const pid_t logger = StartLogger(dir);
    WaitRows(clock, 1001);
    Resources(logger, "start", clock.rows);
    WaitRows(clock, 20001);
    clock.Rate(&seconds, &wire);
    std::printf("vks4250 log without pacing: %.0f rows/s (a row %.1f us; 20,000 rows)\n", 1.0 / seconds, seconds * 1e6);
    // Ten steps: the memory levels off where SQLite's page cache is full.
    for (long long step = 1; step < 10; ++step) {
      WaitRows(clock, soakRows * step / 10);
      Resources(logger, "", clock.rows);
    }
    WaitRows(clock, soakRows);
    Resources(logger, "end", clock.rows);
    clock.Rate(&seconds, &wire);
    std::printf("  %lld rows at %.0f rows/s\n", static_cast<long long>(clock.rows), 1.0 / seconds);
    if (!StopLogger(logger)) result = 1;
    sim.SetObserver({});
  }
  // The journal holds every row of the long run, closed as stopped.
  History::TMeasurementJournal journal;
  QList<History::TRun> runs;
  if (journal.Open(History::FileLocation(QString::fromStdString(dir + "/VKS4250ARM/history.sqlite"))) &&
      journal.Runs({}, {}, &runs) && runs.size() == 2) {
    std::printf("  journal: %lld rows in the long run, %s\n", runs[0].rows, qPrintable(History::RunEndText(runs[0].end)));
    if (runs[0].rows < soakRows || runs[0].end != History::TRunEnd::Stopped) result = 1;
  } else {
    std::fprintf(stderr, "the journal could not be read back: %s\n", qPrintable(journal.ErrorText()));
    result = 1;
  }
  journal.Close();
  if (result != 0) std::fprintf(stderr, "the logger failed: see %s/log.err\n", dir.c_str());
  else std::filesystem::remove_all(dir);
  return result;
}
