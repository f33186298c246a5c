// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing the archive against the virtual instrument: with and without the
// read-back and the restoration, a stop in each phase, a line cut while
// clearing, restoration writes refused, and the copy kept in a file; the
// reason asked for first and the clearing's entry in the audit trail.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include "archive/archive_page.h"
#include "history/audit_trail.h"
#include "instrument/archive_record.h"
#include "platform/string_grid_model.h"
#include "shell/preferences_window.h"
#include "controls.h"
#include "window_fixture.h"

namespace {

// The record image the clearing writes into each slot, as uppercase hex, the same form Hex and
// OriginalHex give, so requests and records compare against it directly.
const QString kBlank = QStringLiteral("00000000808000000000000000000101080000002A2A2A2A2A2A2A2A2A0015B3");

}  // namespace

// Each test sets the two preferences, arranges a stop, a refused answer or a line cut on the
// simulator, starts the clearing with a reason, then checks the logged requests, the simulator's
// records, the boxes, the backup files and the audit trail, and ends with VerifyIdle.
class ArchiveClearingTest : public QObject {
  Q_OBJECT
  TWindowFixture f;
  // Every record as the simulator held it after SetUp, before the test wrote anything; record n
  // sits at index n - 1.
  std::vector<std::vector<uint8_t>> original_;

  TArchivePage* Page() { return f.window->Archive; }
  QProgressBar* Gauge() { return Control<QProgressBar>(Page(), "ArchiveProgress"); }
  TStringGridModel* Model() { return Control<TStringGridModel>(Page(), "ArchiveModel"); }

  // Sets whether the archive is read back before clearing and whether it is restored after a stop
  // or error; the first box's click handler is run before the second box is set.
  void Preferences(bool readBefore, bool restore) {
    f.preferences->ReadArchive->setChecked(readBefore);
    f.preferences->ReadArchiveClick();
    f.preferences->RecoverArchive->setChecked(restore);
  }

