// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 archive against the virtual instrument's factory archive: every
// field of every record as the instrument holds it, the start record, a
// stop by Ctrl+C, failures of the line and of the instrument in the middle,
// the file written whole, the exit code of records the history could not
// take, and the progress line on a terminal only; the
// workbook of --xlsx read back from its file.
#include <pty.h>
#include <stdlib.h>

#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>

#include "instrument/archive_record.h"
#include "platform/xlsx_reader.h"
#include "tool_fixture.h"

namespace {

// Windows-1251 text of the factory names (ASCII and А..я) as UTF-8.
std::string FromCp1251(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else if (b >= 0xC0) {
      const unsigned u = 0x410u + (b - 0xC0u);
      text += static_cast<char>(0xC0 | (u >> 6));
      text += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      text += '?';
    }
  }
  return text;
}

// The row a record must give, from the record's own 32 bytes. A value is
// given to 9 decimals here; the tool's 4 decimals are compared with it
// (ValuesAgree), so that either way of rounding an exact tie is accepted.
std::vector<std::string> ExpectedRow(int n, const std::vector<uint8_t>& r) {
  static const std::map<int, std::string> sensors = {{5, "100П (Рус)"},    {6, "Pt100 IEC(385)"},
                                                     {7, "ТХА K"},         {8, "ТЖК J"},
                                                     {17, "Сопротивление"}, {18, "Напряжение"}};
  static const char* units[] = {"мВ", "Ом", "°C", "°C"};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", 2000 + r[16], r[15], r[14], r[17], r[18],
                r[19]);
  std::vector<uint8_t> name(r.begin() + 20, r.begin() + 30);
  name.erase(std::find(name.begin(), name.end(), 0), name.end());
  std::vector<std::string> row = {std::to_string(n), std::to_string((n - 1) / 32 + 1),
                                  std::to_string((n - 1) % 32 + 1), FromCp1251(name), stamp};
  for (int c = 0; c < 2; ++c) {
    const int state = r[4 + c];
    const uint32_t bits = r[6 + 4 * c] | r[7 + 4 * c] << 8 | r[8 + 4 * c] << 16 | static_cast<uint32_t>(r[9 + 4 * c]) << 24;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    char text[32] = "";
    if (state >> 4 == 0) std::snprintf(text, sizeof text, "%.9f", static_cast<double>(value));
    const auto sensor = sensors.find(r[2 + c]);
    row.insert(row.end(), {state >> 4 == 8 ? "off" : state >> 4 == 0 ? "ok" : "error", text, units[state & 3],
                           std::to_string(r[2 + c]), sensor == sensors.end() ? "?" : sensor->second,
                           std::to_string(r[c])});
  }
  return row;
}

// A value cell: four decimals, within half a unit of the last of them.
bool ValuesAgree(const std::string& cell, const std::string& exact) {
  static const std::regex fixed(R"(-?\d+\.\d{4})");
  if (exact.empty() || cell.empty()) return cell == exact;
  return std::regex_match(cell, fixed) && std::fabs(std::stod(cell) - std::stod(exact)) <= 0.00005 + 1e-9;
}

const std::vector<std::string> kHeader = {
    "record",         "page",        "place",         "object",         "timestamp",
    "ch1_state",      "ch1_value",   "ch1_unit",      "ch1_sensor_code", "ch1_sensor",
    "ch1_sensor_number", "ch2_state", "ch2_value",    "ch2_unit",       "ch2_sensor_code",
    "ch2_sensor",     "ch2_sensor_number"};

