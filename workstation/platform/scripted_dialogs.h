// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs seam's stand-in for tests: it shows nothing, records every
// message box (title, text as the program gave it, icon, buttons, answer)
// and every file dialog (open or save, its options, answer) and text input,
// and answers from three queues: boxes, file dialogs, text inputs. With its queue
// empty a box gets OK (OK, OK/Cancel) or Yes (Yes/No, Yes/No/Cancel), a file
// dialog the empty path, that is, cancelled. A queued answer that is not one
// of the box's buttons is still returned, with a warning, so a wrong script
// shows in the test's output. Thread-safe: workers may reach it directly.
//
//   TScriptedDialogs dialogs;
//   TDialogsScope scope(dialogs);
//   dialogs.QueueAnswer(TMsgAnswer::No);
//   ... drive the window ...
//   QCOMPARE(dialogs.Messages().at(0).title, QString("ВОПРОС"));
#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <mutex>

#include "dialogs.h"

struct TMessageRecord {
  QString title;
  QString text;
  TMsgIcon icon = TMsgIcon::Information;
  TMsgButtons buttons = TMsgButtons::Ok;
  TMsgAnswer answer = TMsgAnswer::Ok;
};

struct TFileDialogRecord {
  bool save = false;
  TFileDialogOptions options;
  QString answer;
};

struct TTextInputRecord {
  TTextInputOptions options;
  bool accepted = false;
  QString answer;
};

class TScriptedDialogs : public TDialogs {
 public:
  void QueueAnswer(TMsgAnswer answer);
  void QueueFileName(const QString& path);  // empty: the dialog is cancelled
  // What the next text input gives back; an input with nothing queued is
  // cancelled.
  void QueueText(const QString& text, bool accepted = true);

  QList<TMessageRecord> Messages() const;
  QList<TFileDialogRecord> FileDialogs() const;
  QList<TTextInputRecord> TextInputs() const;
  qsizetype PendingAnswers() const;
  qsizetype PendingFileNames() const;
  // Forgets the records and the queued answers.
  void Clear();

  TMsgAnswer MessageBox(QWidget* parent, const QString& text, const QString& title, TMsgIcon icon,
                        TMsgButtons buttons) override;
  QString OpenFileName(QWidget* parent, const TFileDialogOptions& options) override;
  QString SaveFileName(QWidget* parent, const TFileDialogOptions& options) override;
  bool TextInput(QWidget* parent, const TTextInputOptions& options, QString* text) override;

 private:
  QString FileName(const TFileDialogOptions& options, bool save);

  mutable std::mutex mutex_;
  QQueue<TMsgAnswer> answers_;
  QQueue<QString> fileNames_;
  QList<TMessageRecord> messages_;
  QList<TFileDialogRecord> fileDialogs_;
  QQueue<TTextInputRecord> texts_;
  QList<TTextInputRecord> textInputs_;
};
