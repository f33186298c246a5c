// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_path.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/dialogs.h"

// Builds the save dialog's options for an export: the Excel or CSV filter and extension, the
// user's documents folder, and `name` plus that extension as the proposed file. It returns what
// the platform dialog gives back, while ShowExportFailure reports a failed save in an error box
// that shows the path with native separators.
QString AskExportPath(QWidget* parent, bool workbook, const QString& title, const QString& name) {
  TFileDialogOptions options;
  options.title = title;
  options.filter = workbook ? QStringLiteral("Таблица Excel (*.xlsx)|*.xlsx") : QStringLiteral("Файл CSV (*.csv)|*.csv");
  options.defaultExt = workbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
  options.initialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  options.fileName = name + options.defaultExt;
  return TDialogs::Current().SaveFileName(parent, options);
}

void ShowExportFailure(QWidget* parent, const QString& what, const QString& path, const QString& why) {
  TDialogs::Current().MessageBox(
      parent, QStringLiteral("Не удалось сохранить %1 в файл\r%2\r%3").arg(what, QDir::toNativeSeparators(path), why),
      QStringLiteral("ОШИБКА"), TMsgIcon::Error, TMsgButtons::Ok);
}
