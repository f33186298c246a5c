// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement journal on each database: a history of the first schema
// brought up with its records kept, rows committed at the second's boundary
// and at a flush as a second connection sees them, rows whose commit
// failed kept for the next one, rows read back in pages
// and exported, and a writer killed mid-run leaving every committed row and
// the run open until the next start marks it interrupted.
#include <signal.h>
#include <sys/wait.h>

#include <QFile>

#include "journal_fixture.h"

using namespace testing_history;

namespace {

TEST_P(JournalTest, AHistoryOfTheFirstSchemaIsBroughtUpWithItsRecords) {
  // Two records an hour apart are stored through the fixture before the schema is taken back.
  const QList<QByteArray> records = {Record(At(2024, 3, 1, 8), QStringLiteral("Печь"), 20.5f, 21.5f),
                                     Record(At(2024, 3, 1, 9), QStringLiteral("Печь"), 22.5f, 23.5f)};
  ASSERT_EQ(Store(records).added, 2);
  // The store is closed so the schema can be altered beneath it.
  store.Close();
  // The first schema: the same tables without the runs, the audit trail
  // and the limits, and hours without the channels' counts, sums and times.
  for (const char* sql : {"DROP TABLE history_alarm_events", "DROP TABLE history_alarms",
                          "DROP TABLE history_limit_assignments", "DROP TABLE history_limit_sets",
                          "DROP TABLE history_audit", "DROP TABLE history_run_rows", "DROP TABLE history_runs",
                          "DROP INDEX history_hours_records",
                          "ALTER TABLE history_hours DROP COLUMN times",
                          "ALTER TABLE history_hours DROP COLUMN ch1_count", "ALTER TABLE history_hours DROP COLUMN ch1_sum",
                          "ALTER TABLE history_hours DROP COLUMN ch2_count", "ALTER TABLE history_hours DROP COLUMN ch2_sum",
                          "UPDATE history_schema SET version = 1"})
    Scalar(QString::fromLatin1(sql));
  // The downgrade took hold: the schema table now says version 1.
  ASSERT_EQ(Scalar(QStringLiteral("SELECT version FROM history_schema")).toInt(), 1);

  History::TMeasurementJournal journal;
  // Opening the journal upgrades the schema to the current version and keeps the records.
  ASSERT_TRUE(journal.Open(location)) << journal.ErrorText().toStdString();
  EXPECT_EQ(Scalar(QStringLiteral("SELECT version FROM history_schema")).toInt(), History::kSchemaVersion);
  History::TRun run = LoggerRun();
  // After the upgrade a run can begin, take a row and end.
  ASSERT_TRUE(journal.Begin(&run)) << journal.ErrorText().toStdString();
  ASSERT_TRUE(journal.Append(Row(1000, 1.5, 2.5)));
  ASSERT_TRUE(journal.End(History::TRunEnd::Stopped));
  journal.Close();

  ASSERT_TRUE(store.Open(location)) << store.ErrorText().toStdString();
  qint64 count = 0;
  ASSERT_TRUE(store.Count({}, &count));
  EXPECT_EQ(count, 2);
  // The hours' summaries made again with what version 3 keeps in them.
  std::array<History::TChannelStatistics, 2> stats;
  // The rebuilt hourly summary gives channel 1 a count of 2 and a mean of (20.5 + 22.5) / 2 =
  // 21.5.
  ASSERT_TRUE(store.Statistics({At(2024, 3, 1), At(2024, 3, 2), {}, 0, 0}, 60, &stats));
  EXPECT_EQ(stats[0].count, 2);
  EXPECT_EQ(stats[0].mean, 21.5);
  EXPECT_EQ(stats[1].gapCount, 1);
  QList<History::TDownloadRow> downloads;
  // The one Store call above is kept as one download.
  ASSERT_TRUE(store.Downloads(&downloads));
  EXPECT_EQ(downloads.size(), 1);
}

TEST_P(JournalTest, RowsAreCommittedAtTheSecondsBoundaryAndAtAFlush) {
  qint64 now = 0;
  // The journal takes its clock from the lambda, so the test moves time by setting now.
  History::TMeasurementJournal journal([&now] { return now; });
  ASSERT_TRUE(journal.Open(location));
  History::TRun run = LoggerRun();
  ASSERT_TRUE(journal.Begin(&run));
  // Begin fills in the run's id and this process's pid.
  EXPECT_GT(run.id, 0);
  EXPECT_EQ(run.pid, ::getpid());

  ASSERT_TRUE(journal.Append(Row(0, 1, 2)));
  now = 600;
  ASSERT_TRUE(journal.Append(Row(600, 1, 2)));
  // The rows wait until the oldest has waited 1000 ms. With the oldest at 0 and now 600, that
  // leaves 400 ms.
  EXPECT_EQ(journal.DueInMs(), 400);
  now = 999;
  ASSERT_TRUE(journal.Append(Row(999, 1, 2)));
  EXPECT_EQ(CommittedRows(), 0) << "committed before the oldest row waited a second";
  now = 1000;
  // At 1000 the oldest row has waited a full second, so all four rows commit together, and the
  // run's row_count is updated with them.
  ASSERT_TRUE(journal.Append(Row(1000, 1, 2)));
  EXPECT_EQ(CommittedRows(), 4);
  EXPECT_EQ(journal.RowsWaiting(), 0);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT row_count FROM history_runs")).toLongLong(), 4);

  // The next second counts from the next row; a flush commits at once.
  now = 1500;
  // After the commit, the second is counted from this row, so the due time is 1500 + 1000 − 1500 =
  // 1000 ms.
  ASSERT_TRUE(journal.Append(Row(1500, 1, 2)));
  EXPECT_EQ(journal.DueInMs(), 1000);
  EXPECT_EQ(CommittedRows(), 4);
  // Flush commits the waiting row at once, without waiting for the second.
  ASSERT_TRUE(journal.Flush());
  EXPECT_EQ(CommittedRows(), 5);
  // The run is open until its end.
  EXPECT_TRUE(Scalar(QStringLiteral("SELECT ended FROM history_runs")).isNull());
  ASSERT_TRUE(journal.Append(Row(1600, 1, 2)));
  // End commits the row at 1600 and records the ending as "stopped". Any Append after that is
  // refused.
  ASSERT_TRUE(journal.End(History::TRunEnd::Stopped));
  EXPECT_EQ(CommittedRows(), 6);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT ending FROM history_runs")).toString(), QStringLiteral("stopped"));
  EXPECT_FALSE(journal.Append(Row(1700, 1, 2))) << "a row after the end";
}

TEST_P(JournalTest, RowsWhoseCommitFailedWaitForTheNextOne) {
  // Only SQLite lets a second connection lock the file against the journal's writes.
  if (GetParam() != "sqlite") GTEST_SKIP() << "a file held by another program";
  qint64 now = 0;
  History::TMeasurementJournal journal([&now] { return now; });
  ASSERT_TRUE(journal.Open(location));
  History::TRun run = LoggerRun();
  ASSERT_TRUE(journal.Begin(&run));
  ASSERT_TRUE(journal.Append(Row(0, 1, 2)));
  {
    // The named connection takes the write lock with BEGIN IMMEDIATE, so the journal's commit at
    // 1000 must fail.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(location.file);
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
    now = 1000;
    EXPECT_FALSE(journal.Append(Row(1000, 3, 4)));
    EXPECT_TRUE(journal.ErrorText().contains(QStringLiteral("занят другой программой"))) << journal.ErrorText().toStdString();
    // The failed commit keeps both rows, at 0 and 1000, waiting.
    EXPECT_EQ(journal.RowsWaiting(), 2);
    // Not tried again within the second.
    now = 1500;
    // The next try is counted from the failed one at 1000: 1000 + 1000 − 1500 = 500 ms left, so
    // this Append only queues its row.
    EXPECT_TRUE(journal.Append(Row(1500, 5, 6)));
    EXPECT_EQ(journal.DueInMs(), 500);
    // ROLLBACK frees the file. The block then ends, destroying the holder before removeDatabase
    // drops the connection.
    ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("ROLLBACK")));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("holder"));
  now = 2000;
  // At 2000 the retry commits all four waiting rows; the last one's channel 2 value is 8.
  ASSERT_TRUE(journal.Append(Row(2000, 7, 8))) << journal.ErrorText().toStdString();
  EXPECT_EQ(CommittedRows(), 4);
  QList<History::TRunRow> rows;
  ASSERT_TRUE(journal.Rows(run.id, 0, 10, &rows));
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(*rows[3].values[1], 8.0);
}

