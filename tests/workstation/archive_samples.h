// SPDX-License-Identifier: GPL-3.0-or-later
// Archive records written out by hand, byte by byte from the record layout
// (instrument/archive_record.h), with the cells the table must show for them
// typed out as texts. The CRC of each was computed apart from the program
// (CRC-16, reflected polynomial 0xA001, start 0xFFFF, over bytes 0..29; the
// same computation gives 15 B3 for the blank record). Nothing here comes
// from the program's own decoding, so a wrong offset or byte order in it
// shows against these.
//
//  offset 0 1 | 2 3 | 4 5 | 6..9     | 10..13   | 14 15 16 | 17 18 19 | 20..29      | 30 31
//         No. | code| st. | value 1  | value 2  | d  m  y  | h  m  s  | object name | CRC
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "virtual_instrument.h"

struct TArchiveSample {
  int n;              // the record's place in the archive
  const char* hex;    // its 64 digits
  uint16_t crc;       // bytes 30 and 31
  QStringList cells;  // the eleven cells of row n
};

// Four records that differ in every field.
inline const QList<TArchiveSample>& ArchiveSamples() {
  static const QList<TArchiveSample> samples = {
      // 3 and 12; Pt100 and K; both valid, units 2 and 3; 21.3 (41AA6666) and
      // -187.45 (C33B7333); 31.12.25 23:59:07; "ПЕЧЬ-2", a zero, then "XYZ".
      {7, "030C060702036666AA4133733BC31F0C19173B07CFC5D7DC2D320058595AA12B", 0x2BA1,
       {"7", "Стр. 1 зап. 7", "ПЕЧЬ-2", "31.12.25 ", "23:59:07", "21.3000 °C", "Pt100 IEC(385)", "3",
        "-187.4500 °C", "ТХА K", "12"}},
      // 1 and 5; resistance and L; channel 1 valid in ohms (108.875,
      // 42D9C000), channel 2 off over a value of 2.5; 05.03.24 09:08:01;
      // ten characters "КАМЕРА_10A" without a zero.
      {8, "01051109018000C0D94200002040050318090801CAC0CCC5D0C05F313041C355", 0x55C3,
       {"8", "Стр. 1 зап. 8", "КАМЕРА_10A", "05.03.24 ", "09:08:01", "108.8750 Ом", "Сопротивление", "1", "---", "---",
        "---"}},
      // 7 and 2; S and voltage; channel 1 a measurement error (state 52),
      // channel 2 0.9215 mV (3F6BE76D); 17.11.09 12:30:45; "ОБЪЕКТ 9".
      {33, "07020A1252000000803F6DE76B3F110B090C1E2DCEC1DAC5CAD2203900008642", 0x4286,
       {"33", "Стр. 2 зап. 1", "ОБЪЕКТ 9", "17.11.09 ", "12:30:45", "ошибка", "ТПП S", "7", "0.9215 мВ", "Напряжение",
        "2"}},
      // 14 and 200; N1 and the user sensor; 23.5 in unit 2 (41BC0000),
      // channel 2 an error (state 92); 01.01.08 00:00:00; nine characters
      // "Котёл_№12" and a zero.
      {1024, "0EC80F1002920000BC4100008042010108000000CAEEF2B8EB5FB9313200DE5C", 0x5CDE,
       {"1024", "Стр. 32 зап. 32", "Котёл_№12", "01.01.08 ", "00:00:00", "23.5000 °C", "ТНН N1", "14", "ошибка",
        "пользовательский датчик", "200"}},
  };
  return samples;
}

// A run of one object ("ЦЕХ 3") with the same sensors (T number 4, 100П
// number 9), for the charts: records 101 to 104 at 08:00, 08:10, 08:20 and
// 08:30 on 10.04.25. Channel 1 reads 21.3, 21.75, an error (state 32) and
// 22.125; channel 2 reads -0.5, -0.625, -0.7 and -1.0625.
struct TChartSample {
  int n;
  const char* hex;
};
inline const QList<TChartSample>& ChartSamples() {
  static const QList<TChartSample> samples = {
      {101, "04090D0502026666AA41000000BF0A0419080000D6C5D520330000000000631F"},
      {102, "04090D0502020000AE41000020BF0A0419080A00D6C5D520330000000000509D"},
      {103, "04090D0532023333AF41333333BF0A0419081400D6C5D5203300000000005ACE"},
      {104, "04090D0502020000B141000088BF0A0419081E00D6C5D5203300000000006EA0"},
  };
  return samples;
}

// Puts the bytes of `hex` as they stand, CRC included, into record n.
inline bool PutArchiveRecord(vks4250::VirtualInstrument& instrument, int n, const char* hex) {
  const QByteArray bytes = QByteArray::fromHex(hex);
  return instrument.SetMemory(1, (n - 1) * 32, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
