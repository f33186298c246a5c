// The table `Measurements` as a model: three columns (row number, channel 1,
// channel 2) of texts. It speaks in the grid's terms, where row 0 is the
// header row and data rows are numbered from 1, so RowCount() is the data
// rows plus one; Qt's model rows are the data rows from 0.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

class TMeasurementsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 3;
  // The most data rows a table holds (over 100 days of one row a second).
  static constexpr int kMaxDataRows = 10'000'000;
  using TRow = std::array<QString, kColumns>;

  explicit TMeasurementsModel(QObject* parent = nullptr);

  // Header row included; at least 1. Rows that come are empty.
  int RowCount() const { return static_cast<int>(rows_.size()) + 1; }
  void SetRowCount(int count);
  // Data rows from 1; cells outside the table read empty and are not set.
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  // Replaces all data rows at once.
  void Assign(std::vector<TRow> rows);

  QString Header(int column) const;
  void SetHeader(int column, const QString& text);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TRow> rows_;
  std::array<QString, kColumns> headers_;
};
