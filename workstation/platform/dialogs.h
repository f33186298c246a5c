// SPDX-License-Identifier: GPL-3.0-or-later
// Every message box and file dialog of the program goes through this one
// seam, so window tests can install a scripted stand-in (scripted_dialogs.h)
// that records what would have been shown and answers from a script.
// The real one shows Qt dialogs with Russian button texts.
//
// Texts: a line break inside a box text is "\r" (or "\r\n") in the
// program's texts; it is shown as a line break.
// Filters: Windows style, pairs of a description and its patterns joined by
// "|", several patterns of one pair joined by ";":
//   "Проект АРМ ВКС-4250 (*.vkp)|*.vkp"
// A filter without "|" is taken as a Qt filter ("Описание (*.vkm);;...").
#pragma once

#include <QString>

#include "seam_scope.h"

class QWidget;

enum class TMsgIcon { Information, Warning, Error, Question };
enum class TMsgButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class TMsgAnswer { Ok, Yes, No, Cancel };

struct TFileDialogOptions {
  QString title;       // empty: the dialog's own title
  QString filter;      // see above
  QString initialDir;  // empty: the current folder
  QString defaultExt;  // ".vkm" or "vkm"; added to a typed name without one
  QString fileName;    // the name offered at first
};

// A line of text asked for: a field under its label, OK and Cancel.
struct TTextInputOptions {
  QString title;
  QString label;  // the field's label (its buddy), which names it for screen readers too
  QString text;   // the text offered at first
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // Modal, owned by parent (the active window when null).
  virtual TMsgAnswer MessageBox(QWidget* parent, const QString& text, const QString& title, TMsgIcon icon,
                                TMsgButtons buttons) = 0;
  // The chosen path, or empty when cancelled. The open dialog accepts a
  // typed name of a file that does not exist; the save dialog asks before
  // overwriting a file and needs an existing folder.
  virtual QString OpenFileName(QWidget* parent, const TFileDialogOptions& options) = 0;
  virtual QString SaveFileName(QWidget* parent, const TFileDialogOptions& options) = 0;
  // The text typed, or false when cancelled.
  virtual bool TextInput(QWidget* parent, const TTextInputOptions& options, QString* text) = 0;

  // The installed dialogs, or the real ones when none is installed.
  static TDialogs& Current();
  // Not owned; null puts the real ones back.
  static void Install(TDialogs* dialogs);
  static TDialogs* Installed();
};

// Installs dialogs for a scope and puts the previous ones back at its end.
using TDialogsScope = TSeamScope<TDialogs>;

// The real dialogs. On a thread other than the user-interface thread the
// request is handed over to that thread (and waited for).
class TQtDialogs : public TDialogs {
 public:
  TMsgAnswer MessageBox(QWidget* parent, const QString& text, const QString& title, TMsgIcon icon,
                        TMsgButtons buttons) override;
  QString OpenFileName(QWidget* parent, const TFileDialogOptions& options) override;
  QString SaveFileName(QWidget* parent, const TFileDialogOptions& options) override;
  bool TextInput(QWidget* parent, const TTextInputOptions& options, QString* text) override;

 private:
  QString FileName(QWidget* parent, const TFileDialogOptions& options, bool save);
};

// The program's title, which the platform's own error boxes carry (the
// application's name until the program sets it). Qt's display name is not
// used for it: Qt appends that to the title of every window.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The program's calls, through TDialogs::Current().
TMsgAnswer MessageBox(QWidget* parent, const QString& text, const QString& title, TMsgIcon icon,
                      TMsgButtons buttons = TMsgButtons::Ok);
QString OpenFileName(QWidget* parent, const TFileDialogOptions& options);
QString SaveFileName(QWidget* parent, const TFileDialogOptions& options);
bool TextInput(QWidget* parent, const TTextInputOptions& options, QString* text);

// A box text with its "\r" and "\r\n" line breaks as "\n".
QString ShownText(const QString& text);
// A Windows-style filter as a Qt one: "Desc (*.a)|*.a|All|*.*" becomes
// "Desc (*.a);;All (*.*)".
QString QtFilter(const QString& filter);
// The answer of a box closed without a choice: Cancel when it has one, No
// for Yes/No, OK for OK.
TMsgAnswer EscapeAnswer(TMsgButtons buttons);
// Whether the answer is one of the box's buttons.
bool IsAnswerOf(TMsgAnswer answer, TMsgButtons buttons);
