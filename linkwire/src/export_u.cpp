// SPDX-License-Identifier: MIT
// The 35 exports: thin wrappers that convert arguments and call into the
// codec (ascii_u) and the port object (com_u). Every handle is tested first;
// output texts follow one rule (CopyOut); every body runs inside Guarded, so
// no exception crosses the C boundary.
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#if defined(__GLIBCXX__)
#include <cxxabi.h>  // abi::__forced_unwind
#endif

#include "ascii_u.h"
#include "com_u.h"
#include "linkwire.h"

using linkwire::TLinkwire;

namespace {

// Runs an export's body and turns an exception into `failure`. The one the
// library can meet is std::bad_alloc from a text it builds; a caller in C
// could not catch it. The forced unwinding of a cancelled thread is not an
// error and goes on.
template <class Result, class Body>
Result Shielded(Result failure, Body&& body) {
  // When nothing is thrown, body's value passes through unchanged.
  try {
    return body();
#if defined(__GLIBCXX__)
  } catch (abi::__forced_unwind&) {
    // glibc cancels a thread by unwinding with this exception, and swallowing it aborts the
    // process, so it is rethrown before the catch-all can take it.
    throw;
#endif
  } catch (...) {
    // Any other exception, std::bad_alloc included, becomes the failure value the caller chose,
    // such as nullptr for EX_CreateCOM.
    return failure;
  }
}

// The same for the exports that return a result code.
template <class Body>
int32_t Guarded(Body&& body) {
  return Shielded<int32_t>(LW_E_ERROR, std::forward<Body>(body));
}

// A null text from C reads as an empty string, so the callees never receive null.
std::string In(const char* text) { return text ? std::string(text) : std::string(); }

// Copies a text and its terminating zero into the caller's buffer when the
// caller's variable points to one, never writing more than
// LW_TEXT_BUFFER_SIZE bytes.
void CopyOut(char** variable, const std::string& text) {
  // A null variable or a null buffer makes the copy a no-op; the export still returns its own
  // result code.
  if (!variable || !*variable) return;
  // Longer texts are cut to LW_TEXT_BUFFER_SIZE - 1 bytes so the terminating zero still fits; the
  // caller's buffer must hold LW_TEXT_BUFFER_SIZE bytes.
  const std::size_t n = std::min<std::size_t>(text.size(), LW_TEXT_BUFFER_SIZE - 1);
  std::memcpy(*variable, text.data(), n);
  (*variable)[n] = '\0';
}

// Only a cast: each export has already rejected a null handle, and no other check is made.
TLinkwire* Port(LW_HANDLE handle) { return static_cast<TLinkwire*>(handle); }

// All three callbacks are needed because the callers invoke clear and then add or set_text without
// testing each one again.
bool ListUsable(const LW_StringList* list) {
  return list && list->clear && list->add && list->set_text;
}

// Lines split at CR, LF or CRLF; a final line break adds no empty item.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  // Trace: "a\r\nb\n\nc" gives "a", "b", "", "c": CRLF counts as one break, while two breaks in a
  // row keep an empty item between them.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // A non-empty last line without a break is still kept; an empty tail is dropped, which is why a
  // final break adds nothing.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

int32_t SetListText(const char* text, LW_StringList* list) {
  // Checking first leaves an unusable list untouched.
  if (!ListUsable(list)) return LW_E_PARAMETERS;
  list->clear(list->context);
  // Items arrive separated by ";" and go through Split with "\r" as the replacement, then reach
  // the list as one text.
  list->set_text(list->context, linkwire::Split(In(text), ";", "\r").c_str());
  return LW_OK;
}

}  // namespace

