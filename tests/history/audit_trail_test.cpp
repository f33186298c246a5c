// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail on each database: an entry's hash taken over the text
// docs/audit.md defines; entries read back by selection; an entry edited,
// removed or moved (by someone with the database who dropped its triggers)
// and a cut tail found where they are; the triggers refusing changes; two
// appenders at once keeping one chain; the history's own events; and an
// entry given up at its deadline.
#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <thread>

#include "history/audit_record.h"
#include "history/audit_trail.h"
#include "history/history_import.h"
#include "journal_fixture.h"

using namespace testing_history;

namespace {

History::TAuditEntry Entry(int instrument, History::TAuditOperation operation, const QDateTime& at,
                           const QList<History::TAuditChange>& changes = {}) {
  History::TAuditEntry entry;
  entry.at = at;
  entry.operatorName = QStringLiteral("Петрова А. С.");
  entry.instrument = instrument;
  entry.port = QStringLiteral("COM3");
  entry.operation = History::AuditOperationKey(operation);
  entry.changes = changes;
  return entry;
}

// Pins the canonical text field by field: one key=value line per field in a fixed order, each
// change as name|before|after, and backslash, pipe and newline inside values escaped, so
// "Иванова\nО. П." becomes Иванова\\nО. П., Pt100|385 becomes Pt100\|385, C:\temp becomes
// C:\\temp, and an empty after value leaves a trailing pipe.
TEST(AuditText, AnEntrysHashIsTheDocumentedTextsSha256) {
  History::TAuditEntry entry;
  entry.seq = 7;
  // The time is written in UTC with milliseconds and a Z, not shifted by the zone's offset.
  entry.at = QDateTime::fromMSecsSinceEpoch(1765618205123, Qt::UTC);
  entry.zone = QStringLiteral("Europe/Moscow");
  // 3 * 3600 seconds is shown as offset=+03:00, so seconds are left off when they are zero.
  entry.utcOffset = 3 * 3600;
  entry.host = QStringLiteral("lab-3");
  entry.user = QStringLiteral("ivanova");
  entry.operatorName = QStringLiteral("Иванова\nО. П.");
  entry.instrument = 4711;
  entry.port = QStringLiteral("COM3");
  entry.operation = QStringLiteral("channel.write");
  entry.changes = {{QStringLiteral("ch1.sensor"), QStringLiteral("Pt100|385"), QStringLiteral("Тип K")},
                   {QStringLiteral("ch1.note"), QStringLiteral("C:\\temp"), QString()}};
  entry.outcome = QStringLiteral("refused");
  entry.outcomeText = QStringLiteral("ошибка 3");
  entry.reason = QStringLiteral("поверка");
  const QString text = QStringLiteral(
      "seq=7\n"
      "time=2025-12-13T09:30:05.123Z\n"
      "zone=Europe/Moscow\n"
      "offset=+03:00\n"
      "host=lab-3\n"
      "user=ivanova\n"
      "operator=Иванова\\nО. П.\n"
      "instrument=4711\n"
      "port=COM3\n"
      "operation=channel.write\n"
      "change=ch1.sensor|Pt100\\|385|Тип K\n"
      "change=ch1.note|C:\\\\temp|\n"
      "outcome=refused\n"
      "outcome_text=ошибка 3\n"
      "reason=поверка\n");
  EXPECT_EQ(History::AuditCanonicalText(entry), text);
  // AuditHash hashes the UTF-8 of the text followed by the previous entry's hash, so each entry's
  // hash depends on every entry before it.
  const QString previous = QStringLiteral("ab").repeated(32);
  EXPECT_EQ(History::AuditHash(text, previous),
            QString::fromLatin1(QCryptographicHash::hash((text + previous).toUtf8(), QCryptographicHash::Sha256).toHex()));
  // The worked example of docs/audit.md, hashed there with sha256sum.
  EXPECT_EQ(History::AuditHash(text, previous),
            QStringLiteral("059f56ef9e02b0b817e46580f26f226c3576c72ad3db308f898ebf270b7e1a8b"));
  // Offsets west of UTC, and with seconds.
  for (const auto& [seconds, shown] :
       {std::pair{-(3 * 3600 + 30 * 60), "-03:30"}, std::pair{2 * 3600 + 30 * 60 + 17, "+02:30:17"}}) {
    // -(3 * 3600 + 30 * 60) = -12600 s is shown as -03:30, and 2 * 3600 + 30 * 60 + 17 = 9017 s as
    // +02:30:17.
    entry.utcOffset = seconds;
    EXPECT_TRUE(History::AuditCanonicalText(entry).contains(QStringLiteral("\noffset=%1\n").arg(QLatin1String(shown))))
        << shown;
  }
}

// Adds to JournalTest's store a trail opened on the same location before each test and closed
// before the base tears the location down.
class AuditTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    // When the base set-up skipped the test, no location was made, so no trail is opened.
    if (IsSkipped()) return;
    ASSERT_TRUE(trail.Open(location)) << trail.ErrorText().toStdString();
  }
  void TearDown() override {
    trail.Close();
    JournalTest::TearDown();
  }
  // A statement as someone with the database runs it: its error's text, empty when done.
  QString Raw(const QString& sql) {
    // Raw runs statements on a separate connection named "raw", bypassing the trail and its
    // checks, as someone holding the database would.
    QString failure;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == "postgresql" ? QStringLiteral("QPSQL")
                                                                             : QStringLiteral("QSQLITE"),
                                                  QStringLiteral("raw"));
      // On PostgreSQL the location's conninfo carries the test's search_path, so Raw reaches the
      // same schema the trail uses.
      if (GetParam() == "postgresql")
        db.setConnectOptions(location.conninfo);
      else
        db.setDatabaseName(location.file);
      if (!db.open()) failure = db.lastError().text();
      QSqlQuery query(db);
      // The statement runs only if the connection opened; the first failure's text is kept.
      if (failure.isEmpty() && !query.exec(sql)) failure = query.lastError().text();
    }
    // Runs after the inner block, so neither the QSqlDatabase nor the query still holds the
    // connection when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return failure;
  }
  QStringList DropTriggers() {
    // PostgreSQL guards the table with one trigger, SQLite with two, one each for updates and
    // deletes; once they are dropped, tampering reaches the rows.
    if (GetParam() == "postgresql") return {QStringLiteral("DROP TRIGGER history_audit_unchanged ON history_audit")};
    return {QStringLiteral("DROP TRIGGER history_audit_no_update"), QStringLiteral("DROP TRIGGER history_audit_no_delete")};
  }
  // Collects every entry the filter selects, the callback returning true to keep reading; a failed
  // read is reported as a test failure but what was gathered is still returned.
  std::vector<History::TAuditEntry> Entries(const History::TAuditFilter& filter = {}) {
    std::vector<History::TAuditEntry> entries;
    EXPECT_TRUE(trail.ForEach(filter, [&](const History::TAuditEntry& e) {
      entries.push_back(e);
      return true;
    })) << trail.ErrorText().toStdString();
    return entries;
  }
  // The head passed in is a hash the caller remembered; the verdict's headFound says whether the
  // chain still holds it.
  History::TAuditVerdict Verify(const QString& head = {}) {
    History::TAuditVerdict verdict;
    EXPECT_TRUE(trail.Verify(head, &verdict)) << trail.ErrorText().toStdString();
    return verdict;
  }

  History::TAuditTrail trail;
};

