// SPDX-License-Identifier: GPL-3.0-or-later
// A worker's write to the instrument recorded in the history's audit trail
// (history/audit_record.h): the trail of the settings' history opened on
// the worker's thread before anything is sent, the operator asked when it
// cannot take the entry, and the outcome taken from the session.
//
//   History::TAuditRecord record;
//   if (!OpenAuditRecord(Station(), operation, reason, question, &record)) return true;
//   ... the exchanges ...
//   return FinishAuditRecord(&record, Session(), written);
#pragma once

#include <QString>

#include "history/audit_record.h"

class QWidget;
class TExchangeSession;
class TStation;

// A reason the operator must give before a write (clearing the archive,
// writing calibration or adjustment coefficients): the dialog's title, the
// field's label, and what the operator is told when it is left empty.
struct TReasonQuestion {
  QString title, label, refusal;
};
// The reason, trimmed; false (nothing is to be sent) when the operator
// cancels or gives none. User-interface thread.
bool AskAuditReason(QWidget* parent, const TReasonQuestion& question, QString* reason);

// The trail ready for an entry of `operation` on the station's port (the
// instrument's number as read through it in this run). When it cannot take
// one, the operator is told why and asked `question` (Yes: go on without an
// entry; `record` stays closed). False: nothing is to be sent. Worker's
// thread. The operator's name comes from the preferences.
bool OpenAuditRecord(TStation& station, History::TAuditOperation operation, const QString& reason,
                     const QString& question, History::TAuditRecord* record);
// Done when nothing failed, else the line's failure or the instrument's refusal.
History::TAuditOutcome SessionOutcome(const TExchangeSession& session);
// Appends the entry; the operator is warned when it could not be added.
void FinishAuditRecord(History::TAuditRecord* record, History::TAuditOutcome outcome, const QString& text);
// The entry of an open record with the session's outcome; `result` is
// given back, so that a sequence ends with it.
bool FinishAuditRecord(History::TAuditRecord* record, const TExchangeSession& session, bool result);
