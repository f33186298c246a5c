// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a path names (the same file through a rename or another link to
// it) and the state it is in, so that work done on a file can be known to
// hold while the file stays as it was.
#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>

// The file itself: its device (Windows: volume) and its number there.
struct TFileIdentity {
  quint64 device = 0;
  quint64 file = 0;
  auto operator<=>(const TFileIdentity&) const = default;
};

// Its size and the time its contents last changed, to the system's
// precision (nanoseconds on Linux, 100 ns on Windows), counted from an
// origin of the system's: for comparison only.
struct TFileState {
  qint64 size = 0;
  qint64 modifiedSeconds = 0;
  qint64 modifiedNanoseconds = 0;
  bool operator==(const TFileState&) const = default;
};

// False when the path names nothing that can be looked at.
bool FileIdentityOf(const QString& path, TFileIdentity* identity, TFileState* state);
