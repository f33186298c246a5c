// SPDX-License-Identifier: GPL-3.0-or-later
// The tab "Журнал изменений" of the history window: the entries a write
// through the window left, narrowed by operation and instrument, the
// chosen entry's values before and after, the check of the chain (whole,
// an entry edited behind the program's back, a head that is not in it)
// and the export as CSV and as a workbook read back.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include "../platform/xlsx_reader.h"
#include "history/archive_csv.h"
#include "history/audit_export.h"
#include "review/audit_view.h"
#include "review/history_window.h"
#include "window_fixture.h"

class HistoryAuditTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TAuditView* OpenTab() {
    f.window->findChild<QAction*>("MMFileHistory")->trigger();
    THistoryWindow* w = f.window->HistoryWindow();
    if (!w) return nullptr;
    w->HistoryTabs->setCurrentWidget(w->AuditView);
    return w->AuditView;
  }

  // Entries of two instruments besides the history's making.
  static bool AddEntries() {
    History::TAuditTrail trail;
    if (!trail.Open(History::FileLocation(History::DefaultFile()))) return false;
    QList<History::TAuditEntry> entries;
    for (int instrument : {4711, 815}) {
      History::TAuditEntry e;
      e.operation = History::AuditOperationKey(History::TAuditOperation::ChannelWrite);
      e.instrument = instrument;
      e.port = QStringLiteral("COM3");
      e.operatorName = QStringLiteral("Иванова О. П.");
      e.changes = {{QStringLiteral("ch2.sensor"), QStringLiteral("7"), QStringLiteral("16")}};
      e.outcome = History::AuditOutcomeKey(History::TAuditOutcome::Refused);
      e.outcomeText = QStringLiteral("Ошибка прибора ($9): Ошибка записи");
      entries << e;
    }
    return trail.AppendAll(&entries);
  }

  static QString RawSql(const QString& sql) {
    QString failure;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
      db.setDatabaseName(History::DefaultFile());
      if (!db.open()) failure = db.lastError().text();
      QSqlQuery query(db);
      for (const QString& statement : sql.split(';'))
        if (failure.isEmpty() && !query.exec(statement)) failure = query.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    return failure;
  }

  static QStringList Column(QTableWidget* table, int column) {
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r) cells << (table->item(r, column) ? table->item(r, column)->text() : "");
    return cells;
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void EntriesFiltersAndTheChosenEntrysValues() {
    // A write through the window leaves the first entries (the history is
    // made by it), then two of other desks.
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteConf");
    QVERIFY(AddEntries());
    TAuditView* v = OpenTab();
    QVERIFY(v);
    QVERIFY(v->isEnabled());
    QCOMPARE(v->AuditFrom->date(), QDate::currentDate());
    QCOMPARE(Column(v->AuditTable, 2),
             QStringList({"создание истории", "запись настроек прибора", "запись настроек канала",
                          "запись настроек канала"}));
    QCOMPARE(v->AuditNote->text(), QStringLiteral("Записей в выборке: 4."));
    // The newest entry is chosen: its values, outcome and reason beside.
    QCOMPARE(v->AuditChanges->rowCount(), 1);
    QCOMPARE(v->AuditChanges->item(0, 0)->text(), QStringLiteral("канал 2: датчик"));
    QCOMPARE(v->AuditChanges->item(0, 1)->text() + " → " + v->AuditChanges->item(0, 2)->text(), QStringLiteral("7 → 16"));
    QVERIFY2(v->AuditDetails->text().contains(QStringLiteral("Итог: отказ прибора — Ошибка прибора ($9)")),
             qPrintable(v->AuditDetails->text()));
    QVERIFY(v->AuditTable->item(3, 5)->text().startsWith(QStringLiteral("⚠")));

    // The instruments the trail names are the choices.
    QCOMPARE(v->AuditInstrument->count(), 4);  // Все, 317, 815, 4711
    v->AuditInstrument->setCurrentIndex(v->AuditInstrument->findText("317"));
    v->AuditApply->click();
    QCOMPARE(Column(v->AuditTable, 2), QStringList{"запись настроек прибора"});
    QStringList names = Column(v->AuditChanges, 0);
    QCOMPARE(names.value(0), QStringLiteral("номер прибора"));
    QCOMPARE(v->AuditChanges->rowCount(), 5);
    v->AuditInstrument->setCurrentIndex(0);
    v->AuditOperation->setCurrentIndex(v->AuditOperation->findData("channel.write"));
    v->AuditApply->click();
    QCOMPARE(Column(v->AuditTable, 3), QStringList({"4711", "815"}));
    // A period before the first entry: none.
    v->AuditTo->setDate(QDate::currentDate().addDays(-2));
    v->AuditFrom->setDate(QDate::currentDate().addDays(-3));
    v->AuditApply->click();
    QCOMPARE(v->AuditTable->rowCount(), 0);
    QCOMPARE(v->AuditChanges->rowCount(), 0);
  }

  void VerificationSaysWhatItFound() {
    QVERIFY(AddEntries());
    TAuditView* v = OpenTab();
    QVERIFY(v);
    v->AuditVerify->click();
    QVERIFY2(v->AuditVerdict->text().startsWith(QStringLiteral("✔ Журнал изменений цел: записей 3, последний хеш ")),
             qPrintable(v->AuditVerdict->text()));
    const QString head = v->AuditVerdict->text().section(' ', -1);
    // A head given out earlier is found; one that is not there is told.
    v->AuditHead->setText(head.toUpper());
    v->AuditVerify->click();
    QVERIFY(v->AuditVerdict->text().startsWith(QStringLiteral("✔ ")));
    v->AuditHead->setText(QString(64, 'a'));
    v->AuditVerify->click();
    QVERIFY2(v->AuditVerdict->text().contains(QStringLiteral("конец журнала отрезан или подменён")),
             qPrintable(v->AuditVerdict->text()));
    v->AuditHead->setText(QStringLiteral("12ab"));
    v->AuditVerify->click();
    QCOMPARE(v->AuditVerdict->text(), QStringLiteral("Неверный хеш: нужно 64 шестнадцатеричные цифры."));
    // An entry changed behind the program's back is named.
    v->AuditHead->clear();
    QCOMPARE(RawSql("DROP TRIGGER history_audit_no_update;UPDATE history_audit SET reason = 'x' WHERE seq = 2"),
             QString());
    v->AuditVerify->click();
    QVERIFY2(v->AuditVerdict->text().startsWith(QStringLiteral("✘ Журнал изменений нарушен: запись № 2 (")),
             qPrintable(v->AuditVerdict->text()));
  }

  void ExportsTheSelection() {
    QVERIFY(AddEntries());
    TAuditView* v = OpenTab();
    QVERIFY(v);
    v->AuditOperation->setCurrentIndex(v->AuditOperation->findData("channel.write"));
    v->AuditApply->click();

    const QString csv = f.program().path() + "/audit.csv";
    f.dialogs.QueueFileName(csv);
    v->AuditExportCsv->click();
    QVERIFY(f.Boxes().isEmpty());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 2 + 1);
    QCOMPARE(lines[0] + '\n', CsvLine(History::AuditCsvHeader()));
    QVERIFY2(lines[1].contains(",4711,COM3,channel.write,") && lines[1].contains("ch2.sensor: 7 → 16"),
             lines[1].constData());

    const QString book = f.program().path() + "/audit.xlsx";
    f.dialogs.QueueFileName(book);
    v->AuditExportWorkbook->click();
    QVERIFY(f.Boxes().isEmpty());
    xlsx::TSheet sheet;
    QString error;
    QVERIFY2(xlsx::Read(book, &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.LastRow(), 3);
    QCOMPARE(sheet.Text(1, 1), QStringLiteral("seq"));
    QCOMPARE(sheet.Text(3, 8), QStringLiteral("815"));
    QCOMPARE(sheet.Text(3, 14), QStringLiteral("Ошибка прибора ($9): Ошибка записи"));
    QCOMPARE(f.dialogs.FileDialogs()[1].options.fileName.right(5), QStringLiteral(".xlsx"));

    // A file that cannot be written is named, with the reason.
    const QString nowhere = f.program().path() + "/no such folder/audit.csv";
    f.dialogs.QueueFileName(nowhere);
    v->AuditExportCsv->click();
    QVERIFY2(f.Boxes().value(0).startsWith(QStringLiteral("ОШИБКА|Не удалось сохранить журнал изменений в файл\r")),
             qPrintable(f.Boxes().value(0)));
  }
};

QTEST_MAIN(HistoryAuditTest)
#include "history_audit_test.moc"
