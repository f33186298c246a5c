// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250-sim: a virtual VKS-4250 published under a COM name, for demos
// and manual work with the workstation. Runs until SIGINT, SIGTERM or SIGHUP.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "cp1251.h"
#include "virtual_instrument.h"

namespace {

constexpr const char* kUsage =
    "Usage: vks4250-sim [options]\n"
    "Serves a virtual VKS-4250 on a pseudo-terminal published as a COM name.\n"
    "\n"
    "  --ports-dir DIR  directory for the COM link (default: $LINKWIRE_PORTS_DIR)\n"
    "  --com NAME       port name of the link (default: COM1)\n"
    "  --address N      instrument address 0..255 (default: 1)\n"
    "  --model CODE     model code answered to command 0 (default: 53)\n"
    "  --baud N         pace every byte as on a line at N baud (default: 0, off)\n"
    "  --quiet          print only the published link, not the requests\n"
    "  --help           this text\n"
    "\n"
    "Point the workstation at the same directory with LINKWIRE_PORTS_DIR.\n"
    "Stop with Ctrl+C (or SIGTERM, SIGHUP); the link is removed on exit.\n";

// Accepts only a whole base-10 number in [min, max]: "12x" fails because end stops at 'x', ""
// fails because end equals text, and an overflow fails through errno; on failure value is left
// untouched.
bool ParseNumber(const char* text, long min, long max, long& value) {
  char* end = nullptr;
  // strtol sets errno only on error, so it is cleared first to tell a real overflow from a stale
  // value.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

// Bytes as readable text: Windows-1251 shown as UTF-8, control bytes and
// the request start byte escaped.
std::string Readable(const std::string& bytes) {
  std::string out;
  std::string run;
  // Printable bytes gather in run and are converted in one call, so a run of Windows-1251 text
  // becomes UTF-8 together; each escape flushes the run first to keep the byte order.
  const auto flush = [&] {
    out += linkwire::Cp1251ToUtf8(run);
    run.clear();
  };
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      flush();
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F || b == 0xFF) {
      flush();
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    } else if (b == '\\' || b == '"') {
      flush();
      out += '\\';
      out += c;
    } else {
      run += c;
    }
  }
  flush();
  return out;
}

std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // The observer calls this from the instrument's serving thread, so the reentrant localtime_r is
  // used.
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms));
  return buf;
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed after every line so the log shows up at once even when stdout is a pipe or file.
  std::fflush(stdout);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vks4250-sim: %s\n\n%s", message.c_str(), kUsage);
  // Status 2 marks a command-line error; a line that fails to open or publish exits with 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string portsDir;
  if (const char* env = std::getenv("LINKWIRE_PORTS_DIR")) portsDir = env;
  std::string com = "COM1";
  std::string model = "53";
  long address = 1;
  long baud = 0;
  bool quiet = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last falls through to the unknown-or-incomplete
    // error.
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--ports-dir" && hasValue) {
      portsDir = argv[++i];
    } else if (arg == "--com" && hasValue) {
      com = argv[++i];
    } else if (arg == "--model" && hasValue) {
      model = argv[++i];
    } else if (arg == "--address" && hasValue) {
      // argv[++i] has already moved i to the value, so the message quotes the rejected value.
      if (!ParseNumber(argv[++i], 0, 255, address)) return UsageError("bad address: " + std::string(argv[i]));
    } else if (arg == "--baud" && hasValue) {
      // A baud of 0 leaves pacing off.
      if (!ParseNumber(argv[++i], 0, 4000000, baud)) return UsageError("bad baud rate: " + std::string(argv[i]));
    } else {
      return UsageError("unknown or incomplete option: " + arg);
    }
  }
  if (portsDir.empty()) return UsageError("no ports directory: give --ports-dir or set LINKWIRE_PORTS_DIR");

  // The signals are taken by sigwait below, never by a handler: every
  // thread started from here on inherits the blocked mask, and the stop
  // runs on this thread as an ordinary return. A closed terminal (SIGHUP)
  // stops it the same way.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vks4250::VirtualInstrument instrument;
  instrument.SetAddress(static_cast<int>(address));
  instrument.SetModelCode(model);
  instrument.SetPacing(static_cast<unsigned>(baud));
  if (!quiet)
    instrument.SetObserver([address](const vks4250::LoggedRequest& r, const std::string& answer) {
      // An empty answer is reported as going to another address when the request's address differs
      // from ours, otherwise as plain silence.
      const std::string outcome = !answer.empty()       ? "\"" + Readable(answer) + "\""
                                  : r.address != address ? "(another address: no answer)"
                                                         : "(no answer)";
      PrintLine(TimeStamp() + "  address " + std::to_string(r.address) + "  command " +
                std::to_string(r.command) + "  data \"" + Readable(r.data) + "\"  ->  " + outcome);
    });

  std::string error;
  // Publish needs the open line and slave path that Start creates, so the order matters; either
  // failure leaves its reason in error.
  if (!instrument.Start(&error) || !instrument.Publish(portsDir, com, &error)) {
    std::fprintf(stderr, "vks4250-sim: %s\n", error.c_str());
    return 1;
  }
  PrintLine(portsDir + "/" + com + " -> " + instrument.SlavePath());

  int received = 0;
  // Blocks this thread until SIGINT, SIGTERM or SIGHUP arrives; which one does not matter.
  sigwait(&signals, &received);
  instrument.Stop();  // the link now leads nowhere
  return 0;           // and the instrument's destructor removes it
}
