// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual instrument behind COM1, run by instrument_host on the Linux
// side of Wine: a request is one line "@instrument ..." on standard output,
// the host's reply one line on standard input.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace remote {

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex.empty() ? "-" : hex;
}

// "ok", "ok <result>" or "error <reason>".
inline std::string Ask(const std::string& request) {
  std::printf("@instrument %s\n", request.c_str());
  std::fflush(stdout);
  char line[4096];
  if (!std::fgets(line, sizeof line, stdin)) return "error no host on standard input";
  std::string reply = line;
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  return reply;
}

}  // namespace remote
