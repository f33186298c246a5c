// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing the archive in the instrument (TArchiveClearing): a blank record
// is written over each of the 1024 records. With the preference "read
// before clearing" the archive is first read back into memory (phase 0) and
// kept in a file beside the settings; with "restore" as well, the records
// already cleared are written back from that copy when the clearing is
// stopped or fails (phase 2). The table on the page is not touched. The
// operator gives a reason first; the clearing goes into the history's audit
// trail with it, the copy's file name and SHA-256, and its outcome.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <vector>

#include "archive_page.h"
#include "history/history_types.h"
#include "exchange/audit_entry.h"
#include "exchange/boxes.h"
#include "exchange/shell_state.h"
#include "exchange/station.h"
#include "exchange/worker_frame.h"
#include "instrument/archive_record.h"
#include "instrument/error_texts.h"
#include "instrument/parameters.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"

namespace {

// "5, 17, 200–1024": record numbers, runs of consecutive ones joined.
QString Ranges(const std::vector<int>& numbers) {
  QStringList parts;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    parts << (j == i ? QString::number(numbers[i])
                     : QStringLiteral("%1–%2").arg(numbers[i]).arg(numbers[j]));
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

// What a clearing that ended early has cleared: records 1 to `cleared`.
QString ClearedText(int cleared) {
  if (cleared == 0) return QStringLiteral("Архив не очищен: ни одна запись не очищена.");
  if (cleared == 1) return QStringLiteral("Архив очищен не полностью: очищена запись № 1.");
  return QStringLiteral("Архив очищен не полностью: очищены записи № 1–%1.").arg(cleared);
}

class TArchiveClearing : public TExchangeWorker {
 public:
  TArchiveClearing(TStation& station, TArchivePage* page, bool readBefore, bool restore, QString reason)
      : TExchangeWorker(station, QStringLiteral("Подготовка к чистке архива")),
        RestoreAfterStop(restore),
        page_(page),
        readBefore_(readBefore),
        reason_(std::move(reason)) {}

  // 0 reading back, 1 clearing, 2 restoring; the stop button acts by it.
  std::atomic<int> ClearingPhase{0};
  // Cleared by the stop button during the restoration.
  std::atomic<bool> RestoreAfterStop;

 protected:
  void OpeningStep() override {
    page_->ClearingOpeningStep(readBefore_ ? 2 * Param::kArchiveRecords : Param::kArchiveRecords);
  }

  void ClosingStep() override {
    page_->ClearingClosingStep();
    // The records read back go into the history, whatever became of the
    // clearing, once it has ended and its boxes are shown.
    QList<QByteArray> records;
    QList<int> positions;
    for (std::size_t i = 0; i < backup_.size(); ++i) {
      records << backup_[i];
      positions << static_cast<int>(i) + 1;
    }
    page_->KeepDownload(History::TSource::Clearing, records, positions);
  }

  bool Sequence() override {
    History::TAuditRecord record;
    if (!OpenAuditRecord(Station(), History::TAuditOperation::ArchiveClear, reason_,
                         QStringLiteral("Очистить архив прибора без записи в журнал?"), &record))
      return true;
    const bool result = Clear();
    if (!record.IsOpen()) return result;
    if (!result) {
      // A failure not yet told: the reading back's or the copy's.
      outcome_ = SessionOutcome(Session());
      outcomeText_ = Session().FailureText();
    }
    if (!backupFile_.isEmpty())
      record.Entry().changes = {{QStringLiteral("backup_file"), QString(), QFileInfo(backupFile_).fileName()},
                                {QStringLiteral("backup_sha256"), QString(), backupSha256_}};
    FinishAuditRecord(&record, outcome_, outcomeText_);
    return result;
  }

 private:
  bool Clear() {
    if (readBefore_ && !ReadBack()) return false;
    if (readBefore_ && Terminated()) {  // stopped before anything was cleared
      Stopped(ClearedText(0));
      return true;
    }

    ClearingPhase = 1;
    Station().SetPanel(2, QStringLiteral("Очистка архива"));
    const QByteArray blank = Archive::BlankRecordHex();
    int last = 1;     // the record whose write the clearing reached last
    int cleared = 0;  // records 1 to cleared: their blank write was acknowledged
    bool complete = true;
    for (int n = 1; n <= Param::kArchiveRecords; ++n) {
      if (Terminated()) {
        complete = false;
        break;
      }
      last = n;
      if (!Write(Param::ArchiveRecord(n).WriteData(blank))) {
        outcome_ = SessionOutcome(Session());
        outcomeText_ = Session().FailureText();
        // The failure is told at once, a port failure with what follows it;
        // the restoration follows when it is asked for.
        Session().ReportAndGoOn(QStringLiteral("\rНажмите \"OK\" и дождитесь восстановления архива"));
        complete = false;
        break;
      }
      cleared = n;
      Advance();
    }
    if (complete) return true;
    if (outcome_ == History::TAuditOutcome::Done) Stopped(ClearedText(cleared));
    if (RestoreAfterStop && !backup_.empty()) return Restore(last);
    // Nothing is written back: the operator learns what is cleared (only the
    // records whose blank write the instrument acknowledged) and where the
    // copy read before is.
    if (!backupFile_.isEmpty())
      ShowBox(ClearedText(cleared) + QStringLiteral("\rКопия архива, считанная перед очисткой, сохранена в файле:\r") +
                  QDir::toNativeSeparators(backupFile_),
              kInformationTitle, TBoxIcon::Information);
    return true;
  }

  void Stopped(const QString& text) {
    outcome_ = History::TAuditOutcome::Stopped;
    outcomeText_ = text;
  }

  // Phase 0: all records into the backup and into a file; false after a
  // failure, with nothing cleared.
  bool ReadBack() {
    ClearingPhase = 0;
    Station().SetPanel(1, QStringLiteral("Идёт обмен"));
    Station().SetPanel(2, QStringLiteral("Считывание архива из прибора"));
    backup_.clear();
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(Param::kArchiveRecordSize)))) return false;
    QByteArray answer;
    Archive::TRecord record;
    for (int n = 1; n <= Param::kArchiveRecords; ++n) {
      if (Terminated()) return true;
      if (!ReadBlock(Param::ArchiveRecord(n).ReadData(), answer)) return false;
      // A copy that could not be written back must never let the clearing go on.
      if (!Archive::Decode(answer, &record)) return UnusableAnswer(answer);
      backup_.push_back(answer);
      Advance();
    }
    return SaveBackup();
  }

  // The copy in a file of its own, one record a line, before anything is
  // cleared; without it the clearing does not start.
  bool SaveBackup() {
    const QString folder = Station().SettingsFolder();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = folder + QStringLiteral("/archive-backup-%1.txt").arg(stamp);
    for (int k = 2; QFile::exists(path); ++k)
      path = folder + QStringLiteral("/archive-backup-%1-%2.txt").arg(stamp).arg(k);
    QByteArray text;
    text.reserve(static_cast<qsizetype>(backup_.size()) * (2 * Param::kArchiveRecordSize + 1));
    for (const QByteArray& line : backup_) text += line.toUpper() + '\n';
    QString error;
    if (!WriteFileAtomically(path, text, &error))
      return Session().Failure(QStringLiteral("Не удалось сохранить копию архива в файл\r%1\r(%2).\r"
                                              "Очистка архива не выполнена.")
                                   .arg(QDir::toNativeSeparators(path), error));
    backupFile_ = path;
    backupSha256_ = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    return true;
  }

  // Phase 2: records 1..last written back from the copy. Every answer is
  // looked at; what could not be written back is told in one box that
  // names the records and the file that keeps them.
  bool Restore(int last) {
    ClearingPhase = 2;
    Station().SetPanel(2, QStringLiteral("Восстановление архива"));
    Ui([this, last] { page_->RestartGauge(last); });
    std::vector<int> missing;
    int m = 1;
    for (; m <= last && RestoreAfterStop; ++m) {
      QByteArray answer;
      const QByteArray data = Param::ArchiveRecord(m).WriteData(backup_[static_cast<std::size_t>(m - 1)]);
      if (!Session().Exchange(Cmd::Write, data, TExchangeSession::TAnswer::Any, answer)) break;
      if (!AnswerAccepted(answer, TAnswerKind::Acknowledgement)) missing.push_back(m);
      Advance();
    }
    for (int k = m; k <= last; ++k) missing.push_back(k);
    if (Session().Failed()) Session().Report();
    if (!missing.empty())
      ShowBox(QStringLiteral("Архив восстановлен не полностью: не записано записей — %1 (№ %2).\r"
                             "Копия архива, считанная перед очисткой, сохранена в файле:\r%3")
                  .arg(missing.size())
                  .arg(Ranges(missing), QDir::toNativeSeparators(backupFile_)),
              kErrorTitle, TBoxIcon::Error);
    return true;
  }

  void Advance() {
    Ui([this] { page_->StepGauge(); });
  }

  TArchivePage* page_;
  const bool readBefore_;
  std::vector<QByteArray> backup_;
  QString backupFile_;
  QString backupSha256_;
  const QString reason_;
  // How the clearing ended, for the audit trail.
  History::TAuditOutcome outcome_ = History::TAuditOutcome::Done;
  QString outcomeText_;
};

}  // namespace

void TArchivePage::ClearArchiveClick() {
  // The reason goes into the audit trail; without one nothing is sent.
  QString reason;
  if (!AskAuditReason(this,
                      {QStringLiteral("Очистка архива"), QStringLiteral("&Причина очистки архива:"),
                       QStringLiteral("Архив не очищен: не указана причина очистки.\rУкажите причину, чтобы очистить "
                                      "архив.")},
                      &reason))
    return;
  const TStation::TClearingPreferences preferences = station_.ClearingPreferences();
  TWorker::StartIn<TArchiveClearing>(Shell().ClearingThread, station_, this, preferences.readBefore,
                                     preferences.readBefore && preferences.restore, reason);
}

void TArchivePage::StopArchiveClearingClick() {
  Shell().ClearingThread.With<TArchiveClearing>([](TArchiveClearing& worker) {
    if (worker.ClearingPhase == 2) worker.RestoreAfterStop = false;
    worker.Terminate();
  });
}
