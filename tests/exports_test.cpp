// SPDX-License-Identifier: GPL-3.0-or-later
// The exported surface: handles, output texts, settings, names, lists, and
// the boundary that no exception crosses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "linkwire.h"
#include "string_list.h"

// Allocation failures on demand. This executable replaces the global
// allocation functions, and the shared library's own allocations resolve to
// them too, so a test can make the k-th allocation of the calling thread
// throw std::bad_alloc in the middle of an export. Off unless armed.
namespace allocation {

// Counted allocations decrement this, and the one that finds it at 0 throws. For example, with 2
// the first two succeed and the third throws. The post-decrement then leaves -1, so only one
// allocation per arming ever fails.
thread_local long countdown = -1;  // allocations left before the failing one; -1: off
// Reset by the test before an unarmed call, this counter then gives how many allocations that call
// makes and so how many failure points to try.
thread_local long made = 0;        // allocations counted while not paused
// Lets the test tell a call that met its armed failure, which must answer LW_E_ERROR, from one
// that made fewer allocations than armed and must answer as usual.
thread_local bool failed = false;  // whether the armed failure happened
// A depth rather than a flag, so nested Paused scopes resume counting only when the outermost one
// ends.
thread_local int paused = 0;

// Paused allocations skip the counting and the armed failure entirely. A zero-size request is
// raised to 1 byte so malloc returns a real block, and a genuine malloc failure still throws as
// operator new must.
void* Allocate(std::size_t size) {
  if (paused == 0) {
    ++made;
    if (countdown >= 0 && countdown-- == 0) {
      failed = true;
      throw std::bad_alloc();
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// Allocations of the test's own callbacks neither count nor fail.
struct Paused {
  // The constructor and destructor pair one increment with one decrement; copying is deleted so a
  // copy can never add an unmatched decrement.
  Paused() { ++paused; }
  ~Paused() { --paused; }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

}  // namespace allocation

// The plain and array forms both go through Allocate, so every throwing new in the process is
// counted and can be made to fail.
void* operator new(std::size_t size) { return allocation::Allocate(size); }
void* operator new[](std::size_t size) { return allocation::Allocate(size); }
// The nothrow form still passes through the counter, so an armed failure here sets failed and is
// reported as nullptr instead of an exception.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocation::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
// Forwards to the nothrow single-object form, so arrays share its counting and null result.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every delete form frees with std::free, matching the std::malloc in Allocate. The sized and
// nothrow overloads ignore their extra argument.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// A caller's text buffer as the workstation allocates it.
struct Buffer {
  // A zeroed block of LW_TEXT_BUFFER_SIZE bytes. Since bytes is declared before p, p already
  // points into it when initialised. The exports take &p, the char** through which they write
  // their text.
  std::vector<char> bytes = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = bytes.data();
  // The initial text must fit the block, since strcpy does no bounds check.
  explicit Buffer(const char* initial = "") { std::strcpy(p, initial); }
  // Reads up to the first NUL the export wrote, not the whole block.
  std::string str() const { return bytes.data(); }
};

// The handle is made when the fixture is constructed. TearDown closes and frees it only if it is
// still non-null, because EX_FreeCOM sets it to null, as DefaultsAndFreeing checks.
class Handle : public ::testing::Test {
 protected:
  void TearDown() override {
    if (h) {
      EX_CloseCOM(h);
      EX_FreeCOM(&h);
    }
  }
  LW_HANDLE h = EX_CreateCOM();
};

}  // namespace

// Every output starts at a sentinel ("keep", 7) so that a refused call which still wrote something
// shows up.
TEST(NilHandle, EveryHandleExportRefusesAndTouchesNothing) {
  Buffer out("keep");
  uint16_t w = 7;
  uint32_t d = 7;
  double v = 7;
  uint8_t block[4] = {};
  uint16_t len = 1;
  // The results are gathered in order, so the index printed on a mismatch identifies which export
  // broke the rule.
  const std::vector<int32_t> results = {
      EX_SetBaudRate(nullptr, 9600),
      EX_GetBaudRate(nullptr, &w),
      EX_SetTimeout(nullptr, 5),
      EX_GetTimeout(nullptr, &w),
      EX_OpenCOM(nullptr, "COM1"),
      EX_CloseCOM(nullptr),
      EX_GetDeviceData(nullptr, 0, 1, 1, &v),
      EX_Exchange(nullptr, 0, 1, 0, &out.p),
      EX_AutoConfigTimeout(nullptr, 0),
      EX_TransmitParcel(nullptr, "x"),
      EX_ReceiveParcel(nullptr, &out.p),
      EX_TransmitBlock(nullptr, block, 1),
      EX_ReceiveBlock(nullptr, block, &len),
      EX_SearchAvailableCOMPorts(nullptr, 1, 0, &out.p),
      EX_SearchAvailableDevices(nullptr, 1, 0, 0, 1, 2, &out.p),
      EX_StopSearchAvailableDevices(nullptr),
      EX_GetName(nullptr, &out.p),
      EX_SetBaudRateAdv(nullptr, 9600),
      EX_GetBaudRateAdv(nullptr, &d),
  };
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], LW_E_HANDLE) << i;
  EXPECT_EQ(out.str(), "keep");
  EXPECT_EQ(w, 7);
  EXPECT_EQ(d, 7u);
  EXPECT_EQ(v, 7);
  LW_HANDLE none = nullptr;
  // Both forms of nil are refused: a pointer to a null handle, and no pointer at all.
  EXPECT_EQ(EX_FreeCOM(&none), LW_E_HANDLE);
  EXPECT_EQ(EX_FreeCOM(nullptr), LW_E_HANDLE);
}

TEST_F(Handle, DefaultsAndFreeing) {
  uint16_t w = 0;
  uint32_t d = 0;
  Buffer name;
  EXPECT_EQ(EX_GetBaudRate(h, &w), LW_OK);
  EXPECT_EQ(w, 9600);
  EXPECT_EQ(EX_GetTimeout(h, &w), LW_OK);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(EX_GetBaudRateAdv(h, &d), LW_OK);
  EXPECT_EQ(d, 9600u);
  EXPECT_EQ(EX_GetName(h, &name.p), LW_OK);
  EXPECT_EQ(name.str(), "COM1");
  char* none = nullptr;
  EXPECT_EQ(EX_GetName(h, &none), LW_OK);  // a missing buffer is left alone
  EXPECT_EQ(EX_FreeCOM(&h), LW_OK);
  EXPECT_EQ(h, nullptr);
}

// Each case first sets 4800 through the advanced setter, so a refused rate reads back as 4800. For
// example, 14400 fails both setters and leaves 4800.
TEST_F(Handle, BaudRateRules) {
  struct Case {
    uint32_t rate;
    bool advanced;
    int32_t result;
  } cases[] = {
      {9600, false, LW_OK},   {9650, false, LW_OK},      {300, false, LW_OK},
      {19299, false, LW_OK},  {38400, false, LW_E_PARAMETERS}, {299, false, LW_E_PARAMETERS},
      {14400, false, LW_E_PARAMETERS}, {0, false, LW_E_PARAMETERS},
      {38400, true, LW_OK},   {57600, true, LW_OK},      {115200, true, LW_OK},
      {14400, true, LW_E_PARAMETERS},  {38401, true, LW_E_PARAMETERS}, {1200, true, LW_OK},
  };
  for (const auto& c : cases) {
    EX_SetBaudRateAdv(h, 4800);
    const int32_t r = c.advanced ? EX_SetBaudRateAdv(h, c.rate)
                                 : EX_SetBaudRate(h, static_cast<uint16_t>(c.rate));
    EXPECT_EQ(r, c.result) << c.rate;
    uint32_t stored = 0;
    EX_GetBaudRateAdv(h, &stored);
    EXPECT_EQ(stored, r == LW_OK ? c.rate : 4800u) << c.rate;
  }
  // The 16-bit reader gives the low 16 bits of a rate above 65535.
  EX_SetBaudRateAdv(h, 115200);
  uint16_t low = 0;
  EX_GetBaudRate(h, &low);
  // 115200 is 0x1C200, and its low 16 bits are 0xC200, which is 49664.
  EXPECT_EQ(low, 115200 & 0xFFFF);
}

TEST_F(Handle, TimeoutsAndTypes) {
  uint16_t w = 0;
  // A time-out of 0 is accepted. 250 is then the value AutoConfigTimeout must leave as it is.
  EXPECT_EQ(EX_SetTimeout(h, 0), LW_OK);
  EXPECT_EQ(EX_SetTimeout(h, 250), LW_OK);
  EXPECT_EQ(EX_AutoConfigTimeout(h, 0), LW_OK);
  EX_GetTimeout(h, &w);
  EXPECT_EQ(w, 250);  // the generic type leaves the time-out alone
  EXPECT_EQ(EX_AutoConfigTimeout(h, 14), LW_E_UNKNOWN_TYPE);
}

// Names are refused by their text alone, before any port is touched. Lower case, leading zeros,
// signs, spaces and the numbers 0 and 257 all fail.
TEST_F(Handle, PortNamesRefusedBeforeAnyDevice) {
  for (const char* name : {"COM0", "COM257", "com1", "COM", "LPT1", "COM1x", "COM-1", "COM 1",
                           "COM0001", "COM00001", "", "COM+1"}) {
    EXPECT_EQ(EX_OpenCOM(h, name), LW_E_PARAMETERS) << name;
  }
  EXPECT_EQ(EX_OpenCOM(h, nullptr), LW_E_PARAMETERS);
  Buffer name;
  EX_GetName(h, &name.p);
  EXPECT_EQ(name.str(), "COM1");  // refused names are not stored
  // No port was ever opened, so closing answers LW_E_CLOSE.
  EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE);
}

