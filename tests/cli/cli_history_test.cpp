// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 archive stores what it reads in the history, and vks4250 history
// gives it back: the downloads with their counts, the records as the
// archive's own CSV and workbook, the import of a workbook and of a backup
// file once; --no-history keeps the line's requests as they were; a
// history that cannot be used costs a note and exit code 3, never the
// reading; one on a read-only share is listed and printed; the check says
// whether the history is whole, and a damaged one takes nothing in; reading
// makes no history, only "history create" does.
#include <algorithm>
#include <filesystem>

#include "history/history_store.h"
#include "platform/xlsx_reader.h"
#include "read_only_mount.h"
#include "tool_fixture.h"

namespace {

// The data rows of a CSV text, sorted (the archive comes in record order,
// the history in time order).
std::vector<std::vector<std::string>> SortedRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows = ParseCsv(csv);
  if (!rows.empty()) rows.erase(rows.begin());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A backup file of these records.
std::string Backup(const std::string& path, const std::vector<std::vector<uint8_t>>& records) {
  std::ofstream text(path);
  for (const std::vector<uint8_t>& record : records) {
    for (const uint8_t b : record) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      text << hex;
    }
    text << "\r\n";
  }
  return path;
}

// The table rows of a workbook from row 4 on, each row's eleven texts.
std::vector<std::vector<QString>> TableRows(const std::string& path) {
  xlsx::TSheet sheet;
  QString error;
  EXPECT_TRUE(xlsx::Read(QString::fromStdString(path), &sheet, &error)) << error.toStdString();
  std::vector<std::vector<QString>> rows;
  for (int r = 4; r <= sheet.LastRow(); ++r) {
    std::vector<QString> row;
    for (int c = 1; c <= 11; ++c) row.push_back(sheet.Text(r, c));
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

using HistoryTool = ToolFixture;

TEST_F(HistoryTool, AnArchiveReadingIsStoredAndPrintedBack) {
  const ToolRun archive = Tool({"archive", "--port", "COM5", "--from", "1000"});
  ASSERT_EQ(archive.code, 0) << archive.err;
  EXPECT_EQ(archive.err, "");
  // The device number first, then the reading as ever.
  const std::vector<std::string> reads = Logged(10);
  ASSERT_EQ(reads.size(), 26u);
  EXPECT_EQ(reads[0], "12;3;2");
  EXPECT_EQ(reads[1], "31968;1;4");
  EXPECT_EQ(Logged(11), std::vector<std::string>{"264;0;1;32"});

  const ToolRun records = Tool({"history", "records"});
  ASSERT_EQ(records.code, 0) << records.err;
  EXPECT_EQ(Lines(records.out)[0], Lines(archive.out)[0]);  // the same columns
  const auto stored = SortedRows(records.out);
  EXPECT_EQ(stored, SortedRows(archive.out));
  ASSERT_FALSE(stored.empty());

  // Filters: the instrument's number, an object, a period ending before the records.
  EXPECT_EQ(SortedRows(Tool({"history", "records", "--instrument", "317"}).out), stored);
  EXPECT_TRUE(SortedRows(Tool({"history", "records", "--instrument", "5"}).out).empty());
  const std::string object = stored[0][3];
  for (const auto& row : SortedRows(Tool({"history", "records", "--object", object}).out)) EXPECT_EQ(row[3], object);
  EXPECT_TRUE(SortedRows(Tool({"history", "records", "--to", "2001-01-01"}).out).empty());
  EXPECT_EQ(Tool({"history", "records", "--from", "yesterday"}).code, 2);

  // The same records again: known, nothing new.
  ASSERT_EQ(Tool({"archive", "--port", "COM5", "--from", "1000"}).code, 0);
  const ToolRun downloads = Tool({"history"});
  ASSERT_EQ(downloads.code, 0) << downloads.err;
  const auto rows = ParseCsv(downloads.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"download", "taken", "port", "instrument", "source", "file", "records",
                                                "new", "known", "blank", "bad_crc"}));
  const int added = std::stoi(rows[2][7]);
  EXPECT_EQ(added, static_cast<int>(stored.size()));
  EXPECT_EQ(rows[2][2], "COM5");
  EXPECT_EQ(rows[2][3], "317");
  EXPECT_EQ(rows[2][4], "tool");
  EXPECT_EQ(rows[2][6], "25");
  EXPECT_EQ(std::stoi(rows[2][7]) + std::stoi(rows[2][9]), 25);
  EXPECT_EQ(rows[1][7], "0");  // the newer one
  EXPECT_EQ(rows[1][8], std::to_string(added));
}

TEST_F(HistoryTool, NoHistoryAsksNothingMoreAndStoresNothing) {
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "1020", "--no-history"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Logged(10), (std::vector<std::string>{"32608;1;4", "32640;1;4", "32672;1;4", "32704;1;4", "32736;1;4"}));
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
  EXPECT_EQ(Tool({"archive", "--port", "COM5", "--no-history", "--database", "lab"}).code, 2);
}

