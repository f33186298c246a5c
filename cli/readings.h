// SPDX-License-Identifier: GPL-3.0-or-later
// The reads of a measurement run, shared by vks4250 measure and vks4250
// log (and the clock by info and clock): the channels asked for, each
// measured channel's sensor code and class read before the first cycle as
// the workstation's measurement reads them (the codes first, then the
// classes), one live reading (command 1) rounded to 4 decimal places, and
// the instrument's clock read back as the workstation reads it (the block
// length 7, then registers 0..6 as a block and the year byte).
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "instrument/clock_block.h"

class TLine;

// The workstation's pause after each cycle of a run.
inline constexpr int kRunPauseMs = 950;

// "1", "2", "1,2" or "2,1": the channels in the order 1, 2.
bool ParseChannels(const QString& text, std::vector<int>* channels);

struct TChannelSetUp {
  int channel = 0;
  int sensorCode = 0;
  int sensorClass = 0;
  bool operator==(const TChannelSetUp&) const = default;
};
// The set-up of the measured channels; false after a failure recorded in `line`.
bool ReadSetUp(TLine& line, const std::vector<int>& channels, std::vector<TChannelSetUp>* setUp);

// One reading in ten-thousandths; none when the instrument has no value now
// ("XXX"). False after a failure recorded in `line`.
bool ReadValue(TLine& line, int channel, std::optional<qint64>* units);

bool ReadClock(TLine& line, TClockReading* clock);
// A clock the workstation would show: a date within its range and a time.
bool Showable(const TClockReading& clock);
