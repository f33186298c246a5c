// SPDX-License-Identifier: GPL-3.0-or-later
// Printing goes through this seam, so window tests can print into a PDF
// file, or pretend that the computer has no printer, instead of reaching a
// real one. The real seam prints on the system's default printer.
//
// A seam keeps one printer object between jobs, as the system's printer
// object does: a job may change its settings (orientation) and put them back.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "seam_scope.h"

class QPrinter;
class QRectF;
class QWidget;

class TPrintSeam {
 public:
  virtual ~TPrintSeam() = default;
  // The printer the next job goes to, or null with the reason in *error
  // (said in the operator's words) when there is none.
  virtual QPrinter* Printer(QString* error) = 0;

  // The installed seam, or the real one when none is installed.
  static TPrintSeam& Current();
  // Not owned; null puts the real one back.
  static void Install(TPrintSeam* seam);
  static TPrintSeam* Installed();
};

// The default printer of the system. Without one (no printer installed, no
// print service running) Printer() says so and gives null.
class TDefaultPrinterSeam : public TPrintSeam {
 public:
  TDefaultPrinterSeam();
  ~TDefaultPrinterSeam() override;
  QPrinter* Printer(QString* error) override;

 private:
  std::unique_ptr<QPrinter> printer_;
  QString printerName_;
};

// Prints into a PDF file; every job overwrites it.
class TPdfPrintSeam : public TPrintSeam {
 public:
  explicit TPdfPrintSeam(const QString& fileName);
  ~TPdfPrintSeam() override;
  QPrinter* Printer(QString* error) override;
  int Jobs() const { return jobs_; }

 private:
  std::unique_ptr<QPrinter> printer_;
  int jobs_ = 0;
};

// A computer without printers.
class TNoPrinterSeam : public TPrintSeam {
 public:
  QPrinter* Printer(QString* error) override;
};

// Installs a seam for a scope and puts the previous one back at its end.
using TPrintSeamScope = TSeamScope<TPrintSeam>;

// The text of a missing default printer.
inline const QString kNoDefaultPrinterText = QStringLiteral("Не выбран принтер по умолчанию");

// Prints one page in landscape on the current seam's printer, with margins of
// `marginPercent` of the page on each side. `paint` opens its own painter on
// the printer, draws into the rectangle left inside the margins (device
// pixels, page origin) and says whether it succeeded. The printer's
// orientation is put back afterwards. A failure shows the error box through
// the dialogs seam (titled with the application's name) and gives false;
// nothing is thrown.
bool PrintLandscapePage(QWidget* parent, const QString& documentName, double marginPercent,
                        const std::function<bool(QPrinter&, const QRectF&)>& paint);
