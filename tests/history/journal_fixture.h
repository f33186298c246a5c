// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement journal's tests on each database: a run of the logger,
// its rows, and the history as another program sees it.
#pragma once

#include "history/measurement_journal.h"
#include "history_fixture.h"

namespace testing_history {

class JournalTest : public StoreTest {
 protected:
  // A statement on a connection of its own, as another program sees the history.
  QVariant Scalar(const QString& sql) {
    QVariant value;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == "postgresql" ? QStringLiteral("QPSQL")
                                                                             : QStringLiteral("QSQLITE"),
                                                  QStringLiteral("side"));
      if (GetParam() == "postgresql")
        db.setConnectOptions(location.conninfo);
      else
        db.setDatabaseName(location.file);
      EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
      QSqlQuery query(db);
      if (query.exec(sql) && query.next())
        value = query.value(0);
      else if (query.lastError().isValid())
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return value;
  }
  qint64 CommittedRows() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM history_run_rows")).toLongLong(); }

  static History::TRun LoggerRun() {
    History::TRun run;
    run.port = QStringLiteral("COM3");
    run.writer = History::TRunWriter::Logger;
    run.channels[0] = {true, 6, QStringLiteral("Pt100 IEC(385)"), 2, QStringLiteral("°C")};
    run.channels[1] = {true, 18, QStringLiteral("Тип K"), 0, QStringLiteral("мВ")};
    run.instrumentClock = At(2026, 12, 13, 6, 0, 0);
    return run;
  }
  static History::TRunRow Row(qint64 ms, std::optional<double> v1, std::optional<double> v2, int flags = 0,
                              const QString& note = {}) {
    History::TRunRow row;
    row.taken = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    row.values = {v1, v2};
    row.flags = flags;
    row.note = note;
    return row;
  }
};

}  // namespace testing_history