extern "C" {

LW_API LW_HANDLE LW_CALL EX_CreateCOM(void) {
  // Gives nullptr instead of throwing when allocation or construction fails.
  return Shielded<LW_HANDLE>(nullptr, [] { return new TLinkwire(); });
}

LW_API int32_t LW_CALL EX_FreeCOM(LW_HANDLE* handle) {
  return Guarded([&]() -> int32_t {
    // Taking the variable's address lets the export null it, so a second call with that variable
    // returns LW_E_HANDLE instead of deleting again.
    if (!handle || !*handle) return LW_E_HANDLE;
    delete Port(*handle);
    *handle = nullptr;
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_SetBaudRate(LW_HANDLE handle, uint16_t rate) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    return Port(handle)->SetBaudRate(rate, false);
  });
}

LW_API int32_t LW_CALL EX_GetBaudRate(LW_HANDLE handle, uint16_t* rate) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // Only the low 16 bits fit: a rate of 115200 set through EX_SetBaudRateAdv reads here as
    // 49664; EX_GetBaudRateAdv returns the whole value.
    if (rate) *rate = static_cast<uint16_t>(Port(handle)->BaudRateValue() & 0xFFFF);
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_SetTimeout(LW_HANDLE handle, uint16_t ms) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    return Port(handle)->SetTimeout(ms);
  });
}

LW_API int32_t LW_CALL EX_GetTimeout(LW_HANDLE handle, uint16_t* ms) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    if (ms) *ms = Port(handle)->TimeoutValue();
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_OpenCOM(LW_HANDLE handle, const char* name) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    return Port(handle)->Open(name ? name : "");
  });
}

LW_API int32_t LW_CALL EX_CloseCOM(LW_HANDLE handle) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    return Port(handle)->Close();
  });
}

LW_API int32_t LW_CALL EX_GetDeviceData(LW_HANDLE handle, uint16_t type, uint8_t address,
                                        uint16_t channel, double* value) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // v starts at 0 and is stored whatever GetDeviceData returns, so the caller gets a value even
    // alongside an error code.
    double v = 0;
    const int32_t r = Port(handle)->GetDeviceData(type, address, channel, v);
    if (value) *value = v;
    return r;
  });
}

LW_API int32_t LW_CALL EX_Exchange(LW_HANDLE handle, uint16_t type, uint8_t address,
                                   uint8_t command, char** data) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // The text already in the caller's buffer is the request; the same buffer receives the reply,
    // written back even when r is an error.
    std::string text = data && *data ? std::string(*data) : std::string();
    const int32_t r = Port(handle)->Exchange(type, address, command, text);
    CopyOut(data, text);
    return r;
  });
}

LW_API int32_t LW_CALL EX_ASCIICRCWord(const char* text, char** checksum) {
  return Guarded([&]() -> int32_t {
    std::string out;
    const int32_t r = linkwire::ChecksumText(In(text), out);
    CopyOut(checksum, out);
    return r;
  });
}

LW_API int32_t LW_CALL EX_ArrayCRCWord(uint8_t* buffer, uint16_t* length, uint16_t* checksum) {
  return Guarded([&]() -> int32_t {
    // Zeroing first means every early return leaves the checksum at 0.
    if (checksum) *checksum = 0;
    if (!length) return LW_E_PARAMETERS;
    // With no buffer, a length of 0 or above kMaxBlockLength reports LW_E_LENGTH, so the length
    // error outranks the missing pointer.
    if (!buffer) return *length == 0 || *length > linkwire::kMaxBlockLength ? LW_E_LENGTH : LW_E_PARAMETERS;
    uint16_t crc = 0;
    const int32_t r = linkwire::ArrayCrcWord(buffer, *length, crc);
    if (checksum) *checksum = crc;
    return r;
  });
}

LW_API int32_t LW_CALL EX_ArrayCRCByte(const uint8_t* buffer, const uint16_t* length,
                                       uint8_t* checksum) {
  return Guarded([&]() -> int32_t {
    if (checksum) *checksum = 0;
    if (!length) return LW_E_PARAMETERS;
    if (!buffer) return *length == 0 || *length > linkwire::kMaxBlockLength ? LW_E_LENGTH : LW_E_PARAMETERS;
    uint8_t sum = 0;
    const int32_t r = linkwire::ArrayCrcByte(buffer, *length, sum);
    if (checksum) *checksum = sum;
    return r;
  });
}

