// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit_entry.h"

#include "boxes.h"
#include "exchange_session.h"
#include "instrument/error_texts.h"
#include "platform/dialogs.h"
#include "platform/worker.h"
#include "station.h"

bool OpenAuditRecord(TStation& station, History::TAuditOperation operation, const QString& reason,
                     const QString& question, History::TAuditRecord* record) {
  QString database, operatorName, port;
  int instrument = 0;
  // This runs on the worker's thread, so the station's preferences, port name and instrument
  // number are read on the user-interface thread through Synchronize. Only copies leave the
  // lambda.
  TWorker::Synchronize([&] {
    const TStation::THistoryPreferences preferences = station.HistoryPreferences();
    database = preferences.database;
    operatorName = preferences.operatorName;
    port = station.PortName();
    instrument = station.DeviceNumberRead(port);
  });
  History::TLocation location;
  QString error;
  // When LocationOf fails, Open is never called, so `error` then holds the cause. When only Open
  // fails, `error` stays empty.
  if (History::LocationOf(database, &location, &error) && record->Open(location)) {
    record->Start(operation, instrument, port, operatorName, reason);
    return true;
  }
  // An error from LocationOf comes first. Otherwise the record's own error text tells why Open
  // failed.
  const QString why = error.isEmpty() ? record->ErrorText() : error;
  // Nothing of the history is held while the operator thinks.
  record->Close();
  // Yes returns true with the record closed, so the write goes on without an entry.
  // FinishAuditRecord then skips the entry because IsOpen is false.
  return Confirmed(History::AuditUnwritableText(why) + QStringLiteral(".\r") + question);
}

History::TAuditOutcome SessionOutcome(const TExchangeSession& session) {
  if (!session.Failed()) return History::TAuditOutcome::Done;
  return session.PortFailed() ? History::TAuditOutcome::LineFailed : History::TAuditOutcome::Refused;
}

void FinishAuditRecord(History::TAuditRecord* record, History::TAuditOutcome outcome, const QString& text) {
  if (!record->Finish(outcome, text))
    ShowBox(History::AuditNotRecordedText(record->ErrorText()), kWarningTitle, TBoxIcon::Warning);
}

bool FinishAuditRecord(History::TAuditRecord* record, const TExchangeSession& session, bool result) {
  // A closed record writes no entry and shows no warning, yet `result` is still returned.
  if (record->IsOpen()) FinishAuditRecord(record, SessionOutcome(session), session.FailureText());
  return result;
}

bool AskAuditReason(QWidget* parent, const TReasonQuestion& question, QString* reason) {
  QString text;
  if (!TextInput(parent, {question.title, question.label, QString()}, &text)) return false;
  *reason = text.trimmed();
  if (!reason->isEmpty()) return true;
  MessageBox(parent, question.refusal, kWarningTitle, TMsgIcon::Warning);
  return false;
}
