// Message boxes of the exchange, from any thread: the box is shown modally
// on the user-interface thread and the caller waits until it is closed.
#pragma once

#include <QString>

enum class TBoxIcon { Information, Warning, Error, Question };

void ShowBox(const QString& text, const QString& title, TBoxIcon icon);
