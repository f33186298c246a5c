// SPDX-License-Identifier: GPL-3.0-or-later
#include "configuration_page.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "channel_editor.h"
#include "channel_presets.h"
#include "date_time_group.h"
#include "platform/ini_file.h"
#include "settings_group.h"
#include "exchange/station.h"
#include "user_objects_group.h"

namespace {

// This section name is used for the project keys. ReadSettings and WriteSettings spell the same
// section literally.
const QString kSection = QStringLiteral("Configuration");

// Panel1: the channel buttons and the presets group in one row when the
// page is wide enough for both, the group below the buttons when it is not.
class TChannelPanel : public QWidget {
 public:
  explicit TChannelPanel(QWidget* parent) : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
  }
  QBoxLayout* Layout() const { return layout_; }

 protected:
  // The panel compares its width with the sum of its items' minimum widths plus the spacing
  // between them. It flips to a row only above need + 24 and back to a column only below need. For
  // example, with need = 600 a column stays until 624 pixels and a row stays down to 600.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    int need = 0;
    for (int i = 0; i < layout_->count(); ++i) {
      const QLayoutItem* item = layout_->itemAt(i);
      // Widgets count by their minimum width, so the buttons and presets may shrink before the
      // panel stacks them.
      need += item->widget() ? item->widget()->minimumSizeHint().width() : item->sizeHint().width();
    }
    need += layout_->spacing() * (layout_->count() - 1);
    // A margin keeps the layout from flipping back and forth at the edge.
    const bool wide = layout_->direction() == QBoxLayout::LeftToRight;
    const int width = event->size().width();
    if (!wide && width >= need + 24)
      layout_->setDirection(QBoxLayout::LeftToRight);
    else if (wide && width < need)
      layout_->setDirection(QBoxLayout::TopToBottom);
  }

 private:
  QBoxLayout* layout_;
};

}  // namespace

TConfigurationPage::TConfigurationPage(TStation& station, QWidget* parent)
    : QWidget(parent), station_(station) {
  setObjectName("Configuration");
  settings_ = new TSettingsGroup(station, this);
  dateTime_ = new TDateTimeGroup(station, this);
  userObjects_ = new TUserObjectsGroup(station, this);

  // Tab index 0 holds channel 1 and index 1 holds channel 2. ActiveChannel and the "Channel" key
  // depend on this order.
  channal_ = new QTabWidget(this);
  channal_->setObjectName("Channal");
  // The editors get no parent here; addTab reparents them into the tab widget.
  channel1_ = new TChannelEditor(&station, 1);
  channel1_->setObjectName("TabSheet1");
  channel2_ = new TChannelEditor(&station, 2);
  channel2_->setObjectName("TabSheet2");
  channal_->addTab(channel1_, QStringLiteral("   Канал 1   "));
  channal_->addTab(channel2_, QStringLiteral("   Канал 2   "));

  auto* channelPanel = new TChannelPanel(this);
  panel1_ = channelPanel;
  panel1_->setObjectName("Panel1");
  QBoxLayout* panel = channelPanel->Layout();
  readChannalConf_ = new QPushButton(QStringLiteral("   Считать"), panel1_);
  readChannalConf_->setObjectName("ReadChannalConf");
  // Captions the page's other groups share; the names say what each acts on.
  readChannalConf_->setAccessibleName(QStringLiteral("Считать конфигурацию канала"));
  writeChannalConf_ = new QPushButton(QStringLiteral("   Записать"), panel1_);
  writeChannalConf_->setObjectName("WriteChannalConf");
  writeChannalConf_->setAccessibleName(QStringLiteral("Записать конфигурацию канала"));
  setDefaultChannalConfiguration_ = new QPushButton(QStringLiteral("По умолчанию"), panel1_);
  setDefaultChannalConfiguration_->setObjectName("SetDefaultChannalConfiguration");
  setDefaultChannalConfiguration_->setAccessibleName(QStringLiteral("Конфигурация канала по умолчанию"));
  presetsArea_ = new QWidget(panel1_);
  presetsArea_->setObjectName("PresetsArea");
  // The presets get a function rather than an editor. It is called when used, so it always yields
  // the editor of the tab in front at that moment.
  presets_ = new TChannelPresets(station, [this] { return Editor(ActiveChannel()); }, presetsArea_);
  auto* presets = new QVBoxLayout(presetsArea_);
  presets->setContentsMargins(0, 0, 0, 0);
  presets->addWidget(presets_);
  // One row of buttons leaves the channel pages as much height as possible.
  auto* buttons = new QWidget(panel1_);
  buttons->setObjectName("ChannelButtons");
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(readChannalConf_);
  row->addWidget(writeChannalConf_);
  row->addWidget(setDefaultChannalConfiguration_);
  row->addStretch(1);
  // The buttons hug the panel's bottom edge, and the presets take the remaining stretch.
  panel->addWidget(buttons, 0, Qt::AlignBottom);
  panel->addWidget(presetsArea_, 1);

  // Left: the instrument as a whole; right: its channels.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->addWidget(settings_);
  left->addWidget(dateTime_);
  left->addWidget(userObjects_, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(channal_, 1);
  right->addWidget(panel1_);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  // The left column gets two parts of the spare width and the channels get three.
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);

  connect(readChannalConf_, &QPushButton::clicked, this, [this] { ReadChannalConfClick(); });
  connect(writeChannalConf_, &QPushButton::clicked, this, [this] { WriteChannalConfClick(); });
  connect(setDefaultChannalConfiguration_, &QPushButton::clicked, this,
          [this] { SetDefaultChannalConfigurationClick(); });
}

