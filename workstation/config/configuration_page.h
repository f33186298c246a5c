// The page "   Конфигурирование   ": the instrument's settings, its clock,
// the user objects and the two channel pages with their buttons. Each group
// is a class of its own (one feature a file); the page lays them out and
// keeps their keys of the settings file in the file's order.
#pragma once

#include <QWidget>

class QPushButton;
class QTabWidget;
class TIniFile;
class TStation;
class TSettingsGroup;
class TDateTimeGroup;
class TUserObjectsGroup;
class TChannelEditor;
class TChannelPresets;

class TConfigurationPage : public QWidget {
  Q_OBJECT

 public:
  explicit TConfigurationPage(TStation& station, QWidget* parent = nullptr);

  TSettingsGroup* Settings = nullptr;        // "Настройки прибора"
  TDateTimeGroup* DateTime = nullptr;        // "Дата и время"
  TUserObjectsGroup* UserObjects = nullptr;  // "Пользовательские объекты"

  // The channel pages `Channal` (TabSheet1, TabSheet2) with one editor each.
  QTabWidget* Channal = nullptr;
  TChannelEditor* Channel1 = nullptr;
  TChannelEditor* Channel2 = nullptr;
  TChannelEditor* Editor(int channel) const { return channel == 2 ? Channel2 : Channel1; }
  // The channel of the front page, 1 or 2.
  int ActiveChannel() const;

  // Panel1 below the channel pages: the three buttons, and beside them (below
  // them on a narrow page) the group "Настройки канала", the channel presets,
  // in PresetsArea. All act on the channel of the front page.
  QWidget* Panel1 = nullptr;
  QPushButton* ReadChannalConf = nullptr;
  QPushButton* WriteChannalConf = nullptr;
  QPushButton* SetDefaultChannalConfiguration = nullptr;
  QWidget* PresetsArea = nullptr;
  TChannelPresets* Presets = nullptr;

  // Handlers of Panel1 (channel_reading.cpp, channel_writing.cpp,
  // channel_editor.cpp).
  void ReadChannalConfClick();
  void WriteChannalConfClick();
  void SetDefaultChannalConfigurationClick();

  // Keys of the section "Configuration" of the settings file, in its order:
  // Date, Time, the instrument settings, Channel and both channels, the user
  // objects; then the channel presets (the section "ChannalPreferences":
  // the list and its current item, which is loaded into the front page).
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

 private:
  TStation& station_;
};
