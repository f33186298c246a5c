// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsx_workbook.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>

#include "atomic_file.h"

namespace {

constexpr int kMaxRows = LXW_ROW_MAX;
constexpr int kMaxColumns = LXW_COL_MAX;
// A range that would cover more cells than this is refused rather than
// recorded cell by cell.
constexpr long long kMaxRangeCells = 4'000'000;

// A property as an operation gave it; `order` counts the operations of the
// workbook from 1 (0: never given).
template <class T>
struct TStamped {
  T value{};
  std::uint64_t order = 0;

  void Give(T v, std::uint64_t at) {
    value = v;
    order = at;
  }
  void Merge(const TStamped& other) {
    if (other.order > order) *this = other;
  }
};

// What the operations said of a column, a row or a cell.
struct TStyle {
  TStamped<THorizontalAlignment> horizontal;
  TStamped<TVerticalAlignment> vertical;
  TStamped<bool> bold;
  TStamped<double> size;
  TStamped<bool> borders;

  bool Empty() const {
    return horizontal.order == 0 && vertical.order == 0 && bold.order == 0 && size.order == 0 && borders.order == 0;
  }
  // Takes each property that `other` was given later.
  void Merge(const TStyle& other) {
    horizontal.Merge(other.horizontal);
    vertical.Merge(other.vertical);
    bold.Merge(other.bold);
    size.Merge(other.size);
    borders.Merge(other.borders);
  }
};

// The one format a cell, a row or a column ends up with.
struct TFormat {
  THorizontalAlignment horizontal = THorizontalAlignment::General;
  TVerticalAlignment vertical = TVerticalAlignment::Bottom;
  bool bold = false;
  double size = 0;  // 0: the standard font's size
  bool borders = false;

  auto operator<=>(const TFormat&) const = default;

  static TFormat Of(const TStyle& s) {
    TFormat f;
    if (s.horizontal.order != 0) f.horizontal = s.horizontal.value;
    if (s.vertical.order != 0) f.vertical = s.vertical.value;
    f.bold = s.bold.order != 0 && s.bold.value;
    if (s.size.order != 0) f.size = s.size.value;
    f.borders = s.borders.order != 0 && s.borders.value;
    return f;
  }
  bool Plain() const { return *this == TFormat{}; }
};

struct TColumn {
  TStamped<double> width;
  TStyle style;
};

struct TRow {
  TStamped<double> height;
  TStyle style;
};

struct TCell {
  QString text;
  TStyle style;
};

// The reason of a failed system call, as the operator reads it.
QString SystemReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("на диске нет места");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("папка не существует");
    case EISDIR: return QStringLiteral("это папка");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    default: break;
  }
  return QStringLiteral("системная ошибка %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
}

// The reason of a failed libxlsxwriter call.
QString WriterReason(lxw_error result) {
  switch (result) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("недостаточно памяти");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return QStringLiteral("ошибка записи файла (нет места на диске или нет доступа)");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return QStringLiteral("текст ячейки длиннее 32767 знаков");
    default: break;
  }
  return QStringLiteral("ошибка записи .xlsx: %1").arg(QString::fromUtf8(lxw_strerror(result)));
}

}  // namespace

// The file being written, under a hidden name beside the final one; removed
// unless it was moved into place.
class TXlsxWorkbook::TPartFile {
 public:
  TPartFile() = default;
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;
  ~TPartFile() {
    if (!path_.isEmpty()) QFile::remove(path_);
  }

  // Creates an empty file of a name no one else has; false with the
  // system's error number in `error`.
  bool Reserve(const QString& folder, const QString& name, int* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QString path = QStringLiteral("%1/.~%2.%3.part")
                               .arg(folder, name)
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
      const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        path_ = path;
        return true;
      }
      *error = errno;
      if (*error != EEXIST) return false;  // not a clash of names: the folder refuses
    }
    return false;
  }
  const QString& Path() const { return path_; }
  // The file is complete and has its final name.
  void Kept() { path_.clear(); }

 private:
  QString path_;
};

