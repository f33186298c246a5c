#include "spreadsheet.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "open_seam.h"
#include "worker.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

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

// The sheet as the operations left it.
struct TSheet {
  std::uint64_t operations = 0;
  TStyle allColumns;
  std::map<int, TColumn> columns;
  std::map<int, TRow> rows;
  std::map<std::pair<int, int>, TCell> cells;  // by (row, column)

  std::uint64_t Next() { return ++operations; }
};

// The file being written, under a hidden name beside the final one; removed
// unless it was moved into place.
class TPartFile {
 public:
  TPartFile() = default;
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;
  ~TPartFile() {
    if (!path_.isEmpty()) QFile::remove(path_);
  }

  // Creates an empty file of a name no one else has.
  bool Reserve(const QString& folder, const QString& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QString path = QStringLiteral("%1/.~%2.%3.part")
                               .arg(folder, name)
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
      QFile file(path);
      if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        path_ = path;
        return true;
      }
      if (!file.exists()) return false;  // not a clash of names: the folder refuses
    }
    return false;
  }
  const QString& Path() const { return path_; }
  // The file is complete and has its final name.
  void Kept() { path_.clear(); }

 private:
  QString path_;
};

// Puts a file's or a folder's bytes on the disk, so that a complete file,
// and then its name, survive a power cut.
bool Sync(const QString& path) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
#else
  Q_UNUSED(path);
  return true;
#endif
}

// Frees a workbook that was not closed (writing it on the way, into the
// part file that is removed afterwards).
struct TWorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using TWorkbookPtr = std::unique_ptr<lxw_workbook, TWorkbookCloser>;

class TXlsxSpreadsheet : public TSpreadsheet {
 public:
  TXlsxSpreadsheet(QString folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}

  void NewWorkbook() override {
    sheet_ = std::make_unique<TSheet>();
    error_.clear();
    fileName_.clear();
  }

