// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurements_model.h"

#include <QColor>

#include <algorithm>

#include "instrument/measurement_numbers.h"
#include "measurement_page.h"

namespace {

// Ten-thousandths from a text of the form ReadingText makes ("-12.5",
// "20", "0.0001"); nullopt for anything else or what no cell code holds.
std::optional<qint64> ParseUnits(const QString& text) {
  // Reads an optional minus, up to ten whole digits, then an optional point with one to four more
  // digits, and rejects anything else. The check for a code below 128 keeps out digits of other
  // scripts, which isDigit also accepts.
  qsizetype i = 0;
  const bool negative = text.startsWith(QLatin1Char('-'));
  if (negative) ++i;
  qint64 whole = 0;
  int digits = 0;
  for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i, ++digits) {
    // At most ten whole digits keeps whole * 10000 far inside qint64, so the sum below cannot
    // overflow.
    if (digits >= 10) return std::nullopt;
    whole = whole * 10 + (text.at(i).unicode() - '0');
  }
  if (digits == 0) return std::nullopt;
  qint64 fraction = 0;
  if (i < text.size() && text.at(i) == QLatin1Char('.')) {
    ++i;
    int places = 0;
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i, ++places) {
      // A fifth decimal place would need rounding to fit ten-thousandths, so such a text is
      // refused rather than changed.
      if (places >= 4) return std::nullopt;
      fraction = fraction * 10 + (text.at(i).unicode() - '0');
    }
    if (places == 0) return std::nullopt;
    // Scales the fraction to four places. For example "12.5" gives whole 12, fraction 5 and places
    // 1, so fraction becomes 5000 and the result is 125000.
    for (int p = places; p < 4; ++p) fraction *= 10;
  }
  // Anything left after the digits, such as "1.5V", makes the text unreadable as a number.
  if (i != text.size()) return std::nullopt;
  const qint64 magnitude = whole * 10000 + fraction;
  return negative ? -magnitude : magnitude;
}

}  // namespace

TMeasurementsModel::TMeasurementsModel(QObject* parent)
    : TGridModel(kColumns, Qt::AlignRight | Qt::AlignVCenter, parent) {}

TMeasurementsModel::~TMeasurementsModel() = default;

TMeasurementsModel::TCode& TMeasurementsModel::At(int column, int row) {
  // Data rows start at 1. The high bits of r pick the block and the low bits pick the row inside
  // it; row 65537 gives r = 65536, which is block 1, offset 0.
  const int r = row - 1;
  return (*blocks_[static_cast<std::size_t>(r >> kBlockBits)])[static_cast<std::size_t>(r & (kBlockRows - 1)) * kColumns +
                                                               static_cast<std::size_t>(column)];
}

TMeasurementsModel::TCode TMeasurementsModel::At(int column, int row) const {
  const int r = row - 1;
  return (*blocks_[static_cast<std::size_t>(r >> kBlockBits)])[static_cast<std::size_t>(r & (kBlockRows - 1)) * kColumns +
                                                               static_cast<std::size_t>(column)];
}

TMeasurementsModel::TCode TMeasurementsModel::Encode(int column, const QString& text) {
  if (text.isEmpty()) return kEmpty;
  if (column == 0) {
    bool ok = false;
    const int number = text.toInt(&ok);
    // A number is coded only if it prints back as the same text. "007" reads as 7 but prints "7",
    // so it stays as text and Cell returns it unchanged. The lower bound keeps numbers from
    // colliding with the special codes.
    return ok && number >= kLeastNumber && QString::number(number) == text ? number : kText;
  }
  if (text == TMeasurementPage::kGapText) return kGap;
  const std::optional<qint64> units = ParseUnits(text);
  // The same round-trip rule applies here: a value is coded only if ReadingText gives back exactly
  // this text and it fits in the code range. Any other text is kept verbatim.
  if (!units || *units < kLeastNumber || *units > INT32_MAX || ReadingText(*units) != text) return kText;
  return static_cast<TCode>(*units);
}

// Key rises with the row, so every key from Key(0, rows + 1) upward belongs to a row that is being
// dropped.
void TMeasurementsModel::KeepRows(int rows) {
  // Texts of rows that go are dropped with them.
  if (rows < DataRows() && !texts_.isEmpty())
    for (auto it = texts_.begin(); it != texts_.end();) it = it.key() >= Key(0, rows + 1) ? texts_.erase(it) : std::next(it);
  // This is a ceiling division; 65537 rows need two blocks.
  const std::size_t blocks = (static_cast<std::size_t>(rows) + kBlockRows - 1) / kBlockRows;
  if (blocks < blocks_.size()) blocks_.resize(blocks);
  while (blocks_.size() < blocks) blocks_.push_back(std::make_unique<TBlock>());
  // New blocks are zero-filled, and zero is the code for the value 0.0000, so each added row must
  // be set to kEmpty explicitly.
  for (int row = DataRows() + 1; row <= rows; ++row)
    for (int c = 0; c < kColumns; ++c) At(c, row) = kEmpty;
}

