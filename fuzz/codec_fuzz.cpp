// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes given to the answer analysis, the answer check, the request
// builder or the replace-all routine must give a result code: no crash, no
// hang, no access out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ascii_u.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  const std::string rest(reinterpret_cast<const char*>(bytes + 4), size - 4);
  const uint16_t type = bytes[0] & 0x01 ? 0 : static_cast<uint16_t>(bytes[0] >> 1);
  const uint8_t address = bytes[1];
  const uint8_t command = bytes[2];

  switch (bytes[3] % 3) {
    case 0: {
      uint8_t answerAddress = 0;
      std::string data;
      const int32_t r = linkwire::AnalysisAnswerParcel(rest, answerAddress, data);
      if (r == LW_OK) linkwire::CheckAnswer(type, address, answerAddress, data, command);
      linkwire::DeviceErrorCode(rest);
      break;
    }
    case 1: {
      std::string parcel;
      if (linkwire::CreateRequestParcel(type, address, command, rest, parcel) == LW_OK) {
        // A request the library built must itself be a well-formed parcel.
        std::string crc;
        const std::size_t lastSemi = parcel.rfind(';');
        if (linkwire::ChecksumText(parcel.substr(0, lastSemi + 1), crc) != LW_OK ||
            parcel.substr(lastSemi + 1) != crc + "\r")
          __builtin_trap();
      }
      break;
    }
    default: {
      const std::size_t a = bytes[1] % (rest.size() + 1);
      const std::size_t b = bytes[2] % (rest.size() - a + 1);
      const std::string result = linkwire::Split(rest.substr(a + b), rest.substr(0, a), rest.substr(a, b));
      (void)result;
      break;
    }
  }
  return 0;
}
