// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one channel's configuration from its page to the instrument:
// sensor code, number, precision, averaging, the class the sensor implies,
// and for the user sensor the whole user sensor block in six pieces.
#pragma once

#include "channel_editor.h"
#include "exchange/worker_frame.h"
#include "history/audit_trail.h"

// The values the channel had are read back first for the audit trail (the
// user sensor block only when a user sensor is written).
class TChannalConfSending : public TExchangeWorker {
 public:
  // The page of the channel is fixed for the whole operation, whatever page comes to the
  // front meanwhile.
  TChannalConfSending(TStation& station, TChannelEditor* editor);

 protected:
  // The values are taken once, before the first request, so that a field
  // the instrument cannot take stops the operation with the instrument
  // unchanged, and what is written is what was checked.
  bool Validate() override;
  bool Sequence() override;

 private:
  // The values before, read back, as the entry's changes.
  bool ReadValuesBack(QList<History::TAuditChange>* changes);

  TChannelEditor* editor_;
  int channel_;
  TChannelEditor::TChannelValues values_;
};
