// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a whole file so that a crash, a full disk or a pulled plug never
// leaves it torn: the bytes go to a temporary file beside it, are flushed to
// the disk, the temporary file is renamed over the old one, and the folder
// is flushed so that the rename itself survives. On any failure the old
// file stays as it was and no temporary file is left.
#pragma once

#include <QByteArray>
#include <QString>

// True when the whole file was written. `error` (optional) receives the
// system's reason on failure.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Flushes a folder's entries (a rename or a new file in it) to the disk.
bool SyncFolder(const QString& folder);
