// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

bool SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  // QSaveFile writes a temporary file and renames it into place on commit;
  // the destructor removes it when commit was not reached.
  QSaveFile file(path);
  const auto fail = [&] {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly)) return fail();
  if (file.write(bytes) != bytes.size()) return fail();
  // The bytes reach the disk before the rename makes them the file.
  if (!file.flush() || ::fsync(file.handle()) != 0) return fail();
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  SyncFolder(QFileInfo(path).absolutePath());
  return true;
}
