// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a document (the help file, a saved file) or a web or mail address
// with the desktop goes through this seam, so window tests can see what
// would have been opened instead of starting a browser. The real one hands
// the address to QDesktopServices.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <mutex>

#include "seam_scope.h"

class TOpenSeam {
 public:
  virtual ~TOpenSeam() = default;
  // True when the desktop took the request.
  virtual bool OpenUrl(const QUrl& url) = 0;

  // The installed seam, or the real one when none is installed.
  static TOpenSeam& Current();
  // Not owned; null puts the real one back.
  static void Install(TOpenSeam* seam);
  static TOpenSeam* Installed();
};

// Opens a path or an address: "http://...", "https://...", "mailto:..." and
// other texts with a scheme as they are, "www...." as a web address, and
// anything else as a local file path.
bool OpenDocument(const QString& pathOrAddress);
// The URL OpenDocument hands to the seam.
QUrl DocumentUrl(const QString& pathOrAddress);

class TDesktopOpenSeam : public TOpenSeam {
 public:
  bool OpenUrl(const QUrl& url) override;
};

// Records the requests and answers with Result (true unless set).
class TRecordingOpenSeam : public TOpenSeam {
 public:
  bool OpenUrl(const QUrl& url) override;
  QList<QUrl> Requests() const;
  void SetResult(bool result);

 private:
  mutable std::mutex mutex_;
  QList<QUrl> requests_;
  bool result_ = true;
};

// Installs a seam for a scope and puts the previous one back at its end.
using TOpenSeamScope = TSeamScope<TOpenSeam>;
