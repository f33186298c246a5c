// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's clock: read back into the pickers, written from them or
// from the computer's clock. The block write leaves the clock standing
// (0x80 in the control register); the write of 0 to the control register
// that follows lets it run. A write is recorded in the history's audit
// trail with the clock read back just before it; the trail is opened on
// the worker's thread, before anything is sent.
#include <QDateTime>

#include "instrument/answer_data.h"
#include "instrument/clock_block.h"
#include "date_time_group.h"
#include "exchange/audit_entry.h"
#include "exchange/boxes.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "exchange/worker_frame.h"
#include "platform/dialogs.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"

namespace {

// Reads the clock as the workstation reads it: the block length 7, then
// registers 0..6 as a block and the year byte.
class TClockExchange : public TExchangeWorker {
 protected:
  using TExchangeWorker::TExchangeWorker;

  bool ReadClock(TClockReading* clock) {
    QByteArray answer;
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(kClockReadSize)))) return false;
    if (!ReadBlock(Param::ClockBlock.ReadData(), answer)) return false;
    QByteArray registers;
    if (!HexBlockAnswer(answer, kClockReadSize, &registers)) return UnusableAnswer(answer);
    if (!Read(Param::Year.ReadData(), answer)) return false;
    int year = 0;
    if (!WholeNumberAnswer(answer, &year)) return UnusableAnswer(answer);
    *clock = DecodeClock(registers, year);
    return true;
  }
};

class TDateTimeReceiving : public TClockExchange {
 public:
  TDateTimeReceiving(TStation& station, TDateTimeGroup* group)
      : TClockExchange(station, QStringLiteral("Чтение даты и времени из прибора")), group_(group) {}

 protected:
  bool Sequence() override {
    TClockReading clock;
    if (!ReadClock(&clock)) return false;
    bool shown = false;
    Ui([&] {
      // The date first; the time only after a date that could be shown. A
      // date outside the picker's range would be moved to its end: that
      // is a format failure too.
      if (!ClockDateInRange(clock.date)) return;
      group_->SetDate(clock.date);
      if (!clock.time.isValid()) return;
      group_->SetTime(clock.time);
      shown = true;
    });
    // Not an exchange failure: the operation ends as after success.
    if (!shown)
      ShowBox(kClockFormatWarning, kErrorTitle, TBoxIcon::Warning);
    return true;
  }

 private:
  TDateTimeGroup* group_;
};

// Writes a date and time given by TakeDateTime() as the 17-byte block, then
// lets the clock run; the write is recorded in the audit trail.
class TClockWriting : public TClockExchange {
 protected:
  TClockWriting(TStation& station, QString action) : TClockExchange(station, std::move(action)) {}
  // A date and a time apart: the instrument knows no time zones, so a
  // time that a summer-time switch skips is still written as it stands.
  struct TMoment {
    QDate date;
    QTime time;
  };
  virtual TMoment TakeDateTime() = 0;

  bool Sequence() override {
    History::TAuditRecord record;
    if (!OpenAuditRecord(Station(), History::TAuditOperation::ClockSet, QString(),
                         QStringLiteral("Записать дату и время в прибор без записи в журнал?"), &record))
      return true;
    const bool audited = record.IsOpen();
    TClockReading before;
    if (audited && !ReadClock(&before)) return FinishAuditRecord(&record, Session(), false);
    const TMoment moment = TakeDateTime();
    const QByteArray block = ClockDateInRange(moment.date) ? ClockBlock(moment.date, moment.time) : QByteArray();
    if (block.isEmpty()) {
      // Only the computer's clock can lie outside the pickers' range.
      // Nothing is written: nothing to record.
      ShowBox(kSystemDateOutOfRange, kErrorTitle, TBoxIcon::Warning);
      return true;
    }
    if (audited)
      record.Entry().changes = {{QStringLiteral("clock"), History::AuditClockText(before.date, before.time),
                                 History::AuditClockText(moment.date, moment.time)}};
    const bool written = Write(Param::ClockBlock.WriteData(HexDigits(block))) &&
                         Write(Param::ClockControl.WriteData(QByteArray("0")));
    return FinishAuditRecord(&record, Session(), written);
  }
};

class TDateTimeSending : public TClockWriting {
 public:
  TDateTimeSending(TStation& station, TDateTimeGroup* group)
      : TClockWriting(station, QStringLiteral("Запись даты и времени в прибор")), group_(group) {}

 protected:
  TMoment TakeDateTime() override {
    TMoment moment;
    Ui([&] { moment = {group_->Date(), group_->Time()}; });
    return moment;
  }

 private:
  TDateTimeGroup* group_;
};

class TSystemDateTimeSending : public TClockWriting {
 public:
  explicit TSystemDateTimeSending(TStation& station)
      : TClockWriting(station, QStringLiteral("Запись даты и времени системы в прибор")) {}

 protected:
  // The computer's local date and time, read once.
  TMoment TakeDateTime() override {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date(), now.time()};
  }
};

}  // namespace

void TDateTimeGroup::ReadDTClick() { TWorker::StartIn<TDateTimeReceiving>(Shell().CurrentThread, station_, this); }

void TDateTimeGroup::WriteDTClick() {
  if (!Confirmed(QStringLiteral("Записать дату и время?"))) return;
  TWorker::StartIn<TDateTimeSending>(Shell().CurrentThread, station_, this);
}

void TDateTimeGroup::WriteSystemDTClick() {
  if (!Confirmed(QStringLiteral("Записать текущие дату и время?"))) return;
  TWorker::StartIn<TSystemDateTimeSending>(Shell().CurrentThread, station_);
}
