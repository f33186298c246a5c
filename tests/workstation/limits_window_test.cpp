// SPDX-License-Identifier: GPL-3.0-or-later
// Limit sets in the window: the editor refuses a set that makes no sense
// with the reason and stores nothing, saves and assigns one to an archive
// object or an instrument's channel; the object's set then draws its lines
// on the archive's and the history's charts, marks the readings beyond it
// in the archive's and the history's tables and finds its
// excursions in the history's tab "Тревоги".
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include "archive/archive_page.h"
#include "archive/archive_history.h"
#include "controls.h"
#include "history/limit_store.h"
#include "instrument/number_format.h"
#include "platform/chart_view.h"
#include "platform/string_grid_model.h"
#include "review/alarms_view.h"
#include "review/history_model.h"
#include "review/history_window.h"
#include "review/limit_editor.h"
#include "shell/preferences_window.h"
#include "window_fixture.h"

class LimitsWindowTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TLimitEditor* OpenEditor() {
    f.window->findChild<QAction*>("MMFileLimits")->trigger();
    return f.window->LimitEditor();
  }

  static History::TLimitStore& Store() {
    static History::TLimitStore limits;
    limits.Close();
    limits.Open(History::FileLocation(History::DefaultFile()), History::TAccess::Read);
    return limits;
  }

  static void Fill(TLimitEditor* e, const QStringList& values) {
    QLineEdit* fields[] = {e->LimitName, e->LimitLow, e->LimitHigh, e->LimitHysteresis, e->LimitDelay,
                           e->LimitBudget, e->LimitWindow, e->LimitNoData};
    for (int i = 0; i < 8; ++i) fields[i]->setText(values.value(i));
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void TheEditorRefusesASetThatMakesNoSense_data() {
    QTest::addColumn<QStringList>("fields");  // name, low, high, hysteresis, delay, budget, window, no data
    QTest::addColumn<QString>("reason");
    QTest::newRow("no name") << QStringList{"", "2", "8"} << QStringLiteral("Не указано имя набора границ");
    QTest::newRow("not a number") << QStringList{"Х", "2,5", "восемь"}
                                  << QStringLiteral("Верхняя граница: «восемь» — не число");
    Limits::TLimitSet reversed;
    reversed.low = 8;
    reversed.high = 2;
    reversed.unit = QStringLiteral("°C");
    QTest::newRow("low above high") << QStringList{"Х", "8", "2"} << Limits::LimitSetProblem(reversed);
    Limits::TLimitSet wide;
    wide.low = 2;
    wide.high = 8;
    wide.hysteresis = 7;
    wide.unit = QStringLiteral("°C");
    QTest::newRow("hysteresis wider") << QStringList{"Х", "2", "8", "7"} << Limits::LimitSetProblem(wide);
    Limits::TLimitSet budget;
    budget.high = 8;
    budget.budgetMs = 120 * 60000;
    budget.budgetWindowMs = 3600000;
    budget.unit = QStringLiteral("°C");
    QTest::newRow("budget longer than its window")
        << QStringList{"Х", "", "8", "", "", "120", "1"} << Limits::LimitSetProblem(budget);
  }
  void TheEditorRefusesASetThatMakesNoSense() {
    QFETCH(QStringList, fields);
    QFETCH(QString, reason);
    QVERIFY(!reason.isEmpty());
    TLimitEditor* e = OpenEditor();
    QVERIFY(e && e->isVisible());
    Fill(e, fields);
    QVERIFY(!e->SaveClick());
    QCOMPARE(f.Boxes(), QStringList{"Границы|" + reason + ". Ничего не изменено."});
    QList<History::TNamedLimitSet> sets;
    QVERIFY(Store().Sets(&sets));
    QVERIFY(sets.isEmpty());
  }

  void TheEditorSavesAndAssignsASet() {
    f.preferences->AuditOperator->setText(QStringLiteral("Иванова О. П."));
    TLimitEditor* e = OpenEditor();
    QVERIFY(e);
    // The channel of an instrument whose number nothing has read: the editor
    // offers number 1, channel 1.
    QVERIFY(e->LimitForChannel->isChecked());
    Fill(e, {"Холодильник", "2", "8", "0.5", "10", "60", "24", "15"});
    QVERIFY(e->SaveClick());
    QCOMPARE(e->LimitSets->rowCount(), 1);
    History::TNamedLimitSet set;
    bool found = false;
    QVERIFY(Store().FindSet(QStringLiteral("Холодильник"), &set, &found) && found);
    QCOMPARE(set.set.low, std::optional<double>(2));
    QCOMPARE(set.set.delayMs, qint64(600000));
    QCOMPARE(set.set.budgetMs, qint64(3600000));
    QCOMPARE(set.set.budgetWindowMs, qint64(86400000));
    QCOMPARE(set.set.noDataMs, qint64(900000));
    QCOMPARE(set.set.unit, QStringLiteral("°C"));

    e->LimitInstrument->setValue(4711);
    e->LimitChannel->setCurrentIndex(1);
    e->LimitAssigned->setCurrentText(QStringLiteral("Холодильник"));
    QVERIFY(e->AssignClick());
    QVERIFY(Store().SetFor(History::TLimitTarget::Channel(4711, 2), &set, &found) && found);
    QCOMPARE(e->LimitSets->item(0, 8)->text(), QStringLiteral("прибор 4711, канал 2"));
    // Choosing the target again shows the set it has; "— нет —" takes it away.
    e->Choose(History::TLimitTarget::Channel(4711, 2));
    QCOMPARE(e->LimitAssigned->currentText(), QStringLiteral("Холодильник"));
    e->LimitAssigned->setCurrentIndex(0);
    QVERIFY(e->AssignClick());
    QVERIFY(Store().SetFor(History::TLimitTarget::Channel(4711, 2), &set, &found) && !found);
    // A row chosen in the list fills the form back.
    e->LimitName->clear();
    e->LimitSets->clearSelection();
    e->LimitSets->selectRow(0);
    QCOMPARE(e->LimitName->text(), QStringLiteral("Холодильник"));
    QCOMPARE(e->LimitWindow->text(), QStringLiteral("24"));
    QVERIFY(f.Boxes().isEmpty());
  }

  void AnObjectsSetOnTheArchiveAndHistoryCharts() {
    f.Press("ReadArchive");
    TArchivePage* page = f.window->Archive;
    QVERIFY(page->HistoryKeeper().WaitIdle(20000));
    auto* model = Control<TStringGridModel>(page, "ArchiveModel");
    // Rows 10 to 40 are one object's; a high limit between their least and
    // greatest reading of channel 1.
    const QString object = model->Cell(2, 10);
    double least = 1e9, most = -1e9;
    for (int r = 10; r <= 40; ++r) {
      double v = 0;
      QVERIFY(ParseNumber(model->Cell(5, r).section(' ', 0, 0), v));
      least = std::min(least, v);
      most = std::max(most, v);
    }
    QVERIFY2(least < most, "the rows' readings differ");
    const QString unit = model->Cell(5, 10).section(' ', 1);

    // The editor from the archive page: its target is the current row's object.
    auto* table = Control<QTableView>(page, "ArchiveTable");
    table->setCurrentIndex(model->index(9, 0));
    Control<QPushButton>(page, "ArchiveLimits")->click();
    TLimitEditor* e = f.window->LimitEditor();
    QVERIFY(e);
    QVERIFY(e->LimitForObject->isChecked());
    QCOMPARE(e->LimitObject->currentText(), object);
    e->LimitUnit->setCurrentText(unit);
    Fill(e, {"Камера", "", FormatNumber((least + most) / 2)});
    QVERIFY(e->SaveClick());
    e->LimitAssigned->setCurrentText(QStringLiteral("Камера"));
    QVERIFY(e->AssignClick());
    QVERIFY(f.Boxes().isEmpty());
    // The table's readings beyond the object's set: marked, the cell as read.
    QTRY_VERIFY_WITH_TIMEOUT(page->TableJudged(), 20000);
    int beyond = 0;
    for (int r = 10; r <= 40; ++r) {
      const QString shown = model->data(model->index(r - 1, 5), Qt::DisplayRole).toString();
      if (shown.endsWith(QStringLiteral(" ▲"))) {
        ++beyond;
        QCOMPARE(shown, model->Cell(5, r) + QStringLiteral(" ▲"));
        QVERIFY(model->data(model->index(r - 1, 5), Qt::ForegroundRole).isValid());
      }
    }
    QVERIFY(beyond > 0 && beyond < 31);

    table->clearSelection();
    table->selectionModel()->select(
        QItemSelection(model->index(9, 0), model->index(39, Archive::kColumns - 1)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Control<QPushButton>(page, "MakeGraph")->click();
    QVERIFY(TWorker::WaitForWorkers(20000));
    QCOMPARE(Control<TChartView>(page, "ArchiveCh1Graph")->LimitLineCount(), 2);

    // The history: the object chosen, its limit on the chart, readings beyond
    // marked, its excursions in "Тревоги".
    f.window->findChild<QAction*>("MMFileHistory")->trigger();
    THistoryWindow* w = f.window->HistoryWindow();
    QVERIFY(w);
    w->PeriodFrom->setDate(QDate(2000, 1, 1));
    w->PeriodTo->setDate(QDate(2099, 1, 1));
    w->ObjectFilter->setCurrentText(object);
    w->ApplyFilterClick();
    QCOMPARE(w->Charts[0]->LimitLineCount(), 2);
    int marked = 0;
    for (int r = 0; r < w->Model->rowCount(); ++r) {
      const QString cell = w->Model->data(w->Model->index(r, 5), Qt::DisplayRole).toString();
      if (cell.endsWith(QStringLiteral(" ▲"))) {
        ++marked;
        QVERIFY(w->Model->data(w->Model->index(r, 5), Qt::ForegroundRole).isValid());
      }
    }
    QVERIFY(marked > 0);
    TAlarmsView* alarms = w->AlarmsView;
    alarms->AlarmsFrom->setDate(QDate(2000, 1, 1));
    alarms->AlarmsTo->setDate(QDate(2099, 1, 1));
    alarms->ApplyClick();
    QVERIFY(alarms->ExcursionsTable->rowCount() > 0);
    QCOMPARE(alarms->ExcursionsTable->item(0, 0)->text(), QStringLiteral("объект «%1», канал 1").arg(object));
    QCOMPARE(alarms->ExcursionsTable->item(0, 2)->text(), QStringLiteral("▲ выше верхней"));
  }
};

QTEST_MAIN(LimitsWindowTest)
#include "limits_window_test.moc"
