// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <atomic>

#include "worker.h"

namespace {

// The installed dialogs; atomic so that Install and Current on different threads do not race on
// the pointer itself.
std::atomic<TDialogs*> g_installed{nullptr};

// False on every thread while no application object exists, so requests then take the hand-over
// path too.
bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// A null parent falls back to the active window, which may itself be null.
QWidget* Owner(QWidget* parent) { return parent != nullptr ? parent : QApplication::activeWindow(); }

QMessageBox::Icon QtIcon(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::Information: return QMessageBox::Information;
    case TMsgIcon::Warning: return QMessageBox::Warning;
    case TMsgIcon::Error: return QMessageBox::Critical;
    case TMsgIcon::Question: return QMessageBox::Question;
  }
  // Reached only by a value outside the enum.
  return QMessageBox::NoIcon;
}

}  // namespace

namespace {
// A function-local static, built on first use, so the title exists whenever it is first set or
// read.
QString& Title() {
  static QString title;
  return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) { Title() = title; }

// An unset or empty title gives the application's name.
QString ApplicationTitle() { return Title().isEmpty() ? QCoreApplication::applicationName() : Title(); }

TDialogs& TDialogs::Current() {
  // The real dialogs, built on the first call and kept to the end of the program; the installed
  // pointer is read on each call, so an Install takes effect at the next one.
  static TQtDialogs real;
  TDialogs* installed = g_installed.load();
  return installed != nullptr ? *installed : real;
}

void TDialogs::Install(TDialogs* dialogs) { g_installed.store(dialogs); }

TDialogs* TDialogs::Installed() { return g_installed.load(); }

TMsgAnswer MessageBox(QWidget* parent, const QString& text, const QString& title, TMsgIcon icon,
                      TMsgButtons buttons) {
  return TDialogs::Current().MessageBox(parent, text, title, icon, buttons);
}

QString OpenFileName(QWidget* parent, const TFileDialogOptions& options) {
  return TDialogs::Current().OpenFileName(parent, options);
}

QString SaveFileName(QWidget* parent, const TFileDialogOptions& options) {
  return TDialogs::Current().SaveFileName(parent, options);
}

bool TextInput(QWidget* parent, const TTextInputOptions& options, QString* text) {
  return TDialogs::Current().TextInput(parent, options, text);
}

QString ShownText(const QString& text) {
  QString shown = text;
  // "\r\n" goes first so it becomes one break: "a\r\nb" gives "a\nb", not "a\n\nb".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QString QtFilter(const QString& filter) {
  if (!filter.contains(QLatin1Char('|'))) return filter;
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  // Parts go in pairs: "Desc (*.a)|*.a|All|*.*" yields "Desc (*.a)" kept as it is, then "All
  // (*.*)"; a trailing description without patterns gets "*".
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns = i + 1 < parts.size() ? parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)
                                                : QStringList{QStringLiteral("*")};
    for (QString& p : patterns) p = p.trimmed();
    // A description ending in "(*.a;*.b)" with patterns "*.a;*.b" has its parentheses rewritten to
    // "(*.a *.b)", the space-separated form Qt reads.
    const QString list = patterns.join(QLatin1Char(' '));
    // Qt takes the patterns from the last parentheses of an entry, so they
    // are added unless the description already ends with exactly them.
    if (description.endsWith(QLatin1Char('(') + list + QLatin1Char(')')) ||
        description.endsWith(QLatin1Char('(') + patterns.join(QLatin1Char(';')) + QLatin1Char(')')))
      entries.append(description.left(description.lastIndexOf(QLatin1Char('('))) + QLatin1Char('(') + list +
                     QLatin1Char(')'));
    else
      entries.append(description + QLatin1String(" (") + list + QLatin1Char(')'));
  }
  return entries.join(QLatin1String(";;"));
}

TMsgAnswer EscapeAnswer(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::Ok: return TMsgAnswer::Ok;
    case TMsgButtons::YesNo: return TMsgAnswer::No;
    case TMsgButtons::YesNoCancel:
    case TMsgButtons::OkCancel: return TMsgAnswer::Cancel;
  }
  return TMsgAnswer::Cancel;
}

bool IsAnswerOf(TMsgAnswer answer, TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::Ok: return answer == TMsgAnswer::Ok;
    case TMsgButtons::YesNo: return answer == TMsgAnswer::Yes || answer == TMsgAnswer::No;
    // Yes, No and Cancel are the three answers other than Ok.
    case TMsgButtons::YesNoCancel: return answer != TMsgAnswer::Ok;
    case TMsgButtons::OkCancel: return answer == TMsgAnswer::Ok || answer == TMsgAnswer::Cancel;
  }
  return false;
}

