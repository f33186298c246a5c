// SPDX-License-Identifier: GPL-3.0-or-later
// A period report's content gathered from the history: the values of an
// archive object's or an instrument's records, or of a measurement run,
// with their statistics, excursions, gaps, alarms, the downloads and runs
// they came from and the head of the audit trail. The history is only read.
//
//   Report::TReportRequest request;
//   request.subject = Report::TSubject::Object;  request.object = "ХОЛОД-1";
//   request.from = ...;  request.to = ...;  request.laboratory = settingsLaboratory;
//   Report::TReportData data;
//   if (!Report::GatherReport(location, request, &data, &error)) show(error);
//
// Which set judges a channel: an object's records, the set assigned to the
// object, else to that channel of the instrument the records came from; an
// instrument's records and a run, the set of the instrument's channel. A
// set of another unit than the channel's is not applied. Records whose CRC
// did not match are left out of every figure unless asked otherwise, and
// listed.
#pragma once

#include <QList>
#include <QString>

#include "history/history_store.h"
#include "report_data.h"

namespace Report {

struct TReportRequest {
  TSubject subject = TSubject::Object;
  QString object;      // Object: the object's name
  int instrument = 0;  // Instrument: its number
  qint64 run = 0;      // Run: its number
  // The period [from, to), both needed (a run's own start and end when
  // both are invalid): the instrument's clock for archive records, UTC for runs.
  QDateTime from, to;
  QList<int> channels;  // 1, 2; empty: those on in the period (a run: those it measured)
  double activationOverR = Limits::kDefaultActivationOverR;
  QString laboratory, operatorName;
  QString program = QStringLiteral("VKS4250ARM");  // the version is added
  bool keepBadRecords = false;                     // count records whose CRC did not match
  int chartColumns = 480;                          // the chart's envelope columns
};

// The program's version.
QString ProgramVersion();

// Fills `data`; false with a Russian sentence in `error` for a period given
// backwards or not at all, an object, instrument or run the history does
// not hold, or a history that failed. A period without values is no error
// (data->empty).
bool GatherReport(const History::TLocation& location, const TReportRequest& request, TReportData* data,
                  QString* error);

}  // namespace Report