  // Record n as the simulator holds it now, as uppercase hex comparable with kBlank and
  // OriginalHex.
  QString Hex(int n) {
    const std::vector<uint8_t> r = f.simulator().ArchiveRecord(n);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.size())).toHex().toUpper());
  }
  QString OriginalHex(int n) {
    const auto& r = original_[size_t(n - 1)];
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.size())).toHex().toUpper());
  }
  // Requests as the simulator logs them: command 11 writes and 10 reads, at address (n - 1) * 32,
  // so record 4 is at 96 and record 5 at 128; callers drop the first three characters ("11:" or
  // "10:") to get the data that observers and overrides match.
  static QString Write(int n, const QString& hex) { return QStringLiteral("11:%1;1;4;%2").arg((n - 1) * 32).arg(hex); }
  static QString Read(int n) { return QStringLiteral("10:%1;1;4").arg((n - 1) * 32); }

  // The clearing started with a reason given.
  void PressClear() {
    // The reason is queued before the press because the clearing asks for it before sending
    // anything; this text becomes the audit entry's reason.
    f.dialogs.QueueText(QStringLiteral("поверка"));
    f.Press("ClearArchive");
  }

  // The stop button at a precise moment: while the worker waits for the
  // answer just logged.
  void PressStop() {
    // Called from the simulator's observer, so the click handler is handed to the window thread
    // instead of being run where the request was logged.
    f.OnWindowThread([this] { Page()->StopArchiveClearingClick(); });
  }

  // Stops once the instrument has answered the request `command:data`.
  void StopAt(int command, const QString& data) {
    // The data is converted once to std::string for the comparison; the observer stays installed
    // until cleanup removes it, so it fires on every matching request.
    f.simulator().SetObserver([this, command, data = data.toStdString()](const vks4250::LoggedRequest& r,
                                                                         const std::string&) {
      if (r.command == command && r.data == data) PressStop();
    });
  }

  // Backup copies left in the program folder; tests expect none when nothing was read back or the
  // read-back was stopped.
  QStringList BackupFiles() {
    return QDir(f.program().path()).entryList({"archive-backup-*.txt"}, QDir::Files);
  }

  // The clearings in the audit trail of this test's history.
  QList<History::TAuditEntry> Clearings() {
    QList<History::TAuditEntry> entries;
    History::TAuditTrail trail;
    // A trail that cannot be opened gives an empty list, the same as a trail with no clearing in
    // it.
    if (!trail.Open(History::FileLocation(History::DefaultFile()), History::TAccess::Read)) return entries;
    History::TAuditFilter filter;
    filter.operation = QStringLiteral("archive.clear");
    // Returning true lets ForEach go on through every matching entry.
    trail.ForEach(filter, [&](const History::TAuditEntry& e) {
      entries << e;
      return true;
    });
    return entries;
  }

  // The state every clearing must end in, whatever its outcome: buttons unlocked, the clear button
  // shown and the stop button and gauge hidden, the clearing thread free, and the first panel back
  // to no exchange.
  void VerifyIdle() {
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Control<QPushButton>(Page(), "ClearArchive")->isHidden());
    QVERIFY(Control<QPushButton>(Page(), "StopArchiveClearing")->isHidden());
    QVERIFY(Gauge()->isHidden());
    QVERIFY(!Shell().ClearingThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
  }

 private slots:
  void init() {
    f.SetUp();
    // Refilled for each test, after SetUp, so it holds the fresh archive.
    original_.clear();
    for (int n = 1; n <= Param::kArchiveRecords; ++n) original_.push_back(f.simulator().ArchiveRecord(n));
  }
  void cleanup() {
    // The observer goes before teardown, so a stop that captures this test cannot fire on a later
    // request.
    f.simulator().SetObserver(nullptr);
    f.TearDown();
  }

  void WithoutReadBackClearsEveryRecord() {
    Preferences(false, false);
    // Marks left in the table and on the resume record, checked at the end to prove clearing
    // without read-back touches neither.
    Model()->SetCell(2, 1, "прочитано раньше");
    Shell().ArchiveResumeRecord = 300;
    int highest = 0;
    // Keeps the highest gauge value: one step per record written, so 1024 with no read-back.
    connect(Gauge(), &QProgressBar::valueChanged, this, [&](int v) { highest = std::max(highest, v); });
    PressClear();
    const QStringList requests = f.Requests();
    QCOMPARE(requests.size(), 1024);
    QCOMPARE(requests.first(), Write(1, kBlank));
    QCOMPARE(requests.last(), Write(1024, kBlank));
    for (int n : {1, 512, 1024}) QCOMPARE(Hex(n), kBlank);
    QCOMPARE(highest, 1024);
    QVERIFY(f.Boxes().isEmpty());
    QVERIFY(BackupFiles().isEmpty());
    // The table and the place of an interrupted reading are not touched.
    QCOMPARE(Model()->Cell(2, 1), QStringLiteral("прочитано раньше"));
    QCOMPARE(int(Shell().ArchiveResumeRecord), 300);
    VerifyIdle();
  }

  void StopWithoutRestoration() {
    Preferences(false, false);
    // The stop comes once record 5's write is answered, so that write counts: five requests,
    // records 1 to 5 blank, record 6 intact.
    StopAt(11, Write(5, kBlank).mid(3));
    PressClear();
    QCOMPARE(f.Requests().size(), 5);
    for (int n = 1; n <= 5; ++n) QCOMPARE(Hex(n), kBlank);
    QCOMPARE(Hex(6), OriginalHex(6));
    VerifyIdle();
  }

  // Read back but not restored: a stop tells what is cleared and where the
  // copy is.
  void StopWithoutRestorationNamesTheCopy() {
    Preferences(true, false);
    // Stopped once record 3's write is answered: one box names records 1 to 3 cleared and ends
    // with the backup file's path.
    StopAt(11, Write(3, kBlank).mid(3));
    PressClear();
    for (int n = 1; n <= 3; ++n) QCOMPARE(Hex(n), kBlank);
    QCOMPARE(Hex(4), OriginalHex(4));
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("ИНФОРМАЦИЯ|Архив очищен не полностью: очищены записи № 1–3.\r"), qPrintable(boxes[0]));
    QVERIFY(boxes[0].endsWith(f.program().path() + "/" + BackupFiles().value(0)));
    VerifyIdle();
  }

  // Read back but not restored: a write that fails is not counted among the
  // records cleared; the box names only those the instrument acknowledged.
  void FailedWriteIsNotNamedCleared_data() {
    QTest::addColumn<int>("record");     // the record whose write fails
    QTest::addColumn<bool>("lineCut");   // the line closes, else "$9"
    QTest::addColumn<QString>("cleared");
    // Worked cases: a refused record 3 leaves 1 to 2 cleared, a line closed after three writes
    // fails record 4 and leaves 1 to 3, a refused record 1 leaves none.
    QTest::newRow("refused 3") << 3 << false << "Архив очищен не полностью: очищены записи № 1–2.";
    QTest::newRow("line cut at 4") << 4 << true << "Архив очищен не полностью: очищены записи № 1–3.";
    QTest::newRow("refused 2") << 2 << false << "Архив очищен не полностью: очищена запись № 1.";
    QTest::newRow("refused 1") << 1 << false << "Архив не очищен: ни одна запись не очищена.";
  }
  void FailedWriteIsNotNamedCleared() {
    QFETCH(int, record);
    QFETCH(bool, lineCut);
    QFETCH(QString, cleared);
    Preferences(true, false);
    if (lineCut) {
      f.window->SetLinkUp(true);
      // Lets record - 1 writes through, then closes the line, so the write of `record` is the
      // first to fail; for 4, three writes succeed.
      f.simulator().CloseLineAfterArchiveWrites(record - 1);
    } else {
      // Answers "$9" once, only to that record's blank write.
      f.simulator().AddOverride(11, Write(record, kBlank).mid(3).toStdString(), "$9", 1);
    }
    PressClear();
    const QStringList boxes = f.Boxes();
    QVERIFY2(!boxes.isEmpty(), "no box");
    QCOMPARE(boxes.last(), "ИНФОРМАЦИЯ|" + cleared + "\rКопия архива, считанная перед очисткой, сохранена в файле:\r" +
                               f.program().path() + "/" + BackupFiles().value(0));
    // The line was closed, so the simulator must be reopened before its records are read.
    if (lineCut) QVERIFY(f.simulator().Reopen());
    for (int n = 1; n < record; ++n) QCOMPARE(Hex(n), kBlank);
    QCOMPARE(Hex(record), OriginalHex(record));
    VerifyIdle();
  }

  void CompleteClearingWithBackup() {
    Preferences(true, true);
    int highest = 0;
    connect(Gauge(), &QProgressBar::valueChanged, this, [&](int v) { highest = std::max(highest, v); });
    PressClear();
    const QStringList requests = f.Requests();
    // One request before the read-back, then one read and one write per record.
    QCOMPARE(requests.size(), 1 + 1024 + 1024);
    QCOMPARE(requests[0], QStringLiteral("11:264;0;1;32"));
    QCOMPARE(requests[1], Read(1));
    QCOMPARE(requests[1025], Write(1, kBlank));
    QCOMPARE(requests.last(), Write(1024, kBlank));
    // Reading back and clearing count on one gauge, 1024 steps each, so it reaches 2048.
    QCOMPARE(highest, 2048);
    QVERIFY(f.Boxes().isEmpty());
    // The copy: one record a line, as read.
    const QStringList files = BackupFiles();
    QCOMPARE(files.size(), 1);
    QFile file(f.program().path() + "/" + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // 1024 lines plus the empty piece after the final line break.
    QCOMPARE(lines.size(), 1025);  // the last line break ends the file
    QCOMPARE(QString::fromLatin1(lines[0]), OriginalHex(1));
    QCOMPARE(QString::fromLatin1(lines[1023]), OriginalHex(1024));
    VerifyIdle();
    // The entry names the copy and its SHA-256.
    const QList<History::TAuditEntry> clearings = Clearings();
    QCOMPARE(clearings.size(), 1);
    QCOMPARE(clearings[0].outcome, QStringLiteral("done"));
    QCOMPARE(clearings[0].reason, QStringLiteral("поверка"));
    QCOMPARE(clearings[0].port, QStringLiteral("COM1"));
    // readAll left the file at its end, so it is rewound before hashing the whole copy.
    QVERIFY(file.seek(0));
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    // The changes have empty old values; the new values are the file name and its hash.
    QCOMPARE(clearings[0].changes, (QList<History::TAuditChange>{{"backup_file", "", files.first()},
                                                                  {"backup_sha256", "", sha}}));
  }

  void StopWhileReadingBackClearsNothing() {
    Preferences(true, true);
    // Stopped once record 10's read is answered: the first request and ten reads make eleven, with
    // no write, no file and no box.
    StopAt(10, Read(10).mid(3));
    PressClear();
    QCOMPARE(f.Requests().size(), 11);
    QCOMPARE(Hex(1), OriginalHex(1));
    QVERIFY(BackupFiles().isEmpty());
    QVERIFY(f.Boxes().isEmpty());
    VerifyIdle();
  }

  void StopWhileClearingRestores() {
    Preferences(true, true);
    StopAt(11, Write(5, kBlank).mid(3));
    QList<int> restoring;
    // Only values while the gauge's maximum is 5, which is the restoration of five records, not
    // the earlier phases.
    connect(Gauge(), &QProgressBar::valueChanged, this, [&](int v) {
      if (Gauge()->maximum() == 5) restoring << v;
    });
    PressClear();
    const QStringList requests = f.Requests();
    QCOMPARE(requests.size(), 1 + 1024 + 5 + 5);
    // Restoration writes follow the first request, 1024 reads and five clearing writes, so they
    // start at index 1030, in order from record 1.
    for (int m = 1; m <= 5; ++m) QCOMPARE(requests[1024 + 5 + m], Write(m, OriginalHex(m)));
    for (int n = 1; n <= 6; ++n) QCOMPARE(Hex(n), OriginalHex(n));
    QCOMPARE(restoring.first(), 1);
    QCOMPARE(restoring.last(), 5);
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(BackupFiles().size(), 1);
    VerifyIdle();
  }

  void StopWhileRestoringNamesTheCopy() {
    Preferences(true, true);
    // Stop the clearing after record 5, then the restoration after its record 2.
    const std::string clearing5 = Write(5, kBlank).mid(3).toStdString();
    const std::string restoring2 = Write(2, OriginalHex(2)).mid(3).toStdString();
    // The same observer stops twice: the clearing after record 5, then the restoration after
    // record 2, leaving 1 and 2 restored and 3 to 5 blank, hence three named.
    f.simulator().SetObserver([this, clearing5, restoring2](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 11 && (r.data == clearing5 || r.data == restoring2)) PressStop();
    });
    PressClear();
    QCOMPARE(Hex(1), OriginalHex(1));
    QCOMPARE(Hex(2), OriginalHex(2));
    for (int n = 3; n <= 5; ++n) QCOMPARE(Hex(n), kBlank);
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("ОШИБКА|Архив восстановлен не полностью: не записано записей — 3 (№ 3–5).\r"),
             qPrintable(boxes[0]));
    QVERIFY(boxes[0].endsWith(f.program().path() + "/" + BackupFiles().value(0)));
    VerifyIdle();
  }

  void LineCutWhileClearingThenRestorationFails() {
    Preferences(true, true);
    f.window->SetLinkUp(true);
    // Three writes pass and the fourth fails; the restoration then cannot write either, and its
    // final box names four records, 1 to 4, the failed write included.
    f.simulator().CloseLineAfterArchiveWrites(3);
    PressClear();
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 3);
    QVERIFY2(boxes[0].startsWith("ОШИБКА|Ошибка при работе с COM-портом (-1"), qPrintable(boxes[0]));
    QVERIFY(boxes[0].endsWith("\rНажмите \"OK\" и дождитесь восстановления архива"));
    // The restoration cannot write either: its port error, then what was
    // not written back and where the copy is.
    QVERIFY(boxes[1].startsWith("ОШИБКА|Ошибка при работе с COM-портом (-1"));
    QVERIFY(!boxes[1].contains("Нажмите"));
    QVERIFY2(boxes[2].startsWith("ОШИБКА|Архив восстановлен не полностью: не записано записей — 4 (№ 1–4).\r"),
             qPrintable(boxes[2]));
    QVERIFY(boxes[2].endsWith(f.program().path() + "/" + BackupFiles().value(0)));
    VerifyIdle();
    // The copy holds what the instrument lost.
    QVERIFY(f.simulator().Reopen());
    for (int n = 1; n <= 3; ++n) QCOMPARE(Hex(n), kBlank);
    QCOMPARE(Hex(4), OriginalHex(4));
  }

  void RefusedRestorationWritesAreNamed() {
    Preferences(true, true);
    StopAt(11, Write(4, kBlank).mid(3));
    // Record 2 written back is refused once; the clearing's own write of it
    // carries the blank record and is not.
    f.simulator().AddOverride(11, QStringLiteral("32;1;4;%1").arg(OriginalHex(2).left(8)).toStdString(), "$9", 1);
    PressClear();
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("ОШИБКА|Архив восстановлен не полностью: не записано записей — 1 (№ 2).\r"),
             qPrintable(boxes[0]));
    QCOMPARE(Hex(1), OriginalHex(1));
    QCOMPARE(Hex(3), OriginalHex(3));
    VerifyIdle();
  }

  void ReadBackThatIsNoRecordClearsNothing() {
    Preferences(true, true);
    // Address 96 is record 4's read; its answer "0123" ends the read-back, so the read of 4 is the
    // last request, nothing is written and no copy is kept.
    f.simulator().AddOverride(10, "96;1;4", "0123", 1);  // record 4
    PressClear();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора (0123)\rНеверный формат ответа прибора"});
    QCOMPARE(f.Requests().last(), Read(4));
    QCOMPARE(Hex(1), OriginalHex(1));
    QVERIFY(BackupFiles().isEmpty());
    VerifyIdle();
  }

  void DeviceErrorWhileClearingRestores() {
    Preferences(true, true);
    // Record 3's write is refused, so records 1 to 3 are written back: the first request, 1024
    // reads, three clearing writes and three restoration writes.
    f.simulator().AddOverride(11, Write(3, kBlank).mid(3).toStdString(), "$9", 1);
    PressClear();
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора ($9)\rОшибка записи"});
    const QStringList requests = f.Requests();
    QCOMPARE(requests.size(), 1 + 1024 + 3 + 3);
    for (int n = 1; n <= 4; ++n) QCOMPARE(Hex(n), OriginalHex(n));
    VerifyIdle();
    const QList<History::TAuditEntry> clearings = Clearings();
    QCOMPARE(clearings.size(), 1);
    QCOMPARE(clearings[0].outcome, QStringLiteral("refused"));
    QCOMPARE(clearings[0].outcomeText, QStringLiteral("Ошибка прибора ($9): Ошибка записи"));
  }

  // Without a reason nothing is sent: the input cancelled, or left empty
  // (then the operator is told why).
  void ReasonIsRequired_data() {
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("cancelled") << false << QStringList();
    QTest::newRow("empty") << true
                           << QStringList{"ПРЕДУПРЕЖДЕНИЕ|Архив не очищен: не указана причина очистки.\r"
                                          "Укажите причину, чтобы очистить архив."};
  }
  void ReasonIsRequired() {
    QFETCH(bool, accepted);
    QFETCH(QStringList, boxes);
    Preferences(true, true);
    // Spaces only: accepted, they count as no reason and a warning is shown; cancelled, nothing is
    // shown.
    f.dialogs.QueueText(QStringLiteral("   "), accepted);
    f.Press("ClearArchive");
    QCOMPARE(f.dialogs.TextInputs().size(), 1);
    QCOMPARE(f.dialogs.TextInputs()[0].options.label, QStringLiteral("&Причина очистки архива:"));
    QCOMPARE(f.Boxes(), boxes);
    QVERIFY(f.Requests().isEmpty());
    QVERIFY(Clearings().isEmpty());
    VerifyIdle();
  }

  void StopWhileClearingIsRecordedAsStopped() {
    Preferences(false, false);
    // Without read-back there is no copy, so the stopped entry has no changes.
    StopAt(11, Write(5, kBlank).mid(3));
    PressClear();
    const QList<History::TAuditEntry> clearings = Clearings();
    QCOMPARE(clearings.size(), 1);
    QCOMPARE(clearings[0].outcome, QStringLiteral("stopped"));
    QVERIFY(clearings[0].changes.isEmpty());
    VerifyIdle();
  }
};

QTEST_MAIN(ArchiveClearingTest)
#include "archive_clearing_test.moc"
