// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 measure against the virtual instrument: the set-up reads and the
// header, the rows and their gaps, the failures that end a run, and a stop
// by Ctrl+C.
#include <atomic>
#include <regex>

#include "tool_fixture.h"

namespace {

// The local time with its offset from UTC ("Z" when there is none).
const std::regex kTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");

class Measure : public ToolFixture {
 protected:
  // Calls `step` once the instrument has answered the n-th reading of
  // channel `channel`.
  void AtReading(int channel, int n, std::function<void()> step) {
    auto seen = std::make_shared<int>(0);
    sim.SetObserver([=](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 1 && r.data == std::to_string(channel) && ++*seen == n) step();
    });
  }
};

TEST_F(Measure, RowsOfBothChannelsWithTheUnitsInTheHeader) {
  sim.SetChannel(2, {18, 6, 0, 1, 1});
  sim.SetLiveValue(1, 23.45678);
  sim.SetLiveValue(2, -0.10004);
  const ToolRun run = Tool({"measure", "--port", "COM5", "--count", "3", "--period", "0"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto rows = ParseCsv(run.out);
  ASSERT_EQ(rows.size(), 4u) << run.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "ch1 (°C)", "ch2 (мВ)"}));
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 3u);
    EXPECT_TRUE(std::regex_match(rows[r][0], kTime)) << rows[r][0];
    // Rounded to 4 decimal places as the workstation shows them.
    EXPECT_EQ(rows[r][1], "23.4568");
    EXPECT_EQ(rows[r][2], "-0.1");
  }
  // The sensor codes, then the classes; then readings; nothing written.
  EXPECT_EQ(Logged(10), (std::vector<std::string>{"0;4;1", "0;5;1", "2;4;1", "2;5;1"}));
  EXPECT_EQ(Logged(1), (std::vector<std::string>{"1", "2", "1", "2", "1", "2"}));
  EXPECT_TRUE(Logged(11).empty());
}

TEST_F(Measure, OneChannelWithAGapWhenTheInstrumentHasNoValue) {
  sim.SetLiveValue(2, 20);
  sim.AddOverride(1, "2", "XXX", 1);
  const ToolRun run = Tool({"measure", "--port", "COM5", "--channels", "2", "--count", "2", "--period", "0"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto rows = ParseCsv(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "ch2 (°C)"}));
  EXPECT_EQ(rows[1][1], "");
  EXPECT_EQ(rows[2][1], "20");
  EXPECT_EQ(Logged(10), (std::vector<std::string>{"0;5;1", "2;5;1"}));
  EXPECT_EQ(Logged(1), (std::vector<std::string>{"2", "2"}));
}

struct RunFailure {
  const char* name;
  // Before the run (the set-up fails) or once the first row is made.
  bool midway;
  std::function<void(vks4250::VirtualInstrument&)> fault;
  const char* message;
};

void PrintTo(const RunFailure& failure, std::ostream* os) { *os << failure.name; }

class MeasureFailure : public Measure, public ::testing::WithParamInterface<RunFailure> {};

TEST_P(MeasureFailure, EndsTheRunWithItsMessageKeepingTheRowsMade) {
  const std::string file = Path("run.csv");
  if (GetParam().midway)
    AtReading(2, 1, [this] { GetParam().fault(sim); });
  else
    GetParam().fault(sim);
  const ToolRun run = Tool({"measure", "--port", "COM5", "--count", "5", "--period", "0", "--csv", file});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, std::string(GetParam().message) + "\n");
  if (GetParam().midway) {
    // The row the failure cut short is not written.
    const auto rows = ParseCsv(ReadFile(file));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "time");
  } else {
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureFailure,
    ::testing::Values(
        RunFailure{"ErrorAnswer", true, [](auto& s) { s.AddOverride(1, "2", "$12"); },
                   "Ошибка прибора ($12): Обрыв датчика"},
        RunFailure{"ValueOutOfRange", true, [](auto& s) { s.SetLiveValue(1, -10000); },
                   "Ошибка прибора (-10000): Сбой системы: значение вне допустимых пределов"},
        RunFailure{"NoNumber", true, [](auto& s) { s.AddOverride(1, "1", "1,5"); },
                   "Ошибка прибора (1,5): Неверный формат ответа прибора"},
        RunFailure{"Silence", true, [](auto& s) { s.SetSilent(true); },
                   "Ошибка при работе с COM-портом (-14): Ошибка при приеме данных из COM-порта"},
        RunFailure{"UnknownSensorCode", false, [](auto& s) { s.SetMemory(4, 0, {25}); },
                   "Ошибка прибора (25): Неизвестный тип датчика"},
        RunFailure{"UnknownSensorClass", false, [](auto& s) { s.SetMemory(5, 2, {7}); },
                   "Ошибка прибора (7): Неверная единица измерения"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Measure, CtrlCEndsTheRunAfterTheRowUnderWay) {
  const std::string file = Path("live.csv");
  std::atomic<bool> visibleWhileRunning{true};  // set on the instrument's thread
  AtReading(2, 2, [&] {
    visibleWhileRunning = std::filesystem::exists(file);
    Interrupt();
  });
  const ToolRun run = Tool({"measure", "--port", "COM5", "--period", "1000", "--csv", file});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "Измерение остановлено: строк 2\n");
  EXPECT_FALSE(visibleWhileRunning.load()) << "the file showed under its name before the run ended";
  const auto rows = ParseCsv(ReadFile(file));
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), 3u);

  // The stop does not wait for the pause after the row.
  AtReading(1, 1, [this] { Interrupt(); });
  const auto again = std::chrono::steady_clock::now();
  const ToolRun paused = Tool({"measure", "--port", "COM5", "--period", "3600000"});
  EXPECT_EQ(paused.code, 0) << paused.err;
  EXPECT_EQ(paused.err, "Измерение остановлено: строк 1\n");
  EXPECT_EQ(ParseCsv(paused.out).size(), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::minutes(1)) << "the hour's pause went on";
}

}  // namespace
