// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_info.h"

#ifdef _WIN32
#include <windows.h>
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <QFile>
#endif

#ifdef _WIN32

QString ProcessUserName() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;  // on return: the characters with the final null
  if (GetUserNameW(name, &size) && size > 1) return QString::fromWCharArray(name, static_cast<qsizetype>(size - 1));
  return qEnvironmentVariable("USERNAME");
}

// The creation time of a process is the same for its whole life and is never
// another process's. Written with care but not run on Windows yet.
QString ProcessStartMark(qint64 pid) {
  if (pid <= 0 || pid > static_cast<qint64>(MAXDWORD)) return {};
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return {};
  QString mark;
  // A process that ended stays an object while anyone holds a handle on it.
  DWORD code = 0;
  FILETIME created, exited, kernel, user;
  if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
      GetProcessTimes(process, &created, &exited, &kernel, &user))
    mark = QString::number((static_cast<quint64>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  CloseHandle(process);
  return mark;
}

#else

namespace {

// The start of a process in clock ticks since the boot (/proc/PID/stat's
// 22nd field); empty when there is no such process.
QString ProcessStart(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return {};
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

QString BootId() {
  QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

}  // namespace

QString ProcessUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return QString::fromLocal8Bit(pw->pw_name);
  return QString::fromLocal8Bit(qgetenv("USER"));
}

QString ProcessStartMark(qint64 pid) {
  const QString start = ProcessStart(pid);
  return start.isEmpty() ? QString() : BootId() + QLatin1Char(':') + start;
}

#endif
