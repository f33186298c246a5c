// SPDX-License-Identifier: GPL-3.0-or-later
// What a period report holds, as plain values: gathered from the history
// (report_gather.h), drawn on a page device (report_pdf.h). Nothing here
// reads a database or paints.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "history/history_types.h"
#include "history/limit_store.h"
#include "history/measurement_journal.h"
#include "instrument/excursions.h"
#include "instrument/period_statistics.h"

namespace Report {

// What the report is about.
enum class TSubject { Object, Instrument, Run };

// The least and greatest value of one pixel column of a chart.
struct TChartBucket {
  bool has = false;
  double least = 0, most = 0;
};

struct TChannelReport {
  int channel = 1;            // 1 or 2
  QStringList sensors;        // the sensors' names as recorded in the period
  QString unit;               // the unit of its values ("°C", ...); empty: none seen
  bool hasSet = false;        // a limit set judges it
  QString setName;
  QString setTarget;          // whose set it is: "объект «…»", "прибор 4711, канал 1"
  Limits::TLimitSet set;
  QString setRefused;         // why the set found does not judge it (another unit)
  qint64 otherUnit = 0;       // values of another unit than the set's: left out
  Limits::TPeriodStatistics statistics;
  Limits::TAssessment assessment;  // excursions and gaps
  QList<TChartBucket> chart;       // the period cut in equal columns
};

struct TAlarmLine {
  History::TAlarmRecord alarm;
  QList<Limits::TAlarmTransition> transitions;
};

// A record whose CRC did not match.
struct TBadRecord {
  QDateTime time;  // the instrument's clock; invalid: no valid time
  int position = 0;
  qint64 download = 0;
};
inline constexpr int kMostBadRecordsListed = 50;

struct TReportData {
  // The header.
  QString laboratory;
  QString operatorName;  // who made it
  QString program;       // the program and its version
  QDateTime made;        // when (UTC)
  TSubject subject = TSubject::Object;
  QString object;        // the object's name (Object)
  int instrument = 0;    // the instrument's number; 0: not known
  qint64 run = 0;        // the run's number (Run)
  QDateTime from, to;    // the period [from, to): the instrument's clock for archive records, UTC for a run
  bool instrumentClock = true;  // times are the instrument's clock (archive records), else UTC
  double activationOverR = Limits::kDefaultActivationOverR;

  QList<TChannelReport> channels;
  bool empty = true;  // no value in the period
  QList<TAlarmLine> alarms;

  // Where the values came from, and whether they can be trusted.
  QList<History::TDownloadRow> downloads;
  QList<History::TRun> runs;
  qint64 badRecords = 0;        // records whose CRC did not match
  bool badRecordsLeftOut = true;
  QList<TBadRecord> badListed;  // the first kMostBadRecordsListed
  qint64 auditEntries = 0;      // the audit trail's last entry at the time of the report
  QString auditHead;            // its hash; empty: no trail
};

// The subject's name in a sentence: "объект «ХОЛОД-1»", "прибор № 4711",
// "измерение № 12".
QString SubjectText(const TReportData& data);

}  // namespace Report
