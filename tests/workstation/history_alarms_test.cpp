// SPDX-License-Identifier: GPL-3.0-or-later
// The tab "Тревоги" of the history window: an alarm the logger raised shown
// with its state, acknowledged with the operator of the preferences and a
// comment asked for (none: refused with the reason), shelved for minutes,
// its transitions listed, the selection saved as CSV; the alarms of one
// instrument chosen, and only those saved.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "history/alarm_export.h"
#include "history/archive_csv.h"
#include "review/alarms_view.h"
#include "review/history_window.h"
#include "shell/preferences_window.h"
#include "window_fixture.h"

class HistoryAlarmsTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TAlarmsView* OpenTab() {
    f.window->findChild<QAction*>("MMFileHistory")->trigger();
    THistoryWindow* w = f.window->HistoryWindow();
    if (!w) return nullptr;
    w->HistoryTabs->setCurrentWidget(w->AlarmsView);
    return w->AlarmsView;
  }

  static qint64 Raise(int instrument = 4711) {
    History::TLimitStore limits;
    if (!limits.Open(History::FileLocation(History::DefaultFile()))) return 0;
    History::TAlarmRecord alarm;
    alarm.source = History::TLimitTarget::Channel(instrument, 1).Key();
    alarm.setName = QStringLiteral("Холодильник");
    alarm.value = 9.5;
    alarm.port = QStringLiteral("COM3");
    return limits.Raise(&alarm, QDateTime::currentMSecsSinceEpoch() - 60000) ? alarm.id : 0;
  }

  // The alarms shown, saved as CSV under `name` through the file dialog;
  // its lines (none when no file came).
  QList<QByteArray> SavedCsv(TAlarmsView* v, const char* name) {
    const QString csv = f.program().path() + "/" + QLatin1String(name);
    f.dialogs.QueueFileName(csv);
    v->AlarmsExportCsv->click();
    QFile file(csv);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
  }

  static QString Cell(QTableWidget* table, int row, int column) {
    return table->item(row, column) ? table->item(row, column)->text() : QString();
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void AcknowledgedAndShelvedByTheOperator() {
    const qint64 id = Raise();
    QVERIFY(id > 0);
    f.preferences->AuditOperator->setText(QStringLiteral("Иванова О. П."));
    TAlarmsView* v = OpenTab();
    QVERIFY(v);
    QVERIFY(v->isEnabled());
    QCOMPARE(v->AlarmsTable->rowCount(), 1);
    QCOMPARE(Cell(v->AlarmsTable, 0, 2), QStringLiteral("прибор 4711, канал 1"));
    QCOMPARE(Cell(v->AlarmsTable, 0, 3), QStringLiteral("выше верхней границы"));
    QCOMPARE(Cell(v->AlarmsTable, 0, 6), QStringLiteral("⚠ тревога, не квитирована"));
    // The newest is chosen.
    QCOMPARE(v->ChosenAlarm(), id);
    QVERIFY(v->AlarmAcknowledge->isEnabled());

    // No comment: refused, nothing changes.
    f.dialogs.QueueText(QStringLiteral("  "));
    v->AlarmAcknowledge->click();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Для квитирования нужны имя оператора и комментарий"});
    QCOMPARE(Cell(v->AlarmsTable, 0, 6), QStringLiteral("⚠ тревога, не квитирована"));

    f.dialogs.QueueText(QStringLiteral("дверь закрыта"));
    v->AlarmAcknowledge->click();
    QCOMPARE(Cell(v->AlarmsTable, 0, 6), QStringLiteral("⚠ тревога, квитирована"));
    QCOMPARE(v->AlarmTransitions->rowCount(), 2);
    QCOMPARE(Cell(v->AlarmTransitions, 1, 1), QStringLiteral("квитирована"));
    QCOMPARE(Cell(v->AlarmTransitions, 1, 3), QStringLiteral("Иванова О. П."));
    QCOMPARE(Cell(v->AlarmTransitions, 1, 4), QStringLiteral("дверь закрыта"));
    QVERIFY(!v->AlarmAcknowledge->isEnabled());

    // Shelved for 30 minutes, with a reason.
    f.dialogs.QueueText(QStringLiteral("30"));
    f.dialogs.QueueText(QStringLiteral("разморозка"));
    v->AlarmShelve->click();
    QCOMPARE(Cell(v->AlarmsTable, 0, 6), QStringLiteral("⚠ отложена"));
    QVERIFY(Cell(v->AlarmTransitions, 2, 1).startsWith(QStringLiteral("отложена до ")));
    // A number of minutes out of range is refused.
    f.dialogs.Clear();
    v->AlarmShelve->setEnabled(true);
    f.dialogs.QueueText(QStringLiteral("0"));
    v->ShelveClick();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Тревогу можно отложить на 1 … 10080 минут (неделю)"});

    // Only the open ones; saved as CSV in the tool's columns.
    v->AlarmsOpenOnly->setChecked(true);
    QCOMPARE(v->AlarmsTable->rowCount(), 1);
    const QList<QByteArray> lines = SavedCsv(v, "alarms.csv");
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0] + '\n', CsvLine(History::AlarmCsvHeader()));
    QVERIFY2(lines[1].contains(",channel:4711:1,high,Холодильник,9.5,shelved,") &&
                 lines[1].endsWith(",COM3,Иванова О. П.,разморозка"),
             lines[1].constData());
  }

  void WhereNarrowsTheAlarmsAndWhatIsSaved() {
    {
      History::TLimitStore limits;
      QVERIFY(limits.Open(History::FileLocation(History::DefaultFile())));
      History::TNamedLimitSet set{QStringLiteral("Холодильник"), {}, {}};
      set.set.high = 8;
      set.set.unit = QStringLiteral("°C");
      QVERIFY(limits.SaveSet(set, QString()));
      for (const int instrument : {4711, 815})
        QVERIFY(limits.Assign(History::TLimitTarget::Channel(instrument, 1), set.name, QString()));
    }
    QVERIFY(Raise(4711) > 0);
    QVERIFY(Raise(815) > 0);
    TAlarmsView* v = OpenTab();
    QVERIFY(v);
    QCOMPARE(v->AlarmsTable->rowCount(), 2);
    const int at = v->AlarmsSource->findText(QStringLiteral("прибор 815"));
    QVERIFY(at > 0);
    v->AlarmsSource->setCurrentIndex(at);
    v->ApplyClick();
    QCOMPARE(v->AlarmsTable->rowCount(), 1);
    QCOMPARE(Cell(v->AlarmsTable, 0, 2), QStringLiteral("прибор 815, канал 1"));
    // What is shown is what is saved.
    const QList<QByteArray> lines = SavedCsv(v, "815.csv");
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].contains(",channel:815:1,"));
  }
};

QTEST_MAIN(HistoryAlarmsTest)
#include "history_alarms_test.moc"
