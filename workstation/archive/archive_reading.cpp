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
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include "archive_page.h"
#include "exchange/boxes.h"
#include "exchange/shell_state.h"
#include "exchange/station.h"
#include "exchange/worker_frame.h"
#include "instrument/archive_record.h"
#include "instrument/parameters.h"
#include "platform/dialogs.h"
#include "platform/string_grid_model.h"

namespace {

class TArchiveReceiving : public TExchangeWorker {
 public:
  TArchiveReceiving(TStation& station, TArchivePage* page)
      : TExchangeWorker(station, QStringLiteral("Чтение архива из прибора")), page_(page) {}

 protected:
  void OpeningStep() override {
    page_->ReadArchive->hide();
    page_->StopArchiveReading->show();
    page_->ArchiveTable->setEnabled(false);
    page_->ArchiveProgress->setRange(1, Archive::kRecords);
    page_->ArchiveProgress->setValue(1);
    page_->ArchiveProgress->show();
  }

  void ClosingStep() override {
    page_->ArchiveProgress->setValue(page_->ArchiveProgress->maximum());
    page_->ReadArchive->show();
    page_->StopArchiveReading->hide();
    page_->ArchiveTable->setEnabled(true);
    page_->ArchiveProgress->hide();
  }

  bool Sequence() override {
    TShellState& shell = Shell();
    const int from = FirstRecord();
    TStringGridModel* table = page_->ArchiveModel;
    if (from == 1) {
      Ui([this, table] {
        table->SetRowCount(1);
        table->SetRowCount(2);
        page_->MakeCurrent(1);
      });
    }
    if (!Write(Param::BlockLength.WriteData(QByteArray::number(Archive::kRecordSize)))) return false;

    QByteArray answer;
    for (int n = from; n <= Archive::kRecords; ++n) {
      if (Terminated()) {
        Ui([table] { table->SetRowCount(table->RowCount() - 1); });
        return true;
      }
      if (!ReadBlock(Param::ArchiveRecord(n).ReadData(), answer)) return false;
      // Anything but the 64 digits of a record ends the reading; the records
      // read so far stay.
      Archive::TRecord record;
      if (!Archive::Decode(answer, &record)) return UnusableAnswer(answer);
      shell.ArchiveResumeRecord = static_cast<uint16_t>(n);
      const QStringList cells = Archive::Cells(n, record);
      Ui([this, table, n, from, &cells] {
        if (n == 2 && from == 1) table->SetRowCount(table->RowCount() - 1);
        table->SetRowCount(table->RowCount() + 1);
        table->SetRow(n, cells);
        page_->MakeCurrent(n);
        page_->ArchiveProgress->setValue(n);
      });
    }
    return true;
  }

 private:
  // Where this reading starts: at the record where the last one stopped,
  // when it stopped in the middle and the operator wants to go on.
  int FirstRecord() {
    const int resume = Shell().ArchiveResumeRecord;
    if (resume <= 1 || resume >= Archive::kRecords) return 1;
    const QString question =
        QStringLiteral("Продолжить чтение архива с места остановки\r(с записи №%1)").arg(resume);
    return MessageBox(BoxOwner(), question, QStringLiteral("ВОПРОС"), TMsgIcon::Question, TMsgButtons::YesNo) ==
                   TMsgAnswer::Yes
               ? resume
               : 1;
  }

  TArchivePage* page_;
};

}  // namespace

void TArchivePage::ReadArchiveClick() {
  TWorker::StartIn<TArchiveReceiving>(Shell().CurrentThread, station_, this);
}

void TArchivePage::StopArchiveReadingClick() {
  if (TWorker* worker = Shell().CurrentThread.load()) worker->Terminate();
}
