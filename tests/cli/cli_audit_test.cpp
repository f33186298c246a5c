// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 audit: the trail as CSV, whole or selected, to standard output or
// a file; its check, whole (code 0) or naming the first entry that does not
// match and a cut tail (code 1); wrong options (code 2); reading makes no
// history.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <filesystem>

#include "history/audit_trail.h"
#include "tool_fixture.h"

namespace {

// Fixture for the audit command. SetUp adds the Qt application to the common tool fixture, because
// the helpers below open the history through the trail class and Qt's SQL classes.
class AuditTool : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    NeedQtApplication();
  }

  // The history made by the tool, and entries of clock settings added.
  void MakeTrail(int clockSettings) {
    // The tool creates the history first. Its own history.created entry is therefore seq 1, and
    // the clock settings appended here follow as seq 2, 3 and so on.
    const ToolRun create = Tool({"history", "create"});
    ASSERT_EQ(create.code, 0) << create.err;
    History::TAuditTrail trail;
    ASSERT_TRUE(trail.Open(History::FileLocation(QString::fromStdString(HistoryFile()))))
        << trail.ErrorText().toStdString();
    for (int i = 0; i < clockSettings; ++i) {
      History::TAuditEntry entry;
      // For i = 0 the instrument is 4711 and for i = 1 it is 4712. The first test's --instrument
      // 4712 therefore picks the second clock setting, seq 3.
      entry.instrument = 4711 + i;
      entry.port = QStringLiteral("COM5");
      entry.operation = History::AuditOperationKey(History::TAuditOperation::ClockSet);
      // For i = 0 the after value is "09:00:00", the same as before. That is why row 2 reads
      // "clock: 09:00:00 → 09:00:00", while the entry for i = 1 ends in 09:00:01.
      entry.changes = {{QStringLiteral("clock"), QStringLiteral("09:00:00"), QStringLiteral("09:00:0%1").arg(i)}};
      // The comma and the double quotes make the CSV writer quote the field, and the reason must
      // come back unchanged from ParseCsv.
      entry.reason = QStringLiteral("часы, запятая, \"кавычки\"");
      // A failed ASSERT only leaves this helper, so callers wrap MakeTrail in
      // ASSERT_NO_FATAL_FAILURE to stop the test as well.
      ASSERT_TRUE(trail.Append(&entry)) << trail.ErrorText().toStdString();
    }
  }

  // Statements on the file as someone with it would run them.
  void Tamper(std::initializer_list<const char*> statements) {
    {
      // The named connection "tamper" keeps the default connection free. The inner block ends db
      // before removeDatabase, because Qt requires a connection to be out of use when it is
      // removed.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
      db.setDatabaseName(QString::fromStdString(HistoryFile()));
      ASSERT_TRUE(db.open());
      // EXPECT rather than ASSERT, so every statement is tried and a failing one is reported by
      // its SQL text.
      for (const char* sql : statements) EXPECT_TRUE(QSqlQuery(db).exec(QString::fromLatin1(sql))) << sql;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
  }

  // The head hash a whole chain's check prints.
  static std::string HeadOf(const std::string& verified) {
    const std::string mark = "последний хеш ";
    const std::size_t at = verified.find(mark);
    // Takes the 64 characters after the mark. If the mark is missing the result is empty, and the
    // caller's size check then fails.
    return at == std::string::npos ? std::string() : verified.substr(at + mark.size(), 64);
  }
};

