// SPDX-License-Identifier: GPL-3.0-or-later
#include "open_seam.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <atomic>

namespace {
// The seam that Install set, null for the desktop one; atomic so that Install and Current may run
// on different threads. The pointer is stored, not owned.
std::atomic<TOpenSeam*> g_installed{nullptr};
}  // namespace

TOpenSeam& TOpenSeam::Current() {
  static TDesktopOpenSeam real;
  TOpenSeam* installed = g_installed.load();
  return installed != nullptr ? *installed : real;
}

void TOpenSeam::Install(TOpenSeam* seam) { g_installed.store(seam); }

TOpenSeam* TOpenSeam::Installed() { return g_installed.load(); }

QUrl DocumentUrl(const QString& pathOrAddress) {
  const QString text = pathOrAddress.trimmed();
  // A scheme of two letters or more, so that "C:/..." stays a path.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (scheme.match(text).hasMatch()) return QUrl(text, QUrl::TolerantMode);
  if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
    return QUrl(QLatin1String("http://") + text, QUrl::TolerantMode);
  return QUrl::fromLocalFile(text);
}

bool OpenDocument(const QString& pathOrAddress) {
  return TOpenSeam::Current().OpenUrl(DocumentUrl(pathOrAddress));
}

bool TDesktopOpenSeam::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool TRecordingOpenSeam::OpenUrl(const QUrl& url) {
  // Requests can be read from one thread while another opens.
  std::lock_guard lock(mutex_);
  requests_.append(url);
  return result_;
}

QList<QUrl> TRecordingOpenSeam::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TRecordingOpenSeam::SetResult(bool result) {
  std::lock_guard lock(mutex_);
  result_ = result;
}