LW_API int32_t LW_CALL EX_CreateRequestParcel(uint16_t type, uint8_t address, uint8_t command,
                                              const char* data, char** parcel) {
  return Guarded([&]() -> int32_t {
    std::string out;
    const int32_t r = linkwire::CreateRequestParcel(type, address, command, In(data), out);
    CopyOut(parcel, out);
    return r;
  });
}

LW_API int32_t LW_CALL EX_AnalysisAnswerParcel(const char* parcel, uint8_t* address, char** data) {
  return Guarded([&]() -> int32_t {
    uint8_t a = 0;
    std::string out;
    const int32_t r = linkwire::AnalysisAnswerParcel(In(parcel), a, out);
    // a starts at 0 and is stored whatever the result, so address is 0 unless AnalysisAnswerParcel
    // set it.
    if (address) *address = a;
    CopyOut(data, out);
    return r;
  });
}

LW_API int32_t LW_CALL EX_AutoConfigTimeout(LW_HANDLE handle, uint16_t type) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    return Port(handle)->AutoConfigTimeout(type);
  });
}

LW_API int32_t LW_CALL EX_TransmitParcel(LW_HANDLE handle, const char* parcel) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    return Port(handle)->TransmitParcel(In(parcel));
  });
}

LW_API int32_t LW_CALL EX_ReceiveParcel(LW_HANDLE handle, char** parcel) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    std::string out;
    const int32_t r = Port(handle)->ReceiveParcel(out);
    CopyOut(parcel, out);
    return r;
  });
}

LW_API int32_t LW_CALL EX_TransmitBlock(LW_HANDLE handle, const uint8_t* block, uint16_t length) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // A null block is accepted only with length 0.
    if (!block && length != 0) return LW_E_PARAMETERS;
    return Port(handle)->TransmitBlock(block, length);
  });
}

LW_API int32_t LW_CALL EX_ReceiveBlock(LW_HANDLE handle, uint8_t* buffer, const uint16_t* length) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // The length pointer is required; a null buffer passes only with length 0.
    if (!length || (!buffer && *length != 0)) return LW_E_PARAMETERS;
    return Port(handle)->ReceiveBlock(buffer, *length);
  });
}

LW_API int32_t LW_CALL EX_SearchAvailableCOMPorts(LW_HANDLE handle, uint8_t notify,
                                                  uint32_t window, char** list) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    std::string out;
    // Any nonzero notify counts as true.
    const int32_t r = Port(handle)->SearchAvailableCOMPorts(notify != 0, window, out);
    CopyOut(list, out);
    return r;
  });
}

LW_API int32_t LW_CALL EX_ExtractAvailableCOMPorts(const char* list, LW_StringList* strings) {
  return Guarded([&] { return SetListText(list, strings); });
}

