// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_limits.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "history/work_deadline.h"
#include "instrument/sensor_names.h"
#include "output.h"
#include "readings.h"

namespace {

// What the queue holds at most; the oldest give way.
constexpr std::size_t kMostWaiting = 1000;
// How long one piece of the history's work may take.
constexpr int kStoreDeadlineMs = 5000;

QString Number(double value) { return QString::number(value, 'g', 10); }

int KindIndex(History::TAlarmKind kind) { return static_cast<int>(kind); }

}  // namespace

// The thread is started in the body, after every member it uses has been built, and from then on
// it waits on wake_ for queued notices.
TLogLimits::TLogLimits(TOptions options) : options_(std::move(options)) {
  server_ = std::thread([this] { Serve(); });
}

// Stop(0) gives the queue no time to drain: whatever still waits is dropped and counted, store
// work under way is cut, and the thread is joined. After an earlier Stop the thread is no longer
// joinable, so this call returns at once.
TLogLimits::~TLogLimits() { Stop(0); }

// Opens a read-only store of its own on each call; failing to open it or to list the assignments
// gives false. Only targets that are not objects count, so a history whose sets are assigned to
// objects alone gives false as well.
bool TLogLimits::AnyChannelAssigned() {
  History::TLimitStore limits;
  QList<QPair<History::TLimitTarget, QString>> assignments;
  if (!limits.Open(options_.location, History::TAccess::Read) || !limits.Assignments(&assignments)) return false;
  for (const auto& a : assignments)
    if (!a.first.IsObject()) return true;
  return false;
}

// Both channels are reset first, so a channel with no set, or with a refused set, ends unjudged,
// its tracker dropped and its active flags cleared. An instrument number of 0 or less returns an
// empty line with nothing judged. A store error ends the whole load with one message, but any
// channel set up before that error stays judged.
QString TLogLimits::Load(int instrument, const std::vector<TChannelSetUp>& setUp) {
  instrument_ = instrument;
  for (TChannel& c : channels_) c = TChannel();
  if (instrument <= 0) return {};
  History::TLimitStore limits;
  if (!limits.Open(options_.location, History::TAccess::Read))
    return QStringLiteral("границы не проверяются: %1").arg(limits.ErrorText());
  QStringList said;
  for (const TChannelSetUp& s : setUp) {
    History::TNamedLimitSet set;
    bool found = false;
    if (!limits.SetFor(History::TLimitTarget::Channel(instrument, s.channel), &set, &found))
      return QStringLiteral("границы не проверяются: %1").arg(limits.ErrorText());
    // A channel with no assigned set is passed over without a word, unlike a set refused for its
    // unit, which goes into the returned line.
    if (!found) continue;
    const QString unit = UnitNames::Name(s.sensorClass);
    if (const QString problem = Limits::LimitSetProblem(set.set, unit); !problem.isEmpty()) {
      said << QStringLiteral("канал %1: набор «%2» не применяется: %3").arg(s.channel).arg(set.name, problem);
      continue;
    }
    // s.channel must be 1 or 2 here: it indexes the two-slot channels_.
    TChannel& c = channels_[std::size_t(s.channel - 1)];
    c.judged = true;
    c.setName = set.name;
    c.tracker = std::make_unique<Limits::TExcursionTracker>(set.set);
    said << QStringLiteral("канал %1: границы «%2» (%3)").arg(s.channel).arg(set.name, History::LimitSetText(set.set));
  }
  // Example: "канал 1: границы «A» (…); канал 2: набор «B» не применяется: …"; empty when no
  // channel has a set.
  return said.join(QStringLiteral("; "));
}

// Runs on the caller's thread and touches neither store nor command: it only advances the trackers
// and queues notices. A present value goes to Add, while a missing one calls Idle at the same ms
// instead and yields no changes.
void TLogLimits::Row(qint64 ms, const std::array<std::optional<double>, 2>& values) {
  for (int ch = 1; ch <= 2; ++ch) {
    TChannel& c = channels_[std::size_t(ch - 1)];
    if (!c.judged) continue;
    Limits::TExcursionTracker& t = *c.tracker;
    const std::optional<double>& value = values[std::size_t(ch - 1)];
    const Limits::TExcursionTracker::TChanges changes =
        value ? t.Add({ms, *value, true}) : Limits::TExcursionTracker::TChanges();
    if (!value) t.Idle(ms);
    const Limits::TLimitSet& set = t.Limits();
    // The alarms under way now against those before: each difference is a
    // transition.
    const Limits::TExcursion* e = t.Current();
    // Each kind compares the state now with the flag kept in c.active, so only a change makes a
    // notice. For example, a high-side excursion with alarmMs ≥ 0 sets High true once, and the
    // rows after it send nothing until it ends. An excursion whose alarmMs is negative counts as
    // no alarm.
    for (History::TAlarmKind kind : {History::TAlarmKind::High, History::TAlarmKind::Low, History::TAlarmKind::NoData}) {
      bool now = false;
      if (kind == History::TAlarmKind::NoData)
        now = t.InGap();
      else
        now = e && e->alarmMs >= 0 &&
              (e->side == Limits::TSide::High) == (kind == History::TAlarmKind::High);
      bool& was = c.active[std::size_t(KindIndex(kind))];
      if (now == was) continue;
      was = now;
      // value is the row's reading, 0 when the row has none; the channel's current set name goes
      // with every notice.
      TNotice n{now, ch, kind, ms, value.value_or(0), std::nullopt, c.setName};
      if (kind == History::TAlarmKind::High) n.limit = set.high;
      if (kind == History::TAlarmKind::Low) n.limit = set.low;
      // A raised High or Low carries the excursion's extreme, not this row's reading; returns keep
      // the row's value.
      if (now && e && kind != History::TAlarmKind::NoData) n.value = e->extreme;
      Notice(n);
    }
    // Budget keeps no flag in c.active. The raise and the return are queued back to back, so
    // Handle stores the alarm and then clears it with the id it has just received.
    if (changes.budgetAlarm) {
      // A moment's alarm: raised and returned at once, left for the operator
      // to acknowledge.
      Notice({true, ch, History::TAlarmKind::Budget, ms, value.value_or(0), std::nullopt, c.setName});
      Notice({false, ch, History::TAlarmKind::Budget, ms, value.value_or(0), std::nullopt, c.setName});
    }
  }
}

