// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own words for instrument answers and exchange result codes,
// and the composition of its error boxes, so that every worker and handler
// reports a failure the same way.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Empty when the answer is acceptable data. Answers of byte blocks are
// judged with numberCheckOff set, so their hexadecimal digits are not
// taken for a number.
QString DeviceErrorText(const QString& answer, bool numberCheckOff);
QString ExchangeErrorText(int32_t code);

// How an answer is judged. Data: DeviceErrorText gives nothing; Block: the
// same without the number check (hexadecimal digits); Unbounded: data whose
// valid values pass the number check's ±10000 (the device number, up to
// 65535); Acknowledgement: "$0" ("Нет ошибок"); Any: not looked at.
enum class TAnswerKind { Data, Block, Unbounded, Acknowledgement, Any };
bool AnswerAccepted(const QByteArray& answer, TAnswerKind kind);
// Why an answer judged as `kind` is refused: its DeviceErrorText, or
// kBadAnswerFormat when the answer names no error of the instrument (data
// such as "XXX" or a number where an acknowledgement belongs).
QString RefusalText(const QByteArray& answer, TAnswerKind kind);

// Texts of the four boxes; "\r" is the line break of the program's texts.
QString PortErrorBoxText(int32_t code);       // workers, handlers, search
QString LinkPortErrorBoxText(int32_t code);   // link check
QString LinkWarningBoxText(int32_t code);     // link check
// The device error box: the answer, then its DeviceErrorText, or `why` when
// the instrument reported no error yet the answer cannot be used. The
// second line is never empty: an answer without a text of its own is
// named kBadAnswerFormat.
QString DeviceErrorBoxText(const QString& answer, const QString& why = QString());

// The second line of the device error box for an answer that is no error
// of the instrument and yet of no use (too few digits, no whole number).
inline const QString kBadAnswerFormat = QStringLiteral("Неверный формат ответа прибора");

// The second line of the device error box for a number beyond its limits.
inline const QString kValueOutOfLimits = QStringLiteral("Сбой системы: значение вне допустимых пределов");

inline const QString kErrorTitle = QStringLiteral("ОШИБКА");
inline const QString kWarningTitle = QStringLiteral("ПРЕДУПРЕЖДЕНИЕ");
inline const QString kInformationTitle = QStringLiteral("ИНФОРМАЦИЯ");
