// SPDX-License-Identifier: MIT
// Serial services on Linux: termios, flock and poll.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "linkwire.h"
#include "serial.h"

namespace linkwire::os {
namespace {

// The cases the callers know: not found, refused, anything else.
int ErrnoToCode(int error) {
  switch (error) {
    case ENOENT:
      return LW_E_PORT_MISSING;
    case EACCES:
    case EBUSY:
    case EWOULDBLOCK:
      return LW_E_PORT_BUSY;
    default:
      return LW_E_PORT_UNAVAILABLE;
  }
}

// Calls on modem lines and the break state that a pseudo-terminal does not
// support count as done.
bool Unsupported(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

bool LineIoctl(int fd, unsigned long request, int* arg) {
  return ioctl(fd, request, arg) == 0 || Unsupported(errno);
}

}  // namespace

int32_t OpenPort(const std::string& comName, int number, PortHandle& handle) {
  handle = 0;
  const std::string path = ResolvePortName(comName, number);
  if (path.empty()) return LW_E_PORT_MISSING;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ErrnoToCode(errno);
  // Exclusive use: flock refuses a second opener in any process, TIOCEXCL
  // keeps out openers that ignore flock (root passes TIOCEXCL, hence both).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? LW_E_PORT_BUSY : ErrnoToCode(error);
  }
  if (!isatty(fd)) {
    ::close(fd);
    return LW_E_PORT_UNAVAILABLE;
  }
  if (ioctl(fd, TIOCEXCL) != 0 && !Unsupported(errno)) {
    ::close(fd);
    return LW_E_PORT_UNAVAILABLE;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return LW_E_PORT_UNAVAILABLE;
  }
  handle = fd;
  return LW_OK;
}

bool PortExists(const std::string& comName, int number) {
  const std::string path = ResolvePortName(comName, number);
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return ErrnoToCode(error) != LW_E_PORT_MISSING;
}

bool ClosePort(PortHandle handle) {
  if (handle <= 0) return false;
  const int fd = static_cast<int>(handle);
  // The exclusive mode outlives this descriptor while anyone else holds the
  // terminal open; release it so that the next opening is not refused.
  ioctl(fd, TIOCNXCL);
  return ::close(fd) == 0;
}

int32_t ApplyLineSettings(PortHandle handle, uint32_t baudRate) {
  const int fd = static_cast<int>(handle);
  termios t{};
  if (tcgetattr(fd, &t) != 0) return LW_E_GET_SETTINGS;
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | PARMRK | IGNBRK);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return LW_E_SET_SETTINGS;
  if (!SetBaud(fd, baudRate)) return LW_E_SET_SETTINGS;
  int rts = TIOCM_RTS;
  int dtr = TIOCM_DTR;
  if (!LineIoctl(fd, TIOCMBIS, &rts) || !LineIoctl(fd, TIOCMBIC, &dtr)) return LW_E_SET_SETTINGS;
  return LW_OK;
}

int32_t ClearLine(PortHandle handle) {
  const int fd = static_cast<int>(handle);
  if (ioctl(fd, TIOCCBRK) != 0 && !Unsupported(errno)) return LW_E_SET_SETTINGS;
  if (tcflush(fd, TCOFLUSH) != 0 && !Unsupported(errno)) return LW_E_SET_SETTINGS;
  if (tcflush(fd, TCIFLUSH) != 0 && !Unsupported(errno)) return LW_E_SET_SETTINGS;
  return LW_OK;
}

long WriteBytes(PortHandle handle, const uint8_t* bytes, std::size_t count) {
  if (handle <= 0) return -1;
  ssize_t n;
  do {
    n = ::write(static_cast<int>(handle), bytes, count);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

int ReadByte(PortHandle handle, uint16_t timeoutMs, uint8_t& byte) {
  if (handle <= 0) return -1;
  const int fd = static_cast<int>(handle);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int wait = -1;
    if (timeoutMs != 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return 1;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return -1;  // end of file or a failing read: the line is gone
  }
}

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace linkwire::os
