// SPDX-License-Identifier: GPL-3.0-or-later
// TStation: what the pages and workers need of the program's window, and
// all they may use of it. The main window implements it; pages and workers
// hold a TStation, never the window itself, so that the feature folders
// depend on exchange/ and not on the shell.
//
// Every call may come from a worker thread: what touches a control is
// handed to the user-interface thread and waited for.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/dialogs.h"

class QObject;
class QWidget;

class TStation {
 public:
  virtual ~TStation() = default;

  // Status bar panel 1 (exchange state) and panel 2 (running action).
  virtual void SetPanel(int panel, const QString& text) = 0;
  virtual QString Panel(int panel) const = 0;

  // The link state. Panel 0 shows it ("Есть связь" or "Нет связи!"); the
  // state itself is what workers test, not the panel's text.
  virtual void SetLinkUp(bool up) = 0;
  virtual bool LinkUp() const = 0;

  // ExchangeResult: how the last exchange step ended (0: success, else the
  // port's result code). Only TExchangeSession sets and reads it (and
  // the start-up, with the listing of the ports); while it
  // holds a failure the next operation opens no port. A window starts from
  // success.
  virtual int32_t ExchangeResult() const = 0;
  virtual void SetExchangeResult(int32_t code) = 0;

  // The link check; `sender` is the pressed button, or nullptr for the
  // silent check that workers and start-up run.
  virtual void CheckLinkClick(QObject* sender) = 0;
  // The port every operation uses (the text of `COM`; empty when none is
  // chosen).
  virtual QString PortName() const = 0;

  // The exchange controls (each page's ExchangeControls()), disabled while
  // a device operation runs.
  virtual void LockControls() = 0;
  virtual void UnlockControls() = 0;

  // A field that projects and the settings file store has changed.
  virtual void ProjectChange() = 0;

  // The shared save and open dialogs of projects and results files, with
  // the filter and default extension of the caller, in `LastDir`.
  virtual TFileDialogOptions SaveDialog(const QString& filter, const QString& defaultExt) const = 0;
  virtual TFileDialogOptions OpenDialog(const QString& filter, const QString& defaultExt) const = 0;

  // The window that owns message boxes and dialogs.
  virtual QWidget* Window() = 0;

  // The folder of the settings file, where the program also keeps the copies
  // of the archive it reads before clearing it.
  virtual QString SettingsFolder() const = 0;

  // The two preferences of the archive clearing: read the archive back
  // before clearing it, and write the cleared records back after a stop or
  // an error (only when the first is on as well).
  struct TClearingPreferences {
    bool readBefore = true;
    bool restore = true;
  };
  virtual TClearingPreferences ClearingPreferences() const = 0;

  // The history of archive records: whether what the archive page reads is
  // stored there (the preference "Сохранять считанный архив в истории"),
  // and where ([History] Database= of the settings: empty for the local
  // file, else a libpq service).
  struct THistoryPreferences {
    bool save = true;
    QString database;
    QString operatorName;  // who works at this desk, for the audit trail (may be empty)
  };
  virtual THistoryPreferences HistoryPreferences() const = 0;

  // The instrument's number as the configuration page read it in this run,
  // and the port it came through; a download of the archive through that
  // port is filed under it. DeviceNumberRead gives 0 for a port through
  // which no number has been read.
  virtual void SetDeviceNumberRead(const QString& port, int number) = 0;
  virtual int DeviceNumberRead(const QString& port) const = 0;

  // An alarm of the limits raised or returned on a live run (`text`: what
  // happened, in Russian). The window asks for the operator's attention and
  // shows the alarms not yet acknowledged until they are. User-interface
  // thread.
  virtual void AlarmTransition(const QString& text, bool raised) {
    (void)text;
    (void)raised;
  }
  // What keeps the limits from judging or their alarms from being stored
  // (`text`, Russian): the window shows it until the next. User-interface
  // thread.
  virtual void LimitsNotice(const QString& text) { (void)text; }
  // The limit editor, its target an archive object (`object`) or else the
  // channel of the instrument (0: not known). User-interface thread.
  virtual void EditLimits(const QString& object, int instrument, int channel) {
    (void)object;
    (void)instrument;
    (void)channel;
  }
};
