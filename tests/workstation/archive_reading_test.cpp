// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the archive into the table against the virtual instrument: a
// whole reading with records written out by hand among the instrument's
// own, a stop and its resumption either way (also a resumption stopped
// before its first record), device and port errors mid-way, and an answer
// that is no record.
#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>

#include "archive/archive_page.h"
#include "archive_samples.h"
#include "controls.h"
#include "instrument/archive_record.h"
#include "platform/string_grid_model.h"
#include "window_fixture.h"

class ArchiveReadingTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TArchivePage* Page() { return f.window->Archive; }
  TStringGridModel* Table() { return Control<TStringGridModel>(Page(), "ArchiveModel"); }
  QTableView* View() { return Control<QTableView>(Page(), "ArchiveTable"); }
  QProgressBar* Gauge() { return Control<QProgressBar>(Page(), "ArchiveProgress"); }

  // The request that reads record n.
  static QString ReadOf(int n) { return QStringLiteral("10:%1;1;4").arg((n - 1) * 32); }

  // The cells the table must show for record n of the instrument, as the
  // program decodes them; the records written out by hand check that
  // decoding against cells typed out.
  QStringList Expected(int n) {
    const std::vector<uint8_t> bytes = f.simulator().ArchiveRecord(n);
    Archive::TRecord record;
    Archive::Decode(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(), &record);
    return Archive::Cells(n, record);
  }

  QStringList Row(int row) {
    QStringList cells;
    for (int c = 0; c < Archive::kColumns; ++c) cells << Table()->Cell(c, row);
    return cells;
  }

  // Asks the reading to stop while the instrument answers the request
  // `command:data`.
  void StopAt(int command, const std::string& data) {
    f.simulator().SetObserver([this, command, data](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == command && r.data == data)
        f.OnWindowThread([] {
          Shell().CurrentThread.Terminate();
        });
    });
  }
  // ... once it has answered record n: the stop is noticed before record n + 1.
  void StopAfter(int n) { StopAt(10, QStringLiteral("%1;1;4").arg((n - 1) * 32).toStdString()); }
  // ... while it answers the block length write, before the first record.
  void StopAtLengthWrite() { StopAt(11, "264;0;1;32"); }

  // Back at rest, whatever ended the reading.
  void VerifyIdle() {
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Control<QPushButton>(Page(), "ReadArchive")->isHidden());
    QVERIFY(Control<QPushButton>(Page(), "StopArchiveReading")->isHidden());
    QVERIFY(View()->isEnabled());
    QVERIFY(Gauge()->isHidden());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(f.window->Panel(2), QString());
  }

 private slots:
  void init() {
    f.SetUp();
    for (const TArchiveSample& sample : ArchiveSamples())
      QVERIFY(PutArchiveRecord(f.simulator(), sample.n, sample.hex));
  }
  void cleanup() {
    f.simulator().SetObserver(nullptr);
    f.TearDown();
  }

  void HeadersAndWidths() {
    QCOMPARE(Table()->Header(0), QStringLiteral("№"));
    QCOMPARE(Table()->Header(8), QStringLiteral("КАНАЛ 2"));
    QCOMPARE(Table()->Header(10), QStringLiteral("№ датчика"));
    QCOMPARE(View()->columnWidth(1), 100);
    QCOMPARE(View()->columnWidth(3), 75);
    QCOMPARE(View()->verticalHeader()->defaultSectionSize(), 16);
  }

  void WholeArchiveThenAFreshStart() {
    int highest = 0;
    bool shownWhileReading = false;
    connect(Gauge(), &QProgressBar::valueChanged, this, [&](int v) {
      highest = std::max(highest, v);
      shownWhileReading = shownWhileReading || !Gauge()->isHidden();
    });
    f.Press("ReadArchive");
    QVERIFY(f.Boxes().isEmpty());
    const QStringList requests = f.Requests();
    QCOMPARE(requests.size(), 1 + 1024);
    QCOMPARE(requests[0], QStringLiteral("11:264;0;1;32"));
    QCOMPARE(requests[1], ReadOf(1));
    QCOMPARE(requests.last(), QStringLiteral("10:32736;1;4"));
    QCOMPARE(Table()->RowCount(), 1025);
    for (int n : {1, 2, 300, 577, 661, 1024}) QCOMPARE(Row(n), Expected(n));
    for (const TArchiveSample& sample : ArchiveSamples()) QCOMPARE(Row(sample.n), sample.cells);
    QCOMPARE(Table()->Cell(3, 661), QStringLiteral("01.01.26 "));
    QCOMPARE(highest, 1024);
    QVERIFY(shownWhileReading);
    QCOMPARE(int(Shell().ArchiveResumeRecord), 1024);
    QCOMPARE(View()->currentIndex().row(), 1023);
    VerifyIdle();

    // After a whole reading the next one starts at record 1 without asking.
    f.simulator().ClearRequests();
    StopAfter(2);
    f.Press("ReadArchive");
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(f.Requests(), QStringList({"11:264;0;1;32", ReadOf(1), ReadOf(2)}));
    // Records 1 and 2 were read, the stop takes one row away: record 1 stays.
    QCOMPARE(Table()->RowCount(), 2);
    QCOMPARE(Row(1), Expected(1));
  }

  void StopAndResume_data() {
    QTest::addColumn<bool>("resume");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void StopAndResume() {
    QFETCH(bool, resume);
    StopAfter(5);
    f.Press("ReadArchive");
    // Stopped before record 6: records 1 to 4 shown, 5 to be read again.
    QCOMPARE(Table()->RowCount(), 5);
    QCOMPARE(Row(4), Expected(4));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 5);
    VerifyIdle();

    f.simulator().ClearRequests();
    StopAfter(8);
    f.dialogs.QueueAnswer(resume ? TMsgAnswer::Yes : TMsgAnswer::No);
    f.Press("ReadArchive");
    QCOMPARE(f.dialogs.Messages().size(), 1);
    const TMessageRecord question = f.dialogs.Messages().first();
    QCOMPARE(question.title, QStringLiteral("ВОПРОС"));
    QCOMPARE(question.text, QStringLiteral("Продолжить чтение архива с места остановки\r(с записи №5)"));
    QCOMPARE(question.icon, TMsgIcon::Question);
    QCOMPARE(question.buttons, TMsgButtons::YesNo);
    const QStringList requests = f.Requests();
    QCOMPARE(requests.first(), QStringLiteral("11:264;0;1;32"));
    QCOMPARE(requests[1], ReadOf(resume ? 5 : 1));
    QCOMPARE(requests.last(), ReadOf(8));
    // Either way the table now holds records 1 to 7, seamlessly.
    QCOMPARE(Table()->RowCount(), 8);
    for (int n = 1; n <= 7; ++n) QCOMPARE(Row(n), Expected(n));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 8);
  }

  void StopBeforeTheFirstRecordLeavesTheHeader() {
    StopAtLengthWrite();
    f.Press("ReadArchive");
    QCOMPARE(f.Requests(), QStringList{"11:264;0;1;32"});
    QCOMPARE(Table()->RowCount(), 1);
    VerifyIdle();
  }

  // A resumed reading stopped before its first record takes no row away:
  // the rows an earlier reading left stay, and the next resumption puts
  // every record into its row.
  void ResumeStoppedBeforeItsFirstRecord() {
    StopAfter(8);
    f.Press("ReadArchive");
    QCOMPARE(Table()->RowCount(), 8);
    QCOMPARE(int(Shell().ArchiveResumeRecord), 8);

    f.simulator().ClearRequests();
    StopAtLengthWrite();
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("ReadArchive");
    QCOMPARE(f.Requests(), QStringList{"11:264;0;1;32"});
    QCOMPARE(Table()->RowCount(), 8);
    QCOMPARE(Row(7), ArchiveSamples()[0].cells);
    QCOMPARE(int(Shell().ArchiveResumeRecord), 8);
    VerifyIdle();

    f.simulator().SetObserver(nullptr);
    f.simulator().ClearRequests();
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("ReadArchive");
    QCOMPARE(f.dialogs.Messages().size(), 2);
    QCOMPARE(f.dialogs.Messages().last().text, QStringLiteral("Продолжить чтение архива с места остановки\r(с записи №8)"));
    const QStringList requests = f.Requests();
    QCOMPARE(requests.size(), 1 + 1017);
    QCOMPARE(requests[1], ReadOf(8));
    QCOMPARE(Table()->RowCount(), 1025);
    for (int n = 1; n <= 1024; ++n) QCOMPARE(Row(n), Expected(n));
    for (const TArchiveSample& sample : ArchiveSamples()) QCOMPARE(Row(sample.n), sample.cells);
    QCOMPARE(int(Shell().ArchiveResumeRecord), 1024);
    VerifyIdle();
  }

  // A fresh reading empties the table: when it ends before its first record
  // there is nothing to continue, and the next reading starts at record 1.
  void FreshReadingEndedBeforeItsFirstRecord() {
    StopAfter(5);
    f.Press("ReadArchive");
    QCOMPARE(int(Shell().ArchiveResumeRecord), 5);

    StopAtLengthWrite();
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    f.Press("ReadArchive");
    QCOMPARE(Table()->RowCount(), 1);

    f.simulator().ClearRequests();
    f.dialogs.Clear();
    StopAfter(3);
    f.Press("ReadArchive");
    QVERIFY(f.dialogs.Messages().isEmpty());
    QCOMPARE(f.Requests(), QStringList({"11:264;0;1;32", ReadOf(1), ReadOf(2), ReadOf(3)}));
    QCOMPARE(Table()->RowCount(), 3);
    QCOMPARE(Row(2), Expected(2));
  }

  // Record n goes into row n or nowhere: a table that cannot hold it ends
  // the reading with a box that says so.
  void RecordWithoutItsRowIsNeverDropped() {
    Table()->SetRowCount(3);
    Table()->SetCell(2, 2, "прежнее");
    Shell().ArchiveResumeRecord = 8;
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("ReadArchive");
    QCOMPARE(f.Requests().last(), ReadOf(8));
    QCOMPARE(f.Boxes().last(), QStringLiteral("ОШИБКА|Запись №8 не помещается в таблицу архива (строк в таблице: 2).\r"
                                              "Чтение архива прекращено."));
    QCOMPARE(Table()->RowCount(), 3);
    QCOMPARE(Table()->Cell(2, 2), QStringLiteral("прежнее"));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 8);
    VerifyIdle();
  }

  void DeviceErrorKeepsTheRecordsAndLeavesARowOnResume() {
    f.simulator().AddOverride(10, "192;1;4", "$5", 1);  // record 7
    f.Press("ReadArchive");
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора ($5)\rАдрес больше допустимого"});
    // No link check follows a device error.
    QCOMPARE(f.Requests().last(), ReadOf(7));
    QCOMPARE(Table()->RowCount(), 7);
    QCOMPARE(Row(6), Expected(6));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 6);
    VerifyIdle();

    f.dialogs.Clear();
    f.simulator().ClearRequests();
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("ReadArchive");
    QCOMPARE(f.Requests().mid(0, 3), QStringList({"11:264;0;1;32", ReadOf(6), ReadOf(7)}));
    // Record 6 read again into row 6; one empty row stays at the end.
    QCOMPARE(Table()->RowCount(), 1026);
    QCOMPARE(Row(6), Expected(6));
    QCOMPARE(Row(7), Expected(7));
    QCOMPARE(Row(1024), Expected(1024));
    QCOMPARE(Row(1025).join(QString()), QString());
  }

  void LengthWriteRefused() {
    f.simulator().AddOverride(11, "264;0;1;32", "$8", 1);
    Table()->SetRowCount(4);
    Table()->SetCell(2, 3, "прежнее");
    Shell().ArchiveResumeRecord = 3;
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("ReadArchive");
    QCOMPARE(f.Boxes().last(), QStringLiteral("ОШИБКА|Ошибка прибора ($8)\rЗапись запрещена"));
    QCOMPARE(Table()->RowCount(), 4);
    QCOMPARE(Table()->Cell(2, 3), QStringLiteral("прежнее"));
    VerifyIdle();
  }

  void AnswerThatIsNoRecord() {
    f.simulator().AddOverride(10, "64;1;4", "12AB", 1);  // record 3
    f.Press("ReadArchive");
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора (12AB)\rНеверный формат ответа прибора"});
    QCOMPARE(Table()->RowCount(), 3);
    QCOMPARE(Row(2), Expected(2));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 2);
    VerifyIdle();
  }

  void LineFailureEndsWithTheLinkCheck() {
    f.window->SetLinkUp(true);
    f.simulator().SetObserver([this](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 10 && r.data == "64;1;4") f.simulator().SetSilent(true);
    });
    f.Press("ReadArchive");
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-14)\rОшибка при приеме данных из "
                                    "COM-порта"});
    QCOMPARE(f.Requests().last(), QStringLiteral("0:"));
    QCOMPARE(f.window->Panel(0), QStringLiteral("Нет связи!"));
    QCOMPARE(Table()->RowCount(), 4);
    QCOMPARE(Row(3), Expected(3));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 3);
    VerifyIdle();
    // The port is free again.
    LW_HANDLE other = EX_CreateCOM();
    QCOMPARE(EX_OpenCOM(other, "COM1"), 0);
    EX_CloseCOM(other);
    EX_FreeCOM(&other);
  }
};

QTEST_MAIN(ArchiveReadingTest)
#include "archive_reading_test.moc"
