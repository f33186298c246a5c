#include "search.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include "boxes.h"
#include "connection_page.h"
#include "exchange.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "platform/cp1251.h"
#include "shell_state.h"
#include "station.h"

void TSearchingThread::Gauge(int value) {
  Synchronize([this, value] {
    page_->Progress->setValue(value);
    page_->Progress->repaint();
  });
}

bool TSearchingThread::Visit(int first, int last, const QStringList& names, int& found) {
  LW_HANDLE h = Shell().ComHandle;
  if (!Stored(EX_SetBaudRate(h, Line::kBaudRate)) || !Stored(EX_SetTimeout(h, AnswerTimeout()))) return false;
  const bool upwards = first <= last;
  Synchronize([&] {
    page_->Progress->setRange(upwards ? first : last, upwards ? last : first);
    page_->Progress->setValue(upwards ? first : last);
  });
  Gauge(upwards ? first : last);
  for (int p = first;; p += upwards ? 1 : -1) {
    if (Terminated()) return true;
    // An empty list or no selection leaves nothing to try.
    if (p < 0 || p >= names.size()) return true;
    if (!Stored(EX_OpenCOM(h, ToCp1251(names[p]).constData()))) return false;
    QByteArray model;
    Line::TIdentifyStep step = Line::TIdentifyStep::Done;
    Identify(model, step);
    // No answer: no instrument on this port.
    if (step == Line::TIdentifyStep::Request || step == Line::TIdentifyStep::Answer) return false;
    if (step == Line::TIdentifyStep::Done && model == kModelCode) {
      ++found;
      Synchronize([this, name = names[p]] {
        if (page_->Devices->findText(name, Qt::MatchExactly) < 0) page_->Devices->addItem(name);
      });
    }
    if (!Stored(EX_CloseCOM(h))) return false;
    Gauge(upwards ? p : first + last - p);
    if (p == last) return true;
  }
}

void TSearchingThread::Execute() {
  Synchronize([this] {
    station_.LockControls();
    page_->Progress->setVisible(true);
    page_->StartSearch->setVisible(false);
    page_->StopSearch->setVisible(true);
    page_->StopSearch->setEnabled(true);
    page_->Devices->clear();
  });

  int found = 0;
  int first = 0;
  int last = 0;
  QStringList names;
  Synchronize([&] {
    first = page_->SearchCOMStart->currentIndex();
    last = page_->SearchCOMFinish->currentIndex();
    for (int i = 0; i < page_->SearchCOMStart->count(); ++i) names << page_->SearchCOMStart->itemText(i);
  });

  station_.SetPanel(1, QStringLiteral("Идёт обмен"));
  station_.SetPanel(2, QStringLiteral("Поиск подключенных ВКС-4250"));

  if (!Visit(first, last, names, found)) {
    ShowBox(PortErrorBoxText(Shell().ExchangeResult), kErrorTitle, TBoxIcon::Error);
  } else if (!Terminated()) {
    ShowBox(found > 0 ? QStringLiteral("Найдено ВКС-4250: %1").arg(found) : QStringLiteral("ВКС-4250 не найдено"),
            QStringLiteral("Результат поиска"), TBoxIcon::Information);
  }

  Synchronize([this] { page_->Progress->setValue(page_->Progress->maximum()); });
  station_.SetPanel(1, QStringLiteral("Нет обмена"));
  station_.SetPanel(2, QString());
  EX_CloseCOM(Shell().ComHandle);
  Synchronize([this] {
    station_.UnlockControls();
    page_->Progress->setVisible(false);
    page_->StartSearch->setVisible(true);
    page_->StopSearch->setVisible(false);
  });
  LeaveSlot();
}

void TConnectionPage::StartSearchClick() { TWorker::StartIn<TSearchingThread>(Shell().SearchThread, station_, this); }

void TConnectionPage::StopSearchClick() {
  Shell().SearchThread.Terminate();
}
