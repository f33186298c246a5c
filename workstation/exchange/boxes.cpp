// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes.h"

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace {

// Set and cleared on the user-interface thread while no worker runs.
QPointer<QWidget>& Owner() {
  // QPointer becomes null when the owner widget is destroyed, so BoxOwner never returns a dangling
  // window.
  static QPointer<QWidget> owner;
  return owner;
}

}  // namespace

void SetBoxOwner(QWidget* owner) { Owner() = owner; }

QWidget* BoxOwner() { return Owner().data(); }

void ShowBox(const QString& text, const QString& title, TBoxIcon icon) {
  // The table is indexed by TBoxIcon's order (Information 0, Warning 1, Error 2, Question 3). A
  // new enumerator needs an entry here in the same place.
  static constexpr TMsgIcon icons[] = {TMsgIcon::Information, TMsgIcon::Warning, TMsgIcon::Error,
                                       TMsgIcon::Question};
  MessageBox(BoxOwner(), text, title, icons[static_cast<int>(icon)], TMsgButtons::Ok);
}

bool Confirmed(const QString& question) {
  // Any answer other than Yes counts as No.
  return MessageBox(BoxOwner(), question, QStringLiteral("Подтверждение"), TMsgIcon::Question,
                    TMsgButtons::YesNo) == TMsgAnswer::Yes;
}
