// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet seam's real workbook, read back from the .xlsx file: how
// the operations merge into each cell's one format, that every cell is
// text, the names that never overwrite, and the failures that leave no
// file behind; the workbook without a desktop that replaces its file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <utility>

#include "open_seam.h"
#include "spreadsheet.h"
#include "worker.h"
#include "xlsx_reader.h"
#include "xlsx_workbook.h"

namespace {

using TShown = TSpreadsheet::TShown;
using H = THorizontalAlignment;
using V = TVerticalAlignment;

// Records what the desktop was asked to open and whether the request came
// on the user-interface thread.
class TProbeOpenSeam : public TOpenSeam {
 public:
  bool OpenUrl(const QUrl& url) override {
    urls << url;
    onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    return result;
  }
  QList<QUrl> urls;
  bool onMainThread = false;
  bool result = true;
};

// Every file in a folder, hidden ones too.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString Texts() {
  return QStringLiteral("=1+2|0123|1e5|23.5000 °C|<&>\"'|Стр. 1 зап. 5|01.01.08 |  два  пробела  ");
}

class SpreadsheetTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  TProbeOpenSeam seam_;
  std::unique_ptr<TOpenSeamScope> scope_;
  // The workbook of the layout cases, written once.
  xlsx::TSheet layout_;
  QString layoutFile_;

  QString Folder() const { return dir_->path() + QStringLiteral("/Документы/Папка"); }

  static bool ReadBack(const QString& path, xlsx::TSheet* sheet) {
    QString error;
    if (xlsx::Read(path, sheet, &error)) return true;
    qWarning("%s: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    seam_ = TProbeOpenSeam();
    scope_ = std::make_unique<TOpenSeamScope>(seam_);
  }
  void cleanup() {
    scope_.reset();
    dir_.reset();
  }

  // Columns formatted first, then a row, then a column again, a bordered
  // range, a title and texts: as a spreadsheet program would leave them
  // when given one after the other.
  void initTestCase() {
    init();
    auto sheet = NewXlsxSpreadsheet(Folder(), QStringLiteral("Лист с таблицей"));
    sheet->NewWorkbook();
    sheet->SetColumnWidth(1, 5);
    sheet->SetColumnWidth(2, 15);
    sheet->SetColumnsAlignment(H::Left);
    sheet->SetColumnAlignment(1, H::Centre);
    sheet->SetColumnBold(1);
    sheet->SetRowAlignment(3, H::Centre, V::Centre);
    sheet->SetRowHeight(3, 20);
    sheet->SetRowBold(3);
    sheet->SetColumnAlignment(4, H::Right);  // after the row: wins where they cross
    sheet->SetBorders(3, 1, 5, 3);
    sheet->SetCellText(1, 2, QStringLiteral("Заголовок"));
    sheet->SetCellFontSize(1, 2, 20);
    const QStringList texts = Texts().split('|');
    for (int i = 0; i < texts.size(); ++i) sheet->SetCellText(3 + i / 3, 1 + i % 3, texts[i]);
    sheet->SetCellText(5, 3, QString());  // in the range, empty
    QCOMPARE(sheet->Show(), TShown::Shown);
    layoutFile_ = sheet->FileName();
    QCOMPARE(layoutFile_, Folder() + QStringLiteral("/Лист с таблицей.xlsx"));
    QVERIFY(ReadBack(layoutFile_, &layout_));
    QCOMPARE(seam_.urls, QList<QUrl>{QUrl::fromLocalFile(layoutFile_)});
    cleanup();
  }

  void formats_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("horizontal");
    QTest::addColumn<QString>("vertical");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("borders");
    QTest::newRow("title keeps its column's alignment") << 1 << 2 << "left" << "" << false << 20.0 << false;
    QTest::newRow("empty cell of column 1") << 1 << 1 << "center" << "" << true << 11.0 << false;
    QTest::newRow("column between formatted ones") << 2 << 3 << "left" << "" << false << 11.0 << false;
    QTest::newRow("column far right") << 2 << 300 << "left" << "" << false << 11.0 << false;
    QTest::newRow("row over column 1") << 3 << 1 << "center" << "center" << true << 11.0 << true;
    QTest::newRow("row over all columns") << 3 << 2 << "center" << "center" << true << 11.0 << true;
    QTest::newRow("column after the row") << 3 << 4 << "right" << "center" << true << 11.0 << false;
    QTest::newRow("row's empty cell") << 3 << 9 << "center" << "center" << true << 11.0 << false;
    QTest::newRow("column 1 in the range") << 4 << 1 << "center" << "" << true << 11.0 << true;
    QTest::newRow("plain cell in the range") << 4 << 2 << "left" << "" << false << 11.0 << true;
    QTest::newRow("empty cell in the range") << 5 << 3 << "left" << "" << false << 11.0 << true;
    QTest::newRow("right column below the row") << 4 << 4 << "right" << "" << false << 11.0 << false;
    QTest::newRow("below the range") << 6 << 1 << "center" << "" << true << 11.0 << false;
  }
  void formats() {
    QFETCH(int, row);
    QFETCH(int, column);
    const xlsx::TFormat f = layout_.Format(row, column);
    QTEST(f.horizontal, "horizontal");
    QTEST(f.vertical, "vertical");
    QTEST(f.bold, "bold");
    QTEST(f.size, "size");
    QFETCH(bool, borders);
    QVERIFY(borders ? f.ThinAllRound() : f.NoBorders());
  }

  void sheetLayout() {
    QCOMPARE(layout_.sheets.size(), 1);
    QCOMPARE(layout_.ColumnWidth(1), 5.0);
    QCOMPARE(layout_.ColumnWidth(2), 15.0);
    QCOMPARE(layout_.ColumnWidth(3), 8.43);
    QVERIFY(layout_.rows.value(3).customHeight);
    QCOMPARE(layout_.rows.value(3).height, 20.0);
    QVERIFY(!layout_.rows.value(1).customHeight);
    // Every cell is text exactly as given, even where it looks like a
    // number or a formula; the empty one carries only its format.
    const QStringList texts = Texts().split('|');
    for (int i = 0; i < texts.size(); ++i) {
      const xlsx::TCell cell = layout_.cells.value({3 + i / 3, 1 + i % 3});
      QVERIFY2(cell.IsText(), qPrintable(texts[i]));
      QCOMPARE(cell.text, texts[i]);
    }
    QCOMPARE(layout_.Text(1, 2), QStringLiteral("Заголовок"));
    QVERIFY(layout_.Has(5, 3));
    QVERIFY(!layout_.cells.value({5, 3}).hasValue);
    for (const xlsx::TCell& cell : layout_.cells) QVERIFY(cell.IsText() || !cell.hasValue);
  }

  // The name never overwrites: an existing file keeps its bytes, the next
  // free name is taken, and no hidden part file stays behind.
  void namesNeverOverwrite() {
    QVERIFY(QDir().mkpath(Folder()));
    QFile existing(Folder() + "/Архив.xlsx");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("not a workbook");
    existing.close();
    QStringList written;
    for (int i = 0; i < 2; ++i) {
      auto sheet = NewXlsxSpreadsheet(Folder(), QStringLiteral("Архив"));
      sheet->NewWorkbook();
      sheet->SetCellText(1, 1, QString::number(i));
      QCOMPARE(sheet->Show(), TShown::Shown);
      written << sheet->FileName();
    }
    QCOMPARE(written, QStringList({Folder() + "/Архив (2).xlsx", Folder() + "/Архив (3).xlsx"}));
    QCOMPARE(FilesIn(Folder()), QStringList({"Архив (2).xlsx", "Архив (3).xlsx", "Архив.xlsx"}));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("not a workbook"));
    xlsx::TSheet second;
    QVERIFY(ReadBack(written[1], &second));
    QCOMPARE(second.Text(1, 1), QStringLiteral("1"));
    QCOMPARE(seam_.urls, (QList<QUrl>{QUrl::fromLocalFile(written[0]), QUrl::fromLocalFile(written[1])}));
  }

  // A new workbook forgets what was done before it.
  void newWorkbookStartsEmpty() {
    auto sheet = NewXlsxSpreadsheet(Folder(), QStringLiteral("Снова"));
    sheet->NewWorkbook();
    sheet->SetColumnWidth(1, 30);
    sheet->SetRowBold(1);
    sheet->SetCellText(2, 2, QStringLiteral("прежний"));
    sheet->NewWorkbook();
    sheet->SetCellText(1, 1, QStringLiteral("новый"));
    QCOMPARE(sheet->Show(), TShown::Shown);
    xlsx::TSheet read;
    QVERIFY(ReadBack(sheet->FileName(), &read));
    QCOMPARE(read.cells.keys(), (QList<QPair<int, int>>{{1, 1}}));
    QVERIFY(read.columns.isEmpty());
    QVERIFY(!read.Format(1, 1).bold);
  }

  // Nothing opened the file: it stays, complete, and its name is told.
  void unopenedFileIsKept() {
    seam_.result = false;
    auto sheet = NewXlsxSpreadsheet(Folder(), QStringLiteral("Книга"));
    sheet->NewWorkbook();
    sheet->SetCellText(2, 3, QStringLiteral("значение"));
    QCOMPARE(sheet->Show(), TShown::NotOpened);
    QCOMPARE(sheet->FileName(), Folder() + "/Книга.xlsx");
    QVERIFY(!sheet->ErrorText().isEmpty());
    sheet->Quit();
    xlsx::TSheet read;
    QVERIFY(ReadBack(Folder() + "/Книга.xlsx", &read));
    QCOMPARE(read.Text(2, 3), QStringLiteral("значение"));
    QCOMPARE(FilesIn(Folder()), QStringList{"Книга.xlsx"});
  }

  void failuresLeaveNoFile_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("a file in place of the folder") << 0;
    QTest::newRow("a text longer than a cell holds") << 1;
    QTest::newRow("a row outside the sheet") << 2;
    QTest::newRow("a column outside the sheet") << 3;
    QTest::newRow("no workbook") << 4;
    QTest::newRow("a relative folder") << 5;
    QTest::newRow("a font size of nothing") << 6;
  }
  void failuresLeaveNoFile() {
    QFETCH(int, fault);
    QString folder = Folder();
    if (fault == 0) {
      QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
      QFile blocker(folder);
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (fault == 5) folder = QStringLiteral("Документы/Папка");
    auto sheet = NewXlsxSpreadsheet(folder, QStringLiteral("Сбой"));
    if (fault != 4) sheet->NewWorkbook();
    sheet->SetColumnWidth(1, 5);
    sheet->SetCellText(3, 1, QStringLiteral("текст"));
    if (fault == 1) sheet->SetCellText(4, 1, QString(32768, QLatin1Char('x')));
    if (fault == 2) sheet->SetCellText(0, 1, QStringLiteral("x"));
    if (fault == 3) sheet->SetColumnWidth(16385, 5);
    if (fault == 6) sheet->SetCellFontSize(1, 2, 0);
    QCOMPARE(sheet->Show(), TShown::NotWritten);
    QVERIFY(!sheet->ErrorText().isEmpty());
    QVERIFY(sheet->FileName().isEmpty());
    sheet->Quit();
    QVERIFY(seam_.urls.isEmpty());
    if (fault == 0) QCOMPARE(FilesIn(QFileInfo(folder).path()), QStringList{"Папка"});
    else QVERIFY2(FilesIn(Folder()).isEmpty(), qPrintable(FilesIn(Folder()).join(", ")));
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/Документы"));
  }

  // The program writes from a worker; the desktop is asked from the
  // user-interface thread.
  void opensFromTheUserInterfaceThread() {
    class TWriting : public TWorker {
     public:
      TWriting(QString folder, TShown* shown) : folder_(std::move(folder)), shown_(shown) {}

     protected:
      void Execute() override {
        auto sheet = NewXlsxSpreadsheet(folder_, QStringLiteral("Из потока"));
        sheet->NewWorkbook();
        sheet->SetCellText(1, 1, QStringLiteral("a"));
        *shown_ = sheet->Show();
      }

     private:
      QString folder_;
      TShown* shown_;
    };
    TShown shown = TShown::NotWritten;
    TWorker::Start<TWriting>(Folder(), &shown);
    QVERIFY(TWorker::WaitForWorkers(20000));
    QCOMPARE(shown, TShown::Shown);
    QCOMPARE(seam_.urls.size(), 1);
    QVERIFY(seam_.onMainThread);
  }

  // The command-line tool's placement: the file it names is replaced, but
  // only by a complete workbook; one that fails leaves the old file as it
  // was and nothing beside it. A probe finds a target that cannot be
  // written before any work is done.
  void replacingWorkbook() {
    QVERIFY(QDir().mkpath(Folder()));
    const QString path = Folder() + "/архив.xlsx";
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();

    TXlsxWorkbook failing(path, TXlsxPlacement::Replace);
    QVERIFY(failing.Probe());
    failing.NewWorkbook();
    failing.SetCellText(1, 1, QString(32768, QLatin1Char('x')));
    QVERIFY(!failing.Write());
    QCOMPARE(failing.ErrorText(), QStringLiteral("текст ячейки длиннее 32767 знаков"));
    QVERIFY(failing.FileName().isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an older file"));
    old.close();
    QCOMPARE(FilesIn(Folder()), QStringList{"архив.xlsx"});

    TXlsxWorkbook book(path, TXlsxPlacement::Replace);
    book.NewWorkbook();
    book.SetCellText(2, 2, QStringLiteral("новый"));
    QCOMPARE(book.Show(), TShown::Shown);
    QCOMPARE(book.FileName(), path);
    xlsx::TSheet read;
    QVERIFY(ReadBack(path, &read));
    QCOMPARE(read.Text(2, 2), QStringLiteral("новый"));
    QCOMPARE(FilesIn(Folder()), QStringList{"архив.xlsx"});
    QVERIFY(seam_.urls.isEmpty());

    TXlsxWorkbook missing(Folder() + "/нет/архив.xlsx", TXlsxPlacement::Replace);
    QVERIFY(!missing.Probe());
    QCOMPARE(missing.ErrorText(), QStringLiteral("папка не существует"));
    TXlsxWorkbook folder(Folder(), TXlsxPlacement::Replace);
    QVERIFY(!folder.Probe());
    QCOMPARE(folder.ErrorText(), QStringLiteral("это папка"));
    QCOMPARE(FilesIn(Folder()), QStringList{"архив.xlsx"});
  }

  // Exports go where the program is told, else to the user's documents.
  void documentsFolderCanBeSet() {
    const QString own = DocumentsFolder();
    SetDocumentsFolder(dir_->path());
    QCOMPARE(DocumentsFolder(), dir_->path());
    SetDocumentsFolder(QString());
    QCOMPARE(DocumentsFolder(), own);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(SpreadsheetTest)
#include "spreadsheet_test.moc"
