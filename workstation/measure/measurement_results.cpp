// SPDX-License-Identifier: GPL-3.0-or-later
// Measurement results files (".vkm"): the table `Measurements` row by row
// and the texts of the eight average, minimum, maximum and spread fields, in
// the INI layout. The charts are rebuilt from the table when a file is read.
//
//   [Data]                      [1]            [2] ...
//   Length=<rows + header>      0=1            0=2
//   Average1=... Delta2=...     1=20.5         1=---.---
//                               2=21.25        2=
#include <QLineEdit>
#include <array>
#include <utility>
#include <vector>

#include "instrument/error_texts.h"
#include "instrument/number_format.h"
#include "measurement_page.h"
#include "measurements_model.h"
#include "platform/chart_view.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"

namespace {

const QString kData = QStringLiteral("Data");
const QString kLength = QStringLiteral("Length");
const QString kFilter = QStringLiteral("Результаты измерения (*.vkm)|*.vkm");
const QString kExtension = QStringLiteral(".vkm");

// The four statistics a file keeps of a channel, under their keys without
// the channel's number ("Average" for "Average1").
template <class TView>
std::array<std::pair<QString, QLineEdit*>, 4> StatisticsFields(const TView& view) {
  return {{{QStringLiteral("Average"), view.average},
           {QStringLiteral("Min"), view.minimum},
           {QStringLiteral("Max"), view.maximum},
           {QStringLiteral("Delta"), view.delta}}};
}

}  // namespace

bool TMeasurementPage::SaveResults(const QString& fileName) const {
  // An existing file is updated key by key, so rows of a longer earlier
  // table stay in it; the file is replaced in one piece, so a failure leaves
  // the old one whole.
  TIniFile ini(fileName);
  if (ini.ReadFailed()) return false;
  const int rows = MeasurementsModel->RowCount();
  bool written = ini.WriteInteger(kData, kLength, rows);
  for (int r = 1; r < rows && written; ++r) {
    const QString section = QString::number(r);
    for (int c = 0; c < TMeasurementsModel::kColumns && written; ++c)
      written = ini.WriteString(section, QString::number(c), MeasurementsModel->Cell(c, r));
  }
  for (int channel = 1; channel <= 2; ++channel)
    for (const auto& [key, field] : StatisticsFields(Channel(channel)))
      if (written) written = ini.WriteString(kData, key + QString::number(channel), field->text());
  return written && ini.UpdateFile();
}

bool TMeasurementPage::LoadResults(const QString& fileName) {
  const TIniFile ini(fileName);
  if (ini.ReadFailed()) return false;
  // A missing file or key is no failure: defaults fill the gaps.
  const int length = ini.ReadInteger(kData, kLength, 2);
  if (length < 1 || length - 1 > TMeasurementsModel::kMaxDataRows) return false;

  constexpr int kColumns = TMeasurementsModel::kColumns;
  std::vector<QString> cells(static_cast<std::size_t>(length - 1) * kColumns);
  const auto cell = [&cells](int column, int row) -> QString& {
    return cells[static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column)];
  };
  const QString zero = QStringLiteral("0");
  for (int r = 1; r < length; ++r) {
    const QString section = QString::number(r);
    for (int c = 0; c < kColumns; ++c) cell(c, r) = ini.ReadString(section, QString::number(c), zero);
  }
  for (int channel = 1; channel <= 2; ++channel)
    for (const auto& [key, field] : StatisticsFields(Channel(channel)))
      field->setText(ini.ReadString(kData, key + QString::number(channel), zero));

  // The charts follow from the table; texts that are no numbers ("---.---",
  // empty) make no point. Their zoom stays as it was.
  for (const TChannelView& view : channels_) view.chart->ClearSeries();
  for (int r = 1; r < length; ++r) {
    double value = 0;
    for (int channel = 1; channel <= 2; ++channel)
      if (ParseNumber(cell(channel, r), value)) Channel(channel).chart->AddPoint(r, value);
  }
  MeasurementsModel->Assign(std::move(cells));
  return true;
}

void TMeasurementPage::MG1SaveClick() {
  const QString fileName = SaveFileName(station_.Window(), station_.SaveDialog(kFilter, kExtension));
  if (fileName.isEmpty()) return;
  if (!SaveResults(fileName))
    MessageBox(station_.Window(), QStringLiteral("Ошибка при сохранении результатов измерения"), kErrorTitle, TMsgIcon::Error);
}

void TMeasurementPage::MMMeasurementLoadClick() {
  // Rows loaded into a running measurement would mix with the rows it goes
  // on adding, and its statistics would no longer match the table.
  if (Shell().MeasuringThread.Busy()) {
    MessageBox(station_.Window(), QStringLiteral("Загрузить результаты во время измерения нельзя.\rОстановите измерение."),
               kWarningTitle, TMsgIcon::Warning);
    return;
  }
  const QString fileName = OpenFileName(station_.Window(), station_.OpenDialog(kFilter, kExtension));
  if (fileName.isEmpty()) return;
  if (!LoadResults(fileName))
    MessageBox(station_.Window(), QStringLiteral("Ошибка при загрузке результатов измерения"), kErrorTitle, TMsgIcon::Error);
}
