// SPDX-License-Identifier: MIT
#include "com_u.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "ascii_u.h"
#include "os/messages.h"

namespace linkwire {

// Accepts "COM" followed by decimal digits only, so the name is four to six characters; "COM12"
// gives 12, while "COM0", "COM257" and "COM1A" give 0.
int PortNumber(const char* name) {
  if (!name) return 0;
  const std::string_view s(name);
  if (s.size() < 4 || s.substr(0, 3) != "COM") return 0;
  // The number is decimal digits only; a name longer than PortName holds
  // ("COM0001") is refused rather than cut.
  if (s.size() > TLinkwire::kMaxPortName) return 0;
  int n = 0;
  for (char c : s.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 256 ? n : 0;
}

// Both message ids are registered once per object and reused by every notification of the two
// searches.
TLinkwire::TLinkwire()
    : SearchPortsMessage(os::RegisterWindowMessage("SX_SearchAvailableCOMPorts")),
      SearchDevicesMessage(os::RegisterWindowMessage("SX_SearchAvailableDevices")) {}

bool TLinkwire::BaudRateAccepted(uint32_t rate, bool advanced) {
  // Integer division by 100 matches the hundreds of the rate, so 9600 falls on case 96; above
  // 19200, only 38400, 57600 and 115200 pass, and only when advanced is set.
  switch (rate / 100) {
    case 3: case 6: case 12: case 24: case 48: case 96: case 192:
      return true;
    default:
      return advanced && (rate == 38400 || rate == 57600 || rate == 115200);
  }
}

int32_t TLinkwire::SetBaudRate(uint32_t rate, bool advanced) {
  if (!BaudRateAccepted(rate, advanced)) return LW_E_PARAMETERS;
  BaudRate = rate;
  // With a port open, the new rate takes effect at once; otherwise it is only stored and Open
  // applies it.
  return PortHandle ? os::ApplyLineSettings(PortHandle, BaudRate) : LW_OK;
}

int32_t TLinkwire::SetTimeout(uint16_t ms) {
  // Every read of a byte takes the time-out with it (os::ReadByte), so
  // nothing goes to the device here.
  Timeout = ms;
  return LW_OK;
}

int32_t TLinkwire::AutoConfigTimeout(uint16_t type) {
  TDeviceInfo info;
  if (FindDeviceByType(type, info) != LW_OK) return LW_E_UNKNOWN_TYPE;
  // Type 0 keeps whatever time-out is set; other known types take their record's Timeout.
  if (type == 0) return LW_OK;
  return SetTimeout(info.Timeout);
}

int32_t TLinkwire::Open(const char* name) {
  if (PortHandle) return LW_E_ALREADY_OPEN;
  const int number = PortNumber(name);
  if (number == 0) return LW_E_PARAMETERS;
  // PortName is set before the port opens, so it keeps the new name even when opening fails.
  PortName = name;
  os::PortHandle h = 0;
  if (const int32_t r = os::OpenPort(PortName, number, h); r != LW_OK) return r;
  // The stored rate is checked with advanced allowed, because SetBaudRate may have stored an
  // advanced rate.
  int32_t r = BaudRateAccepted(BaudRate, true) ? os::ApplyLineSettings(h, BaudRate)
                                               : LW_E_PARAMETERS;
  if (r == LW_OK) r = SetTimeout(Timeout);
  if (r == LW_OK) r = os::ClearLine(h);
  // On any failure after opening, the handle is closed and PortHandle stays 0, so Open may be
  // called again.
  if (r != LW_OK) {
    os::ClosePort(h);
    return r;
  }
  PortHandle = h;
  return LW_OK;
}

int32_t TLinkwire::Close() {
  if (!os::ClosePort(PortHandle)) return LW_E_CLOSE;
  PortHandle = 0;
  return LW_OK;
}

int32_t TLinkwire::TransmitParcel(const std::string& parcel) {
  // The length travels as a 16-bit number.
  const auto length = static_cast<uint16_t>(parcel.size());
  const long n = os::WriteBytes(PortHandle, reinterpret_cast<const uint8_t*>(parcel.data()), length);
  if (n < 0) return LW_E_WRITE;
  // A write that reports zero bytes counts as short, as does any partial write.
  if (n == 0 || n != length) return LW_E_WRITE_SHORT;
  return LW_OK;
}

int32_t TLinkwire::ReceiveParcel(std::string& parcel) {
  parcel.clear();
  uint8_t b = 0;
  // Everything before "!" is noise on the line.
  do {
    const int r = os::ReadByte(PortHandle, Timeout, b);
    if (r < 0) return LW_E_READ;
    // ReadByte returning 0 means the time-out passed without a byte, which is reported as a
    // receive error rather than a read error.
    if (r == 0) return LW_E_RECEIVE;
  } while (b != '!');
  std::string stored(1, '!');
  while (stored.back() != '\r') {
    const int r = os::ReadByte(PortHandle, Timeout, b);
    if (r < 0) return LW_E_READ;
    if (r == 0) return LW_E_RECEIVE;
    // The size is checked before appending, so the kept parcel never exceeds kMaxAnswer
    // characters; an answer with no carriage return within that limit is refused.
    if (stored.size() >= kMaxAnswer) return LW_E_RECEIVE;
    stored += static_cast<char>(b);
  }
  parcel = std::move(stored);
  return LW_OK;
}

int32_t TLinkwire::TransmitBlock(const uint8_t* block, uint16_t length) {
  // An empty block is refused as a short write without touching the port.
  if (length == 0) return LW_E_WRITE_SHORT;
  const long n = os::WriteBytes(PortHandle, block, length);
  if (n < 0) return LW_E_WRITE;
  if (n != length) return LW_E_WRITE_SHORT;
  return LW_OK;
}

int32_t TLinkwire::ReceiveBlock(uint8_t* buffer, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    const int r = os::ReadByte(PortHandle, Timeout, buffer[i]);
    if (r < 0) return LW_E_READ;
    if (r == 0) return LW_E_RECEIVE;
  }
  return LW_OK;
}

int32_t TLinkwire::Exchange(uint16_t type, uint8_t address, uint8_t command, std::string& data) {
  // The time-out is set from the type before the request is built, so ReceiveParcel waits as long
  // as that instrument needs.
  if (const int32_t r = AutoConfigTimeout(type); r != LW_OK) return r;
  std::string parcel;
  if (const int32_t r = CreateRequestParcel(type, address, command, data, parcel); r != LW_OK)
    return r;
  if (const int32_t r = TransmitParcel(parcel); r != LW_OK) return r;
  std::string answer;
  if (const int32_t r = ReceiveParcel(answer); r != LW_OK) return r;
  uint8_t answerAddress = 0;
  const int32_t r = AnalysisAnswerParcel(answer, answerAddress, data);
  if (r != LW_OK) return r;
  return CheckAnswer(type, address, answerAddress, data, command);
}

int32_t TLinkwire::GetDeviceData(uint16_t type, uint8_t address, uint16_t channel, double& value) {
  value = 0;
  std::string data = std::to_string(channel);
  // Command 1 asks for one channel, with the channel number as decimal text in the data.
  if (const int32_t r = Exchange(type, address, 1, data); r != LW_OK) return r;
  // The whole text must be a number written with ".".
  if (data.empty() || data.find_first_not_of("+-.0123456789eE") != std::string::npos)
    return LW_E_DATA;
  // from_chars ignores the locale, which a windowed caller may have set.
  const char* begin = data.c_str() + (data[0] == '+' ? 1 : 0);
  const char* end = data.c_str() + data.size();
  double v = 0;
  // The character filter lets text such as "1.5.2" through; from_chars then stops at the second
  // ".", and the ptr check turns that into LW_E_DATA.
  const auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end) return LW_E_DATA;
  value = v;
  return LW_OK;
}

