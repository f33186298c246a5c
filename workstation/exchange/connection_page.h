// SPDX-License-Identifier: GPL-3.0-or-later
// The page "   Настройка связи   ": the port of every operation (`COM`),
// the link check, and the group "Поиск приборов" that tries a range of
// ports for a ВКС-4250 (TSearchingThread, search.h).
#pragma once

#include <QStringList>
#include <QWidget>

#include "exchange/lock_controls.h"

class QComboBox;
class QProgressBar;
class QPushButton;
class TIniFile;
class TStation;

class TConnectionPage : public QWidget {
  Q_OBJECT

 public:
  explicit TConnectionPage(TStation& station, QWidget* parent = nullptr);

  // The controls that start or take part in a device operation, in the
  // order of locking (exchange/lock_controls.h).
  TExchangeControlList ExchangeControls() const;

  // The link check (link_check.cpp): does a ВКС-4250 answer on `COM`? The
  // sender decides which boxes appear: the button `CheckLink` all of them,
  // nullptr none (workers and start-up). From any thread.
  void CheckLinkClick(QObject* sender);
  // The search (search.cpp).
  void StartSearchClick();
  void StopSearchClick();
  // Choosing a found port selects it in `COM` (no selection when `COM` has
  // no such item).
  void DevicesSelect();

  // The text of `COM`, empty when none is chosen. From any thread.
  QString PortName() const;
  // Start-up: the ports that can be opened become the items of the three
  // lists; the search range starts at the first.
  void SetPorts(const QStringList& ports);
  // `COM` set to the port named (none when it has no such item), or to the
  // first port (a new project).
  void SelectPort(const QString& name);
  void SelectFirstPort();

  // The search's steps on the page (user-interface thread): the range it
  // tries (positions in the lists, and their items), the gauge, a port
  // where a ВКС-4250 answered, and the buttons and gauge at its start, at
  // its end (the gauge full) and after it.
  struct TSearchRange {
    int first = -1;
    int last = -1;
    QStringList names;
  };
  TSearchRange SearchRange() const;
  void SearchOpening();
  void SetSearchGauge(int minimum, int maximum);
  void ShowSearchGauge(int value);
  void AddFoundDevice(const QString& name);
  void SearchFinishing();
  void SearchClosing();

  // Section "Connection" of the settings file: COM, StartCOM, FinishCOM.
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

 private:
  TStation& station_;
  QComboBox* COM = nullptr;
  QPushButton* CheckLink = nullptr;
  QComboBox* SearchCOMStart = nullptr;
  QComboBox* SearchCOMFinish = nullptr;
  QPushButton* StartSearch = nullptr;
  QPushButton* StopSearch = nullptr;
  QComboBox* Devices = nullptr;
  QProgressBar* Progress = nullptr;
};
