// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail as a reviewer takes it away: a selection of its entries
// as CSV or as an .xlsx workbook (one row an entry, the columns of
// AuditCsvHeader), and what a verification found in one sentence. The tool
// (vks4250 audit) and the history window share them.
#pragma once

#include <QString>
#include <QStringList>

#include "audit_trail.h"

namespace History {

// seq, time, zone, utc_offset, host, user, operator, instrument, port,
// operation, operation_name, changes, outcome, outcome_text, reason,
// prev_hash, hash.
QStringList AuditCsvHeader();
QStringList AuditCsvRow(const TAuditEntry& entry);
// A moment as the trail's files write it: UTC, "2025-12-13T09:30:05.123Z".
QString AuditTimeText(const QDateTime& time);

// The entries of the selection written to `path` (replaced only when the
// whole file is written); false with the reason in `error`.
bool ExportAuditCsv(TAuditTrail& trail, const TAuditFilter& filter, const QString& path, QString* error);
bool ExportAuditWorkbook(TAuditTrail& trail, const TAuditFilter& filter, const QString& path, QString* error);

// "Журнал изменений цел: записей N, последний хеш …", or where it is
// broken; `head` is the hash asked for, if any.
QString AuditVerdictText(const TAuditVerdict& verdict, const QString& head);
// Whether the verdict is that of a whole chain that reaches the head asked for.
inline bool AuditVerdictWhole(const TAuditVerdict& verdict) { return verdict.whole && verdict.headFound; }

}  // namespace History
