// SPDX-License-Identifier: GPL-3.0-or-later
// The archive table into a spreadsheet: the workbook read back from its
// file (title, header, every cell as text, widths, alignment, bold, row
// height, borders), where it lands and what is said when it cannot be
// written or opened; the three buttons during and after the transfer.
#include <QDir>
#include <QRegularExpression>
#include <QTableView>

#include "../platform/xlsx_reader.h"
#include "archive/archive_page.h"
#include "instrument/archive_record.h"
#include "platform/open_seam.h"
#include "platform/spreadsheet.h"
#include "platform/string_grid_model.h"
#include "controls.h"
#include "window_fixture.h"

namespace {

const QString kFailure = QStringLiteral("Ошибка при создании таблицы Microsoft Excel");
constexpr double kWidths[] = {5, 15, 10, 10, 10, 10, 15, 10, 10, 15, 10};

// Records of every kind a table shows: valid readings, a channel off, a
// measurement error, object names in Cyrillic, the day's change of year.
Archive::TRecord Record(int n) {
  Archive::TRecord r;
  r.channels[0] = {n % 7, 2, 0x02, 20.0f + static_cast<float>(n) / 8};
  r.channels[1] = n % 3 == 0 ? Archive::TChannelEntry{0, 0, 0x80, 0} : Archive::TChannelEntry{3, 5, n % 5 == 0 ? 0x31 : 0x01, -3.25f};
  r.day = 1 + n % 28, r.month = 1 + n % 12, r.year = 8 + n / 400;
  r.hour = n % 24, r.minute = n % 60, r.second = (n * 7) % 60;
  r.objectName = QByteArray("\xCF\xE5\xF7\xFC ") + QByteArray::number(n % 10);  // "Печь n" in Windows-1251
  return r;
}

// Sees the desktop asked to open the file, on the user-interface thread,
// while the transfer still runs: the state of the page at that moment.
class TProbeOpenSeam : public TOpenSeam {
 public:
  explicit TProbeOpenSeam(TMainWindow* window) : window_(window) {}
  bool OpenUrl(const QUrl& url) override {
    urls << url;
    for (const char* name : {"ReadArchive", "ClearArchive", "ExcelArchive", "MakeGraph"})
      enabled[name] = window_->findChild<QPushButton*>(name)->isEnabled();
    panel = window_->Panel(2);
    return true;
  }
  QList<QUrl> urls;
  QMap<QString, bool> enabled;
  QString panel;

 private:
  TMainWindow* window_;
};

}  // namespace

class ArchiveExportTest : public QObject {
  Q_OBJECT
  TWindowFixture f;
  std::unique_ptr<QTemporaryDir> documents;
  std::unique_ptr<TRecordingOpenSeam> seam;
  std::unique_ptr<TOpenSeamScope> seamScope;

  TArchivePage* Page() const { return f.window->Archive; }
  TStringGridModel* Model() const { return Control<TStringGridModel>(Page(), "ArchiveModel"); }
  QString Folder() const { return documents->path() + QStringLiteral("/АРМ ВКС-4250"); }

  void Fill(int records) {
    Model()->SetRowCount(records + 1);
    for (int n = 1; n <= records; ++n) Model()->SetRow(n, Archive::Cells(n, Record(n)));
  }

