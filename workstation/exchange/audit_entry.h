// SPDX-License-Identifier: GPL-3.0-or-later
// A worker's write to the instrument recorded in the history's audit trail
// (history/audit_record.h): the trail of the settings' history opened on
// the worker's thread before anything is sent, the operator asked when it
// cannot take the entry, and the outcome taken from the session.
//
//   History::TAuditRecord record;
//   if (!OpenAuditRecord(Station(), operation, reason, question, &record)) return true;
//   ... the exchanges ...
//   if (record.IsOpen()) FinishAuditRecord(&record, SessionOutcome(Session()), Session().FailureText());
#pragma once

#include <QString>

#include "history/audit_record.h"

class TExchangeSession;
class TStation;

// The trail ready for an entry of `operation` on the station's port (the
// instrument's number as read through it in this run). When it cannot take
// one, the operator is told why and asked `question` (Yes: go on without an
// entry; `record` stays closed). False: nothing is to be sent. Worker's
// thread.
bool OpenAuditRecord(TStation& station, History::TAuditOperation operation, const QString& reason,
                     const QString& question, History::TAuditRecord* record);
// Done when nothing failed, else the line's failure or the instrument's refusal.
History::TAuditOutcome SessionOutcome(const TExchangeSession& session);
// Appends the entry; the operator is warned when it could not be added.
void FinishAuditRecord(History::TAuditRecord* record, History::TAuditOutcome outcome, const QString& text);
