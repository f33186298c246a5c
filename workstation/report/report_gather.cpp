// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_gather.h"

#include <QMap>
#include <QSet>
#include <algorithm>

#include "history/audit_trail.h"
#include "history/excursion_query.h"
#include "instrument/archive_record.h"
#include "instrument/sensor_names.h"

#ifndef VKS_REPORT_VERSION
// Fallback when the build defines no version: ProgramVersion then returns "0", which GatherReport
// appends to the program name in the report header.
#define VKS_REPORT_VERSION "0"
#endif

namespace Report {

// Picks the wording by subject and fills in only that subject's field; for example an Instrument
// subject with instrument 4711 gives "прибор № 4711", whatever `object` or `run` hold.
QString SubjectText(const TReportData& data) {
  switch (data.subject) {
    case TSubject::Object: return QStringLiteral("объект «%1»").arg(data.object);
    case TSubject::Instrument: return QStringLiteral("прибор № %1").arg(data.instrument);
    case TSubject::Run: return QStringLiteral("измерение № %1").arg(data.run);
  }
  // Reached only for a value outside the enum's three members; the caller then gets an empty
  // string.
  return {};
}

// The macro is expanded when this file is compiled, so the version is fixed at build time.
QString ProgramVersion() { return QStringLiteral(VKS_REPORT_VERSION); }

namespace {

// Converts to UTC before formatting, so the error message about a backwards period shows both ends
// in the same time base, whatever time spec the request used.
QString Moment(const QDateTime& time) { return time.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// A channel's values as read, each with its unit's number (archive records
// may change unit within a period).
struct TSeries {
  // `samples` and `units` run in parallel: units[i] is the unit number of samples[i], and the
  // per-channel filter in GatherRecords relies on both having the same length.
  std::vector<Limits::TSample> samples;
  std::vector<int> units;
  // Sensor names in the order first seen, each once.
  QStringList sensors;
};

// The unit most values have.
QString CommonUnit(const std::vector<int>& units) {
  // One counter per known unit number; numbers outside [0, kCount) are not counted. For units {0,
  // 0, 1}, counts[0] = 2 wins. On a tie, max_element returns the first greatest, so the lower unit
  // number wins. With no counted value every count is zero and the result is an empty string.
  std::array<qint64, UnitNames::kCount> counts{};
  for (const int u : units)
    if (u >= 0 && u < UnitNames::kCount) ++counts[std::size_t(u)];
  const auto most = std::max_element(counts.begin(), counts.end());
  return *most > 0 ? UnitNames::Name(int(most - counts.begin())) : QString();
}

// The period cut in `columns` equal slices, the least and greatest value of each.
QList<TChartBucket> EnvelopeOf(const std::vector<Limits::TSample>& samples, qint64 fromMs, qint64 toMs, int columns) {
  // Always exactly `columns` buckets, each starting with has = false; a zero or negative span
  // returns them all empty.
  QList<TChartBucket> chart(columns);
  const qint64 span = toMs - fromMs;
  if (span <= 0) return chart;
  for (const Limits::TSample& s : samples) {
    // Invalid samples and samples outside [fromMs, toMs) are dropped, which also keeps the index
    // below in range.
    if (!s.valid || s.ms < fromMs || s.ms >= toMs) continue;
    // Multiplies before dividing so the column stays exact in integer arithmetic; since s.ms <
    // toMs the index is at most columns - 1. Example: from 0, to 1000, 480 columns, a sample at
    // 999 ms goes to 999 * 480 / 1000 = 479.
    TChartBucket& b = chart[qsizetype((s.ms - fromMs) * columns / span)];
    // The first value in a bucket sets both ends; later values only widen them.
    b.least = b.has ? std::min(b.least, s.value) : s.value;
    b.most = b.has ? std::max(b.most, s.value) : s.value;
    b.has = true;
  }
  return chart;
}

// The figures, excursions and gaps of a channel's values.
void Judge(TChannelReport* ch, const std::vector<Limits::TSample>& samples, const TReportData& data) {
  const qint64 from = data.from.toMSecsSinceEpoch(), to = data.to.toMSecsSinceEpoch();
  // A channel without an applied set is judged against a default-constructed set.
  const Limits::TLimitSet set = ch->hasSet ? ch->set : Limits::TLimitSet();
  // The fifth argument is true only when the channel's unit is exactly "°C", and the activation
  // energy comes from the request.
  ch->statistics =
      Limits::PeriodStatistics(samples, set, from, to, ch->unit == QStringLiteral("°C"), data.activationOverR);
  ch->assessment = Limits::Assess(samples, set, from, to);
}

// The set of channel `channel`: the object's (when given), else the instrument's channel's.
bool FindSet(History::TLimitStore& limits, const QString& object, int instrument, TChannelReport* ch,
             QString* error) {
  // Returns false only when SetThatJudges fails, with its error; no set found still returns true
  // and leaves the channel without a set.
  History::TNamedLimitSet set;
  bool found = false;
  History::TLimitTarget target;
  if (!History::SetThatJudges(limits, object, instrument, ch->channel, &set, &found, error, &target)) return false;
  if (found) {
    ch->hasSet = true;
    ch->setName = set.name;
    // The target's readable text is stored so the report can say whose set judged the channel.
    ch->setTarget = target.Text();
    ch->set = set.set;
  }
  return true;
}

// A set of another unit than the channel's does not judge it.
void NotOfUnit(TChannelReport* ch) {
  // Refuses the set only when both units are known and differ; an empty unit on either side keeps
  // it. Example: a set in "°C" on a channel measuring "%" clears hasSet and stores the refusal
  // sentence. `set` itself is kept, but Judge then uses a default set because hasSet is false.
  if (!ch->hasSet || ch->set.unit.isEmpty() || ch->unit.isEmpty() || ch->set.unit == ch->unit) return;
  ch->hasSet = false;
  ch->setRefused = QStringLiteral("Набор границ «%1» (%2) задан в «%3», а канал измеряет в «%4»: он не применяется.")
                       .arg(ch->setName, ch->setTarget, ch->set.unit, ch->unit);
}

bool GatherRecords(const History::TLocation& location, const TReportRequest& request, TReportData* data,
                   History::TLimitStore& limits, QString* error) {
  History::THistoryStore store;
  // The comma expression stores the store's error text and returns false; every failure below uses
  // the same pattern.
  if (!store.Open(location, History::TAccess::Read)) return *error = store.ErrorText(), false;
  // The subject must exist in the history before anything is read: an Object by its name, any
  // other subject by its instrument number.
  if (request.subject == TSubject::Object) {
    QStringList objects;
    if (!store.Objects(&objects)) return *error = store.ErrorText(), false;
    if (!objects.contains(request.object))
      return *error = QStringLiteral("В истории нет объекта «%1»").arg(request.object), false;
  } else {
    QList<int> numbers;
    if (!store.Instruments(&numbers)) return *error = store.ErrorText(), false;
    if (!numbers.contains(request.instrument))
      return *error = QStringLiteral("В истории нет записей прибора № %1").arg(request.instrument), false;
  }
  // Restricts the pass to the period and to either the object or the instrument.
  History::TFilter filter;
  filter.from = data->from;
  filter.to = data->to;
  if (request.subject == TSubject::Object)
    filter.object = request.object;
  else
    filter.instrument = request.instrument;

  // series[0] holds channel 1 and series[1] holds channel 2.
  std::array<TSeries, 2> series;
  // Ids of the downloads whose records were used; they select the provenance rows at the end.
  QSet<qint64> downloads;
  // Records per instrument number, sorted by number, used to name the instrument of an object's
  // records.
  QMap<int, qint64> instruments;
  // Each path of the callback returns true.
  const bool read = store.ForEach(filter, [&](const History::THistoryRow& row) {
    const QDateTime time = Archive::Timestamp(row.record);
    // A bad CRC record is counted and, among the first kMostBadRecordsListed, listed even when it
    // is then dropped. Unless the request keeps such records, it stops here and adds nothing to
    // downloads, instruments or values.
    if (!row.crcOk) {
      if (data->badListed.size() < kMostBadRecordsListed) data->badListed.append({time, row.position, row.download});
      ++data->badRecords;
      if (!request.keepBadRecords) return true;
    }
    downloads.insert(row.download);
    if (row.instrument > 0) ++instruments[row.instrument];
    // A record without a valid time still counts for its download and instrument but gives no
    // sensor name or value.
    if (!time.isValid()) return true;
    for (std::size_t c = 0; c < 2; ++c) {
      const Archive::TChannelEntry& entry = row.record.channels[c];
      // An Off channel adds nothing. A channel whose reading is not a value still records its
      // sensor name, so it counts as on when the channels are chosen below.
      if (entry.Off()) continue;
      const QString sensor = SensorNames::Name(entry.sensorCode);
      if (!sensor.isEmpty() && !series[c].sensors.contains(sensor)) series[c].sensors << sensor;
      if (Archive::ReadingOf(entry) != Archive::TReading::Value) continue;
      series[c].samples.push_back({time.toMSecsSinceEpoch(), double(entry.value), true});
      series[c].units.push_back(entry.Unit());
    }
    return true;
  });
  if (!read) return *error = store.ErrorText(), false;
  data->badRecordsLeftOut = !request.keepBadRecords;
  // Starts from the request's number. For an Object subject the loop below replaces it with the
  // instrument most records came from; only a strictly greater count replaces the current choice,
  // and QMap iterates in ascending number order, so {4711: 10, 4712: 10} gives 4711.
  data->instrument = request.instrument;
  // An object's records name the instrument they came from (the one most did).
  for (auto i = instruments.cbegin(); i != instruments.cend() && request.subject == TSubject::Object; ++i)
    if (data->instrument == 0 || i.value() > instruments.value(data->instrument)) data->instrument = i.key();

  // The chart envelope comes from the store with the same filter, in request.chartColumns columns,
  // and holds least and most values for both channels.
  QList<History::TEnvelopeBucket> envelope;
  if (!store.Envelope(filter, request.chartColumns, &envelope)) return *error = store.ErrorText(), false;
  // A channel off the whole period is left out, unless asked for or none was on.
  QList<int> channels = request.channels;
  // With no channels requested, those with at least one sensor name seen are reported, and both
  // when neither had one.
  if (channels.isEmpty()) {
    for (int c = 1; c <= 2; ++c)
      if (!series[std::size_t(c - 1)].sensors.isEmpty()) channels << c;
    if (channels.isEmpty()) channels = {1, 2};
  }
  for (const int channel : channels) {
    TChannelReport ch;
    ch.channel = channel;
    // Indexing by channel - 1 relies on GatherReport having accepted only channels 1 and 2.
    TSeries& s = series[std::size_t(channel - 1)];
    ch.sensors = s.sensors;
    // The object name is passed only for an Object subject; the instrument is the one chosen
    // above, 0 when none is known.
    if (!FindSet(limits, request.subject == TSubject::Object ? request.object : QString(), data->instrument, &ch,
                 error))
      return false;
    // One unit a channel, the one most values have; values of another are
    // left out and counted. A set of another unit does not judge it.
    ch.unit = CommonUnit(s.units);
    // A channel with no counted unit takes the set's unit, so the set still applies and NotOfUnit
    // finds no clash.
    if (ch.unit.isEmpty() && ch.hasSet) ch.unit = ch.set.unit;
    NotOfUnit(&ch);
    std::vector<Limits::TSample> samples;
    samples.reserve(s.samples.size());
    // Keeps only values whose unit name matches the channel's. Example: 90 values in °C and 10 in
    // K give unit °C, 90 samples judged and otherUnit 10.
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
      if (UnitNames::Name(s.units[i]) == ch.unit)
        samples.push_back(s.samples[i]);
      else
        ++ch.otherUnit;
    }
    // Releases the channel's raw values once they are filtered.
    s = {};
    Judge(&ch, samples, *data);
    // One chart bucket per envelope column, taken from this channel's slot of each column.
    for (const History::TEnvelopeBucket& b : envelope) {
      const std::size_t c = std::size_t(channel - 1);
      ch.chart.append({b.has[c], b.least[c], b.most[c]});
    }
    data->channels.append(ch);
  }

  // The store lists every download; only those whose records were used are kept, and prepending
  // reverses the store's order.
  QList<History::TDownloadRow> all;
  if (!store.Downloads(&all)) return *error = store.ErrorText(), false;
  for (const History::TDownloadRow& d : all)
    if (downloads.contains(d.id)) data->downloads.prepend(d);  // oldest first
  return true;
}

bool GatherRun(const History::TLocation& location, const TReportRequest& request, TReportData* data,
               History::TLimitStore& limits, QString* error) {
  History::TMeasurementJournal journal;
  if (!journal.Open(location, History::TAccess::Read)) return *error = journal.ErrorText(), false;
  History::TRun run;
  // Looks the run up by its number; an unknown run or a failing journal ends with the journal's
  // error.
  if (!journal.RunOf(request.run, &run)) return *error = journal.ErrorText(), false;
  data->instrument = run.instrument;
  data->runs = {run};
  // Both ends invalid means the run's own period; GatherReport has already rejected a period with
  // only one end given.
  if (!data->from.isValid() && !data->to.isValid()) {
    data->from = run.started.toUTC();
    // A run still going is reported up to now.
    data->to = (run.ended.isValid() ? run.ended : QDateTime::currentDateTimeUtc()).toUTC();
    // A run ending at or before its start is given one second, so the period is never empty or
    // backwards.
    if (data->to <= data->from) data->to = data->from.addSecs(1);
  }
  QList<int> channels = request.channels;
  // With no channels requested, a run reports the channels it measured.
  if (channels.isEmpty())
    for (int c = 1; c <= 2; ++c)
      if (run.channels[std::size_t(c - 1)].measured) channels << c;
  for (const int channel : channels) {
    const History::TRunChannel& measured = run.channels[std::size_t(channel - 1)];
    TChannelReport ch;
    ch.channel = channel;
    // For a run, sensor and unit come from the run's channel description rather than from the
    // values.
    if (!measured.sensor.isEmpty()) ch.sensors << measured.sensor;
    ch.unit = measured.unit;
    // A run is judged only by the instrument channel's set; no object is passed.
    if (!FindSet(limits, QString(), run.instrument, &ch, error)) return false;
    NotOfUnit(&ch);
    std::vector<Limits::TSample> samples;
    // Reads this channel's values of the run within the period; a failure returns its error.
    if (!History::RunSamples(journal, run, channel, data->from, data->to, &samples, error)) return false;
    Judge(&ch, samples, *data);
    // A run has no stored envelope, so the chart is built here from the values in the requested
    // number of columns.
    ch.chart = EnvelopeOf(samples, data->from.toMSecsSinceEpoch(), data->to.toMSecsSinceEpoch(), request.chartColumns);
    data->channels.append(ch);
  }
  return true;
}

}  // namespace

// Resets `data` first; on failure it keeps whatever was filled before the failing step.
bool GatherReport(const History::TLocation& location, const TReportRequest& request, TReportData* data,
                  QString* error) {
  *data = TReportData();
  data->laboratory = request.laboratory.trimmed();
  data->operatorName = request.operatorName.trimmed();
  data->program = QStringLiteral("%1 %2").arg(request.program, ProgramVersion());
  data->made = QDateTime::currentDateTimeUtc();
  data->subject = request.subject;
  data->object = request.object;
  data->run = request.run;
  // Both ends are kept in UTC; an invalid end stays invalid and is caught below.
  data->from = request.from.toUTC();
  data->to = request.to.toUTC();
  // A run's times are the computer's UTC clock, archive records carry the instrument's clock.
  data->instrumentClock = request.subject != TSubject::Run;
  data->activationOverR = request.activationOverR;

  // Only a Run subject with neither end given may go without a period; one end alone is rejected
  // like a missing period.
  const bool runOwnPeriod = request.subject == TSubject::Run && !request.from.isValid() && !request.to.isValid();
  if (!runOwnPeriod && (!request.from.isValid() || !request.to.isValid()))
    return *error = QStringLiteral("Для отчёта нужен период: начало и конец"), false;
  if (!runOwnPeriod && request.to <= request.from)
    return *error = QStringLiteral("Начало периода (%1) не раньше его конца (%2)")
                        .arg(Moment(request.from), Moment(request.to)),
           false;
  // Written as a negated comparison so that NaN is rejected along with zero and negative values.
  if (!(request.activationOverR > 0))
    return *error = QStringLiteral("ΔH/R должно быть положительным числом кельвинов"), false;
  if (request.subject == TSubject::Object && request.object.isEmpty())
    return *error = QStringLiteral("Не указан объект"), false;
  // Rejecting any channel other than 1 or 2 here is what makes the channel - 1 indexing in both
  // gatherers stay in range.
  for (const int c : request.channels)
    if (c != 1 && c != 2) return *error = QStringLiteral("Канал %1: у прибора каналы 1 и 2").arg(c), false;
  // At least one column, since the chart buckets are allocated by this count.
  if (request.chartColumns < 1) return *error = QStringLiteral("Ширина графика должна быть положительной"), false;

  // One limit store, opened read-only, serves set lookup, alarms and transitions.
  History::TLimitStore limits;
  if (!limits.Open(location, History::TAccess::Read)) return *error = limits.ErrorText(), false;
  if (!(request.subject == TSubject::Run ? GatherRun(location, request, data, limits, error)
                                         : GatherRecords(location, request, data, limits, error)))
    return false;
  // True when no channel has a value, and also when no channel is reported at all, since all_of
  // over an empty range is true.
  data->empty = std::all_of(data->channels.begin(), data->channels.end(),
                            [](const TChannelReport& ch) { return ch.statistics.count == 0; });

  // The alarms of the object and of the instrument's channels raised in the period.
  QSet<QString> sources;
  // Alarm source keys that belong to this report: the object's key for an Object subject, plus
  // each reported channel's key when the instrument is known.
  if (data->subject == TSubject::Object) sources << History::TLimitTarget::Object(data->object).Key();
  if (data->instrument > 0)
    for (const TChannelReport& ch : data->channels)
      sources << History::TLimitTarget::Channel(data->instrument, ch.channel).Key();
  QList<History::TAlarmRecord> alarms;
  if (!limits.Alarms(false, data->from, data->to, &alarms)) return *error = limits.ErrorText(), false;
  std::reverse(alarms.begin(), alarms.end());  // oldest first
  for (const History::TAlarmRecord& a : alarms) {
    // Alarms from other sources are skipped; each kept alarm fetches its transitions separately,
    // and a failure there ends the whole gathering.
    if (!sources.contains(a.source)) continue;
    TAlarmLine line{a, {}};
    if (!limits.Transitions(a.id, &line.transitions)) return *error = limits.ErrorText(), false;
    data->alarms.append(line);
  }

  History::TAuditTrail trail;
  // Records the trail's entry count and head hash; failing to open it or to read its head returns
  // the trail's error.
  if (!trail.Open(location, History::TAccess::Read) || !trail.Head(&data->auditEntries, &data->auditHead))
    return *error = trail.ErrorText(), false;
  return true;
}

}  // namespace Report