  // The table as the sheet must show it from row 3: the header, then the rows.
  QList<QStringList> Table() const {
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < Archive::kColumns; ++c) header << Model()->Header(c);
    rows << header;
    for (int r = 1; r < Model()->RowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < Archive::kColumns; ++c) row << Model()->Cell(c, r);
      rows << row;
    }
    return rows;
  }

  // Every file the transfers left, hidden ones too.
  QStringList Files() const {
    return QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  // Presses the button, waits for the transfer and reads its one workbook.
  bool Export(xlsx::TSheet* sheet, QString* path = nullptr) {
    f.Press("ExcelArchive");
    const QStringList files = Files();
    if (files.size() != 1) return qWarning("files: %s", qPrintable(files.join(", "))), false;
    if (path != nullptr) *path = Folder() + "/" + files[0];
    QString error;
    if (!xlsx::Read(Folder() + "/" + files[0], sheet, &error)) return qWarning("%s", qPrintable(error)), false;
    return true;
  }

  // The sheet shows the table from row 3, every cell as text, each with a
  // thin border all round, and nothing outside the table but the title.
  void CheckTable(const xlsx::TSheet& sheet) {
    const QList<QStringList> table = Table();
    const int last = 3 + static_cast<int>(table.size()) - 1;
    QCOMPARE(sheet.LastRow(), last);
    for (int r = 0; r < table.size(); ++r)
      for (int c = 0; c < Archive::kColumns; ++c) {
        const xlsx::TCell cell = sheet.cells.value({r + 3, c + 1});
        QVERIFY2(sheet.Has(r + 3, c + 1), qPrintable(QStringLiteral("(%1, %2)").arg(r + 3).arg(c + 1)));
        QCOMPARE(cell.text, table[r][c]);
        QVERIFY(cell.IsText() || (table[r][c].isEmpty() && !cell.hasValue));
        QVERIFY(sheet.Format(r + 3, c + 1).ThinAllRound());
      }
    for (auto at = sheet.cells.keyBegin(); at != sheet.cells.keyEnd(); ++at) {
      const bool inTable = at->first >= 3 && at->first <= last && at->second <= Archive::kColumns;
      QVERIFY2(inTable || *at == qMakePair(1, 2), qPrintable(QStringLiteral("(%1, %2)").arg(at->first).arg(at->second)));
    }
    QVERIFY(sheet.Format(last + 1, 1).NoBorders());
    QVERIFY(sheet.Format(3, Archive::kColumns + 1).NoBorders());
  }

  void CheckIdle() {
    for (const char* name : {"ReadArchive", "ClearArchive", "ExcelArchive", "MakeGraph"})
      QVERIFY2(Control<QPushButton>(Page(), name)->isEnabled(), name);
    QCOMPARE(f.window->Panel(2), QString());
    QVERIFY(!Shell().ArchiveTableThread.Busy());
  }

 private slots:
  void init() {
    f.SetUp();
    documents = std::make_unique<QTemporaryDir>();
    SetDocumentsFolder(documents->path());
    seam = std::make_unique<TRecordingOpenSeam>();
    seamScope = std::make_unique<TOpenSeamScope>(*seam);
  }
  void cleanup() {
    f.TearDown();
    seamScope.reset();
    seam.reset();
    SetDocumentsFolder(QString());
    documents.reset();
  }

  void transfersTheTable() {
    Fill(5);
    xlsx::TSheet sheet;
    QString path;
    QVERIFY(Export(&sheet, &path));
    CheckIdle();
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(seam->Requests(), QList<QUrl>{QUrl::fromLocalFile(path)});

    // "Архив ВКС-4250 от 05.03.2025 14-07-09.xlsx": the title has its date.
    static const QRegularExpression name(
        QStringLiteral("^Архив ВКС-4250 от (\\d\\d\\.\\d\\d\\.\\d{4}) \\d\\d-\\d\\d-\\d\\d\\.xlsx$"));
    const QRegularExpressionMatch match = name.match(QFileInfo(path).fileName());
    QVERIFY2(match.hasMatch(), qPrintable(path));
    QCOMPARE(sheet.Text(1, 2), QStringLiteral("Архив ВКС-4250 от ") + match.captured(1));
    QCOMPARE(sheet.Format(1, 2).size, 20.0);
    QVERIFY(sheet.Format(1, 2).NoBorders());
    QCOMPARE(sheet.sheets.size(), 1);

    CheckTable(sheet);
    QCOMPARE(sheet.Text(3, 1), QStringLiteral("№"));
    QCOMPARE(sheet.Text(5, 3), QStringLiteral("Печь 2"));
    for (int c = 1; c <= Archive::kColumns; ++c) QCOMPARE(sheet.ColumnWidth(c), kWidths[c - 1]);
    QCOMPARE(sheet.rows.value(3).height, 20.0);
    QVERIFY(sheet.rows.value(3).customHeight);
    for (int c = 1; c <= Archive::kColumns; ++c) {
      const xlsx::TFormat header = sheet.Format(3, c);
      QCOMPARE(header.horizontal, QStringLiteral("center"));
      QCOMPARE(header.vertical, QStringLiteral("center"));
      QVERIFY(header.bold);
      const xlsx::TFormat data = sheet.Format(6, c);
      QCOMPARE(data.horizontal, c == 1 ? QStringLiteral("center") : QStringLiteral("left"));
      QCOMPARE(data.bold, c == 1);
      QCOMPARE(data.size, 11.0);
    }
    // Beyond the table the columns keep their alignment.
    QCOMPARE(sheet.Format(40, 1).horizontal, QStringLiteral("center"));
    QCOMPARE(sheet.Format(40, 5).horizontal, QStringLiteral("left"));
  }

  // The table as start-up leaves it: the header and one empty row.
  void headerAndOneEmptyRow() {
    QCOMPARE(Model()->RowCount(), 2);
    xlsx::TSheet sheet;
    QVERIFY(Export(&sheet));
    CheckTable(sheet);
    QCOMPARE(sheet.Text(3, 2), QStringLiteral("Запись"));
    for (int c = 1; c <= Archive::kColumns; ++c) QVERIFY(!sheet.cells.value({4, c}).hasValue);
    QVERIFY(sheet.Text(1, 2).startsWith(QStringLiteral("Архив ВКС-4250 от ")));
  }

  void fullArchive() {
    Fill(Param::kArchiveRecords);
    xlsx::TSheet sheet;
    QVERIFY(Export(&sheet));
    CheckTable(sheet);
    QCOMPARE(sheet.LastRow(), 1027);
    QCOMPARE(sheet.Text(1027, 1), QStringLiteral("1024"));
    QCOMPARE(sheet.Text(1027, 2), QStringLiteral("Стр. 32 зап. 32"));
    CheckIdle();
  }

  void buttonsDuringTheTransfer() {
    Fill(3);
    TProbeOpenSeam probe(f.window.get());
    TOpenSeamScope scope(probe);
    f.Press("ExcelArchive");
    QCOMPARE(probe.urls.size(), 1);
    QCOMPARE(probe.enabled, (QMap<QString, bool>{
                                {"ReadArchive", false}, {"ClearArchive", false}, {"ExcelArchive", false}, {"MakeGraph", true}}));
    QCOMPARE(probe.panel, QStringLiteral("Перенос таблицы в Microsoft Excel"));
    CheckIdle();
  }

  // A device operation that runs when the transfer ends has locked the
  // buttons; the transfer leaves them to its unlocking. (Both start before
  // either has run a step: the device worker's lock comes first.)
  void deviceWorkerKeepsItsLock() {
    Fill(3);
    f.simulator().SetAnswerDelay(std::chrono::milliseconds(700));
    f.window->findChild<QPushButton*>("ReadConf")->click();
    Control<QPushButton>(Page(), "ExcelArchive")->click();
    const TWorkerHandle transfer = Shell().ArchiveTableThread.Worker();
    QVERIFY(!transfer.Empty());
    QVERIFY(TWorker::WaitFor(transfer, 20000));
    QVERIFY(Shell().CurrentThread.Busy());
    for (const char* name : {"ReadArchive", "ClearArchive", "ExcelArchive"})
      QVERIFY2(!Control<QPushButton>(Page(), name)->isEnabled(), name);
    QVERIFY(TWorker::WaitForWorkers(20000));
    QVERIFY(f.AllUnlocked());
    QCOMPARE(f.window->Panel(2), QString());
  }

  // The workbook is complete but nothing opened it: the operator is told
  // where it lies, and it stays.
  void unopenedWorkbookIsNamed() {
    Fill(2);
    seam->SetResult(false);
    xlsx::TSheet sheet;
    QString path;
    QVERIFY(Export(&sheet, &path));
    CheckTable(sheet);
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|" + kFailure + "\r" + QDir::toNativeSeparators(path)});
    QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Error);
    CheckIdle();
  }

  // Nothing can be written where the workbook goes (a file stands in
  // place of the folder): the one-line message, and no file is left.
  void failedWriteLeavesNothing() {
    Fill(2);
    QFile blocker(Folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.Press("ExcelArchive");
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|" + kFailure});
    QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Error);
    QCOMPARE(QDir(documents->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"АРМ ВКС-4250"});
    QCOMPARE(QFileInfo(Folder()).size(), 0);
    QVERIFY(seam->Requests().isEmpty());
    CheckIdle();
  }
};

QTEST_MAIN(ArchiveExportTest)
#include "archive_export_test.moc"