  void SetColumnWidth(int column, double width) override {
    if (!Ready() || !Column(column) || !Within(width, 0, 255, "column width")) return;
    sheet_->columns[column].width.Give(width, sheet_->Next());
  }
  void SetColumnsAlignment(THorizontalAlignment alignment) override {
    if (!Ready()) return;
    sheet_->allColumns.horizontal.Give(alignment, sheet_->Next());
  }
  void SetColumnAlignment(int column, THorizontalAlignment alignment) override {
    if (!Ready() || !Column(column)) return;
    sheet_->columns[column].style.horizontal.Give(alignment, sheet_->Next());
  }
  void SetColumnBold(int column) override {
    if (!Ready() || !Column(column)) return;
    sheet_->columns[column].style.bold.Give(true, sheet_->Next());
  }
  void SetRowAlignment(int row, THorizontalAlignment horizontal, TVerticalAlignment vertical) override {
    if (!Ready() || !Row(row)) return;
    TStyle& style = sheet_->rows[row].style;
    const std::uint64_t at = sheet_->Next();
    style.horizontal.Give(horizontal, at);
    style.vertical.Give(vertical, at);
  }
  void SetRowHeight(int row, double points) override {
    if (!Ready() || !Row(row) || !Within(points, 0, 409, "row height")) return;
    sheet_->rows[row].height.Give(points, sheet_->Next());
  }
  void SetRowBold(int row) override {
    if (!Ready() || !Row(row)) return;
    sheet_->rows[row].style.bold.Give(true, sheet_->Next());
  }
  void SetCellText(int row, int column, const QString& text) override {
    if (!Ready() || !Row(row) || !Column(column)) return;
    sheet_->Next();
    sheet_->cells[{row, column}].text = text;
  }
  void SetCellFontSize(int row, int column, double points) override {
    if (!Ready() || !Row(row) || !Column(column) || !Within(points, 1, 409, "font size")) return;
    sheet_->cells[{row, column}].style.size.Give(points, sheet_->Next());
  }
  void SetBorders(int top, int left, int bottom, int right) override {
    if (!Ready() || !Row(top) || !Row(bottom) || !Column(left) || !Column(right) || top > bottom || left > right) return;
    if (static_cast<long long>(bottom - top + 1) * (right - left + 1) > kMaxRangeCells) {
      Fail(QStringLiteral("the range is too large"));
      return;
    }
    const std::uint64_t at = sheet_->Next();
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) sheet_->cells[{r, c}].style.borders.Give(true, at);
  }

  TShown Show() override {
    fileName_.clear();
    if (!Ready()) return TShown::NotWritten;
    if (!error_.isEmpty()) return TShown::NotWritten;
    if (folder_.isEmpty() || QDir::isRelativePath(folder_)) return NotWritten(QStringLiteral("no folder for the file"));
    const QString folder = QDir::cleanPath(folder_);
    if (!QDir().mkpath(folder)) return NotWritten(QStringLiteral("the folder %1 cannot be made").arg(folder));

    TPartFile part;
    if (!part.Reserve(folder, name_)) return NotWritten(QStringLiteral("no file can be created in %1").arg(folder));
    if (!Write(part.Path())) return TShown::NotWritten;
    if (!Sync(part.Path())) return NotWritten(QStringLiteral("the file cannot be put on the disk"));
    const QString path = Place(part.Path(), folder);
    if (path.isEmpty()) return TShown::NotWritten;
    part.Kept();
    Sync(folder);  // the name; the file itself is complete either way
    fileName_ = path;
    sheet_.reset();  // written: the model is no longer needed

    // The desktop is asked from the user-interface thread, where its
    // services live.
    bool opened = false;
    TWorker::Synchronize([&opened, path] { opened = OpenDocument(path); });
    if (!opened) {
      error_ = QStringLiteral("no application opened %1").arg(path);
      return TShown::NotOpened;
    }
    return TShown::Shown;
  }

  void Quit() override { sheet_.reset(); }

  QString FileName() const override { return fileName_; }
  QString ErrorText() const override { return error_; }

 private:
  bool Ready() {
    if (sheet_) return true;
    if (error_.isEmpty()) error_ = QStringLiteral("no workbook");
    return false;
  }
  bool Row(int row) {
    if (row >= 1 && row <= kMaxRows) return true;
    Fail(QStringLiteral("row %1 is outside the sheet").arg(row));
    return false;
  }
  bool Column(int column) {
    if (column >= 1 && column <= kMaxColumns) return true;
    Fail(QStringLiteral("column %1 is outside the sheet").arg(column));
    return false;
  }
  bool Within(double value, double least, double most, const char* what) {
    return (value >= least && value <= most) || Fail(QStringLiteral("a %1 of %2").arg(QLatin1String(what)).arg(value));
  }
  // Records the first failure; later operations are still recorded but the
  // workbook will not be written. Always false.
  bool Fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
    return false;
  }
  TShown NotWritten(const QString& why) {
    Fail(why);
    return TShown::NotWritten;
  }
  bool Check(lxw_error result) {
    return result == LXW_NO_ERROR || Fail(QString::fromUtf8(lxw_strerror(result)));
  }

  // Writes the sheet into the file at `path`.
  bool Write(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    TWorkbookPtr workbook(workbook_new(encoded.constData()));
    if (!workbook) return Fail(QStringLiteral("no memory for the workbook"));
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), "Лист1");
    if (worksheet == nullptr) return Fail(QStringLiteral("no memory for the sheet"));
    if (!Fill(workbook.get(), worksheet)) return false;
    return Check(workbook_close(workbook.release()));
  }

  bool Fill(lxw_workbook* workbook, lxw_worksheet* worksheet) {
    const TSheet& sheet = *sheet_;
    std::map<TFormat, lxw_format*> formats;
    // Cells always get a format of their own, the plain one too: a cell
    // without one would take its row's or column's.
    const auto cellFormat = [&](const TFormat& f) {
      auto [at, made] = formats.try_emplace(f, nullptr);
      if (made) {
        lxw_format* format = workbook_add_format(workbook);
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
    };
    const auto lineFormat = [&](const TFormat& f) -> lxw_format* { return f.Plain() ? nullptr : cellFormat(f); };
    const auto merged = [&](std::initializer_list<const TStyle*> styles) {
      TStyle style = sheet.allColumns;
      for (const TStyle* s : styles)
        if (s != nullptr) style.Merge(*s);
      return TFormat::Of(style);
    };

    // Columns: each one given its own width or format, and the columns
    // between and after them when the whole sheet's columns have a format
    // (ranges of <col> must not overlap).
    const TFormat allFormat = TFormat::Of(sheet.allColumns);
    const auto plainRange = [&](int first, int last) {
      if (first > last || allFormat.Plain()) return true;
      return Check(worksheet_set_column(worksheet, static_cast<lxw_col_t>(first - 1), static_cast<lxw_col_t>(last - 1),
                                        LXW_DEF_COL_WIDTH, lineFormat(allFormat)));
    };
    int done = 0;
    for (const auto& [c, column] : sheet.columns) {
      if (!plainRange(done + 1, c - 1)) return false;
      const double width = column.width.order != 0 ? column.width.value : LXW_DEF_COL_WIDTH;
      const auto at = static_cast<lxw_col_t>(c - 1);
      if (!Check(worksheet_set_column(worksheet, at, at, width, lineFormat(merged({&column.style}))))) return false;
      done = c;
    }
    if (!plainRange(done + 1, kMaxColumns)) return false;

    // Rows: a row's format serves its empty cells; where a column of its own
    // format crosses it, the cell gets the two merged.
    for (const auto& [r, row] : sheet.rows) {
      const TFormat rowFormat = row.style.Empty() ? TFormat{} : merged({&row.style});
      const double height = row.height.order != 0 ? row.height.value : LXW_DEF_ROW_HEIGHT;
      if (!Check(worksheet_set_row(worksheet, static_cast<lxw_row_t>(r - 1), height, lineFormat(rowFormat))))
        return false;
      if (row.style.Empty()) continue;
      for (const auto& [c, column] : sheet.columns) {
        if (column.style.Empty() || sheet.cells.count({r, c}) != 0) continue;
        const TFormat crossing = merged({&column.style, &row.style});
        if (crossing == rowFormat) continue;
        if (!Check(worksheet_write_blank(worksheet, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1),
                                         cellFormat(crossing))))
          return false;
      }
    }

    // Cells, each as text with everything said of it merged.
    for (const auto& [place, cell] : sheet.cells) {
      const auto [r, c] = place;
      const auto column = sheet.columns.find(c);
      const auto row = sheet.rows.find(r);
      const TFormat f = merged({column != sheet.columns.end() ? &column->second.style : nullptr,
                                row != sheet.rows.end() ? &row->second.style : nullptr, &cell.style});
      lxw_format* format = cellFormat(f);
      if (format == nullptr) return Fail(QStringLiteral("no memory for a format"));
      const auto at = std::pair{static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1)};
      const bool written =
          cell.text.isEmpty()
              ? Check(worksheet_write_blank(worksheet, at.first, at.second, format))
              : Check(worksheet_write_string(worksheet, at.first, at.second, cell.text.toUtf8().constData(), format));
      if (!written) return false;
    }
    return true;
  }

  // Moves the complete file to the first free name; the path, or empty.
  QString Place(const QString& part, const QString& folder) {
    for (int n = 1; n <= 9999; ++n) {
      const QString path = n == 1 ? QStringLiteral("%1/%2.xlsx").arg(folder, name_)
                                  : QStringLiteral("%1/%2 (%3).xlsx").arg(folder, name_).arg(n);
      if (QFileInfo::exists(path)) continue;
      if (QFile::rename(part, path)) return path;
      // Another file of that name came meanwhile: the next name.
      if (!QFileInfo::exists(path)) {
        Fail(QStringLiteral("the file cannot be named %1").arg(path));
        return {};
      }
    }
    Fail(QStringLiteral("no free name for the file"));
    return {};
  }

  const QString folder_;
  const QString name_;
  std::unique_ptr<TSheet> sheet_;
  QString fileName_;
  QString error_;
};

std::mutex g_mutex;
TSpreadsheetFactory g_factory;
QString g_documents;

}  // namespace

std::unique_ptr<TSpreadsheet> NewXlsxSpreadsheet(const QString& folder, const QString& name) {
  return std::make_unique<TXlsxSpreadsheet>(folder, name);
}

std::unique_ptr<TSpreadsheet> NewSpreadsheet(const QString& folder, const QString& name) {
  TSpreadsheetFactory factory;
  {
    std::lock_guard lock(g_mutex);
    factory = g_factory;
  }
  return factory ? factory(folder, name) : NewXlsxSpreadsheet(folder, name);
}

void InstallSpreadsheetFactory(TSpreadsheetFactory factory) {
  std::lock_guard lock(g_mutex);
  g_factory = std::move(factory);
}

QString DocumentsFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_documents.isEmpty()) return g_documents;
  }
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void SetDocumentsFolder(const QString& folder) {
  std::lock_guard lock(g_mutex);
  g_documents = folder;
}
