// SPDX-License-Identifier: GPL-3.0-or-later
#include "error_texts.h"

#include <QHash>

#include "number_format.h"
#include "protocol.h"

// Answers are checked in a fixed order: an exact known code, then empty, then any other "$"
// answer, then the number check. For example, "$99" gives "Неизвестная ошибка", "12345" with the
// check on gives kValueOutOfLimits, and "23.5" or "XXX" give empty.
QString DeviceErrorText(const QString& answer, bool numberCheckOff) {
  // Static, so the table is built on the first call only and shared by every later call.
  static const QHash<QString, QString> texts = {
      {"$0", "Нет ошибок"},
      {"$1", "Неизвестная команда"},
      {"$2", "Неизвестный тип памяти"},
      {"$3", "Неизвестный тип данных"},
      {"$4", "Неверный формат посылки"},
      {"$5", "Адрес больше допустимого"},
      {"$6", "Неверная контрольная сумма"},
      {"$7", "Данные не готовы"},
      {"$8", "Запись запрещена"},
      {"$9", "Ошибка записи"},
      {"$10", "Ошибка чтения"},
      {"$11", "Команда не поддерживается"},
      {"$12", "Обрыв датчика"},
      {"$22", "Датчик отсутствует или неисправен"},
      {"$50", "Значение вне диапазона"},
      {"$51", "Неизвестный тип датчика"},
      {"$52", "Неверная единица измерения"},
  };
  // The exact match comes first so that a known code such as "$12" gets its own text rather than
  // the generic one for any "$" answer.
  if (const auto it = texts.find(answer); it != texts.end()) return it.value();
  if (answer.isEmpty()) return QStringLiteral("Пустое сообщение");
  if (answer.startsWith('$')) return QStringLiteral("Неизвестная ошибка");
  if (numberCheckOff) return {};
  double value = 0;
  // Both bounds count as beyond the limits: 10000 and -10000 are refused, 9999.9 passes. Text that
  // does not parse as a number falls through to empty.
  if (ParseNumber(answer, value) && (value <= -10000 || value >= 10000))
    return kValueOutOfLimits;
  return {};
}

// Any code not listed, including codes the instrument library may add, falls to the default text.
QString ExchangeErrorText(int32_t code) {
  switch (code) {
    case LW_OK: return QStringLiteral("Нет ошибок");
    case LW_E_ERROR: return QStringLiteral("Неизвестная (неописанная) ошибка");
    case LW_E_PARAMETERS: return QStringLiteral("Ошибка в параметрах вызываемой функции");
    case LW_E_ALREADY_OPEN: return QStringLiteral("COM-порт уже открыт");
    case LW_E_PORT_MISSING: return QStringLiteral("COM-порт отсутствует");
    case LW_E_PORT_BUSY: return QStringLiteral("COM-порт занят другой программой");
    case LW_E_PORT_UNAVAILABLE: return QStringLiteral("COM-порт недоступен");
    case LW_E_GET_SETTINGS: return QStringLiteral("Невозможно определить настройки COM-порта");
    case LW_E_SET_SETTINGS: return QStringLiteral("Невозможно установить настройки COM-порта");
    case LW_E_NOT_OPEN: return QStringLiteral("COM-порт не был открыт");
    case LW_E_CLOSE: return QStringLiteral("Невозможно закрыть COM-порт");
    case LW_E_WRITE: return QStringLiteral("Невозможно передать данные в COM-порт");
    case LW_E_WRITE_SHORT: return QStringLiteral("Ошибка при передаче данных в COM-порт");
    case LW_E_READ: return QStringLiteral("Невозможно принять данные из COM-порта");
    case LW_E_RECEIVE: return QStringLiteral("Ошибка при приеме данных из COM-порта");
    case LW_E_LENGTH: return QStringLiteral("Неверная длина посылки");
    case LW_E_STRUCTURE: return QStringLiteral("Неверная структура посылки");
    case LW_E_UNKNOWN_TYPE: return QStringLiteral("Неизвестный тип прибора");
    case LW_E_COMMAND: return QStringLiteral("Команда не воспринимается прибором");
    case LW_E_CHECKSUM: return QStringLiteral("Ошибка контрольной суммы прибора");
    case LW_E_ADDRESS: return QStringLiteral("Неверный адрес прибора в ответе");
    case LW_E_DATA: return QStringLiteral("Ошибочные полезные данные от прибора");
    case LW_E_DEVICE: return QStringLiteral("Прибор сообщает об ошибке");
    case LW_E_HANDLE: return QStringLiteral("Ошибка DLL - Handle не определен");
    case kOtherDevice: return QStringLiteral("Ответил другой прибор");
    default: return QStringLiteral("Совсем неизвестная ошибка");
  }
}

// With Data, a "$0" answer is refused, because its text "Нет ошибок" is not empty. With
// Acknowledgement, only a text equal to that of "$0" passes, so a plain number such as "23.5" is
// refused.
bool AnswerAccepted(const QByteArray& answer, TAnswerKind kind) {
  if (kind == TAnswerKind::Any) return true;
  const bool numberCheckOff = kind == TAnswerKind::Block || kind == TAnswerKind::Unbounded;
  const QString text = DeviceErrorText(QString::fromLatin1(answer), numberCheckOff);
  return kind == TAnswerKind::Acknowledgement ? text == QStringLiteral("Нет ошибок") : text.isEmpty();
}

// The number check is off for every kind except Data. An acknowledgement answered with "23.5"
// therefore gets no text of its own and is named kBadAnswerFormat.
QString RefusalText(const QByteArray& answer, TAnswerKind kind) {
  // A block's digits and an acknowledgement are no numbers to be judged.
  const QString why = DeviceErrorText(QString::fromLatin1(answer), kind != TAnswerKind::Data);
  return why.isEmpty() ? kBadAnswerFormat : why;
}

// The code goes in parentheses, then the program's "\r" break, then its text. This box differs
// from the link-check one only by the missing colon.
QString PortErrorBoxText(int32_t code) {
  return QStringLiteral("Ошибка при работе с COM-портом (%1)\r%2").arg(code).arg(ExchangeErrorText(code));
}

QString LinkPortErrorBoxText(int32_t code) {
  return QStringLiteral("Ошибка при работе с COM-портом (%1):\r%2").arg(code).arg(ExchangeErrorText(code));
}

QString LinkWarningBoxText(int32_t code) {
  return QStringLiteral("Не удалось установить связь с прибором (%1):\r%2")
      .arg(code)
      .arg(ExchangeErrorText(code));
}

// A non-empty `why` wins. Otherwise the answer is judged with the number check on. The
// two-argument arg fills %1 and %2 in one pass, so a "%" inside the answer is not substituted
// again.
QString DeviceErrorBoxText(const QString& answer, const QString& why) {
  QString text = why.isEmpty() ? DeviceErrorText(answer, false) : why;
  if (text.isEmpty()) text = kBadAnswerFormat;
  return QStringLiteral("Ошибка прибора (%1)\r%2").arg(answer, text);
}
