// The exchange controls of the pages that the configuration, measurement,
// calibration, adjustment and archive subsystems fill. They exist from the
// start so that locking and unlocking always treats the whole set; each
// subsystem lays its page out around them.
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "main_window.h"
#include "measure/tab_set.h"
#include "platform/spin_edit.h"

namespace {

// The names of the exchange controls in the order of locking and unlocking.
constexpr const char* kExchangeControls[] = {
    "StartSearch", "StopSearch", "CheckLink",
    "ReadDT", "WriteDT", "WriteSystemDT",
    "ReadConf", "WriteConf", "SetDefaultConfiguration",
    "ReadChannalConf", "WriteChannalConf", "SetDefaultChannalConfiguration",
    "ReadUserObjects", "WriteUserObjects", "SetDefaultUserObjects",
    "ReadArchive", "ClearArchive", "ExcelArchive", "MakeGraph",
    "StartMeasurement",
    "CMRead1", "CMWrite1", "CMSampleValue1", "CMMeasuredValue1",
    "CMRead2", "CMWrite2", "CMSampleValue2", "CMMeasuredValue2",
    "ACh1T1Read", "ACh1T1Write", "ACh1T2Read", "ACh1T2Write", "ACh1Def",
    "ACh2T1Read", "ACh2T1Write", "ACh2T2Read", "ACh2T2Write", "ACh2Def",
};

QGroupBox* Group(QWidget* page, const QString& title, int row, int column) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  auto* box = new QGroupBox(title, page);
  box->setLayout(new QVBoxLayout);
  grid->addWidget(box, row, column);
  return box;
}

QGridLayout* PageGrid(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setSpacing(12);
  return grid;
}

}  // namespace

QPushButton* TMainWindow::AddButton(QWidget* box, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, box);
  button->setObjectName(name);
  box->layout()->addWidget(button);
  return button;
}

TSpinEdit* TMainWindow::AddSpin(QWidget* box, const char* name, const QString& caption) {
  auto* spin = new TSpinEdit(TSpinMode::Float, box);
  spin->setObjectName(name);
  spin->SetLabel(caption, TLabelPosition::Above);
  static_cast<QBoxLayout*>(box->layout())->addLayout(spin->MakeLabeledLayout());
  return spin;
}

void TMainWindow::BuildPendingPages(QWidget* calibration, QWidget* adjustment,
                                    QWidget* measurement, QWidget* archive) {
  const QString read = QStringLiteral("   Считать");
  const QString write = QStringLiteral("   Записать");
  const QString defaults = QStringLiteral("По умолчанию");

  PageGrid(archive);
  QGroupBox* arch = Group(archive, QStringLiteral("Архив прибора"), 0, 0);
  AddButton(arch, "ReadArchive", QStringLiteral("   Считать архив"));
  AddButton(arch, "ClearArchive", QStringLiteral("   Очистить архив"));
  AddButton(arch, "ExcelArchive", QStringLiteral("   Перенести в Excel"));
  AddButton(arch, "MakeGraph", QStringLiteral("   Построить график"));
  static_cast<QGridLayout*>(archive->layout())->setRowStretch(1, 1);
  static_cast<QGridLayout*>(archive->layout())->setColumnStretch(1, 1);

  PageGrid(measurement);
  QGroupBox* meas = Group(measurement, QStringLiteral("Измерение"), 0, 0);
  AddButton(meas, "StartMeasurement", QStringLiteral("   Начать измерение"));
  static_cast<QGridLayout*>(measurement->layout())->setRowStretch(1, 1);
  static_cast<QGridLayout*>(measurement->layout())->setColumnStretch(1, 1);

  PageGrid(calibration);
  const QStringList tabs = {QStringLiteral("   Напряжение (мВ)   "),
                            QStringLiteral("   Сопротивление (Ом)   ")};
  TTabSet** tabSets[2] = {&CMeasurementTabs1, &CMeasurementTabs2};
  std::vector<QWidget*>* groups[2] = {&calibration1_, &calibration2_};
  for (int ch = 1; ch <= 2; ++ch) {
    QGroupBox* box = Group(calibration, QStringLiteral("Канал %1").arg(ch), 0, ch - 1);
    auto* set = new TTabSet(tabs, box);
    set->setObjectName(QStringLiteral("CMeasurementTabs%1").arg(ch));
    box->layout()->addWidget(set);
    *tabSets[ch - 1] = set;
    const QByteArray n = QByteArray::number(ch);
    groups[ch - 1]->push_back(AddButton(box, "CMRead" + n, read));
    groups[ch - 1]->push_back(AddButton(box, "CMWrite" + n, write));
    groups[ch - 1]->push_back(AddSpin(box, "CMSampleValue" + n, QStringLiteral("Эталонное значение:")));
    groups[ch - 1]->push_back(AddSpin(box, "CMMeasuredValue" + n, QStringLiteral("Измеренное значение:")));
    for (QWidget* w : *groups[ch - 1]) w->setEnabled(false);
  }
  static_cast<QGridLayout*>(calibration->layout())->setRowStretch(1, 1);

  PageGrid(adjustment);
  for (int ch = 1; ch <= 2; ++ch) {
    QGroupBox* box = Group(adjustment, QStringLiteral("Канал %1").arg(ch), 0, ch - 1);
    const QByteArray p = "ACh" + QByteArray::number(ch);
    AddButton(box, p + "T1Read", read);
    AddButton(box, p + "T1Write", write);
    AddButton(box, p + "T2Read", read);
    AddButton(box, p + "T2Write", write);
    AddButton(box, p + "Def", defaults);
  }
  static_cast<QGridLayout*>(adjustment->layout())->setRowStretch(1, 1);

  for (const char* name : kExchangeControls) {
    auto* w = findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) qFatal("exchange control %s is missing", name);
    exchangeControls_.push_back(w);
  }
}
