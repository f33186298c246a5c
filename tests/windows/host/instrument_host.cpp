// SPDX-License-Identifier: GPL-3.0-or-later
// instrument_host: the virtual instrument for Windows programs run under
// Wine. It serves a pseudo-terminal published as DIR/NAME (which the Wine
// prefix maps to a COM port), runs each program in turn, and answers the
// requests a program writes to its standard output as lines
//
//   @instrument <request> [arguments]      (byte strings in hex)
//
// with one line "ok [result]" or "error <reason>" on the program's standard
// input; every other line of the program's output is passed on. The
// instrument is reset before each program. A program that runs longer than
// the time-out is stopped with its process group. After the last program
// the --finally command runs while the line is still open (it stops the
// Wine server, which would otherwise take the line's hang-up).
//
// Exit: 0 when every program exited with 0, 1 otherwise, 2 on bad use or
// when the instrument cannot start.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "virtual_instrument.h"

namespace {

using Clock = std::chrono::steady_clock;

// "-" is the empty string.
std::string FromHex(const std::string& hex, bool& ok) {
  std::string bytes;
  ok = hex.size() % 2 == 0 || hex == "-";
  if (hex == "-") return bytes;
  for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long b = std::strtol(pair.c_str(), &end, 16);
    ok = end == pair.c_str() + 2;
    bytes += static_cast<char>(b);
  }
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex.empty() ? "-" : hex;
}

// The instrument and the requests it has seen, counted for "await".
class Host {
 public:
  bool Start(const std::string& portsDir, const std::string& com, std::string& error) {
    sim_.SetObserver([this](const vks4250::LoggedRequest&, const std::string&) {
      std::lock_guard lock(mutex_);
      ++seen_;
      changed_.notify_all();
    });
    return sim_.Start(&error) && sim_.Publish(portsDir, com, &error);
  }

  void Reset() {
    sim_.SetSilent(false);
    sim_.SetNoise("");
    sim_.SetBadChecksum(false);
    sim_.SetAnswerAddress(-1);
    sim_.SetCutAnswer(false);
    sim_.ClearOverrides();
    sim_.SetModelCode("53");
    sim_.SetAddress(1);
    sim_.SetPacing(0);
    sim_.SetAnswerDelay(std::chrono::milliseconds(0));
    if (!sim_.Running()) sim_.Reopen();
    sim_.ClearRequests();
    std::lock_guard lock(mutex_);
    seen_ = 0;
  }

  // One request line (without "@instrument "): the reply line.
  std::string Handle(const std::string& line, Clock::time_point deadline) {
    std::istringstream in(line);
    std::string what, a, b, c;
    in >> what >> a >> b >> c;
    bool ok = true;
    const auto number = [&](const std::string& s) { return std::atoi(s.c_str()); };
    if (what == "reset") {
      Reset();
    } else if (what == "silent") {
      sim_.SetSilent(a == "1");
    } else if (what == "noise") {
      sim_.SetNoise(FromHex(a, ok));
    } else if (what == "bad-checksum") {
      sim_.SetBadChecksum(a == "1");
    } else if (what == "answer-address") {
      sim_.SetAnswerAddress(number(a));
    } else if (what == "cut") {
      sim_.SetCutAnswer(a == "1");
    } else if (what == "model") {
      sim_.SetModelCode(FromHex(a, ok));
    } else if (what == "address") {
      sim_.SetAddress(number(a));
    } else if (what == "override") {
      bool prefixOk = true;
      const std::string prefix = FromHex(b, prefixOk);
      sim_.AddOverride(number(a), prefix, FromHex(c, ok));
      ok = ok && prefixOk;
    } else if (what == "clear-overrides") {
      sim_.ClearOverrides();
    } else if (what == "raw") {
      sim_.SetRawAnswer(FromHex(a, ok));
    } else if (what == "close-line") {
      sim_.CloseLine();
    } else if (what == "requests") {
      return "ok " + std::to_string(sim_.Requests().size());
    } else if (what == "request") {
      const auto requests = sim_.Requests();
      const auto i = static_cast<std::size_t>(number(a));
      if (i >= requests.size()) return "error no request " + a;
      const auto& r = requests[i];
      return "ok " + std::to_string(r.address) + " " + std::to_string(r.command) + " " +
             ToHex(r.data);
    } else if (what == "await") {
      // Answered once the instrument has received that many requests.
      const int count = number(a);
      std::unique_lock lock(mutex_);
      if (!changed_.wait_until(lock, deadline, [&] { return seen_ >= count; }))
        return "error only " + std::to_string(seen_) + " requests came";
    } else {
      return "error unknown request " + what;
    }
    return ok ? "ok" : "error bad hex";
  }

