// SPDX-License-Identifier: GPL-3.0-or-later
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallRussianTranslations(QCoreApplication* app) {
  if (app == nullptr) return false;
  // The application object is the parent, so the translator lives as long as the application does.
  auto* translator = new QTranslator(app);
  // Qt looks for "qtbase", "_" and the Russian locale's name in Qt's translations folder.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // The result is whatever installTranslator reports.
  return QCoreApplication::installTranslator(translator);
}
