// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the archive into the table (TArchiveReceiving): the whole archive,
// or the rest of it from where the last reading stopped. Record n goes into
// row n; the rows follow the instrument's numbering, so a resumed reading
// continues the table seamlessly.
//
// The row bookkeeping is the table's own: a fresh reading starts with one
// empty row, every record adds a row before its cells are written, record 2
// of a fresh reading first takes away the spare row, and a stop takes one
// away. A reading stopped before record n thus shows records 1 to n - 2 and
// leaves ArchiveResumeRecord at n - 1, which the next reading reads again.
//
// A stop takes away only a row that this reading added: a resumed reading
// stopped before its first record leaves the table as it found it, so the
// next one still finds row n - 1 in place for record n. A fresh reading
// empties the table, so the place an earlier reading stopped at is
// forgotten with it. Record n is written into row n and nowhere else; a
// table that cannot hold it (a fault of this bookkeeping) ends the reading
// with a box, never drops the record.
#include "archive_page.h"
#include "history/history_types.h"
#include "exchange/boxes.h"
#include "exchange/shell_state.h"
#include "exchange/station.h"
#include "exchange/worker_frame.h"
#include "instrument/archive_record.h"
#include "instrument/parameters.h"
#include "platform/dialogs.h"

namespace {

class TArchiveReceiving : public TExchangeWorker {
 public:
  TArchiveReceiving(TStation& station, TArchivePage* page)
      : TExchangeWorker(station, QStringLiteral("Чтение архива из прибора")), page_(page) {}

 protected:
  void OpeningStep() override { page_->ReadingOpeningStep(); }

  void ClosingStep() override {
    page_->ReadingClosingStep();
    // What was read goes into the history now that the reading has ended
    // and its boxes are shown; the line sees no request more.
    page_->KeepDownload(History::TSource::Reading, read_, positions_);
  }

  bool Sequence() override {
    TShellState& shell = Shell();
    const int from = FirstRecord();
    // The rows this reading has added and not taken away again.
    int added = 0;
    if (from == 1) {
      Ui([this, &added] {
        page_->EmptyTable();
        added = 1;
        page_->MakeCurrent(1);
      });
      // The records an earlier reading stopped among are no longer shown.
      shell.ArchiveResumeRecord = 1;
    }
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(Param::kArchiveRecordSize)))) return false;

    QByteArray answer;
    for (int n = from; n <= Param::kArchiveRecords; ++n) {
      if (Terminated()) {
        Ui([this, &added] {
          if (added > 0) page_->SetTableRowCount(page_->TableRowCount() - 1);
        });
        return true;
      }
      if (!ReadBlock(Param::ArchiveRecord(n).ReadData(), answer)) return false;
      // Anything but the 64 digits of a record ends the reading; the records
      // read so far stay.
      Archive::TRecord record;
      if (!Archive::Decode(answer, &record)) return UnusableAnswer(answer);
      const QStringList cells = Archive::Cells(n, record);
      int rows = 0;  // the table's row count when record n found no row
      Ui([this, n, from, &cells, &added, &rows] {
        const int spare = n == 2 && from == 1 ? 1 : 0;
        if (n >= page_->TableRowCount() - spare + 1) {
          rows = page_->TableRowCount();
          return;
        }
        page_->SetTableRowCount(page_->TableRowCount() - spare + 1);
        added += 1 - spare;
        page_->FillRow(n, cells);
      });
      if (rows > 0)
        return Session().Failure(
            QStringLiteral("Запись №%1 не помещается в таблицу архива (строк в таблице: %2).\rЧтение архива прекращено.")
                .arg(n)
                .arg(rows - 1));
      read_ << answer;
      positions_ << n;
      shell.ArchiveResumeRecord = static_cast<uint16_t>(n);
    }
    return true;
  }

 private:
  // Where this reading starts: at the record where the last one stopped,
  // when it stopped in the middle and the operator wants to go on.
  int FirstRecord() {
    const int resume = Shell().ArchiveResumeRecord;
    if (resume <= 1 || resume >= Param::kArchiveRecords) return 1;
    const QString question =
        QStringLiteral("Продолжить чтение архива с места остановки\r(с записи №%1)").arg(resume);
    return MessageBox(BoxOwner(), question, QStringLiteral("ВОПРОС"), TMsgIcon::Question, TMsgButtons::YesNo) ==
                   TMsgAnswer::Yes
               ? resume
               : 1;
  }

  TArchivePage* page_;
  // The records this reading put into the table, for the history.
  QList<QByteArray> read_;
  QList<int> positions_;
};

}  // namespace

void TArchivePage::ReadArchiveClick() {
  TWorker::StartIn<TArchiveReceiving>(Shell().CurrentThread, station_, this);
}

void TArchivePage::StopArchiveReadingClick() {
  Shell().CurrentThread.Terminate();
}
