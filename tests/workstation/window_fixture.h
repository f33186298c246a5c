// SPDX-License-Identifier: GPL-3.0-or-later
// The workstation's main window against a virtual instrument published as
// COM1 in a private ports directory, with scripted message boxes and a
// private program folder for the settings file.
#pragma once

#include <stdlib.h>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "exchange/connection_page.h"
#include "exchange/worker_frame.h"
#include "platform/scripted_dialogs.h"
#include "platform/worker.h"
#include "archive/archive_history.h"
#include "archive/archive_page.h"
#include "shell/main_window.h"
#include "shell/preferences_window.h"
#include "exchange/shell_state.h"
#include "virtual_instrument.h"

struct TWindowFixture {
  // Fresh for every test: no settings file or link is left from the last.
  std::unique_ptr<QTemporaryDir> portsDir;
  std::unique_ptr<QTemporaryDir> programDir;
  std::unique_ptr<vks4250::VirtualInstrument> instrument;
  TScriptedDialogs dialogs;
  std::unique_ptr<TDialogsScope> scope;
  std::unique_ptr<TMainWindow> window;
  std::unique_ptr<TPreferencesWindow> preferences;

  // Publishes the instrument, builds the window and runs the start-up.
  const QTemporaryDir& ports() const { return *portsDir; }
  const QTemporaryDir& program() const { return *programDir; }
  vks4250::VirtualInstrument& simulator() { return *instrument; }

  void SetUp(bool startUp = true) {
    portsDir = std::make_unique<QTemporaryDir>();
    programDir = std::make_unique<QTemporaryDir>();
    instrument = std::make_unique<vks4250::VirtualInstrument>();
    dialogs.Clear();
    setenv("LINKWIRE_PORTS_DIR", ports().path().toLocal8Bit().constData(), 1);
    // The history of archive records of this test alone (History::DefaultFile).
    setenv("XDG_DATA_HOME", (program().path() + "/data").toLocal8Bit().constData(), 1);
    std::string error;
    QVERIFY2(simulator().Start(&error), error.c_str());
    QVERIFY(simulator().Publish(ports().path().toStdString(), "COM1", &error));
    scope = std::make_unique<TDialogsScope>(dialogs);
    Shell().ProgramDir = program().path();
    NewWindow();
    if (startUp) {
      window->FormShow();
      simulator().ClearRequests();
      dialogs.Clear();
    }
  }

  // A window of its own, as at the program's next start (the one before is
  // gone); not started up.
  void NewWindow() {
    preferences.reset();
    window.reset();
    window = std::make_unique<TMainWindow>();
    preferences = std::make_unique<TPreferencesWindow>(window.get());
    window->SetForms(nullptr, nullptr, preferences.get());
    window->SetStartupPause(0);
  }

  void TearDown() {
    QVERIFY(TWorker::WaitForWorkers(20000));
    if (window) QVERIFY(window->Archive->HistoryKeeper().WaitIdle(20000));
    if (window && Shell().ComHandle) window->FormCloseQuery();
    preferences.reset();
    window.reset();
    scope.reset();
    instrument.reset();
    portsDir.reset();
    programDir.reset();
    unsetenv("LINKWIRE_PORTS_DIR");
    unsetenv("XDG_DATA_HOME");
  }

  // Presses a button found by its name and waits for the worker it starts
  // (unless told not to).
  void Press(const char* name, bool wait = true) {
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    button->click();
    if (wait) QVERIFY(TWorker::WaitForWorkers(20000));
  }

  // Runs `step` on the window's thread and waits for it. A test that acts
  // from the instrument's thread (a stop pressed while the worker waits for
  // the answer just logged) acts as the operator would, and the sanitizers
  // see the order of it. Not for handlers that exchange on the window's
  // thread themselves: that thread waits for the instrument then.
  void OnWindowThread(const std::function<void()>& step) { TWorker::Synchronize(step); }

  // The boxes shown so far as "title|text".
  QStringList Boxes() const {
    QStringList boxes;
    for (const auto& m : dialogs.Messages()) boxes << m.title + "|" + m.text;
    return boxes;
  }

  QStringList Requests() const {
    QStringList list;
    for (const auto& r : instrument->Requests())
      list << QStringLiteral("%1:%2").arg(r.command).arg(QString::fromStdString(r.data));
    return list;
  }

  bool AllUnlocked(bool calibration1 = false, bool calibration2 = false) const {
    for (QWidget* w : window->ExchangeControls()) {
      const QString name = w->objectName();
      bool expected = true;
      if (name.startsWith("CM") && name.endsWith('1')) expected = calibration1;
      if (name.startsWith("CM") && name.endsWith('2')) expected = calibration2;
      if (w->isEnabled() != expected) return false;
    }
    return true;
  }
};

// The window of a child process that a test starts and then kills (or lets
// die): the instrument and the history are the parent's, through the
// environment it inherits; its program folder and boxes are its own. Made
// after the child's QApplication; started up.
struct TChildWindow {
  TScriptedDialogs dialogs;
  TDialogsScope scope{dialogs};
  QTemporaryDir program;
  std::unique_ptr<TMainWindow> window;
  std::unique_ptr<TPreferencesWindow> preferences;

  TChildWindow() {
    Shell().ProgramDir = program.path();
    window = std::make_unique<TMainWindow>();
    preferences = std::make_unique<TPreferencesWindow>(window.get());
    window->SetForms(nullptr, nullptr, preferences.get());
    window->SetStartupPause(0);
    window->FormShow();
  }
};
