// SPDX-License-Identifier: MIT
// How COM names map to devices on Linux.
//
// 1. When LINKWIRE_PORTS_DIR names a directory holding an entry named exactly
//    like the port (a link such as COM3 -> /dev/ttyUSB0), that entry is the
//    port. Tests and the demo publish pseudo-terminals this way; operators
//    pin a USB adapter to a fixed name the same way.
// 2. Otherwise the machine's serial devices are numbered COM1, COM2, ... in
//    this order: real UARTs among /dev/ttyS*, then /dev/ttyUSB*, then
//    /dev/ttyACM*, each in numeric order, skipping the names already taken by
//    links in the ports directory.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "serial.h"

namespace linkwire::os {
namespace {

std::string PortsDir() {
  const char* dir = std::getenv("LINKWIRE_PORTS_DIR");
  return dir && *dir ? std::string(dir) : std::string();
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A ttyS device is a real UART when the kernel knows its port type.
bool IsRealUart(const std::string& name) {
  std::ifstream type("/sys/class/tty/" + name + "/type");
  int t = 0;
  return type >> t && t != 0;
}

std::vector<std::string> DevicesWithPrefix(const std::string& prefix) {
  std::vector<std::pair<long, std::string>> found;
  // Closed however the scan ends, also when a name cannot be stored.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/dev"), &closedir);
  if (DIR* d = dir.get()) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
      const std::string digits = name.substr(prefix.size());
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      if (digits.size() > 6) continue;
      if (prefix == "ttyS" && !IsRealUart(name)) continue;
      found.emplace_back(std::stol(digits), "/dev/" + name);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

}  // namespace

std::string ResolvePortName(const std::string& comName, int number) {
  const std::string dir = PortsDir();
  if (!dir.empty() && EntryExists(dir + "/" + comName)) return dir + "/" + comName;

  std::vector<std::string> devices;
  for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    auto more = DevicesWithPrefix(prefix);
    devices.insert(devices.end(), more.begin(), more.end());
  }
  int n = 0;
  for (const auto& device : devices) {
    // Skip the COM names that links in the ports directory have taken.
    do {
      ++n;
    } while (!dir.empty() && EntryExists(dir + "/COM" + std::to_string(n)));
    if (n == number) return device;
    if (n > number) break;
  }
  return {};
}

}  // namespace linkwire::os