TEST_P(JournalTest, ARunReadsBackInPagesListsByPeriodAndExports) {
  History::TMeasurementJournal journal;
  ASSERT_TRUE(journal.Open(location));
  const qint64 start = At(2026, 12, 1, 10).toMSecsSinceEpoch();
  History::TRun run = LoggerRun();
  run.started = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC);
  ASSERT_TRUE(journal.Begin(&run));
  constexpr int kRows = 10000;  // more than two pages
  for (int i = 0; i < kRows; ++i) {
    // Kind cycles 0..99. Kind 7 is an error answer with channel 1 only, 8 is a line gap with no
    // values, and 9 lacks channel 2. Every other row has i × 0.0001 and −i.
    const int kind = i % 100;
    if (kind == 7)
      ASSERT_TRUE(journal.Append(Row(start + i, 1.25, std::nullopt, History::TRunRow::ErrorAnswer,
                                     QStringLiteral("Ошибка прибора ($12): Обрыв датчика"))));
    else if (kind == 8)
      ASSERT_TRUE(journal.Append(Row(start + i, std::nullopt, std::nullopt, History::TRunRow::LineGap,
                                     QStringLiteral("COM-порт занят другой программой"))));
    else
      ASSERT_TRUE(journal.Append(Row(start + i, i * 0.0001, kind == 9 ? std::nullopt : std::optional<double>(-i))));
  }
  ASSERT_TRUE(journal.End(History::TRunEnd::Stopped));

  qint64 seen = 0;
  // Rows come back in seq order starting at 1, with flag 1 for an error and 2 for a gap. Returning
  // !HasFailure stops the walk at the first failing row.
  ASSERT_TRUE(journal.ForEachRow(run.id, [&](const History::TRunRow& row) {
    const qint64 i = seen++;
    EXPECT_EQ(row.seq, i + 1);
    EXPECT_EQ(row.taken.toMSecsSinceEpoch(), start + i);
    const int kind = static_cast<int>(i % 100);
    EXPECT_EQ(row.flags, kind == 7 ? 1 : kind == 8 ? 2 : 0) << i;
    if (kind == 8) {
      EXPECT_FALSE(row.values[0].has_value());
    } else if (kind != 7) {
      EXPECT_DOUBLE_EQ(*row.values[0], static_cast<double>(i) * 0.0001);
    }
    // Channel 2 is present in every row except kinds 7, 8 and 9.
    EXPECT_EQ(row.values[1].has_value(), kind < 7 || kind > 9) << i;
    return !HasFailure();
  }));
  EXPECT_EQ(seen, kRows);
  QList<History::TRunRow> page;
  // The offset skips 9995 rows, so only five remain, starting at seq 9996.
  ASSERT_TRUE(journal.Rows(run.id, 9995, 100, &page));
  ASSERT_EQ(page.size(), 5);
  EXPECT_EQ(page.first().seq, 9996);

  // Listed in a period it overlaps, not in one it does not.
  QList<History::TRun> runs;
  // The run is listed in the day on which it starts.
  ASSERT_TRUE(journal.Runs(At(2026, 12, 1), At(2026, 12, 2), &runs));
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].rows, kRows);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Stopped);
  EXPECT_EQ(runs[0].channels[1].unit, QStringLiteral("мВ"));
  EXPECT_EQ(runs[0].instrumentClock, At(2026, 12, 13, 6, 0, 0));
  EXPECT_EQ(runs[0].writer, History::TRunWriter::Logger);
  // A period that ends at the midnight before the run's 10:00 start does not overlap it.
  ASSERT_TRUE(journal.Runs(At(2026, 11, 1), At(2026, 12, 1), &runs));
  EXPECT_TRUE(runs.isEmpty());

  const QString csv = folder.filePath(QStringLiteral("run.csv"));
  ASSERT_TRUE(journal.ExportCsv(run.id, csv)) << journal.ErrorText().toStdString();
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  // Splitting on newlines gives the header, 10000 rows, and an empty piece after the final
  // newline.
  ASSERT_EQ(lines.size(), kRows + 2);  // the header, the rows, the last line's end
  EXPECT_EQ(lines[0], QByteArray("time,ch1 (°C),ch2 (мВ),status,note"));
  const auto cells = [&](int i) { return lines[i + 1].split(','); };
  // Row 3 holds 3 × 0.0001 = 0.0003 and −3.
  EXPECT_EQ(cells(3)[1], "0.0003");
  EXPECT_EQ(cells(3)[2], "-3");
  // An error row exports 1.25, an empty channel 2, "error" and its note.
  EXPECT_EQ(cells(7).mid(1), (QList<QByteArray>{"1.25", "", "error", "Ошибка прибора ($12): Обрыв датчика"}));
  EXPECT_EQ(cells(8).mid(1), (QList<QByteArray>{"", "", "gap", "COM-порт занят другой программой"}));
  const QString xlsx = folder.filePath(QStringLiteral("run.xlsx"));
  EXPECT_TRUE(journal.ExportWorkbook(run.id, xlsx)) << journal.ErrorText().toStdString();
  // Only the workbook's size is checked, that it is over 10000 bytes.
  EXPECT_GT(QFile(xlsx).size(), 10000);
}

