// SPDX-License-Identifier: MIT
// Serial services on Windows: CreateFile on \\.\COMn, the DCB and
// COMMTIMEOUTS.
#include <windows.h>

#include <memory>

#include "linkwire.h"
#include "serial.h"

namespace linkwire::os {
namespace {

// An open port: its file, and the read time-out its COMMTIMEOUTS hold, so
// that they are set again only when the time-out changes.
struct Port {
  HANDLE file = INVALID_HANDLE_VALUE;
  long readTimeout = -1;  // none set yet
};

Port* FromHandle(PortHandle handle) { return reinterpret_cast<Port*>(handle); }

// The cases the callers know: not found, refused, anything else.
int32_t ErrorToCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return LW_E_PORT_MISSING;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return LW_E_PORT_BUSY;
    default:
      return LW_E_PORT_UNAVAILABLE;
  }
}

// Calls on modem lines and the break state that a port without them does
// not support count as done (Wine answers them on a pseudo-terminal with
// ERROR_NOT_SUPPORTED).
bool Unsupported(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_INVALID_PARAMETER;
}

bool LineCall(BOOL done) { return done || Unsupported(GetLastError()); }

// A read of one byte returns after timeoutMs without it; all zeros wait for
// the byte however long it takes, as a time-out of 0 asks. No write
// time-out: a write returns when every byte is out. The driver keeps the
// time-outs of the port's last user, so they are set at every opening.
bool SetTimeouts(Port& port, uint16_t timeoutMs) {
  COMMTIMEOUTS t{};
  t.ReadTotalTimeoutConstant = timeoutMs;
  if (!SetCommTimeouts(port.file, &t)) return false;
  port.readTimeout = timeoutMs;
  return true;
}

// Opened for reading and writing and shared with nobody: Windows' serial
// drivers refuse a second opener, in this process or another (Wine does
// not).
HANDLE OpenDevice(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void* PortFile(PortHandle handle) {
  const Port* port = FromHandle(handle);
  return port ? port->file : INVALID_HANDLE_VALUE;
}

int32_t OpenPort(const std::string& comName, int number, PortHandle& handle) {
  handle = 0;
  const std::string path = ResolvePortName(comName, number);
  if (path.empty()) return LW_E_PORT_MISSING;
  auto port = std::make_unique<Port>();  // before the device, so that nothing leaks
  port->file = OpenDevice(path);
  if (port->file == INVALID_HANDLE_VALUE) return ErrorToCode(GetLastError());
  // A serial port has a DCB; a file or another device behind the name has not.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetFileType(port->file) != FILE_TYPE_CHAR || !GetCommState(port->file, &dcb)) {
    CloseHandle(port->file);
    return LW_E_PORT_UNAVAILABLE;
  }
  handle = reinterpret_cast<PortHandle>(port.release());
  return LW_OK;
}

bool ClosePort(PortHandle handle) {
  if (handle == 0) return false;
  const std::unique_ptr<Port> port(FromHandle(handle));
  return CloseHandle(port->file) != 0;
}

int32_t ApplyLineSettings(PortHandle handle, uint32_t baudRate) {
  const HANDLE file = PortFile(handle);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(file, &dcb)) return LW_E_GET_SETTINGS;
  // Raw 8N1: no parity, no flow control in either direction, no character
  // replaced or dropped, errors do not stop the port; RTS on, DTR off.
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  if (!SetCommState(file, &dcb)) return LW_E_SET_SETTINGS;
  if (!SetBaud(handle, baudRate)) return LW_E_SET_SETTINGS;
  Port& port = *FromHandle(handle);
  if (!SetTimeouts(port, port.readTimeout < 0 ? 0 : static_cast<uint16_t>(port.readTimeout)))
    return LW_E_SET_SETTINGS;
  if (!LineCall(EscapeCommFunction(file, SETRTS)) || !LineCall(EscapeCommFunction(file, CLRDTR)))
    return LW_E_SET_SETTINGS;
  return LW_OK;
}

int32_t ClearLine(PortHandle handle) {
  const HANDLE file = PortFile(handle);
  if (!LineCall(ClearCommBreak(file))) return LW_E_SET_SETTINGS;
  if (!LineCall(PurgeComm(file, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)))
    return LW_E_SET_SETTINGS;
  return LW_OK;
}

long WriteBytes(PortHandle handle, const uint8_t* bytes, std::size_t count) {
  if (handle == 0) return -1;
  DWORD written = 0;
  if (!WriteFile(PortFile(handle), bytes, static_cast<DWORD>(count), &written, nullptr)) return -1;
  return static_cast<long>(written);
}

int ReadByte(PortHandle handle, uint16_t timeoutMs, uint8_t& byte) {
  Port* port = FromHandle(handle);
  if (!port) return -1;
  if (port->readTimeout != timeoutMs && !SetTimeouts(*port, timeoutMs)) return -1;
  DWORD n = 0;
  if (!ReadFile(port->file, &byte, 1, &n, nullptr)) return -1;  // the line is gone
  return n == 1 ? 1 : 0;
}

void SleepMs(unsigned ms) { Sleep(ms); }

}  // namespace linkwire::os