namespace {

// Puts a file's bytes on the disk, so that a complete file survives a power
// cut; false with the system's error number in `error`.
bool SyncFile(const QString& path, int* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  if (!synced) *error = errno;
  ::close(fd);
  return synced;
}

// Frees a workbook that was not closed (writing it on the way, into the
// part file that is removed afterwards).
struct TWorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using TWorkbookPtr = std::unique_ptr<lxw_workbook, TWorkbookCloser>;

}  // namespace

// The sheet as the operations left it.
struct TXlsxWorkbook::TModel {
  std::uint64_t operations = 0;
  TStyle allColumns;
  std::map<int, TColumn> columns;
  std::map<int, TRow> rows;
  std::map<std::pair<int, int>, TCell> cells;  // by (row, column)

  std::uint64_t Next() { return ++operations; }
};

namespace {

// Writes a sheet model into an open workbook; the first failure's reason
// in `error`.
class TFiller {
 public:
  using TModel = TXlsxWorkbook::TModel;
  TFiller(const TModel& sheet, lxw_workbook* workbook, lxw_worksheet* worksheet)
      : sheet_(sheet), workbook_(workbook), worksheet_(worksheet) {}

  bool Fill() { return Columns() && Rows() && Cells(); }
  const QString& Error() const { return error_; }

 private:
  bool Fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
    return false;
  }
  bool Check(lxw_error result) { return result == LXW_NO_ERROR || Fail(WriterReason(result)); }

  // Cells always get a format of their own, the plain one too: a cell
  // without one would take its row's or column's.
  lxw_format* CellFormat(const TFormat& f) {
    auto [at, made] = formats_.try_emplace(f, nullptr);
    if (made) {
      lxw_format* format = workbook_add_format(workbook_);
      at->second = format;
      if (format == nullptr) return format;
      if (f.horizontal == THorizontalAlignment::Left) format_set_align(format, LXW_ALIGN_LEFT);
      if (f.horizontal == THorizontalAlignment::Centre) format_set_align(format, LXW_ALIGN_CENTER);
      if (f.horizontal == THorizontalAlignment::Right) format_set_align(format, LXW_ALIGN_RIGHT);
      if (f.vertical == TVerticalAlignment::Centre) format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
      if (f.vertical == TVerticalAlignment::Top) format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
      if (f.bold) format_set_bold(format);
      if (f.size > 0) format_set_font_size(format, f.size);
      if (f.borders) format_set_border(format, LXW_BORDER_THIN);
    }
    return at->second;
  }
  lxw_format* LineFormat(const TFormat& f) { return f.Plain() ? nullptr : CellFormat(f); }
  TFormat Merged(std::initializer_list<const TStyle*> styles) const {
    TStyle style = sheet_.allColumns;
    for (const TStyle* s : styles)
      if (s != nullptr) style.Merge(*s);
    return TFormat::Of(style);
  }

  // Columns: each one given its own width or format, and the columns
  // between and after them when the whole sheet's columns have a format
  // (ranges of <col> must not overlap).
  bool Columns() {
    const TFormat allFormat = TFormat::Of(sheet_.allColumns);
    const auto plainRange = [&](int first, int last) {
      if (first > last || allFormat.Plain()) return true;
      return Check(worksheet_set_column(worksheet_, static_cast<lxw_col_t>(first - 1),
                                        static_cast<lxw_col_t>(last - 1), LXW_DEF_COL_WIDTH, LineFormat(allFormat)));
    };
    int done = 0;
    for (const auto& [c, column] : sheet_.columns) {
      if (!plainRange(done + 1, c - 1)) return false;
      const double width = column.width.order != 0 ? column.width.value : LXW_DEF_COL_WIDTH;
      const auto at = static_cast<lxw_col_t>(c - 1);
      if (!Check(worksheet_set_column(worksheet_, at, at, width, LineFormat(Merged({&column.style}))))) return false;
      done = c;
    }
    return plainRange(done + 1, kMaxColumns);
  }

