// SPDX-License-Identifier: GPL-3.0-or-later
// Charts of the archive (TMakingGraph): the readings of the rows selected in
// the table, channel 1 on the left chart and channel 2 on the right, X the
// row's number. The rows must belong to one object measured with the same
// sensors; a reading that is no number ("ошибка", "---") leaves its row out
// of that channel's chart only.
#include "archive_page.h"
#include "archive_limits.h"
#include "exchange/boxes.h"
#include "exchange/shell_state.h"
#include "exchange/station.h"
#include "instrument/number_format.h"
#include "platform/worker.h"

namespace {

const QString kRefusedTitle = QStringLiteral("Невозможно выполнить операцию");

// The columns that must agree between the rows of one chart: the object,
// and each channel's sensor and sensor number.
constexpr int kSameColumns[] = {2, 6, 7, 9, 10};
constexpr int kReadingColumn[] = {5, 8};

// The number at the start of a reading cell ("23.5000 °C"), if any.
bool Reading(const QString& cell, double* value) {
  if (cell == QStringLiteral("ошибка") || cell == QStringLiteral("---")) return false;
  return ParseNumber(cell.section(QLatin1Char(' '), 0, 0), *value);
}

class TMakingGraph : public TWorker {
 public:
  TMakingGraph(TStation& station, TArchivePage* page) : station_(station), page_(page) {}

 protected:
  void Execute() override {
    Synchronize([this] { page_->ChartingOpeningStep(); });
    station_.SetPanel(2, QStringLiteral("Построение графика"));
    QString refusal;
    // The table is read and the charts are filled in one step, so that the
    // table cannot change in between.
    Synchronize([this, &refusal] { refusal = Build(); });
    if (!refusal.isEmpty()) ShowBox(refusal, kRefusedTitle, TBoxIcon::Warning);
    else ShowLimits();
    station_.SetPanel(2, QString());
    Synchronize([this] { page_->ChartingClosingStep(); });
    LeaveSlot();
  }

 private:
  // Empties both charts and fills them from the selection; the text of the
  // warning when the selection cannot be charted.
  QString Build() {
    page_->ClearCharts();
    const auto [top, bottom] = page_->SelectedRows();
    if (top == bottom)
      return QStringLiteral("Для постороения графика необходимо выбрать хотя бы две строки таблицы");
    const QList<QStringList> rows = page_->TableRows(top, bottom);
    object_ = rows.first()[2];
    for (int ch = 0; ch < 2; ++ch) unit_[ch] = rows.first()[kReadingColumn[ch]].section(QLatin1Char(' '), 1);
    for (int i = 0; i + 1 < rows.size(); ++i) {
      for (int c : kSameColumns) {
        if (rows[i][c] != rows[i + 1][c])
          return QStringLiteral(
              "Для постороения графика необходимо, чтобы\rв выделенной области совпадали следующие поля:\r"
              "\"Объект\",\r\"Датчик\",\r\"№ датчика\".");
      }
    }
    for (int i = 0; i < rows.size(); ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        double value = 0;
        if (Reading(rows[i][kReadingColumn[ch]], &value)) page_->AddChartPoint(ch + 1, top + i, value);
      }
    }
    return {};
  }

  // The lines of the set that judges the object's records (the object's,
  // else this instrument's channel's), read here off the window's thread;
  // a set of another unit than the readings' draws none.
  void ShowLimits() {
    History::TLocation location;
    QString error;
    if (!History::LocationOf(station_.HistoryPreferences().database, &location, &error)) return;
    const TObjectLimits limits =
        ObjectLimits(location, {object_}, station_.DeviceNumberRead(station_.PortName()));
    for (int ch = 1; ch <= 2; ++ch) {
      const std::optional<Limits::TLimitSet> set = limits.value(object_)[std::size_t(ch - 1)];
      if (!set || (!set->unit.isEmpty() && set->unit != unit_[ch - 1])) continue;
      Synchronize([&] { page_->SetChartLimits(ch, set->low, set->high); });
    }
  }

  TStation& station_;
  TArchivePage* page_;
  QString object_;
  QString unit_[2];
};

}  // namespace

void TArchivePage::MakeGraphClick() { TWorker::StartIn<TMakingGraph>(Shell().ArchiveTableThread, station_, this); }
