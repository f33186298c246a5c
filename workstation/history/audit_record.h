// SPDX-License-Identifier: GPL-3.0-or-later
// One write to an instrument recorded in the audit trail, as the tool and
// the window both record it: the trail opened where the history lives and
// found able to take the entry before anything is sent to the instrument,
// the entry of that instrument and port, and its outcome from how the
// write ended. A record is used on the thread that opened it.
//
//   TAuditRecord record;
//   if (!record.Open(location)) ask(AuditUnwritableText(record.ErrorText()));
//   record.Start(TAuditOperation::ClockSet, instrument, port, operatorName, reason);
//   record.Entry().changes = {{"clock", before, after}};
//   ... the write ...
//   if (!record.Finish(outcome, failureText)) note(record.ErrorText());
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include "audit_trail.h"

namespace History {

// A clock's date and time as entries keep them: "2024-05-09 14:07:30"; a
// clock whose date or time could not be read: "?".
QString AuditClockText(const QDate& date, const QTime& time);

// A change's name as the operator reads it ("ch1.sensor": "Канал 1:
// датчик"); a name this program does not know is shown as it is.
QString AuditChangeNameText(const QString& name);

// What the operator is told when the trail cannot take an entry.
QString AuditUnwritableText(const QString& reason);
// What the operator is told when the entry of a write done could not be
// added.
QString AuditNotRecordedText(const QString& reason);

class TAuditRecord {
 public:
  // The trail at `location` opened for writing and able to take an entry;
  // false with the reason in ErrorText().
  bool Open(const TLocation& location);
  bool IsOpen() const { return trail_.IsOpen(); }
  void Close() { trail_.Close(); }
  QString ErrorText() const { return error_.isEmpty() ? trail_.ErrorText() : error_; }

  // A new entry of an operation on the instrument at `port` (instrument 0:
  // its number is not known).
  void Start(TAuditOperation operation, int instrument, const QString& port, const QString& operatorName,
             const QString& reason);
  TAuditEntry& Entry() { return entry_; }
  // Appends the entry with its outcome (the instrument's answer or the
  // line's failure in `text`), within the deadline: a history that does not
  // take it in time (another program holding it, a server that stopped
  // answering) fails it.
  bool Finish(TAuditOutcome outcome, const QString& text = QString());

  // How long the append may take, in milliseconds.
  static constexpr int kDefaultDeadlineMs = 5000;
  void SetDeadline(int milliseconds) { deadlineMs_ = milliseconds; }

 private:
  TAuditTrail trail_;
  TAuditEntry entry_;
  int deadlineMs_ = kDefaultDeadlineMs;
  QString error_;  // what the trail's own text does not say
};

}  // namespace History
