// SPDX-License-Identifier: GPL-3.0-or-later
// The excursions the history holds: the values of its archive records and
// of its measurement runs judged by the limit sets assigned to them
// (instrument/excursions.h). One gathering for the command-line tool, the
// history window and the reports.
//
// Which set judges what:
//  - an archive object's records: the set assigned to the object, else the
//    one assigned to the channel of the instrument asked for (the records
//    carry no number of their own in every history);
//  - a run's rows: the set assigned to the channel of the run's instrument
//    (runs of an unknown instrument are not judged).
// A channel of another unit than its set's is left out; a value of another
// unit within a series counts as no value.
//
// Times: records by the instrument's clock, run rows by the computer's.
#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <vector>

#include "history_store.h"
#include "instrument/excursions.h"
#include "limit_store.h"
#include "measurement_journal.h"

namespace History {

// One channel of an object's records or of a run, judged.
struct TJudgedChannel {
  QString object;   // the archive object; empty: a run
  qint64 run = 0;   // the measurement run; 0: archive records
  int instrument = 0;
  int channel = 1;  // 1 or 2
  TNamedLimitSet set;
  Limits::TAssessment assessment;
  // Russian: "объект «ПЕЧЬ_1», канал 1", "измерение №12, канал 2".
  QString SourceText() const;
};

struct TExcursionQuery {
  QDateTime from, to;  // [from, to); invalid: open
  QString object;      // only this object's records (and no runs)
  int instrument = 0;  // only this instrument's runs; its channels' sets for records without an object's set
  bool records = true;
  bool runs = true;
};

// The set that judges an object's records (`object`) or a channel of the
// instrument: the object's, else the channel's; `found` false: none.
// `target` (optional): what the set found is assigned to.
bool SetThatJudges(TLimitStore& limits, const QString& object, int instrument, int channel, TNamedLimitSet* set,
                   bool* found, QString* error, TLimitTarget* target = nullptr);

// One channel of the records `filter` selects, in time order; records
// without a valid time are left out.
bool RecordSamples(THistoryStore& store, const TFilter& filter, int channel, const QString& unit,
                   std::vector<Limits::TSample>* samples, QString* error);
// One channel of a run's rows taken in [from, to).
bool RunSamples(TMeasurementJournal& journal, const TRun& run, int channel, const QDateTime& from,
                const QDateTime& to, std::vector<Limits::TSample>* samples, QString* error);

// Every judged channel the query selects, records first (by object), then
// runs (newest first). The stores are opened for reading here and closed.
bool JudgeHistory(const TLocation& location, const TExcursionQuery& query, QList<TJudgedChannel>* judged,
                  QString* error);

// The CSV of `vks4250 excursions` and of the history window's export: one
// row an excursion or a gap, times in UTC.
QStringList ExcursionCsvHeader();
QList<QStringList> ExcursionCsvRows(const TJudgedChannel& judged);

}  // namespace History
