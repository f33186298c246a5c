// SPDX-License-Identifier: GPL-3.0-or-later
#include "search.h"

#include <QStringList>

#include "boxes.h"
#include "connection_page.h"
#include "exchange.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "platform/cp1251.h"
#include "shell_state.h"
#include "station.h"

TSearchingThread::TSearchingThread(TStation& station, TConnectionPage* page)
    : TExchangeWorker(station, QStringLiteral("Поиск подключенных ВКС-4250"), TExchangeSession::TMode::Search),
      page_(page) {}

void TSearchingThread::OpeningStep() { page_->SearchOpening(); }

void TSearchingThread::FinishingStep() { page_->SearchFinishing(); }

void TSearchingThread::ClosingStep() { page_->SearchClosing(); }

void TSearchingThread::Gauge(int value) {
  Ui([this, value] { page_->ShowSearchGauge(value); });
}

// Walks p from `first` to `last` in steps of +1 or -1, depending on which one is larger. For each
// position it opens that port, asks who answers, counts and lists a ВКС-4250, then closes the
// port.
bool TSearchingThread::Visit(int first, int last, const QStringList& names, int& found) {
  TExchangeSession& x = Session();
  LW_HANDLE h = Shell().ComHandle;
  if (!x.Step(EX_SetBaudRate(h, Line::kBaudRate)) || !x.Step(EX_SetTimeout(h, AnswerTimeout()))) return false;
  const bool upwards = first <= last;
  // The gauge always spans from the lower to the higher position. With first 5 and last 2 it spans
  // 2..5 and starts at 2.
  Ui([&] { page_->SetSearchGauge(upwards ? first : last, upwards ? last : first); });
  Gauge(upwards ? first : last);
  for (int p = first;; p += upwards ? 1 : -1) {
    // A stop is checked before each port and ends the walk as a success, so Sequence shows no port
    // error box; it also skips the result box.
    if (Terminated()) return true;
    // An empty list or no selection leaves nothing to try.
    if (p < 0 || p >= names.size()) return true;
    if (!x.Step(EX_OpenCOM(h, ToCp1251(names[p]).constData()))) return false;
    QByteArray model;
    Line::TIdentifyStep step = Line::TIdentifyStep::Done;
    x.Identify(model, step);
    // No answer: no instrument on this port.
    if (step == Line::TIdentifyStep::Request || step == Line::TIdentifyStep::Answer) return false;
    if (step == Line::TIdentifyStep::Done && model == kModelCode) {
      ++found;
      Ui([this, name = names[p]] { page_->AddFoundDevice(name); });
    }
    if (!x.Step(EX_CloseCOM(h))) return false;
    // Downwards, the gauge is mirrored so it still climbs. With first 5 and last 2, after port 5
    // it shows 5+2-5 = 2, and after port 4 it shows 3.
    Gauge(upwards ? p : first + last - p);
    if (p == last) return true;
  }
}

bool TSearchingThread::Sequence() {
  TConnectionPage::TSearchRange range;
  // Ui waits for the step to finish, so capturing `range` by reference is sound.
  Ui([&] { range = page_->SearchRange(); });
  int found = 0;
  if (!Visit(range.first, range.last, range.names, found)) return false;
  if (!Terminated())
    ShowBox(found > 0 ? QStringLiteral("Найдено ВКС-4250: %1").arg(found) : QStringLiteral("ВКС-4250 не найдено"),
            QStringLiteral("Результат поиска"), TBoxIcon::Information);
  return true;
}

void TConnectionPage::StartSearchClick() { TWorker::StartIn<TSearchingThread>(Shell().SearchThread, station_, this); }

void TConnectionPage::StopSearchClick() {
  Shell().SearchThread.Terminate();
}