  // Rows: a row's format serves its empty cells; where a column of its own
  // format crosses it, the cell gets the two merged.
  bool Rows() {
    for (const auto& [r, row] : sheet_.rows) {
      const TFormat rowFormat = row.style.Empty() ? TFormat{} : Merged({&row.style});
      const double height = row.height.order != 0 ? row.height.value : LXW_DEF_ROW_HEIGHT;
      if (!Check(worksheet_set_row(worksheet_, static_cast<lxw_row_t>(r - 1), height, LineFormat(rowFormat))))
        return false;
      if (row.style.Empty()) continue;
      for (const auto& [c, column] : sheet_.columns) {
        if (column.style.Empty() || sheet_.cells.count({r, c}) != 0) continue;
        const TFormat crossing = Merged({&column.style, &row.style});
        if (crossing == rowFormat) continue;
        if (!Check(worksheet_write_blank(worksheet_, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1),
                                         CellFormat(crossing))))
          return false;
      }
    }
    return true;
  }

  // Cells, each as text with everything said of it merged.
  bool Cells() {
    for (const auto& [place, cell] : sheet_.cells) {
      const auto [r, c] = place;
      const auto column = sheet_.columns.find(c);
      const auto row = sheet_.rows.find(r);
      const TFormat f = Merged({column != sheet_.columns.end() ? &column->second.style : nullptr,
                                row != sheet_.rows.end() ? &row->second.style : nullptr, &cell.style});
      lxw_format* format = CellFormat(f);
      if (format == nullptr) return Fail(QStringLiteral("недостаточно памяти"));
      const auto at = std::pair{static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1)};
      const bool written =
          cell.text.isEmpty()
              ? Check(worksheet_write_blank(worksheet_, at.first, at.second, format))
              : Check(worksheet_write_string(worksheet_, at.first, at.second, cell.text.toUtf8().constData(), format));
      if (!written) return false;
    }
    return true;
  }

  const TModel& sheet_;
  lxw_workbook* workbook_;
  lxw_worksheet* worksheet_;
  std::map<TFormat, lxw_format*> formats_;
  QString error_;
};

}  // namespace

TXlsxWorkbook::TXlsxWorkbook(QString path, TXlsxPlacement placement)
    : path_(std::move(path)), placement_(placement) {}

TXlsxWorkbook::~TXlsxWorkbook() = default;

void TXlsxWorkbook::NewWorkbook() {
  model_ = std::make_unique<TModel>();
  error_.clear();
  fileName_.clear();
}

void TXlsxWorkbook::SetColumnWidth(int column, double width) {
  if (!Ready() || !Column(column) || !Within(width, 0, 255, QStringLiteral("ширина столбца"))) return;
  model_->columns[column].width.Give(width, model_->Next());
}

void TXlsxWorkbook::SetColumnsAlignment(THorizontalAlignment alignment) {
  if (!Ready()) return;
  model_->allColumns.horizontal.Give(alignment, model_->Next());
}

void TXlsxWorkbook::SetColumnAlignment(int column, THorizontalAlignment alignment) {
  if (!Ready() || !Column(column)) return;
  model_->columns[column].style.horizontal.Give(alignment, model_->Next());
}

void TXlsxWorkbook::SetColumnBold(int column) {
  if (!Ready() || !Column(column)) return;
  model_->columns[column].style.bold.Give(true, model_->Next());
}

void TXlsxWorkbook::SetRowAlignment(int row, THorizontalAlignment horizontal, TVerticalAlignment vertical) {
  if (!Ready() || !Row(row)) return;
  TStyle& style = model_->rows[row].style;
  const std::uint64_t at = model_->Next();
  style.horizontal.Give(horizontal, at);
  style.vertical.Give(vertical, at);
}

void TXlsxWorkbook::SetRowHeight(int row, double points) {
  if (!Ready() || !Row(row) || !Within(points, 0, 409, QStringLiteral("высота строки"))) return;
  model_->rows[row].height.Give(points, model_->Next());
}

void TXlsxWorkbook::SetRowBold(int row) {
  if (!Ready() || !Row(row)) return;
  model_->rows[row].style.bold.Give(true, model_->Next());
}

void TXlsxWorkbook::SetCellText(int row, int column, const QString& text) {
  if (!Ready() || !Row(row) || !Column(column)) return;
  model_->Next();
  model_->cells[{row, column}].text = text;
}

void TXlsxWorkbook::SetCellFontSize(int row, int column, double points) {
  if (!Ready() || !Row(row) || !Column(column) || !Within(points, 1, 409, QStringLiteral("размер шрифта"))) return;
  model_->cells[{row, column}].style.size.Give(points, model_->Next());
}

