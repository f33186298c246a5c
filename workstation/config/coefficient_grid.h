// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficient list of a conversion polynomial: rows of a key (the
// coefficient's number 0, 1, ... degree, not editable) and a value (the
// coefficient as text with "." as the decimal separator, edited in place).
// The table is as tall as its rows, so the page around it scrolls instead of
// the table itself.
#pragma once

#include <QTableWidget>

class TCoefficientGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TCoefficientGrid(QWidget* parent = nullptr);

  int Rows() const { return rowCount(); }
  int Key(int row) const;
  QString Value(int row) const;
  void SetValue(int row, const QString& value);
  // The row whose key is `key`, or -1.
  int FindKey(int key) const;
  void AppendRow(int key, const QString& value);
  void RemoveLastRow();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A value was edited or set, or a row was added or removed.
  void StringsChanged();

 private:
  void FitHeight();
};
