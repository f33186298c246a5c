// SPDX-License-Identifier: MIT
// Serial services of the operating system, as the port object needs them.
// Every function answers with a library result code or a plain outcome;
// none of them shows anything or throws.
#pragma once

#include <cstdint>
#include <string>

namespace linkwire::os {

using PortHandle = intptr_t;  // 0 means closed

// The device path behind a COM name ("COM1".."COM256"), empty when the
// machine has no such port (on Windows always the device name, which the
// system resolves when the port opens). See port_names_linux.cpp and
// port_names_win32.cpp for the rules of each system.
std::string ResolvePortName(const std::string& comName, int number);

// Opens a port exclusively: 0 and a handle, or -4 (missing), -5 (held by
// another opener or access denied), -6 (any other failure).
int32_t OpenPort(const std::string& comName, int number, PortHandle& handle);
// Whether a port exists: opened or refused for any reason but "not found".
bool PortExists(const std::string& comName, int number);
bool ClosePort(PortHandle handle);

// Raw 8N1 at the given rate: 0, -7 (reading the settings failed) or -8.
int32_t ApplyLineSettings(PortHandle handle, uint32_t baudRate);
// Clears the break state and discards both queues: 0 or -8.
int32_t ClearLine(PortHandle handle);

// Writes the bytes in one call: the count written, or -1 on failure.
long WriteBytes(PortHandle handle, const uint8_t* bytes, std::size_t count);
// Reads one byte waiting at most timeoutMs (0 = forever): 1 with a byte,
// 0 when the time passed, -1 when the read failed.
int ReadByte(PortHandle handle, uint16_t timeoutMs, uint8_t& byte);

// Sets the rate of an open port; a rate without a standard speed is set
// exactly where the driver takes it and otherwise to the nearest standard
// speed (baud_linux.cpp, baud_win32.cpp). Returns false when the device
// refuses the settings. `exact` tells whether the rate is exact.
bool SetBaud(PortHandle handle, uint32_t baudRate, bool* exact = nullptr);

#if defined(_WIN32)
// The HANDLE of an open port (serial_win32.cpp).
void* PortFile(PortHandle handle);
#endif

void SleepMs(unsigned ms);

}  // namespace linkwire::os
