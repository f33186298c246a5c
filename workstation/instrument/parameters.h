// SPDX-License-Identifier: GPL-3.0-or-later
// Every instrument parameter the program reads (command 10) or writes
// (command 11), in one place. Data strings are "address;memory;type" for a
// read and "address;memory;type;value" for a write, all decimal.
#pragma once

#include <QByteArray>
#include <QString>

enum class TMemory : int {
  Service = 0,
  Archive = 1,
  Clock = 2,
  Device = 3,
  Channel1 = 4,
  Channel2 = 5,
};

enum class TParamType : int { Byte = 1, Word = 2, Float = 3, Block = 4 };

struct TParameter {
  int address;
  TMemory memory;
  TParamType type;

  QByteArray ReadData() const {
    return QByteArray::number(address) + ';' + QByteArray::number(static_cast<int>(memory)) + ';' +
           QByteArray::number(static_cast<int>(type));
  }
  QByteArray WriteData(const QByteArray& value) const { return ReadData() + ';' + value; }
};

// Memory n + 3 holds channel n's configuration.
constexpr TMemory ChannelMemory(int channel) { return static_cast<TMemory>(channel + 3); }

namespace Param {
// Service bytes.
inline constexpr TParameter WriteEnable{262, TMemory::Service, TParamType::Byte};
inline constexpr TParameter ModeByte{263, TMemory::Service, TParamType::Byte};
inline constexpr TParameter BlockLength{264, TMemory::Service, TParamType::Byte};
// Values written to the write enable and the mode byte.
inline constexpr int kWriteEnable = 197;
inline constexpr int kModeLinked = 1;
inline constexpr int kModeMeasuring = 20;
inline constexpr int kModeSettingsWritten = 49;
inline constexpr int kModeClosing = 200;

// Archive record n (1..1024), 32 bytes (archive_record.h reads them).
inline constexpr int kArchiveRecords = 1024;
inline constexpr int kArchiveRecordSize = 32;
constexpr TParameter ArchiveRecord(int n) {
  return {(n - 1) * kArchiveRecordSize, TMemory::Archive, TParamType::Block};
}

// Clock and display settings.
inline constexpr TParameter ClockBlock{0, TMemory::Clock, TParamType::Block};
inline constexpr TParameter ClockControl{0, TMemory::Clock, TParamType::Byte};
inline constexpr TParameter Year{16, TMemory::Clock, TParamType::Byte};
inline constexpr TParameter ArchivationPeriod{17, TMemory::Clock, TParamType::Byte};
inline constexpr TParameter Contrast{18, TMemory::Clock, TParamType::Byte};
inline constexpr TParameter AutoOff{20, TMemory::Clock, TParamType::Byte};
inline constexpr TParameter IndicationMode{21, TMemory::Clock, TParamType::Byte};

// Device number and user object names n (1..10), 16 bytes each.
inline constexpr TParameter DeviceNumber{12, TMemory::Device, TParamType::Word};
inline constexpr int kDeviceNumberLeast = 1;
inline constexpr int kDeviceNumberMost = 65535;
constexpr TParameter UserObjectName(int n) { return {16 * n + 16, TMemory::Device, TParamType::Block}; }

// Channel configuration (channel 1 or 2).
constexpr TParameter SensorCode(int ch) { return {0, ChannelMemory(ch), TParamType::Byte}; }
constexpr TParameter SensorNumber(int ch) { return {1, ChannelMemory(ch), TParamType::Byte}; }
constexpr TParameter SensorClass(int ch) { return {2, ChannelMemory(ch), TParamType::Byte}; }
constexpr TParameter Precision(int ch) { return {4, ChannelMemory(ch), TParamType::Byte}; }
constexpr TParameter Averaging(int ch) { return {5, ChannelMemory(ch), TParamType::Byte}; }
constexpr TParameter AdjustOffset(int ch) { return {14, ChannelMemory(ch), TParamType::Float}; }
constexpr TParameter AdjustSlope(int ch) { return {18, ChannelMemory(ch), TParamType::Float}; }
constexpr TParameter AdjustRead1(int ch) { return {42, ChannelMemory(ch), TParamType::Float}; }
constexpr TParameter AdjustTrue1(int ch) { return {46, ChannelMemory(ch), TParamType::Float}; }
constexpr TParameter AdjustRead2(int ch) { return {50, ChannelMemory(ch), TParamType::Float}; }
constexpr TParameter AdjustTrue2(int ch) { return {54, ChannelMemory(ch), TParamType::Float}; }
inline constexpr int kUserSensorBlockStart = 256;
inline constexpr int kUserSensorBlockSize = 120;
}  // namespace Param

// Commands of the instrument.
namespace Cmd {
inline constexpr int Identify = 0;
inline constexpr int ReadValue = 1;
inline constexpr int WriteFactor = 8;
inline constexpr int ReadFactor = 9;
inline constexpr int Read = 10;
inline constexpr int Write = 11;
}  // namespace Cmd

// The model code of the instrument answered to the identify command.
inline const QByteArray kModelCode = "53";
// The answer to command 1 when the channel has no value now.
inline const QByteArray kNoValueAnswer = "XXX";
