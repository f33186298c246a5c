// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "history/history_store.h"
#include "instrument/error_texts.h"
#include "platform/dialogs.h"

// Every control is made with a parent inside the dialog, so each is deleted with it; the object
// names set below identify the controls by name.
TPreferencesWindow::TPreferencesWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("PreferencesWindow");
  setWindowTitle(QStringLiteral("Настройки программы"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The same 465 x 228 floor is used again in the resize below, which can only make the dialog
  // larger.
  setMinimumSize(465, 228);

  auto* layout = new QVBoxLayout(this);
  auto* archive = new QGroupBox(QStringLiteral("Архив"), this);
  auto* archiveLayout = new QVBoxLayout(archive);
  ReadArchive = new QCheckBox(QStringLiteral("Считывать архив из прибора перед удалением"), archive);
  ReadArchive->setObjectName("ReadArchive");
  RecoverArchive = new QCheckBox(
      QStringLiteral("Восстанавливать архив после отмены удаления или возникновения ошибки"), archive);
  RecoverArchive->setObjectName("RecoverArchive");
  // ReadArchive starts unticked, so RecoverArchive starts disabled; the toggled connection made at
  // the end keeps the two matched from then on.
  RecoverArchive->setEnabled(false);
  archiveLayout->addWidget(ReadArchive);
  archiveLayout->addWidget(RecoverArchive);

  auto* project = new QGroupBox(QStringLiteral("Проект"), this);
  auto* projectLayout = new QVBoxLayout(project);
  OpenLastProject =
      new QCheckBox(QStringLiteral("Загружать последний проект при запуске программы"), project);
  OpenLastProject->setObjectName("OpenLastProject");
  SaveProjectOnExit =
      new QCheckBox(QStringLiteral("Сохранять проект при завершении работы с программой"), project);
  SaveProjectOnExit->setObjectName("SaveProjectOnExit");
  projectLayout->addWidget(OpenLastProject);
  projectLayout->addWidget(SaveProjectOnExit);

  auto* history = new QGroupBox(QStringLiteral("История архива"), this);
  auto* historyLayout = new QFormLayout(history);
  SaveArchiveToHistory = new QCheckBox(QStringLiteral("Сохранять считанный архив в истории"), history);
  SaveArchiveToHistory->setObjectName("SaveArchiveToHistory");
  // The one tick that starts checked; the archive and project ticks start unticked.
  SaveArchiveToHistory->setChecked(true);
  HistoryDatabase = new QLineEdit(history);
  HistoryDatabase->setObjectName("HistoryDatabase");
  // The placeholder shows only while the field is empty, and an empty field means the history file
  // on this computer.
  HistoryDatabase->setPlaceholderText(QStringLiteral("файл на этом компьютере"));
  HistoryDatabase->setToolTip(QStringLiteral("Имя службы PostgreSQL из pg_service.conf; пусто — файл истории "
                                             "на этом компьютере"));
  auto* databaseLabel = new QLabel(QStringLiteral("Служба PostgreSQL:"), history);
  // This caption has no & mnemonic, unlike the operator's and laboratory's, so it gives no Alt
  // shortcut; the buddy still ties the label to its field.
  databaseLabel->setBuddy(HistoryDatabase);
  AuditOperator = new QLineEdit(history);
  AuditOperator->setObjectName("AuditOperator");
  AuditOperator->setMaxLength(100);
  AuditOperator->setToolTip(QStringLiteral("Имя, под которым записи в прибор попадают в журнал изменений"));
  auto* operatorLabel = new QLabel(QStringLiteral("&Оператор:"), history);
  operatorLabel->setBuddy(AuditOperator);
  // A row with a single widget spans both columns of the form.
  historyLayout->addRow(SaveArchiveToHistory);
  historyLayout->addRow(databaseLabel, HistoryDatabase);
  ReportLaboratory = new QLineEdit(history);
  ReportLaboratory->setObjectName("ReportLaboratory");
  ReportLaboratory->setMaxLength(200);
  ReportLaboratory->setToolTip(QStringLiteral("Название лаборатории в заголовке отчётов за период"));
  auto* laboratoryLabel = new QLabel(QStringLiteral("&Лаборатория:"), history);
  laboratoryLabel->setBuddy(ReportLaboratory);
  // The rows appear in the order of these addRow calls, not the order the widgets were made: tick,
  // service, operator, laboratory.
  historyLayout->addRow(operatorLabel, AuditOperator);
  historyLayout->addRow(laboratoryLabel, ReportLaboratory);

  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName("OkBtn");
  // As the default button, OK also takes Enter pressed in a line edit, so that path goes through
  // the check in accept as well.
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
  CancelBtn->setObjectName("CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);

  layout->addWidget(archive);
  layout->addWidget(project);
  layout->addWidget(history);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // Any change of the tick, by the user or by the program, keeps the rule.
  // The longest caption decides the width; never narrower than the design.
  resize(sizeHint().expandedTo(QSize(465, 228)));

  // Connected only after the initial state is set, so building the dialog runs no handler; toggled
  // fires for setChecked as well as for clicks.
  connect(ReadArchive, &QCheckBox::toggled, this, [this] { ReadArchiveClick(); });
  // QDialog::accept is virtual, so this connection runs the override below with its check of the
  // service name.
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPreferencesWindow::ReadArchiveClick() { RecoverArchive->setEnabled(ReadArchive->isChecked()); }

void TPreferencesWindow::accept() {
  History::TLocation location;
  QString error;
  // Only the success flag and the error text are used here; location is filled but not kept.
  if (!History::LocationOf(HistoryDatabase->text(), &location, &error)) {
    MessageBox(this, error, kWarningTitle, TMsgIcon::Warning);
    // Returning without QDialog::accept leaves exec running, with the refused text selected so
    // typing replaces it.
    HistoryDatabase->setFocus();
    HistoryDatabase->selectAll();
    return;
  }
  QDialog::accept();
}

void TPreferencesWindow::Run() {
  // The dialog lives for the whole run, so what OK accepts simply stays in the controls; only
  // Cancel needs this snapshot.
  const bool ticks[4] = {ReadArchive->isChecked(), RecoverArchive->isChecked(),
                         SaveProjectOnExit->isChecked(), OpenLastProject->isChecked()};
  const bool history = SaveArchiveToHistory->isChecked();
  const QString database = HistoryDatabase->text();
  const QString operatorName = AuditOperator->text();
  const QString laboratory = ReportLaboratory->text();
  // Cancel, Escape and the close button all end exec as Rejected and all restore the snapshot; a
  // refused OK does not end exec at all.
  if (exec() != QDialog::Accepted) {
    SaveArchiveToHistory->setChecked(history);
    HistoryDatabase->setText(database);
    AuditOperator->setText(operatorName);
    ReportLaboratory->setText(laboratory);
    ReadArchive->setChecked(ticks[0]);
    // setChecked works on a disabled box too, so RecoverArchive gets its old tick back even while
    // ReadArchive is unticked.
    RecoverArchive->setChecked(ticks[1]);
    SaveProjectOnExit->setChecked(ticks[2]);
    OpenLastProject->setChecked(ticks[3]);
    // setChecked emits toggled only when the tick changes; this call sets RecoverArchive's enabled
    // state from the restored ReadArchive tick either way.
    ReadArchiveClick();
  }
}
