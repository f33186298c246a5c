// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 ports, search, info and clock against virtual instruments, and
// the usage errors and help of every command.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "tool_fixture.h"

namespace {

using Clock = vks4250::VirtualInstrument::ClockTime;

// Fixture for the other commands. Extra instruments are created on the heap, so references
// returned by Another stay valid when the vector grows; they live until the test ends.
class Commands : public ToolFixture {
 protected:
  // One more virtual instrument on `name` of the same ports folder.
  vks4250::VirtualInstrument& Another(const std::string& name) {
    others.push_back(std::make_unique<vks4250::VirtualInstrument>());
    vks4250::VirtualInstrument& other = *others.back();
    std::string error;
    // EXPECT rather than ASSERT keeps the test running and returns the instrument even if starting
    // or publishing fails.
    EXPECT_TRUE(other.Start(&error)) << error;
    EXPECT_TRUE(other.Publish(portsDir, name, &error)) << error;
    return other;
  }
  // The clock set and standing (control bit 7), so that it reads the same
  // a moment later.
  void StandClock(const Clock& time) {
    sim.SetClock(time);
    sim.SetMemory(2, 0, {0x80});
  }

  // Instruments added by Another, owned here and released with the fixture.
  std::vector<std::unique_ptr<vks4250::VirtualInstrument>> others;
};

TEST_F(Commands, PortsListsTheNamesOfThePortsFolder) {
  Another("COM3");
  const ToolRun run = Tool({"ports"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // The machine's own serial devices may come between, under free numbers.
  const auto at3 = std::find(lines.begin(), lines.end(), "COM3");
  const auto at5 = std::find(lines.begin(), lines.end(), "COM5");
  ASSERT_NE(at3, lines.end()) << run.out;
  ASSERT_NE(at5, lines.end()) << run.out;
  // COM3 must come before COM5 in the listing.
  EXPECT_LT(at3, at5);
}

TEST_F(Commands, SearchListsThePortsWhereAVks4250Answers) {
  // COM6 answers with model code 54, COM7 does not answer, and COM8 is a plain instrument. Over
  // COM5..COM8 only COM5 and COM8 count.
  Another("COM6").SetModelCode("54");
  Another("COM7").SetSilent(true);
  Another("COM8");
  // Upwards and downwards: the order of the range is kept; a silent port is
  // skipped, another model is not counted.
  ToolRun run = Tool({"search", "--from", "COM5", "--to", "COM8"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "COM5\nCOM8\n");
  // The list goes to standard output and the count to standard error, so the output holds port
  // names only.
  EXPECT_EQ(run.err, "Найдено ВКС-4250: 2\n");
  run = Tool({"search", "--from", "COM8", "--to", "COM5"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "COM8\nCOM5\n");
  // Identify at address 1, nothing else.
  for (const auto& r : sim.Requests()) {
    EXPECT_EQ(r.command, 0);
    EXPECT_EQ(r.address, 1);
  }

  // A single port with another model is not an error: code 0, nothing on standard output, and the
  // not-found message on standard error.
  run = Tool({"search", "--port", "COM6"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ВКС-4250 не найдено\n");
}

TEST_F(Commands, SearchTakesPositionsOfThePortList) {
  Another("COM6");
  const std::vector<std::string> ports = Lines(Tool({"ports"}).out);
  const auto at = std::find(ports.begin(), ports.end(), "COM5");
  ASSERT_NE(at, ports.end());
  // --from and --to also take 1-based positions in the ports listing. If COM5 is the third line,
  // the range is "3" to "4", and the next line is expected to be COM6.
  const std::string position = std::to_string(at - ports.begin() + 1);
  const std::string next = std::to_string(at - ports.begin() + 2);
  const ToolRun run = Tool({"search", "--from", position, "--to", next});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "COM5\nCOM6\n");
}

TEST_F(Commands, SearchEndsAtAPortThatFailsAndKeepsWhatItFound) {
  Another("COM6");
  Another("COM7");
  // Held by another program.
  ASSERT_EQ(EX_OpenCOM(h, "COM6"), LW_OK);
  const ToolRun run = Tool({"search", "--from", "COM5", "--to", "COM7"});
  // The failure at COM6 ends the run with code 1. COM5, found before it, is still printed.
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "COM5\n");
  EXPECT_EQ(run.err, "COM6: Ошибка при работе с COM-портом (-5): COM-порт занят другой программой\n");
  // others[1] is COM7. It received no request, so the search never went past COM6.
  EXPECT_TRUE(others[1]->Requests().empty());
}

TEST_F(Commands, InfoShowsTheInstrumentAndItsChannels) {
  StandClock({2024, 5, 9, 14, 7, 30});
  sim.SetDeviceNumber(4250);
  // Only channel 2 is set here. The channel 1 lines in the expected text come from the virtual
  // instrument as it stands.
  sim.SetChannel(2, {18, 6, 0, 1, 1});
  const ToolRun run = Tool({"info", "--port", "COM5"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Модель:                     ВКС-4250 (53)\n"
            "Номер прибора:              4250\n"
            "Часы прибора:               09.05.2024 14:07:30\n"
            "Канал 1, код датчика:       6\n"
            "Канал 1, датчик:            Pt100 IEC(385)\n"
            "Канал 1, номер датчика:     1\n"
            "Канал 1, класс датчика:     2\n"
            "Канал 1, единица измерения: °C\n"
            "Канал 2, код датчика:       18\n"
            "Канал 2, датчик:            Напряжение\n"
            "Канал 2, номер датчика:     6\n"
            "Канал 2, класс датчика:     0\n"
            "Канал 2, единица измерения: мВ\n");
  EXPECT_EQ(run.err, "");
  // Reading needs only the block length before the clock's block.
  EXPECT_EQ(Logged(11), std::vector<std::string>{"264;0;1;7"});
}

// The device number's whole range, 1 to 65535, though ±10000 bounds every
// other answer.
TEST_F(Commands, InfoReadsEveryDeviceNumber) {
  // 10000 is at the bound that holds for the other answers, and 65535 is the top of the number's
  // range; both must print unchanged.
  for (const int number : {10000, 65535}) {
    sim.SetDeviceNumber(number);
    const ToolRun run = Tool({"info", "--port", "COM5"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Номер прибора:              " + std::to_string(number) + "\n"), std::string::npos)
        << run.out;
  }
}

TEST_F(Commands, InfoOfAnotherModelFails) {
  // A model code other than 53 makes info fail with code 1 before anything is printed.
  sim.SetModelCode("54");
  const ToolRun run = Tool({"info", "--port", "COM5"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Ответивший прибор не является ВКС-4250 (код модели «54»)\n");
}

TEST_F(Commands, ClockReadsTheInstrumentsClock) {
  // The last seconds of a year in the 2090s, read back exactly because the clock is standing.
  StandClock({2092, 12, 31, 23, 59, 58});
  ToolRun run = Tool({"clock", "--port", "COM5"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "31.12.2092 23:59:58\n");

  // Month 13 is no date.
  sim.SetMemory(2, 6, {0x13});
  run = Tool({"clock", "--port", "COM5"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  // An invalid stored date is reported as a format error with code 1 and no output.
  EXPECT_EQ(run.err, "Считанные дата или время имеют не верный формат\n");
}

TEST_F(Commands, ClockSetsTheComputersTimeAsTheWorkstationWritesIt) {
  StandClock({2010, 1, 1, 0, 0, 0});
  // Taken before the run, so the 3-second tolerance below covers the whole run.
  const std::time_t before = std::time(nullptr);
  const ToolRun run = Tool({"clock", "--port", "COM5", "--set-system", "--no-audit"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Часы прибора установлены: ", 0), 0u) << run.out;
  // Unrecorded, the 17-byte block, then 0 into the control register:
  // nothing else, no read back, no write enable, no mode byte.
  EXPECT_TRUE(Logged(10).empty());
  // With --no-audit the history file is not even created.
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
  const std::vector<std::string> writes = Logged(11);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].substr(0, 8), "0;2;4;80");
  // "0;2;4;" is 6 characters, followed by 17 bytes at two characters each, 34 in all.
  EXPECT_EQ(writes[0].size(), 6u + 34u);
  EXPECT_EQ(writes[1], "0;2;1;0");
  Clock set;
  ASSERT_TRUE(sim.Clock(set));
  // The instrument's clock is read as local time and turned back into a time_t for comparison.
  std::tm local{};
  local.tm_year = set.year - 1900;
  local.tm_mon = set.month - 1;
  local.tm_mday = set.day;
  local.tm_hour = set.hour;
  local.tm_min = set.minute;
  local.tm_sec = set.second;
  // -1 lets mktime decide daylight saving itself, so the comparison holds on either side of a
  // change.
  local.tm_isdst = -1;
  // The computer's local time, within the time the run took.
  EXPECT_LE(std::fabs(std::difftime(std::mktime(&local), before)), 3.0) << set.year << "-" << set.month << "-"
                                                                         << set.day << " " << set.hour << ":"
                                                                         << set.minute << ":" << set.second;
}

TEST_F(Commands, LineAndInstrumentFailuresEndWithTheirTexts) {
  ToolRun run = Tool({"clock", "--port", "COM9"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Ошибка при работе с COM-портом (-4): COM-порт отсутствует\n");

  // Makes the read of the info command that matches this data answer with the instrument error $5.
  sim.AddOverride(10, "12;3;2", "$5", 1);
  run = Tool({"info", "--port", "COM5"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Ошибка прибора ($5): Адрес больше допустимого\n");
  // What was read before the failure is shown.
  EXPECT_EQ(run.out, "Модель:                     ВКС-4250 (53)\n");

  // An instrument that does not answer gives the port receive error -14.
  sim.SetSilent(true);
  run = Tool({"clock", "--port", "COM5"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Ошибка при работе с COM-портом (-14): Ошибка при приеме данных из COM-порта\n");
}

// One wrong command line and the exact first line it must print to standard error.
struct Usage {
  std::vector<std::string> args;
  const char* error;  // the first line on standard error
};

// GoogleTest prints the parameter through this, so a failure shows the command line rather than
// raw bytes.
void PrintTo(const Usage& usage, std::ostream* os) {
  *os << "vks4250";
  for (const std::string& a : usage.args) *os << " " << a;
}

class BadUsage : public ToolFixture, public ::testing::WithParamInterface<Usage> {};

// Each usage error gives code 2, nothing on standard output, and exactly two lines on standard
// error: the message and a hint to help.
TEST_P(BadUsage, EndsWithCode2AndAHintToHelp) {
  const ToolRun run = Tool(GetParam().args);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0], GetParam().error);
  EXPECT_EQ(lines[1].rfind("Справка: vks4250", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("--help"), std::string::npos);
  // Nothing reached the instrument.
  EXPECT_TRUE(sim.Requests().empty());
}

// Cases cover a missing or unknown command, a missing value, unknown and repeated options, extra
// arguments, values given to flags, options that need or exclude others, and out-of-range numbers
// for archive, measure and search. The --port=COM5 form is accepted, since that case reaches the
// --from check.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadUsage,
    ::testing::Values(
        Usage{{}, "vks4250: не указана команда"},
        Usage{{"read"}, "vks4250: неизвестная команда «read»"},
        Usage{{"info"}, "vks4250 info: не указан порт (--port COMn)"},
        Usage{{"info", "--port"}, "vks4250 info: для параметра --port не указано значение"},
        Usage{{"info", "--port", "COM5", "--count", "3"}, "vks4250 info: неизвестный параметр «--count»"},
        Usage{{"info", "--port", "COM5", "--port", "COM5"}, "vks4250 info: параметр --port указан дважды"},
        Usage{{"clock", "--port", "COM5", "now"}, "vks4250 clock: лишний аргумент «now»"},
        Usage{{"clock", "--port", "COM5", "--set-system=yes"},
              "vks4250 clock: параметр --set-system не принимает значения"},
        Usage{{"clock", "--port", "COM5", "--operator", "Иванова"},
              "vks4250 clock: параметр --operator — только вместе с --set-system"},
        Usage{{"clock", "--port", "COM5", "--set-system", "--no-audit", "--database", "lab"},
              "vks4250 clock: укажите что-то одно: --database или --no-audit"},
        Usage{{"archive", "--port", "COM5", "--from", "1025"},
              "vks4250 archive: неверный номер записи в --from: «1025» (нужно число 1..1024)"},
        Usage{{"archive", "--port=COM5", "--from=-1"},
              "vks4250 archive: неверный номер записи в --from: «-1» (нужно число 1..1024)"},
        Usage{{"archive", "--port", "COM5", "--xlsx", "a.xlsx", "--csv", "a.csv"},
              "vks4250 archive: укажите что-то одно: --csv или --xlsx"},
        Usage{{"measure", "--port", "COM5", "--count", "0"},
              "vks4250 measure: неверное число строк в --count: «0» (нужно целое число от 1)"},
        Usage{{"measure", "--port", "COM5", "--channels", "1,1"},
              "vks4250 measure: неверный список каналов в --channels: «1,1» (нужно 1, 2 или 1,2)"},
        Usage{{"measure", "--port", "COM5", "--period", "1.5"},
              "vks4250 measure: неверная пауза в --period: «1.5» (нужно 0..3600000 мс)"},
        Usage{{"search", "--port", "COM5", "--to", "COM6"},
              "vks4250 search: --port нельзя указывать вместе с --from и --to"},
        Usage{{"search", "--from", "COM250"}, "vks4250 search: нет порта «COM250» (--from) в списке vks4250 ports"},
        Usage{{"search", "--to", "0"}, "vks4250 search: нет порта «0» (--to) в списке vks4250 ports"}));

// The tool's help lists each command indented by two spaces. A command's --help wins even with
// --port given: it exits 0 and prints the usage line, and no request reaches the instrument.
TEST_F(ToolFixture, HelpOfTheToolAndOfEveryCommand) {
  ToolRun run = Tool({"--help"});
  EXPECT_EQ(run.code, 0);
  for (const char* command : {"ports", "search", "info", "archive", "measure", "clock"}) {
    EXPECT_NE(run.out.find(std::string("  ") + command), std::string::npos) << command;
    const ToolRun help = Tool({command, "--port", "COM5", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind(std::string("Использование: vks4250 ") + command, 0), 0u) << help.out;
  }
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
