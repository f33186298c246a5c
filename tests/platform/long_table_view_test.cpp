// SPDX-License-Identifier: GPL-3.0-or-later
// The long table view: a window of a source of millions of rows that
// scrolls, follows the current row, takes the keys and the source's changes
// as a plain table would, while the view itself holds only the rows shown.
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "long_table_view.h"

namespace {

// Rows that cost nothing to hold: cell (r, c) reads "r:c"; a row may be
// given a text of its own.
class TCountedRows : public QAbstractTableModel {
 public:
  explicit TCountedRows(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (index.row() == marked_) return mark_;
    return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
  }
  void Append(int count) {
    beginInsertRows(QModelIndex(), rows_, rows_ + count - 1);
    rows_ += count;
    endInsertRows();
  }
  void RemoveFrom(int first) {
    beginRemoveRows(QModelIndex(), first, rows_ - 1);
    rows_ = first;
    endRemoveRows();
  }
  void Mark(int row, const QString& text) {
    marked_ = row;
    mark_ = text;
    emit dataChanged(index(row, 0), index(row, 1));
  }
  void ResetTo(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }

 private:
  int rows_;
  int marked_ = -1;
  QString mark_;
};

constexpr int kRowHeight = 20;

class LongTableViewTest : public QObject {
  Q_OBJECT

  // A table ten rows high (and a bit) over `rows` rows.
  struct TTable {
    explicit TTable(int rows) : source(rows) {
      view.verticalHeader()->setMinimumSectionSize(kRowHeight);
      view.verticalHeader()->setDefaultSectionSize(kRowHeight);
      view.setSelectionBehavior(QAbstractItemView::SelectRows);
      view.setSelectionMode(QAbstractItemView::SingleSelection);
      view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      view.setModel(&source);
      view.resize(300, 300);
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      const int around = view.height() - view.viewport()->height();
      view.resize(300, around + 10 * kRowHeight + 7);
      QApplication::processEvents();
    }
    // The text in column 0 of the row drawn at the bottom edge, fully shown.
    QString BottomText() const {
      const QModelIndex index = view.indexAt(QPoint(5, view.FullRows() * kRowHeight - kRowHeight / 2));
      return index.data().toString();
    }
    QString CurrentText() const { return view.currentIndex().data().toString(); }

    TCountedRows source;
    TLongTableView view;
  };

