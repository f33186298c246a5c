// PLACEHOLDER: the editor of one channel's configuration; filled by its subsystem.
#pragma once

#include <QWidget>

class TIniFile;
class TMainWindow;

class TChannelEditor : public QWidget {
  Q_OBJECT

 public:
  TChannelEditor(TMainWindow* window, int channel, QWidget* parent = nullptr);
  int Channel() const { return channel_; }
  void ReadSettings(const TIniFile& ini);
  void WriteSettings(TIniFile& ini) const;

 private:
  int channel_;
};