// A null output variable only skips the copy. The result code is still worked out and still
// differs between a good and a bad request.
TEST(OutputTexts, NilVariableDoesTheWorkAndCopiesNothing) {
  char* none = nullptr;
  EXPECT_EQ(EX_CreateRequestParcel(0, 1, 0, "", &none), LW_OK);
  EXPECT_EQ(EX_CreateRequestParcel(0, 1, 1, "", &none), LW_E_PARAMETERS);
  EXPECT_EQ(EX_ASCIICRCWord(":1;0;", nullptr), LW_OK);
  EXPECT_EQ(EX_GetAllDevicesNames(&none), LW_OK);
  EXPECT_EQ(EX_GetExtendedErrorInfo(0, -4, &none), LW_OK);
  uint8_t address = 9;
  // The address has no text buffer, so it is written even when the data text is dropped.
  EXPECT_EQ(EX_AnalysisAnswerParcel("!1;53;52497\r", &address, &none), LW_OK);
  EXPECT_EQ(address, 1);
}

// Each output starts as "old" or 9, so the empty texts and zero address prove the exports clear
// them on failure.
TEST(OutputTexts, FailuresEmptyTheOutput) {
  Buffer parcel("old"), crc("old"), data("old");
  EXPECT_EQ(EX_CreateRequestParcel(0, 1, 1, nullptr, &parcel.p), LW_E_PARAMETERS);
  EXPECT_EQ(parcel.str(), "");
  EXPECT_EQ(EX_ASCIICRCWord("x", &crc.p), LW_E_LENGTH);
  EXPECT_EQ(crc.str(), "");
  uint8_t address = 9;
  EXPECT_EQ(EX_AnalysisAnswerParcel(nullptr, &address, &data.p), LW_E_STRUCTURE);
  EXPECT_EQ(address, 0);
  EXPECT_EQ(data.str(), "");
}

