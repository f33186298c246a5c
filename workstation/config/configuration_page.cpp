#include "configuration_page.h"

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

// Panel1: the channel buttons and the presets group in one row when the
// page is wide enough for both, the group below the buttons when it is not.
class TChannelPanel : public QWidget {
 public:
  explicit TChannelPanel(QWidget* parent) : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
  }
  QBoxLayout* Layout() const { return layout_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    int need = 0;
    for (int i = 0; i < layout_->count(); ++i) {
      const QLayoutItem* item = layout_->itemAt(i);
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
  Settings = new TSettingsGroup(station, this);
  DateTime = new TDateTimeGroup(station, this);
  UserObjects = new TUserObjectsGroup(station, this);

  Channal = new QTabWidget(this);
  Channal->setObjectName("Channal");
  Channel1 = new TChannelEditor(&station, 1);
  Channel1->setObjectName("TabSheet1");
  Channel2 = new TChannelEditor(&station, 2);
  Channel2->setObjectName("TabSheet2");
  Channal->addTab(Channel1, QStringLiteral("   Канал 1   "));
  Channal->addTab(Channel2, QStringLiteral("   Канал 2   "));

  auto* channelPanel = new TChannelPanel(this);
  Panel1 = channelPanel;
  Panel1->setObjectName("Panel1");
  QBoxLayout* panel = channelPanel->Layout();
  ReadChannalConf = new QPushButton(QStringLiteral("   Считать"), Panel1);
  ReadChannalConf->setObjectName("ReadChannalConf");
  // Captions the page's other groups share; the names say what each acts on.
  ReadChannalConf->setAccessibleName(QStringLiteral("Считать конфигурацию канала"));
  WriteChannalConf = new QPushButton(QStringLiteral("   Записать"), Panel1);
  WriteChannalConf->setObjectName("WriteChannalConf");
  WriteChannalConf->setAccessibleName(QStringLiteral("Записать конфигурацию канала"));
  SetDefaultChannalConfiguration = new QPushButton(QStringLiteral("По умолчанию"), Panel1);
  SetDefaultChannalConfiguration->setObjectName("SetDefaultChannalConfiguration");
  SetDefaultChannalConfiguration->setAccessibleName(QStringLiteral("Конфигурация канала по умолчанию"));
  PresetsArea = new QWidget(Panel1);
  PresetsArea->setObjectName("PresetsArea");
  Presets = new TChannelPresets(station, [this] { return Editor(ActiveChannel()); }, PresetsArea);
  auto* presets = new QVBoxLayout(PresetsArea);
  presets->setContentsMargins(0, 0, 0, 0);
  presets->addWidget(Presets);
  // One row of buttons leaves the channel pages as much height as possible.
  auto* buttons = new QWidget(Panel1);
  buttons->setObjectName("ChannelButtons");
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(ReadChannalConf);
  row->addWidget(WriteChannalConf);
  row->addWidget(SetDefaultChannalConfiguration);
  row->addStretch(1);
  panel->addWidget(buttons, 0, Qt::AlignBottom);
  panel->addWidget(PresetsArea, 1);

  // Left: the instrument as a whole; right: its channels.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->addWidget(Settings);
  left->addWidget(DateTime);
  left->addWidget(UserObjects, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(Channal, 1);
  right->addWidget(Panel1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);

  for (QWidget* button : {static_cast<QWidget*>(ReadChannalConf), static_cast<QWidget*>(WriteChannalConf),
                          static_cast<QWidget*>(SetDefaultChannalConfiguration)})
    station.AddExchangeControl(button);

  connect(ReadChannalConf, &QPushButton::clicked, this, [this] { ReadChannalConfClick(); });
  connect(WriteChannalConf, &QPushButton::clicked, this, [this] { WriteChannalConfClick(); });
  connect(SetDefaultChannalConfiguration, &QPushButton::clicked, this,
          [this] { SetDefaultChannalConfigurationClick(); });
}

int TConfigurationPage::ActiveChannel() const { return Channal->currentIndex() == 1 ? 2 : 1; }

void TConfigurationPage::ReadSettings(const TIniFile& ini) {
  DateTime->ReadSettings(ini);
  Settings->ReadSettings(ini);
  Channal->setCurrentIndex(ini.ReadInteger("Configuration", "Channel", 0) == 1 ? 1 : 0);
  Channel1->ReadSettings(ini);
  Channel2->ReadSettings(ini);
  UserObjects->ReadSettings(ini);
  Presets->ReadSettings(ini);
}

void TConfigurationPage::WriteSettings(TIniFile& ini) const {
  DateTime->WriteSettings(ini);
  Settings->WriteSettings(ini);
  ini.WriteInteger("Configuration", "Channel", Channal->currentIndex());
  Channel1->WriteSettings(ini);
  Channel2->WriteSettings(ini);
  UserObjects->WriteSettings(ini);
  Presets->WriteSettings(ini);
}
