// SPDX-License-Identifier: GPL-3.0-or-later
// Every write the window makes to the instrument, with the history on a
// laboratory's PostgreSQL server (a service of pg_service.conf, as the
// preferences name it): each leaves its entry there with the values the
// virtual instrument held before and those it holds after, and the chain
// is whole. Runs when VKS_TEST_PG holds a libpq connection string (a schema
// of its own, dropped after); skipped otherwise.
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <cstdlib>

#include "history/audit_trail.h"
#include "config/configuration_page.h"
#include "measure/adjustment_page.h"
#include "measure/calibration_page.h"
#include "measure/tab_set.h"
#include "platform/spin_edit.h"
#include "shell/preferences_window.h"
#include "controls.h"
#include "window_fixture.h"

// Each test function runs between init and cleanup: init creates a schema of its own on the
// server, writes a pg_service.conf whose only service points into that schema, and sets the window
// up with the preferences naming that service. The test then drives the window and reads the trail
// back through the same service name. cleanup tears the window down and drops the schema.
class AuditPostgresqlTest : public QObject {
  Q_OBJECT
  TWindowFixture f;
  // Holds the service file for the object's whole life, so the path given to PGSERVICEFILE stays
  // valid through every test function.
  QTemporaryDir folder;
  QString conninfo, schema;

  // Runs one statement on a connection of its own, named "admin", and returns false if the
  // connection or the statement fails, logging the driver's error. The inner block destroys the
  // QSqlDatabase handle before removeDatabase, because Qt warns when a connection is removed while
  // a handle to it is still alive.
  static bool Admin(const QString& conninfo, const QString& sql) {
    bool done = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
      db.setConnectOptions(conninfo);
      done = db.open() && QSqlQuery(db).exec(sql);
      if (!done) qWarning() << db.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return done;
  }

  // Returns every entry of every operation in the order ForEach hands them over; the callback
  // returns true so the walk goes on. If the trail cannot be opened, the list comes back empty and
  // the comparisons below fail rather than crash.
  QList<History::TAuditEntry> Entries() {
    QList<History::TAuditEntry> entries;
    History::TAuditTrail trail;
    if (!trail.Open(History::ServerLocation(QStringLiteral("service=vks_audit")), History::TAccess::Read)) {
      qWarning() << trail.ErrorText();
      return entries;
    }
    trail.ForEach({}, [&](const History::TAuditEntry& e) {
      entries << e;
      return true;
    });
    return entries;
  }

