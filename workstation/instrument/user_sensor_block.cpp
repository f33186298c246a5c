// SPDX-License-Identifier: GPL-3.0-or-later
#include "user_sensor_block.h"

#include <algorithm>

#include "le_float.h"

namespace UserSensorBlock {

namespace {

// Byte offsets within the block; each float takes four bytes, and each coefficient array takes
// twelve floats (48 bytes).
constexpr int kClassOffset = 1;
constexpr int kDirectPowerOffset = 2;
constexpr int kInversePowerOffset = 3;
constexpr int kR0Offset = 4;
constexpr int kDirectLeftOffset = 8;
constexpr int kInverseLeftOffset = 12;
constexpr int kDirectRightOffset = 16;
constexpr int kInverseRightOffset = 20;
constexpr int kDirectCoefficientsOffset = 24;
constexpr int kInverseCoefficientsOffset = 72;

// Example: -2 gives 0 and 15 gives 11.
int ClampPower(int power) { return std::clamp(power, 0, kMaxPower); }

// The value of one hexadecimal digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void EncodeCoefficients(TImage& image, int offset, const TPolynomial& p) {
  const int power = ClampPower(p.power);
  // All twelve floats are written, with zeros above the clamped degree: degree 3 writes
  // coefficients 0..3 and then eight zeros.
  for (int k = 0; k < kCoefficients; ++k)
    SetFloatAt(image, offset + 4 * k, k <= power ? static_cast<float>(p.coefficients[static_cast<size_t>(k)]) : 0.0f);
}

void DecodeCoefficients(const TImage& image, int offset, TPolynomial& p) {
  // Reads all twelve coefficients whatever the degree, so those above it come back exactly as
  // stored.
  for (int k = 0; k < kCoefficients; ++k)
    p.coefficients[static_cast<size_t>(k)] = static_cast<double>(FloatAt(image, offset + 4 * k));
}

}  // namespace

// There is no bounds check here, so offset + 4 must not exceed 120.
float FloatAt(const TImage& image, int offset) { return ReadLeFloat(image.data() + offset); }

void SetFloatAt(TImage& image, int offset, float value) { WriteLeFloat(image.data() + offset, value); }

TImage Encode(const TUserSensor& sensor) {
  TImage image{};
  // Any type other than 0 is encoded as ТП, class 3.
  const bool rtd = sensor.type == 0;
  image[0] = kMarker;
  image[kClassOffset] = static_cast<uint8_t>(rtd ? 2 : 3);
  image[kDirectPowerOffset] = static_cast<uint8_t>(ClampPower(sensor.direct.power));
  image[kInversePowerOffset] = static_cast<uint8_t>(ClampPower(sensor.inverse.power));
  // The quotients are formed in extended precision and rounded once to single.
  const long double r0 = rtd ? static_cast<long double>(sensor.r0) : 1.0L;
  SetFloatAt(image, kR0Offset, static_cast<float>(r0));
  SetFloatAt(image, kDirectLeftOffset, static_cast<float>(static_cast<long double>(sensor.direct.left) / r0));
  SetFloatAt(image, kDirectRightOffset, static_cast<float>(static_cast<long double>(sensor.direct.right) / r0));
  // The inverse range is never divided by R0.
  SetFloatAt(image, kInverseLeftOffset, static_cast<float>(sensor.inverse.left));
  SetFloatAt(image, kInverseRightOffset, static_cast<float>(sensor.inverse.right));
  EncodeCoefficients(image, kDirectCoefficientsOffset, sensor.direct);
  EncodeCoefficients(image, kInverseCoefficientsOffset, sensor.inverse);
  return image;
}

TUserSensor Decode(const TImage& image) {
  TUserSensor sensor;
  const int sensorClass = image[kClassOffset];
  sensor.type = sensorClass == 2 ? 0 : sensorClass == 3 ? 1 : -1;
  // The degree byte is unsigned, so only the upper limit needs clamping.
  sensor.direct.power = std::min<int>(image[kDirectPowerOffset], kMaxPower);
  sensor.inverse.power = std::min<int>(image[kInversePowerOffset], kMaxPower);
  // R0 is widened before the multiplications, so the direct range is rebuilt in extended
  // precision, as Encode divided it.
  const long double r0 = FloatAt(image, kR0Offset);
  sensor.r0 = static_cast<double>(r0);
  sensor.direct.left = static_cast<double>(FloatAt(image, kDirectLeftOffset) * r0);
  sensor.direct.right = static_cast<double>(FloatAt(image, kDirectRightOffset) * r0);
  sensor.inverse.left = static_cast<double>(FloatAt(image, kInverseLeftOffset));
  sensor.inverse.right = static_cast<double>(FloatAt(image, kInverseRightOffset));
  DecodeCoefficients(image, kDirectCoefficientsOffset, sensor.direct);
  DecodeCoefficients(image, kInverseCoefficientsOffset, sensor.inverse);
  return sensor;
}

QByteArray PieceHex(const TImage& image, const TPiece& piece) {
  // Example: the last piece, at offset 116 with length 4, gives eight digits; a 24-byte piece
  // gives 48.
  const auto* first = reinterpret_cast<const char*>(image.data()) + piece.offset;
  return QByteArray(first, piece.length).toHex().toUpper();
}

bool StorePieceHex(TImage& image, const TPiece& piece, const QByteArray& answer) {
  // Every character of the answer is checked, including any past the 2 × length digits that are
  // used, and the image is written only after all checks pass.
  if (answer.size() < 2 * piece.length) return false;
  for (char c : answer)
    if (HexDigit(c) < 0) return false;
  for (int i = 0; i < piece.length; ++i) {
    const int high = HexDigit(answer[2 * i]);
    const int low = HexDigit(answer[2 * i + 1]);
    // Two digits per byte, high digit first: "A5" stores 165.
    image[static_cast<size_t>(piece.offset + i)] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace UserSensorBlock
