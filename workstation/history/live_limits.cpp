// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_limits.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>

#include "work_deadline.h"

namespace History {

namespace {

// What the queue holds at most; the oldest give way.
constexpr std::size_t kMostWaiting = 1000;
// How long one piece of the history's work may take.
constexpr int kStoreDeadlineMs = 5000;

QString Number(double value) { return QString::number(value, 'g', 10); }

// The index into a channel's four active flags and into ids_, which are both indexed by kind.
int KindIndex(TAlarmKind kind) { return static_cast<int>(kind); }

}  // namespace

// Only the raised text names the set, the limit and the value; a returned alarm names just the
// place and the kind.
QString LiveAlarmText(const TLiveAlarm& a) {
  const QString where = QStringLiteral("прибор %1, канал %2").arg(a.instrument).arg(a.channel);
  if (!a.raised)
    return QStringLiteral("Тревога снята: %1 — %2: значение вернулось в норму").arg(where, AlarmKindText(a.kind));
  // The limit in parentheses appears only when the alarm carries one, and NoData shows no value.
  // For example, a High alarm with limit 30 and extreme 35 reads "…(30): 35, набор «…»".
  return QStringLiteral("Тревога: %1 — %2%3%4, набор «%5»")
      .arg(where, AlarmKindText(a.kind), a.limit ? QStringLiteral(" (%1)").arg(Number(*a.limit)) : QString(),
           a.kind == TAlarmKind::NoData ? QString() : QStringLiteral(": %1").arg(Number(a.value)), a.setName);
}

// The serving thread starts at once and runs until Stop. options_ is already set when it starts,
// because member initializers run before the body.
TLiveLimits::TLiveLimits(TOptions options) : options_(std::move(options)) {
  server_ = std::thread([this] { Serve(); });
}

// A zero wait: whatever is still queued is dropped and told, store work under way is cancelled,
// and the thread is joined before any member is destroyed.
TLiveLimits::~TLiveLimits() { Stop(0); }

bool TLiveLimits::AnyChannelAssigned() {
  TLimitStore limits;
  QList<QPair<TLimitTarget, QString>> assignments;
  // A history that cannot be opened or read gives false, the same as when nothing is assigned.
  if (!limits.Open(options_.location, TAccess::Read) || !limits.Assignments(&assignments)) return false;
  // Only non-object targets count; an assignment to an object does not need the instrument's
  // number.
  for (const auto& a : assignments)
    if (!a.first.IsObject()) return true;
  return false;
}

// Fills the caller's array and never touches channels_, so it runs with judging_ released.
QString TLiveLimits::Find(int instrument, const std::array<QString, 2>& units, std::array<TChannel, 2>* channels) {
  // With no instrument number no channel target can match, so nothing is judged and no text is
  // returned.
  if (instrument <= 0) return {};
  TLimitStore limits;
  if (!limits.Open(options_.location, TAccess::Read))
    return QStringLiteral("границы не проверяются: %1").arg(limits.ErrorText());
  QStringList said;
  for (int ch = 1; ch <= 2; ++ch) {
    const QString& unit = units[std::size_t(ch - 1)];
    // An empty unit marks a channel that is not measured; its slot stays unjudged.
    if (unit.isEmpty()) continue;
    TNamedLimitSet set;
    bool found = false;
    // A read failure returns only the failure text; a channel already filled before it stays in
    // *channels.
    if (!limits.SetFor(TLimitTarget::Channel(instrument, ch), &set, &found))
      return QStringLiteral("границы не проверяются: %1").arg(limits.ErrorText());
    // With no set assigned, the channel stays unjudged and nothing is said about it.
    if (!found) continue;
    // A set that does not fit the channel's unit is told and skipped, so it never judges that
    // channel.
    if (const QString problem = Limits::LimitSetProblem(set.set, unit); !problem.isEmpty()) {
      said << QStringLiteral("канал %1: набор «%2» не применяется: %3").arg(ch).arg(set.name, problem);
      continue;
    }
    TChannel& c = (*channels)[std::size_t(ch - 1)];
    c.judged = true;
    c.setName = set.name;
    // Each judged channel gets a fresh tracker, so nothing found before carries over.
    c.tracker = std::make_unique<Limits::TExcursionTracker>(set.set);
    said << QStringLiteral("канал %1: границы «%2» (%3)").arg(ch).arg(set.name, LimitSetText(set.set));
  }
  // One part per channel, joined by "; ". The text is empty when no channel has a set.
  return said.join(QStringLiteral("; "));
}

// Find runs outside judging_, so a slow history holds up only this caller and not Row on another
// thread. The new channels then replace the old ones, trackers and active flags alike, under the
// lock.
QString TLiveLimits::Load(int instrument, const std::array<QString, 2>& units) {
  std::array<TChannel, 2> channels;
  const QString said = Find(instrument, units, &channels);
  std::lock_guard lock(judging_);
  instrument_ = instrument;
  units_ = units;
  channels_ = std::move(channels);
  return said;
}

void TLiveLimits::LoadLater(int instrument, const std::array<QString, 2>& units,
                            std::function<void(const QString&)> loaded) {
  {
    // The instrument is switched and judging is cleared at once, so rows arriving before the load
    // are not judged against the previous instrument's sets.
    std::lock_guard lock(judging_);
    instrument_ = instrument;
    units_ = units;
    channels_ = {};
  }
  // judging_ is released before mutex_ is taken. Only one load can wait: a second LoadLater before
  // the thread takes the first replaces it, and the first's callback is never called.
  std::lock_guard lock(mutex_);
  load_ = TLoad{instrument, units, std::move(loaded)};
  wake_.notify_all();
}

void TLiveLimits::RefreshNow(std::function<void()> refreshed) {
  std::lock_guard lock(mutex_);
  // An empty callback becomes a no-op, so that a non-null refreshed_ alone marks a pending refresh
  // for Serve and WaitIdle.
  refreshed_ = refreshed ? std::move(refreshed) : [] {};
  wake_.notify_all();
}

// Serving thread. The store is read with judging_ released between copying the instrument and
// merging the result.
void TLiveLimits::Refresh() {
  int instrument = 0;
  std::array<QString, 2> units;
  {
    std::lock_guard lock(judging_);
    instrument = instrument_;
    units = units_;
  }
  // Nothing is loaded yet, or the instrument is 0: there is nothing to read.
  if (instrument <= 0) return;
  std::array<TChannel, 2> found;
  // The text is discarded, so a refused or unreadable set is not told on a refresh.
  Find(instrument, units, &found);
  std::lock_guard lock(judging_);
  if (instrument_ != instrument) return;  // loaded anew meanwhile
  for (std::size_t c = 0; c < 2; ++c) {
    TChannel& now = channels_[c];
    const TChannel& read = found[c];
    if (!read.judged) continue;  // a set taken away leaves the judging as it is
    // A channel judged for the first time takes the new tracker whole and starts with no
    // excursions.
    if (!now.judged) {
      now = std::move(found[c]);
    } else {
      // The same tracker goes on with the set's values: what it found stays.
      now.tracker->SetLimits(read.tracker->Limits());
      now.setName = read.setName;
    }
  }
}

// False between a LoadLater and the moment the serving thread has installed its sets.
bool TLiveLimits::Judging() const {
  std::lock_guard lock(judging_);
  return channels_[0].judged || channels_[1].judged;
}

std::optional<Limits::TLimitSet> TLiveLimits::SetOf(int channel) const {
  std::lock_guard lock(judging_);
  // Any channel number other than 2 reads channel 1.
  const TChannel& c = channels_[std::size_t(channel == 2 ? 1 : 0)];
  // A copy of the tracker's current limits, taken under the lock, so a concurrent Refresh cannot
  // change it under the caller.
  return c.judged ? std::optional<Limits::TLimitSet>(c.tracker->Limits()) : std::nullopt;
}

// judging_ is held throughout, and Queue takes mutex_ inside it. Everywhere else mutex_ is
// released before judging_ is taken, which keeps that single lock order.
QList<TLiveAlarm> TLiveLimits::Row(qint64 ms, const std::array<std::optional<double>, 2>& values) {
  std::lock_guard judging(judging_);
  QList<TLiveAlarm> made;
  const auto notice = [&](const TLiveAlarm& alarm) {
    made << alarm;
    Queue(alarm);
  };
  for (int ch = 1; ch <= 2; ++ch) {
    TChannel& c = channels_[std::size_t(ch - 1)];
    if (!c.judged) continue;
    Limits::TExcursionTracker& t = *c.tracker;
    const std::optional<double>& value = values[std::size_t(ch - 1)];
    // A row with no valid value is not added; the tracker is told of the time through Idle
    // instead.
    const Limits::TExcursionTracker::TChanges changes =
        value ? t.Add({ms, *value, true}) : Limits::TExcursionTracker::TChanges();
    if (!value) t.Idle(ms);
    const Limits::TLimitSet& set = t.Limits();
    // The alarms under way now against those before: each difference is a
    // transition.
    const Limits::TExcursion* e = t.Current();
    for (TAlarmKind kind : {TAlarmKind::High, TAlarmKind::Low, TAlarmKind::NoData}) {
      bool now = false;
      // NoData follows the tracker's gap state. High and Low count only when the current excursion
      // has a non-negative alarmMs and lies on that side, so an excursion with a negative alarmMs
      // raises nothing.
      if (kind == TAlarmKind::NoData)
        now = t.InGap();
      else
        now = e && e->alarmMs >= 0 &&
              (e->side == Limits::TSide::High) == (kind == TAlarmKind::High);
      bool& was = c.active[std::size_t(KindIndex(kind))];
      // Only changes are reported. A High that stays raised over ten rows makes one transition, on
      // the first of them.
      if (now == was) continue;
      was = now;
      // Returned alarms and NoData carry this row's value, or 0 when the row has none.
      TLiveAlarm n{now, instrument_, ch, kind, ms, value.value_or(0), std::nullopt, c.setName};
      if (kind == TAlarmKind::High) n.limit = set.high;
      if (kind == TAlarmKind::Low) n.limit = set.low;
      // A raised High or Low reports the excursion's extreme instead, for example 35 against a
      // high limit of 30.
      if (now && e && kind != TAlarmKind::NoData) n.value = e->extreme;
      notice(n);
    }
    if (changes.budgetAlarm) {
      // A moment's alarm: raised and returned at once, left for the operator
      // to acknowledge.
      notice({true, instrument_, ch, TAlarmKind::Budget, ms, value.value_or(0), std::nullopt, c.setName});
      notice({false, instrument_, ch, TAlarmKind::Budget, ms, value.value_or(0), std::nullopt, c.setName});
    }
  }
  // Transitions come in the order made: channel 1 before channel 2, and within a channel High,
  // Low, NoData, then Budget.
  return made;
}

// When called from Queue, this runs on Row's thread with mutex_ and judging_ held, so tell must
// not call back into this object.
void TLiveLimits::Tell(const QString& text) {
  if (options_.tell) options_.tell(text);
}

void TLiveLimits::Queue(const TLiveAlarm& n) {
  std::lock_guard lock(mutex_);
  // After Stop nothing more is queued, but Row still returns the transitions.
  if (stopping_) return;
  // A full queue drops its oldest entry: the 1001st waiting transition pushes out the first, and
  // each drop is told.
  if (queue_.size() >= kMostWaiting) {
    queue_.pop_front();
    Tell(QStringLiteral("Переходов тревог, ждущих записи в историю, больше %1: самые старые не записаны")
             .arg(kMostWaiting));
  }
  queue_.push_back(n);
  wake_.notify_all();
}

// Each pass does one piece of work with mutex_ released, with busy_ set so that WaitIdle and Stop
// see it, then signals drained_.
void TLiveLimits::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Woken early by a stop, a transition, a load or a RefreshNow. Otherwise the wait times out
    // after refreshMs with the predicate false.
    const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(options_.refreshMs),
                                      [this] { return stopping_ || !queue_.empty() || load_ || refreshed_; });
    // A timeout means a periodic refresh. A pending RefreshNow runs only when no load waits and no
    // stop is under way, so a load always goes first.
    if (!woken || (refreshed_ && !stopping_ && !load_)) {
      // The callback is moved out before unlocking, so a RefreshNow made during this refresh is
      // kept for the next pass.
      std::function<void()> refreshed = std::move(refreshed_);
      refreshed_ = nullptr;
      busy_ = true;
      lock.unlock();
      Refresh();
      if (refreshed) refreshed();
      lock.lock();
      busy_ = false;
      drained_.notify_all();
      continue;
    }
    if (load_ && !stopping_) {
      const TLoad load = std::move(*load_);
      load_.reset();
      busy_ = true;
      lock.unlock();
      std::array<TChannel, 2> channels;
      const QString said = Find(load.instrument, load.units, &channels);
      {
        std::lock_guard judging(judging_);
        // The load is installed only if no later Load or LoadLater switched the instrument
        // meanwhile. The callback gets the text either way.
        if (instrument_ == load.instrument) channels_ = std::move(channels);
      }
      if (load.loaded) load.loaded(said);
      lock.lock();
      busy_ = false;
      drained_.notify_all();
      continue;
    }
    // Reached only when stopping, since Stop empties the queue and Queue adds nothing after it.
    if (queue_.empty()) break;  // stopping, nothing left
    // One transition per pass, so a load or a refresh can run between two alarms.
    const TLiveAlarm n = queue_.front();
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    Handle(n);
    lock.lock();
    busy_ = false;
    drained_.notify_all();
  }
  // The store is closed on the same thread that opened and used it.
  store_.reset();
}

