// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_journal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "exchange/boxes.h"
#include "exchange/station.h"
#include "measurement_page.h"
#include "platform/dialogs.h"

// The writer's warnings, handed to the user-interface thread through a
// queue under a lock: the box is posted, never waited for (the window may
// be closing, its thread waiting for the writer's).
class TJournalWarnings : public QObject {
  Q_OBJECT

 public:
  // Any thread.
  void Post(const QString& text) {
    {
      std::lock_guard lock(mutex_);
      texts_ << text;
    }
    QMetaObject::invokeMethod(this, "Show", Qt::QueuedConnection);
  }

 private:
  Q_INVOKABLE void Show() {
    QStringList taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(texts_);
    }
    for (const QString& text : taken) ShowBox(text, QStringLiteral("ПРЕДУПРЕЖДЕНИЕ"), TBoxIcon::Warning);
  }

  std::mutex mutex_;
  QStringList texts_;
};

// The run's own boxes have been shown: its end, and the warning, come after
// them.
TRunJournal::TRunJournal()
    : warnings_(std::make_unique<TJournalWarnings>()),
      writer_([warnings = warnings_.get()](const History::TRun&, const QString& failure) {
        if (!failure.isEmpty()) warnings->Post(TRunJournal::FailureText(failure));
      }) {}

TRunJournal::~TRunJournal() { Stop(kCloseMs); }

void TRunJournal::Begin(const History::TLocation& location, const QString& locationError, const History::TRun& run) {
  writer_.Begin(location, run, locationError);
}

void TRunJournal::Append(const History::TRunRow& row) { writer_.Append(row); }

void TRunJournal::End() { writer_.End(History::TRunEnd::Stopped); }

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
  while (Pending() > 0) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // The last run's warning, posted before it was counted out.
  QCoreApplication::processEvents();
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

#include "run_journal.moc"
