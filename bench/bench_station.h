// SPDX-License-Identifier: GPL-3.0-or-later
// The program against the virtual instrument, for the bench programs: a
// private ports folder with the instrument on COM1, a private program folder
// for the settings file, scripted boxes, and the main window shown
// (offscreen) and started.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdlib.h>

#include "exchange/shell_state.h"
#include "platform/scripted_dialogs.h"
#include "shell/main_window.h"
#include "virtual_instrument.h"

struct TBenchStation {
  QTemporaryDir ports;
  QTemporaryDir program;
  vks4250::VirtualInstrument sim;
  TScriptedDialogs dialogs;
  std::unique_ptr<TDialogsScope> scope;
  std::unique_ptr<TMainWindow> window;

  // False, with a word on standard error, when the instrument did not start.
  bool Start() {
    setenv("LINKWIRE_PORTS_DIR", ports.path().toLocal8Bit().constData(), 1);
    if (!sim.Start() || !sim.Publish(ports.path().toStdString(), "COM1")) {
      std::fprintf(stderr, "the virtual instrument did not start\n");
      return false;
    }
    scope = std::make_unique<TDialogsScope>(dialogs);
    Shell().ProgramDir = program.path();
    window = std::make_unique<TMainWindow>();
    window->SetStartupPause(0);
    window->resize(1280, 900);
    window->show();
    window->FormShow();
    QApplication::processEvents();
    return true;
  }

  ~TBenchStation() {
    if (window && Shell().ComHandle) {
      Shell().ProjectModified = false;
      window->FormCloseQuery();
    }
  }
};
