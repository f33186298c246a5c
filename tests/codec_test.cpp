// SPDX-License-Identifier: GPL-3.0-or-later
// The parcel codec, checksums, result codes and the type table.
#include <gtest/gtest.h>

#include <string>

#include "ascii_u.h"
#include "cp1251.h"

using namespace linkwire;

namespace {

std::string Request(uint16_t type, uint8_t address, uint8_t command, const std::string& data,
                    int32_t* result = nullptr) {
  std::string parcel;
  const int32_t r = CreateRequestParcel(type, address, command, data, parcel);
  if (result) *result = r;
  return parcel;
}

}  // namespace

// Expected parcels carry checksums worked out apart from this code (the
// CRC-16/MODBUS check value of "123456789" is 0x4B37).
TEST(Checksum, WorkedExamples) {
  EXPECT_EQ(Crc16("123456789"), 0x4B37);
  EXPECT_EQ(Crc16("1;0;"), 50730);
  EXPECT_EQ(Crc16("1;53;"), 52497);
  std::string crc;
  EXPECT_EQ(ChecksumText("\xFF:1;0;", crc), LW_OK);
  EXPECT_EQ(crc, "50730");
}

TEST(Checksum, LengthAndStructure) {
  struct Case {
    std::string text;
    int32_t result;
  } cases[] = {
      {"", LW_E_LENGTH},                        // length - 2 wraps around
      {":", LW_E_LENGTH},
      {":a", LW_OK},
      {"!a", LW_OK},
      {"ab", LW_E_STRUCTURE},                   // no start character
      {"a:", LW_E_STRUCTURE},                   // nothing after it
      {":" + std::string(248, 'x'), LW_OK},     // 249 characters
      {":" + std::string(249, 'x'), LW_E_LENGTH},
  };
  for (const auto& c : cases) {
    std::string crc = "old";
    EXPECT_EQ(ChecksumText(c.text, crc), c.result) << c.text.size();
    if (c.result != LW_OK) {
      EXPECT_EQ(crc, "");
    }
  }
}

TEST(Request, BuildsByRequestMode) {
  int32_t r = 0;
  const std::string identify = Request(0, 1, 0, "xyz", &r);  // data of command 0 is ignored
  EXPECT_EQ(r, LW_OK);
  EXPECT_EQ(identify, std::string("\xFF\x3A\x31\x3B\x30\x3B\x35\x30\x37\x33\x30\x0D"));

  EXPECT_EQ(Request(0, 1, 1, "", &r), "");
  EXPECT_EQ(r, LW_E_PARAMETERS);  // command 1 requires data
  EXPECT_EQ(Request(0, 1, 1, "2", &r), "\xFF:1;1;2;32202\r");

  // Commands 2..255 always carry the data piece, empty or not.
  EXPECT_EQ(Request(0, 1, 11, "", &r), "\xFF:1;11;;12268\r");
  EXPECT_EQ(Request(0, 255, 10, "263;0;1", &r), "\xFF:255;10;263;0;1;34285\r");

  EXPECT_EQ(Request(14, 1, 0, "", &r), "");
  EXPECT_EQ(r, LW_E_UNKNOWN_TYPE);
}

TEST(Request, LongestTextBeforeTheChecksum) {
  // "\xFF:1;11;" is 7 characters, the closing ";" one more: 241 data
  // characters make 249, one more is too long.
  int32_t r = 0;
  EXPECT_NE(Request(0, 1, 11, std::string(241, '7'), &r), "");
  EXPECT_EQ(r, LW_OK);
  EXPECT_EQ(Request(0, 1, 11, std::string(242, '7'), &r), "");
  EXPECT_EQ(r, LW_E_LENGTH);
}