TEST_F(HistoryTool, WorkbooksAndBackupsAreImportedOnce) {
  const std::string book = Path("archive.xlsx");
  ASSERT_EQ(Tool({"archive", "--port", "COM5", "--from", "1000", "--xlsx", book}).code, 0);
  // The history's workbook of the records is the archive's.
  const std::string again = Path("history.xlsx");
  const ToolRun written = Tool({"history", "records", "--xlsx", again});
  ASSERT_EQ(written.code, 0) << written.err;
  EXPECT_EQ(TableRows(again), TableRows(book));

  ToolRun import = Tool({"history", "import", book});
  ASSERT_EQ(import.code, 0) << import.err;
  EXPECT_NE(import.out.find(": новых записей 0, уже были "), std::string::npos) << import.out;
  import = Tool({"history", "import", book});
  ASSERT_EQ(import.code, 0) << import.err;
  EXPECT_EQ(import.out, book + ": уже в истории, ничего не добавлено\n");

  // A backup file of records 1..3, the first blank: two records are new.
  const std::string backup = Path("archive-backup-20260101-120000.txt");
  {
    std::ofstream text(backup);
    text << "00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3\r\n";
    for (int n = 1; n <= 2; ++n) {
      for (const uint8_t b : sim.ArchiveRecord(n)) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        text << hex;
      }
      text << "\r\n";
    }
  }
  import = Tool({"history", "import", backup, "no-such-file.txt"});
  EXPECT_EQ(import.code, 1);
  EXPECT_EQ(import.out, backup + ": новых записей 2, уже были 0, пустых 1, с неверной CRC 0\n");
  EXPECT_NE(import.err.find("no-such-file.txt"), std::string::npos);
  const auto rows = ParseCsv(Tool({"history"}).out);
  ASSERT_EQ(rows.size(), 4u);  // the reading, the workbook, the backup
  EXPECT_EQ(rows[1][4], "backup");
  EXPECT_EQ(rows[1][5], backup);
}

TEST_F(HistoryTool, AHistoryThatCannotBeUsedCostsANoteAndCode3NotTheReading) {
  std::filesystem::create_directories(dataDir + "/VKS4250ARM");
  {
    std::ofstream foreign(HistoryFile());
    foreign << "not a history\n";
  }
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "1022"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(ParseCsv(run.out).size(), 4u);
  EXPECT_EQ(run.err, "Записи не сохранены в истории: Файл " + HistoryFile() +
                         " не является файлом истории АРМ ВКС-4250; файл оставлен без изменений\n");
  EXPECT_EQ(ReadFile(HistoryFile()), "not a history\n");
  const ToolRun list = Tool({"history"});
  EXPECT_EQ(list.code, 1);
  EXPECT_NE(list.err.find("не является файлом истории"), std::string::npos);
}

TEST_F(HistoryTool, AHistoryOnAReadOnlyShareIsListedAndPrintedButTakesNothingIn) {
  ASSERT_EQ(Tool({"archive", "--port", "COM5", "--from", "1000"}).code, 0);
  const std::string backup = Backup(Path("archive-backup-20260101-120000.txt"), {sim.ArchiveRecord(1), sim.ArchiveRecord(2)});
  const std::string folder = dataDir + "/VKS4250ARM";
  const TReadOnlyMount mount(folder, folder);
  if (!mount.Mounted()) GTEST_SKIP() << "no read-only mount here: " << mount.Why();
  const ToolRun list = Tool({"history"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(ParseCsv(list.out).size(), 2u);
  const ToolRun records = Tool({"history", "records", "--instrument", "317"});
  ASSERT_EQ(records.code, 0) << records.err;
  EXPECT_EQ(ParseCsv(records.out).size(), 26u);
  EXPECT_EQ(Tool({"history", "check"}).code, 0);
  const ToolRun import = Tool({"history", "import", backup});
  EXPECT_EQ(import.code, 1);
  EXPECT_EQ(import.err, "Файл истории " + HistoryFile() + " открыт только для чтения\n");
  const ToolRun create = Tool({"history", "create"});
  EXPECT_EQ(create.code, 1);
  EXPECT_EQ(create.err, "История " + HistoryFile() + " открыта только для чтения: создать или обновить её нельзя\n");
}

// Reading a history that is not there yet makes nothing; making it is a
// command of its own (a laboratory's owner runs it before the desks).
TEST_F(HistoryTool, OnlyCreateMakesTheHistory) {
  const ToolRun list = Tool({"history"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(ParseCsv(list.out).size(), 1u) << list.out;
  EXPECT_EQ(Tool({"history", "check"}).code, 0);
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
  const ToolRun create = Tool({"history", "create"});
  ASSERT_EQ(create.code, 0) << create.err;
  EXPECT_EQ(create.out, "История " + HistoryFile() + " готова (версия схемы " +
                            std::to_string(History::kSchemaVersion) + ")\n");
  EXPECT_TRUE(std::filesystem::exists(HistoryFile()));
  EXPECT_EQ(Tool({"history", "create"}).code, 0);
}

TEST_F(HistoryTool, TheCheckSaysWhetherTheHistoryIsWholeAndADamagedOneTakesNothingIn) {
  ASSERT_EQ(Tool({"archive", "--port", "COM5", "--from", "1000"}).code, 0);
  ToolRun check = Tool({"history", "check"});
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, "История " + HistoryFile() + " цела\n");

  // Two pages in the middle overwritten, the first page (header and
  // schema) as it was: the file still opens.
  {
    std::fstream file(HistoryFile(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const std::streamoff pages = file.tellg() / 4096;
    ASSERT_GE(pages, 6);
    file.seekp(pages / 2 * 4096);
    for (int i = 0; i < 2 * 4096; ++i) file.put(static_cast<char>(0xA5 ^ (i * 7 & 0xFF)));
  }
  const std::string damaged = ReadFile(HistoryFile());
  check = Tool({"history", "check"});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE((check.out + check.err).find("поврежд"), std::string::npos) << check.out << check.err;
  const ToolRun import = Tool({"history", "import", Backup(Path("archive-backup-20260101-120000.txt"), {sim.ArchiveRecord(1), sim.ArchiveRecord(2)})});
  EXPECT_EQ(import.code, 1);
  EXPECT_EQ(import.err, "Файл истории " + HistoryFile() + " повреждён; файл оставлен без изменений\n");
  EXPECT_EQ(ReadFile(HistoryFile()), damaged);
}
