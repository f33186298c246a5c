// SPDX-License-Identifier: GPL-3.0-or-later
// The table `Measurements` as a model: three columns (row number, channel 1,
// channel 2), numbers lined up on the right where their digits compare, in
// the terms of a string grid (TGridModel).
//
// A run of a week holds millions of rows, so the cells are kept as numbers
// and their texts made when they are read: the row number as a whole
// number, a channel's value in ten-thousandths (its text ReadingText), the
// gap "---.---", or nothing. A text that is none of these (a file may hold
// any) is kept as it came. Rows lie in blocks of a fixed size, so a row is
// added at the same cost however long the table.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/string_grid_model.h"

class TMeasurementsModel : public TGridModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 3;

  explicit TMeasurementsModel(QObject* parent = nullptr);
  ~TMeasurementsModel() override;

  QString Cell(int column, int row) const override;
  // Cells outside the table are not set.
  void SetCell(int column, int row, const QString& text);
  // Sets a whole data row (missing cells empty) with one change notice.
  void SetRow(int row, const QStringList& cells);
  // Replaces all data rows at once: `cells` holds them row after row, a
  // multiple of the columns.
  void Assign(std::vector<QString> cells);

  // A channel's cell (column 1 or 2) as a value in ten-thousandths, or the
  // gap (nullopt): what Cell gives is ReadingText of it, or "---.---".
  void SetReading(int column, int row, std::optional<qint64> units);
  // The row number cell of `row`: its number.
  void SetRowNumber(int row);

  // The limits judging a channel's column (1 or 2): a value beyond them is
  // shown red with a sign after it (▲ above, ▼ below), never by colour
  // alone; Cell keeps the value's own text.
  void SetLimits(int column, std::optional<double> low, std::optional<double> high);
  QVariant data(const QModelIndex& index, int role) const override;

 protected:
  void KeepRows(int rows) override;

 private:
  // A cell: a number, or one of the codes below.
  using TCode = int32_t;
  static constexpr TCode kEmpty = INT32_MIN;
  static constexpr TCode kGap = INT32_MIN + 1;
  static constexpr TCode kText = INT32_MIN + 2;  // the text is in texts_
  static constexpr TCode kLeastNumber = INT32_MIN + 3;

  static constexpr int kBlockBits = 16;
  static constexpr int kBlockRows = 1 << kBlockBits;
  using TBlock = std::array<TCode, static_cast<std::size_t>(kBlockRows) * kColumns>;

  TCode& At(int column, int row);
  TCode At(int column, int row) const;
  static qint64 Key(int column, int row) { return static_cast<qint64>(row) * kColumns + column; }
  // The code of a text in `column`; kText when only the text itself keeps it.
  static TCode Encode(int column, const QString& text);
  // Stores `text` in a cell; true when the cell changed.
  bool Store(int column, int row, const QString& text);
  bool StoreCode(int column, int row, TCode code);

  // The value of a number cell beyond its column's limits: +1 above, -1 below, 0 inside.
  int Beyond(int column, int row) const;

  std::vector<std::unique_ptr<TBlock>> blocks_;
  std::array<std::pair<std::optional<double>, std::optional<double>>, kColumns> limits_{};
  QHash<qint64, QString> texts_;
};