 private slots:
  void init() {
    const char* server = std::getenv("VKS_TEST_PG");
    // QSKIP inside init skips the test function that follows it, and cleanup then finds no schema.
    if (server == nullptr || *server == '\0') QSKIP("VKS_TEST_PG names no PostgreSQL server");
    conninfo = QString::fromUtf8(server);
    static int counter = 0;
    // The process id and a per-process counter keep the schemas of parallel runs and of successive
    // test functions apart, e.g. pid 4312 gives vks_window_4312_1, then vks_window_4312_2.
    schema = QStringLiteral("vks_window_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    QVERIFY(Admin(conninfo, QStringLiteral("CREATE SCHEMA ") + schema));
    // The service the preferences name: the test's server, in the test's schema.
    QFile services(folder.filePath("pg_service.conf"));
    QVERIFY(services.open(QIODevice::WriteOnly | QIODevice::Text));
    services.write("[vks_audit]\n");
    // Each blank-separated key=value pair of the connection string becomes one line of the service
    // section, e.g. "host=db port=5432" gives two lines.
    for (const QString& pair : conninfo.split(' ', Qt::SkipEmptyParts)) services.write(pair.toUtf8() + '\n');
    // The search_path option puts the tables the history creates inside the test's schema.
    services.write(QStringLiteral("options=-c search_path=%1\n").arg(schema).toUtf8());
    services.close();
    // Set before SetUp so that libpq can find the service once the window opens the history.
    qputenv("PGSERVICEFILE", services.fileName().toLocal8Bit());
    f.SetUp();
    f.preferences->HistoryDatabase->setText(QStringLiteral("vks_audit"));
    f.preferences->AuditOperator->setText(QStringLiteral("Иванова О. П."));
  }
  void cleanup() {
    // An empty schema means init stopped before naming one.
    if (schema.isEmpty()) return;
    f.TearDown();
    // CASCADE drops the history's tables together with the schema.
    Admin(conninfo, QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
    schema.clear();
  }

  void EveryWriteLeavesItsEntryOnTheServer() {
    // Before each write the value the simulator holds is kept, so that each entry's "before" can
    // be checked against it.
    auto& sim = f.simulator();
    // The settings.
    const int numberBefore = sim.DeviceNumber();
    Control<TSpinEdit>(f.window->Configuration, "DeviceNumber")->SetValue(4711);
    // Answers the confirmation the write asks before it starts.
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf");
    QCOMPARE(sim.DeviceNumber(), 4711);
    // The user objects.
    const QString objectBefore = QString::fromStdString(sim.ObjectName(1));
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteUserObjects");
    // Channel 1's configuration.
    const int sensorBefore = sim.Channel(1).sensorCode;
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteChannalConf");
    // The clock, from the computer.
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteSystemDT");
    // A calibration factor of the voltage tab.
    auto config = sim.Channel(1);
    // The change goes to the simulator directly, not through the window, so it leaves no entry of
    // its own.
    config.sensorClass = 0;
    QVERIFY(sim.SetChannel(1, config));
    auto* calibration = f.window->Calibration;
    Control<TTabSet>(calibration, "CMeasurementTabs1")->Tab(TCalibrationPage::kVoltageTab)->click();
    Control<QLineEdit>(calibration, "CMCalibFactor1")->setText(QStringLiteral("1.25"));
    // The text asked for with the calibration write; it comes back as the entry's reason.
    f.dialogs.QueueText(QStringLiteral("поверка"));
    Control<QPushButton>(calibration, "CMWrite1")->click();
    QCOMPARE(sim.CalibrationFactor(8), 1.25f);
    // The adjustment's defaults of channel 2.
    sim.SetAdjustment(2, 18, 2.5f);
    // The slope of 2.5 was set directly on the simulator, so the defaults change it to 1.0 and the
    // entry records that as its second change.
    f.dialogs.QueueText(QStringLiteral("после ремонта"));
    Control<QPushButton>(f.window->Adjustment, "ACh2Def")->click();
    QCOMPARE(sim.Adjustment(2, 18), 1.0f);
    // Four confirmations and two text prompts; any further box, such as an error, changes the
    // count, and the joined boxes show which one it was.
    QVERIFY2(f.dialogs.Messages().size() == 6, qPrintable(f.Boxes().join(" / ")));  // the six questions only

    const QList<History::TAuditEntry> entries = Entries();
    QStringList operations;
    for (const History::TAuditEntry& e : entries) operations << e.operation;
    // The trail opens with history.created, followed by one entry per write in the order the
    // writes were made.
    QCOMPARE(operations, QStringList({"history.created", "settings.write", "objects.write", "channel.write",
                                      "clock.set", "calibration.write", "adjustment.write"}));
    // mid(1) leaves out history.created, whose fields are not checked here.
    for (const History::TAuditEntry& e : entries.mid(1)) {
      QCOMPARE(e.outcome, QStringLiteral("done"));
      QCOMPARE(e.operatorName, QStringLiteral("Иванова О. П."));
      QCOMPARE(e.port, QStringLiteral("COM1"));
      QVERIFY(!e.changes.isEmpty());
    }
    const auto first = [](const History::TAuditEntry& e) { return e.changes.first(); };
    QCOMPARE(first(entries[1]),
             (History::TAuditChange{"device_number", QString::number(numberBefore), QStringLiteral("4711")}));
    QCOMPARE(entries[1].instrument, numberBefore);
    QCOMPARE(first(entries[2]).before, objectBefore);
    QCOMPARE(first(entries[3]).name, QStringLiteral("ch1.sensor"));
    QCOMPARE(first(entries[3]).before, QString::number(sensorBefore));
    QCOMPARE(first(entries[4]).name, QStringLiteral("clock"));
    QCOMPARE(first(entries[5]), (History::TAuditChange{"voltage_factor", "1", "1.25"}));
    QCOMPARE(entries[5].reason, QStringLiteral("поверка"));
    // value(1) yields a default change when there are fewer than two, so the comparison fails
    // instead of indexing past the end.
    QCOMPARE(entries[6].changes.value(1), (History::TAuditChange{"ch2.slope", "2.5", "1.0"}));
    QCOMPARE(entries[6].reason, QStringLiteral("после ремонта"));

    History::TAuditTrail trail;
    QVERIFY(trail.Open(History::ServerLocation(QStringLiteral("service=vks_audit")), History::TAccess::Read));
    History::TAuditVerdict verdict;
    QVERIFY(trail.Verify(QString(), &verdict));
    QVERIFY(verdict.whole);
    // The verdict counts history.created too, so it matches the full list.
    QCOMPARE(verdict.entries, qint64(entries.size()));
  }
};

QTEST_MAIN(AuditPostgresqlTest)
#include "audit_postgresql_test.moc"
