#include "error_texts.h"

#include <QHash>

#include "number_format.h"

QString DeviceErrorText(const QString& answer, bool numberCheckOff) {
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
  if (const auto it = texts.find(answer); it != texts.end()) return it.value();
  if (answer.isEmpty()) return QStringLiteral("Пустое сообщение");
  if (answer.startsWith('$')) return QStringLiteral("Неизвестная ошибка");
  if (numberCheckOff) return {};
  double value = 0;
  if (ParseNumber(answer, value) && (value <= -10000 || value >= 10000))
    return QStringLiteral("Сбой системы: значение вне допустимых пределов");
  return {};
}

QString ExchangeErrorText(int32_t code) {
  switch (code) {
    case 0: return QStringLiteral("Нет ошибок");
    case -1: return QStringLiteral("Неизвестная (неописанная) ошибка");
    case -2: return QStringLiteral("Ошибка в параметрах вызываемой функции");
    case -3: return QStringLiteral("COM-порт уже открыт");
    case -4: return QStringLiteral("COM-порт отсутствует");
    case -5: return QStringLiteral("COM-порт занят другой программой");
    case -6: return QStringLiteral("COM-порт недоступен");
    case -7: return QStringLiteral("Невозможно определить настройки COM-порта");
    case -8: return QStringLiteral("Невозможно установить настройки COM-порта");
    case -9: return QStringLiteral("COM-порт не был открыт");
    case -10: return QStringLiteral("Невозможно закрыть COM-порт");
    case -11: return QStringLiteral("Невозможно передать данные в COM-порт");
    case -12: return QStringLiteral("Ошибка при передаче данных в COM-порт");
    case -13: return QStringLiteral("Невозможно принять данные из COM-порта");
    case -14: return QStringLiteral("Ошибка при приеме данных из COM-порта");
    case -15: return QStringLiteral("Неверная длина посылки");
    case -16: return QStringLiteral("Неверная структура посылки");
    case -17: return QStringLiteral("Неизвестный тип прибора");
    case -18: return QStringLiteral("Команда не воспринимается прибором");
    case -19: return QStringLiteral("Ошибка контрольной суммы прибора");
    case -20: return QStringLiteral("Неверный адрес прибора в ответе");
    case -21: return QStringLiteral("Ошибочные полезные данные от прибора");
    case -22: return QStringLiteral("Прибор сообщает об ошибке");
    case -99: return QStringLiteral("Ошибка DLL - Handle не определен");
    case -101: return QStringLiteral("Ответил другой прибор");
    default: return QStringLiteral("Совсем неизвестная ошибка");
  }
}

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

QString DeviceErrorBoxText(const QString& answer) {
  return QStringLiteral("Ошибка прибора (%1)\r%2").arg(answer, DeviceErrorText(answer, false));
}
