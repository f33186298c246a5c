// SPDX-License-Identifier: GPL-3.0-or-later
// The history's file and server under faults: a foreign, empty, damaged or
// newer file is refused and left byte for byte, and a failed opening leaves
// no connection behind; a file damaged where it still opens is not written
// into, and the whole check says what is wrong; a history on a read-only
// share is read and never written; a locked file ends a store after the busy
// time with a reason; a server that is down is reported at once; a process
// killed at random moments while it stores downloads leaves a file that
// passes its integrity check and holds each download whole or not at all.
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <random>

#include "../read_only_mount.h"
#include "history_fixture.h"

using namespace testing_history;

namespace {

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Statements on a SQLite file outside the store.
bool Raw(const QString& path, const QStringList& statements) {
  bool done = true;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(path);
    done = db.open();
    for (const QString& sql : statements) {
      QSqlQuery query(db);
      if (done && !query.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
        done = false;
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  return done;
}

// A download of 1024 records that no other download holds.
QList<QByteArray> Download(int d) {
  QList<QByteArray> records;
  for (int i = 0; i < 1024; ++i)
    records << Record(At(2020, 1, 1).addSecs(static_cast<qint64>(d) * 1024 + i), QString::number(d), static_cast<float>(i) * 0.5f, static_cast<float>(d));
  return records;
}

// Garbage over `pages` pages of 4096 bytes from the middle of a file, its
// first page (the header and the schema) left as it was.
void Overwrite(const QString& path, int pages) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 middle = file.size() / 4096 / 2 * 4096;
  ASSERT_GT(middle, 4096);
  ASSERT_TRUE(file.seek(middle));
  QByteArray garbage(pages * 4096, '\0');
  for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(0xA5 ^ (i * 7 & 0xFF));
  ASSERT_EQ(file.write(garbage), garbage.size());
}

// The messages Qt gives while `work` runs.
QStringList MessagesOf(const std::function<void()>& work) {
  static QStringList* messages = nullptr;
  QStringList given;
  messages = &given;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { messages->append(text); });
  work();
  qInstallMessageHandler(previous);
  messages = nullptr;
  return given;
}

}  // namespace

TEST(HistoryFile, ForeignDamagedOrNewerFilesAreRefusedAndLeftAlone) {
  QTemporaryDir folder;
  const QString ours = folder.filePath(QStringLiteral("ours.sqlite"));
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(History::FileLocation(ours)));
    History::TStoreCounts counts;
    ASSERT_TRUE(store.StoreDownload({}, Download(1), &counts));
  }
  const QByteArray history = Bytes(ours);
  ASSERT_GT(history.size(), 8192);

  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    const char* reason;
  };
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  const Case cases[] = {
      {"a text file", [&](const QString& p) { write(p, "[History]\r\nDatabase=\r\n"); }, "не является файлом истории"},
      {"an empty file", [&](const QString& p) { write(p, ""); }, "не является файлом истории"},
      {"another program's database",
       [&](const QString& p) { Raw(p, {QStringLiteral("CREATE TABLE history_schema (version INTEGER)")}); },
       "не является файлом истории"},
      {"pages overwritten",
       [&](const QString& p) {
         QByteArray damaged = history;
         for (qsizetype i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(0x5A ^ (i & 0xFF));
         write(p, damaged);
       },
       "повреждён"},
      {"a newer schema",
       [&](const QString& p) {
         write(p, history);
         Raw(p, {QStringLiteral("UPDATE history_schema SET version = 99")});
       },
       "более новой версией"},
  };
  for (const Case& c : cases) {
    const QString path = folder.filePath(QStringLiteral("case.sqlite"));
    QFile::remove(path);
    c.make(path);
    const QByteArray before = Bytes(path);
    History::THistoryStore store;
    // Refused with its one sentence, and nothing of Qt's about a connection
    // still in use: every handle is gone before it is removed.
    const QStringList messages = MessagesOf([&] { EXPECT_FALSE(store.Open(History::FileLocation(path))) << c.name; });
    EXPECT_TRUE(messages.isEmpty()) << c.name << ": " << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(store.ErrorText().contains(QString::fromUtf8(c.reason))) << c.name << ": " << store.ErrorText().toStdString();
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter(QStringLiteral("vks-history")).isEmpty()) << c.name;
    History::TStoreCounts counts;
    EXPECT_FALSE(store.StoreDownload({}, Download(2), &counts)) << c.name;
    store.Close();
    EXPECT_EQ(Bytes(path), before) << c.name;
  }
  // A folder where the file would be.
  History::THistoryStore store;
  EXPECT_FALSE(store.Open(History::FileLocation(folder.path())));
}