TEST(OutputTexts, NeverMoreThanTheBufferSize) {
  // A replacement that grows the text far beyond any caller's buffer.
  std::vector<char> big(LW_TEXT_BUFFER_SIZE + 64, '#');
  char* p = big.data();
  const std::string text(40000, ';');
  // Each of the 40000 separators becomes "ab", giving 80000 characters. Only LW_TEXT_BUFFER_SIZE -
  // 1 of them plus a NUL may be written, so the first byte past that stays '#'.
  EXPECT_EQ(EX_Split(text.c_str(), ";", "ab", &p), LW_OK);
  EXPECT_EQ(std::strlen(big.data()), static_cast<std::size_t>(LW_TEXT_BUFFER_SIZE - 1));
  EXPECT_EQ(big[LW_TEXT_BUFFER_SIZE], '#');
}

TEST(TypeTableExports, LookupsAndNames) {
  Buffer name("old"), map("old"), names;
  uint16_t channels = 9, aux = 9, type = 9;
  EXPECT_EQ(EX_GetDeviceInfoByType(0, &name.p, &channels, &aux, &map.p), LW_OK);
  EXPECT_EQ(name.str(), "Unknown device");
  EXPECT_EQ(channels, 0);
  EXPECT_EQ(aux, 0);
  EXPECT_EQ(map.str(), "");
  // For unknown types the name and map share one buffer, and the channels and aux counts share one
  // variable. Both must keep their sentinels, which shows nothing is written on a miss.
  for (uint16_t t : std::initializer_list<uint16_t>{14, 16, 65535}) {
    Buffer n("keep");
    uint16_t c = 5;
    EXPECT_EQ(EX_GetDeviceInfoByType(t, &n.p, &c, &c, &n.p), LW_E_UNKNOWN_TYPE);
    EXPECT_EQ(n.str(), "keep");
    EXPECT_EQ(c, 5);
  }
  // The name lookup is case-sensitive, and a miss leaves the type untouched at 9.
  EXPECT_EQ(EX_GetDeviceInfoByName("unknown device", &type, &channels, &aux, &map.p),
            LW_E_UNKNOWN_TYPE);
  EXPECT_EQ(type, 9);
  EXPECT_EQ(EX_GetDeviceInfoByName("Unknown device", &type, &channels, &aux, &map.p), LW_OK);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(EX_GetAllDevicesNames(&names.p), LW_OK);
  EXPECT_EQ(names.str(), "Unknown device;");
}

