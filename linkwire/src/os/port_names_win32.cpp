// SPDX-License-Identifier: MIT
// How COM names map to devices on Windows.
//
// 1. A name opens as the device \\.\COMn, which Windows resolves itself.
// 2. The ports that exist are those of the system's serial device map
//    (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value a port, whose data is its
//    COM name), held by a program or not; the search lists them in the
//    order of their numbers like every other name.
#include <windows.h>

#include <cctype>
#include <string>

#include "serial.h"

namespace linkwire::os {
namespace {

bool SameName(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return a[i] == '\0' && i == b.size();
}

}  // namespace

std::string ResolvePortName(const std::string& comName, int /*number*/) {
  return "\\\\.\\" + comName;
}

bool PortExists(const std::string& comName, int /*number*/) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return false;
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    char valueName[256];
    DWORD nameLength = sizeof valueName;
    char data[64] = {};
    DWORD dataLength = sizeof data - 1;  // room for a zero the data may lack
    DWORD type = 0;
    const LSTATUS r = RegEnumValueA(key, i, valueName, &nameLength, nullptr, &type,
                                    reinterpret_cast<BYTE*>(data), &dataLength);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ) continue;  // a value too long is no COM name
    found = SameName(data, comName);
  }
  RegCloseKey(key);
  return found;
}

}  // namespace linkwire::os