// With no history yet, the check reports 0 entries and a dash for the hash, a plain listing
// succeeds, and neither run creates the file.
TEST_F(AuditTool, TheTrailIsPrintedWholeOrSelectedAndReadingMakesNothing) {
  const ToolRun none = Tool({"audit", "verify"});
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.out, "Журнал изменений цел: записей 0, последний хеш —\n");
  EXPECT_EQ(Tool({"audit"}).code, 0);
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));

  ASSERT_NO_FATAL_FAILURE(MakeTrail(2));
  const ToolRun all = Tool({"audit"});
  ASSERT_EQ(all.code, 0) << all.err;
  const std::vector<std::vector<std::string>> rows = ParseCsv(all.out);
  // One header row, the history.created entry and two clock settings make 4 rows.
  ASSERT_EQ(rows.size(), 4u) << all.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"seq", "time", "zone", "utc_offset", "host", "user", "operator",
                                                "instrument", "port", "operation", "operation_name", "changes",
                                                "outcome", "outcome_text", "reason", "prev_hash", "hash"}));
  EXPECT_EQ(rows[1][9], "history.created");
  EXPECT_EQ(rows[2][7], "4711");
  EXPECT_EQ(rows[2][9], "clock.set");
  EXPECT_EQ(rows[2][10], "установка часов прибора");
  EXPECT_EQ(rows[2][11], "clock: 09:00:00 → 09:00:00");
  EXPECT_EQ(rows[2][14], "часы, запятая, \"кавычки\"");
  // Column 15 of seq 3 (prev_hash) must equal column 16 of seq 2 (hash).
  EXPECT_EQ(rows[3][15], rows[2][16]);  // the chain's link

  const std::string csv = Path("audit.csv");
  // Only seq 3 matches both filters. With --csv the rows go to the file and standard output stays
  // empty.
  const ToolRun selected = Tool({"audit", "--operation", "clock.set", "--instrument", "4712", "--csv", csv});
  ASSERT_EQ(selected.code, 0) << selected.err;
  EXPECT_EQ(selected.out, "");
  const std::vector<std::vector<std::string>> one = ParseCsv(ReadFile(csv));
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1], rows[3]);

  // The head given is seq 2's hash, not the last one. The check still covers all 3 entries and
  // prints seq 3's hash.
  const ToolRun verified = Tool({"audit", "verify", "--head", rows[2][16]});
  EXPECT_EQ(verified.code, 0) << verified.err;
  EXPECT_EQ(verified.out, "Журнал изменений цел: записей 3, последний хеш " + rows[3][16] + "\n");

  // Each case is a wrong option value or an unknown subcommand. All must end with code 2 and a
  // message that names the audit command.
  const std::vector<std::string> wrong[] = {
      {"audit", "--operation", "clock.stop"},
      {"audit", "--from", "2026-13-01"},
      {"audit", "--instrument", "0"},
      {"audit", "verify", "--head", "1234"},
      {"audit", "sign"},
  };
  for (const std::vector<std::string>& args : wrong) {
    const ToolRun run = Tool(args);
    // args.back() labels which case failed.
    EXPECT_EQ(run.code, 2) << args.back();
    EXPECT_NE(run.err.find("vks4250 audit"), std::string::npos) << run.err;
  }
}

TEST_F(AuditTool, TheCheckNamesTheEntryThatDoesNotMatchAndACutTail) {
  ASSERT_NO_FATAL_FAILURE(MakeTrail(3));
  const std::string head = HeadOf(Tool({"audit", "verify"}).out);
  ASSERT_EQ(head.size(), 64u);

  // seq 4 is the last entry, so the remaining chain of three still links up on its own.
  Tamper({"DROP TRIGGER history_audit_no_delete", "DELETE FROM history_audit WHERE seq = 4"});
  ToolRun cut = Tool({"audit", "verify"});
  // Without --head a removed last entry cannot be seen. Only the remembered head reveals the cut,
  // which ends with code 1.
  EXPECT_EQ(cut.code, 0) << cut.out;
  cut = Tool({"audit", "verify", "--head", head});
  EXPECT_EQ(cut.code, 1);
  // rfind(..., 0) == 0 checks that the output starts with the message.
  EXPECT_EQ(cut.out.rfind("Журнал изменений нарушен: записи с хешем " + head + " в нём нет", 0), 0u) << cut.out;

  // After the edit, seq 2's stored hash no longer matches its content, and the check names that
  // entry by number.
  Tamper({"DROP TRIGGER history_audit_no_update", "UPDATE history_audit SET operator = 'другой' WHERE seq = 2"});
  const ToolRun edited = Tool({"audit", "verify"});
  EXPECT_EQ(edited.code, 1);
  EXPECT_EQ(edited.out.rfind("Журнал изменений нарушен: запись № 2 (", 0), 0u) << edited.out;
  EXPECT_NE(edited.out.find("содержимое не совпадает"), std::string::npos) << edited.out;
}

}  // namespace
