// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250-session: a short exchange session with an instrument through the
// exchange library, printing every request sent and every answer received.
// Usage: vks4250-session [COM name]   (default COM1; LINKWIRE_PORTS_DIR
// may pin the name to a device or to the virtual instrument).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linkwire.h"

namespace {

std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Session {
  LW_HANDLE h = EX_CreateCOM();
  std::vector<char> parcel = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');
  std::vector<char> answer = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');
  std::vector<char> text = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');

  ~Session() {
    EX_CloseCOM(h);
    EX_FreeCOM(&h);
  }

  std::string ErrorText(int32_t code) {
    char* p = text.data();
    EX_GetExtendedErrorInfo(0, code, &p);
    return text.data();  // Windows-1251; shown as escapes by Printable
  }

  // One request and answer, as the workstation makes them.
  bool Exchange(const char* what, uint8_t command, const char* data) {
    char* p = parcel.data();
    char* a = answer.data();
    int32_t r = EX_CreateRequestParcel(0, 1, command, data, &p);
    if (r == LW_OK) {
      std::printf("%-28s sent     %s\n", what, Printable(parcel.data()).c_str());
      r = EX_TransmitParcel(h, parcel.data());
    }
    if (r == LW_OK) r = EX_ReceiveParcel(h, &p);
    if (r == LW_OK) {
      std::printf("%-28s answered %s\n", "", Printable(parcel.data()).c_str());
      uint8_t address = 0;
      r = EX_AnalysisAnswerParcel(parcel.data(), &address, &a);
      if (r == LW_OK) std::printf("%-28s data     \"%s\" from address %d\n", "", answer.data(), address);
    }
    if (r != LW_OK) std::printf("%-28s failed   %d\n", "", r);
    return r == LW_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* port = argc > 1 ? argv[1] : "COM1";
  Session s;
  int32_t r = EX_SetBaudRate(s.h, 9600);
  if (r == LW_OK) r = EX_SetTimeout(s.h, 1000);
  if (r == LW_OK) r = EX_OpenCOM(s.h, port);
  if (r != LW_OK) {
    std::printf("%s: the port did not open (%d)\n", port, r);
    return 1;
  }
  std::printf("%s open at 9600 baud, answer time-out 1000 ms\n\n", port);
  bool ok = s.Exchange("identify", 0, "");
  ok = ok && s.Exchange("link established (mode 1)", 11, "263;0;1;1");
  ok = ok && s.Exchange("channel 1 value", 1, "1");
  ok = ok && s.Exchange("channel 2 value", 1, "2");
  ok = ok && s.Exchange("device number", 10, "12;3;2");
  ok = ok && s.Exchange("block length 7", 11, "264;0;1;7");
  ok = ok && s.Exchange("clock (7 bytes)", 10, "0;2;4");
  ok = ok && s.Exchange("archive record 1", 11, "264;0;1;32") && s.Exchange("", 10, "0;1;4");
  std::printf("\n%s\n", ok ? "session complete" : "session ended early");
  return ok ? 0 : 1;
}