TEST(HistoryFile, AFileDamagedWhereItStillOpensIsNotWrittenInto) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("history.sqlite"));
  const History::TLocation location = History::FileLocation(path);
  History::THistoryStore early;  // opened while the file was whole
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(location));
    History::TStoreCounts counts;
    for (int d = 1; d <= 6; ++d) ASSERT_TRUE(store.StoreDownload({}, Download(d), &counts));
    QStringList problems;
    ASSERT_TRUE(store.Check(&problems)) << store.ErrorText().toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
  }
  // It has read every record: its pages are in its memory.
  ASSERT_TRUE(early.Open(location));
  QList<History::THistoryRow> rows;
  ASSERT_TRUE(early.Rows({}, 0, 10000, &rows));
  Overwrite(path, 6);
  const QByteArray damaged = Bytes(path);

  // Opened for writing, or written by a store opened before: refused, the
  // file as it was.
  History::THistoryStore store;
  History::TStoreCounts counts;
  EXPECT_FALSE(store.Open(location));
  EXPECT_EQ(store.ErrorText(), QStringLiteral("Файл истории %1 повреждён; файл оставлен без изменений").arg(path));
  EXPECT_FALSE(early.StoreDownload({}, Download(7), &counts));
  EXPECT_EQ(early.ErrorText(), QStringLiteral("Файл истории %1 повреждён; файл оставлен без изменений").arg(path));
  early.Close();
  EXPECT_EQ(Bytes(path), damaged);

  // Read, it opens; the whole check says what is wrong.
  ASSERT_TRUE(store.Open(location, History::TAccess::Read)) << store.ErrorText().toStdString();
  QStringList problems;
  ASSERT_TRUE(store.Check(&problems)) << store.ErrorText().toStdString();
  EXPECT_FALSE(problems.isEmpty());
  store.Close();
  EXPECT_EQ(Bytes(path), damaged);
}

TEST(HistoryFile, TheWholeCheckFindsHoursThatDisagreeWithTheirRecords) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("history.sqlite"));
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(History::FileLocation(path)));
    History::TStoreCounts counts;
    ASSERT_TRUE(store.StoreDownload({}, Download(1), &counts));
  }
  ASSERT_TRUE(Raw(path, {QStringLiteral("UPDATE history_hours SET records = records + 1 WHERE hour = "
                                        "(SELECT MIN(hour) FROM history_hours)")}));
  History::THistoryStore store;
  ASSERT_TRUE(store.Open(History::FileLocation(path), History::TAccess::Read));
  QStringList problems;
  ASSERT_TRUE(store.Check(&problems)) << store.ErrorText().toStdString();
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Сводка по часам расходится с записями в часах: 1 (первый — 01.01.2020 00:00"))) << problems[0].toStdString();
}

