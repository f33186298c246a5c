// SPDX-License-Identifier: GPL-3.0-or-later
// A file made whole under a temporary name beside its own, then given its
// name only when no file has it yet: a crash never leaves a half-made file
// under the name, and a file that another program put there meanwhile
// stays as it is.
#pragma once

#include <QString>

enum class TPlacement { Placed, NameTaken, Failed };

// Gives the finished file `made` the name `name` (in the same folder) unless
// a file has that name; `made` is gone afterwards whatever the result.
// `error` receives the system's reason when it failed. The folder's entry is
// not flushed to the disk here (SyncFolder).
TPlacement PlaceNewFile(const QString& made, const QString& name, QString* error);