 private slots:
  // A million rows: the view holds the rows that fit, the scroll bar runs
  // over all of them, and the last row can be made current and seen.
  void HoldsOnlyTheRowsShown() {
    TTable t(1'000'000);
    const int full = t.view.FullRows();
    QVERIFY(full >= 5);
    QVERIFY(t.view.model()->rowCount() <= full + 1);
    QVERIFY(t.view.verticalHeader()->count() <= full + 1);
    QCOMPARE(t.view.verticalScrollBar()->maximum(), 1'000'000 - full);
    QCOMPARE(t.view.verticalScrollBar()->pageStep(), full);

    t.view.SetCurrentRow(999'999);
    QCOMPARE(t.view.CurrentRow(), 999'999);
    QCOMPARE(t.view.FirstShownRow(), 1'000'000 - full);
    QCOMPARE(t.view.verticalScrollBar()->value(), 1'000'000 - full);
    QCOMPARE(t.BottomText(), QStringLiteral("999999:0"));
    QCOMPARE(t.CurrentText(), QStringLiteral("999999:0"));
    QVERIFY(t.view.selectionModel()->isRowSelected(t.view.currentIndex().row()));
    // Rows outside the source change nothing.
    t.view.SetCurrentRow(1'000'000);
    t.view.SetCurrentRow(-1);
    QCOMPARE(t.view.CurrentRow(), 999'999);
  }

  // A growing table followed row by row: the newest row at the bottom and
  // current, the window moving a row at a time.
  void FollowsTheNewestRow() {
    TTable t(3);
    t.view.SetCurrentRow(2);
    QCOMPARE(t.view.FirstShownRow(), 0);
    for (int i = 0; i < 100; ++i) {
      t.source.Append(1);
      t.view.SetCurrentRow(t.source.rowCount() - 1);
    }
    QCOMPARE(t.view.CurrentRow(), 102);
    QCOMPARE(t.CurrentText(), QStringLiteral("102:0"));
    QCOMPARE(t.BottomText(), QStringLiteral("102:0"));
    QCOMPARE(t.view.verticalScrollBar()->maximum(), 103 - t.view.FullRows());
    // Rows added beyond the window while the operator looks higher up do
    // not move what is shown.
    t.view.verticalScrollBar()->setValue(10);
    t.source.Append(5);
    QCOMPARE(t.view.FirstShownRow(), 10);
    QCOMPARE(t.view.model()->index(0, 0).data().toString(), QStringLiteral("10:0"));
    QCOMPARE(t.view.verticalScrollBar()->maximum(), 108 - t.view.FullRows());
  }

  // The scroll bar (and the wheel, which moves it) shows other rows; the
  // current row stays the same row, selected whenever it is in view.
  void ScrollingKeepsTheCurrentRow() {
    TTable t(1000);
    t.view.SetCurrentRow(3);
    t.view.verticalScrollBar()->setValue(500);
    QCOMPARE(t.view.FirstShownRow(), 500);
    QCOMPARE(t.view.model()->index(0, 1).data().toString(), QStringLiteral("500:1"));
    QCOMPARE(t.view.CurrentRow(), 3);
    QVERIFY(!t.view.selectionModel()->hasSelection());
    QWheelEvent wheel(QPointF(10, 10), t.view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.view.viewport(), &wheel);
    QVERIFY(t.view.FirstShownRow() < 500);
    t.view.verticalScrollBar()->setValue(0);
    QCOMPARE(t.CurrentText(), QStringLiteral("3:0"));
    QVERIFY(t.view.selectionModel()->isRowSelected(3));
    // A click makes the row under it current.
    const QRect cell = t.view.visualRect(t.view.model()->index(5, 0));
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(t.view.CurrentRow(), 5);
  }

  // The keys move the current row through the whole source.
  void KeysMoveThroughAllRows_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::newRow("down past the bottom") << 9 << int(Qt::Key_Down) << 0 << 10;
    QTest::newRow("up past the top") << 500 << int(Qt::Key_Up) << 0 << 499;
    QTest::newRow("up at the first row") << 0 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("down at the last row") << 999 << int(Qt::Key_Down) << 0 << 999;
    QTest::newRow("page down") << 500 << int(Qt::Key_PageDown) << 0 << 510;
    QTest::newRow("page up near the top") << 4 << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("ctrl+end") << 0 << int(Qt::Key_End) << int(Qt::ControlModifier) << 999;
    QTest::newRow("ctrl+home") << 700 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 0;
  }
  void KeysMoveThroughAllRows() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    TTable t(1000);
    QCOMPARE(t.view.FullRows(), 10);
    t.view.SetCurrentRow(from);
    t.view.setFocus();
    QTest::keyClick(&t.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(t.view.CurrentRow(), to);
    QCOMPARE(t.CurrentText(), QStringLiteral("%1:0").arg(to));
    QVERIFY(t.view.FirstShownRow() <= to && to < t.view.FirstShownRow() + t.view.FullRows());
  }

  // The source's changes: a shown row's new text, rows removed under the
  // current row, a reset, a shorter table.
  void FollowsTheSourcesChanges() {
    TTable t(1000);
    t.view.SetCurrentRow(995);
    const int shown = t.view.FirstShownRow();
    QSignalSpy changed(t.view.model(), &QAbstractItemModel::dataChanged);
    t.source.Mark(990, QStringLiteral("новое"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 990 - shown);
    QCOMPARE(t.view.model()->index(990 - shown, 0).data().toString(), QStringLiteral("новое"));
    changed.clear();
    t.source.Mark(3, QStringLiteral("не видно"));
    QCOMPARE(changed.count(), 0);

    // Shrunk below the window: it moves up, the removed current row goes.
    t.source.RemoveFrom(500);
    QCOMPARE(t.view.CurrentRow(), -1);
    QCOMPARE(t.view.FirstShownRow(), 500 - t.view.FullRows());
    QCOMPARE(t.BottomText(), QStringLiteral("499:0"));
    QCOMPARE(t.view.verticalScrollBar()->maximum(), 500 - t.view.FullRows());
    t.source.RemoveFrom(4);
    QCOMPARE(t.view.FirstShownRow(), 0);
    QCOMPARE(t.view.model()->rowCount(), 4);

    t.source.ResetTo(50);
    t.view.SetCurrentRow(40);
    QCOMPARE(t.CurrentText(), QStringLiteral("40:0"));
    t.source.ResetTo(20);
    QCOMPARE(t.view.CurrentRow(), -1);
    QCOMPARE(t.view.FirstShownRow(), 0);
    QCOMPARE(t.view.model()->rowCount(), std::min(20, t.view.FullRows() + 1));

    // A shorter view holds fewer rows and scrolls further.
    t.view.resize(t.view.width(), t.view.height() - 5 * kRowHeight);
    QApplication::processEvents();
    QCOMPARE(t.view.FullRows(), 5);
    QCOMPARE(t.view.model()->rowCount(), 6);
    QCOMPARE(t.view.verticalScrollBar()->maximum(), 15);
  }

  // A page frees its model before its view: the view draws on, empty.
  void TheSourceMayGoFirst() {
    TLongTableView view;
    auto* source = new TCountedRows(100);
    view.setModel(source);
    view.resize(200, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    delete source;
    view.repaint();
    QVERIFY(!view.model()->index(0, 0).data().isValid());
    QCOMPARE(view.Source(), nullptr);
  }
};

}  // namespace

QTEST_MAIN(LongTableViewTest)
#include "long_table_view_test.moc"