TEST_P(AuditTest, EntriesReadBackBySelectionAndTheChainIsWhole) {
  // The history's making is the first entry.
  History::TAuditEntry made = Entries().at(0);
  // The first entry is seq 1 and links to the genesis hash instead of a previous entry.
  EXPECT_EQ(made.seq, 1);
  EXPECT_EQ(made.prevHash, History::AuditGenesisHash());
  // Values with separators, a backslash, a newline and an empty after value check that escaping
  // survives storage and reading back unchanged.
  const QList<History::TAuditChange> tricky = {
      {QStringLiteral("clock"), QStringLiteral("2026-12-13 09:00:00"), QStringLiteral("2026-12-13 09:00:07")},
      {QStringLiteral("a|b\\c"), QStringLiteral("line\nbreak"), QString()}};
  History::TAuditEntry clock = Entry(4711, History::TAuditOperation::ClockSet, At(2099, 12, 13, 9), tricky);
  clock.reason = QStringLiteral("часы\\спешили");
  // Append fills seq, prevHash, zone and host into the caller's entry; seq 2 links to the creation
  // entry's hash.
  ASSERT_TRUE(trail.Append(&clock)) << trail.ErrorText().toStdString();
  EXPECT_EQ(clock.seq, 2);
  EXPECT_EQ(clock.prevHash, made.hash);
  EXPECT_FALSE(clock.zone.isEmpty());
  EXPECT_FALSE(clock.host.isEmpty());
  History::TAuditEntry refused = Entry(4712, History::TAuditOperation::ArchiveClear, At(2099, 12, 14, 9));
  refused.outcome = History::AuditOutcomeKey(History::TAuditOutcome::Refused);
  refused.outcomeText = QStringLiteral("прибор ответил ошибкой 2");
  ASSERT_TRUE(trail.Append(&refused));
  History::TAuditEntry settings = Entry(4711, History::TAuditOperation::SettingsWrite, At(2099, 12, 15, 9));
  ASSERT_TRUE(trail.Append(&settings));

  // What no one could name later is refused, and nothing is added.
  History::TAuditEntry unknown = Entry(4711, History::TAuditOperation::ClockSet, {});
  // An operation string outside the known set is refused with a message naming it, and nothing is
  // appended.
  unknown.operation = QStringLiteral("clock.nudge");
  EXPECT_FALSE(trail.Append(&unknown));
  EXPECT_EQ(trail.ErrorText(), QStringLiteral("Неизвестная операция журнала изменений: «clock.nudge»"));
  unknown = Entry(4711, History::TAuditOperation::ClockSet, {});
  // An outcome key outside the known set is refused in the same way.
  unknown.outcome = QStringLiteral("maybe");
  EXPECT_FALSE(trail.Append(&unknown));

  const std::vector<History::TAuditEntry> all = Entries();
  // Four entries: the creation plus three appended; the two refused added none.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].changes, tricky);
  EXPECT_EQ(all[1].reason, clock.reason);
  EXPECT_EQ(all[1].at, clock.at);
  EXPECT_EQ(all[1].hash, clock.hash);
  EXPECT_EQ(all[2].outcomeText, refused.outcomeText);

  // The entries' days lie after any day the test runs on, so that the
  // history's own first entry (made now) is never among them.
  struct TCase {
    History::TAuditFilter filter;
    std::vector<qint64> seqs;
  } cases[] = {
      {{At(2099, 12, 14), {}, 0, {}}, {3, 4}},
      {{{}, At(2099, 12, 14), 4711, {}}, {2}},
      {{{}, {}, 4711, {}}, {2, 4}},
      {{{}, {}, 0, QStringLiteral("archive.clear")}, {3}},
  };
  // Filter fields in order are from, to, instrument and operation, with 0 or empty meaning any.
  // From midnight on the 14th keeps seq 3 (14th, 09:00) and seq 4 (15th) and drops seq 2 on the
  // 13th; to the 14th with instrument 4711 keeps only seq 2.
  for (const TCase& c : cases) {
    std::vector<qint64> seqs;
    for (const History::TAuditEntry& e : Entries(c.filter)) seqs.push_back(e.seq);
    EXPECT_EQ(seqs, c.seqs);
  }

  // Verify is given clock's hash (seq 2): it is found in the chain, while head reports the last
  // entry's hash, settings, and all four entries are counted.
  const History::TAuditVerdict verdict = Verify(clock.hash);
  EXPECT_TRUE(verdict.whole) << verdict.problem.toStdString();
  EXPECT_TRUE(verdict.headFound);
  EXPECT_EQ(verdict.entries, 4);
  EXPECT_EQ(verdict.head, settings.hash);
  qint64 seq = 0;
  QString head;
  // Head gives the same last seq and hash.
  ASSERT_TRUE(trail.Head(&seq, &head));
  EXPECT_EQ(seq, 4);
  EXPECT_EQ(head, settings.hash);
}

