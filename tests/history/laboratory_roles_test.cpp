// SPDX-License-Identifier: GPL-3.0-or-later
// A laboratory's server set up as docs/postgresql.md says, its SQL run as it
// stands (with this test's own names): the owner creates the history by
// opening it; the desks' role does everything the program does on a desk
// and is refused the rest with the program's own sentence; a wrong or
// missing password is told as such. Needs VKS_TEST_PG (a superuser's
// connection) and a server that checks passwords on that connection's
// host, as pg_virtualenv's does on localhost.
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <optional>

#include "history/history_impl.h"
#include "history/history_import.h"
#include "history/limit_store.h"
#include "history/measurement_journal.h"
#include "history_fixture.h"

using namespace testing_history;

namespace {

// The guide's statements from one of its files, the roles' and the
// database's names given this test's suffix.
QStringList GuideStatements(const char* file, const QString& suffix) {
  QFile sql(QStringLiteral(VKS_DOCS_DIR "/") + QLatin1String(file));
  if (!sql.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << file;
    return {};
  }
  QString text = QString::fromUtf8(sql.readAll());
  text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
  text.replace(QRegularExpression(QStringLiteral("\\bvks4250_(owner|desk|history)\\b")),
               QStringLiteral("vks4250_\\1_") + suffix);
  QStringList statements;
  for (const QString& statement : text.split(QLatin1Char(';')))
    if (!statement.trimmed().isEmpty()) statements << statement.trimmed();
  return statements;
}

// A connection of its own to the server, closed and removed at the end.
class TConnection {
 public:
  explicit TConnection(const QString& conninfo) : name_(QStringLiteral("raw-%1").arg(++count_)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    db.setConnectOptions(conninfo);
    if (!db.open()) ADD_FAILURE() << db.lastError().text().toStdString();
  }
  ~TConnection() {
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  QSqlQuery Query() const { return QSqlQuery(QSqlDatabase::database(name_, false)); }
  bool Exec(const QString& sql) const {
    QSqlQuery query = Query();
    if (query.exec(sql)) return true;
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return false;
  }
  QVariant Scalar(const QString& sql) const {
    QSqlQuery query = Query();
    if (query.exec(sql) && query.next()) return query.value(0);
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return {};
  }

 private:
  static inline int count_ = 0;
  QString name_;
};

// An environment variable set (or unset) for a scope.
class TEnvironment {
 public:
  TEnvironment(const char* name, const std::optional<QByteArray>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~TEnvironment() {
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

bool StartsWith(const QString& text, const char* start) { return text.startsWith(QString::fromUtf8(start)); }

class LaboratoryRolesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (ServerConninfo() == nullptr) GTEST_SKIP() << "VKS_TEST_PG names no PostgreSQL server";
    suffix = QString::number(::getpid());
    owner = QStringLiteral("vks4250_owner_") + suffix;
    desk = QStringLiteral("vks4250_desk_") + suffix;
    database = QStringLiteral("vks4250_history_") + suffix;
    TConnection admin(Admin());
    for (const QString& statement : GuideStatements("postgresql-roles.sql", suffix)) ASSERT_TRUE(admin.Exec(statement));
    ASSERT_TRUE(admin.Exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'owner secret'").arg(owner)));
    ASSERT_TRUE(admin.Exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'desk secret'").arg(desk)));
  }
  void TearDown() override {
    if (suffix.isEmpty()) return;
    TConnection admin(Admin());
    admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    admin.Exec(QStringLiteral("DROP ROLE IF EXISTS %1, %2").arg(owner, desk));
  }

  static QString Admin() { return QString::fromUtf8(ServerConninfo()); }
  // A role's connection to the history's database; no password: libpq's
  // own sources (the password file).
  QString As(const QString& role, const QString& password) const {
    QString conninfo = Admin() + QStringLiteral(" dbname=%1 user=%2").arg(database, role);
    if (!password.isNull()) conninfo += QStringLiteral(" password='%1'").arg(password);
    return conninfo;
  }
  History::TLocation Location(const QString& conninfo) const {
    History::TLocation location = History::ServerLocation(conninfo);
    location.name = QStringLiteral("служба «лаборатория»");
    return location;
  }
  History::TLocation Owner() const { return Location(As(owner, QStringLiteral("owner secret"))); }
  History::TLocation Desk() const { return Location(As(desk, QStringLiteral("desk secret"))); }

  // Step 2 and 3 of the guide: the owner opens the history, then grants.
  void CreateAndGrant() {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(Owner())) << store.ErrorText().toStdString();
    store.Close();
    Grant();
  }
  void Grant() {
    TConnection connection(Owner().conninfo);
    connection.Exec(QStringLiteral("SET client_min_messages = warning"));
    for (const QString& statement : GuideStatements("postgresql-grants.sql", suffix))
      ASSERT_TRUE(connection.Exec(statement));
  }

  // What an open that failed leaves: no store's connection.
  static bool NoStoreConnection() {
    for (const QString& name : QSqlDatabase::connectionNames())
      if (name.startsWith(QLatin1String("vks-history-"))) return false;
    return true;
  }

  QString suffix, owner, desk, database;
};

TEST_P(LaboratoryRolesTest, OnlyTheOwnerCreatesTheHistory) {
  // The desk opens the empty database before the owner did: refused, and
  // nothing of the history is left behind.
  {
    History::THistoryStore store;
    EXPECT_FALSE(store.Open(Desk()));
    EXPECT_TRUE(StartsWith(store.ErrorText(), "Нет прав создать или обновить историю в базе (служба «лаборатория»)"))
        << store.ErrorText().toStdString();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(NoStoreConnection());
  }
  {
    TConnection connection(Owner().conninfo);
    EXPECT_TRUE(connection.Scalar(QStringLiteral("SELECT to_regclass('history_schema') IS NULL")).toBool());
  }
  ASSERT_NO_FATAL_FAILURE(CreateAndGrant());
  // The grants again, as after an upgrade.
  ASSERT_NO_FATAL_FAILURE(Grant());
  History::THistoryStore store;
  ASSERT_TRUE(store.Open(Desk())) << store.ErrorText().toStdString();
  QList<History::TDownloadRow> downloads;
  EXPECT_TRUE(store.Downloads(&downloads));
  EXPECT_TRUE(downloads.isEmpty());
}

TEST_P(LaboratoryRolesTest, TheDeskStoresMeasuresAndReadsBack) {
  ASSERT_NO_FATAL_FAILURE(CreateAndGrant());
  // A run of this host whose program died (written here by the owner).
  const qint64 lastRow = At(2026, 12, 13, 6, 10, 5).toMSecsSinceEpoch();
  qint64 abandoned = 0;
  {
    TConnection connection(Owner().conninfo);
    QSqlQuery query = connection.Query();
    ASSERT_TRUE(History::Run(query,
                             QStringLiteral("INSERT INTO history_runs (started, port, writer, host, pid, owner, "
                                            "ch1_measured, ch2_measured, row_count) VALUES (?, 'COM4', 'logger', ?, ?, "
                                            "'gone', 1, 0, 1) RETURNING id"),
                             {lastRow - 5000, History::ThisHost(), static_cast<qint64>(::getpid())}) &&
                query.next())
        << query.lastError().text().toStdString();
    abandoned = query.value(0).toLongLong();
    ASSERT_TRUE(History::Run(query,
                             QStringLiteral("INSERT INTO history_run_rows (run_id, seq, taken, ch1, flags) "
                                            "VALUES (?, 1, ?, 20.5, 0)"),
                             {abandoned, lastRow}))
        << query.lastError().text().toStdString();
  }

  // Records whose values a workbook keeps exactly, and some it rounds: a
  // workbook of them imported first, then the records read from the
  // instrument take the rebuilt rows' places.
  QList<QByteArray> records;
  for (int i = 0; i < 6; ++i)
    records << Record(At(2026, 3, 1, 8, i), QStringLiteral("Печь"), i % 2 == 0 ? 20.5f : 20.123456f, -3.25f);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString workbook = folder.filePath(QStringLiteral("old.xlsx"));
  {
    History::THistoryStore other;
    History::TStoreCounts counts;
    ASSERT_TRUE(other.Open(History::FileLocation(folder.filePath(QStringLiteral("other.sqlite")))));
    ASSERT_TRUE(other.StoreDownload({}, records, &counts));
    ASSERT_TRUE(other.ExportWorkbook({}, workbook));
  }

  History::THistoryStore store;
  ASSERT_TRUE(store.Open(Desk())) << store.ErrorText().toStdString();
  History::TStoreCounts counts;
  QString error;
  ASSERT_TRUE(History::ImportFile(store, workbook, &counts, &error)) << error.toStdString();
  EXPECT_EQ(counts.added, 6);
  // Read with one record more, in an hour the history holds already.
  records << Record(At(2026, 3, 1, 8, 30), QStringLiteral("Печь"), 25.0f, -4.0f);
  History::TDownload download;
  download.port = QStringLiteral("COM3");
  download.instrument = 317;
  download.source = History::TSource::Tool;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(store.StoreDownload(download, records, &counts)) << store.ErrorText().toStdString();
    // The rounded ones are new bytes in place of their rebuilt rows; the
    // exact ones are the very bytes, no longer taken as rebuilt.
    EXPECT_EQ(counts.added, pass == 0 ? 4 : 0);
    EXPECT_EQ(counts.known, pass == 0 ? 3 : 7);
  }
  QList<History::THistoryRow> rows;
  ASSERT_TRUE(store.Rows({}, 0, 100, &rows)) << store.ErrorText().toStdString();
  QList<QByteArray> raw;
  for (const History::THistoryRow& row : rows) {
    raw << row.raw;
    EXPECT_FALSE(row.rebuilt);
  }
  EXPECT_EQ(raw, records);
  QList<History::TDownloadRow> downloads;
  ASSERT_TRUE(store.Downloads(&downloads));
  ASSERT_EQ(downloads.size(), 3);
  EXPECT_EQ(downloads[0].counts.known, 7);
  EXPECT_EQ(downloads[2].source, History::TSource::Workbook);
  QList<History::TEnvelopeBucket> envelope;
  History::TFilter day;
  day.from = At(2026, 3, 1);
  day.to = At(2026, 3, 2);
  ASSERT_TRUE(store.Envelope(day, 24, &envelope)) << store.ErrorText().toStdString();
  ASSERT_EQ(envelope.size(), 24);
  EXPECT_EQ(envelope[8].records, 7);
  EXPECT_EQ(envelope[8].most[0], 25.0);
  EXPECT_EQ(envelope[8].least[1], -4.0);
  store.Close();

  // A measurement run from the desk; the dead program's run closed on the way.
  History::TMeasurementJournal journal;
  ASSERT_TRUE(journal.Open(Desk())) << journal.ErrorText().toStdString();
  QList<History::TRun> marked;
  ASSERT_TRUE(journal.MarkInterrupted(&marked)) << journal.ErrorText().toStdString();
  ASSERT_EQ(marked.size(), 1);
  EXPECT_EQ(marked[0].id, abandoned);
  History::TRun run;
  run.port = QStringLiteral("COM3");
  run.writer = History::TRunWriter::Logger;
  run.channels[0] = {true, 6, QStringLiteral("Pt100 IEC(385)"), 2, QStringLiteral("°C")};
  ASSERT_TRUE(journal.Begin(&run)) << journal.ErrorText().toStdString();
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < 3; ++i) {
    History::TRunRow row;
    row.taken = QDateTime::fromMSecsSinceEpoch(start + i * 950, Qt::UTC);
    if (i == 1) {
      row.flags = History::TRunRow::ErrorAnswer;
      row.note = QStringLiteral("Ошибка прибора ($12): Обрыв датчика");
    } else {
      row.values[0] = 21.0 + i;
    }
    ASSERT_TRUE(journal.Append(row)) << journal.ErrorText().toStdString();
  }
  ASSERT_TRUE(journal.End(History::TRunEnd::Stopped)) << journal.ErrorText().toStdString();

