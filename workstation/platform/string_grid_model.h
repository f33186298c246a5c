// A table of texts as a model, in the terms of a string grid: row 0 is the
// header row and data rows are numbered from 1, so RowCount() is the data
// rows plus one; Qt's model rows are the data rows from 0. The cells of all
// rows lie in one block, so a table of a hundred thousand rows grows at the
// cost of its texts alone.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

class TStringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The most data rows a table holds (over 100 days of one row a second).
  static constexpr int kMaxDataRows = 10'000'000;

  TStringGridModel(int columns, Qt::Alignment alignment, QObject* parent = nullptr);

  int Columns() const { return columns_; }
  // Header row included; at least 1. Rows that come are empty.
  int RowCount() const { return rows_ + 1; }
  void SetRowCount(int count);
  // Data rows from 1; cells outside the table read empty and are not set.
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  // Sets a whole data row (missing cells empty) with one change notice.
  void SetRow(int row, const QStringList& cells);
  // Replaces all data rows at once: `cells` holds them row after row, a
  // multiple of the columns.
  void Assign(std::vector<QString> cells);

  QString Header(int column) const;
  void SetHeader(int column, const QString& text);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString& At(int column, int row) {
    return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
  }

  int columns_;
  Qt::Alignment alignment_;
  int rows_ = 0;
  std::vector<QString> cells_;
  std::vector<QString> headers_;
};