TEST_P(AuditTest, TheTriggersRefuseAndTamperingIsFoundWhereItIs) {
  // appended[i] holds the entry with seq i + 1, which the cases use to look up expected times by
  // seq.
  std::vector<History::TAuditEntry> appended{Entries().at(0)};
  for (int i = 0; i < 5; ++i) {
    History::TAuditEntry e = Entry(4711, History::TAuditOperation::ChannelWrite, At(2026, 12, 13, 10 + i));
    ASSERT_TRUE(trail.Append(&e)) << trail.ErrorText().toStdString();
    appended.push_back(e);
  }
  // With the triggers in place, both an update and a delete fail with the triggers' message, and
  // the chain stays whole.
  for (const char* sql : {"UPDATE history_audit SET reason = 'x' WHERE seq = 2", "DELETE FROM history_audit WHERE seq = 6"})
    EXPECT_TRUE(Raw(QString::fromLatin1(sql)).contains(QStringLiteral("Записи журнала изменений нельзя изменять или удалять")))
        << sql;
  EXPECT_TRUE(Verify().whole);

  // Someone with the database: the triggers dropped, the entries kept aside
  // to be put back after each case.
  for (const QString& sql : DropTriggers()) ASSERT_EQ(Raw(sql), QString());
  // audit_kept holds the untouched rows; each case then empties history_audit and refills it from
  // this copy, which works only because the triggers are gone.
  ASSERT_EQ(Raw(QStringLiteral("CREATE TABLE audit_kept AS SELECT * FROM history_audit")), QString());
  const QString head = appended.back().hash;
  struct TCase {
    const char* what;
    QStringList sql;
    qint64 badSeq;  // 0: the chain reads whole
    qint64 timeOf;  // the appended entry whose time is named there
    // A fragment the verdict's problem text must contain.
    const char* problem;
    bool headFound;
  } cases[] = {
      {"edited", {QStringLiteral("UPDATE history_audit SET reason = 'по ошибке' WHERE seq = 3")}, 3, 3, "содержимое", true},
      {"deleted", {QStringLiteral("DELETE FROM history_audit WHERE seq = 3")}, 4, 4, "нет записи № 3", true},
      {"swapped",
       {QStringLiteral("UPDATE history_audit SET seq = -1 WHERE seq = 3"),
        QStringLiteral("UPDATE history_audit SET seq = 3 WHERE seq = 4"),
        QStringLiteral("UPDATE history_audit SET seq = 4 WHERE seq = -1")},
       3, 4, "ссылка", true},
      {"first two deleted", {QStringLiteral("DELETE FROM history_audit WHERE seq <= 2")}, 3, 3, "записей № 1–2", true},
      {"tail cut", {QStringLiteral("DELETE FROM history_audit WHERE seq >= 5")}, 0, 0, "", false},
  };
  // Edited: seq 3's content no longer matches its hash. Deleted: seq 4 follows 2, reported at 4 as
  // record 3 missing. Swapped: the row at seq 3 is entry 4, whose link names entry 3's hash, so it
  // is found at 3 with entry 4's time. First two deleted: the chain starts at 3. Tail cut: the
  // remaining links agree, so the chain reads whole, but head (entry 6) is gone.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& sql : c.sql) ASSERT_EQ(Raw(sql), QString());
    const History::TAuditVerdict verdict = Verify(head);
    // The chain reads whole exactly when no seq is reported bad.
    EXPECT_EQ(verdict.whole, c.badSeq == 0);
    EXPECT_EQ(verdict.badSeq, c.badSeq);
    EXPECT_TRUE(verdict.problem.contains(QString::fromUtf8(c.problem))) << verdict.problem.toStdString();
    if (c.badSeq > 0) {
      // badTime is the time of the row stored at the bad position, which is why the swap case
      // expects entry 4's time.
      EXPECT_EQ(verdict.badTime, appended[static_cast<std::size_t>(c.timeOf - 1)].at);
    }
    EXPECT_EQ(verdict.headFound, c.headFound);
    ASSERT_EQ(Raw(QStringLiteral("DELETE FROM history_audit")), QString());
    ASSERT_EQ(Raw(QStringLiteral("INSERT INTO history_audit SELECT * FROM audit_kept")), QString());
    // The restore must leave the chain whole before the next case runs.
    ASSERT_TRUE(Verify(head).whole);
  }
  // The cut tail's last entry is still a head the chain holds.
  EXPECT_TRUE(Verify(appended[4].hash).headFound);
}

