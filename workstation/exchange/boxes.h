// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes of the exchange, from any thread: the box is shown modally
// on the user-interface thread, owned by the program's window, and the
// caller waits until it is closed.
#pragma once

#include <QString>

class QWidget;

enum class TBoxIcon { Information, Warning, Error, Question };

void ShowBox(const QString& text, const QString& title, TBoxIcon icon);

// A question before a write to the instrument, titled "Подтверждение", with
// Yes and No: true for Yes.
bool Confirmed(const QString& question);

// The window that owns the boxes (the main window sets itself; null: the
// active window).
void SetBoxOwner(QWidget* owner);
QWidget* BoxOwner();
