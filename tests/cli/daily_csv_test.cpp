// SPDX-License-Identifier: GPL-3.0-or-later
// The logger's daily CSV on real files: which file of the day a row goes to
// (the day's, or a numbered one beside it when the header differs, also
// when the set-up changes in the middle of a run), a file found with a torn
// last line, a folder that is gone, and a full disk (a small tmpfs) that
// leaves no partial line and says what the system said.
#include "daily_csv.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDateTime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "history/archive_csv.h"

namespace {

// The set-ups a logger may run with: the header each gives differs.
enum class Setup { Both, FirstOnly, FirstInOhms };

History::TRun RunOf(Setup setup) {
  History::TRun run;
  run.port = QStringLiteral("COM5");
  run.channels[0] = {true, 6, QStringLiteral("Pt100 IEC(385)"), 2, QStringLiteral("°C")};
  run.channels[1] = {setup == Setup::Both, 7, QStringLiteral("ТХА K"), 2, QStringLiteral("°C")};
  if (setup == Setup::FirstInOhms)
    run.channels[0] = {true, 17, QStringLiteral("Сопротивление"), 1, QStringLiteral("Ом")};
  return run;
}

// A row of 13 or 14 December 2026 (the computer's local time), told by its
// note.
History::TRunRow Row(int day, const std::string& note) {
  History::TRunRow row;
  row.taken = QDateTime(QDate(2026, 12, day), QTime(15, 28, 50, 250));
  row.values = {22.5, 23.75};
  row.note = QString::fromStdString(note);
  return row;
}

std::string Header(Setup setup) { return CsvLine(History::RunCsvHeader(RunOf(setup))).toStdString(); }
std::string Line(Setup setup, int day, const std::string& note) {
  return CsvLine(History::RunCsvRow(RunOf(setup), Row(day, note))).toStdString();
}
// A row an earlier run left, of the same shape.
std::string OldLine(Setup setup, const std::string& note) {
  return setup == Setup::Both ? "2026-12-13T06:00:00.000,1,2,," + note + "\n"
                              : "2026-12-13T06:00:00.000,1,," + note + "\n";
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using Files = std::map<std::string, std::string>;  // name -> content

Files Folder(const std::string& folder) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vks-daily-csv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string File(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

// The files of the folder before, the rows written in order, the files
// after.
struct Step {
  Setup setup;
  int day;
  std::string note;
};
struct FileCase {
  std::string name;
  Files before;
  std::vector<Step> steps;
  Files after;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const std::string kDay = "COM5-2026-12-13.csv";
const std::string kDay2 = "COM5-2026-12-13-2.csv";
const std::string kDay3 = "COM5-2026-12-13-3.csv";
const std::string kNextDay = "COM5-2026-12-14.csv";

std::vector<FileCase> FileCases() {
  using S = Setup;
  const std::string both = Header(S::Both), one = Header(S::FirstOnly), ohms = Header(S::FirstInOhms);
  return {
      {"NewFileHeadedOnce",
       {},
       {{S::Both, 13, "a"}, {S::Both, 13, "b"}},
       {{kDay, both + Line(S::Both, 13, "a") + Line(S::Both, 13, "b")}}},
      {"RestartWithTheSameHeaderAppends",
       {{kDay, both + OldLine(S::Both, "old")}},
       {{S::Both, 13, "a"}},
       {{kDay, both + OldLine(S::Both, "old") + Line(S::Both, 13, "a")}}},
      {"RestartWithOtherChannelsGoesBeside",
       {{kDay, both + OldLine(S::Both, "old")}},
       {{S::FirstOnly, 13, "a"}},
       {{kDay, both + OldLine(S::Both, "old")}, {kDay2, one + Line(S::FirstOnly, 13, "a")}}},
      {"NumberedFileOfTheHeaderIsReused",
       {{kDay, both + OldLine(S::Both, "old")},
        {kDay2, ohms + OldLine(S::FirstOnly, "ohms")},
        {kDay3, one + OldLine(S::FirstOnly, "one")}},
       {{S::FirstOnly, 13, "a"}},
       {{kDay, both + OldLine(S::Both, "old")},
        {kDay2, ohms + OldLine(S::FirstOnly, "ohms")},
        {kDay3, one + OldLine(S::FirstOnly, "one") + Line(S::FirstOnly, 13, "a")}}},
      {"SensorChangedInTheRunAndBack",
       {},
       {{S::Both, 13, "a"}, {S::FirstInOhms, 13, "b"}, {S::Both, 13, "c"}, {S::FirstInOhms, 13, "d"}},
       {{kDay, both + Line(S::Both, 13, "a") + Line(S::Both, 13, "c")},
        {kDay2, ohms + Line(S::FirstInOhms, 13, "b") + Line(S::FirstInOhms, 13, "d")}}},
      {"NextDayBeginsAtItsPlainName",
       {},
       {{S::Both, 13, "a"}, {S::FirstOnly, 13, "b"}, {S::FirstOnly, 14, "c"}},
       {{kDay, both + Line(S::Both, 13, "a")},
        {kDay2, one + Line(S::FirstOnly, 13, "b")},
        {kNextDay, one + Line(S::FirstOnly, 14, "c")}}},
      // A crash in the middle of a line.
      {"TornLastLineIsCutBack",
       {{kDay, both + OldLine(S::Both, "old") + "2026-12-13T06:00:01.000,1,"}},
       {{S::Both, 13, "a"}},
       {{kDay, both + OldLine(S::Both, "old") + Line(S::Both, 13, "a")}}},
      {"EmptyFileIsHeaded", {{kDay, ""}}, {{S::Both, 13, "a"}}, {{kDay, both + Line(S::Both, 13, "a")}}},
      {"TornHeaderIsHeadedAnew",
       {{kDay, both.substr(0, 9)}},
       {{S::Both, 13, "a"}},
       {{kDay, both + Line(S::Both, 13, "a")}}},
      // Not a header of this set-up: never written into.
      {"ForeignFileIsLeftAlone",
       {{kDay, "something else\n"}},
       {{S::Both, 13, "a"}},
       {{kDay, "something else\n"}, {kDay2, both + Line(S::Both, 13, "a")}}},
  };
}

class DailyCsvFiles : public TempFolder, public ::testing::WithParamInterface<FileCase> {};

TEST_P(DailyCsvFiles, RowsGoUnderTheirOwnHeader) {
  for (const auto& [name, content] : GetParam().before) std::ofstream(File(name), std::ios::binary) << content;
  TDailyCsv csv(QString::fromStdString(folder), QStringLiteral("COM5"));
  for (const Step& step : GetParam().steps) {
    QString error;
    ASSERT_TRUE(csv.Write(RunOf(step.setup), Row(step.day, step.note), &error)) << error.toStdString();
  }
  EXPECT_EQ(Folder(folder), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, DailyCsvFiles, ::testing::ValuesIn(FileCases()),
                         [](const auto& param) { return param.param.name; });

using DailyCsvFailures = TempFolder;

TEST_F(DailyCsvFailures, AFolderThatIsGoneIsSaidAndTheNextRowGoesIn) {
  const std::string gone = folder + "/gone";
  TDailyCsv csv(QString::fromStdString(gone), QStringLiteral("COM5"));
  QString error;
  EXPECT_FALSE(csv.Write(RunOf(Setup::Both), Row(13, "a"), &error));
  EXPECT_EQ(error.toStdString(), "Не удалось открыть файл " + gone + "/" + kDay + ": " +
                                     QString::fromLocal8Bit(std::strerror(ENOENT)).toStdString());
  std::filesystem::create_directory(gone);
  ASSERT_TRUE(csv.Write(RunOf(Setup::Both), Row(13, "b"), &error)) << error.toStdString();
  EXPECT_EQ(Folder(gone), (Files{{kDay, Header(Setup::Both) + Line(Setup::Both, 13, "b")}}));
}

// A folder on a tmpfs of 64 KiB of its own, mounted in a mount namespace of
// this process where it can be made (else in the machine's), for root only.
class DailyCsvFullDisk : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                   << "): the full disk needs root or CAP_SYS_ADMIN";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(folder.c_str(), MNT_DETACH);
    TempFolder::TearDown();
  }

  // Fills the disk with one file; false when it did not come to be full.
  bool Fill() {
    const int fd = open(File("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    int e = 0;
    for (int i = 0; i < 64 && e == 0; ++i)
      if (write(fd, block.data(), block.size()) < static_cast<ssize_t>(block.size())) e = errno;
    close(fd);
    return e == ENOSPC;
  }

  bool mounted = false;
};

TEST_F(DailyCsvFullDisk, LeavesOnlyWholeLinesAndSaysWhatTheSystemSaid) {
  TDailyCsv csv(QString::fromStdString(folder), QStringLiteral("COM5"));
  const History::TRun run = RunOf(Setup::Both);
  std::string expected = Header(Setup::Both);
  QString error;
  // The rows the file must hold: those written, none of those refused.
  auto write = [&](const std::string& note) {
    const bool written = csv.Write(run, Row(13, note), &error);
    if (written) expected += Line(Setup::Both, 13, note);
    return written;
  };
  ASSERT_TRUE(write("before")) << error.toStdString();
  ASSERT_TRUE(Fill());

  // The file's last page takes rows until one runs over its end.
  int refused = 0;
  for (int n = 0; n < 1000 && refused == 0; ++n)
    if (!write("full " + std::to_string(n))) ++refused;
  ASSERT_EQ(refused, 1) << "the disk never came to be full";
  EXPECT_EQ(error.toStdString(), "Не удалось записать файл " + File(kDay) + ": " +
                                     QString::fromLocal8Bit(std::strerror(ENOSPC)).toStdString());
  EXPECT_EQ(ReadFile(File(kDay)), expected);
  EXPECT_FALSE(write("still full"));
  EXPECT_EQ(ReadFile(File(kDay)), expected);

  std::filesystem::remove(File("filler"));
  ASSERT_TRUE(write("after")) << error.toStdString();
  ASSERT_TRUE(write("after again")) << error.toStdString();
  EXPECT_EQ(ReadFile(File(kDay)), expected);
}

}  // namespace
