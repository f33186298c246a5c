// SPDX-License-Identifier: GPL-3.0-or-later
// Tables as models in the terms of a string grid: row 0 is the header row
// and data rows are numbered from 1, so RowCount() is the data rows plus
// one; Qt's model rows are the data rows from 0.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

// What every such table shares: its columns and their headers, its row
// count, and what Qt reads of it. How the cells are kept is the derived
// class's: it reads them (Cell) and keeps as many rows as asked (KeepRows).
class TGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The most data rows a table holds (over 100 days of one row a second).
  static constexpr int kMaxDataRows = 10'000'000;

  int Columns() const { return columns_; }
  // Header row included; at least 1. Rows that come are empty.
  int RowCount() const { return rows_ + 1; }
  void SetRowCount(int count);
  // Data rows from 1; cells outside the table read empty.
  virtual QString Cell(int column, int row) const = 0;

  QString Header(int column) const;
  void SetHeader(int column, const QString& text);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  TGridModel(int columns, Qt::Alignment alignment, QObject* parent);

  // Keeps the cells of `rows` data rows (DataRows() still the old count);
  // rows that come are empty.
  virtual void KeepRows(int rows) = 0;
  int DataRows() const { return rows_; }
  bool Holds(int column, int row) const { return column >= 0 && column < columns_ && row >= 1 && row <= rows_; }
  // Replaces all rows inside one reset of the model: the cells of the old
  // rows go, `rows` empty rows come, and `fill` sets their cells.
  template <typename F>
  void Replace(int rows, F fill) {
    beginResetModel();
    KeepRows(0);
    rows_ = 0;
    KeepRows(rows);
    rows_ = rows;
    fill();
    endResetModel();
  }
  // Cells `firstColumn`..`lastColumn` of data row `row` changed.
  void Changed(int row, int firstColumn, int lastColumn);

 private:
  int columns_;
  Qt::Alignment alignment_;
  int rows_ = 0;
  std::vector<QString> headers_;
};

// A table of texts. The cells of all rows lie in one block, so a table of a
// hundred thousand rows grows at the cost of its texts alone.
class TStringGridModel : public TGridModel {
  Q_OBJECT

 public:
  TStringGridModel(int columns, Qt::Alignment alignment, QObject* parent = nullptr);

  QString Cell(int column, int row) const override;
  // Cells outside the table are not set.
  void SetCell(int column, int row, const QString& text);
  // Sets a whole data row (missing cells empty) with one change notice.
  void SetRow(int row, const QStringList& cells);
  // Replaces all data rows at once: `cells` holds them row after row, a
  // multiple of the columns.
  void Assign(std::vector<QString> cells);

 protected:
  void KeepRows(int rows) override;

 private:
  QString& At(int column, int row) {
    return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(Columns()) +
                  static_cast<std::size_t>(column)];
  }

  std::vector<QString> cells_;
};
