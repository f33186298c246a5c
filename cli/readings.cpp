// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings.h"

#include "arguments.h"
#include "instrument/answer_data.h"
#include "instrument/measurement_numbers.h"
#include "instrument/parameters.h"
#include "instrument/sensor_names.h"
#include "line.h"

namespace {

// A channel's set-up byte checked as an index of its table.
bool ReadIndex(TLine& line, const QByteArray& data, QString (*check)(const QByteArray&, int*), int* value) {
  QByteArray answer;
  if (!line.Read(data, answer)) return false;
  // check stores the index in value and returns an empty text on success. Otherwise the text is
  // the reason, and DeviceFailure's result becomes this function's result.
  if (const QString why = check(answer, value); !why.isEmpty()) return line.DeviceFailure(answer, why);
  return true;
}

}  // namespace

bool ParseChannels(const QString& text, std::vector<int>* channels) {
  bool wanted[2] = {false, false};
  for (const QString& item : text.split(QLatin1Char(','))) {
    int ch = 0;
    // ParseBounded keeps ch within 1..2, so ch - 1 indexes wanted. A repeated channel such as
    // "1,1" or an empty item fails, and channels is left untouched.
    if (!ParseBounded(item, 1, 2, &ch) || wanted[ch - 1]) return false;
    wanted[ch - 1] = true;
  }
  channels->clear();
  // The output is rebuilt in fixed order, so "2,1" gives {1, 2}.
  for (int ch = 1; ch <= 2; ++ch)
    if (wanted[ch - 1]) channels->push_back(ch);
  return true;
}

bool ReadSetUp(TLine& line, const std::vector<int>& channels, std::vector<TChannelSetUp>* setUp) {
  setUp->clear();
  // First pass: every channel's sensor code, pushing one entry per channel. On failure, setUp
  // keeps the entries read so far.
  for (const int ch : channels) {
    TChannelSetUp s;
    s.channel = ch;
    if (!ReadIndex(line, Param::SensorCode(ch).ReadData(), SensorCodeAnswer, &s.sensorCode)) return false;
    setUp->push_back(s);
  }
  // Second pass: the classes, read only after all the codes, filling the entries the first pass
  // made.
  for (TChannelSetUp& s : *setUp)
    if (!ReadIndex(line, Param::SensorClass(s.channel).ReadData(), SensorClassAnswer, &s.sensorClass)) return false;
  return true;
}

bool ReadValue(TLine& line, int channel, std::optional<qint64>* units) {
  QByteArray answer;
  // Cleared first, so both the "no value" answer and any failure leave units empty.
  units->reset();
  if (!line.Exchange(Cmd::ReadValue, QByteArray::number(channel), TAnswerKind::Any, answer)) return false;
  // The no-value answer is tested before AnswerAccepted, so it counts as success with no reading.
  if (answer == kNoValueAnswer) return true;
  if (!AnswerAccepted(answer, TAnswerKind::Data)) return line.DeviceFailure(answer);
  qint64 value = 0;
  if (!RoundReading(QString::fromLatin1(answer), &value)) return line.DeviceFailure(answer, kBadAnswerFormat);
  *units = value;
  return true;
}

bool ReadClock(TLine& line, TClockReading* clock) {
  // The block length must be set before the block is read. The same kClockReadSize then checks the
  // hex answer's size.
  if (!line.Write(Param::BlockLength.WriteData(QByteArray::number(kClockReadSize)))) return false;
  QByteArray answer;
  if (!line.ReadBlock(Param::ClockBlock.ReadData(), answer)) return false;
  QByteArray registers;
  if (!HexBlockAnswer(answer, kClockReadSize, &registers)) return line.DeviceFailure(answer, kBadAnswerFormat);
  int year = 0;
  // The year comes from its own parameter and is combined with the registers by DecodeClock.
  if (!line.ReadWhole(Param::Year.ReadData(), &year)) return false;
  *clock = DecodeClock(registers, year);
  return true;
}

bool Showable(const TClockReading& clock) { return ClockDateInRange(clock.date) && clock.time.isValid(); }