void TXlsxWorkbook::SetBorders(int top, int left, int bottom, int right) {
  if (!Ready() || !Row(top) || !Row(bottom) || !Column(left) || !Column(right) || top > bottom || left > right) return;
  if (static_cast<long long>(bottom - top + 1) * (right - left + 1) > kMaxRangeCells) {
    Fail(QStringLiteral("слишком большой диапазон ячеек"));
    return;
  }
  const std::uint64_t at = model_->Next();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) model_->cells[{r, c}].style.borders.Give(true, at);
}

bool TXlsxWorkbook::Reserve(TPartFile& part) {
  const QFileInfo target(path_);
  if (placement_ == TXlsxPlacement::Replace && target.isDir()) return Fail(SystemReason(EISDIR));
  int error = 0;
  // The part's name begins with the final one (cut short, so that the
  // longest final name still leaves room for the rest).
  return part.Reserve(target.path(), target.fileName().left(64), &error) || Fail(SystemReason(error));
}

bool TXlsxWorkbook::Probe() {
  TPartFile part;
  return Reserve(part);
}

bool TXlsxWorkbook::Write() {
  fileName_.clear();
  if (!Ready() || !error_.isEmpty()) return false;
  TPartFile part;
  if (!Reserve(part)) return false;
  int error = 0;
  {
    const QByteArray encoded = QFile::encodeName(part.Path());
    TWorkbookPtr workbook(workbook_new(encoded.constData()));
    if (!workbook) return Fail(QStringLiteral("недостаточно памяти"));
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), "Лист1");
    if (worksheet == nullptr) return Fail(QStringLiteral("недостаточно памяти"));
    TFiller filler(*model_, workbook.get(), worksheet);
    if (!filler.Fill()) return Fail(filler.Error());
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR) return Fail(WriterReason(closed));
  }
  if (!SyncFile(part.Path(), &error)) return Fail(SystemReason(error));
  const QString path = Place(part.Path());
  if (path.isEmpty()) return false;
  part.Kept();
  SyncFolder(QFileInfo(path).path());  // the name; the file itself is complete either way
  fileName_ = path;
  model_.reset();  // written: the model is no longer needed
  return true;
}

TSpreadsheet::TShown TXlsxWorkbook::Show() { return Write() ? TShown::Shown : TShown::NotWritten; }

void TXlsxWorkbook::Quit() { model_.reset(); }

bool TXlsxWorkbook::Fail(const QString& why) {
  if (error_.isEmpty()) error_ = why;
  return false;
}

bool TXlsxWorkbook::Ready() {
  if (model_) return true;
  if (error_.isEmpty()) error_ = QStringLiteral("книга не создана");
  return false;
}

bool TXlsxWorkbook::Row(int row) {
  return (row >= 1 && row <= kMaxRows) || Fail(QStringLiteral("строка %1 вне листа").arg(row));
}

bool TXlsxWorkbook::Column(int column) {
  return (column >= 1 && column <= kMaxColumns) || Fail(QStringLiteral("столбец %1 вне листа").arg(column));
}

bool TXlsxWorkbook::Within(double value, double least, double most, const QString& what) {
  return (value >= least && value <= most) ||
         Fail(QStringLiteral("%1 %2 вне пределов %3..%4").arg(what).arg(value).arg(least).arg(most));
}

QString TXlsxWorkbook::Place(const QString& part) {
  if (placement_ == TXlsxPlacement::Replace) {
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path_).constData()) == 0) return path_;
    Fail(SystemReason(errno));
    return {};
  }
  // The first free name: "<name>.xlsx", "<name> (2).xlsx", ...
  const QFileInfo target(path_);
  const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
  const QString stem = target.path() + QLatin1Char('/') + target.completeBaseName();
  for (int n = 1; n <= 9999; ++n) {
    const QString path = n == 1 ? path_ : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    if (QFileInfo::exists(path)) continue;
    if (QFile::rename(part, path)) return path;
    // Another file of that name came meanwhile: the next name.
    if (!QFileInfo::exists(path)) {
      Fail(QStringLiteral("файлу не удалось дать имя %1").arg(path));
      return {};
    }
  }
  Fail(QStringLiteral("нет свободного имени для файла"));
  return {};
}
