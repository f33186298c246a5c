// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (file dialog labels, context menus of edit fields, the
// standard buttons of dialogs that set no texts of their own) in Russian,
// from the qtbase_ru catalogue that the system's Qt translations package
// installs. The message boxes of the dialogs seam set their button texts
// themselves and do not depend on it.
#pragma once

class QCoreApplication;

// Loads and installs the catalogue; false when it is not installed (Qt then
// shows its English texts). Call once after the application object exists.
bool InstallRussianTranslations(QCoreApplication* app);
