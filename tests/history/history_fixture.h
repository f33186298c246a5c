// SPDX-License-Identifier: GPL-3.0-or-later
// The history store on each database it runs on: a SQLite file in a
// folder of the test's own, and a PostgreSQL server when VKS_TEST_PG holds
// a libpq connection string (each test in a schema of its own, dropped
// after it); without it the server's cases are skipped. Records are made
// with their CRC from a time, an object and two values.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "history/history_store.h"
#include "history/record_bytes.h"
#include "instrument/archive_record.h"
#include "platform/cp1251.h"

namespace testing_history {

// A record of the instrument: both channels with a value in °C (state 2)
// unless a state is given, its CRC right.
inline QByteArray Record(const QDateTime& time, const QString& object, float value1, float value2, int state1 = 0x02,
                         int state2 = 0x02) {
  Archive::TRecord r;
  r.channels[0] = {1, 6, state1, value1};
  r.channels[1] = {2, 7, state2, value2};
  r.day = time.date().day();
  r.month = time.date().month();
  r.year = time.date().year() - 2000;
  r.hour = time.time().hour();
  r.minute = time.time().minute();
  r.second = time.time().second();
  r.objectName = ToCp1251(object);
  QByteArray bytes = Archive::Encode(r);
  const uint16_t crc = History::RecordCrc(bytes);
  bytes[30] = static_cast<char>(crc & 0xFF);
  bytes[31] = static_cast<char>(crc >> 8);
  return bytes;
}

inline QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

inline const char* ServerConninfo() {
  const char* conninfo = std::getenv("VKS_TEST_PG");
  return conninfo != nullptr && *conninfo != '\0' ? conninfo : nullptr;
}

class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      const char* conninfo = ServerConninfo();
      if (conninfo == nullptr) GTEST_SKIP() << "VKS_TEST_PG names no PostgreSQL server";
      static int counter = 0;
      schema = QStringLiteral("vks_test_%1_%2").arg(::getpid()).arg(++counter);
      ASSERT_TRUE(Admin(QStringLiteral("CREATE SCHEMA ") + schema));
      location = History::ServerLocation(QString::fromUtf8(conninfo) +
                                         QStringLiteral(" options='-c search_path=%1'").arg(schema));
    } else {
      ASSERT_TRUE(folder.isValid());
      location = History::FileLocation(folder.filePath(QStringLiteral("VKS4250ARM/history.sqlite")));
    }
    ASSERT_TRUE(store.Open(location)) << store.ErrorText().toStdString();
  }
  void TearDown() override {
    store.Close();
    if (!schema.isEmpty()) Admin(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
  }

  // A statement on the server outside the store.
  static bool Admin(const QString& sql) {
    bool done = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
      db.setConnectOptions(QString::fromUtf8(ServerConninfo()));
      done = db.open() && QSqlQuery(db).exec(sql);
      if (!done) ADD_FAILURE() << db.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return done;
  }

  History::TStoreCounts Store(const QList<QByteArray>& records, int instrument = 317,
                              History::TSource source = History::TSource::Tool) {
    History::TDownload download;
    download.taken = QDateTime::currentDateTimeUtc();
    download.port = QStringLiteral("COM5");
    download.instrument = instrument;
    download.source = source;
    History::TStoreCounts counts;
    EXPECT_TRUE(store.StoreDownload(download, records, &counts)) << store.ErrorText().toStdString();
    return counts;
  }

  QTemporaryDir folder;
  QString schema;
  History::TLocation location;
  History::THistoryStore store;
};

}  // namespace testing_history
