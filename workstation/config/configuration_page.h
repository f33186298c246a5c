// SPDX-License-Identifier: GPL-3.0-or-later
// The page "   Конфигурирование   ": the instrument's settings, its clock,
// the user objects and the two channel pages with their buttons. Each group
// is a class of its own (one feature a file); the page lays them out and
// keeps their keys of the settings file in the file's order.
#pragma once

#include <QWidget>

#include "exchange/lock_controls.h"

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

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The channel of the front page, 1 or 2.
  int ActiveChannel() const;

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

  // The page in a project's section "Configuration": Date, Time,
  // ArchivationPeriod, Buzzer, AutoOff, IndicationMode, Contrast,
  // UserObject1..UserObject10, ChannalNumber (the front page) and channel
  // 1's keys (TChannelEditor::ReadChannelKeys). Writing stops at the first
  // key not written and gives false.
  void ReadProject(const TIniFile& ini);
  bool WriteProject(TIniFile& ini) const;
  // A new project: the computer's date and time, the instrument settings'
  // and the front channel's defaults.
  void ResetProject();

  // The archiving period the settings show, in seconds.
  int ArchivationPeriod() const;

 private:
  TChannelEditor* Editor(int channel) const { return channel == 2 ? channel2_ : channel1_; }

  TStation& station_;
  TSettingsGroup* settings_ = nullptr;        // "Настройки прибора"
  TDateTimeGroup* dateTime_ = nullptr;        // "Дата и время"
  TUserObjectsGroup* userObjects_ = nullptr;  // "Пользовательские объекты"

  // The channel pages `Channal` (TabSheet1, TabSheet2) with one editor each.
  QTabWidget* channal_ = nullptr;
  TChannelEditor* channel1_ = nullptr;
  TChannelEditor* channel2_ = nullptr;

  // Panel1 below the channel pages: the three buttons, and beside them (below
  // them on a narrow page) the group "Настройки канала", the channel presets,
  // in PresetsArea. All act on the channel of the front page.
  QWidget* panel1_ = nullptr;
  QPushButton* readChannalConf_ = nullptr;
  QPushButton* writeChannalConf_ = nullptr;
  QPushButton* setDefaultChannalConfiguration_ = nullptr;
  QWidget* presetsArea_ = nullptr;
  TChannelPresets* presets_ = nullptr;
};
