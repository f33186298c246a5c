// SPDX-License-Identifier: GPL-3.0-or-later
#include "connection_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ini_file.h"
#include "platform/worker.h"
#include "station.h"

namespace {

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

// Saved positions are checked against the items that SetPorts put in. With three ports, a saved 5
// leaves the list without a selection, and PortName then gives an empty name.
void SelectIndex(QComboBox* list, int index) {
  // An index beyond the items selects nothing.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// ReadSettings and WriteSettings share this section name, so keys written are found again.
const QString kSection = QStringLiteral("Connection");

}  // namespace

TConnectionPage::TConnectionPage(TStation& station, QWidget* parent) : QWidget(parent), station_(station) {
  setObjectName("Connection");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);

  auto* link = new QGroupBox(QStringLiteral("Связь с прибором"), this);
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

  auto* search = new QGroupBox(QStringLiteral("Поиск приборов"), this);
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
  // StopSearch shares grid cell (0,2) with StartSearch. SearchOpening and SearchClosing swap their
  // visibility, so only one shows at a time.
  StopSearch->setVisible(false);
  Devices = new QComboBox(search);
  Devices->setObjectName("Devices");
  Devices->setMinimumWidth(120);
  Progress = new QProgressBar(search);
  Progress->setObjectName("Progress");
  Progress->setAccessibleName(QStringLiteral("Ход поиска"));
  // SetSearchGauge replaces this range before a search reports progress.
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
  // The empty column 3 takes the spare width, so the lists and buttons keep their size.
  grid->setColumnStretch(3, 1);
  layout->addWidget(search);
  layout->addStretch(1);

  // Any change of the chosen port marks the project changed, including one made by ReadSettings,
  // SelectPort or DevicesSelect. SetPorts blocks the signal while it fills the list.
  connect(COM, &QComboBox::currentIndexChanged, this, [this] { station_.ProjectChange(); });
  // The button passes itself as sender, so the check shows all of its boxes.
  connect(CheckLink, &QPushButton::clicked, this, [this] { CheckLinkClick(CheckLink); });
  connect(StartSearch, &QPushButton::clicked, this, [this] { StartSearchClick(); });
  connect(StopSearch, &QPushButton::clicked, this, [this] { StopSearchClick(); });
  // `activated` fires only on the operator's choice, not when AddFoundDevice adds items.
  connect(Devices, &QComboBox::activated, this, [this] { DevicesSelect(); });
}

TExchangeControlList TConnectionPage::ExchangeControls() const {
  return {{StartSearch, {}}, {StopSearch, {}}, {CheckLink, {}}};
}

QString TConnectionPage::PortName() const {
  QString name;
  // Synchronize makes a worker's call wait while the combo is read on the user-interface thread.
  // With no selection the name is empty.
  TWorker::Synchronize([&] { name = COM->currentIndex() >= 0 ? COM->currentText() : QString(); });
  return name;
}

void TConnectionPage::SetPorts(const QStringList& ports) {
  for (QComboBox* list : {COM, SearchCOMStart, SearchCOMFinish}) {
    // Without the blocker, filling COM would emit currentIndexChanged and call ProjectChange at
    // start-up.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(ports);
  }
  // With ports present the search range starts and ends at the first port. With none, both lists
  // stay unselected.
  SearchCOMStart->setCurrentIndex(ports.isEmpty() ? -1 : 0);
  SearchCOMFinish->setCurrentIndex(ports.isEmpty() ? -1 : 0);
}

void TConnectionPage::SelectPort(const QString& name) {
  // findText gives -1 for an unknown name, so COM is cleared rather than kept on its old port.
  COM->setCurrentIndex(COM->findText(name, Qt::MatchExactly));
}

void TConnectionPage::SelectFirstPort() { COM->setCurrentIndex(COM->count() > 0 ? 0 : -1); }

TConnectionPage::TSearchRange TConnectionPage::SearchRange() const {
  // All three lists hold the same items from SetPorts, so the names of SearchCOMStart serve for
  // both positions.
  TSearchRange range{SearchCOMStart->currentIndex(), SearchCOMFinish->currentIndex(), {}};
  for (int i = 0; i < SearchCOMStart->count(); ++i) range.names << SearchCOMStart->itemText(i);
  return range;
}

void TConnectionPage::SearchOpening() {
  Progress->setVisible(true);
  StartSearch->setVisible(false);
  StopSearch->setVisible(true);
  StopSearch->setEnabled(true);
  // The findings of the previous search are dropped.
  Devices->clear();
}

void TConnectionPage::SetSearchGauge(int minimum, int maximum) {
  Progress->setRange(minimum, maximum);
  Progress->setValue(minimum);
}

void TConnectionPage::ShowSearchGauge(int value) {
  Progress->setValue(value);
  // repaint draws the new value at once instead of waiting for a later paint event.
  Progress->repaint();
}

void TConnectionPage::AddFoundDevice(const QString& name) {
  // A port reported more than once is listed only once.
  if (Devices->findText(name, Qt::MatchExactly) < 0) Devices->addItem(name);
}

void TConnectionPage::SearchFinishing() { Progress->setValue(Progress->maximum()); }

void TConnectionPage::SearchClosing() {
  // The gauge keeps its space while hidden, so the rows below do not move.
  Progress->setVisible(false);
  StartSearch->setVisible(true);
  StopSearch->setVisible(false);
}

void TConnectionPage::DevicesSelect() {
  // Found names are port names matched exactly against COM's items. Choosing one also marks the
  // project changed through COM's signal.
  COM->setCurrentIndex(COM->findText(Devices->currentText(), Qt::MatchExactly));
}

void TConnectionPage::ReadSettings(const TIniFile& ini) {
  // A missing key gives 0, the first port. Positions are checked against the current items, so
  // with empty lists all three lists end unselected.
  SelectIndex(COM, ini.ReadInteger(kSection, "COM", 0));
  SelectIndex(SearchCOMStart, ini.ReadInteger(kSection, "StartCOM", 0));
  SelectIndex(SearchCOMFinish, ini.ReadInteger(kSection, "FinishCOM", 0));
}

void TConnectionPage::WriteSettings(TIniFile& ini) const {
  // Positions are stored, not names: -1 when nothing is chosen. If the port list differs at the
  // next start, the same number selects another port.
  ini.WriteInteger(kSection, "COM", COM->currentIndex());
  ini.WriteInteger(kSection, "StartCOM", SearchCOMStart->currentIndex());
  ini.WriteInteger(kSection, "FinishCOM", SearchCOMFinish->currentIndex());
}
