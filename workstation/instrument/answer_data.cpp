// SPDX-License-Identifier: GPL-3.0-or-later
#include "answer_data.h"

#include "error_texts.h"
#include "parameters.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool WholeNumberAnswer(const QByteArray& answer, int* value) {
  qsizetype i = answer.startsWith('-') ? 1 : 0;
  const qsizetype digits = answer.size() - i;
  // A lone "-" has no digits and is refused; the nine-digit cap keeps the result below 1000000000,
  // well inside int.
  if (digits < 1 || digits > 9) return false;
  int result = 0;
  for (; i < answer.size(); ++i) {
    const char c = answer[i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *value = answer.startsWith('-') ? -result : result;
  return true;
}

bool HexBlockAnswer(const QByteArray& answer, int count, QByteArray* bytes) {
  // Every character must be a hex digit, even those past the first 2 * count; a count of 0 accepts
  // any all-hex answer, the empty one too.
  if (count < 0 || answer.size() < 2 * qsizetype{count}) return false;
  for (const char c : answer)
    if (HexValue(c) < 0) return false;
  bytes->resize(count);
  for (int k = 0; k < count; ++k)
    (*bytes)[k] = static_cast<char>(HexValue(answer[2 * k]) * 16 + HexValue(answer[2 * k + 1]));
  return true;
}

QByteArray HexDigits(const QByteArray& bytes) { return bytes.toHex().toUpper(); }

QString DeviceNumberAnswer(const QByteArray& answer, int* value) {
  int number = 0;
  if (!WholeNumberAnswer(answer, &number)) return kBadAnswerFormat;
  // A number in the answer's form but outside the device-number range is told apart from a
  // malformed answer.
  if (number < Param::kDeviceNumberLeast || number > Param::kDeviceNumberMost) return kValueOutOfLimits;
  *value = number;
  return {};
}
