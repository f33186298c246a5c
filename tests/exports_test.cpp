// The exported surface: handles, output texts, settings, names, lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linkwire.h"
#include "string_list.h"

namespace {

// A caller's text buffer as the workstation allocates it.
struct Buffer {
  std::vector<char> bytes = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = bytes.data();
  explicit Buffer(const char* initial = "") { std::strcpy(p, initial); }
  std::string str() const { return bytes.data(); }
};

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

TEST(NilHandle, EveryHandleExportRefusesAndTouchesNothing) {
  Buffer out("keep");
  uint16_t w = 7;
  uint32_t d = 7;
  double v = 7;
  uint8_t block[4] = {};
  uint16_t len = 1;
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
  EXPECT_EQ(low, 115200 & 0xFFFF);
}

TEST_F(Handle, TimeoutsAndTypes) {
  uint16_t w = 0;
  EXPECT_EQ(EX_SetTimeout(h, 0), LW_OK);
  EXPECT_EQ(EX_SetTimeout(h, 250), LW_OK);
  EXPECT_EQ(EX_AutoConfigTimeout(h, 0), LW_OK);
  EX_GetTimeout(h, &w);
  EXPECT_EQ(w, 250);  // the generic type leaves the time-out alone
  EXPECT_EQ(EX_AutoConfigTimeout(h, 14), LW_E_UNKNOWN_TYPE);
}

TEST_F(Handle, PortNamesRefusedBeforeAnyDevice) {
  for (const char* name : {"COM0", "COM257", "com1", "COM", "LPT1", "COM1x", "COM-1", "COM 1",
                           "COM0001", "COM00001", "", "COM+1"}) {
    EXPECT_EQ(EX_OpenCOM(h, name), LW_E_PARAMETERS) << name;
  }
  EXPECT_EQ(EX_OpenCOM(h, nullptr), LW_E_PARAMETERS);
  Buffer name;
  EX_GetName(h, &name.p);
  EXPECT_EQ(name.str(), "COM1");  // refused names are not stored
  EXPECT_EQ(EX_CloseCOM(h), LW_E_CLOSE);
}

TEST(OutputTexts, NilVariableDoesTheWorkAndCopiesNothing) {
  char* none = nullptr;
  EXPECT_EQ(EX_CreateRequestParcel(0, 1, 0, "", &none), LW_OK);
  EXPECT_EQ(EX_CreateRequestParcel(0, 1, 1, "", &none), LW_E_PARAMETERS);
  EXPECT_EQ(EX_ASCIICRCWord(":1;0;", nullptr), LW_OK);
  EXPECT_EQ(EX_GetAllDevicesNames(&none), LW_OK);
  EXPECT_EQ(EX_GetExtendedErrorInfo(0, -4, &none), LW_OK);
  uint8_t address = 9;
  EXPECT_EQ(EX_AnalysisAnswerParcel("!1;53;52497\r", &address, &none), LW_OK);
  EXPECT_EQ(address, 1);
}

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
  for (uint16_t t : std::initializer_list<uint16_t>{14, 16, 65535}) {
    Buffer n("keep");
    uint16_t c = 5;
    EXPECT_EQ(EX_GetDeviceInfoByType(t, &n.p, &c, &c, &n.p), LW_E_UNKNOWN_TYPE);
    EXPECT_EQ(n.str(), "keep");
    EXPECT_EQ(c, 5);
  }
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
  EXPECT_EQ(EX_ExtractAllDevicesNames("A;B;", &list.list), LW_OK);
  EXPECT_EQ(list.items, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(EX_ExtractAllDevicesNames("A;;B;", &list.list), LW_OK);
  EXPECT_EQ(list.items, (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(EX_ExtractAllDevicesNames("", &list.list), LW_OK);
  EXPECT_TRUE(list.items.empty());
  EXPECT_EQ(EX_ExtractAvailableCOMPorts("COM1;COM3;", &list.list), LW_OK);
  EXPECT_EQ(list.items, (std::vector<std::string>{"COM1", "COM3"}));
  EXPECT_EQ(EX_ExtractAvailableCOMPorts("COM1;", nullptr), LW_E_PARAMETERS);
  EXPECT_EQ(EX_ExtractAllDevicesNames("A;", nullptr), LW_E_PARAMETERS);
}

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
  EXPECT_EQ(EX_ExtractAvailableDevices("(1,53)", &one.list, nullptr), LW_E_PARAMETERS);
}

TEST(Errors, ConvertAndTexts) {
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
