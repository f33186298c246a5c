// SPDX-License-Identifier: GPL-3.0-or-later
#include "print_seam.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRectF>
#include <atomic>
#include <exception>

#include "dialogs.h"

namespace {

// The installed seam as one atomic pointer, so a store from Install and a load from Current on
// different threads never race; null means the real seam answers.
std::atomic<TPrintSeam*> installed{nullptr};

void ShowPrintError(QWidget* parent, const QString& text) {
  MessageBox(parent, text, ApplicationTitle(), TMsgIcon::Error, TMsgButtons::Ok);
}

}  // namespace

TPrintSeam& TPrintSeam::Current() {
  // The real seam is made on the first call and lives to the program's end, so the printer object
  // it keeps survives from one job to the next.
  static TDefaultPrinterSeam real;
  TPrintSeam* seam = installed.load();
  return seam ? *seam : real;
}

void TPrintSeam::Install(TPrintSeam* seam) { installed.store(seam); }

TPrintSeam* TPrintSeam::Installed() { return installed.load(); }

TDefaultPrinterSeam::TDefaultPrinterSeam() = default;
TDefaultPrinterSeam::~TDefaultPrinterSeam() = default;

QPrinter* TDefaultPrinterSeam::Printer(QString* error) {
  // Asked anew for every job: the operator may have installed or changed
  // the default printer meanwhile.
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    if (error) *error = kNoDefaultPrinterText;
    return nullptr;
  }
  // The printer object is rebuilt only when there is none yet or the default printer's name
  // changed; otherwise the same object is reused, with the settings earlier jobs left on it.
  if (!printer_ || printerName_ != info.printerName()) {
    printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printerName_ = info.printerName();
  }
  if (!printer_->isValid()) {
    if (error) *error = QStringLiteral("Принтер \"%1\" недоступен").arg(printerName_);
    return nullptr;
  }
  return printer_.get();
}

TPdfPrintSeam::TPdfPrintSeam(const QString& fileName)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setOutputFileName(fileName);
  printer_->setPageSize(QPageSize(QPageSize::A4));
}

TPdfPrintSeam::~TPdfPrintSeam() = default;

// Each call counts a job and hands back the same printer object, so every job writes the same file
// anew.
QPrinter* TPdfPrintSeam::Printer(QString*) {
  ++jobs_;
  return printer_.get();
}

QPrinter* TNoPrinterSeam::Printer(QString* error) {
  if (error) *error = kNoDefaultPrinterText;
  return nullptr;
}

bool PrintLandscapePage(QWidget* parent, const QString& documentName, double marginPercent,
                        const std::function<bool(QPrinter&, const QRectF&)>& paint) {
  QString error;
  QPrinter* printer = nullptr;
  try {
    // A throwing seam is treated like one with no printer; an empty reason falls back to the
    // missing-printer text.
    printer = TPrintSeam::Current().Printer(&error);
  } catch (const std::exception&) {
    printer = nullptr;
  }
  if (!printer) {
    ShowPrintError(parent, error.isEmpty() ? kNoDefaultPrinterText : error);
    return false;
  }

  // The orientation is saved before the job switches to landscape and put back after it, whether
  // paint returned false or threw, so the next job on the kept printer starts as before.
  const QPageLayout::Orientation previous = printer->pageLayout().orientation();
  printer->setDocName(documentName);
  // With full-page on, the painter's origin is the paper's corner, so the paper rectangle in
  // device pixels is the space to draw in.
  printer->setFullPage(true);
  printer->setPageOrientation(QPageLayout::Landscape);
  bool printed = false;
  try {
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    // The margin is a share of each side's length, e.g. 3000 px wide at 5 gives dx = 150, leaving
    // x from 150 to 2850.
    const double dx = paper.width() * marginPercent / 100.0;
    const double dy = paper.height() * marginPercent / 100.0;
    printed = paint(*printer, paper.adjusted(dx, dy, -dx, -dy));
  } catch (const std::exception&) {
    printed = false;
  }
  printer->setPageOrientation(previous);
  if (!printed) ShowPrintError(parent, QStringLiteral("Ошибка печати"));
  return printed;
}