TMsgAnswer TQtDialogs::MessageBox(QWidget* parent, const QString& text, const QString& title, TMsgIcon icon,
                                  TMsgButtons buttons) {
  if (!OnUiThread()) {
    // Preset to the escape answer, which stands if the handed-over call never sets it; the lambda
    // captures locals by reference, which holds because the call is waited for.
    TMsgAnswer answer = EscapeAnswer(buttons);
    TWorker::Synchronize([&] { answer = MessageBox(parent, text, title, icon, buttons); });
    return answer;
  }
  // No standard buttons here: each is added below with its own Russian text.
  QMessageBox box(QtIcon(icon), title, ShownText(text), QMessageBox::NoButton, Owner(parent));
  struct Choice {
    QMessageBox::StandardButton button;
    const char* text;
    TMsgAnswer answer;
  };
  QList<Choice> choices;
  switch (buttons) {
    case TMsgButtons::Ok: choices = {{QMessageBox::Ok, "OK", TMsgAnswer::Ok}}; break;
    case TMsgButtons::OkCancel:
      choices = {{QMessageBox::Ok, "OK", TMsgAnswer::Ok}, {QMessageBox::Cancel, "Отмена", TMsgAnswer::Cancel}};
      break;
    case TMsgButtons::YesNo:
      choices = {{QMessageBox::Yes, "Да", TMsgAnswer::Yes}, {QMessageBox::No, "Нет", TMsgAnswer::No}};
      break;
    case TMsgButtons::YesNoCancel:
      choices = {{QMessageBox::Yes, "Да", TMsgAnswer::Yes},
                 {QMessageBox::No, "Нет", TMsgAnswer::No},
                 {QMessageBox::Cancel, "Отмена", TMsgAnswer::Cancel}};
      break;
  }
  for (const Choice& choice : choices) box.addButton(choice.button)->setText(QString::fromUtf8(choice.text));
  box.setDefaultButton(choices.front().button);  // the first button, as on Windows
  box.exec();
  // The answer comes from which button was clicked; a box closed without any of them gives the
  // escape answer.
  for (const Choice& choice : choices)
    if (box.clickedButton() == box.button(choice.button)) return choice.answer;
  return EscapeAnswer(buttons);
}

QString TQtDialogs::OpenFileName(QWidget* parent, const TFileDialogOptions& options) {
  return FileName(parent, options, false);
}

QString TQtDialogs::SaveFileName(QWidget* parent, const TFileDialogOptions& options) {
  return FileName(parent, options, true);
}

// Shared by both dialogs; only the accept mode differs.
QString TQtDialogs::FileName(QWidget* parent, const TFileDialogOptions& options, bool save) {
  if (!OnUiThread()) {
    QString chosen;
    TWorker::Synchronize([&] { chosen = FileName(parent, options, save); });
    return chosen;
  }
  QFileDialog dialog(Owner(parent), options.title, options.initialDir, QtFilter(options.filter));
  // Qt's own dialog: the same behaviour and Russian texts on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets the open dialog take a typed name of a file that does not exist.
  dialog.setFileMode(QFileDialog::AnyFile);
  QString suffix = options.defaultExt;
  // Qt wants the suffix without its dot: ".vkm" and "vkm" both give "vkm".
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!options.fileName.isEmpty()) dialog.selectFile(options.fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog with no selection still gives an empty path.
  return files.isEmpty() ? QString() : files.front();
}

// *text is written only when the dialog is accepted; on cancel it keeps what it held.
bool TQtDialogs::TextInput(QWidget* parent, const TTextInputOptions& options, QString* text) {
  if (!OnUiThread()) {
    bool accepted = false;
    // The call is repeated on the user-interface thread, writing *text there.
    TWorker::Synchronize([&] { accepted = TextInput(parent, options, text); });
    return accepted;
  }
  QDialog dialog(Owner(parent));
  dialog.setWindowTitle(options.title);
  auto* label = new QLabel(options.label, &dialog);
  auto* field = new QLineEdit(options.text, &dialog);
  // A fixed object name lets code find the field with findChild.
  field->setObjectName(QStringLiteral("TextInputField"));
  // The buddy makes a mnemonic in the label move focus to the field.
  label->setBuddy(field);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // Set by hand, like the message box buttons.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The layout is given the dialog as parent and so becomes its layout; the three widgets stack
  // top to bottom.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(field);
  layout->addWidget(buttons);
  field->setMinimumWidth(360);
  if (dialog.exec() != QDialog::Accepted) return false;
  *text = field->text();
  return true;
}