  QList<History::TRun> runs;
  ASSERT_TRUE(journal.Runs({}, {}, &runs)) << journal.ErrorText().toStdString();
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[0].id, run.id);
  EXPECT_EQ(runs[0].end, History::TRunEnd::Stopped);
  EXPECT_EQ(runs[0].rows, 3);
  EXPECT_EQ(runs[1].end, History::TRunEnd::Interrupted);
  EXPECT_EQ(runs[1].ended.toMSecsSinceEpoch(), lastRow);
  QList<History::TRunRow> back;
  ASSERT_TRUE(journal.Rows(run.id, 0, 10, &back)) << journal.ErrorText().toStdString();
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(back[0].values[0], 21.0);
  EXPECT_EQ(back[1].note, QStringLiteral("Ошибка прибора ($12): Обрыв датчика"));
  EXPECT_EQ(back[2].values[0], 23.0);

  // Limits and alarms: a set made, changed and assigned, an alarm raised
  // and acknowledged.
  History::TLimitStore limits;
  ASSERT_TRUE(limits.Open(Desk())) << limits.ErrorText().toStdString();
  History::TNamedLimitSet fridge{QStringLiteral("Холодильник"), {}, {}};
  fridge.set.low = 2;
  fridge.set.high = 8;
  fridge.set.unit = QStringLiteral("°C");
  ASSERT_TRUE(limits.SaveSet(fridge, QStringLiteral("Иванова"))) << limits.ErrorText().toStdString();
  fridge.set.high = 9;
  ASSERT_TRUE(limits.SaveSet(fridge, QStringLiteral("Иванова"))) << limits.ErrorText().toStdString();
  ASSERT_TRUE(limits.Assign(History::TLimitTarget::Channel(4711, 1), fridge.name, QStringLiteral("Иванова")))
      << limits.ErrorText().toStdString();
  ASSERT_TRUE(limits.Assign(History::TLimitTarget::Channel(4711, 1), QString(), QStringLiteral("Иванова")))
      << limits.ErrorText().toStdString();
  History::TAlarmRecord alarm;
  alarm.source = History::TLimitTarget::Channel(4711, 1).Key();
  alarm.setName = fridge.name;
  alarm.value = 9.5;
  ASSERT_TRUE(limits.Raise(&alarm, start)) << limits.ErrorText().toStdString();
  QString refusal;
  ASSERT_TRUE(limits.Apply(alarm.id, Limits::TAlarmEvent::Acknowledge, start + 1000, QStringLiteral("Иванова"),
                           QStringLiteral("дверь закрыта"), 0, &refusal))
      << limits.ErrorText().toStdString() << refusal.toStdString();
}

TEST_P(LaboratoryRolesTest, TheDeskIsRefusedWhatTheProgramNeverDoes) {
  ASSERT_NO_FATAL_FAILURE(CreateAndGrant());
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(Desk())) << store.ErrorText().toStdString();
    History::TStoreCounts counts;
    History::TDownload download;
    download.instrument = 317;
    ASSERT_TRUE(store.StoreDownload(download, {Record(At(2026, 3, 1, 8), QStringLiteral("Печь"), 20.5f, 21.5f)},
                                    &counts));
    History::TMeasurementJournal journal;
    ASSERT_TRUE(journal.Open(Desk()));
    History::TRun run;
    run.port = QStringLiteral("COM3");
    ASSERT_TRUE(journal.Begin(&run)) << journal.ErrorText().toStdString();
    History::TRunRow row;
    row.taken = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(journal.Append(row));
    ASSERT_TRUE(journal.End(History::TRunEnd::Stopped)) << journal.ErrorText().toStdString();
  }
  const QString name = QStringLiteral("служба «лаборатория»");
  TConnection connection(Desk().conninfo);
  // What was recorded stays as it was; the schema is the owner's.
  const char* const refused[] = {
      "UPDATE history_records SET ch1_value = 0",
      "UPDATE history_records SET raw = shown",
      "TRUNCATE history_records",
      "DELETE FROM history_downloads",
      "UPDATE history_downloads SET taken = 0",
      "UPDATE history_instruments SET number = 318",
      "DELETE FROM history_hours",
      "UPDATE history_runs SET port = 'COM9'",
      "DELETE FROM history_runs",
      "UPDATE history_run_rows SET ch1 = 0",
      "DELETE FROM history_run_rows",
      "UPDATE history_audit SET reason = 'x'",
      "DELETE FROM history_audit",
      "TRUNCATE history_audit",
      "UPDATE history_schema SET version = 99",
      "INSERT INTO history_schema (version, application) VALUES (3, 'VKS4250ARM')",
      "ALTER TABLE history_runs ADD COLUMN extra INTEGER",
      "CREATE TABLE history_extra (x INTEGER)",
      "DROP TABLE history_run_rows",
      "CREATE TEMPORARY TABLE scratch (x INTEGER)",
  };
  for (const char* sql : refused) {
    QSqlQuery query = connection.Query();
    EXPECT_FALSE(query.exec(QString::fromUtf8(sql))) << sql;
    EXPECT_EQ(query.lastError().nativeErrorCode(), QStringLiteral("42501")) << sql;
    const QString text = History::FailureText(query.lastError(), true, name);
    EXPECT_TRUE(StartsWith(text, "Нет прав ") && text.contains(name)) << sql << ": " << text.toStdString();
  }
  // The records a desk may replace are those rebuilt from a workbook: the
  // ones read from the instrument are out of its reach.
  for (const char* sql : {"DELETE FROM history_records", "UPDATE history_records SET rebuilt = 1"}) {
    QSqlQuery query = connection.Query();
    ASSERT_TRUE(query.exec(QString::fromUtf8(sql))) << sql << ": " << query.lastError().text().toStdString();
    EXPECT_EQ(query.numRowsAffected(), 0) << sql;
  }
  EXPECT_EQ(connection.Scalar(QStringLiteral("SELECT count(*) FROM history_records WHERE rebuilt = 0")).toInt(), 1);
  EXPECT_EQ(connection.Scalar(QStringLiteral("SELECT count(*) FROM history_run_rows")).toInt(), 1);
}

