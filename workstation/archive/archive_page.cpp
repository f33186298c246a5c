#include "archive_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "exchange/station.h"

TArchivePage::TArchivePage(TStation& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("Archive");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setSpacing(12);
  auto* box = new QGroupBox(QStringLiteral("Архив прибора"), this);
  auto* buttons = new QVBoxLayout(box);
  grid->addWidget(box, 0, 0);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);
  const auto button = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, box);
    b->setObjectName(name);
    buttons->addWidget(b);
    station_.AddExchangeControl(b);
    return b;
  };
  ReadArchive = button("ReadArchive", QStringLiteral("   Считать архив"));
  ClearArchive = button("ClearArchive", QStringLiteral("   Очистить архив"));
  ExcelArchive = button("ExcelArchive", QStringLiteral("   Перенести в Excel"));
  MakeGraph = button("MakeGraph", QStringLiteral("   Построить график"));
}
