// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit_record.h"

namespace History {

QString AuditClockText(const QDate& date, const QTime& time) {
  if (!date.isValid() || !time.isValid()) return QStringLiteral("?");
  return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// A reason goes on inside a sentence: without its own full stop.
QString Inner(QString reason) {
  reason = reason.trimmed();
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  return reason;
}

}  // namespace

QString AuditUnwritableText(const QString& reason) {
  return QStringLiteral("Журнал изменений недоступен для записи: %1").arg(Inner(reason));
}

QString AuditNotRecordedText(const QString& reason) {
  return QStringLiteral("Операция не записана в журнал изменений: %1").arg(Inner(reason));
}

bool TAuditRecord::Open(const TLocation& location) {
  // Checked before the write, so that nothing reaches the instrument
  // without its entry.
  return trail_.Open(location, TAccess::Write) && trail_.CanAppend();
}

void TAuditRecord::Start(TAuditOperation operation, int instrument, const QString& port, const QString& operatorName,
                         const QString& reason) {
  entry_ = TAuditEntry();
  entry_.operation = AuditOperationKey(operation);
  entry_.instrument = instrument;
  entry_.port = port;
  entry_.operatorName = operatorName.trimmed();
  entry_.reason = reason.trimmed();
}

bool TAuditRecord::Finish(TAuditOutcome outcome, const QString& text) {
  entry_.outcome = AuditOutcomeKey(outcome);
  // A box's line breaks become ": ", as the tool's messages have them.
  entry_.outcomeText = outcome == TAuditOutcome::Done ? QString() : QString(text).replace(QLatin1Char('\r'), QLatin1String(": "));
  return trail_.Append(&entry_);
}

}  // namespace History
