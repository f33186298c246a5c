// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_reading.h"

#include <QRegularExpression>

#include "channel_editor.h"
#include "configuration_page.h"
#include "instrument/parameters.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"

TChannalConfReceiving::TChannalConfReceiving(TStation& station, TChannelEditor* editor)
    : TExchangeWorker(station, QStringLiteral("Чтение конфигурационных параметров из прибора")),
      editor_(editor),
      channel_(editor->Channel()) {}

// The byte is read from the channel's own memory. A failed exchange gives false, and an answer
// that does not match goes to UnusableAnswer.
bool TChannalConfReceiving::ReadByte(int address, int& value) {
  const TParameter parameter{address, ChannelMemory(channel_), TParamType::Byte};
  QByteArray answer;
  if (!Read(parameter.ReadData(), answer)) return false;
  // The check lets through any text that is no large number; a value for a
  // control must be a whole decimal number.
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
  if (!whole.match(QString::fromLatin1(answer)).hasMatch()) return UnusableAnswer(answer);
  value = answer.toInt();
  return true;
}

bool TChannalConfReceiving::Sequence() {
  TChannelEditor* editor = editor_;

  int value = 0;
  // Each value is set on the UI thread before the next read. The sensor comes first, so its rule
  // has already run when UserSensorChosen is asked.
  if (!ReadByte(Param::SensorCode(channel_).address, value)) return false;
  Ui([&] { editor->SetSensor(value); });
  if (!ReadByte(Param::SensorNumber(channel_).address, value)) return false;
  Ui([&] { editor->SetSensorNumber(value); });
  if (!ReadByte(Param::Precision(channel_).address, value)) return false;
  Ui([&] { editor->SetPrecision(value); });
  if (!ReadByte(Param::Averaging(channel_).address, value)) return false;
  Ui([&] { editor->SetAveraging(value); });

  bool user = false;
  Ui([&] { user = editor->UserSensorChosen(); });
  if (!user) return true;

  // For each piece the length is written first and then the block is read. Its hex is stored into
  // image_, and any failure stops the read before the page is touched.
  for (const UserSensorBlock::TPiece& piece : UserSensorBlock::kPieces) {
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(piece.length)))) return false;
    const TParameter block{piece.address, ChannelMemory(channel_), TParamType::Block};
    QByteArray answer;
    if (!ReadBlock(block.ReadData(), answer)) return false;
    if (!UserSensorBlock::StorePieceHex(image_, piece, answer)) return UnusableAnswer(answer);
  }
  // The fields change only once the whole block has been read.
  const UserSensorBlock::TUserSensor sensor = UserSensorBlock::Decode(image_);
  Ui([&] { editor->SetUserSensor(sensor); });
  return true;
}

void TConfigurationPage::ReadChannalConfClick() {
  // The worker gets the active channel's editor when the click happens.
  TWorker::StartIn<TChannalConfReceiving>(Shell().CurrentThread, station_, Editor(ActiveChannel()));
}