int32_t TLinkwire::SearchAvailableCOMPorts(bool notify, uint32_t window, std::string& list) {
  list.clear();
  for (int n = 1; n <= 256; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (os::PortExists(name, n)) list += name + ";";
    // With notify set, a message goes out after ports 64, 128, 192 and 256, each followed by a 100
    // ms pause.
    if (notify && n % 64 == 0) {
      os::PostWindowMessage(window ? window : LW_BROADCAST, SearchPortsMessage,
                            static_cast<uint32_t>(n), static_cast<uint32_t>(n));
      os::SleepMs(100);
    }
  }
  return LW_OK;
}

int32_t TLinkwire::SearchAvailableDevices(bool notify, uint32_t window, uint16_t type,
                                          uint8_t first, uint8_t last, std::string& list) {
  list.clear();
  if (first > last) return LW_E_PARAMETERS;
  // Types 17 and above get a fixed 1200 ms; other types take their record's time-out or fail as
  // unknown.
  const int32_t t = type >= 17 ? SetTimeout(1200) : AutoConfigTimeout(type);
  if (t != LW_OK) return t;
  // The flag is reset on each start, so a stop requested before this line has no effect; a stop
  // during the loop ends it before the next address.
  SearchContinue.store(true, std::memory_order_relaxed);
  // The counter is an int so that last = 255 ends the loop instead of wrapping a uint8_t.
  for (int a = first; a <= last && SearchContinue.load(std::memory_order_relaxed); ++a) {
    std::string data;
    // Each address is probed with type 0 and command 0; AutoConfigTimeout(0) in Exchange leaves
    // the time-out chosen above.
    const int32_t r = Exchange(0, static_cast<uint8_t>(a), 0, data);
    if (r == LW_OK) {
      list += '(';
      list += std::to_string(a);
      list += ',';
      list += data;
      list += ')';
    }
    // A failed write aborts the whole search and clears the list, whereas any other failure only
    // means no instrument answered at that address.
    if (r == LW_E_WRITE || r == LW_E_WRITE_SHORT) {
      list.clear();
      return r;
    }
    if (notify)
      os::PostWindowMessage(window ? window : LW_BROADCAST, SearchDevicesMessage,
                            static_cast<uint32_t>(a), r == LW_OK ? static_cast<uint32_t>(a) : 0xFFFFu);
  }
  return LW_OK;
}

}  // namespace linkwire