void TMeasurementsModel::SetLimits(int column, std::optional<double> low, std::optional<double> high) {
  if (column < 1 || column >= kColumns) return;
  limits_[std::size_t(column)] = {low, high};
  // The whole column is repainted because any of its cells may cross the new limits.
  if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int TMeasurementsModel::Beyond(int column, int row) const {
  if (column < 1 || column >= kColumns || !Holds(column, row)) return 0;
  const auto& [low, high] = limits_[std::size_t(column)];
  const TCode code = At(column, row);
  // Every special code lies below kLeastNumber, so empty cells, gaps and kept texts are never
  // judged.
  if ((!low && !high) || code < kLeastNumber) return 0;
  const double value = ReadingValue(code);
  if (high && value > *high) return 1;
  if (low && value < *low) return -1;
  return 0;
}

QVariant TMeasurementsModel::data(const QModelIndex& index, int role) const {
  // The view's row index is one less than the table row these helpers take.
  const int beyond = index.isValid() ? Beyond(index.column(), index.row() + 1) : 0;
  if (beyond != 0 && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
    return Cell(index.column(), index.row() + 1) + (beyond > 0 ? QStringLiteral(" ▲") : QStringLiteral(" ▼"));
  if (beyond != 0 && role == Qt::ForegroundRole) return QColor(0xb0, 0, 0);
  if (beyond != 0 && role == Qt::ToolTipRole)
    return beyond > 0 ? QStringLiteral("Выше верхней границы") : QStringLiteral("Ниже нижней границы");
  return TGridModel::data(index, role);
}

QString TMeasurementsModel::Cell(int column, int row) const {
  if (!Holds(column, row)) return {};
  const TCode code = At(column, row);
  switch (code) {
    case kEmpty: return {};
    case kGap: return TMeasurementPage::kGapText;
    case kText: return texts_.value(Key(column, row));
    default: break;
  }
  // In column 0 the code is the row number itself.
  return column == 0 ? QString::number(code) : ReadingText(code);
}

bool TMeasurementsModel::StoreCode(int column, int row, TCode code) {
  TCode& cell = At(column, row);
  if (cell == code) return false;
  // When a cell stops holding kText, its kept text is dropped so texts_ holds only live cells.
  if (cell == kText) texts_.remove(Key(column, row));
  cell = code;
  return true;
}

bool TMeasurementsModel::Store(int column, int row, const QString& text) {
  const TCode code = Encode(column, text);
  if (code != kText) return StoreCode(column, row, code);
  TCode& cell = At(column, row);
  // The lookup inserts an empty entry if none exists; the cell then becomes kText either way.
  QString& kept = texts_[Key(column, row)];
  if (cell == kText && kept == text) return false;
  cell = kText;
  kept = text;
  return true;
}

void TMeasurementsModel::SetCell(int column, int row, const QString& text) {
  if (!Holds(column, row)) return;
  if (Store(column, row, text)) Changed(row, column, column);
}

void TMeasurementsModel::SetReading(int column, int row, std::optional<qint64> units) {
  if (column < 1 || !Holds(column, row)) return;
  // A value outside the code range is stored as its text, so nothing is lost.
  const bool fits = !units || (*units >= kLeastNumber && *units <= INT32_MAX);
  const bool changed = fits ? StoreCode(column, row, units ? static_cast<TCode>(*units) : kGap)
                            : Store(column, row, ReadingText(*units));
  if (changed) Changed(row, column, column);
}

void TMeasurementsModel::SetRowNumber(int row) {
  if (!Holds(0, row)) return;
  if (StoreCode(0, row, row)) Changed(row, 0, 0);
}

void TMeasurementsModel::SetRow(int row, const QStringList& cells) {
  if (!Holds(0, row)) return;
  // Each cell is stored in turn, and then a single change notice covers the whole row.
  for (int c = 0; c < kColumns; ++c) Store(c, row, c < cells.size() ? cells[c] : QString());
  Changed(row, 0, kColumns - 1);
}

void TMeasurementsModel::Assign(std::vector<QString> cells) {
  // Integer division drops an incomplete last row, and the row count is capped at kMaxDataRows.
  const int rows = static_cast<int>(std::min(cells.size() / kColumns, static_cast<std::size_t>(kMaxDataRows)));
  Replace(rows, [&] {
    for (int row = 1; row <= rows; ++row)
      for (int c = 0; c < kColumns; ++c) {
        QString& text = cells[static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(c)];
        Store(c, row, text);
        // Each text is freed once it is coded, so the file's strings and the codes are not both
        // held in full.
        text = QString();  // the file's texts go as they are taken
      }
  });
}