class ArchiveTool : public ToolFixture {
 protected:
  // The rows are records first..last of the instrument, in order, after the
  // header.
  void ExpectRecords(const std::string& csv, int first, int last) {
    const auto rows = ParseCsv(csv);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(last - first + 2));
    EXPECT_EQ(rows[0], kHeader);
    for (int n = first; n <= last; ++n) {
      std::vector<std::string> row = rows[static_cast<std::size_t>(n - first + 1)];
      std::vector<std::string> expected = ExpectedRow(n, sim.ArchiveRecord(n));
      ASSERT_EQ(row.size(), expected.size()) << "record " << n;
      for (const std::size_t value : {6u, 12u}) {
        EXPECT_TRUE(ValuesAgree(row[value], expected[value]))
            << "record " << n << ": " << row[value] << " for " << expected[value];
        row[value] = expected[value];
      }
      ASSERT_EQ(row, expected) << "record " << n;
    }
  }

  // The record numbers the tool asked for, in order (the device number read
  // for the history left out).
  std::vector<int> RecordsRead() const {
    std::vector<int> records;
    for (const std::string& data : Logged(10))
      if (data.size() > 4 && data.compare(data.size() - 4, 4, ";1;4") == 0) records.push_back(std::stoi(data) / 32 + 1);
    return records;
  }

  // Sends SIGINT once the instrument has answered record n.
  void InterruptAtRecord(int n) {
    const std::string data = std::to_string((n - 1) * 32) + ";1;4";
    sim.SetObserver([this, data](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 10 && r.data == data) Interrupt();
    });
  }
};

TEST_F(ArchiveTool, WholeArchiveGivesEveryFieldOfEveryRecord) {
  const ToolRun run = Tool({"archive", "--port", "COM5"});
  ASSERT_EQ(run.code, 0) << run.err;
  // No progress line when standard error is no terminal.
  EXPECT_EQ(run.err, "");
  ExpectRecords(run.out, 1, 1024);
  // The block length once, then nothing else is written.
  EXPECT_EQ(Logged(11), std::vector<std::string>{"264;0;1;32"});
  // The factory archive's gaps and errors come out as states, the year
  // change as timestamps.
  const auto rows = ParseCsv(run.out);
  EXPECT_EQ(rows[301][11], "error");
  EXPECT_EQ(rows[301][12], "");
  EXPECT_EQ(rows[577][5], "off");
  EXPECT_EQ(rows[703][5], "error");
  EXPECT_EQ(rows[1024][11], "off");
  EXPECT_EQ(rows[660][4], "2025-12-31T23:59:30");
  EXPECT_EQ(rows[661][4], "2026-01-01T00:00:30");
}

TEST_F(ArchiveTool, StartsAtTheGivenRecordAndWritesTheFileWhole) {
  const std::string file = Path("archive.csv");
  {
    std::ofstream old(file);
    old << "an older file\n";
  }
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "1000", "--csv", file});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ExpectRecords(ReadFile(file), 1000, 1024);
  EXPECT_EQ(RecordsRead().front(), 1000);
  EXPECT_EQ(RecordsRead().size(), 25u);
  // Only the port links and the file: no temporary file is left.
  std::vector<std::string> entries = Entries(portsDir);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"COM5", "archive.csv"}));
}

TEST_F(ArchiveTool, CtrlCKeepsTheRecordsReadAsACompleteFile) {
  const std::string file = Path("stopped.csv");
  InterruptAtRecord(100);
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "3", "--csv", file});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("Чтение архива остановлено"), std::string::npos) << run.err;
  // The record under way when the signal came is completed, then no other
  // is asked for.
  const std::vector<int> read = RecordsRead();
  ASSERT_GE(read.back(), 100);
  ASSERT_LE(read.back(), 101);
  ExpectRecords(ReadFile(file), 3, read.back());
  EXPECT_NE(run.err.find("3.." + std::to_string(read.back())), std::string::npos) << run.err;
}

// A failure in the middle ends the reading with its message; the records
// read before it are written out whole.
struct MidwayFailure {
  const char* name;
  std::function<void(vks4250::VirtualInstrument&)> fault;  // set when record 50 has been answered
  const char* message;
};

void PrintTo(const MidwayFailure& failure, std::ostream* os) { *os << failure.name; }

class ArchiveFailure : public ArchiveTool, public ::testing::WithParamInterface<MidwayFailure> {};

