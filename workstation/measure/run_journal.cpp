// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_journal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "exchange/boxes.h"
#include "exchange/station.h"
#include "measurement_page.h"
#include "platform/dialogs.h"

TRunJournal& TRunJournal::Instance() {
  static TRunJournal journal;
  return journal;
}

TRunJournal::TRunJournal() { thread_ = std::thread([this] { Run(); }); }

TRunJournal::~TRunJournal() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TRunJournal::Begin(const History::TLocation& location, const QString& locationError, const History::TRun& run) {
  ++pending_;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(TBegin{location, locationError, run});
  }
  wake_.notify_all();
}

void TRunJournal::Append(const History::TRunRow& row) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(row);
  }
  wake_.notify_all();
}

void TRunJournal::End() {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(TEnd{});
  }
  wake_.notify_all();
}

void TRunJournal::Run() {
  // The journal of the run being written, and the first reason its rows may
  // not all reach the history.
  std::unique_ptr<History::TMeasurementJournal> journal;
  QString failure;
  bool begun = false;
  for (;;) {
    std::deque<TJob> jobs;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      // Rows waiting are committed when due even while no new one comes.
      const qint64 due = journal && journal->RowsWaiting() > 0 ? std::max<qint64>(journal->DueInMs(), 1) : -1;
      const auto ready = [this] { return ending_ || !jobs_.empty(); };
      if (due < 0)
        wake_.wait(lock, ready);
      else
        wake_.wait_for(lock, std::chrono::milliseconds(due), ready);
      stopping = ending_;
      jobs.swap(jobs_);
    }
    for (TJob& job : jobs) {
      if (auto* begin = std::get_if<TBegin>(&job)) {
        journal = std::make_unique<History::TMeasurementJournal>();
        failure.clear();
        begun = false;
        if (!begin->locationError.isEmpty())
          failure = begin->locationError;
        else if (!journal->Open(begin->location) || !journal->Begin(&begin->run))
          failure = journal->ErrorText();
        else
          begun = true;
      } else if (auto* row = std::get_if<History::TRunRow>(&job)) {
        // A failed commit keeps the rows waiting for the next attempt; only
        // what is still missing at the end is told.
        if (begun && !journal->Append(*row) && failure.isEmpty()) failure = journal->ErrorText();
      } else if (journal) {
        if (begun) {
          if (journal->End(History::TRunEnd::Stopped))
            failure.clear();
          else
            failure = journal->ErrorText();
        }
        journal.reset();
        // The run's own boxes have been shown: its end comes after them.
        if (!failure.isEmpty()) ShowBox(FailureText(failure), QStringLiteral("ПРЕДУПРЕЖДЕНИЕ"), TBoxIcon::Warning);
        --pending_;
      }
    }
    if (journal && begun && journal->RowsWaiting() > 0 && journal->DueInMs() <= 0 && !journal->Flush() &&
        failure.isEmpty())
      failure = journal->ErrorText();
    if (stopping) {
      // The program ends during a run: what came is committed, the run stays
      // open (its owner is gone at the next start).
      if (journal && begun) journal->Flush();
      return;
    }
  }
}

QString TRunJournal::FailureText(const QString& reason) {
  QString why = reason.trimmed();
  if (!why.endsWith('.')) why += '.';
  return QStringLiteral("Результаты измерения не полностью сохранены в журнале измерений истории.\r"
                        "Причина: %1\r"
                        "Результаты остаются на странице «Измерение»; сохраните их в файл результатов.")
      .arg(why);
}

bool TRunJournal::WaitIdle(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (pending_.load() > 0) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QString RunGraphTitle(int channel, const History::TRunChannel& set) {
  if (!set.measured) return TMeasurementPage::PlainGraphTitle(channel);
  return set.sensor + QStringLiteral(" (канал %1), ").arg(channel) + set.unit;
}

QString RunColumnHeader(int channel, const History::TRunChannel& set) {
  QString header = QStringLiteral("Канал %1").arg(channel);
  if (set.measured && !set.unit.isEmpty()) header += QStringLiteral(", ") + set.unit;
  return header;
}

bool FillPageFromRun(History::TMeasurementJournal& journal, const History::TRun& run, TMeasurementPage* page) {
  for (int ch = 1; ch <= 2; ++ch) {
    const History::TRunChannel& set = run.channels[static_cast<std::size_t>(ch - 1)];
    page->SetGraphTitle(ch, RunGraphTitle(ch, set));
    page->SetColumnHeader(ch, RunColumnHeader(ch, set));
  }
  page->BeginRun();
  const bool first = run.channels[0].measured, second = run.channels[1].measured;
  const auto units = [](const std::optional<double>& value) -> std::optional<qint64> {
    if (!value) return std::nullopt;
    return std::llround(*value * 10000.0);
  };
  int row = 0;
  return journal.ForEachRow(run.id, [&](const History::TRunRow& r) {
    ++row;
    if (first) page->AddSample(1, row, true, units(r.values[0]));
    // A flagged row is the run's last: its second channel failed and the
    // page showed its cell empty.
    if (second && !(first && r.flags != 0)) page->AddSample(2, row, !first, units(r.values[1]));
    return true;
  });
}

bool OfferInterruptedRuns(const QString& database, TMeasurementPage* page, TStation& station) {
  History::TLocation location;
  QString error;
  if (!History::LocationOf(database, &location, &error)) return false;
  // Without a history file there is no run to offer, and looking must not
  // make one (the operator may keep none).
  if (location.kind == History::TLocation::TKind::File && !QFileInfo::exists(location.file)) return false;
  History::TMeasurementJournal journal;
  QList<History::TRun> marked;
  // Once closed as interrupted a run is not offered again; the logger's own
  // runs are its to close.
  if (!journal.Open(location) || !journal.MarkInterrupted(&marked, History::TRunWriter::Window)) return false;
  // The newest first; after one is restored the rest stay in the history.
  std::sort(marked.begin(), marked.end(),
            [](const History::TRun& a, const History::TRun& b) { return a.started > b.started; });
  for (const History::TRun& run : marked) {
    const QString question =
        QStringLiteral("Найдено незавершённое измерение от %1 (строк: %2).\rВосстановить его на странице «Измерение»?")
            .arg(run.started.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
            .arg(run.rows);
    if (MessageBox(station.Window(), question, QStringLiteral("ВОПРОС"), TMsgIcon::Question, TMsgButtons::YesNo) !=
        TMsgAnswer::Yes)
      continue;
    if (FillPageFromRun(journal, run, page)) {
      station.ProjectChange();
      return true;
    }
    MessageBox(station.Window(),
               QStringLiteral("Не удалось прочитать измерение из журнала измерений истории.\r%1").arg(journal.ErrorText()),
               QStringLiteral("ОШИБКА"), TMsgIcon::Error);
    return false;
  }
  return false;
}
