// SPDX-License-Identifier: GPL-3.0-or-later
// Where the review windows' exports go: the file asked of the operator and
// the failure told, alike for every table they save.
#pragma once

#include <QString>

class QWidget;

// The file an export goes to (.xlsx or .csv, in the documents folder,
// `name` proposed); empty when cancelled.
QString AskExportPath(QWidget* parent, bool workbook, const QString& title, const QString& name);
// "Не удалось сохранить `what` в файл" with the file and the reason.
void ShowExportFailure(QWidget* parent, const QString& what, const QString& path, const QString& why);
