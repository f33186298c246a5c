// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual instrument's line: a pseudo-terminal whose slave the port
// object opens, the thread that serves its master, and the links that
// publish the slave under a COM name.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "instrument_impl.h"

namespace vks4250 {
namespace {

using std::chrono::steady_clock;

constexpr int kPollMs = 50;                // how long a stop request may wait
constexpr std::size_t kLongestParcel = 1024;  // a longer request is garbage
constexpr char kUnplugged[] = ".unplugged";  // added to an unplugged link's target

std::chrono::nanoseconds WireTime(std::size_t bytes, unsigned baud) {
  // 10 bits a byte: start, 8 data bits, stop.
  return std::chrono::nanoseconds(static_cast<long long>(bytes) * 10 * 1'000'000'000LL / baud);
}

void Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
}

// Points `path` at `target`, replacing what was there in one step.
bool PointLink(const std::string& path, const std::string& target, std::string* error) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".new." + std::to_string(getpid()) + "." +
                           std::to_string(counter.fetch_add(1));
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) {
    Fail(error, "symlink " + temp);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Fail(error, "rename " + path);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string LinkTarget(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

bool VirtualInstrument::Impl::OpenLine(std::string* error) {
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0) {
    Fail(error, "posix_openpt");
    return false;
  }
  char name[256] = {};
  int s = -1;
  termios t{};
  bool ok = false;
  if (::fcntl(m, F_SETFD, FD_CLOEXEC) != 0)
    Fail(error, "fcntl");
  else if (::grantpt(m) != 0 || ::unlockpt(m) != 0)
    Fail(error, "grantpt/unlockpt");
  else if (::ptsname_r(m, name, sizeof name) != 0)
    Fail(error, "ptsname");
  else if ((s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
    Fail(error, std::string("open ") + name);
  // Raw mode: no echo, and a carriage return stays a carriage return.
  else if (::tcgetattr(s, &t) != 0 || (::cfmakeraw(&t), ::tcsetattr(s, TCSANOW, &t)) != 0)
    Fail(error, "raw mode");
  else if (::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK) != 0)
    Fail(error, "fcntl");
  else
    ok = true;
  if (!ok) {
    if (s >= 0) ::close(s);
    ::close(m);
    return false;
  }
  master = m;
  slave = s;
  {
    std::lock_guard lock(mu);
    slavePath = name;
  }
  {
    std::lock_guard lock(wakeMu);
    stopping = false;
  }
  serving = true;
  server = std::thread(&Impl::Serve, this);
  return true;
}

void VirtualInstrument::Impl::Unplug() {
  std::lock_guard lock(linksMu);
  for (auto& link : links) {
    // Unplugged already (a line shut twice: a stop, then the destructor):
    // the recorded target must stay the one the link holds, or the
    // destructor would take the link for someone else's and leave it.
    if (link.target.ends_with(kUnplugged)) continue;
    if (LinkTarget(link.path) != link.target) continue;  // published anew by someone else
    // A name under the closed terminal's that no terminal ever has.
    const std::string nowhere = link.target + kUnplugged;
    if (PointLink(link.path, nowhere, nullptr)) link.target = nowhere;
  }
}

void VirtualInstrument::Impl::ShutLine() {
  Unplug();
  if (server.joinable()) {
    {
      std::lock_guard lock(wakeMu);
      stopping = true;
    }
    wake.notify_all();
    server.join();
  }
  // A cut line has closed them already.
  if (const int s = slave.exchange(-1); s >= 0) ::close(s);
  if (const int m = master.exchange(-1); m >= 0) ::close(m);
}

bool VirtualInstrument::Impl::Pause(detail::SteadyTime until) {
  std::unique_lock lock(wakeMu);
  return !wake.wait_until(lock, until, [this] { return stopping; });
}

void VirtualInstrument::Impl::Serve() {
  std::string parcel;
  bool collecting = false;
  char buf[256];
  while (Pause(steady_clock::now())) {
    pollfd p{master.load(), POLLIN, 0};
    const int r = ::poll(&p, 1, kPollMs);
    if (r == 0 || (r < 0 && errno == EINTR)) continue;
    const auto idle = [this] { Pause(steady_clock::now() + std::chrono::milliseconds(kPollMs)); };
    // Woken without anything to read (a hang-up, an error): do not spin.
    if (r < 0 || !(p.revents & POLLIN)) {
      idle();
      continue;
    }
    const ssize_t n = ::read(master.load(), buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      idle();
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      // A parcel starts at 0xFF (or at ":" when the 0xFF was lost); bytes
      // outside a parcel are line noise.
      if (c == '\xFF' || (!collecting && c == ':')) {
        parcel.assign(1, c);
        collecting = true;
        continue;
      }
      if (!collecting) continue;
      parcel += c;
      if (c == '\r') {
        collecting = false;
        if (Respond(parcel)) {
          CutLine();
          return;
        }
      } else if (parcel.size() > kLongestParcel) {
        collecting = false;
      }
    }
  }
}

bool VirtualInstrument::Impl::Respond(const std::string& parcel) {
  LoggedRequest request;
  bool parsed = false, closeLine = false;
  const std::string answer = Handle(parcel, request, parsed, closeLine);
  if (!parsed) return false;
  unsigned pacing = 0;
  std::chrono::milliseconds delay{0};
  Observer notify;
  {
    std::lock_guard lock(mu);
    pacing = baud;
    delay = answerDelay;
    notify = observer;
  }
  // The request took its wire time to arrive.
  if (pacing && !Pause(steady_clock::now() + WireTime(parcel.size(), pacing))) return false;
  // The observer runs before the answer leaves: what it does (a stop asked
  // of the program, a fault set) is in place before the port can read the
  // answer and send its next request.
  if (notify) notify(request, answer);
  if (!answer.empty()) {
    if (delay.count() > 0 && !Pause(steady_clock::now() + delay)) return false;
    Send(answer, pacing);
  }
  return closeLine;
}

void VirtualInstrument::Impl::CutLine() {
  // Closing the master flushes what the slave has not delivered, so the
  // answer just sent must have been read first. Polling the slave also
  // moves bytes still on their way into its queue.
  const auto giveUp = steady_clock::now() + std::chrono::seconds(1);
  while (steady_clock::now() < giveUp) {
    pollfd p{slave.load(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    if (!Pause(steady_clock::now() + std::chrono::milliseconds(2))) break;
  }
  // The names unplugged, and not running any more, before the port can see
  // the line gone.
  Unplug();
  serving = false;
  if (const int s = slave.exchange(-1); s >= 0) ::close(s);
  if (const int m = master.exchange(-1); m >= 0) ::close(m);
}

void VirtualInstrument::Impl::Send(const std::string& bytes, unsigned pacingBaud) {
  auto due = steady_clock::now();
  std::size_t sent = 0;
  int stalls = 0;
  while (sent < bytes.size()) {
    std::size_t chunk = bytes.size() - sent;
    if (pacingBaud) {  // byte by byte, each after its wire time
      chunk = 1;
      due += WireTime(1, pacingBaud);
      if (!Pause(due)) return;
    }
    const ssize_t n = ::write(master.load(), bytes.data() + sent, chunk);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      stalls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nobody reads the slave and its queue is full: wait a little, then
    // drop the rest as a real line would.
    if (n < 0 && errno == EAGAIN && ++stalls < 20) {
      pollfd p{master.load(), POLLOUT, 0};
      ::poll(&p, 1, kPollMs);
      if (!Pause(steady_clock::now())) return;
      continue;
    }
    return;
  }
}

bool VirtualInstrument::Start(std::string* error) {
  std::lock_guard lock(impl_->lifeMu);
  if (impl_->server.joinable() && impl_->serving) return true;
  impl_->ShutLine();  // what a cut line left
  return impl_->OpenLine(error);
}

void VirtualInstrument::Stop() {
  std::lock_guard lock(impl_->lifeMu);
  impl_->ShutLine();
}

void VirtualInstrument::CloseLine() {
  std::lock_guard lock(impl_->lifeMu);
  impl_->ShutLine();
}

bool VirtualInstrument::Reopen(std::string* error) {
  std::lock_guard lock(impl_->lifeMu);
  impl_->ShutLine();
  if (!impl_->OpenLine(error)) return false;
  const std::string target = SlavePath();
  std::lock_guard linksLock(impl_->linksMu);
  for (auto& link : impl_->links) {
    if (!PointLink(link.path, target, error)) return false;
    link.target = target;
  }
  return true;
}

bool VirtualInstrument::Running() const {
  std::lock_guard lock(impl_->lifeMu);
  return impl_->server.joinable() && impl_->serving;
}

std::string VirtualInstrument::SlavePath() const {
  std::lock_guard lock(impl_->mu);
  return impl_->slavePath;
}

bool VirtualInstrument::Publish(const std::string& portsDir, const std::string& comName,
                                std::string* error) {
  std::lock_guard lock(impl_->lifeMu);
  const std::string target = SlavePath();
  if (target.empty() || impl_->master < 0) {
    if (error) *error = "the instrument's line is not open";
    return false;
  }
  if (comName.empty() || comName.find('/') != std::string::npos) {
    if (error) *error = "bad port name: " + comName;
    return false;
  }
  if (::mkdir(portsDir.c_str(), 0755) != 0 && errno != EEXIST) {
    Fail(error, "mkdir " + portsDir);
    return false;
  }
  const std::string path = portsDir + "/" + comName;
  if (!PointLink(path, target, error)) return false;
  std::lock_guard linksLock(impl_->linksMu);
  for (auto& link : impl_->links)
    if (link.path == path) {
      link.target = target;
      return true;
    }
  impl_->links.push_back({path, target});
  return true;
}

VirtualInstrument::~VirtualInstrument() {
  std::lock_guard lock(impl_->lifeMu);
  impl_->ShutLine();
  // Remove only the links that still point where this instrument put them.
  std::lock_guard linksLock(impl_->linksMu);
  for (const auto& link : impl_->links)
    if (LinkTarget(link.path) == link.target) ::unlink(link.path.c_str());
}

}  // namespace vks4250