TEST(HistoryFile, AHistoryOnAReadOnlyShareIsReadAndNeverWritten) {
  QTemporaryDir folder;
  const QString share = folder.filePath(QStringLiteral("share"));
  ASSERT_TRUE(QDir().mkpath(share));
  const auto in = [&share](const char* name) { return share + QLatin1Char('/') + QLatin1String(name); };
  History::TStoreCounts counts;
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(History::FileLocation(in("history.sqlite"))));
    ASSERT_TRUE(store.StoreDownload({}, Download(1), &counts));
    ASSERT_TRUE(store.StoreDownload({}, Download(2), &counts));
  }
  // A history of the schema before: read as it is.
  ASSERT_TRUE(QFile::copy(in("history.sqlite"), in("old.sqlite")));
  ASSERT_TRUE(Raw(in("old.sqlite"), {QStringLiteral("DROP INDEX history_hours_records"),
                                     QStringLiteral("ALTER TABLE history_hours DROP COLUMN times"),
                                     QStringLiteral("ALTER TABLE history_hours DROP COLUMN ch1_count"),
                                     QStringLiteral("ALTER TABLE history_hours DROP COLUMN ch1_sum"),
                                     QStringLiteral("ALTER TABLE history_hours DROP COLUMN ch2_count"),
                                     QStringLiteral("ALTER TABLE history_hours DROP COLUMN ch2_sum"),
                                     QStringLiteral("UPDATE history_schema SET version = 2")}));
  // A history that a program on the other side of the share is writing:
  // its log and shared memory are there.
  History::THistoryStore writer;
  ASSERT_TRUE(writer.Open(History::FileLocation(in("live.sqlite"))));
  ASSERT_TRUE(writer.StoreDownload({}, Download(3), &counts));
  ASSERT_GT(QFileInfo(in("live.sqlite-wal")).size(), 0);
  // One whose writer died before its log went into it: not readable here.
  ASSERT_TRUE(QFile::copy(in("history.sqlite"), in("torn.sqlite")));
  {
    QFile log(in("torn.sqlite-wal"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QByteArray(4096, 'x'));
  }

  const QString view = folder.filePath(QStringLiteral("view"));
  const TReadOnlyMount mount(share.toStdString(), view.toStdString());
  if (!mount.Mounted()) GTEST_SKIP() << "no read-only mount here: " << mount.Why();
  struct Case {
    const char* file;
    qint64 records;
  };
  for (const Case& c : {Case{"history.sqlite", 2048}, Case{"old.sqlite", 2048}, Case{"live.sqlite", 1024},
                        Case{"missing.sqlite", 0}}) {
    const History::TLocation location = History::FileLocation(view + QLatin1Char('/') + QLatin1String(c.file));
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(location, History::TAccess::Read)) << c.file << ": " << store.ErrorText().toStdString();
    qint64 count = -1;
    ASSERT_TRUE(store.Count({}, &count)) << c.file << ": " << store.ErrorText().toStdString();
    EXPECT_EQ(count, c.records) << c.file;
    // A period of more than the hours' least, its last row found by its place.
    const History::TFilter days{At(2020, 1, 1), At(2020, 1, 2), {}, 0, 0};
    QList<History::THistoryRow> rows;
    ASSERT_TRUE(store.Count(days, &count));
    EXPECT_EQ(count, c.records) << c.file;
    ASSERT_TRUE(store.Rows(days, count - 1, 5, &rows)) << c.file;
    EXPECT_EQ(rows.size(), c.records > 0 ? 1 : 0) << c.file;
    std::array<History::TChannelStatistics, 2> stats;
    ASSERT_TRUE(store.Statistics(days, 1, &stats)) << c.file << ": " << store.ErrorText().toStdString();
    EXPECT_EQ(stats[0].count, c.records) << c.file;
    QList<History::TDownloadRow> downloads;
    ASSERT_TRUE(store.Downloads(&downloads));
    EXPECT_EQ(downloads.size(), c.records / 1024) << c.file;

    // A writer opens it too, and is told when it would write; one that
    // would make it, at once.
    if (c.records == 0) {
      EXPECT_FALSE(store.Open(location)) << c.file;
      EXPECT_TRUE(store.ErrorText().contains(location.file)) << store.ErrorText().toStdString();
      continue;
    }
    ASSERT_TRUE(store.Open(location)) << c.file << ": " << store.ErrorText().toStdString();
    EXPECT_FALSE(store.StoreDownload({}, Download(9), &counts)) << c.file;
    EXPECT_EQ(store.ErrorText(), QStringLiteral("Файл истории %1 открыт только для чтения").arg(location.file)) << c.file;
  }
  History::THistoryStore store;
  EXPECT_FALSE(store.Open(History::FileLocation(view + QStringLiteral("/torn.sqlite")), History::TAccess::Read));
  EXPECT_TRUE(store.ErrorText().contains(QStringLiteral("не закрыт программой, которая его пишет"))) << store.ErrorText().toStdString();
  // Where it can be written, a history read that is not there is not made.
  ASSERT_TRUE(store.Open(History::FileLocation(in("nothing.sqlite")), History::TAccess::Read));
  EXPECT_FALSE(QFile::exists(in("nothing.sqlite")));
}

