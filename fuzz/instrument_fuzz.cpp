// SPDX-License-Identifier: GPL-3.0-or-later
// Any answer of the instrument given to the program's parsers of its data:
// an archive record and its cells, the clock registers, a piece of the user
// sensor block and the block as a whole, an object name, the whole-number
// and block answers, a reading's rounding. Every input gives a result or a
// refusal: no crash, no hang, no access out of bounds. A record that decodes
// encodes to bytes that decode to the same cells.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "instrument/answer_data.h"
#include "instrument/archive_record.h"
#include "instrument/clock_block.h"
#include "instrument/error_texts.h"
#include "instrument/measurement_numbers.h"
#include "instrument/object_names.h"
#include "instrument/user_sensor_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray answer(reinterpret_cast<const char*>(bytes + 1), static_cast<qsizetype>(size - 1));
  switch (bytes[0] % 6) {
    case 0: {
      Archive::TRecord record;
      if (Archive::Decode(answer, &record)) {
        const QStringList cells = Archive::Cells(1 + bytes[0] % Param::kArchiveRecords, record);
        if (cells.size() != Archive::kColumns) __builtin_trap();
        Archive::TRecord again;
        if (!Archive::Decode(Archive::Encode(record).toHex(), &again) ||
            Archive::Cells(1 + bytes[0] % Param::kArchiveRecords, again) != cells)
          __builtin_trap();
      }
      break;
    }
    case 1: {
      QByteArray registers;
      if (HexBlockAnswer(answer, kClockReadSize, &registers)) DecodeClock(registers, bytes[0]);
      int value = 0;
      WholeNumberAnswer(answer, &value);
      break;
    }
    case 2: {
      UserSensorBlock::TImage image{};
      for (const UserSensorBlock::TPiece& piece : UserSensorBlock::kPieces)
        UserSensorBlock::StorePieceHex(image, piece, answer);
      UserSensorBlock::Decode(image);
      break;
    }
    case 3: {
      // The raw bytes as a stored block of the user sensor.
      UserSensorBlock::TImage image{};
      for (std::size_t i = 0; i < image.size() && i + 1 < size; ++i) image[i] = bytes[i + 1];
      UserSensorBlock::Encode(UserSensorBlock::Decode(image));
      break;
    }
    case 4: {
      QByteArray name;
      if (HexBlockAnswer(answer, 16, &name)) DecodeObjectName(name);
      DecodeObjectName(answer);
      break;
    }
    default: {
      qint64 units = 0;
      if (RoundReading(QString::fromLatin1(answer), &units)) ReadingText(units);
      AnswerAccepted(answer, TAnswerKind::Data);
      AnswerAccepted(answer, TAnswerKind::Block);
      break;
    }
  }
  return 0;
}