TEST_P(ArchiveFailure, EndsWithItsMessageAndKeepsTheRecordsRead) {
  const std::string file = Path("partial.csv");
  sim.SetObserver([this](const vks4250::LoggedRequest& r, const std::string&) {
    if (r.command == 10 && r.data == "1568;1;4") GetParam().fault(sim);
  });
  const ToolRun run = Tool({"archive", "--port", "COM5", "--csv", file});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, std::string(GetParam().message) + "\n");
  ExpectRecords(ReadFile(file), 1, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Midway, ArchiveFailure,
    ::testing::Values(
        MidwayFailure{"Silence", [](vks4250::VirtualInstrument& s) { s.SetSilent(true); },
                      "Ошибка при работе с COM-портом (-14): Ошибка при приеме данных из COM-порта"},
        MidwayFailure{"ErrorAnswer", [](vks4250::VirtualInstrument& s) { s.AddOverride(10, "1600;1;4", "$5"); },
                      "Ошибка прибора ($5): Адрес больше допустимого"},
        MidwayFailure{"ShortBlock", [](vks4250::VirtualInstrument& s) { s.AddOverride(10, "1600;1;4", "00FF"); },
                      "Ошибка прибора (00FF): Неверный формат ответа прибора"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArchiveTool, FailureBeforeAnyRecordLeavesAnOldFileAlone) {
  const std::string file = Path("kept.csv");
  {
    std::ofstream old(file);
    old << "an older file\n";
  }
  sim.AddOverride(11, "264;0;1;32", "$8");
  const ToolRun run = Tool({"archive", "--port", "COM5", "--csv", file});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Ошибка прибора ($8): Запись запрещена\n");
  EXPECT_EQ(ReadFile(file), "an older file\n");
  EXPECT_TRUE(RecordsRead().empty());
}

// The history's folder is a regular file, so no history can be made there:
// the records are written out as ever, and the exit code tells a script
// that they are not in the history.
TEST_F(ArchiveTool, RecordsNotStoredInTheHistoryEndWithCode3) {
  { std::ofstream(dataDir + "/VKS4250ARM") << "not a folder\n"; }
  const std::string file = Path("archive.csv");
  const std::string note = "Записи не сохранены в истории: ";

  ToolRun run = Tool({"archive", "--port", "COM5", "--from", "1020", "--csv", file});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.err.rfind(note, 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  ExpectRecords(ReadFile(file), 1020, 1024);

  // To standard output, stopped by Ctrl+C: the same.
  InterruptAtRecord(1022);
  run = Tool({"archive", "--port", "COM5", "--from", "1020"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.err.rfind(note, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("Чтение архива остановлено"), std::string::npos) << run.err;
  ExpectRecords(run.out, 1020, RecordsRead().back());
  sim.SetObserver(nullptr);

  // Without the history nothing is stored and nothing failed.
  run = Tool({"archive", "--port", "COM5", "--from", "1020", "--no-history"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  ExpectRecords(run.out, 1020, 1024);

  // A failure of the line weighs more: code 1, both said.
  sim.AddOverride(10, "32672;1;4", "$5");
  run = Tool({"archive", "--port", "COM5", "--from", "1020"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.rfind(note, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("Ошибка прибора ($5): Адрес больше допустимого"), std::string::npos) << run.err;
  ExpectRecords(run.out, 1020, 1021);
}

TEST_F(ArchiveTool, RecordsTheTablesDoNotForeseeStillGiveTheirFields) {
  // Record 1023: a sensor code and a unit beyond the tables, month 13, a
  // value that is no number although its state says valid, and an object
  // name with a comma and quotes.
  std::vector<uint8_t> odd(30, 0);
  odd[0] = 9, odd[1] = 10;          // sensor numbers
  odd[2] = 25, odd[3] = 6;          // sensor codes
  odd[4] = 0x05, odd[5] = 0x02;     // states: valid, unit 5 and unit 2
  const float nan = std::nanf(""), value = 1.5f;
  std::memcpy(&odd[6], &value, 4);
  std::memcpy(&odd[10], &nan, 4);
  odd[14] = 1, odd[15] = 13, odd[16] = 24, odd[17] = 8;
  const char name[] = "A,\"B\" 1";
  std::memcpy(&odd[20], name, std::strlen(name));
  ASSERT_TRUE(sim.SetArchiveRecord(1023, odd));

  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "1023"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(",\"A,\"\"B\"\" 1\","), std::string::npos) << run.out;
  const auto rows = ParseCsv(run.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1023", "32", "31", "A,\"B\" 1", "", "ok", "1.5000", "", "25", "", "9",
                                               "error", "", "°C", "6", "Pt100 IEC(385)", "10"}));
}

TEST_F(ArchiveTool, ProgressLineOnATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "900"}, slave);
  close(slave);
  std::string screen;
  char buffer[4096];
  // The child has ended: what it wrote waits in the terminal.
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<std::size_t>(n));
  close(master);
  ASSERT_EQ(run.code, 0);
  ExpectRecords(run.out, 900, 1024);
  // Redrawn in place, ending at the last record with the rate and the time left.
  EXPECT_NE(screen.find('\r'), std::string::npos);
  EXPECT_NE(screen.find("125/125 зап."), std::string::npos) << screen;
  EXPECT_NE(screen.find("зап./с"), std::string::npos) << screen;
  EXPECT_NE(screen.find("осталось 00:00"), std::string::npos) << screen;
}

// The workbook of --xlsx: the workstation's archive sheet, read back.
class ArchiveWorkbook : public ArchiveTool {
 protected:
  // The file as a workbook; an empty sheet (and a failure) when unreadable.
  static xlsx::TSheet ReadBack(const std::string& path) {
    xlsx::TSheet sheet;
    QString error;
    EXPECT_TRUE(xlsx::Read(QString::fromStdString(path), &sheet, &error)) << error.toStdString();
    return sheet;
  }

  // The eleven cells the archive table shows of the instrument's record n.
  QStringList TableCells(int n) const {
    const std::vector<uint8_t> bytes = sim.ArchiveRecord(n);
    Archive::TRecord record;
    EXPECT_TRUE(Archive::Decode(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())).toHex(),
                                &record));
    return Archive::Cells(n, record);
  }

  // The sheet holds the title of `day` (or of the next day, when the run
  // crossed midnight) and the table of records first..last from row 3,
  // laid out as the workstation lays it, and nothing else.
  void ExpectTable(const xlsx::TSheet& sheet, const QDate& day, int first, int last) {
    static const double widths[] = {5, 15, 10, 10, 10, 10, 15, 10, 10, 15, 10};
    static const QStringList header = {"№",     "Запись",  "Объект",    "Дата",    "Время",    "КАНАЛ 1",
                                       "Датчик", "№ датчика", "КАНАЛ 2", "Датчик", "№ датчика"};
    EXPECT_EQ(sheet.sheets.size(), 1);
    const QString title = sheet.Text(1, 2);
    EXPECT_TRUE(title == "Архив ВКС-4250 от " + day.toString("dd.MM.yyyy") ||
                title == "Архив ВКС-4250 от " + day.addDays(1).toString("dd.MM.yyyy"))
        << title.toStdString();
    EXPECT_EQ(sheet.Format(1, 2).size, 20.0);
    EXPECT_TRUE(sheet.Format(1, 2).NoBorders());

    const int lastRow = 3 + last - first + 1;
    ASSERT_EQ(sheet.LastRow(), lastRow);
    for (auto at = sheet.cells.keyBegin(); at != sheet.cells.keyEnd(); ++at)
      EXPECT_TRUE((at->first >= 3 && at->second <= 11) || *at == qMakePair(1, 2))
          << "a cell at (" << at->first << ", " << at->second << ")";
    for (int r = 3; r <= lastRow; ++r) {
      const QStringList expected = r == 3 ? header : TableCells(first + r - 4);
      for (int c = 1; c <= 11; ++c) {
        const xlsx::TCell cell = sheet.cells.value({r, c});
        EXPECT_EQ(cell.text, expected[c - 1]) << "(" << r << ", " << c << ")";
        EXPECT_TRUE(cell.IsText() || (expected[c - 1].isEmpty() && !cell.hasValue)) << "(" << r << ", " << c << ")";
        EXPECT_TRUE(sheet.Format(r, c).ThinAllRound()) << "(" << r << ", " << c << ")";
      }
    }
    EXPECT_TRUE(sheet.Format(lastRow + 1, 1).NoBorders());
    EXPECT_TRUE(sheet.Format(3, 12).NoBorders());

    for (int c = 1; c <= 11; ++c) {
      EXPECT_EQ(sheet.ColumnWidth(c), widths[c - 1]) << "column " << c;
      const xlsx::TFormat head = sheet.Format(3, c);
      EXPECT_EQ(head.horizontal, "center");
      EXPECT_EQ(head.vertical, "center");
      EXPECT_TRUE(head.bold);
      const xlsx::TFormat data = sheet.Format(4, c);
      EXPECT_EQ(data.horizontal, c == 1 ? "center" : "left") << "column " << c;
      EXPECT_EQ(data.bold, c == 1) << "column " << c;
    }
    EXPECT_EQ(sheet.rows.value(3).height, 20.0);
    EXPECT_TRUE(sheet.rows.value(3).customHeight);
  }

  std::vector<std::string> SortedEntries() const {
    std::vector<std::string> entries = Entries(portsDir);
    std::sort(entries.begin(), entries.end());
    return entries;
  }
};

TEST_F(ArchiveWorkbook, IsTheWorkstationsSheetReplacingAnOlderFile) {
  const std::string file = Path("archive.xlsx");
  {
    std::ofstream old(file);
    old << "an older file\n";
  }
  const QDate day = QDate::currentDate();
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "1000", "--xlsx", file});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const xlsx::TSheet sheet = ReadBack(file);
  ExpectTable(sheet, day, 1000, 1024);
  // The table's own texts, as the archive page shows them.
  EXPECT_EQ(sheet.Text(4, 1), "1000");
  EXPECT_EQ(sheet.Text(4, 2), "Стр. 32 зап. 8");
  EXPECT_EQ(sheet.Text(28, 2), "Стр. 32 зап. 32");
  // No temporary file is left.
  EXPECT_EQ(SortedEntries(), (std::vector<std::string>{"COM5", "archive.xlsx"}));
}