TEST(HistoryFile, ALockedFileEndsAStoreWithItsReason) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("history.sqlite"));
  History::THistoryStore store;
  ASSERT_TRUE(store.Open(History::FileLocation(path)));
  QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
  other.setDatabaseName(path);
  ASSERT_TRUE(other.open());
  ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
  History::TStoreCounts counts;
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(store.StoreDownload({}, Download(1), &counts));
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_TRUE(store.ErrorText().contains(QStringLiteral("занят другой программой"))) << store.ErrorText().toStdString();
  ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
  other.close();
  other = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("holder"));
  // Free again: the same download goes in whole.
  ASSERT_TRUE(store.StoreDownload({}, Download(1), &counts)) << store.ErrorText().toStdString();
  EXPECT_EQ(counts.added, 1024);
}

TEST(HistoryServer, AServerThatIsDownIsReportedAtOnce) {
  History::THistoryStore store;
  QElapsedTimer timer;
  timer.start();
  const QStringList messages = MessagesOf([&] {
    EXPECT_FALSE(store.Open(History::ServerLocation(QStringLiteral("host=127.0.0.1 port=1 dbname=none user=none"))));
  });
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QSqlDatabase::connectionNames().filter(QStringLiteral("vks-history")).isEmpty());
  EXPECT_TRUE(store.ErrorText().startsWith(QStringLiteral("Сервер истории"))) << store.ErrorText().toStdString();
  History::TLocation location;
  QString error;
  EXPECT_FALSE(History::LocationOf(QStringLiteral("host=lab password=secret"), &location, &error));
  EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << "a password never goes on a screen or into a log";
  EXPECT_TRUE(History::LocationOf(QStringLiteral("lab"), &location, &error));
  EXPECT_EQ(location.conninfo, QStringLiteral("service=lab"));
  EXPECT_TRUE(History::LocationOf(QString(), &location, &error));
  EXPECT_EQ(location.kind, History::TLocation::TKind::File);
}

TEST(HistoryFile, AKilledStoreLeavesEachDownloadWholeOrAbsent) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("history.sqlite"));
  QElapsedTimer timer;
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(History::FileLocation(path)));
    History::TStoreCounts counts;
    timer.start();
    ASSERT_TRUE(store.StoreDownload({}, Download(0), &counts));
  }
  // Kills land anywhere in the first few downloads of a child.
  const auto longest = static_cast<useconds_t>(4 * std::max<qint64>(timer.nsecsElapsed() / 1000, 2000));
  std::mt19937 random(20261213);
  for (int round = 1; round <= 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      History::THistoryStore store;
      if (!store.Open(History::FileLocation(path))) _exit(3);
      History::TStoreCounts counts;
      for (int k = 0;; ++k) store.StoreDownload({}, Download(round * 1000 + k), &counts);
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, longest)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child ended by itself";

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    {
      QSqlQuery query(db);
      ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
      EXPECT_EQ(query.value(0).toString(), QStringLiteral("ok")) << "round " << round;
      ASSERT_TRUE(query.exec(QStringLiteral(
          "SELECT d.id, d.records_new, (SELECT COUNT(*) FROM history_records r WHERE r.download_id = d.id) "
          "FROM history_downloads d")));
      while (query.next()) {
        EXPECT_EQ(query.value(1).toInt(), 1024) << "round " << round << ", download " << query.value(0).toInt();
        EXPECT_EQ(query.value(2).toInt(), 1024) << "round " << round << ", download " << query.value(0).toInt();
      }
      ASSERT_TRUE(query.exec(QStringLiteral(
          "SELECT COUNT(*) FROM history_records r WHERE NOT EXISTS (SELECT 1 FROM history_downloads d "
          "WHERE d.id = r.download_id)")) && query.next());
      EXPECT_EQ(query.value(0).toInt(), 0);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    if (HasFailure()) return;
  }
  // The children did store: more than the first download is there.
  History::THistoryStore store;
  ASSERT_TRUE(store.Open(History::FileLocation(path)));
  QList<History::TDownloadRow> downloads;
  ASSERT_TRUE(store.Downloads(&downloads));
  EXPECT_GT(downloads.size(), 1);
}
