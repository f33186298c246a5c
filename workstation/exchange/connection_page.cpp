// The page "   Настройка связи   ": the port of every operation, the link
// check and the group "Поиск приборов".
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/main_window.h"

namespace {

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

QWidget* TMainWindow::BuildConnectionPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);

  auto* link = new QGroupBox(QStringLiteral("Связь с прибором"), page);
  link->setObjectName("LinkGroup");
  auto* linkLayout = new QHBoxLayout(link);
  COM = new QComboBox(link);
  COM->setObjectName("COM");
  COM->setMinimumWidth(120);
  COM->setToolTip(QStringLiteral("COM-порт, к которому подключен прибор"));
  CheckLink = new QPushButton(QStringLiteral("   Проверить связь"), link);
  CheckLink->setObjectName("CheckLink");
  CheckLink->setToolTip(QStringLiteral("Проверить связь с прибором"));
  linkLayout->addWidget(BuddyLabel(QStringLiteral("COM-порт:"), COM));
  linkLayout->addWidget(COM);
  linkLayout->addSpacing(12);
  linkLayout->addWidget(CheckLink);
  linkLayout->addStretch(1);
  layout->addWidget(link);

  auto* search = new QGroupBox(QStringLiteral("Поиск приборов"), page);
  search->setObjectName("SearchGroup");
  auto* grid = new QGridLayout(search);
  grid->setHorizontalSpacing(10);
  SearchCOMStart = new QComboBox(search);
  SearchCOMStart->setObjectName("SearchCOMStart");
  SearchCOMFinish = new QComboBox(search);
  SearchCOMFinish->setObjectName("SearchCOMFinish");
  StartSearch = new QPushButton(QStringLiteral("   Начать поиск"), search);
  StartSearch->setObjectName("StartSearch");
  StopSearch = new QPushButton(QStringLiteral("   Остановить поиск"), search);
  StopSearch->setObjectName("StopSearch");
  StopSearch->setVisible(false);
  Devices = new QComboBox(search);
  Devices->setObjectName("Devices");
  Devices->setMinimumWidth(120);
  Progress = new QProgressBar(search);
  Progress->setObjectName("Progress");
  Progress->setAccessibleName(QStringLiteral("Ход поиска"));
  Progress->setRange(0, 256);
  Progress->setTextVisible(false);
  Progress->setVisible(false);
  // Hiding the gauge must not shift the rows below it.
  QSizePolicy keep = Progress->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  Progress->setSizePolicy(keep);

  grid->addWidget(BuddyLabel(QStringLiteral("Начальный порт:"), SearchCOMStart), 0, 0);
  grid->addWidget(SearchCOMStart, 0, 1);
  grid->addWidget(BuddyLabel(QStringLiteral("Конечный порт:"), SearchCOMFinish), 1, 0);
  grid->addWidget(SearchCOMFinish, 1, 1);
  grid->addWidget(StartSearch, 0, 2);
  grid->addWidget(StopSearch, 0, 2);
  grid->addWidget(Progress, 2, 0, 1, 3);
  grid->addWidget(BuddyLabel(QStringLiteral("Найденные ВКС-4250:"), Devices), 3, 0);
  grid->addWidget(Devices, 3, 1);
  grid->setColumnStretch(3, 1);
  layout->addWidget(search);
  layout->addStretch(1);

  connect(COM, &QComboBox::currentIndexChanged, this, [this] { ProjectChange(); });
  connect(CheckLink, &QPushButton::clicked, this, [this] { CheckLinkClick(CheckLink); });
  connect(StartSearch, &QPushButton::clicked, this, [this] { StartSearchClick(); });
  connect(StopSearch, &QPushButton::clicked, this, [this] { StopSearchClick(); });
  connect(Devices, &QComboBox::activated, this, [this] { DevicesSelect(); });
  return page;
}