// The stderr line is written first, outside the lock; a Budget return prints nothing, since its
// raise already told it. Once stopping_ is set, notices are still printed but no longer queued.
void TLogLimits::Notice(const TNotice& n) {
  const QString where = QStringLiteral("прибор %1, канал %2").arg(instrument_).arg(n.channel);
  if (n.raise)
    PrintError(QStringLiteral("<3>Тревога: %1 — %2%3%4, набор «%5»")
                   .arg(where, History::AlarmKindText(n.kind),
                        n.limit ? QStringLiteral(" (%1)").arg(Number(*n.limit)) : QString(),
                        n.kind == History::TAlarmKind::NoData ? QString() : QStringLiteral(": %1").arg(Number(n.value)),
                        n.setName));
  else if (n.kind != History::TAlarmKind::Budget)
    PrintError(QStringLiteral("<4>Тревога снята: %1 — %2: значение вернулось в норму").arg(where, History::AlarmKindText(n.kind)));
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  // At 1000 waiting, each new notice pushes out the oldest one, and a warning is printed for every
  // one dropped.
  if (queue_.size() >= kMostWaiting) {
    queue_.pop_front();
    PrintError(QStringLiteral("<4>Переходов тревог, ждущих записи в историю, больше %1: самые старые не записаны")
                   .arg(kMostWaiting));
  }
  queue_.push_back(n);
  wake_.notify_all();
}

// Takes one notice at a time and releases the mutex while Handle runs, so Row and Notice never
// wait on the store or the command. busy_ lets Stop count the notice in hand. The loop ends only
// when stopping with an empty queue, and Stop clears the queue before it sets stopping_.
void TLogLimits::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, nothing left
    const TNotice n = queue_.front();
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    Handle(n);
    lock.lock();
    busy_ = false;
    // Wakes Stop to check again whether the queue is empty and nothing is in hand.
    drained_.notify_all();
  }
  // The store is released on the thread that opened it and used it.
  store_.reset();
}

// The store is opened on the first notice and again after any reset. If it cannot be opened, the
// command still runs, with whatever id the slot holds.
void TLogLimits::Handle(const TNotice& n) {
  if (!store_) {
    store_ = std::make_unique<History::TLimitStore>();
    if (!store_->Open(options_.location)) {
      PrintError(QStringLiteral("<4>Тревога не записана в историю: %1").arg(store_->ErrorText()));
      store_.reset();
    }
  }
  // One slot per channel and kind: a raise writes the stored id (0 when not stored), and a return
  // reads it. n.channel must be 1 or 2.
  qint64& id = ids_[std::size_t(n.channel - 1)][std::size_t(KindIndex(n.kind))];
  if (store_) {
    {
      // A stop cuts the store's work short too.
      std::lock_guard lock(mutex_);
      // Published under the lock so that Stop, on its own thread, can cut Raise or Apply short; it
      // is cleared again right after them.
      cancel_ = store_->Canceller();
    }
    History::TWorkDeadline deadline(store_->Canceller(), kStoreDeadlineMs);
    bool stored = false;
    QString refusal;
    if (n.raise) {
      History::TAlarmRecord alarm;
      alarm.source = History::TLimitTarget::Channel(instrument_, n.channel).Key();
      alarm.kind = n.kind;
      alarm.setName = n.setName;
      // A NoData alarm has no reading, so NaN is stored as its value.
      alarm.value = n.kind == History::TAlarmKind::NoData ? std::nan("") : n.value;
      alarm.port = options_.port;
      stored = store_->Raise(&alarm, n.ms);
      id = stored ? alarm.id : 0;
    } else {
      // A return whose raise was never stored (id 0) counts as stored and writes nothing;
      // otherwise the alarm with that id is cleared at the notice's time.
      stored = id == 0 || store_->Apply(id, Limits::TAlarmEvent::Clear, n.ms, QString(), QString(), 0, &refusal);
    }
    {
      std::lock_guard lock(mutex_);
      cancel_ = nullptr;
    }
    if (!stored) {
      PrintError(QStringLiteral("<4>Тревога не записана в историю: %1")
                     .arg(deadline.Fired() ? QStringLiteral("история не ответила за %1 с").arg(kStoreDeadlineMs / 1000)
                                           : store_->ErrorText()));
      // A connection cut by the deadline is made anew for the next one.
      store_.reset();
    }
  }
  // The command runs after the store work whether or not it was stored; its id is 0 when none is
  // held.
  if (!options_.onAlarm.isEmpty()) RunCommand(n, id);
}

