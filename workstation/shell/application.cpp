// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include <QApplication>

#include "platform/dialogs.h"
#include "platform/translations.h"

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("VKS4250ARM"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vks4250arm"));
  SetApplicationTitle(QStringLiteral("АРМ ВКС-4250"));
  // Qt's own texts in Russian are installed through the given application object, so that object
  // must already exist.
  InstallRussianTranslations(&app);
}
