// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Настройки канала": channel presets, named copies of one
// channel's configuration as the channel page shows it, kept in the settings
// file so that a known sensor set-up goes into either channel with one
// choice. Nothing is exchanged with the instrument; a loaded preset reaches
// it only when the channel is written.
//
// In the settings file:
//   [ChannalPreferences]   ___Current=<index of the preset last chosen or
//                          saved, -1 for none>, then one key per preset,
//                          <name>=<its index in the list>, in list order;
//   [Ch_<name>]            one section per preset: ChannalSensor,
//                          ChannalSensorNumber, ChannalPrecision,
//                          ChannalAveraging, UserSensorType, UDPP, UDRL,
//                          UDRR, DirCoef<k> for every row of the direct grid,
//                          UIPP, UIRL, UIRR, InvCoef<k> for every row of the
//                          inverse grid. R0 is not part of a preset.
//
// Save, delete and a choice from the list each open the settings file for
// their own duration and save it atomically; start-up and shutdown go
// through ReadSettings / WriteSettings with the shell's own file object. A
// file that cannot be read or written gives the operation's error box and
// changes neither the list nor the file.
//
// Names: the file compares section and key names without regard to case,
// so the list does too ("Термопара" and "термопара" are one preset). A name
// that the file could not hold as a section and a key name is refused
// before anything is written (NameProblem).
#pragma once

#include <QGroupBox>
#include <QStringList>
#include <functional>

class QComboBox;
class QPushButton;
class TChannelEditor;
class TIniFile;
class TStation;

class TChannelPresets : public QGroupBox {
  Q_OBJECT

 public:
  // `frontEditor` gives the editor of the channel page in front, the one
  // every operation acts on.
  TChannelPresets(TStation& station, std::function<TChannelEditor*()> frontEditor, QWidget* parent = nullptr);

  // Loads the preset named by the list's text into the front channel page.
  void ChannalPreferensesSelect();
  // Saves the front channel page under the list's text; the saved preset
  // becomes the list's current item.
  void SaveChannalPreferencesClick();
  // Deletes the preset named by the list's text; none is selected after.
  void DeleteChannalPreferencesClick();

  // Start-up: the list from the keys of "ChannalPreferences" in file order,
  // the item "___Current" names selected and loaded into the front page.
  void ReadSettings(const TIniFile& ini);
  // Shutdown: "___Current" := the list's current item (-1 for none).
  void WriteSettings(TIniFile& ini) const;

  // Why `name` cannot name a preset, as the warning says it; empty when it
  // can.
  static QString NameProblem(const QString& name);

  // The names in the list, in order.
  QStringList Names() const;

 private:
  QString SettingsFileName() const;
  // The list's item of that name (compared as the file compares), or -1.
  int Find(const QString& name) const;
  bool Load(const TIniFile& ini, const QString& name, TChannelEditor* editor) const;
  bool Store(TIniFile& ini, const QString& name, const TChannelEditor* editor) const;
  // "___Current" and every name := its index.
  static bool StoreList(TIniFile& ini, const QStringList& names, int current);

  TStation& station_;
  std::function<TChannelEditor*()> frontEditor_;
  QComboBox* channalPreferenses_ = nullptr;  // editable: the user types a new name
  QPushButton* saveChannalPreferences_ = nullptr;
  QPushButton* deleteChannalPreferences_ = nullptr;
};