 private:
  vks4250::VirtualInstrument sim_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int seen_ = 0;
};

// Runs one program; true when it exited with 0 within the time-out.
bool Run(Host& host, const std::string& command, std::chrono::seconds timeout) {
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  // Everything the child needs is made before the fork: the instrument's
  // thread runs on, so the child calls nothing that might take a lock.
  std::string shell = "exec " + command;
  char sh[] = "sh", dashC[] = "-c";
  char* const args[] = {sh, dashC, shell.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    execve("/bin/sh", args, environ);
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  if (pid < 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return false;
  }
  setpgid(pid, pid);
  // The program's end is an event of its own: a daemon it started (the Wine
  // server) may hold its output open for longer.
  const int exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  fcntl(fromChild[0], F_SETFL, O_NONBLOCK);

  const auto deadline = Clock::now() + timeout;
  std::string pending;
  bool exited = false, timedOut = false;
  const auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fromChild[0], buf, sizeof buf)) > 0)
      pending.append(buf, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      static const std::string kRequest = "@instrument ";
      if (line.rfind(kRequest, 0) == 0) {
        const std::string reply = host.Handle(line.substr(kRequest.size()), deadline) + "\n";
        // A program that is gone reads no reply; its end shows as its exit.
        [[maybe_unused]] const ssize_t sent = write(toChild[1], reply.data(), reply.size());
      } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
      }
    }
    std::fflush(stdout);
    return n == 0;  // end of the output
  };
  bool outputOpen = true;
  while (!exited) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    int output = -1, end = -1;
    if (outputOpen) {
      output = static_cast<int>(count);
      fds[count++] = {fromChild[0], POLLIN, 0};
    }
    if (exitFd >= 0) {
      end = static_cast<int>(count);
      fds[count++] = {exitFd, POLLIN, 0};
    }
    if (count == 0) break;  // no way to see the end but waiting for it
    if (poll(fds, count, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (output >= 0 && fds[output].revents && drain()) outputOpen = false;
    if (end >= 0 && fds[end].revents) exited = true;
  }
  if (timedOut) {
    std::fprintf(stderr, "instrument_host: %s ran longer than %lld s; stopped\n", command.c_str(),
                 static_cast<long long>(timeout.count()));
    kill(-pid, SIGKILL);
  }
  drain();
  if (!pending.empty()) std::printf("%s\n", pending.c_str());
  int status = 0;
  waitpid(pid, &status, 0);
  if (exitFd >= 0) close(exitFd);
  close(toChild[1]);
  close(fromChild[0]);
  const bool passed = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!passed && !timedOut)
    std::fprintf(stderr, "instrument_host: %s failed (%s %d)\n", command.c_str(),
                 WIFEXITED(status) ? "exit code" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  return passed;
}

int Usage() {
  std::fputs(
      "Usage: instrument_host --ports-dir DIR [--com NAME] [--timeout SECONDS]\n"
      "                       [--finally COMMAND] -- COMMAND...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string portsDir, com = "COM1", finally;
  long timeout = 120;
  std::vector<std::string> commands;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "--ports-dir")
      portsDir = argv[++i];
    else if (arg == "--com")
      com = argv[++i];
    else if (arg == "--timeout")
      timeout = std::atol(argv[++i]);
    else if (arg == "--finally")
      finally = argv[++i];
    else
      return Usage();
  }
  for (; i < argc; ++i) commands.emplace_back(argv[i]);
  if (portsDir.empty() || commands.empty() || timeout <= 0) return Usage();
  signal(SIGPIPE, SIG_IGN);

  Host host;
  std::string error;
  if (!host.Start(portsDir, com, error)) {
    std::fprintf(stderr, "instrument_host: %s\n", error.c_str());
    return 2;
  }
  int failed = 0;
  for (const auto& command : commands) {
    host.Reset();
    if (!Run(host, command, std::chrono::seconds(timeout))) ++failed;
  }
  if (!finally.empty() && std::system(finally.c_str()) != 0)
    std::fprintf(stderr, "instrument_host: %s failed\n", finally.c_str());
  std::printf("instrument_host: %zu programs, %d failed\n", commands.size(), failed);
  return failed == 0 ? 0 : 1;
}
