// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol.h"

#include <vector>

#include "platform/cp1251.h"

namespace {

// Every text buffer handed to the library holds 65,535 bytes.
struct TTextBuffer {
  // Zero-filled, so Text() finds a terminator even if the library writes nothing; p points into
  // bytes, so the vector must not be resized while the library uses it.
  std::vector<char> bytes = std::vector<char>(LW_TEXT_BUFFER_SIZE, '\0');
  char* p = bytes.data();
  QByteArray Text() const { return QByteArray(bytes.data()); }
};

}  // namespace

namespace Line {

int32_t Open(LW_HANDLE handle, const QString& portName, uint16_t timeoutMs) {
  // Each setting must succeed before the port is opened; the port name reaches the library in
  // Windows-1251.
  if (const int32_t r = EX_SetBaudRate(handle, kBaudRate); r != LW_OK) return r;
  if (const int32_t r = EX_SetTimeout(handle, timeoutMs); r != LW_OK) return r;
  return EX_OpenCOM(handle, ToCp1251(portName).constData());
}

int32_t Exchange(LW_HANDLE handle, uint8_t command, const QByteArray& data, QByteArray& answer) {
  TTextBuffer work;
  TTextBuffer reply;
  answer.clear();
  uint8_t address = 0;
  // Instrument type 0 and address 1; each step runs only while the previous one returned LW_OK, so
  // r keeps the first failure.
  int32_t r = EX_CreateRequestParcel(0, 1, command, data.constData(), &work.p);
  if (r == LW_OK) r = EX_TransmitParcel(handle, work.p);
  if (r == LW_OK) r = EX_ReceiveParcel(handle, &work.p);
  if (r == LW_OK) r = EX_AnalysisAnswerParcel(work.p, &address, &reply.p);
  if (r != LW_OK) return r;
  answer = reply.Text();
  // The answer text is kept even when another address replied.
  return address == 1 ? LW_OK : kOtherDevice;
}

int32_t Identify(LW_HANDLE handle, QByteArray& model, TIdentifyStep& step) {
  TTextBuffer work;
  TTextBuffer reply;
  model.clear();
  uint8_t address = 0;
  // The same steps as Exchange, with command 0 and empty data, split so that step names the one
  // that failed.
  int32_t r = EX_CreateRequestParcel(0, 1, 0, "", &work.p);
  if (r == LW_OK) r = EX_TransmitParcel(handle, work.p);
  if (r != LW_OK) {
    step = TIdentifyStep::Request;
    return r;
  }
  if ((r = EX_ReceiveParcel(handle, &work.p)) != LW_OK) {
    step = TIdentifyStep::NoAnswer;
    return r;
  }
  if ((r = EX_AnalysisAnswerParcel(work.p, &address, &reply.p)) != LW_OK) {
    step = TIdentifyStep::Answer;
    return r;
  }
  step = TIdentifyStep::Done;
  model = reply.Text();
  return LW_OK;
}

}  // namespace Line

int SplitList(const QString& text, QStringList* list) {
  if (!list) return 254;
  list->clear();
  QStringList items = text.split(QLatin1Char(';'));
  // Only one trailing empty item is dropped: "COM1;COM3;" gives two items, "" gives none, and
  // "COM1;;" gives "COM1" plus one empty item.
  if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
  *list = items;
  return 0;
}

// Each nibble is one decimal digit, so 0x59 gives 59; nibbles above 9 are not checked, and 0x1A
// gives 20.
uint8_t BcdToByte(uint8_t bcd) { return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F)); }

uint8_t ByteToBcd(uint8_t value) {
  value = static_cast<uint8_t>(value % 100);
  // Example: 123 keeps 23, which is stored as 0x23.
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}
