// SPDX-License-Identifier: GPL-3.0-or-later
// The user sensor block: 120 bytes at addresses 256..375 of a channel's
// memory that define the sensor "пользовательский". Floating values are IEEE
// 754 single precision, least significant byte first.
//
//   offset  size  content
//   0       1     0xAA marker
//   1       1     class: 2 ТС, 3 ТП
//   2, 3    1     direct and inverse polynomial degree
//   4       4     R0 (1.0 for ТП)
//   8, 16   4     direct range from, to, divided by R0
//   12, 20  4     inverse range from, to
//   24      48    direct coefficients 0..11 (above the degree: 0)
//   72      48    inverse coefficients 0..11
//
// The block travels in six pieces (parcels hold at most 120 bytes of hex,
// and the instrument's pieces start at fixed addresses). Everything here is
// pure data, without windows or exchanges.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace UserSensorBlock {

inline constexpr int kSize = 120;
inline constexpr uint8_t kMarker = 0xAA;
inline constexpr int kMaxPower = 11;
inline constexpr int kCoefficients = kMaxPower + 1;

using TImage = std::array<uint8_t, kSize>;

struct TPiece {
  int address;  // in the channel's memory
  int offset;   // in the block
  int length;   // bytes
};
inline constexpr std::array<TPiece, 6> kPieces = {
    {{256, 0, 20}, {276, 20, 24}, {300, 44, 24}, {324, 68, 24}, {348, 92, 24}, {372, 116, 4}}};

struct TPolynomial {
  int power = 1;
  double left = 0;   // range from, in the editor's unit (the direct one in Ohm for ТС)
  double right = 0;  // range to
  std::array<double, kCoefficients> coefficients{};
};

// A user sensor as the editor shows it.
struct TUserSensor {
  int type = 0;  // 0 ТС, 1 ТП; -1 when the block's class byte is neither 2 nor 3
  double r0 = 100;
  TPolynomial direct;
  TPolynomial inverse;
};

// The block of a user sensor of type 0 or 1: R0 is stored only for ТС (1.0
// for ТП) and divides the direct range; coefficients above a degree are 0;
// degrees outside 0..11 are taken as the nearer limit.
TImage Encode(const TUserSensor& sensor);
// The sensor of a block as read: degrees above 11 are taken as 11, the
// direct range is multiplied back by R0; the marker is not checked.
TUserSensor Decode(const TImage& image);

// The floating value in the four bytes at offset (le_float.h).
float FloatAt(const TImage& image, int offset);
void SetFloatAt(TImage& image, int offset, float value);

// A piece as the instrument takes it: two capital hex digits a byte.
QByteArray PieceHex(const TImage& image, const TPiece& piece);
// Stores a read piece into the image: the answer must hold only hexadecimal
// digits (either case), at least two a byte of the piece. False, with the
// image unchanged, otherwise.
bool StorePieceHex(TImage& image, const TPiece& piece, const QByteArray& answer);

}  // namespace UserSensorBlock
