// SPDX-License-Identifier: GPL-3.0-or-later
// The window "История архива": opened from the menu, it shows what a
// reading of the virtual instrument stored, narrows it by object with Enter,
// charts it; statistics and the CSV export of a small set written out here;
// a history that cannot be opened said in the window; and a model over
// 100,000 records that answers the first screen with one page fetched.
#include <QAccessible>
#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTableView>
#include <QTableWidget>

#include "review/history_model.h"
#include "review/history_window.h"
#include "history/archive_csv.h"
#include "../read_only_mount.h"
#include "platform/chart_view.h"
#include "history_records.h"
#include "window_fixture.h"

class HistoryWindowTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  THistoryWindow* Open() {
    auto* item = f.window->findChild<QAction*>("MMFileHistory");
    if (!item) return nullptr;
    item->trigger();
    return f.window->HistoryWindow();
  }

  // Stores the records as one download in this test's history.
  static bool Fill(const QList<QByteArray>& records) {
    History::THistoryStore store;
    History::TDownload download;
    download.taken = QDateTime::currentDateTimeUtc();
    download.port = "COM1";
    History::TStoreCounts counts;
    return store.Open(History::FileLocation(History::DefaultFile())) &&
           store.StoreDownload(download, records, &counts);
  }

  static QDateTime At(int minutes) {
    return QDateTime(QDate(2024, 3, 11), QTime(8, 0), Qt::UTC).addSecs(60 * minutes);
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() {
    f.simulator().SetObserver(nullptr);
    f.TearDown();
  }

  void ReadingShowsNarrowsAndCharts() {
    f.Press("ReadArchive");
    QVERIFY(f.window->Archive->HistoryKeeper().WaitIdle(20000));
    THistoryWindow* w = Open();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->isWindow());
    QCOMPARE(w->windowTitle(), QStringLiteral("История архива"));
    QVERIFY(w->HistoryMessage->isHidden());

    // The whole history's period: every record with a time.
    History::TFilter dated;
    dated.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    qint64 expected = 0;
    QVERIFY(w->Store()->Count(dated, &expected));
    QVERIFY(expected > 100);
    QCOMPARE(qint64(w->Model->rowCount()), expected);
    QCOMPARE(w->HistoryTable->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Объект"));
    QVERIFY(w->Charts[0]->PointCount() > 0);
    QVERIFY(w->DownloadsTable->rowCount() == 1);
    QCOMPARE(w->DownloadsTable->item(0, 4)->text(), QStringLiteral("1024"));

    // An object chosen and Enter pressed in its list: only its records.
    QVERIFY(w->ObjectFilter->count() > 2);
    QCOMPARE(w->ObjectFilter->itemText(0), QStringLiteral("Все"));
    w->ObjectFilter->setCurrentIndex(1);
    const QString object = w->ObjectFilter->currentText();
    w->ObjectFilter->setFocus();
    QTest::keyClick(w->ObjectFilter, Qt::Key_Return);
    QCOMPARE(w->Model->Filter().object, object);
    const int narrowed = w->Model->rowCount();
    QVERIFY(narrowed > 0 && narrowed < expected);
    for (int row : {0, narrowed - 1})
      QCOMPARE(w->Model->index(row, 2).data().toString(), object);
  }

  void StatisticsAndCsvOfAKnownSet() {
    // 10, 20, 30 a minute apart, then 40 eight minutes later: one gap
    // longer than the period of one minute (the instrument's is not known).
    QVERIFY(Fill({HistoryRecord(At(0), 10), HistoryRecord(At(1), 20), HistoryRecord(At(2), 30),
                  HistoryRecord(At(10), 40), HistoryRecord(At(11), 99, "OVEN-2")}));
    THistoryWindow* w = Open();
    QVERIFY(w);
    QCOMPARE(w->PeriodFrom->date(), QDate(2024, 3, 11));
    QCOMPARE(w->PeriodTo->date(), QDate(2024, 3, 11));
    w->ObjectFilter->setCurrentIndex(w->ObjectFilter->findText("OVEN-1"));
    w->ApplyFilterClick();
    QCOMPARE(w->Model->rowCount(), 4);
    const QStringList ch1 = {"4", "10.0000", "40.0000", "25.0000", "1 (самый долгий — 8 мин)"};
    for (int r = 0; r < 5; ++r) QCOMPARE(w->StatisticsFields[0][r]->text(), ch1[r]);
    QCOMPARE(w->StatisticsFields[1][0]->text(), QStringLiteral("0"));
    QCOMPARE(w->StatisticsFields[1][1]->text(), QStringLiteral("—"));
    QVERIFY(w->PeriodNote->text().contains(QStringLiteral("1 мин")));
    // The chart's columns reach from the least value to the greatest;
    // channel 2, off in every record, has none.
    QVERIFY(w->Charts[0]->PointCount() >= 2);
    double least = 1e9, most = -1e9;
    for (int i = 0; i < w->Charts[0]->PointCount(); ++i) {
      least = std::min(least, w->Charts[0]->Point(i).y());
      most = std::max(most, w->Charts[0]->Point(i).y());
    }
    QCOMPARE(least, 10.0);
    QCOMPARE(most, 40.0);
    QCOMPARE(w->Charts[1]->PointCount(), 0);

    const QString path = f.program().path() + "/shown.csv";
    f.dialogs.QueueFileName(path);
    w->ExportCsv->click();
    QCOMPARE(f.dialogs.FileDialogs().size(), 1);
    QVERIFY(f.Boxes().isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 4 + 1);  // the header, four records, the last line break
    QCOMPARE(lines[0] + '\n', CsvLine(ArchiveCsvHeader()));
    QVERIFY2(lines[1].contains("2024-03-11T08:00:00") && lines[1].contains("10.0000"), lines[1].constData());
    QVERIFY2(lines[4].contains("2024-03-11T08:10:00") && lines[4].contains("40.0000"), lines[4].constData());
    for (int i = 1; i <= 4; ++i) QVERIFY(lines[i].contains("OVEN-1"));
    QCOMPARE(f.dialogs.FileDialogs()[0].options.fileName, QStringLiteral("История архива 11.03.2024–11.03.2024.csv"));

    // A file that cannot be written is named, with the reason.
    const QString nowhere = f.program().path() + "/no such folder/shown.csv";
    f.dialogs.QueueFileName(nowhere);
    w->ExportCsv->click();
    QCOMPARE(f.dialogs.Messages().size(), 1);
    QCOMPARE(f.dialogs.Messages()[0].title, QStringLiteral("ОШИБКА"));
    QVERIFY2(f.dialogs.Messages()[0].text.startsWith(QStringLiteral("Не удалось сохранить записи в файл\r") +
                                                     QDir::toNativeSeparators(nowhere) + "\r"),
             qPrintable(f.dialogs.Messages()[0].text));
  }

  void HistoryThatCannotBeOpened() {
    QVERIFY(QDir().mkpath(QFileInfo(History::DefaultFile()).absolutePath()));
    QFile foreign(History::DefaultFile());
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("a spreadsheet, say\n");
    foreign.close();
    THistoryWindow* w = Open();
    QVERIFY(w);
    QVERIFY(!w->HistoryMessage->isHidden());
    QVERIFY2(w->HistoryMessage->text().startsWith(QStringLiteral("История архива недоступна: ")),
             qPrintable(w->HistoryMessage->text()));
    QVERIFY(!w->ApplyFilter->isEnabled());
    QVERIFY(!w->ExportCsv->isEnabled());
    QCOMPARE(w->Model->rowCount(), 0);
    QVERIFY(f.Boxes().isEmpty());
  }

  // A history on a read-only share (or another user's) is shown as any:
  // the window only reads it.
  void HistoryOnAReadOnlyShare() {
    QVERIFY(Fill({HistoryRecord(At(0), 10), HistoryRecord(At(1), 20), HistoryRecord(At(2), 30)}));
    const std::string folder = QFileInfo(History::DefaultFile()).absolutePath().toStdString();
    const TReadOnlyMount mount(folder, folder);
    if (!mount.Mounted()) QSKIP(qPrintable(QStringLiteral("no read-only mount here: %1").arg(QString::fromStdString(mount.Why()))));
    THistoryWindow* w = Open();
    QVERIFY(w);
    QVERIFY2(w->HistoryMessage->isHidden(), qPrintable(w->HistoryMessage->text()));
    QVERIFY(w->ApplyFilter->isEnabled());
    QCOMPARE(w->Model->rowCount(), 3);
    QVERIFY(w->Model->index(2, 5).data().toString().startsWith(QStringLiteral("30.0000")));
    w->close();
  }

  // Every control a user reaches has a name a screen reader says; Tab goes
  // through the selection to the table in reading order.
  void NamesAndKeyboard() {
    THistoryWindow* w = Open();
    QVERIFY(w);
    QStringList unnamed;
    int checked = 0;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* root) {
      if (root->role() == QAccessible::ComboBox) return;
      for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        const QAccessible::State state = child->state();
        const QAccessible::Role role = child->role();
        const bool item = role == QAccessible::Cell || role == QAccessible::Row || role == QAccessible::RowHeader ||
                          role == QAccessible::ColumnHeader || role == QAccessible::StaticText;
        auto* widget = qobject_cast<QWidget*>(child->object());
        const bool control =
            state.focusable && !state.invisible && !state.disabled && !item && !(widget && widget->focusProxy());
        checked += control ? 1 : 0;
        if (control && child->text(QAccessible::Name).trimmed().isEmpty())
          unnamed << (child->object() ? child->object()->objectName() + "/" +
                                            child->object()->metaObject()->className()
                                      : QStringLiteral("?"));
        walk(child);
      }
    };
    walk(QAccessible::queryAccessibleInterface(w));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QVERIFY(checked >= 10);

    QList<QWidget*> order;
    QWidget* at = w->PeriodFrom;
    for (int i = 0; i < 40 && order.size() < 6; ++i) {
      if (at == w->PeriodFrom || at == w->PeriodTo || at == w->ObjectFilter || at == w->InstrumentFilter ||
          at == w->ApplyFilter || at == w->HistoryTable)
        if (!order.contains(at)) order << at;
      at = at->nextInFocusChain();
    }
    QCOMPARE(order, QList<QWidget*>({w->PeriodFrom, w->PeriodTo, w->ObjectFilter, w->InstrumentFilter,
                                     w->ApplyFilter, w->HistoryTable}));
  }

  void ModelFetchesOnlyWhatIsShown() {
    QList<QByteArray> records;
    records.reserve(100000);
    for (int i = 0; i < 100000; ++i) records << HistoryRecord(At(0).addSecs(i), float(i % 1000));
    QVERIFY(Fill(records));
    History::THistoryStore store;
    QVERIFY(store.Open(History::FileLocation(History::DefaultFile())));
    THistoryModel model;
    QVERIFY(model.SetSelection(&store, {}));
    QCOMPARE(model.rowCount(), 100000);
    QCOMPARE(model.Fetches(), 0);
    for (int row = 0; row < 40; ++row)
      for (int c = 0; c < Archive::kColumns; ++c) QVERIFY(model.index(row, c).data().isValid());
    QCOMPARE(model.Fetches(), 1);
    QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("08:00:00"));
    // Far down: one page more, the first still kept.
    QCOMPARE(model.index(99999, 4).data().toString(), At(0).addSecs(99999).time().toString("hh:mm:ss"));
    QCOMPARE(model.Fetches(), 2);
    QVERIFY(model.index(1, 0).data().isValid());
    QCOMPARE(model.Fetches(), 2);
    // Scrolled on past the first page: the next one follows its last row.
    for (int row = 198; row < 203; ++row)
      QCOMPARE(model.index(row, 4).data().toString(), At(0).addSecs(row).time().toString("hh:mm:ss"));
    QCOMPARE(model.Fetches(), 3);
  }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