void TLiveLimits::Handle(const TLiveAlarm& n) {
  // The store is opened lazily, and again after any failure, so one bad open costs only the
  // current transition.
  if (!store_) {
    store_ = std::make_unique<TLimitStore>();
    if (!store_->Open(options_.location)) {
      Tell(QStringLiteral("Тревога не записана в историю: %1").arg(store_->ErrorText()));
      store_.reset();
    }
  }
  // Per channel and kind, the history id of the raised alarm, kept until its return; 0 means
  // nothing was stored.
  qint64& id = ids_[std::size_t(n.channel - 1)][std::size_t(KindIndex(n.kind))];
  if (store_) {
    {
      // A stop cuts the store's work short too.
      std::lock_guard lock(mutex_);
      // Set under mutex_ so that Stop, which calls it under the same lock, can cut this store work
      // short.
      cancel_ = store_->Canceller();
    }
    // Given the same canceller and kStoreDeadlineMs. Fired later tells whether it went off, which
    // chooses the message below.
    TWorkDeadline deadline(store_->Canceller(), kStoreDeadlineMs);
    bool stored = false;
    QString refusal;
    if (n.raised) {
      TAlarmRecord alarm;
      alarm.source = TLimitTarget::Channel(n.instrument, n.channel).Key();
      alarm.kind = n.kind;
      alarm.setName = n.setName;
      // NoData has no value, so NaN is stored.
      alarm.value = n.kind == TAlarmKind::NoData ? std::nan("") : n.value;
      alarm.port = options_.port;
      stored = store_->Raise(&alarm, n.ms);
      // A failed raise leaves 0, so the matching return applies nothing.
      id = stored ? alarm.id : 0;
    } else {
      // With id 0 there is nothing to clear, and that counts as stored.
      stored = id == 0 || store_->Apply(id, Limits::TAlarmEvent::Clear, n.ms, QString(), QString(), 0, &refusal);
    }
    {
      std::lock_guard lock(mutex_);
      cancel_ = nullptr;
    }
    if (!stored) {
      Tell(QStringLiteral("Тревога не записана в историю: %1")
                     .arg(deadline.Fired() ? QStringLiteral("история не ответила за %1 с").arg(kStoreDeadlineMs / 1000)
                                           : store_->ErrorText()));
      // A connection cut by the deadline is made anew for the next one.
      store_.reset();
    }
  }
  // The command runs for every transition, stored or not, and gets id 0 when nothing was stored.
  if (!options_.onAlarm.isEmpty()) RunCommand(n, id);
}

