// TPreferencesWindow: the four switches of the program. The dialog lives for
// the whole run; other parts read its check boxes directly.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

class TPreferencesWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TPreferencesWindow(QWidget* parent = nullptr);

  // Enables RecoverArchive exactly when ReadArchive is ticked.
  void ReadArchiveClick();
  // Shows the dialog; Cancel puts the four ticks back.
  void Run();

  QCheckBox* ReadArchive = nullptr;
  QCheckBox* RecoverArchive = nullptr;
  QCheckBox* OpenLastProject = nullptr;
  QCheckBox* SaveProjectOnExit = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};
