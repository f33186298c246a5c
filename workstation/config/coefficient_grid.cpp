// SPDX-License-Identifier: GPL-3.0-or-later
#include "coefficient_grid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>

namespace {

// Typing admits what a number can be written with; "," becomes ".". Whether
// the whole text is a number is judged when the coefficients are written.
class TNumberCharsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Typing is filtered here. A comma is rewritten to a point in place, so the editor shows the
  // point. The text is Acceptable only while every character is an ASCII digit, '.', '+', '-', 'e'
  // or 'E'. An empty text passes too.
  State validate(QString& input, int&) const override {
    input.replace(QLatin1Char(','), QLatin1Char('.'));
    for (const QChar c : input) {
      const bool allowed = c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
                           c == QLatin1Char('e') || c == QLatin1Char('E');
      // isDigit also admits digits from other scripts; the limit of 127 keeps only ASCII
      // characters.
      if (!allowed || c.unicode() > 127) return Invalid;
    }
    return Acceptable;
  }
};

// This delegate is set on the value column only, so key cells keep the default editor.
class TValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      line->setValidator(new TNumberCharsValidator(line));
      // The screen-reader name carries the row index, counted from 0.
      line->setAccessibleName(QStringLiteral("Коэффициент %1").arg(index.row()));
    }
    return editor;
  }
};

}  // namespace

TCoefficientGrid::TCoefficientGrid(QWidget* parent) : QTableWidget(0, 2, parent) {
  setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Коэффициент полинома")});
  setToolTip(QStringLiteral("Значения коэффициентов полинома"));
  // A table gives screen readers its description, not its hint.
  setAccessibleDescription(toolTip());
  verticalHeader()->hide();
  // Each row is the font height plus 8 pixels. FitHeight sums these heights.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  horizontalHeader()->setHighlightSections(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setItemDelegateForColumn(1, new TValueDelegate(this));
  setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Only value edits are reported; key cells are not editable.
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 1) emit StringsChanged();
  });
  FitHeight();
}

// A row without a key item gives -1. A key text that is not a number gives 0 through toInt.
int TCoefficientGrid::Key(int row) const {
  const QTableWidgetItem* it = item(row, 0);
  return it ? it->text().toInt() : -1;
}

QString TCoefficientGrid::Value(int row) const {
  const QTableWidgetItem* it = item(row, 1);
  return it ? it->text() : QString();
}

void TCoefficientGrid::SetValue(int row, const QString& value) {
  if (QTableWidgetItem* it = item(row, 1)) it->setText(value);
}

// This is a linear search from the top, so with duplicate keys the first row wins.
int TCoefficientGrid::FindKey(int key) const {
  for (int row = 0; row < rowCount(); ++row)
    if (Key(row) == key) return row;
  return -1;
}

void TCoefficientGrid::AppendRow(int key, const QString& value) {
  const int row = rowCount();
  {
    // The blocker silences the table's own signals while the row is built. The only StringsChanged
    // for an append is then the one emitted below, after the height is refitted.
    const QSignalBlocker blocker(this);
    insertRow(row);
    auto* keyItem = new QTableWidgetItem(QString::number(key));
    // With only ItemIsEnabled, the key cell can be neither selected nor edited.
    keyItem->setFlags(Qt::ItemIsEnabled);
    keyItem->setTextAlignment(Qt::AlignCenter);
    setItem(row, 0, keyItem);
    setItem(row, 1, new QTableWidgetItem(value));
  }
  FitHeight();
  emit StringsChanged();
}

void TCoefficientGrid::RemoveLastRow() {
  // An empty table is left as it is and emits nothing.
  if (rowCount() == 0) return;
  removeRow(rowCount() - 1);
  FitHeight();
  emit StringsChanged();
}

QSize TCoefficientGrid::sizeHint() const {
  // Room for the widest value the reading shows ("-0.100000001490116").
  const int width = fontMetrics().horizontalAdvance(QStringLiteral("№ -0.000100000004749745")) + 32;
  // The height is the current fixed height set by FitHeight, so the hint grows and shrinks with
  // the rows.
  return {width, height()};
}

QSize TCoefficientGrid::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("№ 0.100000001490116")) + 24, height()};
}

// The height is two frame widths, plus the header, plus every row. For example, a frame of 1, a
// header of 24 and three rows of 26 give 2 + 24 + 78 = 104. With both scroll bars off, this fixed
// height is what lets the page scroll instead of the table.
void TCoefficientGrid::FitHeight() {
  int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height();
  for (int row = 0; row < rowCount(); ++row) height += rowHeight(row);
  setFixedHeight(height);
  updateGeometry();
}
