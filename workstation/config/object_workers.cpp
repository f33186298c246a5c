// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the user object names. Every name write is opened by
// 197 at the write enable, since memory 3 takes writes only after it; the
// names are read back before a write for the audit trail.
#include "instrument/answer_data.h"
#include "exchange/audit_entry.h"
#include "exchange/boxes.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "exchange/worker_frame.h"
#include "instrument/object_names.h"
#include "platform/dialogs.h"
#include "exchange/station.h"
#include "exchange/shell_state.h"
#include "user_objects_group.h"

namespace {

class TObjectsReceiving : public TExchangeWorker {
 public:
  TObjectsReceiving(TStation& station, TUserObjectsGroup* group)
      : TExchangeWorker(station, QStringLiteral("Чтение пользовательских объектов")), group_(group) {}

 protected:
  bool Sequence() override {
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(kObjectNameBytes)))) return false;
    for (int n = 1; n <= kUserObjects; ++n) {
      if (!ReadBlock(Param::UserObjectName(n).ReadData(), answer_)) return false;
      QByteArray bytes;
      if (!HexBlockAnswer(answer_, kObjectNameBytes, &bytes)) return UnusableAnswer(answer_);
      const QString name = DecodeObjectName(bytes);
      // Each name is shown before the next request.
      Ui([this, n, &name] { group_->SetObjectName(n, name); });
    }
    return true;
  }

 private:
  TUserObjectsGroup* group_;
  QByteArray answer_;
};

class TObjectsSending : public TExchangeWorker {
 public:
  TObjectsSending(TStation& station, TUserObjectsGroup* group)
      : TExchangeWorker(station, QStringLiteral("Запись пользовательских объектов")), group_(group) {}

 protected:
  // All names are checked before the link or the port is touched; the
  // names checked are the names sent.
  bool Validate() override {
    Ui([this] {
      for (int n = 1; n <= kUserObjects; ++n) names_[n - 1] = group_->ObjectName(n);
    });
    for (int n = 1; n <= kUserObjects; ++n)
      if (names_[n - 1].size() > kObjectNameLength)
        return Refuse(n, QStringLiteral("Названия объектов не должны превышать девяти символов"));
    // A character without a Windows-1251 byte would reach the instrument
    // as "?".
    for (int n = 1; n <= kUserObjects; ++n)
      if (!ObjectNameEncodable(names_[n - 1]))
        return Refuse(n, QStringLiteral("Название объекта %1 содержит символы, которые прибор не может "
                                        "отобразить")
                             .arg(n));
    return true;
  }

  bool Sequence() override {
    History::TAuditRecord record;
    if (!OpenAuditRecord(Station(), History::TAuditOperation::ObjectsWrite, QString(),
                         QStringLiteral("Записать пользовательские объекты в прибор без записи в журнал?"), &record))
      return true;
    if (record.IsOpen() && !ReadBackNames(&record.Entry().changes)) {
      record.Entry().changes.clear();
      return FinishAuditRecord(&record, Session(), false);
    }
    bool written = true;
    for (int n = 1; n <= kUserObjects && written; ++n)
      written = Write(Param::WriteEnable.WriteData(QByteArray::number(Param::kWriteEnable))) &&
                Write(Param::UserObjectName(n).WriteData(ObjectNameHex(names_[n - 1])));
    return FinishAuditRecord(&record, Session(), written);
  }

 private:
  // The names the instrument holds, as the reading reads them; a block that
  // is no name is kept as it came.
  bool ReadBackNames(QList<History::TAuditChange>* changes) {
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(kObjectNameBytes)))) return false;
    for (int n = 1; n <= kUserObjects; ++n) {
      QString answer;
      if (!ReadBack(Param::UserObjectName(n).ReadData(), &answer)) return false;
      QByteArray bytes;
      const QString before =
          HexBlockAnswer(answer.toLatin1(), kObjectNameBytes, &bytes) ? DecodeObjectName(bytes) : answer;
      changes->append({QStringLiteral("object_%1").arg(n), before, names_[n - 1]});
    }
    return true;
  }

  // The warning, with the object's row made the list's current row.
  bool Refuse(int n, const QString& text) {
    ShowBox(text, kErrorTitle, TBoxIcon::Warning);
    Ui([this, n] { group_->SelectObject(n); });
    return false;
  }

  TUserObjectsGroup* group_;
  QString names_[kUserObjects];
};

}  // namespace

void TUserObjectsGroup::ReadUserObjectsClick() {
  TWorker::StartIn<TObjectsReceiving>(Shell().CurrentThread, station_, this);
}

void TUserObjectsGroup::WriteUserObjectsClick() {
  if (!Confirmed(QStringLiteral("Записать пользовательские объекты?")))
    return;
  TWorker::StartIn<TObjectsSending>(Shell().CurrentThread, station_, this);
}
