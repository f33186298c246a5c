// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <QFile>
#endif

bool FileIdentityOf(const QString& path, TFileIdentity* identity, TFileState* state) {
#ifdef _WIN32
  // Nothing is read or written through the handle: a file that another
  // program holds open can still be looked at. Written with care but not run
  // on Windows yet.
  const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return false;
  const auto wide = [](DWORD high, DWORD low) { return (static_cast<quint64>(high) << 32) | low; };
  const quint64 written = wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);  // 100 ns
  *identity = {info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow)};
  *state = {static_cast<qint64>(wide(info.nFileSizeHigh, info.nFileSizeLow)), static_cast<qint64>(written / 10'000'000),
            static_cast<qint64>(written % 10'000'000 * 100)};
  return true;
#else
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  *identity = {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
  *state = {static_cast<qint64>(info.st_size), static_cast<qint64>(info.st_mtim.tv_sec),
            static_cast<qint64>(info.st_mtim.tv_nsec)};
  return true;
#endif
}