TEST_P(AuditTest, TwoAppendersAtOnceKeepOneChain) {
  constexpr int kEach = 25;
  // Each thread opens its own trail, so the appends go through separate connections; a thread
  // stops at its first failure and reports that trail's error text.
  const auto append = [this](int instrument, bool* done) {
    History::TAuditTrail own;
    *done = own.Open(location);
    for (int i = 0; *done && i < kEach; ++i) {
      History::TAuditEntry e = Entry(instrument, History::TAuditOperation::SettingsWrite, {});
      *done = own.Append(&e);
    }
    if (!*done) ADD_FAILURE() << own.ErrorText().toStdString();
  };
  bool first = false, second = false;
  // The done flags are written by the threads and read only after both joins.
  std::thread a(append, 1, &first), b(append, 2, &second);
  a.join();
  b.join();
  ASSERT_TRUE(first && second);
  const History::TAuditVerdict verdict = Verify();
  EXPECT_TRUE(verdict.whole) << verdict.problem.toStdString();
  // 1 + 2 * 25 = 51 entries, and a whole chain means no two appends took the same seq or previous
  // hash.
  EXPECT_EQ(verdict.entries, 1 + 2 * kEach);
}

TEST_P(AuditTest, TheHistorysOwnEventsAreRecordedWithWhatTheyRecord) {
  // Reads the whole trail and takes the latest entry.
  const auto last = [this]() { return Entries().back(); };
  // Returns the after value of the named change, or "(none)" so that a missing change cannot match
  // an empty value.
  const auto change = [](const History::TAuditEntry& e, const QString& name) {
    for (const History::TAuditChange& c : e.changes)
      if (c.name == name) return c.after;
    return QStringLiteral("(none)");
  };
  History::TAuditEntry made = last();
  EXPECT_EQ(made.operation, QStringLiteral("history.created"));
  // Creation records the schema with an empty before value and the current version after.
  EXPECT_EQ(made.changes, (QList<History::TAuditChange>{{QStringLiteral("schema"), QString(), QString::number(History::kSchemaVersion)}}));

  // One real and one blank record: the download entry counts 2 read, 1 new and 1 blank, with
  // instrument 317 and port COM5 from Store's defaults.
  Store({Record(At(2026, 3, 1, 8), QStringLiteral("Печь"), 20.5f, 21.5f), Archive::BlankRecordHex()});
  History::TAuditEntry download = last();
  EXPECT_EQ(download.operation, QStringLiteral("history.download"));
  EXPECT_EQ(download.instrument, 317);
  EXPECT_EQ(download.port, QStringLiteral("COM5"));
  EXPECT_EQ(change(download, QStringLiteral("records_read")), QStringLiteral("2"));
  EXPECT_EQ(change(download, QStringLiteral("records_new")), QStringLiteral("1"));
  EXPECT_EQ(change(download, QStringLiteral("records_blank")), QStringLiteral("1"));

  // The backup holds the record as uppercase hex ending in CRLF; the import entry records the path
  // and the SHA-256 of exactly these bytes.
  const QString backup = folder.filePath(QStringLiteral("archive-backup-1.txt"));
  const QByteArray content = Record(At(2026, 3, 2, 8), QStringLiteral("Печь"), 1.5f, 2.5f).toHex().toUpper() + "\r\n";
  {
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  History::TStoreCounts counts;
  QString error;
  ASSERT_TRUE(History::ImportFile(store, backup, &counts, &error)) << error.toStdString();
  History::TAuditEntry import = last();
  EXPECT_EQ(import.operation, QStringLiteral("history.import"));
  EXPECT_EQ(change(import, QStringLiteral("file")), backup);
  EXPECT_EQ(change(import, QStringLiteral("file_sha256")),
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
  // Taken again: nothing stored, nothing recorded.
  ASSERT_TRUE(History::ImportFile(store, backup, &counts, &error));
  // A second import of the same file is reported as already imported, and the last seq is
  // unchanged, so no entry was added.
  EXPECT_TRUE(counts.alreadyImported);
  EXPECT_EQ(last().seq, import.seq);
  EXPECT_TRUE(Verify().whole);

  // A history of the schema before: read as it is (no trail, nothing
  // written), then brought up with its upgrade recorded.
  trail.Close();
  // The trail and store are closed so that only Raw's connection reshapes the schema.
  store.Close();
  // Dropping the newer tables and the instrument column and setting version 3 make a history as
  // schema 3 left it.
  for (const char* table : {"history_alarm_events", "history_alarms", "history_limit_assignments",
                            "history_limit_sets", "history_audit"})
    ASSERT_EQ(Raw(QStringLiteral("DROP TABLE ") + QLatin1String(table)), QString());
  ASSERT_EQ(Raw(QStringLiteral("ALTER TABLE history_runs DROP COLUMN instrument")), QString());
  ASSERT_EQ(Raw(QStringLiteral("UPDATE history_schema SET version = 3")), QString());
  // Opened for reading only: the old history has no audit table, so nothing is read, Verify counts
  // 0, and Append is refused.
  ASSERT_TRUE(trail.Open(location, History::TAccess::Read)) << trail.ErrorText().toStdString();
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Verify().entries, 0);
  History::TAuditEntry refused = Entry(1, History::TAuditOperation::ClockSet, {});
  EXPECT_FALSE(trail.Append(&refused));
  trail.Close();
  // Reading left the version at 3, so nothing was upgraded.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT version FROM history_schema")).toInt(), 3);
  // A default open upgrades the history; its new trail starts with a single history.upgraded entry
  // recording the change from 3 to the current version.
  ASSERT_TRUE(trail.Open(location)) << trail.ErrorText().toStdString();
  const std::vector<History::TAuditEntry> upgraded = Entries();
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_EQ(upgraded[0].operation, QStringLiteral("history.upgraded"));
  EXPECT_EQ(upgraded[0].changes,
            (QList<History::TAuditChange>{{QStringLiteral("schema"), QStringLiteral("3"), QString::number(History::kSchemaVersion)}}));
}

// Each AuditTest runs once per database, its name taken from the parameter.
INSTANTIATE_TEST_SUITE_P(Databases, AuditTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param) { return param.param; });

}  // namespace

