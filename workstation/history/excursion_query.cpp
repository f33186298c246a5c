// SPDX-License-Identifier: GPL-3.0-or-later
#include "excursion_query.h"

#include "instrument/archive_record.h"
#include "instrument/sensor_names.h"

namespace History {

namespace {

// An invalid time becomes no bound (nullopt) for Limits::Assess; a valid one becomes its
// milliseconds since the epoch.
std::optional<qint64> Bound(const QDateTime& time) {
  return time.isValid() ? std::optional<qint64>(time.toMSecsSinceEpoch()) : std::nullopt;
}

// Fifteen significant digits in the shortest of fixed or exponent form. For example, Seconds(1500)
// gives 1.5, which prints as "1.5".
QString Number(double value) { return QString::number(value, 'g', 15); }
QString Seconds(qint64 ms) { return Number(double(ms) / 1000.0); }
// Milliseconds shown as UTC with a trailing Z. For example, 0 gives "1970-01-01T00:00:00Z".
QString At(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace

// `found` is reset first, so an empty object with instrument 0 returns true with nothing found. A
// lookup failure copies the store's text into `error` and returns false through the comma
// expression.
bool SetThatJudges(TLimitStore& limits, const QString& object, int instrument, int channel, TNamedLimitSet* set,
                   bool* found, QString* error, TLimitTarget* target) {
  *found = false;
  if (!object.isEmpty() && !limits.SetFor(TLimitTarget::Object(object), set, found))
    return *error = limits.ErrorText(), false;
  if (*found) {
    if (target) *target = TLimitTarget::Object(object);
    return true;
  }
  // Reached only when the object has no set of its own, or no object was given.
  if (instrument > 0 && !limits.SetFor(TLimitTarget::Channel(instrument, channel), set, found))
    return *error = limits.ErrorText(), false;
  if (*found && target) *target = TLimitTarget::Channel(instrument, channel);
  return true;
}

// A positive run number picks the run's wording; otherwise the object's name is used.
QString TJudgedChannel::SourceText() const {
  return (run > 0 ? QStringLiteral("измерение №%1").arg(run) : QStringLiteral("объект «%1»").arg(object)) +
         QStringLiteral(", канал %1").arg(channel);
}

// `channel` is 1-based and indexes the record's channels directly, so callers pass 1 or 2.
bool RecordSamples(THistoryStore& store, const TFilter& filter, int channel, const QString& unit,
                   std::vector<Limits::TSample>* samples, QString* error) {
  samples->clear();
  // The callback returns true so the whole selection is read. A record without a valid time adds
  // no sample. A value that is not a reading, or is of another unit, is kept with valid false
  // rather than dropped.
  const bool read = store.ForEach(filter, [&](const THistoryRow& row) {
    const Archive::TChannelEntry& entry = row.record.channels[std::size_t(channel - 1)];
    const QDateTime time = Archive::Timestamp(row.record);
    if (!time.isValid()) return true;
    // A value of another unit than the set's is no value of it.
    const bool valid = Archive::ReadingOf(entry) == Archive::TReading::Value &&
                       (unit.isEmpty() || UnitNames::Name(entry.Unit()) == unit);
    samples->push_back({time.toMSecsSinceEpoch(), double(entry.value), valid});
    return true;
  });
  if (!read) *error = store.ErrorText();
  return read;
}

bool RunSamples(TMeasurementJournal& journal, const TRun& run, int channel, const QDateTime& from,
                const QDateTime& to, std::vector<Limits::TSample>* samples, QString* error) {
  samples->clear();
  const bool read = journal.ForEachRow(run.id, [&](const TRunRow& row) {
    // Applies [from, to) here because the journal hands over every row of the run. An invalid
    // bound leaves that side open.
    if ((from.isValid() && row.taken < from) || (to.isValid() && row.taken >= to)) return true;
    const std::optional<double>& value = row.values[std::size_t(channel - 1)];
    // A missing value is stored as 0.0 with valid false, so its time still appears in the series.
    samples->push_back({row.taken.toMSecsSinceEpoch(), value.value_or(0.0), value.has_value()});
    return true;
  });
  if (!read) *error = journal.ErrorText();
  return read;
}

// All judged channels share one `samples` vector. Each read clears and refills it, and `judge`
// consumes it at once, so the read must come immediately before the judge.
bool JudgeHistory(const TLocation& location, const TExcursionQuery& query, QList<TJudgedChannel>* judged,
                  QString* error) {
  judged->clear();
  TLimitStore limits;
  if (!limits.Open(location, TAccess::Read)) return *error = limits.ErrorText(), false;
  std::vector<Limits::TSample> samples;
  const auto judge = [&](TJudgedChannel entry) {
    // The query's bounds reach Assess as well as the reads.
    entry.assessment = Limits::Assess(samples, entry.set.set, Bound(query.from), Bound(query.to));
    judged->push_back(std::move(entry));
  };

  // Covers the object asked for, or every object the store lists, each on channels 1 and 2. A
  // channel with no set is skipped.
  if (query.records) {
    THistoryStore store;
    if (!store.Open(location, TAccess::Read)) return *error = store.ErrorText(), false;
    QStringList objects;
    if (!query.object.isEmpty())
      objects << query.object;
    else if (!store.Objects(&objects))
      return *error = store.ErrorText(), false;
    for (const QString& object : objects) {
      for (int c = 1; c <= 2; ++c) {
        TJudgedChannel entry{object, 0, query.instrument, c, {}, {}};
        bool found = false;
        if (!SetThatJudges(limits, object, query.instrument, c, &entry.set, &found, error)) return false;
        if (!found) continue;
        TFilter filter;
        filter.from = query.from;
        filter.to = query.to;
        filter.object = object;
        filter.instrument = query.instrument;
        // The set's unit goes to the read, so values of another unit count as invalid samples.
        if (!RecordSamples(store, filter, c, entry.set.set.unit, &samples, error)) return false;
        judge(entry);
      }
    }
  }

  // Runs are judged only when no object narrows the query.
  if (query.runs && query.object.isEmpty()) {
    TMeasurementJournal journal;
    if (!journal.Open(location, TAccess::Read)) return *error = journal.ErrorText(), false;
    QList<TRun> runs;
    if (!journal.Runs(query.from, query.to, &runs)) return *error = journal.ErrorText(), false;
    for (const TRun& run : runs) {
      // Skips runs of an unknown instrument (number 0 or less), and runs of any other instrument
      // when one is asked for.
      if (run.instrument <= 0 || (query.instrument > 0 && run.instrument != query.instrument)) continue;
      for (int c = 1; c <= 2; ++c) {
        const TRunChannel& channel = run.channels[std::size_t(c - 1)];
        if (!channel.measured) continue;
        TJudgedChannel entry{QString(), run.id, run.instrument, c, {}, {}};
        bool found = false;
        if (!SetThatJudges(limits, QString(), run.instrument, c, &entry.set, &found, error)) return false;
        // A channel whose unit differs from the set's non-empty unit is left out entirely, rather
        // than read with invalid values.
        if (!found || (!entry.set.set.unit.isEmpty() && channel.unit != entry.set.set.unit)) continue;
        if (!RunSamples(journal, run, c, query.from, query.to, &samples, error)) return false;
        judge(entry);
      }
    }
  }
  return true;
}

QStringList ExcursionCsvHeader() {
  return {QStringLiteral("object"), QStringLiteral("run"), QStringLiteral("instrument"), QStringLiteral("channel"),
          QStringLiteral("set"), QStringLiteral("kind"), QStringLiteral("start"), QStringLiteral("end"),
          QStringLiteral("duration_s"), QStringLiteral("extreme"), QStringLiteral("extreme_time"),
          QStringLiteral("degree_minutes"), QStringLiteral("alarm_time"), QStringLiteral("open"),
          QStringLiteral("cut_by_gap")};
}

// The five source columns are repeated on every row. Both excursion and gap rows then add ten
// columns to match the header's fifteen. For example, a duration of 90000 ms prints as "90", and a
// negative alarmMs leaves alarm_time empty.
QList<QStringList> ExcursionCsvRows(const TJudgedChannel& judged) {
  const QStringList source{judged.object, judged.run > 0 ? QString::number(judged.run) : QString(),
                           judged.instrument > 0 ? QString::number(judged.instrument) : QString(),
                           QString::number(judged.channel), judged.set.name};
  QList<QStringList> rows;
  for (const Limits::TExcursion& e : judged.assessment.excursions)
    rows << source + QStringList{e.side == Limits::TSide::High ? QStringLiteral("high") : QStringLiteral("low"),
                                 At(e.startMs), At(e.endMs), Seconds(e.DurationMs()), Number(e.extreme),
                                 At(e.extremeMs), QString::number(e.degreeMinutes, 'f', 3),
                                 e.alarmMs >= 0 ? At(e.alarmMs) : QString(), e.open ? "1" : "0",
                                 e.cutByGap ? "1" : "0"};
  // Gaps follow all excursions rather than being interleaved with them by time. Gap rows leave
  // extreme, extreme_time, degree_minutes, alarm_time and cut_by_gap empty.
  for (const Limits::TGap& g : judged.assessment.gaps)
    rows << source + QStringList{QStringLiteral("gap"), At(g.fromMs), At(g.toMs), Seconds(g.toMs - g.fromMs),
                                 QString(), QString(), QString(), QString(), g.open ? "1" : "0", QString()};
  return rows;
}

}  // namespace History
