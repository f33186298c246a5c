// SPDX-License-Identifier: GPL-3.0-or-later
// The program VKS4250ARM: the workstation of the VKS-4250 thermometer-recorder.
#include <QApplication>

#include "shell/about_box.h"
#include "shell/application.h"
#include "shell/loader_window.h"
#include "shell/main_window.h"
#include "shell/preferences_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication(app);

  // The forms in their order; the first is the main form.
  TMainWindow main;
  TLoaderWindow loader;
  TAboutBox about(&main);
  TPreferencesWindow preferences(&main);
  main.SetForms(&loader, &about, &preferences);
  main.show();
  return QApplication::exec();
}