TEST(Analysis, TakesAnswersApart) {
  struct Case {
    std::string parcel;
    int32_t result;
    int address;
    std::string data;
  } cases[] = {
      {"!1;53;52497\r", LW_OK, 1, "53"},
      {"xyz!1;53;52497\rtail", LW_OK, 1, "53"},
      {"!1;53;0052497\r", LW_OK, 1, "53"},  // leading zeros in the checksum
      {":1;53;52497\r", LW_OK, 1, "53"},
      {"!2;10;20;6389\r", LW_OK, 2, "10;20;"},  // several fields keep their ";"
      {"!7;$5;26826\r", LW_OK, 7, "$5"},
      {"!257;1;63395\r", LW_OK, 1, "1"},        // the address keeps its low 8 bits
      {"!1;62293\r", LW_OK, 1, ""},             // no data field: no data
      {"!1;53;52498\r", LW_E_CHECKSUM, 0, ""},
      {"!1;53;5249x\r", LW_E_CHECKSUM, 0, ""},     // a checksum that is no number
      {"!1;53;\r", LW_E_CHECKSUM, 0, ""},
      {"!1;53;52497", LW_E_STRUCTURE, 0, ""},      // no carriage return
      {"1;53;52497\r", LW_E_STRUCTURE, 0, ""},     // no start character
      {"!x\r", LW_E_LENGTH, 0, ""},
      {"!\r", LW_E_LENGTH, 0, ""},
      {"!a;53;49617\r", LW_E_STRUCTURE, 0, ""},   // the address is no number
  };
  for (const auto& c : cases) {
    uint8_t address = 99;
    std::string data = "old";
    EXPECT_EQ(AnalysisAnswerParcel(c.parcel, address, data), c.result) << c.parcel;
    EXPECT_EQ(address, c.address) << c.parcel;
    EXPECT_EQ(data, c.data) << c.parcel;
  }
}

TEST(Analysis, MoreThan256FieldsAreMalformed) {
  uint8_t address = 0;
  std::string data;
  EXPECT_EQ(AnalysisAnswerParcel("!" + std::string(300, ';') + "1\r", address, data),
            LW_E_STRUCTURE);
  // 256 fields pass the store and fail on the checksum text's length.
  EXPECT_EQ(AnalysisAnswerParcel("!" + std::string(255, ';') + "1\r", address, data),
            LW_E_LENGTH);
}

TEST(CheckAnswer, ModesOfTheGenericType) {
  struct Case {
    uint8_t command;
    uint8_t answerAddress;
    std::string data;
    int32_t result;
  } cases[] = {
      {0, 1, "53", LW_OK},
      {0, 2, "53", LW_E_ADDRESS},
      {1, 7, "20.5", LW_E_ADDRESS},
      {1, 1, "", LW_E_DATA},
      {1, 1, "$0", -1000},
      {1, 1, "$12", -1012},
      {2, 7, "20.5", LW_OK},  // any address for commands 2..255
      {11, 1, "$0", -1000},   // an acknowledgement is an instrument error by this rule
      {11, 9, "", LW_E_DATA},
      {10, 1, "$x", LW_E_DATA},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckAnswer(0, 1, c.answerAddress, c.data, c.command), c.result)
        << int(c.command) << " " << c.data;
  EXPECT_EQ(CheckAnswer(3, 1, 1, "53", 0), LW_E_UNKNOWN_TYPE);
}

TEST(DeviceError, CodesFromAnswers) {
  struct Case {
    const char* data;
    int32_t code;
  } cases[] = {{"$12", -1012}, {"$0", -1000}, {"12", -21},   {"$", -21},
               {"$12a", -21},  {"$ 1", -21},  {"ab$7", -1007}, {"$-5", -995}};
  for (const auto& c : cases) EXPECT_EQ(DeviceErrorCode(c.data), c.code) << c.data;
}

