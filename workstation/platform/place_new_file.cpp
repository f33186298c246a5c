// SPDX-License-Identifier: GPL-3.0-or-later
#include "place_new_file.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#ifdef _WIN32

namespace {

QString SystemText(DWORD code) {
  wchar_t* text = nullptr;
  constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD size = FormatMessageW(kFlags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const QString result = size > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(size)).trimmed()
                                  : QStringLiteral("системная ошибка %1").arg(code);
  LocalFree(text);
  return result;
}

}  // namespace

// A rename that never replaces a file (no MOVEFILE_REPLACE_EXISTING): one
// step, on every file system. Written with care but not run on Windows yet.
TPlacement PlaceNewFile(const QString& made, const QString& name, QString* error) {
  if (MoveFileExW(reinterpret_cast<const wchar_t*>(made.utf16()), reinterpret_cast<const wchar_t*>(name.utf16()),
                  MOVEFILE_WRITE_THROUGH))
    return TPlacement::Placed;
  const DWORD code = GetLastError();
  QFile::remove(made);
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return TPlacement::NameTaken;
  if (error) *error = SystemText(code);
  return TPlacement::Failed;
}

#else

// A second link under the name fails when the name is taken, where a rename
// would replace the file; then the temporary name goes.
TPlacement PlaceNewFile(const QString& made, const QString& name, QString* error) {
  const bool linked = ::link(QFile::encodeName(made).constData(), QFile::encodeName(name).constData()) == 0;
  const int linkError = errno;
  QFile::remove(made);
  if (linked) return TPlacement::Placed;
  if (linkError == EEXIST) return TPlacement::NameTaken;
  if (error) *error = QString::fromLocal8Bit(std::strerror(linkError));
  return TPlacement::Failed;
}

#endif
