// SPDX-License-Identifier: GPL-3.0-or-later
// The history's file and server under faults: a foreign, empty, damaged or
// newer file is refused and left byte for byte; a locked file ends a store
// after the busy time with a reason; a server that is down is reported at
// once; a process killed at random moments while it stores downloads leaves
// a file that passes its integrity check and holds each download whole or
// not at all.
#include <signal.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <random>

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
    EXPECT_FALSE(store.Open(History::FileLocation(path))) << c.name;
    EXPECT_TRUE(store.ErrorText().contains(QString::fromUtf8(c.reason))) << c.name << ": " << store.ErrorText().toStdString();
    History::TStoreCounts counts;
    EXPECT_FALSE(store.StoreDownload({}, Download(2), &counts)) << c.name;
    store.Close();
    EXPECT_EQ(Bytes(path), before) << c.name;
  }
  // A folder where the file would be.
  History::THistoryStore store;
  EXPECT_FALSE(store.Open(History::FileLocation(folder.path())));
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
  EXPECT_FALSE(store.Open(History::ServerLocation(QStringLiteral("host=127.0.0.1 port=1 dbname=none user=none"))));
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_TRUE(store.ErrorText().startsWith(QStringLiteral("Сервер истории"))) << store.ErrorText().toStdString();
  History::TLocation location;
  QString error;
  EXPECT_FALSE(History::LocationOf(QStringLiteral("host=lab password=secret"), &location, &error));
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
