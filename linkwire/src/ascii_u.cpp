// SPDX-License-Identifier: MIT
#include "ascii_u.h"

#include <cstring>

#include "cp1251.h"

namespace linkwire {
namespace {

constexpr char kCR = '\r';

std::vector<TDeviceInfo> BuildDeviceTable() {
  std::vector<TDeviceInfo> table;
  // Entry 0: the generic type every caller may use with any instrument.
  TDeviceInfo generic;
  generic.DeviceType = 0;
  generic.DeviceName = "Unknown device";
  generic.Timeout = 1200;
  generic.Commands.set();
  generic.DataModes[0] = {kNoData, kData};
  generic.DataModes[1] = {kDataRequired, kData};
  for (int c = 2; c < 256; ++c) generic.DataModes[c] = {kDataAlways, kDataAnyAddress};
  table.push_back(std::move(generic));
  // The further instrument types (codes 1 to 13 and 15) are not described
  // by this build; their lookups report an unknown type.
  return table;
}

struct ResultText {
  int32_t code;
  const char* utf8;
};

constexpr ResultText kResultTexts[] = {
    {LW_OK, "Ok"},
    {LW_E_ERROR, "Error"},
    {LW_E_PARAMETERS, "Ошибка в параметрах вызываемой функции"},
    {LW_E_ALREADY_OPEN, "COM-порт уже открыт"},
    {LW_E_PORT_MISSING, "COM-порт отсутствует"},
    {LW_E_PORT_BUSY, "COM-порт занят другой программой"},
    {LW_E_PORT_UNAVAILABLE, "COM-порт недоступен"},
    {LW_E_GET_SETTINGS, "Невозможно определить настройки COM-порта"},
    {LW_E_SET_SETTINGS, "Невозможно установить настройки COM-порта"},
    {LW_E_NOT_OPEN, "COM-порт не был открыт"},
    {LW_E_CLOSE, "Невозможно закрыть COM-порт"},
    {LW_E_WRITE, "Невозможно передать данные в COM-порт"},
    {LW_E_WRITE_SHORT, "Ошибка при передаче данных в COM-порт"},
    {LW_E_READ, "Невозможно принять данные из COM-порта"},
    {LW_E_RECEIVE, "Ошибка при приеме данных из COM-порта"},
    {LW_E_LENGTH, "Неверная длина посылки"},
    {LW_E_STRUCTURE,
     "Неверная структура посылки (остутствует признак начала посылки (символ \":\" или \"!\") "
     "или нет данных после этих символов)"},
    {LW_E_UNKNOWN_TYPE, "Неизвестный тип прибора"},
    {LW_E_COMMAND, "Неверная команда (прибор ее не воспринимает)"},
    {LW_E_CHECKSUM, "Ошибка контрольной суммы прибора"},
    {LW_E_ADDRESS, "Неверный адрес прибора в ответе"},
    {LW_E_DATA, "Ошибочные полезные данные от прибора"},
    {LW_E_DEVICE, "Прибор сообщает об ошибке"},
    {LW_E_HANDLE, "Ошибка DLL - Handle неопределен"},
};
constexpr const char* kUnknownDeviceError = "Поступила неизвестная ошибка от прибора";
constexpr const char* kUnknownError = "Неизвестная ошибка";
// Instrument errors "$0" to "$225" have texts in a type's record.
constexpr int kLastDeviceError = 225;

// The table's text of a code, or nullptr.
const char* TableText(int32_t code) {
  for (const auto& t : kResultTexts)
    if (t.code == code) return t.utf8;
  return nullptr;
}

// The position of the start character: the first ":", else the first "!".
std::size_t FindStart(std::string_view text) {
  std::size_t p = text.find(':');
  if (p == std::string_view::npos) p = text.find('!');
  return p;
}

}  // namespace

const std::vector<TDeviceInfo>& DeviceTable() {
  static const std::vector<TDeviceInfo> table = BuildDeviceTable();
  return table;
}

int32_t FindDeviceByType(uint16_t type, TDeviceInfo& info) {
  for (const auto& d : DeviceTable())
    if (d.DeviceType == type) {
      info = d;
      return LW_OK;
    }
  info = TDeviceInfo{};
  return LW_E_UNKNOWN_TYPE;
}

int32_t FindDeviceByName(std::string_view name, TDeviceInfo& info) {
  for (const auto& d : DeviceTable())
    if (d.DeviceName == name) {
      info = d;
      return LW_OK;
    }
  info = TDeviceInfo{};
  return LW_E_UNKNOWN_TYPE;
}

std::string AllDevicesNames() {
  std::string names;
  for (const auto& d : DeviceTable()) names += d.DeviceName + ";";
  return names;
}

std::string ErrorText(uint16_t type, int32_t code) {
  if (const char* text = TableText(code)) return Utf8ToCp1251(text);
  if (code <= LW_E_DEVICE_BASE && code >= LW_E_DEVICE_BASE - kLastDeviceError) {
    const int n = LW_E_DEVICE_BASE - code;
    for (const auto& d : DeviceTable())
      if (d.DeviceType == type)
        return d.KnownErrors.test(static_cast<std::size_t>(n)) ? d.ErrorTexts[n]
                                                                : Utf8ToCp1251(kUnknownDeviceError);
    return Utf8ToCp1251(TableText(LW_E_UNKNOWN_TYPE));
  }
  return Utf8ToCp1251(kUnknownError);
}

bool ParseInteger(std::string_view s, long long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (v > 100000000000LL) return false;  // far beyond any field's range
    v = v * 10 + (s[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

int32_t DeviceErrorCode(std::string_view data) {
  const std::size_t p = data.find('$');
  if (p == std::string_view::npos) return LW_E_DATA;
  long long n = 0;
  if (!ParseInteger(data.substr(p + 1), n)) return LW_E_DATA;
  // Numbers far outside the 32-bit range are no instrument error either.
  if (n > 1000000000LL || n < -1000000000LL) return LW_E_DATA;
  return static_cast<int32_t>(LW_E_DEVICE_BASE - n);
}

uint16_t Crc16(const uint8_t* bytes, std::size_t length) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

int32_t ChecksumText(std::string_view text, std::string& checksum) {
  checksum.clear();
  // Two to 249 characters: the length minus 2, taken unsigned, below 248.
  if (static_cast<std::size_t>(text.size() - 2) >= 248) return LW_E_LENGTH;
  const std::size_t start = FindStart(text);
  if (start == std::string_view::npos) return LW_E_STRUCTURE;
  const std::string_view body = text.substr(start + 1);
  if (body.empty()) return LW_E_STRUCTURE;
  checksum = std::to_string(Crc16(body));
  return LW_OK;
}

int32_t CreateRequestParcel(uint16_t type, uint8_t address, uint8_t command,
                            std::string_view data, std::string& parcel) {
  parcel.clear();
  TDeviceInfo info;
  if (FindDeviceByType(type, info) != LW_OK) return LW_E_UNKNOWN_TYPE;
  if (!info.Commands.test(command)) return LW_E_COMMAND;
  std::string text = "\xFF:" + std::to_string(address) + ";" + std::to_string(command) + ";";
  switch (info.DataModes[command][0]) {
    case kNoData:
      break;
    case kDataRequired:
      if (data.empty()) return LW_E_PARAMETERS;
      [[fallthrough]];
    case kDataAlways:
      text.append(data);
      text += ';';
      break;
    default:
      return LW_E_PARAMETERS;
  }
  std::string checksum;
  if (const int32_t r = ChecksumText(text, checksum); r != LW_OK) return r;
  parcel = text + checksum + kCR;
  return LW_OK;
}

int32_t AnalysisAnswerParcel(std::string_view parcel, uint8_t& address, std::string& data) {
  address = 0;
  data.clear();
  const std::size_t start = FindStart(parcel);
  if (start == std::string_view::npos || parcel.find(kCR) == std::string_view::npos)
    return LW_E_STRUCTURE;
  std::string_view rest = parcel.substr(start + 1);
  const std::size_t cr = rest.find(kCR);
  // The carriage return may lie before the start character; then the rest
  // runs to the end of the text.
  if (cr != std::string_view::npos) rest = rest.substr(0, cr);
  if (rest.size() < 2) return LW_E_LENGTH;

  std::vector<std::string_view> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t semi = rest.find(';', from);
    if (semi == std::string_view::npos) {
      fields.push_back(rest.substr(from));
      break;
    }
    fields.push_back(rest.substr(from, semi - from));
    from = semi + 1;
  }
  // The field store holds 256 fields; a longer answer is malformed.
  if (fields.size() > 256) return LW_E_STRUCTURE;

  const std::string_view checksumField = fields.back();
  std::string verified(1, parcel[start]);
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    verified.append(fields[i]);
    verified += ';';
  }
  std::string computed;
  if (const int32_t r = ChecksumText(verified, computed); r != LW_OK) return r;
  long long received = 0;
  // A checksum field that is no decimal number cannot match.
  if (!ParseInteger(checksumField, received) || received != std::stoll(computed))
    return LW_E_CHECKSUM;

  long long addr = 0;
  if (!ParseInteger(fields[0], addr)) return LW_E_STRUCTURE;
  address = static_cast<uint8_t>(addr & 0xFF);

  if (fields.size() == 3) {
    data.assign(fields[1]);
  } else if (fields.size() > 3) {
    for (std::size_t i = 1; i + 1 < fields.size(); ++i) {
      data.append(fields[i]);
      data += ';';
    }
  }
  // Only the address and the checksum: the answer carries no data, and the
  // checksum is not handed over as data.
  return LW_OK;
}

int32_t CheckAnswer(uint16_t type, uint8_t askedAddress, uint8_t answerAddress,
                    std::string_view data, uint8_t command) {
  TDeviceInfo info;
  if (FindDeviceByType(type, info) != LW_OK) return LW_E_UNKNOWN_TYPE;
  if (!info.Commands.test(command)) return LW_E_COMMAND;
  const uint8_t mode = info.DataModes[command][1];
  const bool hasDollar = data.find('$') != std::string_view::npos;
  switch (mode) {
    case kAcknowledge:
      if (answerAddress != askedAddress) return LW_E_ADDRESS;
      if (data.empty() || !hasDollar) return LW_E_DATA;
      if (data.find("$0") == std::string_view::npos) return DeviceErrorCode(data);
      return LW_OK;
    case kData:
      if (answerAddress != askedAddress) return LW_E_ADDRESS;
      [[fallthrough]];
    case kDataAnyAddress:
      if (data.empty()) return LW_E_DATA;
      if (hasDollar) return DeviceErrorCode(data);
      return LW_OK;
    default:
      return LW_E_PARAMETERS;
  }
}

int32_t ArrayCrcWord(uint8_t* buffer, uint16_t& length, uint16_t& checksum) {
  checksum = 0;
  if (length == 0 || length > kMaxBlockLength) return LW_E_LENGTH;
  checksum = Crc16(buffer, length);
  buffer[length] = static_cast<uint8_t>(checksum & 0xFF);
  buffer[length + 1] = static_cast<uint8_t>(checksum >> 8);
  length = static_cast<uint16_t>(length + 2);
  return LW_OK;
}

int32_t ArrayCrcByte(const uint8_t* buffer, uint16_t length, uint8_t& checksum) {
  checksum = 0;
  if (length == 0 || length > kMaxBlockLength) return LW_E_LENGTH;
  unsigned sum = 0;
  for (uint16_t i = 0; i < length; ++i) sum += buffer[i];
  checksum = static_cast<uint8_t>(255 - (sum & 0xFF));
  return LW_OK;
}

std::string Split(std::string_view text, std::string_view searched, std::string_view replacement) {
  std::string result(text);
  if (searched.empty() || searched == replacement) return result;
  // The rule is "find the first occurrence from the beginning, replace it,
  // again". An occurrence before the last replacement cannot appear, so the
  // search resumes just before it. When the replacement holds the searched
  // text the rule would never end; then each replacement is skipped over.
  const bool skipReplacement = replacement.find(searched) != std::string_view::npos;
  // A guard for rules that keep feeding themselves: no caller's buffer holds
  // more than LW_TEXT_BUFFER_SIZE bytes, so nothing beyond that is useful.
  constexpr std::size_t kLimit = 4u * LW_TEXT_BUFFER_SIZE;
  std::size_t from = 0;
  std::size_t steps = 0;
  const std::size_t maxSteps = (text.size() + 1) * 64 + kLimit;
  while (true) {
    const std::size_t p = result.find(searched, from);
    if (p == std::string::npos) break;
    result.replace(p, searched.size(), replacement);
    if (skipReplacement)
      from = p + replacement.size();
    else
      from = p + 1 > searched.size() ? p + 1 - searched.size() : 0;
    if (result.size() > kLimit || ++steps > maxSteps) break;
  }
  return result;
}

}  // namespace linkwire