LW_API int32_t LW_CALL EX_GetDeviceInfoByType(uint16_t type, char** name, uint16_t* channelCount,
                                              uint16_t* auxCount, char** channelMap) {
  return Guarded([&]() -> int32_t {
    linkwire::TDeviceInfo info;
    // On a failed lookup no output is touched and the lookup's code is returned.
    if (const int32_t r = linkwire::FindDeviceByType(type, info); r != LW_OK) return r;
    CopyOut(name, info.DeviceName);
    if (channelCount) *channelCount = info.ChannelCount;
    if (auxCount) *auxCount = info.AuxCount;
    CopyOut(channelMap, info.ChannelMap);
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_GetDeviceInfoByName(const char* name, uint16_t* type,
                                              uint16_t* channelCount, uint16_t* auxCount,
                                              char** channelMap) {
  return Guarded([&]() -> int32_t {
    linkwire::TDeviceInfo info;
    if (const int32_t r = linkwire::FindDeviceByName(In(name), info); r != LW_OK) return r;
    if (type) *type = info.DeviceType;
    if (channelCount) *channelCount = info.ChannelCount;
    if (auxCount) *auxCount = info.AuxCount;
    CopyOut(channelMap, info.ChannelMap);
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_GetAllDevicesNames(char** names) {
  return Guarded([&]() -> int32_t {
    CopyOut(names, linkwire::AllDevicesNames());
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_ExtractAllDevicesNames(const char* names, LW_StringList* list) {
  return Guarded([&] { return SetListText(names, list); });
}

LW_API int32_t LW_CALL EX_SearchAvailableDevices(LW_HANDLE handle, uint8_t notify, uint32_t window,
                                                 uint16_t type, uint8_t firstAddress,
                                                 uint8_t lastAddress, char** list) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    std::string out;
    const int32_t r = Port(handle)->SearchAvailableDevices(notify != 0, window, type, firstAddress,
                                                           lastAddress, out);
    CopyOut(list, out);
    return r;
  });
}

LW_API int32_t LW_CALL EX_StopSearchAvailableDevices(LW_HANDLE handle) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    Port(handle)->StopSearchAvailableDevices();
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_ExtractAvailableDevices(const char* list, LW_StringList* addresses,
                                                  LW_StringList* answers) {
  return Guarded([&]() -> int32_t {
    // Both lists are checked before either is cleared, so a failure leaves both unchanged.
    if (!ListUsable(addresses) || !ListUsable(answers)) return LW_E_PARAMETERS;
    addresses->clear(addresses->context);
    answers->clear(answers->context);
    std::string text = In(list);
    // Without the outer "(" and ")", one group a line.
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    for (const std::string& line : Lines(linkwire::Split(text, ")(", "\r"))) {
      // Only the first comma separates, so "2,A,B" gives address "2" and answer "A,B".
      const std::size_t comma = line.find(',');
      if (comma == std::string::npos) {
        // Adding an empty address keeps both lists the same length.
        addresses->add(addresses->context, "");
        answers->add(answers->context, line.c_str());
      } else {
        addresses->add(addresses->context, line.substr(0, comma).c_str());
        answers->add(answers->context, line.substr(comma + 1).c_str());
      }
    }
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_ConvertDeviceError(const char* data) {
  // The body's value is itself the export's result, so DeviceErrorCode decides the code returned.
  return Guarded([&] { return linkwire::DeviceErrorCode(In(data)); });
}

LW_API int32_t LW_CALL EX_GetExtendedErrorInfo(uint16_t type, int32_t code, char** text) {
  return Guarded([&]() -> int32_t {
    // Always LW_OK; the text is all the caller gets back.
    CopyOut(text, linkwire::ErrorText(type, code));
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_Split(const char* text, const char* searched, const char* replacement,
                                char** result) {
  return Guarded([&]() -> int32_t {
    CopyOut(result, linkwire::Split(In(text), In(searched), In(replacement)));
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_GetName(LW_HANDLE handle, char** name) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // Like every other export, nothing is copied into a missing buffer.
    CopyOut(name, Port(handle)->Name());
    return LW_OK;
  });
}

LW_API int32_t LW_CALL EX_SetBaudRateAdv(LW_HANDLE handle, uint32_t rate) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    // Passes true where EX_SetBaudRate passes false, and takes a full 32-bit rate.
    return Port(handle)->SetBaudRate(rate, true);
  });
}

LW_API int32_t LW_CALL EX_GetBaudRateAdv(LW_HANDLE handle, uint32_t* rate) {
  return Guarded([&]() -> int32_t {
    if (!handle) return LW_E_HANDLE;
    if (rate) *rate = Port(handle)->BaudRateValue();
    return LW_OK;
  });
}

}  // extern "C"