// Any index other than 1, including -1 with no tabs, counts as channel 1.
int TConfigurationPage::ActiveChannel() const { return channal_->currentIndex() == 1 ? 2 : 1; }

// The calls follow the order of the keys in the file. The presets come last, after the front tab
// and both editors are set, because their current item is loaded into the front page.
void TConfigurationPage::ReadSettings(const TIniFile& ini) {
  dateTime_->ReadSettings(ini);
  settings_->ReadSettings(ini);
  // A stored 1 selects channel 2. A missing key or any other value selects channel 1.
  channal_->setCurrentIndex(ini.ReadInteger("Configuration", "Channel", 0) == 1 ? 1 : 0);
  channel1_->ReadSettings(ini);
  channel2_->ReadSettings(ini);
  userObjects_->ReadSettings(ini);
  presets_->ReadSettings(ini);
}

void TConfigurationPage::WriteSettings(TIniFile& ini) const {
  dateTime_->WriteSettings(ini);
  settings_->WriteSettings(ini);
  ini.WriteInteger("Configuration", "Channel", channal_->currentIndex());
  channel1_->WriteSettings(ini);
  channel2_->WriteSettings(ini);
  userObjects_->WriteSettings(ini);
  presets_->WriteSettings(ini);
}

// A project holds only channel 1's keys. Channel 2 keeps whatever it showed before.
void TConfigurationPage::ReadProject(const TIniFile& ini) {
  // Date, Time and the user objects as the settings file has them.
  dateTime_->ReadSettings(ini);
  settings_->ReadProjectKeys(ini);
  userObjects_->ReadSettings(ini);
  // The project's key for the front page is "ChannalNumber", not the settings file's "Channel".
  channal_->setCurrentIndex(ini.ReadInteger(kSection, "ChannalNumber", 0) == 1 ? 1 : 0);
  channel1_->ReadChannelKeys(ini, kSection);
}

bool TConfigurationPage::WriteProject(TIniFile& ini) const {
  // The && chain stops at the first key that is not written, so the later keys are not attempted.
  return dateTime_->WriteProjectKeys(ini) && settings_->WriteProjectKeys(ini) && userObjects_->WriteProjectKeys(ini) &&
         ini.WriteInteger(kSection, "ChannalNumber", channal_->currentIndex()) &&
         channel1_->WriteChannelKeys(ini, kSection);
}

void TConfigurationPage::ResetProject() {
  dateTime_->SetDate(QDate::currentDate());
  dateTime_->SetTime(QTime::currentTime());
  settings_->SetDefaultConfigurationClick();
  // This resets only the channel in front, not both.
  SetDefaultChannalConfigurationClick();
}

int TConfigurationPage::ArchivationPeriod() const { return settings_->ArchivationPeriod(); }

// Date and time come first, then the settings, the three channel buttons, and the user objects
// last.
TExchangeControlList TConfigurationPage::ExchangeControls() const {
  TExchangeControlList controls = dateTime_->ExchangeControls();
  for (const TExchangeControlList& group :
       {settings_->ExchangeControls(),
        TExchangeControlList{{readChannalConf_, {}}, {writeChannalConf_, {}}, {setDefaultChannalConfiguration_, {}}},
        userObjects_->ExchangeControls()})
    controls.insert(controls.end(), group.begin(), group.end());
  return controls;
}