TEST_P(LaboratoryRolesTest, APasswordRefusedOrMissingIsToldAsSuch) {
  ASSERT_NO_FATAL_FAILURE(CreateAndGrant());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString passwords = folder.filePath(QStringLiteral("pgpass"));
  // The superuser's password of the environment (pg_virtualenv) is no
  // password of the desk's.
  TEnvironment noPassword("PGPASSWORD", std::nullopt);
  TEnvironment passwordFile("PGPASSFILE", passwords.toLocal8Bit());
  {
    History::THistoryStore store;
    if (store.Open(Location(As(desk, QStringLiteral("wrong")))))
      GTEST_SKIP() << "the server lets the desk in without checking its password (trust)";
    EXPECT_TRUE(StartsWith(store.ErrorText(), "Сервер истории (служба «лаборатория») не принял пароль пользователя: "))
        << store.ErrorText().toStdString();
    EXPECT_TRUE(store.ErrorText().contains(desk)) << store.ErrorText().toStdString();
    EXPECT_TRUE(NoStoreConnection());
  }
  {
    History::THistoryStore store;
    EXPECT_FALSE(store.Open(Location(As(desk, QString()))));
    EXPECT_TRUE(StartsWith(store.ErrorText(), "Сервер истории (служба «лаборатория») требует пароль: задайте его в "
                                              "файле паролей PostgreSQL"))
        << store.ErrorText().toStdString();
    EXPECT_TRUE(NoStoreConnection());
  }
  // The password in the file PGPASSFILE names, as the logger's service has it.
  {
    QFile file(passwords);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("*:*:%1:%2:desk secret\n").arg(database, desk).toUtf8());
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  }
  History::TMeasurementJournal journal;
  EXPECT_TRUE(journal.Open(Location(As(desk, QString())))) << journal.ErrorText().toStdString();
}

// Named like the server's other cases, so that the server's pass
// (ctest -R postgresql) takes them.
INSTANTIATE_TEST_SUITE_P(Server, LaboratoryRolesTest, ::testing::Values("postgresql"),
                         [](const auto& param) { return param.param; });

}  // namespace
