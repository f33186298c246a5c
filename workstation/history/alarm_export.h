// SPDX-License-Identifier: GPL-3.0-or-later
// The history's alarms as a reviewer takes them away: one row an alarm, as
// `vks4250 alarms` prints them and the history window saves them (CSV or
// an .xlsx workbook).
#pragma once

#include <QList>
#include <QStringList>

#include "limit_store.h"

namespace History {

// id, raised, source, kind, set, value, state, shelved_until, port,
// last_user, last_comment.
QStringList AlarmCsvHeader();
// `transitions`: the alarm's own, for the last operator's name and comment.
QStringList AlarmCsvRow(const TAlarmRecord& alarm, const QList<Limits::TAlarmTransition>& transitions);

// Rows (the first the header) written to `path` as CSV or as a workbook with
// a bold header, replaced only when the whole file is written.
bool WriteTable(const QList<QStringList>& rows, const QString& path, bool workbook, QString* error);

}  // namespace History
