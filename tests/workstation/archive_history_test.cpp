// SPDX-License-Identifier: GPL-3.0-or-later
// What the archive page puts into the history of archive records, against
// the virtual instrument: a whole reading and a stopped one (filed under the
// number the configuration page read), the records a clearing reads back,
// nothing with the preference off, and a history that cannot be opened:
// one warning after the operation, the table as read. The requests on the
// line are those of the reading and the clearing alone.
#include <QDir>
#include <QFile>

#include "history/history_store.h"
#include "instrument/archive_record.h"
#include "platform/string_grid_model.h"
#include "controls.h"
#include "window_fixture.h"

class ArchiveHistoryTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TArchivePage* Page() { return f.window->Archive; }
  TStringGridModel* Model() { return Control<TStringGridModel>(Page(), "ArchiveModel"); }
  static QString ReadOf(int n) { return QStringLiteral("10:%1;1;4").arg((n - 1) * 32); }

  void StopAt(int command, const QString& data) {
    f.simulator().SetObserver([this, command, data = data.toStdString()](const vks4250::LoggedRequest& r,
                                                                         const std::string&) {
      if (r.command == command && r.data == data)
        f.OnWindowThread([] {
          Shell().CurrentThread.Terminate();
          Shell().ClearingThread.Terminate();
        });
    });
  }

  // Presses the button and waits for the worker and for the history.
  void Run(const char* button) {
    f.Press(button);
    QVERIFY(Page()->HistoryKeeper().WaitIdle(20000));
  }

  // The downloads of this test's history.
  QList<History::TDownloadRow> Downloads() {
    History::THistoryStore store;
    QList<History::TDownloadRow> rows;
    if (!store.Open(History::FileLocation(History::DefaultFile())) || !store.Downloads(&rows))
      qWarning() << store.ErrorText();
    return rows;
  }
  qint64 Stored() {
    History::THistoryStore store;
    qint64 count = -1;
    if (store.Open(History::FileLocation(History::DefaultFile()))) store.Count({}, &count);
    return count;
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() {
    f.simulator().SetObserver(nullptr);
    f.TearDown();
  }

  void WholeReadingIsOneDownload() {
    f.simulator().SetArchiveRecord(7, f.simulator().ArchiveRecord(6));  // the same record twice
    Run("ReadArchive");
    QVERIFY(f.Boxes().isEmpty());
    QStringList expected{QStringLiteral("11:264;0;1;32")};
    for (int n = 1; n <= 1024; ++n) expected << ReadOf(n);
    QCOMPARE(f.Requests(), expected);
    const QList<History::TDownloadRow> downloads = Downloads();
    QCOMPARE(downloads.size(), 1);
    const History::TDownloadRow& d = downloads.first();
    QCOMPARE(d.source, History::TSource::Reading);
    QCOMPARE(d.port, QStringLiteral("COM1"));
    QCOMPARE(d.instrument, 0);  // no number read in this run
    QCOMPARE(d.records, 1024);
    QCOMPARE(d.counts.added + d.counts.known + d.counts.blank, 1024);
    QCOMPARE(d.counts.known, 1);
    QCOMPARE(Stored(), qint64(d.counts.added));

    // The same archive again adds nothing.
    f.simulator().ClearRequests();
    Run("ReadArchive");
    QCOMPARE(f.Requests(), expected);
    const QList<History::TDownloadRow> again = Downloads();
    QCOMPARE(again.size(), 2);
    QCOMPARE(again.first().counts.added, 0);
    QCOMPARE(Stored(), qint64(d.counts.added));
  }

  void StoppedReadingFiledUnderTheNumberRead() {
    f.simulator().SetDeviceNumber(4321);
    f.Press("ReadConf");
    f.simulator().ClearRequests();
    StopAt(10, ReadOf(5).mid(3));
    Run("ReadArchive");
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(f.Requests(),
             QStringList({"11:264;0;1;32", ReadOf(1), ReadOf(2), ReadOf(3), ReadOf(4), ReadOf(5)}));
    QCOMPARE(Model()->RowCount(), 5);  // records 1 to 4 shown
    const QList<History::TDownloadRow> downloads = Downloads();
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().instrument, 4321);
    // Record 5 was read too: the stop took its row, not the record.
    QCOMPARE(downloads.first().records, 5);
  }

  void ClearingReadBackStored_data() {
    QTest::addColumn<int>("stopAt");  // 0: no stop
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("requests");
    QTest::newRow("whole") << 0 << 1024 << 1 + 1024 + 1024;
    QTest::newRow("stopped while reading back") << 10 << 10 << 11;
  }
  void ClearingReadBackStored() {
    QFETCH(int, stopAt);
    QFETCH(int, records);
    QFETCH(int, requests);
    f.preferences->ReadArchive->setChecked(true);
    f.preferences->ReadArchiveClick();
    f.preferences->RecoverArchive->setChecked(false);
    if (stopAt > 0) StopAt(10, ReadOf(stopAt).mid(3));
    f.dialogs.QueueText(QStringLiteral("поверка"));
    Run("ClearArchive");
    QVERIFY(f.Boxes().isEmpty());
    const QStringList sent = f.Requests();
    QCOMPARE(sent.size(), requests);
    QCOMPARE(sent.first(), QStringLiteral("11:264;0;1;32"));
    QCOMPARE(sent[stopAt > 0 ? stopAt : 1024], ReadOf(stopAt > 0 ? stopAt : 1024));
    const QList<History::TDownloadRow> downloads = Downloads();
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().source, History::TSource::Clearing);
    QCOMPARE(downloads.first().records, records);
  }

  void PreferenceOffStoresNothing() {
    f.preferences->SaveArchiveToHistory->setChecked(false);
    StopAt(10, ReadOf(3).mid(3));
    Run("ReadArchive");
    QVERIFY(f.Boxes().isEmpty());
    QVERIFY(!QFile::exists(History::DefaultFile()));
    QCOMPARE(Model()->RowCount(), 3);
  }

  void HistoryThatCannotBeOpened() {
    // A file of another program where the history would be: refused, left
    // as it is, told once; the reading keeps what it read.
    QVERIFY(QDir().mkpath(QFileInfo(History::DefaultFile()).absolutePath()));
    QFile foreign(History::DefaultFile());
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a history of this program\n");
    foreign.close();
    StopAt(10, ReadOf(4).mid(3));
    Run("ReadArchive");
    QCOMPARE(f.Requests(), QStringList({"11:264;0;1;32", ReadOf(1), ReadOf(2), ReadOf(3), ReadOf(4)}));
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("ПРЕДУПРЕЖДЕНИЕ|Считанные записи архива не сохранены")),
             qPrintable(boxes.first()));
    QVERIFY2(boxes.first().contains(History::DefaultFile()), qPrintable(boxes.first()));
    QCOMPARE(f.dialogs.Messages().first().icon, TMsgIcon::Warning);
    QCOMPARE(Model()->RowCount(), 4);
    QCOMPARE(Model()->Cell(0, 3), QStringLiteral("3"));
    QFile back(History::DefaultFile());
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("not a history of this program\n"));
    QVERIFY(f.AllUnlocked());
  }

  void ClearingsWarningComesAfterItsOwnBox() {
    // The operator agrees to clear without an entry in the audit trail; the
    // clearing stopped at record 5 without restoration names what it
    // cleared and where the copy is; then the history's warning, once.
    QVERIFY(QDir().mkpath(History::DefaultFile()));  // a folder where the file would be
    f.preferences->ReadArchive->setChecked(true);
    f.preferences->ReadArchiveClick();
    f.preferences->RecoverArchive->setChecked(false);
    StopAt(11, QStringLiteral("%1;1;4;").arg(4 * 32) + Archive::BlankRecordHex());
    f.dialogs.QueueText(QStringLiteral("поверка"));
    Run("ClearArchive");
    const QStringList boxes = f.Boxes().mid(1);
    QVERIFY2(f.Boxes().value(0).startsWith(QStringLiteral("Подтверждение|Журнал изменений недоступен для записи: ")),
             qPrintable(f.Boxes().value(0)));
    QVERIFY(f.Boxes().value(0).endsWith(QStringLiteral("\rОчистить архив прибора без записи в журнал?")));
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("ИНФОРМАЦИЯ|Архив очищен не полностью")), qPrintable(boxes[0]));
    QVERIFY2(boxes[1].startsWith(QStringLiteral("ПРЕДУПРЕЖДЕНИЕ|Записи, считанные из прибора перед очисткой архива, "
                                                "не сохранены в истории архива.")),
             qPrintable(boxes[1]));
    QCOMPARE(f.Requests().size(), 1 + 1024 + 5);
    QVERIFY(f.AllUnlocked());
  }
};

QTEST_MAIN(ArchiveHistoryTest)
#include "archive_history_test.moc"