TEST_F(ArchiveWorkbook, CtrlCKeepsTheRecordsReadAsAWorkbook) {
  const std::string file = Path("stopped.xlsx");
  InterruptAtRecord(40);
  const QDate day = QDate::currentDate();
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "3", "--xlsx", file});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<int> read = RecordsRead();
  ASSERT_GE(read.back(), 40);
  ASSERT_LE(read.back(), 41);
  EXPECT_NE(run.err.find("Чтение архива остановлено: прочитаны записи 3.." + std::to_string(read.back())),
            std::string::npos)
      << run.err;
  ExpectTable(ReadBack(file), day, 3, read.back());
  EXPECT_EQ(SortedEntries(), (std::vector<std::string>{"COM5", "stopped.xlsx"}));
}

// The line fails in the middle: its message, and the records read before
// it in the workbook all the same.
TEST_F(ArchiveWorkbook, LineFailureKeepsTheRecordsRead) {
  const std::string file = Path("partial.xlsx");
  sim.SetObserver([this](const vks4250::LoggedRequest& r, const std::string&) {
    if (r.command == 10 && r.data == "1568;1;4") sim.AddOverride(10, "1600;1;4", "$5");
  });
  const QDate day = QDate::currentDate();
  const ToolRun run = Tool({"archive", "--port", "COM5", "--from", "20", "--xlsx", file});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Ошибка прибора ($5): Адрес больше допустимого\n");
  ExpectTable(ReadBack(file), day, 20, 50);
}

