#include "search.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

#include "boxes.h"
#include "exchange.h"
#include "error_texts.h"
#include "parameters.h"
#include "worker_frame.h"
#include "platform/cp1251.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"

void TSearchingThread::Execute() {
  TMainWindow* w = window_;
  TShellState& shell = Shell();
  LW_HANDLE h = shell.ComHandle;

  Synchronize([w] {
    w->LockControls();
    w->Progress->setVisible(true);
    w->StartSearch->setVisible(false);
    w->StopSearch->setVisible(true);
    w->StopSearch->setEnabled(true);
    w->Devices->clear();
  });

  int found = 0;
  int first = 0;
  int last = 0;
  QStringList names;
  Synchronize([&] {
    first = w->SearchCOMStart->currentIndex();
    last = w->SearchCOMFinish->currentIndex();
    for (int i = 0; i < w->SearchCOMStart->count(); ++i) names << w->SearchCOMStart->itemText(i);
  });

  w->SetPanel(1, QStringLiteral("Идёт обмен"));
  w->SetPanel(2, QStringLiteral("Поиск подключенных ВКС-4250"));

  auto gauge = [w](int value) {
    Synchronize([w, value] {
      w->Progress->setValue(value);
      w->Progress->repaint();
    });
  };

  // false: a failure that ends the search with the port error box.
  const bool completed = [&] {
    if (!Stored(EX_SetBaudRate(h, 9600)) || !Stored(EX_SetTimeout(h, 1000))) return false;
    const bool upwards = first <= last;
    Synchronize([&] {
      w->Progress->setRange(upwards ? first : last, upwards ? last : first);
      w->Progress->setValue(upwards ? first : last);
    });
    gauge(upwards ? first : last);
    for (int p = first;; p += upwards ? 1 : -1) {
      if (Terminated()) return true;
      // An empty list or no selection leaves nothing to try.
      if (p < 0 || p >= names.size()) break;
      if (!Stored(EX_OpenCOM(h, ToCp1251(names[p]).constData()))) return false;
      QByteArray model;
      TIdentifyStep step = TIdentifyStep::Done;
      Identify(model, step);
      // No answer: no instrument on this port.
      if (step == TIdentifyStep::Request || step == TIdentifyStep::Answer) return false;
      if (step == TIdentifyStep::Done && model == kModelCode) {
        ++found;
        Synchronize([w, name = names[p]] {
          if (w->Devices->findText(name, Qt::MatchExactly) < 0) w->Devices->addItem(name);
        });
      }
      if (!Stored(EX_CloseCOM(h))) return false;
      gauge(upwards ? p : first + last - p);
      if (p == last) break;
    }
    if (Terminated()) return true;
    if (found > 0)
      ShowBox(QStringLiteral("Найдено ВКС-4250: %1").arg(found), QStringLiteral("Результат поиска"),
              TBoxIcon::Information);
    else
      ShowBox(QStringLiteral("ВКС-4250 не найдено"), QStringLiteral("Результат поиска"),
              TBoxIcon::Information);
    return true;
  }();
  if (!completed) ShowBox(PortErrorBoxText(shell.ExchangeResult), kErrorTitle, TBoxIcon::Error);

  Synchronize([w] { w->Progress->setValue(w->Progress->maximum()); });
  w->SetPanel(1, QStringLiteral("Нет обмена"));
  w->SetPanel(2, QString());
  EX_CloseCOM(h);
  Synchronize([w] {
    w->UnlockControls();
    w->Progress->setVisible(false);
    w->StartSearch->setVisible(true);
    w->StopSearch->setVisible(false);
  });
  // SearchThread is cleared by the worker base when this body has returned.
}

void TMainWindow::StartSearchClick() {
  StartInSlot<TSearchingThread>(Shell().SearchThread, this);
}

void TMainWindow::StopSearchClick() {
  if (TWorker* worker = Shell().SearchThread) worker->Terminate();
}

void TMainWindow::DevicesSelect() {
  COM->setCurrentIndex(COM->findText(Devices->currentText(), Qt::MatchExactly));
}