// Runs on the serving thread and blocks it, so queued transitions wait behind a slow command for
// up to commandTimeoutMs.
void TLiveLimits::RunCommand(const TLiveAlarm& n, qint64 id) {
  // Split by Qt's quoting rules, not by a shell: `notify "a b"` gives the program notify with the
  // single argument a b.
  QStringList words = QProcess::splitCommand(options_.onAlarm);
  if (words.isEmpty()) return;
  QProcess process;
  process.setProgram(words.takeFirst());
  process.setArguments(words);
  // Output goes to this process's own channels. stdin is the null device, so the command cannot
  // block waiting for input.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VKS_ALARM_ID"), QString::number(id));
  env.insert(QStringLiteral("VKS_ALARM_EVENT"), n.raised ? QStringLiteral("raised") : QStringLiteral("returned"));
  env.insert(QStringLiteral("VKS_ALARM_KIND"), AlarmKindKey(n.kind));
  env.insert(QStringLiteral("VKS_ALARM_TEXT"), AlarmKindText(n.kind));
  env.insert(QStringLiteral("VKS_ALARM_INSTRUMENT"), QString::number(n.instrument));
  env.insert(QStringLiteral("VKS_ALARM_CHANNEL"), QString::number(n.channel));
  env.insert(QStringLiteral("VKS_ALARM_PORT"), options_.port);
  env.insert(QStringLiteral("VKS_ALARM_SET"), n.setName);
  env.insert(QStringLiteral("VKS_ALARM_VALUE"), n.kind == TAlarmKind::NoData ? QString() : Number(n.value));
  env.insert(QStringLiteral("VKS_ALARM_LIMIT"), n.limit ? Number(*n.limit) : QString());
  // UTC with a Z suffix; ms 0 gives 1970-01-01T00:00:00Z.
  env.insert(QStringLiteral("VKS_ALARM_TIME"),
             QDateTime::fromMSecsSinceEpoch(n.ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
  process.setProcessEnvironment(env);
  process.start();
  // A program that does not start within 5 s is told, and the polling below is skipped.
  if (!process.waitForStarted(5000)) {
    Tell(QStringLiteral("Команда --on-alarm не запустилась: %1").arg(process.errorString()));
    return;
  }
  // Waited for in steps, so that a stop ends it too.
  const QDeadlineTimer deadline(options_.commandTimeoutMs);
  while (!process.waitForFinished(100)) {
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
    }
    // The process ended between two polls.
    if (process.state() == QProcess::NotRunning) break;
    if (stopping || deadline.hasExpired()) {
      process.kill();
      // After the kill, up to a second is given for the process to exit.
      process.waitForFinished(1000);
      Tell(stopping ? QStringLiteral("Команда --on-alarm остановлена вместе с записью")
                    : QStringLiteral("Команда --on-alarm не закончилась за %1 с и остановлена")
                          .arg(options_.commandTimeoutMs / 1000.0));
      return;
    }
  }
  // Both a crash and a non-zero exit code are told.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    Tell(QStringLiteral("Команда --on-alarm завершилась с кодом %1").arg(process.exitCode()));
}

bool TLiveLimits::WaitIdle(int ms) {
  std::unique_lock lock(mutex_);
  // A pending refresh also counts as work. Returns true as soon as everything is done, or false
  // once ms have passed.
  return drained_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return queue_.empty() && !busy_ && !load_ && !refreshed_; });
}

void TLiveLimits::Stop(int ms) {
  std::unique_lock lock(mutex_);
  // After the first Stop, including the destructor's, the thread is joined and further calls
  // return here.
  if (!server_.joinable()) return;
  // What is queued is done while there is time; then the rest is dropped
  // and the work under way is cut.
  drained_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return queue_.empty() && !busy_ && !load_; });
  // For example, 3 queued plus one under way gives 4 told as not written.
  const std::size_t left = queue_.size() + (busy_ ? 1 : 0);
  queue_.clear();
  stopping_ = true;
  // Cuts the store work under way through the canceller that Handle set; a running command sees
  // stopping_ at its next 100 ms poll.
  if (cancel_) cancel_();
  wake_.notify_all();
  lock.unlock();
  if (left > 0)
    Tell(QStringLiteral("Переходов тревог, не записанных в историю при остановке: %1").arg(left));
  // Joined after unlocking, because the thread needs mutex_ to finish.
  server_.join();
}

}  // namespace History
