// SPDX-License-Identifier: GPL-3.0-or-later
// Measurement results files: what is written, what a file gives back, the
// dialogs' set-up and the two failures.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "controls.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "platform/chart_view.h"
#include "measurement_controls.h"
#include "window_fixture.h"

namespace {

// Files are expected with CRLF line ends; this lets expected texts be written with plain "\n" and
// converted before comparing or writing.
QByteArray Crlf(const QByteArray& text) {
  QByteArray out = text;
  return out.replace("\n", "\r\n");
}

}  // namespace

// The fixture runs the window with recorded dialogs and a simulated instrument. Page() is the
// override through which the base class finds the page its control helpers search.
class MeasureResultsTest : public QObject, public TMeasurementControls {
  Q_OBJECT
  TWindowFixture f;

  TMeasurementPage* Page() override { return f.window->Measurement; }
  QString Path(const char* name) { return f.program().filePath(QString::fromLatin1(name)); }

  // The fake file dialog returns the queued name when the menu action opens it. A null name
  // behaves as a cancelled dialog, as CancelledDialogsDoNothing relies on.
  void Save(const QString& path) {
    f.dialogs.QueueFileName(path);
    f.window->findChild<QAction*>("MMMeasurementSave")->trigger();
  }
  void Load(const QString& path) {
    f.dialogs.QueueFileName(path);
    f.window->findChild<QAction*>("MMMeasurementLoad")->trigger();
  }
  // A missing or unreadable file reads as an empty array, so comparisons against it fail instead
  // of erroring.
  QByteArray FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Crlf(text));
  }

  // Row 0 is the header, so data starts at row 1; each row becomes "number|channel 1|channel 2",
  // for example "2|---.---|-0.1".
  QStringList Rows() {
    QStringList rows;
    for (int r = 1; r < Model()->RowCount(); ++r)
      rows << Model()->Cell(0, r) + "|" + Model()->Cell(1, r) + "|" + Model()->Cell(2, r);
    return rows;
  }
  static QList<QPointF> Points(const TChartView* chart) {
    QList<QPointF> points;
    for (int i = 0; i < chart->PointCount(); ++i) points << chart->Point(i);
    return points;
  }
  // The eight statistics texts in a fixed order, channel 1 then channel 2, so a loaded page can be
  // compared with the page as saved.
  QStringList Fields() {
    QStringList texts;
    for (int ch = 1; ch <= 2; ++ch)
      for (const char* name : {"MAverage", "MMin", "MMax", "MDelta"}) texts << Field(name, ch)->text();
    return texts;
  }

  // Rows through the path a run takes: channel 1 owns, channel 2 shares.
  void Sample(int row, std::optional<qint64> first, std::optional<qint64> second) {
    Page()->AddSample(1, row, true, first);
    Page()->AddSample(2, row, false, second);
  }

 private slots:
  // Short pauses keep the runs that tests start quick.
  void init() {
    f.SetUp();
    Page()->SetRunPauses(0, 30);
  }
  void cleanup() { f.TearDown(); }

  // With nothing measured the file still says Length=2: the length counts the header row plus the
  // single empty row saved as [1].
  void SaveRightAfterStartUp() {
    Shell().LastDir = f.program().path();
    Save(Path("empty.vkm"));
    QCOMPARE(FileText(Path("empty.vkm")), Crlf("[Data]\nLength=2\nAverage1=0\nMin1=0\nMax1=0\nDelta1=0\n"
                                               "Average2=0\nMin2=0\nMax2=0\nDelta2=0\n\n[1]\n0=\n1=\n2=\n"));
    // The first recorded dialog is the save one. Its start folder comes from LastDir, set just
    // above, and it proposes no file name.
    const TFileDialogRecord dialog = f.dialogs.FileDialogs().at(0);
    QVERIFY(dialog.save);
    QCOMPARE(dialog.options.title, QStringLiteral("Сохранение результатов"));
    QCOMPARE(dialog.options.filter, QStringLiteral("Результаты измерения (*.vkm)|*.vkm"));
    QCOMPARE(dialog.options.defaultExt, QStringLiteral(".vkm"));
    QCOMPARE(dialog.options.initialDir, f.program().path());
    QCOMPARE(dialog.options.fileName, QString());
    QVERIFY(f.Boxes().isEmpty());

    // The open dialog is set up the same way; neither changes LastDir.
    Load(Path("empty.vkm"));
    const TFileDialogRecord open = f.dialogs.FileDialogs().at(1);
    QVERIFY(!open.save);
    QCOMPARE(open.options.filter, QStringLiteral("Результаты измерения (*.vkm)|*.vkm"));
    QCOMPARE(open.options.defaultExt, QStringLiteral(".vkm"));
    QCOMPARE(open.options.initialDir, f.program().path());
    QCOMPARE(open.options.fileName, QString());
    QCOMPARE(Shell().LastDir, f.program().path());
  }

  // The observer counts value requests (command 1) and, at the third, ends the measuring thread on
  // the window thread, so exactly three rows are measured.
  void RunOfChannelOneComesBack() {
    f.simulator().SetLiveValue(1, 22.125);
    int seen = 0;
    f.simulator().SetObserver([this, &seen](const vks4250::LoggedRequest& r, const std::string&) {
      if (r.command == 1 && ++seen == 3)
        f.OnWindowThread([] {
          Shell().MeasuringThread.Terminate();
        });
    });
    UseBox(1)->setChecked(true);
    UseBox(2)->setChecked(false);
    Start()->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
    f.simulator().SetObserver(nullptr);
    const QStringList rows = Rows();
    QCOMPARE(rows, QStringList({"1|22.125|", "2|22.125|", "3|22.125|"}));
    const QStringList fields = Fields();

    Save(Path("run.vkm"));
    const QByteArray text = FileText(Path("run.vkm"));
    // Three rows plus the header give Length=4. Channel 2 was unused, so its cells are saved
    // empty.
    QVERIFY(text.contains(Crlf("Length=4\nAverage1=22.125\nMin1=22.125\nMax1=22.125\nDelta1=0\n")));
    QVERIFY(text.contains(Crlf("[3]\n0=3\n1=22.125\n2=\n")));

    // Clearing the view, dropping channel 1's points and adding a stray point to channel 2 means
    // the checks below can only pass if the load rebuilt both charts.
    Page()->ClearMeasurementView();
    Graph(1)->ClearSeries();
    Graph(2)->AddPoint(7, 7);
    Load(Path("run.vkm"));
    QCOMPARE(Rows(), rows);
    QCOMPARE(Fields(), fields);
    QCOMPARE(Points(Graph(1)), QList<QPointF>({{1, 22.125}, {2, 22.125}, {3, 22.125}}));
    QCOMPARE(Graph(2)->PointCount(), 0);
    QVERIFY(f.Boxes().isEmpty());
  }

  // A gap is saved as "---.---" and -1000 units as "-0.1". On load a gap cell stays text and makes
  // no point, so each chart gets one point at its row.
  void GapAndEmptyCellsMakeNoPoint() {
    Page()->BeginRun();
    Sample(1, 205000, std::nullopt);
    Sample(2, std::nullopt, -1000);
    Save(Path("gap.vkm"));
    QVERIFY(FileText(Path("gap.vkm")).contains(Crlf("[2]\n0=2\n1=---.---\n2=-0.1\n")));

    Page()->BeginRun();
    Load(Path("gap.vkm"));
    QCOMPARE(Rows(), QStringList({"1|20.5|---.---", "2|---.---|-0.1"}));
    QCOMPARE(Points(Graph(1)), QList<QPointF>({{1, 20.5}}));
    QCOMPARE(Points(Graph(2)), QList<QPointF>({{2, -0.1}}));
  }

  // The second save writes over the same file with one row. Length and [1] are replaced, while [3]
  // from the first save (30000 and 60000 units, read "3" and "6") is left in place.
  void ShorterTableOverLongerFile() {
    Page()->BeginRun();
    for (int r = 1; r <= 3; ++r) Sample(r, r * 10000, r * 20000);
    Save(Path("long.vkm"));
    Page()->BeginRun();
    Sample(1, 50000, 60000);
    Save(Path("long.vkm"));
    const QByteArray text = FileText(Path("long.vkm"));
    QVERIFY(text.contains("Length=2\r\n"));
    QVERIFY(text.contains(Crlf("[1]\n0=1\n1=5\n2=6\n")));
    // Rows of the earlier, longer table stay in the file, unread.
    QVERIFY(text.contains(Crlf("[3]\n0=3\n1=3\n2=6\n")));

    Page()->BeginRun();
    Load(Path("long.vkm"));
    QCOMPARE(Rows(), QStringList{"1|5|6"});
    QCOMPARE(Graph(1)->PointCount(), 1);
  }

  // The header, title, zoom, current field and tick box are set first, so the checks can show the
  // load left them alone.
  void LoadLeavesTheRestOfThePageAlone() {
    Page()->SetColumnHeader(1, "Канал 1, °C");
    Page()->SetGraphTitle(2, "ТХА K (канал 2), °C");
    Graph(1)->AddPoint(1, 1);
    Graph(1)->AddPoint(2, 3);
    Graph(1)->Operate(TChartOperation::ShiftUp);
    Field("MCurrent", 1)->setText("12.5");
    UseBox(2)->setChecked(false);
    WriteFile(Path("one.vkm"), "[Data]\nLength=1\n");
    Load(Path("one.vkm"));
    // "Length=1": the header row alone and empty charts.
    QCOMPARE(Model()->RowCount(), 1);
    QCOMPARE(Graph(1)->PointCount(), 0);
    QCOMPARE(Graph(2)->PointCount(), 0);
    QCOMPARE(Model()->Header(1), QStringLiteral("Канал 1, °C"));
    QCOMPARE(Graph(2)->Title(), QStringLiteral("ТХА K (канал 2), °C"));
    QVERIFY(Graph(1)->Zoomed());
    QCOMPARE(Field("MCurrent", 1)->text(), QStringLiteral("12.5"));
    QVERIFY(!UseBox(2)->isChecked());
    QVERIFY(f.Boxes().isEmpty());
  }

  // A file that does not exist loads as defaults: one row whose cells read "0". Each chart still
  // gets a point at X 1 with Y 0.
  void MissingKeysGiveDefaults() {
    // A typed name of a file that does not exist.
    Load(Path("nowhere.vkm"));
    QCOMPARE(Rows(), QStringList{"0|0|0"});
    QCOMPARE(Fields(), QStringList(8, "0"));
    QCOMPARE(Points(Graph(1)), QList<QPointF>({{1, 0}}));
    QCOMPARE(Points(Graph(2)), QList<QPointF>({{1, 0}}));
    // Keys missing from a file; an empty value stays empty.
    WriteFile(Path("part.vkm"), "[Data]\nLength=3\nMin2=4.5\n[2]\n0=2\n1=\n");
    Load(Path("part.vkm"));
    QCOMPARE(Rows(), QStringList({"0|0|0", "2||0"}));
    QCOMPARE(Field("MMin", 2)->text(), QStringLiteral("4.5"));
    QCOMPARE(Field("MMax", 2)->text(), QStringLiteral("0"));
    QVERIFY(f.Boxes().isEmpty());
  }

  // Each length is one the load refuses; Length=0 leaves not even the header row.
  void BadFileLosesNothing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no rows at all") << QByteArray("[Data]\nLength=0\n[1]\n0=1\n");
    QTest::newRow("negative") << QByteArray("[Data]\nLength=-4\n");
    QTest::newRow("beyond any table") << QByteArray("[Data]\nLength=20000002\n");
  }
  // The row, the average field and the point set before the load must all still be there
  // afterwards.
  void BadFileLosesNothing() {
    QFETCH(QByteArray, text);
    Page()->BeginRun();
    Sample(1, 10000, 20000);
    Field("MAverage", 1)->setText("1");
    WriteFile(Path("bad.vkm"), text);
    Load(Path("bad.vkm"));
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при загрузке результатов измерения"});
    QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Error);
    QCOMPARE(Rows(), QStringList{"1|1|2"});
    QCOMPARE(Field("MAverage", 1)->text(), QStringLiteral("1"));
    QCOMPARE(Graph(1)->PointCount(), 1);
  }

  // Saving into a folder that does not exist must end in an error box.
  void SaveFailureIsReported() {
    Save(f.program().filePath("no-such-folder/results.vkm"));
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при сохранении результатов измерения"});
    QCOMPARE(f.dialogs.Messages().at(0).icon, TMsgIcon::Error);
    // An existing file that cannot be replaced stays as it was.
    WriteFile(Path("kept.vkm"), "[Data]\nLength=1\n");
    // Write permission on the folder is removed only for this save and restored before any check.
    // Where the user can still write, the file changes or no box appears, and the test is skipped.
    QFile::setPermissions(f.program().path(), QFile::ReadOwner | QFile::ExeOwner);
    f.dialogs.Clear();
    Save(Path("kept.vkm"));
    QFile::setPermissions(f.program().path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (FileText(Path("kept.vkm")) != Crlf("[Data]\nLength=1\n") || f.Boxes().isEmpty())
      QSKIP("running as a user who may write anywhere");
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при сохранении результатов измерения"});
  }

  // Both dialogs were shown, yet empty names change nothing: the table keeps its single empty row.
  void CancelledDialogsDoNothing() {
    Save(QString());
    Load(QString());
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(f.dialogs.FileDialogs().size(), 2);
    QCOMPARE(Rows(), QStringList{"||"});
  }

  // A longer pause keeps the run going while the load is tried. The click handler is called
  // directly, since it must warn before any file dialog opens.
  void NoLoadDuringARun() {
    Save(Path("before.vkm"));
    Page()->SetRunPauses(0, 300);
    Start()->click();
    QVERIFY(QTest::qWaitFor([&] { return Graph(1)->PointCount() > 0; }, 10000));
    f.dialogs.Clear();
    Page()->MMMeasurementLoadClick();
    QCOMPARE(f.Boxes(), QStringList{"ПРЕДУПРЕЖДЕНИЕ|Загрузить результаты во время измерения нельзя.\rОстановите "
                                    "измерение."});
    QVERIFY(f.dialogs.FileDialogs().isEmpty());
    // Saving stays possible: it only reads the table.
    Save(Path("during.vkm"));
    QVERIFY(FileText(Path("during.vkm")).startsWith("[Data]"));
    // The run is stopped and its worker awaited, so teardown finds no thread still running.
    Stop()->click();
    QVERIFY(TWorker::WaitForWorkers(10000));
  }
};

QTEST_MAIN(MeasureResultsTest)
#include "measure_results_test.moc"
