// SPDX-License-Identifier: MIT
// Type table, text parcel codec, checksums and result texts of the
// exchange library. Everything here is stateless and reentrant; the type
// table is built once, before first use, and never changes.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "linkwire.h"

namespace linkwire {

// Request modes of a command: what the request carries.
enum RequestMode : uint8_t { kNoData = 0, kDataRequired = 1, kDataAlways = 2 };
// Answer modes of a command: how CheckAnswer judges the answer.
enum AnswerMode : uint8_t { kAcknowledge = 0, kData = 1, kDataAnyAddress = 2 };

struct TDeviceInfo {
  uint16_t DeviceType = 0;
  std::string DeviceName;
  uint16_t Timeout = 0;
  uint16_t ChannelCount = 0;
  uint16_t AuxCount = 0;
  std::string ChannelMap;
  std::bitset<256> Commands;
  std::array<std::array<uint8_t, 2>, 256> DataModes{};  // {RequestMode, AnswerMode}
  std::bitset<256> KnownErrors;
  std::array<std::string, 256> ErrorTexts;
};

// The table in its fixed order. Entry 0 is the generic "Unknown device".
const std::vector<TDeviceInfo>& DeviceTable();

// Copies of the first matching record; -17 and a cleared record otherwise.
int32_t FindDeviceByType(uint16_t type, TDeviceInfo& info);
int32_t FindDeviceByName(std::string_view name, TDeviceInfo& info);

// Every record's name followed by ";", in table order.
std::string AllDevicesNames();

// The library's text of a result code (Windows-1251 bytes).
std::string ErrorText(uint16_t type, int32_t code);

// "$n" data to -1000 - n; -21 when the data holds no "$" or n is no number.
int32_t DeviceErrorCode(std::string_view data);

// CRC-16/MODBUS (reflected 0xA001, start 0xFFFF, no final inversion).
uint16_t Crc16(const uint8_t* bytes, std::size_t length);
inline uint16_t Crc16(std::string_view s) {
  return Crc16(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Checksum text of a text that runs from the start byte through the last
// ";". 0, -15 or -16.
int32_t ChecksumText(std::string_view text, std::string& checksum);

int32_t CreateRequestParcel(uint16_t type, uint8_t address, uint8_t command,
                            std::string_view data, std::string& parcel);
int32_t AnalysisAnswerParcel(std::string_view parcel, uint8_t& address, std::string& data);
int32_t CheckAnswer(uint16_t type, uint8_t askedAddress, uint8_t answerAddress,
                    std::string_view data, uint8_t command);

// The longest byte block the block checksums take.
inline constexpr uint16_t kMaxBlockLength = 4093;

// CRC-16 of a block of 1..4093 bytes; the checksum's low and high bytes are
// appended at buffer[length], buffer[length + 1] and length grows by 2.
int32_t ArrayCrcWord(uint8_t* buffer, uint16_t& length, uint16_t& checksum);
// One's complement of the 8-bit sum of a block of 1..4093 bytes.
int32_t ArrayCrcByte(const uint8_t* buffer, uint16_t length, uint8_t& checksum);

// Replace-all in one pass from left to right: a replacement that holds the
// searched text is not searched again, so the routine always finishes.
std::string Split(std::string_view text, std::string_view searched, std::string_view replacement);

// Whole decimal integer (optional sign, digits only); false otherwise.
bool ParseInteger(std::string_view text, long long& value);

}  // namespace linkwire