TEST(ResultTexts, LibraryTextsInWindows1251) {
  EXPECT_EQ(ErrorText(0, 0), "Ok");
  EXPECT_EQ(ErrorText(0, -1), "Error");
  // "COM-порт отсутствует" as Windows-1251 bytes.
  EXPECT_EQ(ErrorText(0, -4), "COM-\xEF\xEE\xF0\xF2 \xEE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xE5\xF2");
  struct Case {
    uint16_t type;
    int32_t code;
    const char* utf8;
  } cases[] = {
      {0, -1005, "Поступила неизвестная ошибка от прибора"},
      {14, -1005, "Неизвестный тип прибора"},
      {0, -1225, "Поступила неизвестная ошибка от прибора"},
      {0, -1226, "Неизвестная ошибка"},
      {0, -50, "Неизвестная ошибка"},
      {0, -999, "Неизвестная ошибка"},
      {0, -99, "Ошибка DLL - Handle неопределен"},
      {0, -16,
       "Неверная структура посылки (остутствует признак начала посылки (символ \":\" или \"!\") "
       "или нет данных после этих символов)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(ErrorText(c.type, c.code)), c.utf8) << c.code;
}

TEST(TypeTable, GenericEntryAndMisses) {
  TDeviceInfo info;
  ASSERT_EQ(FindDeviceByType(0, info), LW_OK);
  EXPECT_EQ(info.DeviceName, "Unknown device");
  EXPECT_EQ(info.Timeout, 1200);
  EXPECT_EQ(info.ChannelCount + info.AuxCount, 0);
  EXPECT_TRUE(info.Commands.all());
  EXPECT_TRUE(info.KnownErrors.none());
  for (uint16_t type : std::initializer_list<uint16_t>{1, 13, 14, 15, 16, 65535}) {
    EXPECT_EQ(FindDeviceByType(type, info), LW_E_UNKNOWN_TYPE);
    EXPECT_EQ(info.DeviceName, "");
  }
  EXPECT_EQ(FindDeviceByName("unknown device", info), LW_E_UNKNOWN_TYPE);
  EXPECT_EQ(FindDeviceByName("Unknown device", info), LW_OK);
  EXPECT_EQ(AllDevicesNames(), "Unknown device;");
}

TEST(BlockChecksums, WorkedExamplesAndLimits) {
  uint8_t buffer[4096] = {'a', 'b', 'c'};
  uint16_t length = 3, crc = 1;
  EXPECT_EQ(ArrayCrcWord(buffer, length, crc), LW_OK);
  EXPECT_EQ(crc, 22345);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(buffer[3], 0x49);
  EXPECT_EQ(buffer[4], 0x57);
  uint8_t sum = 0;
  EXPECT_EQ(ArrayCrcByte(buffer, 3, sum), LW_OK);
  EXPECT_EQ(sum, 217);

  for (uint16_t bad : std::initializer_list<uint16_t>{0, 4094}) {
    length = bad;
    crc = 7;
    EXPECT_EQ(ArrayCrcWord(buffer, length, crc), LW_E_LENGTH);
    EXPECT_EQ(crc, 0);
    EXPECT_EQ(length, bad);
    sum = 7;
    EXPECT_EQ(ArrayCrcByte(buffer, bad, sum), LW_E_LENGTH);
    EXPECT_EQ(sum, 0);
  }
  length = 4093;
  EXPECT_EQ(ArrayCrcWord(buffer, length, crc), LW_OK);
}

TEST(Split, ReplacesAllAndAlwaysFinishes) {
  struct Case {
    std::string text, searched, replacement, result;
  } cases[] = {
      {"A;B;", ";", "\r", "A\rB\r"},
      {"a;a", "a", "a", "a;a"},          // equal texts: unchanged
      {"abc", "", "x", "abc"},           // an empty searched text is never found
      {"aab", "ab", "b", "b"},           // again from the beginning after each replacement
      {"a;b", ";", ";;", "a;;b"},        // the replacement holds the searched text
      {"xx", "x", "yxy", "yxyyxy"},
      {"(1,53)(5,53)", ")(", "\r", "(1,53\r5,53)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Split(c.text, c.searched, c.replacement), c.result) << c.text << "/" << c.searched;
}

TEST(Cp1251, RoundTripOfCyrillic) {
  const std::string utf8 = "Ёё АБВ абв яЯ №";
  const std::string bytes = Utf8ToCp1251(utf8);
  EXPECT_EQ(bytes, "\xA8\xB8 \xC0\xC1\xC2 \xE0\xE1\xE2 \xFF\xDF \xB9");
  EXPECT_EQ(Cp1251ToUtf8(bytes), utf8);
}