void TLogLimits::RunCommand(const TNotice& n, qint64 id) {
  // Split like a command line but run without a shell; the first word is the program. Text that
  // splits to nothing runs nothing.
  QStringList words = QProcess::splitCommand(options_.onAlarm);
  if (words.isEmpty()) return;
  QProcess process;
  process.setProgram(words.takeFirst());
  process.setArguments(words);
  // The command's output goes to this process's own streams, and its input is the null device, so
  // it cannot wait on a terminal.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  // The command inherits the whole environment, with the alarm added as VKS_ALARM_* variables.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VKS_ALARM_ID"), QString::number(id));
  env.insert(QStringLiteral("VKS_ALARM_EVENT"), n.raise ? QStringLiteral("raised") : QStringLiteral("returned"));
  env.insert(QStringLiteral("VKS_ALARM_KIND"), History::AlarmKindKey(n.kind));
  env.insert(QStringLiteral("VKS_ALARM_TEXT"), History::AlarmKindText(n.kind));
  env.insert(QStringLiteral("VKS_ALARM_INSTRUMENT"), QString::number(instrument_));
  env.insert(QStringLiteral("VKS_ALARM_CHANNEL"), QString::number(n.channel));
  env.insert(QStringLiteral("VKS_ALARM_PORT"), options_.port);
  env.insert(QStringLiteral("VKS_ALARM_SET"), n.setName);
  // Value and limit are empty when absent, and a NoData alarm never gets a value.
  env.insert(QStringLiteral("VKS_ALARM_VALUE"), n.kind == History::TAlarmKind::NoData ? QString() : Number(n.value));
  env.insert(QStringLiteral("VKS_ALARM_LIMIT"), n.limit ? Number(*n.limit) : QString());
  // UTC to the second; for example ms 0 gives "1970-01-01T00:00:00Z".
  env.insert(QStringLiteral("VKS_ALARM_TIME"),
             QDateTime::fromMSecsSinceEpoch(n.ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
  process.setProcessEnvironment(env);
  process.start();
  if (!process.waitForStarted(5000)) {
    PrintError(QStringLiteral("<4>Команда --on-alarm не запустилась: %1").arg(process.errorString()));
    return;
  }
  // Waited for in steps, so that a stop ends it too.
  const QDeadlineTimer deadline(options_.commandTimeoutMs);
  // Polls every 100 ms, so with the default 30000 ms about 300 polls pass before the kill. The
  // state check is needed because waitForFinished also returns false for a process that has
  // already ended.
  while (!process.waitForFinished(100)) {
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
    }
    if (process.state() == QProcess::NotRunning) break;
    if (stopping || deadline.hasExpired()) {
      process.kill();
      process.waitForFinished(1000);
      PrintError(stopping ? QStringLiteral("<4>Команда --on-alarm остановлена вместе с записью")
                          : QStringLiteral("<4>Команда --on-alarm не закончилась за %1 с и остановлена")
                                .arg(options_.commandTimeoutMs / 1000.0));
      return;
    }
  }
  // A crash counts as a failure too; the exit code is printed as Qt reports it.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    PrintError(QStringLiteral("<4>Команда --on-alarm завершилась с кодом %1").arg(process.exitCode()));
}

// Waits up to ms for the queue to empty and the notice in hand to finish. It then drops the rest,
// sets stopping_, cuts store work and wakes the thread. left counts the queued notices plus the
// one in hand, so 3 queued and one busy gives 4. The join comes after the unlock, because Serve
// needs the mutex to leave its loop.
void TLogLimits::Stop(int ms) {
  std::unique_lock lock(mutex_);
  if (!server_.joinable()) return;
  // What is queued is done while there is time; then the rest is dropped
  // and the work under way is cut.
  drained_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return queue_.empty() && !busy_; });
  const std::size_t left = queue_.size() + (busy_ ? 1 : 0);
  queue_.clear();
  stopping_ = true;
  // Non-null only while Raise or Apply runs on the server thread.
  if (cancel_) cancel_();
  wake_.notify_all();
  lock.unlock();
  if (left > 0)
    PrintError(QStringLiteral("<4>Переходов тревог, не записанных в историю при остановке: %1").arg(left));
  server_.join();
}