TEST_P(JournalTest, AKilledWriterLeavesItsCommittedRowsAndTheNextStartMarksTheRunInterrupted) {
  // A live owner's open run is never marked.
  History::TMeasurementJournal alive;
  // This process's own run stays open and must come through the checks below unmarked.
  ASSERT_TRUE(alive.Open(location));
  History::TRun live = LoggerRun();
  ASSERT_TRUE(alive.Begin(&live));

  // The child tells the parent through the pipe how many rows it has committed.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child loops until it is killed. Exit codes 3, 4 and 5 tell which step failed.
  if (child == 0) {
    // Rows as fast as they come, each commit told to the parent.
    close(pipeFds[0]);
    History::TMeasurementJournal journal;
    if (!journal.Open(location)) _exit(3);
    History::TRun run = LoggerRun();
    if (!journal.Begin(&run)) _exit(4);
    for (qint64 i = 1;; ++i) {
      journal.Append(Row(i, static_cast<double>(i), 0));
      // Every 50 rows it flushes; after a successful flush, rows 1..i are committed and i is
      // reported.
      if (i % 50 == 0 && journal.Flush()) {
        const qint64 committed = i;
        if (write(pipeFds[1], &committed, sizeof committed) != sizeof committed) _exit(5);
      }
    }
  }
  close(pipeFds[1]);
  qint64 committed = 0;
  while (committed < 500) ASSERT_EQ(read(pipeFds[0], &committed, sizeof committed), static_cast<ssize_t>(sizeof committed));
  // SIGKILL leaves the child no chance to end its run.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipeFds[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  if (GetParam() == "sqlite") {
    // On SQLite, the file must pass its integrity check after the kill.
    EXPECT_EQ(Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  }
  History::TMeasurementJournal next;
  ASSERT_TRUE(next.Open(location));
  QList<History::TRun> runs;
  ASSERT_TRUE(next.Runs({}, {}, &runs));
  ASSERT_EQ(runs.size(), 2);
  // The killed run is whichever of the two runs is not this process's.
  const History::TRun killed = runs[0].id == live.id ? runs[1] : runs[0];
  EXPECT_EQ(killed.end, History::TRunEnd::Open);
  EXPECT_EQ(killed.pid, child);
  // The row count may exceed the last reported count, since commits can land after the last
  // report.
  EXPECT_GE(killed.rows, committed);
  // Every row up to the last commit, in order, nothing torn.
  qint64 rows = 0;
  ASSERT_TRUE(next.ForEachRow(killed.id, [&](const History::TRunRow& row) {
    ++rows;
    // The child appended Row(i, i, 0), so each row's seq and channel 1 value both equal its
    // ordinal.
    EXPECT_EQ(row.seq, rows);
    EXPECT_EQ(*row.values[0], static_cast<double>(rows));
    return !HasFailure();
  }));
  EXPECT_EQ(rows, killed.rows);

  QList<History::TRun> abandoned;
  // Only the killed run counts as abandoned; the run owned by this live process does not.
  ASSERT_TRUE(next.AbandonedRuns(&abandoned));
  ASSERT_EQ(abandoned.size(), 1);
  EXPECT_EQ(abandoned[0].id, killed.id);
  QList<History::TRun> marked;
  ASSERT_TRUE(next.MarkInterrupted(&marked));
  ASSERT_EQ(marked.size(), 1);
  EXPECT_EQ(marked[0].end, History::TRunEnd::Interrupted);
  // Row i was taken at i ms, so the last committed row, and therefore the end, falls at rows ms.
  EXPECT_EQ(marked[0].ended.toMSecsSinceEpoch(), rows) << "the end is the last committed row";
  // A second call finds nothing left to mark.
  ASSERT_TRUE(next.MarkInterrupted(&marked));
  EXPECT_TRUE(marked.isEmpty()) << "marked twice";
  History::TRun after;
  ASSERT_TRUE(next.RunOf(killed.id, &after));
  EXPECT_EQ(after.end, History::TRunEnd::Interrupted);
  ASSERT_TRUE(next.RunOf(live.id, &after));
  EXPECT_EQ(after.end, History::TRunEnd::Open);
  // A process number of this host that is used again is another owner.
  EXPECT_FALSE(History::OwnerAlive(History::ThisHost(), ::getpid(), QStringLiteral("another-boot:1")));
  EXPECT_TRUE(History::OwnerAlive(History::ThisHost(), ::getpid(), History::ThisOwner()));
  EXPECT_TRUE(History::OwnerAlive(QStringLiteral("another-host"), child, QStringLiteral("x")));
}

// Each journal test runs once per database, named after the parameter.
INSTANTIATE_TEST_SUITE_P(Databases, JournalTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param) { return param.param; });

}  // namespace