// Another program holds the trail (a desk in the middle of its append, a
// stopped server): a write's entry is given up at its deadline, with a
// reason the operator understands, and the next one goes in.
TEST_P(AuditTest, AnEntryTheHistoryDoesNotTakeInTimeIsGivenUpAtItsDeadline) {
  const bool server = GetParam() == "postgresql";
  History::TAuditRecord record;
  // A deadline of 300, which the error below shows as 0.3 s.
  record.SetDeadline(300);
  ASSERT_TRUE(record.Open(location)) << record.ErrorText().toStdString();
  // Start only begins the entry; Finish writes it, so the hold taken below comes between the two.
  record.Start(History::TAuditOperation::SettingsWrite, 317, QStringLiteral("COM1"), QString(), QString());
  {
    QSqlDatabase holder = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                    QStringLiteral("holder"));
    if (server)
      holder.setConnectOptions(location.conninfo);
    else
      holder.setDatabaseName(location.file);
    ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
    // The holder connection takes what appenders wait on and keeps it until after Finish has given
    // up.
    QSqlQuery hold(holder);
    // PostgreSQL: the lock appenders take; SQLite: the file's write lock.
    ASSERT_TRUE(hold.exec(server ? QStringLiteral("SELECT pg_advisory_lock(42504254)") : QStringLiteral("BEGIN IMMEDIATE")))
        << hold.lastError().text().toStdString();
    // Finish returns false once the deadline passes while the hold is kept.
    EXPECT_FALSE(record.Finish(History::TAuditOutcome::Done));
    EXPECT_EQ(record.ErrorText(), QStringLiteral("история не приняла запись за 0.3 с"));
    // Releases the hold; its result is not checked.
    hold.exec(server ? QStringLiteral("SELECT pg_advisory_unlock(42504254)") : QStringLiteral("ROLLBACK"));
  }
  // Runs after the block, so no handle to the holder connection remains.
  QSqlDatabase::removeDatabase(QStringLiteral("holder"));
  // Nothing half-written; the next write's entry goes in.
  EXPECT_EQ(Entries().size(), 1u);
  // A fresh record opened after the hold is gone appends normally.
  History::TAuditRecord next;
  ASSERT_TRUE(next.Open(location)) << next.ErrorText().toStdString();
  next.Start(History::TAuditOperation::SettingsWrite, 317, QStringLiteral("COM1"), QString(), QString());
  EXPECT_TRUE(next.Finish(History::TAuditOutcome::Done)) << next.ErrorText().toStdString();
  EXPECT_TRUE(Verify().whole);
  // Two entries, the creation and next's write; the entry given up left nothing in the chain.
  EXPECT_EQ(Verify().entries, 2);
}
