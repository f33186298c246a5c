// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up (FormShow) and shutdown (FormCloseQuery) of the program.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "archive/archive_page.h"
#include "exchange/boxes.h"
#include "exchange/connection_page.h"
#include "exchange/exchange.h"
#include "exchange/shell_state.h"
#include "instrument/parameters.h"
#include "loader_window.h"
#include "main_window.h"
#include "measure/calibration_page.h"
#include "measure/measurement_page.h"
#include "measure/run_journal.h"
#include "measure/tab_set.h"
#include "platform/worker.h"
#include "preferences_window.h"

namespace {

// Waits while the window keeps painting and serving hand-overs.
void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

void TMainWindow::FormShow() {
  // Once in the window's life: a second start-up would make a second port
  // object and lose the first.
  if (startupBegun_) return;
  startupBegun_ = true;
  TShellState& shell = Shell();
  if (loader_) {
    loader_->show();
    loader_->ShowStep(QStringLiteral("Инициализация..."));
    loader_->raise();
  }
  Pause(startupPauseMs_);

  std::vector<char> buffer(LW_TEXT_BUFFER_SIZE, '\0');
  char* text = buffer.data();
  if (shell.ProgramDir.isEmpty()) shell.ProgramDir = QCoreApplication::applicationDirPath();
  shell.LastDir = QDir::currentPath();
  shell.ArchiveResumeRecord = 1;
  shell.ComHandle = EX_CreateCOM();
  const bool created = shell.ComHandle != nullptr;
  if (!created)
    ShowBox(QStringLiteral("Программе не удалось создать необходимые переменные"),
            QStringLiteral("Ошибка инициализации"), TBoxIcon::Error);

  if (loader_) loader_->ShowStep(QStringLiteral("Поиск доступных COM-портов..."));
  QStringList ports;
  if (created) {
    SetExchangeResult(EX_SearchAvailableCOMPorts(shell.ComHandle, 0, 0, &text));
    SetExchangeResult(SplitList(QString::fromLatin1(buffer.data()), &ports));
    Connection->SetPorts(ports);
  } else {
    ShowBox(QStringLiteral("Программе не удалось определить список доступных COM-портов"),
            QStringLiteral("Ошибка инициализации"), TBoxIcon::Error);
  }

  if (loader_) loader_->ShowStep(QStringLiteral("Загрузка настроек..."));
  ReadSettings();
  Calibration->ClearTabs();
  shell.ProjectModified = false;

  // The last project, when the preferences ask for it; a missing file is
  // skipped silently.
  if (preferences_ && preferences_->OpenLastProject->isChecked() && !shell.ProjectFileName.isEmpty()) {
    if (loader_) loader_->ShowStep(QStringLiteral("Загрузка проекта..."));
    if (QFileInfo::exists(shell.ProjectFileName) && LoadProject(shell.ProjectFileName) == 0) {
      shell.ProjectModified = false;
      UpdateCaption();
    }
  }

  if (loader_) loader_->ShowStep(QStringLiteral("Подготовка к запуску..."));
  Archive->SetTableHeaders();
  Measurement->SetTableHeaders();

  if (loader_) loader_->ShowStep(QStringLiteral("Проверка связи..."));
  if (created) CheckLinkClick(nullptr);
  if (loader_) loader_->Finish();
  started_ = true;

  // A measurement the program did not live to end (a crash, a power cut) is
  // offered once for the measurement page; the window is shown by now.
  if (OfferInterruptedRuns(HistoryPreferences().database, Measurement, *this)) Pages->setCurrentWidget(Measurement);
  // Alarms left open by a program or a logger that died show at once.
  RefreshAlarmBanner();
}

bool TMainWindow::FormCloseQuery() {
  TShellState& shell = Shell();
  if (!SaveProjectBeforeExit()) return false;
  // Every running worker is asked to stop, in this order, then waited for:
  // none may use the port object after it is freed. The wait keeps serving
  // the workers' hand-overs, so it cannot deadlock.
  for (auto* slot : {&shell.CurrentThread, &shell.ArchiveTableThread, &shell.SearchThread,
                     &shell.ClearingThread, &shell.MeasuringThread})
    slot->Terminate();
  Pause(500);
  TWorker::WaitForWorkers();

  WriteSettings();

  if (shell.ComHandle) {
    OpenPort(PortName());
    QByteArray answer;
    ExchangeCommand(Cmd::Write, Param::ModeByte.WriteData(QByteArray::number(Param::kModeClosing)),
                    answer);
    EX_CloseCOM(shell.ComHandle);
    EX_FreeCOM(&shell.ComHandle);
  }
  return true;
}
