// SPDX-License-Identifier: GPL-3.0-or-later
// The period report in the window: "Файл → Отчёт..." over what a reading of
// the virtual instrument stored, saved as PDF with the laboratory of the
// preferences, printed on the print seam and previewed; what it refuses
// said in a box with no file left; and the history window's "Отчёт..."
// filling the dialog with its object, period or chosen run.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

#include "history/measurement_journal.h"
#include "platform/ini_file.h"
#include "platform/print_seam.h"
#include "report/report_pdf.h"
#include "review/history_window.h"
#include "review/report_dialog.h"
#include "history_records.h"
#include "window_fixture.h"

namespace {

const QString kLaboratory = QStringLiteral("Лаборатория контроля холодовой цепи");

// An hour of minute records of FRIDGE-1 on 11.03.2024 and of FRIDGE-2 on the 12th.
bool FillHistory() {
  QList<QByteArray> records;
  const QDateTime start(QDate(2024, 3, 11), QTime(8, 0), Qt::UTC);
  for (int m = 0; m < 60; ++m) records << HistoryRecord(start.addSecs(60 * m), float(4 + m % 3), "FRIDGE-1");
  for (int m = 0; m < 60; ++m) records << HistoryRecord(start.addDays(1).addSecs(60 * m), 5, "FRIDGE-2");
  History::THistoryStore store;
  History::TDownload download;
  download.taken = QDateTime::currentDateTimeUtc();
  download.port = "COM1";
  History::TStoreCounts counts;
  return store.Open(History::FileLocation(History::DefaultFile())) && store.StoreDownload(download, records, &counts);
}

// A stopped run of ten minutes that ended a minute ago, as the journal keeps it.
History::TRun MakeRun() {
  History::TMeasurementJournal journal;
  if (!journal.Open(History::FileLocation(History::DefaultFile()))) return {};
  History::TRun run;
  run.started = QDateTime::currentDateTimeUtc().addSecs(-660);
  run.port = "COM1";
  run.instrument = 317;
  run.channels[0] = {true, 3, QStringLiteral("Pt100"), 2, QStringLiteral("°C")};
  if (!journal.Begin(&run)) return {};
  for (int i = 0; i < 10; ++i) {
    History::TRunRow row;
    row.taken = run.started.addSecs(60 * i);
    row.values[0] = 5.0 + i % 2;
    if (!journal.Append(row)) return {};
  }
  History::TRun kept;
  if (!journal.End(History::TRunEnd::Stopped) || !journal.RunOf(run.id, &kept)) return {};
  return kept;
}

// The text of a PDF, empty when pdftotext cannot read it.
QString PdfText(const QString& path) {
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

int PdfPages(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray bytes = file.readAll();
  return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page ") +
             bytes.count("/Type /Page/") + bytes.count("/Type /Page>"));
}

}  // namespace

class ReportWindowTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TReportDialog* OpenFromMenu() {
    f.window->findChild<QAction*>("MMFileReport")->trigger();
    return f.window->ReportDialog();
  }

  static void Choose(TReportDialog* d, const QString& object, QDate from, QDate to) {
    d->ReportForObject->setChecked(true);
    d->ReportObject->setCurrentText(object);
    d->ReportFrom->setDate(from);
    d->ReportTo->setDate(to);
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void AnObjectsReportSavedPrintedAndPreviewed() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    f.preferences->ReportLaboratory->setText(kLaboratory);
    f.preferences->AuditOperator->setText(QStringLiteral("Иванова О. П."));
    f.Press("ReadArchive");
    QVERIFY(f.window->Archive->HistoryKeeper().WaitIdle(20000));

    TReportDialog* d = OpenFromMenu();
    QVERIFY(d && d->isVisible());
    QVERIFY(d->ReportMessage->isHidden());
    QVERIFY(d->ReportObject->count() > 0);
    const QString object = d->ReportObject->itemText(0);
    // The period offered is the history's own.
    QVERIFY(d->ReportFrom->date() <= d->ReportTo->date());
    Choose(d, object, d->ReportFrom->date(), d->ReportTo->date());

    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    f.dialogs.QueueFileName(pdf);
    QVERIFY(d->SavePdfClick());
    QCOMPARE(f.Boxes(), QStringList());
    QCOMPARE(f.dialogs.FileDialogs().size(), 1);
    QVERIFY(f.dialogs.FileDialogs().at(0).options.fileName.startsWith(QStringLiteral("Отчёт ") + object));
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(object), qPrintable(text.left(2000)));
    QVERIFY(text.contains(kLaboratory));
    QVERIFY(text.contains(QStringLiteral("Иванова О. П.")));
    QVERIFY(text.contains(QStringLiteral("Средняя кинетическая")));

    // Printed on the seam's printer, whose own layout is put back.
    const QString printed = dir.filePath("printed.pdf");
    TPdfPrintSeam seam(printed);
    TPrintSeamScope scope(seam);
    QString error;
    QPrinter* printer = seam.Printer(&error);
    printer->setPageOrientation(QPageLayout::Landscape);
    const QPageLayout before = printer->pageLayout();
    QVERIFY(d->PrintClick());
    QCOMPARE(f.Boxes(), QStringList());
    QCOMPARE(seam.Jobs(), 2);
    QVERIFY(printer->pageLayout().isEquivalentTo(before));
    QVERIFY(PdfPages(printed) >= 1);
    QVERIFY(PdfText(printed).contains(kLaboratory));

    // The preview draws the same pages; it is closed once it shows them.
    int pages = 0;
    QTimer::singleShot(0, this, [&pages] {
      auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      if (!preview) return;
      if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
      preview->reject();
    });
    QVERIFY(d->PreviewClick());
    QCOMPARE(pages, PdfPages(pdf));
  }

  // What the dialog refuses is said in a box; no file is asked for after a
  // refusal of the report, and none is left.
  void RefusalsLeaveNoFile_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("file");  // within the test's folder
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("asked");  // the file dialog came up
    const QDate day(2024, 3, 11);
    QTest::newRow("backwards period") << "FRIDGE-1" << day << day.addDays(-1) << "" << "r.pdf"
                                      << "Отчёт|Период задан наоборот: начало (11.03.2024) позже конца (10.03.2024)"
                                      << false;
    QTest::newRow("object not in the history") << "FRIDGE-9" << day << day << "" << "r.pdf"
                                               << "Отчёт|В истории нет объекта «FRIDGE-9»" << false;
    QTest::newRow("no object") << "  " << day << day << "" << "r.pdf" << "Отчёт|Не указан объект архива" << false;
    QTest::newRow("history not reachable")
        << "FRIDGE-1" << day << day << "host=lab password=secret" << "r.pdf" << "" << false;
    QTest::newRow("folder that is not there")
        << "FRIDGE-1" << day << day << "" << "нет/r.pdf" << "Отчёт|Папки «%1/нет» нет" << true;
  }
  void RefusalsLeaveNoFile() {
    QFETCH(QString, object);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, database);
    QFETCH(QString, file);
    QFETCH(QString, box);
    QFETCH(bool, asked);
    QVERIFY(FillHistory());
    TReportDialog* d = OpenFromMenu();
    QVERIFY(d);
    QCOMPARE(d->ReportObject->count(), 2);
    f.preferences->HistoryDatabase->setText(database);
    Choose(d, object, from, to);
    QTemporaryDir dir;
    f.dialogs.QueueFileName(dir.filePath(file));

    QVERIFY(!d->SavePdfClick());
    const QStringList boxes = f.Boxes();
    QCOMPARE(boxes.size(), 1);
    if (box.isEmpty()) {
      // The history's place is refused as the preferences refuse it.
      History::TLocation location;
      QString error;
      QVERIFY(!History::LocationOf(database, &location, &error));
      box = "Отчёт|" + error;
    }
    QCOMPARE(boxes.at(0), box.replace(QStringLiteral("%1"), dir.path()));
    QCOMPARE(f.dialogs.FileDialogs().size(), asked ? 1 : 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  }

  // The laboratory's name is kept in the settings file for the next start;
  // every control of the dialog is named for screen readers.
  void TheLaboratoryIsKeptAndTheDialogNamed() {
    f.preferences->ReportLaboratory->setText(kLaboratory);
    f.window->WriteSettings();
    QCOMPARE(TIniFile(f.window->SettingsFileName()).ReadString("History", "Laboratory", QString()), kLaboratory);
    f.NewWindow();
    f.window->ReadSettings();
    QCOMPARE(f.preferences->ReportLaboratory->text(), kLaboratory);

    TReportDialog* d = OpenFromMenu();
    QVERIFY(d);
    // A button says what it is; a field has a label as its buddy or a name
    // of its own (a field's parts, the text inside a list, go with it).
    QSet<QWidget*> labelled;
    for (QLabel* label : d->findChildren<QLabel*>())
      if (label->buddy()) labelled << label->buddy();
    QStringList unnamed;
    for (QWidget* w : d->findChildren<QWidget*>()) {
      if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(d)) continue;
      if (qobject_cast<QComboBox*>(w->parent()) || qobject_cast<QAbstractSpinBox*>(w->parent())) continue;
      const auto* button = qobject_cast<QAbstractButton*>(w);
      const bool named = (button && !button->text().isEmpty()) || !w->accessibleName().isEmpty() || labelled.contains(w);
      if (!named) unnamed << w->objectName();
    }
    QCOMPARE(unnamed, QStringList());
  }

  // "Отчёт..." of the history window: its object and period, else the run
  // chosen on the runs' tab, whose own period the report takes.
  void TheHistoryWindowFillsTheDialog() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    QVERIFY(FillHistory());
    const History::TRun made = MakeRun();
    const qint64 run = made.id;
    QVERIFY(run > 0 && made.ended.isValid());
    f.window->findChild<QAction*>("MMFileHistory")->trigger();
    THistoryWindow* w = f.window->HistoryWindow();
    QVERIFY(w);
    w->PeriodFrom->setDate(QDate(2024, 3, 12));
    w->PeriodTo->setDate(QDate(2024, 3, 13));
    w->ObjectFilter->setCurrentText(QStringLiteral("FRIDGE-2"));
    w->ApplyFilterClick();
    w->HistoryReport->click();
    TReportDialog* d = w->ReportDialog();
    QVERIFY(d && d->isVisible());
    QVERIFY(d->ReportForObject->isChecked());
    QCOMPARE(d->ReportObject->currentText(), QStringLiteral("FRIDGE-2"));
    QCOMPARE(d->ReportFrom->date(), QDate(2024, 3, 12));
    QCOMPARE(d->ReportTo->date(), QDate(2024, 3, 13));
    QCOMPARE(d->ReportRun->count(), 1);

    // The runs' tab with the run chosen.
    w->HistoryTabs->setCurrentWidget(w->RunsTable->parentWidget());
    QCOMPARE(w->RunsTable->rowCount(), 1);
    w->RunsTable->selectRow(0);
    w->HistoryReport->click();
    QVERIFY(d->ReportForRun->isChecked());
    QCOMPARE(d->ReportRun->currentData().toLongLong(), run);
    QCOMPARE(d->ReportFrom->date(), made.started.toLocalTime().date());
    QCOMPARE(d->ReportTo->date(), made.ended.toLocalTime().date());
    QTemporaryDir dir;
    f.dialogs.QueueFileName(dir.filePath("run.pdf"));
    QVERIFY(d->SavePdfClick());
    QCOMPARE(f.Boxes(), QStringList());
    const QString text = PdfText(dir.filePath("run.pdf"));
    QVERIFY2(text.contains(QStringLiteral("измерение № %1").arg(run)), qPrintable(text.left(2000)));
    QVERIFY(text.contains(QStringLiteral("Значений")));
  }
};

QTEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
