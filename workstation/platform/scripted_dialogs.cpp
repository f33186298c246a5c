// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_dialogs.h"

#include <QDebug>

// Every queue and record list is guarded by mutex_, so a test thread and workers may queue, answer
// and read at once.
void TScriptedDialogs::QueueAnswer(TMsgAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.enqueue(answer);
}

void TScriptedDialogs::QueueFileName(const QString& path) {
  std::lock_guard lock(mutex_);
  fileNames_.enqueue(path);
}

void TScriptedDialogs::QueueText(const QString& text, bool accepted) {
  std::lock_guard lock(mutex_);
  // The options stay empty here; TextInput fills them with those of the call that takes this
  // answer.
  texts_.enqueue(TTextInputRecord{{}, accepted, text});
}

// Each getter returns a copy made under the lock, so a test can read it while workers keep
// appending.
QList<TTextInputRecord> TScriptedDialogs::TextInputs() const {
  std::lock_guard lock(mutex_);
  return textInputs_;
}

QList<TMessageRecord> TScriptedDialogs::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

QList<TFileDialogRecord> TScriptedDialogs::FileDialogs() const {
  std::lock_guard lock(mutex_);
  return fileDialogs_;
}

qsizetype TScriptedDialogs::PendingAnswers() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

qsizetype TScriptedDialogs::PendingFileNames() const {
  std::lock_guard lock(mutex_);
  return fileNames_.size();
}

void TScriptedDialogs::Clear() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  fileNames_.clear();
  texts_.clear();
  messages_.clear();
  fileDialogs_.clear();
  textInputs_.clear();
}

TMsgAnswer TScriptedDialogs::MessageBox(QWidget*, const QString& text, const QString& title, TMsgIcon icon,
                                        TMsgButtons buttons) {
  std::lock_guard lock(mutex_);
  // The default answer is OK for OK and OK/Cancel boxes and Yes for the rest; a queued answer
  // replaces it, e.g. No queued makes a Yes/No box return No. An answer that is not one of the
  // box's buttons only draws a warning.
  TMsgAnswer answer = buttons == TMsgButtons::Ok || buttons == TMsgButtons::OkCancel ? TMsgAnswer::Ok
                                                                                     : TMsgAnswer::Yes;
  if (!answers_.isEmpty()) answer = answers_.dequeue();
  if (!IsAnswerOf(answer, buttons))
    qWarning() << "Scripted answer" << static_cast<int>(answer) << "is not a button of the box" << title << text;
  messages_.append(TMessageRecord{title, text, icon, buttons, answer});
  return answer;
}

QString TScriptedDialogs::OpenFileName(QWidget*, const TFileDialogOptions& options) {
  return FileName(options, false);
}

QString TScriptedDialogs::SaveFileName(QWidget*, const TFileDialogOptions& options) {
  return FileName(options, true);
}

// One queue serves open and save dialogs in call order; an empty queue gives the empty path, read
// as cancelled.
QString TScriptedDialogs::FileName(const TFileDialogOptions& options, bool save) {
  std::lock_guard lock(mutex_);
  const QString answer = fileNames_.isEmpty() ? QString() : fileNames_.dequeue();
  fileDialogs_.append(TFileDialogRecord{save, options, answer});
  return answer;
}

bool TScriptedDialogs::TextInput(QWidget*, const TTextInputOptions& options, QString* text) {
  std::lock_guard lock(mutex_);
  // With nothing queued the default record has accepted false, so the input counts as cancelled
  // and *text is not touched.
  TTextInputRecord record = texts_.isEmpty() ? TTextInputRecord{} : texts_.dequeue();
  record.options = options;
  if (record.accepted) *text = record.answer;
  textInputs_.append(record);
  return record.accepted;
}
