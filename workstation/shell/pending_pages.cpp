// The exchange controls of the archive page, which its subsystem fills; they
// exist from the start so that locking and unlocking always treats the whole
// set. Then the list of all exchange controls in the order of locking.
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "main_window.h"

namespace {

// The names of the exchange controls in the order of locking and unlocking.
constexpr const char* kExchangeControls[] = {
    "StartSearch", "StopSearch", "CheckLink",
    "ReadDT", "WriteDT", "WriteSystemDT",
    "ReadConf", "WriteConf", "SetDefaultConfiguration",
    "ReadChannalConf", "WriteChannalConf", "SetDefaultChannalConfiguration",
    "ReadUserObjects", "WriteUserObjects", "SetDefaultUserObjects",
    "ReadArchive", "ClearArchive", "ExcelArchive", "MakeGraph",
    "StartMeasurement",
    "CMRead1", "CMWrite1", "CMSampleValue1", "CMMeasuredValue1",
    "CMRead2", "CMWrite2", "CMSampleValue2", "CMMeasuredValue2",
    "ACh1T1Read", "ACh1T1Write", "ACh1T2Read", "ACh1T2Write", "ACh1Def",
    "ACh2T1Read", "ACh2T1Write", "ACh2T2Read", "ACh2T2Write", "ACh2Def",
};

QGroupBox* Group(QWidget* page, const QString& title, int row, int column) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  auto* box = new QGroupBox(title, page);
  box->setLayout(new QVBoxLayout);
  grid->addWidget(box, row, column);
  return box;
}

QGridLayout* PageGrid(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setSpacing(12);
  return grid;
}

}  // namespace

QPushButton* TMainWindow::AddButton(QWidget* box, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, box);
  button->setObjectName(name);
  box->layout()->addWidget(button);
  return button;
}

void TMainWindow::BuildPendingPages(QWidget* archive) {
  PageGrid(archive);
  QGroupBox* arch = Group(archive, QStringLiteral("Архив прибора"), 0, 0);
  AddButton(arch, "ReadArchive", QStringLiteral("   Считать архив"));
  AddButton(arch, "ClearArchive", QStringLiteral("   Очистить архив"));
  AddButton(arch, "ExcelArchive", QStringLiteral("   Перенести в Excel"));
  AddButton(arch, "MakeGraph", QStringLiteral("   Построить график"));
  static_cast<QGridLayout*>(archive->layout())->setRowStretch(1, 1);
  static_cast<QGridLayout*>(archive->layout())->setColumnStretch(1, 1);

  for (const char* name : kExchangeControls) {
    auto* w = findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) qFatal("exchange control %s is missing", name);
    exchangeControls_.push_back(w);
  }
}