TEST(Lists, ExtractNamesAndPorts) {
  TestStringList list;
  list.items = {"stale"};
  // The leftover "stale" item must be gone, which shows each extraction clears the list before
  // adding items.
  EXPECT_EQ(EX_ExtractAllDevicesNames("A;B;", &list.list), LW_OK);
  EXPECT_EQ(list.items, (std::vector<std::string>{"A", "B"}));
  // An empty field between separators becomes an empty item, not a skipped one.
  EXPECT_EQ(EX_ExtractAllDevicesNames("A;;B;", &list.list), LW_OK);
  EXPECT_EQ(list.items, (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(EX_ExtractAllDevicesNames("", &list.list), LW_OK);
  EXPECT_TRUE(list.items.empty());
  EXPECT_EQ(EX_ExtractAvailableCOMPorts("COM1;COM3;", &list.list), LW_OK);
  EXPECT_EQ(list.items, (std::vector<std::string>{"COM1", "COM3"}));
  EXPECT_EQ(EX_ExtractAvailableCOMPorts("COM1;", nullptr), LW_E_PARAMETERS);
  EXPECT_EQ(EX_ExtractAllDevicesNames("A;", nullptr), LW_E_PARAMETERS);
}

// Each parenthesised group splits at its first comma into address and answer. A group with no
// comma gives an empty address and puts its whole text in the answer.
TEST(Lists, ExtractFoundDevices) {
  struct Case {
    const char* text;
    std::vector<std::string> addresses, answers;
  } cases[] = {
      {"(1,53)(5,53)", {"1", "5"}, {"53", "53"}},
      {"", {}, {}},
      {"(2,5,3)", {"2"}, {"5,3"}},  // the answer keeps its own commas
      {"(2)", {""}, {"2"}},
  };
  for (const auto& c : cases) {
    TestStringList addresses, answers;
    addresses.items = {"stale"};
    EXPECT_EQ(EX_ExtractAvailableDevices(c.text, &addresses.list, &answers.list), LW_OK);
    EXPECT_EQ(addresses.items, c.addresses) << c.text;
    EXPECT_EQ(answers.items, c.answers) << c.text;
  }
  TestStringList one;
  // Both lists are required; a missing answers list is refused.
  EXPECT_EQ(EX_ExtractAvailableDevices("(1,53)", &one.list, nullptr), LW_E_PARAMETERS);
}

TEST(Errors, ConvertAndTexts) {
  // "$12" maps to -1000 - 12. A null text counts as bad data.
  EXPECT_EQ(EX_ConvertDeviceError("$12"), -1012);
  EXPECT_EQ(EX_ConvertDeviceError(nullptr), LW_E_DATA);
  Buffer text;
  EXPECT_EQ(EX_GetExtendedErrorInfo(0, -14, &text.p), LW_OK);
  EXPECT_EQ(text.str(),
            "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8 \xEF\xF0\xE8\xE5\xEC\xE5 \xE4\xE0\xED\xED\xFB\xF5 "
            "\xE8\xE7 COM-\xEF\xEE\xF0\xF2\xE0");  // "Ошибка при приеме данных из COM-порта"
}

TEST(BlockChecksumExports, AppendAndLimits) {
  uint8_t buffer[8] = {'a', 'b', 'c'};
  uint16_t length = 3, crc = 0;
  // The word checksum 22345 (0x5749) is appended to the block, low byte first, which grows length
  // from 3 to 5. The byte sum leaves its length as it is.
  EXPECT_EQ(EX_ArrayCRCWord(buffer, &length, &crc), LW_OK);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(crc, 22345);
  uint16_t three = 3;
  uint8_t sum = 0;
  EXPECT_EQ(EX_ArrayCRCByte(buffer, &three, &sum), LW_OK);
  EXPECT_EQ(sum, 217);
  EXPECT_EQ(three, 3);
  EXPECT_EQ(EX_ArrayCRCWord(buffer, nullptr, &crc), LW_E_PARAMETERS);
}

namespace {

// A string list whose operations allocate outside the failures.
struct QuietList : TestStringList {
  // The list's context pointer and callbacks are pointed at wrappers that pause counting. The test
  // list's own growth is then never counted or failed, and only the library's allocations are.
  QuietList() { list = {this, &QuietClear, &QuietAdd, &QuietSetText}; }
  static void LW_CALL QuietClear(void* self) {
    allocation::Paused p;
    Clear(self);
  }
  static void LW_CALL QuietAdd(void* self, const char* item) {
    allocation::Paused p;
    Add(self, item);
  }
  static void LW_CALL QuietSetText(void* self, const char* text) {
    allocation::Paused p;
    SetText(self, text);
  }
};

}  // namespace

// Every export, with every allocation it makes failing in turn, answers
// LW_E_ERROR (EX_CreateCOM: NULL) and lets nothing escape; the call that
// meets no failure answers as usual.
TEST(Boundary, AllocationFailureIsAResultNotAnException) {
  // One handle is shared by all the handle exports below, so each call must answer the same way
  // when repeated.
  LW_HANDLE h = EX_CreateCOM();
  ASSERT_NE(h, nullptr);
  Buffer out, in("0;1;4");
  char* none = nullptr;
  uint16_t w = 0, len = 3;
  uint32_t d = 0;
  uint8_t b = 0, bytes[16] = {'a', 'b', 'c'};
  double v = 0;
  QuietList list, other;
  const std::string longText(300, ';');  // texts beyond the small-string size
  struct Export {
    const char* name;
    std::function<int32_t()> call;
  };
  const Export exports[] = {
      {"EX_CreateCOM",
       [] {
         LW_HANDLE x = EX_CreateCOM();
         // A failed creation is reported as LW_E_ERROR so it can be compared like the other
         // exports. The free runs paused so its allocations do not count.
         if (!x) return int32_t{LW_E_ERROR};
         allocation::Paused p;
         return EX_FreeCOM(&x);
       }},
      {"EX_FreeCOM",
       [] {
         // The handle is created while paused, so only EX_FreeCOM's own allocations are counted.
         // If a failure leaves the handle in place, it is freed again, paused.
         LW_HANDLE x = nullptr;
         {
           allocation::Paused p;
           x = EX_CreateCOM();
         }
         const int32_t r = EX_FreeCOM(&x);
         allocation::Paused p;
         if (x) EX_FreeCOM(&x);
         return r;
       }},
      {"EX_SetBaudRate", [&] { return EX_SetBaudRate(h, 9600); }},
      {"EX_GetBaudRate", [&] { return EX_GetBaudRate(h, &w); }},
      {"EX_SetTimeout", [&] { return EX_SetTimeout(h, 100); }},
      {"EX_GetTimeout", [&] { return EX_GetTimeout(h, &w); }},
      {"EX_OpenCOM", [&] { return EX_OpenCOM(h, "COM256"); }},
      {"EX_CloseCOM", [&] { return EX_CloseCOM(h); }},
      {"EX_GetDeviceData", [&] { return EX_GetDeviceData(h, 0, 1, 1, &v); }},
      {"EX_Exchange", [&] { return EX_Exchange(h, 0, 1, 10, &in.p); }},
      {"EX_ASCIICRCWord", [&] { return EX_ASCIICRCWord(":1;0;", &out.p); }},
      {"EX_ArrayCRCWord",
       [&] {
         // n is reset on each call because the export grows it to 5 and writes two bytes past the
         // third. bytes has room for both.
         uint16_t n = 3;
         return EX_ArrayCRCWord(bytes, &n, &w);
       }},
      {"EX_ArrayCRCByte", [&] { return EX_ArrayCRCByte(bytes, &len, &b); }},
      {"EX_CreateRequestParcel",
       [&] { return EX_CreateRequestParcel(0, 1, 11, "264;0;1;32", &out.p); }},
      {"EX_AnalysisAnswerParcel",
       [&] { return EX_AnalysisAnswerParcel("!1;53;52497\r", &b, &out.p); }},
      {"EX_AutoConfigTimeout", [&] { return EX_AutoConfigTimeout(h, 0); }},
      {"EX_TransmitParcel", [&] { return EX_TransmitParcel(h, longText.c_str()); }},
      {"EX_ReceiveParcel", [&] { return EX_ReceiveParcel(h, &out.p); }},
      {"EX_TransmitBlock", [&] { return EX_TransmitBlock(h, bytes, 3); }},
      {"EX_ReceiveBlock", [&] { return EX_ReceiveBlock(h, bytes, &len); }},
      {"EX_SearchAvailableCOMPorts",
       [&] { return EX_SearchAvailableCOMPorts(h, 0, 0, &out.p); }},
      {"EX_ExtractAvailableCOMPorts",
       [&] { return EX_ExtractAvailableCOMPorts("COM1;COM2;", &list.list); }},
      {"EX_GetDeviceInfoByType", [&] { return EX_GetDeviceInfoByType(0, &out.p, &w, &w, &none); }},
      {"EX_GetDeviceInfoByName",
       [&] { return EX_GetDeviceInfoByName("Unknown device", &w, &w, &w, &out.p); }},
      {"EX_GetAllDevicesNames", [&] { return EX_GetAllDevicesNames(&out.p); }},
      {"EX_ExtractAllDevicesNames",
       [&] { return EX_ExtractAllDevicesNames(longText.c_str(), &list.list); }},
      {"EX_SearchAvailableDevices",
       [&] { return EX_SearchAvailableDevices(h, 0, 0, 0, 1, 2, &out.p); }},
      {"EX_StopSearchAvailableDevices", [&] { return EX_StopSearchAvailableDevices(h); }},
      {"EX_ExtractAvailableDevices",
       [&] { return EX_ExtractAvailableDevices("(1,53)(5,53)", &list.list, &other.list); }},
      {"EX_ConvertDeviceError", [&] { return EX_ConvertDeviceError("$12"); }},
      {"EX_GetExtendedErrorInfo", [&] { return EX_GetExtendedErrorInfo(0, -16, &out.p); }},
      {"EX_Split", [&] { return EX_Split(longText.c_str(), ";", "ab", &out.p); }},
      {"EX_GetName", [&] { return EX_GetName(h, &out.p); }},
      {"EX_SetBaudRateAdv", [&] { return EX_SetBaudRateAdv(h, 115200); }},
      {"EX_GetBaudRateAdv", [&] { return EX_GetBaudRateAdv(h, &d); }},
  };
  // Exports run one after another, so checking only the last entry is enough to list each name
  // once.
  std::vector<std::string> failing;  // the exports that met a failure
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    allocation::made = 0;
    // The unarmed call gives both the usual result and the number of allocations to try failing.
    const int32_t usual = e.call();
    const long allocations = allocation::made;
    // Each allocation in turn, or 64 spread over them when there are more.
    const long step = allocations > 64 ? allocations / 64 : 1;
    for (long k = 0; k < allocations; k += step) {
      allocation::failed = false;
      // The first k counted allocations succeed, and allocation k + 1 throws.
      allocation::countdown = k;
      int32_t r = 0;
      bool escaped = false;
      try {
        r = e.call();
      } catch (...) {
        escaped = true;
      }
      // The countdown is disarmed before the checks, because it may still be armed when the call
      // made fewer allocations than k, and googletest's own allocations must not fail.
      allocation::countdown = -1;
      EXPECT_FALSE(escaped) << "allocation " << k;
      // A call that never reached its armed allocation must answer exactly as the unarmed call
      // did.
      EXPECT_EQ(r, allocation::failed ? int32_t{LW_E_ERROR} : usual) << "allocation " << k;
      if (allocation::failed && (failing.empty() || failing.back() != e.name))
        failing.push_back(e.name);
    }
  }
  EX_FreeCOM(&h);
  // The failures did reach the library: these exports build texts.
  std::vector<const char*> building = {"EX_CreateCOM",          "EX_Exchange",
                                       "EX_CreateRequestParcel", "EX_AnalysisAnswerParcel",
                                       "EX_GetExtendedErrorInfo", "EX_Split",
                                       "EX_ExtractAvailableDevices"};
#if !defined(_WIN32)
  // The port search resolves device paths on Linux; on Windows a short list
  // of ports is built without allocating.
  building.push_back("EX_SearchAvailableCOMPorts");
#endif
  // Each export that builds texts must have met at least one failure. This proves the library's
  // allocations really pass through the replaced operator new.
  for (const char* name : building)
    EXPECT_NE(std::find(failing.begin(), failing.end(), name), failing.end()) << name;
}