// A file that cannot be made is found before the reading starts; one that
// cannot take its name when the reading is done leaves nothing behind.
TEST_F(ArchiveWorkbook, FileFailuresEndWithTheFilesNameAndLeaveNothing) {
  const std::string missing = Path("нет/archive.xlsx");
  ToolRun run = Tool({"archive", "--port", "COM5", "--xlsx", missing});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Не удалось создать файл " + missing + ": папка не существует\n");
  EXPECT_TRUE(Logged(10).empty());

  const std::string folder = Path("папка.xlsx");
  std::filesystem::create_directory(folder);
  run = Tool({"archive", "--port", "COM5", "--from", "1020", "--xlsx", folder});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Не удалось создать файл " + folder + ": это папка\n");
  EXPECT_TRUE(Logged(10).empty());

  // The name is taken by a folder while the records are read.
  const std::string late = Path("late.xlsx");
  sim.SetObserver([late](const vks4250::LoggedRequest& r, const std::string&) {
    if (r.command == 10 && r.data == "32640;1;4") std::filesystem::create_directory(late);
  });
  run = Tool({"archive", "--port", "COM5", "--from", "1020", "--xlsx", late});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Не удалось записать файл " + late + ": это папка\n");
  EXPECT_EQ(RecordsRead().back(), 1024);
  EXPECT_EQ(SortedEntries(), (std::vector<std::string>{"COM5", "late.xlsx", "папка.xlsx"}));
  EXPECT_TRUE(std::filesystem::is_empty(late));
}

}  // namespace
