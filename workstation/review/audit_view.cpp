// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "export_path.h"
#include "review_widgets.h"
#include "history/audit_export.h"
#include "history/audit_record.h"

namespace {

// Builds the audit trail's tab and fills it from a trail opened for reading. Open makes the trail,
// FillChoices sets the instrument list and the period from the trail's overview, and ApplyClick
// reads the entries that pass Filter into shown_ and the table; choosing a row makes ShowChosen
// fill the side pane from shown_ by that row's index. Filter also drives Export, so a file gets
// every entry the fields select, not only the rows shown. Any failed read goes through
// ShowFailure, which closes and disables the view, and every later click then returns early
// because trail_ is null.
const QString kAll = QStringLiteral("Все");

// "+03:00"
QString OffsetText(int seconds) {
  // The sign is taken apart and the size is counted in whole minutes, so -12600 seconds gives 210
  // minutes and "-03:30"; leftover seconds are dropped.
  const int minutes = std::abs(seconds) / 60;
  return QStringLiteral("%1%2:%3")
      .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The moment on the clock of the computer that made the entry.
QString LocalText(const History::TAuditEntry& e) {
  // The UTC moment is shifted by the offset stored with the entry, so the time reads as it did on
  // the recording computer whatever this computer's zone is; 09:00 UTC with an offset of 10800
  // shows 12:00.
  const QDateTime at = e.at.toOffsetFromUtc(e.utcOffset);
  return at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

}  // namespace

TAuditView::TAuditView(QWidget* parent) : QWidget(parent) {
  setObjectName("AuditView");

  AuditFrom = DateField(QStringLiteral("AuditFrom"), this);
  AuditTo = DateField(QStringLiteral("AuditTo"), this);
  AuditInstrument = new QComboBox(this);
  AuditInstrument->setObjectName("AuditInstrument");
  AuditInstrument->setMinimumContentsLength(6);
  AuditOperation = new QComboBox(this);
  AuditOperation->setObjectName("AuditOperation");
  // The "Все" item carries an empty key, which Filter passes on as the operation; each item after
  // it carries an operation's key and shows that key's text.
  AuditOperation->addItem(kAll, QString());
  // Goes through every enum value from 0 up to and including kLastAuditOperation.
  for (int o = 0; o <= int(History::kLastAuditOperation); ++o) {
    const QString key = History::AuditOperationKey(History::TAuditOperation(o));
    AuditOperation->addItem(History::AuditOperationText(key), key);
  }
  AuditApply = new QPushButton(QStringLiteral("Показать"), this);
  AuditApply->setObjectName("AuditApply");
  AuditApply->setToolTip(QStringLiteral("Показать записи журнала за период, прибора и операции"));

  auto* filters = new QHBoxLayout;
  filters->addWidget(BuddyLabel(QStringLiteral("Период с:"), AuditFrom, this));
  filters->addWidget(AuditFrom);
  filters->addWidget(BuddyLabel(QStringLiteral("по:"), AuditTo, this));
  filters->addWidget(AuditTo);
  filters->addSpacing(8);
  filters->addWidget(BuddyLabel(QStringLiteral("Прибор:"), AuditInstrument, this));
  filters->addWidget(AuditInstrument);
  filters->addWidget(BuddyLabel(QStringLiteral("Операция:"), AuditOperation, this));
  filters->addWidget(AuditOperation, 1);
  filters->addWidget(AuditApply);

  AuditNote = new QLabel(this);
  AuditNote->setObjectName("AuditNote");
  AuditNote->setWordWrap(true);

  AuditTable = ReviewTable({QStringLiteral("№"), QStringLiteral("Когда"), QStringLiteral("Операция"), QStringLiteral("Прибор"),
                      QStringLiteral("Порт"), QStringLiteral("Итог"), QStringLiteral("Оператор"),
                      QStringLiteral("Компьютер, пользователь"), QStringLiteral("Причина")},
                           QStringLiteral("AuditTable"), QStringLiteral("Записи журнала изменений"), this);
  AuditChanges = ReviewTable({QStringLiteral("Величина"), QStringLiteral("Было"), QStringLiteral("Стало")},
                             QStringLiteral("AuditChanges"), QStringLiteral("Изменения выбранной записи"), this);
  AuditDetails = new QLabel(this);
  AuditDetails->setObjectName("AuditDetails");
  AuditDetails->setWordWrap(true);
  AuditDetails->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  AuditDetails->setAccessibleName(QStringLiteral("Подробности выбранной записи"));
  AuditDetails->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  auto* chosen = new QWidget(this);
  auto* chosenLayout = new QVBoxLayout(chosen);
  chosenLayout->setContentsMargins(0, 0, 0, 0);
  chosenLayout->addWidget(AuditChanges, 1);
  chosenLayout->addWidget(AuditDetails);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("AuditSplitter");
  split->addWidget(AuditTable);
  split->addWidget(chosen);
  // The table gets three parts of the width and the chosen entry's pane two; neither can be
  // dragged shut.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setChildrenCollapsible(false);

  AuditHead = new QLineEdit(this);
  AuditHead->setObjectName("AuditHead");
  AuditHead->setPlaceholderText(QStringLiteral("хеш из отчёта или распечатки (необязательно)"));
  // 64 is the length of the hex hash that VerifyClick accepts.
  AuditHead->setMaxLength(64);
  AuditHead->setClearButtonEnabled(true);
  AuditVerify = new QPushButton(QStringLiteral("Проверить целостность"), this);
  AuditVerify->setObjectName("AuditVerify");
  AuditVerify->setToolTip(QStringLiteral("Пересчитать хеши всей цепочки записей журнала"));
  AuditVerdict = new QLabel(this);
  AuditVerdict->setObjectName("AuditVerdict");
  AuditVerdict->setWordWrap(true);
  AuditVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  AuditExportWorkbook = new QPushButton(QStringLiteral("Журнал в таблицу .xlsx..."), this);
  AuditExportWorkbook->setObjectName("AuditExportWorkbook");
  AuditExportWorkbook->setToolTip(QStringLiteral("Сохранить выбранные записи журнала в таблицу Excel"));
  AuditExportCsv = new QPushButton(QStringLiteral("Журнал в файл CSV..."), this);
  AuditExportCsv->setObjectName("AuditExportCsv");
  AuditExportCsv->setToolTip(QStringLiteral("Сохранить выбранные записи журнала в файл CSV"));

  auto* check = new QHBoxLayout;
  check->addWidget(BuddyLabel(QStringLiteral("Последний хеш:"), AuditHead, this));
  check->addWidget(AuditHead, 1);
  check->addWidget(AuditVerify);
  check->addSpacing(8);
  check->addWidget(AuditExportWorkbook);
  check->addWidget(AuditExportCsv);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(AuditNote);
  layout->addWidget(split, 1);
  layout->addLayout(check);
  layout->addWidget(AuditVerdict);

  connect(AuditApply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(AuditVerify, &QPushButton::clicked, this, [this] { VerifyClick(); });
  connect(AuditExportWorkbook, &QPushButton::clicked, this, [this] { ExportWorkbookClick(); });
  connect(AuditExportCsv, &QPushButton::clicked, this, [this] { ExportCsvClick(); });
  // Any change of the chosen row refills the side pane.
  connect(AuditTable, &QTableWidget::itemSelectionChanged, this, [this] { ShowChosen(); });
}

TAuditView::~TAuditView() = default;

bool TAuditView::Open(const History::TLocation& location) {
  // Each Open makes a new trail, and the unique_ptr releases any earlier one.
  trail_ = std::make_unique<History::TAuditTrail>();
  if (!trail_->Open(location, History::TAccess::Read)) {
    ShowFailure(trail_->ErrorText());
    return false;
  }
  // Undoes the disabling left by an earlier failure.
  setEnabled(true);
  AuditVerdict->clear();
  // FillChoices must come first because it sets the period and the instrument that ApplyClick
  // reads through Filter.
  FillChoices();
  ApplyClick();
  return true;
}

void TAuditView::Close() {
  // The filter fields keep their values; only the trail and the rows are dropped.
  trail_.reset();
  shown_.clear();
  AuditTable->setRowCount(0);
  AuditChanges->setRowCount(0);
  AuditDetails->clear();
}

void TAuditView::ShowFailure(const QString& text) {
  // Close runs first so trail_ is null and later clicks do nothing; disabling the widget also
  // disables all of its fields and buttons.
  Close();
  AuditNote->setText(QStringLiteral("Журнал изменений недоступен: %1").arg(text));
  setEnabled(false);
}

void TAuditView::FillChoices() {
  // The current instrument is remembered before the list is rebuilt. If it is no longer listed,
  // findData gives -1 and std::max falls back to 0, which is "Все".
  const int instrument = AuditInstrument->currentData().toInt();
  AuditInstrument->clear();
  AuditInstrument->addItem(kAll, 0);
  QList<int> instruments;
  QDateTime first;
  // On failure the list keeps only "Все"; returning the void call is allowed because both
  // functions return void.
  if (!trail_->Overview(&instruments, &first)) return ShowFailure(trail_->ErrorText());
  for (int n : instruments) AuditInstrument->addItem(QString::number(n), n);
  AuditInstrument->setCurrentIndex(std::max(0, AuditInstrument->findData(instrument)));
  // The period starts on the local date of the trail's first entry, or today when the trail has no
  // entries and first stays invalid.
  AuditFrom->setDate(first.isValid() ? first.toLocalTime().date() : QDate::currentDate());
  AuditTo->setDate(QDate::currentDate());
}

History::TAuditFilter TAuditView::Filter() const {
  History::TAuditFilter filter;
  QDate from = AuditFrom->date(), to = AuditTo->date();
  // Dates entered in reverse order are swapped, so a later "from" and an earlier "to" still select
  // the days between them.
  if (to < from) std::swap(from, to);
  // Days of this computer's calendar; the last one whole.
  filter.from = QDateTime(from, QTime(0, 0)).toUTC();
  // The end is the start of the day after "to", turned into UTC, so a period of a single day
  // covers that whole day from midnight to midnight.
  filter.to = QDateTime(to.addDays(1), QTime(0, 0)).toUTC();
  // "Все" carries 0 as its instrument.
  filter.instrument = AuditInstrument->currentData().toInt();
  filter.operation = AuditOperation->currentData().toString();
  return filter;
}

void TAuditView::ApplyClick() {
  if (!trail_) return;
  shown_.clear();
  // matching counts every entry the filter passes, but only the first kShownEntries are kept. The
  // callback always returns true so the walk runs to the end and the note can give the full count;
  // 7200 matches keep 5000 rows and report 7200.
  qint64 matching = 0;
  const bool read = trail_->ForEach(Filter(), [this, &matching](const History::TAuditEntry& e) {
    if (++matching <= kShownEntries) shown_.append(e);
    return true;
  });
  // A failure partway through goes to ShowFailure, whose Close clears the rows gathered so far.
  if (!read) return ShowFailure(trail_->ErrorText());
  // Setting the count to 0 first deletes the old items, so no cell of the previous selection
  // survives into the new rows.
  AuditTable->setRowCount(0);
  AuditTable->setRowCount(int(shown_.size()));
  for (int r = 0; r < shown_.size(); ++r) {
    const History::TAuditEntry& e = shown_[r];
    QString outcome = History::AuditOutcomeText(e.outcome);
    // Not by colour alone: a write that did not end as done says so.
    if (e.outcome != QLatin1String("done")) outcome = QStringLiteral("⚠ ") + outcome;
    const QStringList cells{QString::number(e.seq),
                            LocalText(e),
                            History::AuditOperationText(e.operation),
                            e.instrument > 0 ? QString::number(e.instrument) : QStringLiteral("—"),
                            e.port,
                            outcome,
                            e.operatorName,
                            e.host + QStringLiteral(", ") + e.user,
                            e.reason};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Column 5 is "Итог"; an outcome that is not "done" is drawn dark red as well as marked.
      if (c == 5 && e.outcome != QLatin1String("done")) item->setForeground(QColor(0xa0, 0, 0));
      AuditTable->setItem(r, c, item);
    }
  }
  AuditTable->resizeColumnsToContents();
  AuditNote->setText(matching > kShownEntries
                         ? QStringLiteral("Записей в выборке: %1, показаны первые %2 — сузьте период или сохраните "
                                          "выборку в файл.")
                               .arg(matching)
                               .arg(kShownEntries)
                         : QStringLiteral("Записей в выборке: %1.").arg(matching));
  // Selects the last row shown. The call after it refills the pane even when no selection signal
  // comes, as with an empty result.
  if (!shown_.isEmpty()) AuditTable->selectRow(int(shown_.size()) - 1);
  ShowChosen();
}

void TAuditView::ShowChosen() {
  AuditChanges->setRowCount(0);
  AuditDetails->clear();
  const QList<QTableWidgetItem*> chosen = AuditTable->selectedItems();
  if (chosen.isEmpty()) return;
  // Table rows and shown_ share indexes; value() gives a default entry for an index out of range
  // rather than failing.
  const History::TAuditEntry& e = shown_.value(chosen.first()->row());
  AuditChanges->setRowCount(int(e.changes.size()));
  for (int r = 0; r < e.changes.size(); ++r) {
    const History::TAuditChange& c = e.changes[r];
    auto* name = new QTableWidgetItem(History::AuditChangeNameText(c.name));
    name->setToolTip(c.name);
    AuditChanges->setItem(r, 0, name);
    AuditChanges->setItem(r, 1, new QTableWidgetItem(c.before));
    AuditChanges->setItem(r, 2, new QTableWidgetItem(c.after));
    // The tooltips carry the full before and after texts, which can be wider than their columns.
    for (int col = 1; col <= 2; ++col) AuditChanges->item(r, col)->setToolTip(col == 1 ? c.before : c.after);
  }
  AuditChanges->resizeColumnsToContents();
  QStringList lines;
  // The heading gives the entry's local time, its zone name and the offset, for example
  // "UTC+03:00".
  lines << QStringLiteral("Запись № %1, %2 (%3, UTC%4)")
               .arg(e.seq)
               .arg(LocalText(e), e.zone,
                    OffsetText(e.utcOffset));
  lines << QStringLiteral("Итог: %1").arg(History::AuditOutcomeText(e.outcome)) +
               (e.outcomeText.isEmpty() ? QString() : QStringLiteral(" — ") + e.outcomeText);
  if (!e.reason.isEmpty()) lines << QStringLiteral("Причина: %1").arg(e.reason);
  lines << QStringLiteral("Хеш: %1").arg(e.hash);
  lines << QStringLiteral("Предыдущий хеш: %1").arg(e.prevHash);
  AuditDetails->setText(lines.join('\n'));
}

void TAuditView::VerifyClick() {
  if (!trail_) return;
  // Trimmed and lowercased so a pasted uppercase hash still fits the pattern; an empty field is
  // allowed and means the check runs with no hash given.
  const QString head = AuditHead->text().trimmed().toLower();
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
  if (!head.isEmpty() && !hex.match(head).hasMatch()) {
    AuditVerdict->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    AuditVerdict->setText(QStringLiteral("Неверный хеш: нужно 64 шестнадцатеричные цифры."));
    AuditHead->setFocus();
    return;
  }
  // Verify recomputes the whole chain on this thread and blocks it; the wait cursor is shown for
  // that time only.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  History::TAuditVerdict verdict;
  const bool checked = trail_->Verify(head, &verdict);
  QApplication::restoreOverrideCursor();
  // Green only when the check ran and its verdict is whole; when it could not run, the trail's
  // error text is shown instead of a verdict.
  const bool whole = checked && History::AuditVerdictWhole(verdict);
  AuditVerdict->setStyleSheet(whole ? QStringLiteral("QLabel { color: #006000; font-weight: bold; }")
                                    : QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
  AuditVerdict->setText(checked ? (whole ? QStringLiteral("✔ ") : QStringLiteral("✘ ")) +
                                      History::AuditVerdictText(verdict, head)
                                : QStringLiteral("Проверка не выполнена: %1").arg(trail_->ErrorText()));
}

void TAuditView::ExportWorkbookClick() { Export(true); }
void TAuditView::ExportCsvClick() { Export(false); }

void TAuditView::Export(bool workbook) {
  if (!trail_) return;
  // The selection is read from the fields when the export starts, so fields changed without
  // pressing "Показать" export the new selection, and the trail is read again instead of using
  // shown_.
  const History::TAuditFilter filter = Filter();
  const QString path =
      AskExportPath(this, workbook, QStringLiteral("Сохранение журнала изменений"),
                    QStringLiteral("Журнал изменений %1–%2")
                        .arg(AuditFrom->date().toString(QStringLiteral("dd.MM.yyyy")),
                             AuditTo->date().toString(QStringLiteral("dd.MM.yyyy"))));
  // An empty path means the dialog was cancelled; nothing is written and nothing is reported.
  if (path.isEmpty()) return;
  QString error;
  if (!(workbook ? History::ExportAuditWorkbook(*trail_, filter, path, &error)
                 : History::ExportAuditCsv(*trail_, filter, path, &error)))
    ShowExportFailure(this, QStringLiteral("журнал изменений"), path, error);
}
