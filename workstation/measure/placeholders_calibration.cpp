// PLACEHOLDER bodies until the calibration and adjustment pages are built.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "adjustment_page.h"
#include "calibration_page.h"
#include "platform/spin_edit.h"
#include "tab_set.h"

namespace {
// Creates a button with the given object name, owned by `box`, and appends it to the box's layout.
// The box must already have a layout, because `layout()` is dereferenced without a check. The
// button is returned so callers can keep it, and the object name lets lookups by name find it.
QPushButton* Button(QWidget* box, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, box);
  b->setObjectName(name);
  box->layout()->addWidget(b);
  return b;
}
}  // namespace

// For each of two channels, builds a group box holding a two-tab set, a read button, a write
// button and two float fields, in that order from top to bottom.
TCalibrationPage::TCalibrationPage(TMainWindow*, QWidget* parent) : QWidget(parent) {
  setObjectName("Calibration");
  auto* layout = new QHBoxLayout(this);
  const QStringList tabs = {QStringLiteral("   Напряжение (мВ)   "), QStringLiteral("   Сопротивление (Ом)   ")};
  for (int ch = 1; ch <= 2; ++ch) {
    auto* box = new QGroupBox(QStringLiteral("Канал %1").arg(ch), this);
    box->setLayout(new QVBoxLayout);
    auto* set = new TTabSet(tabs, box);
    set->setObjectName(QStringLiteral("CMeasurementTabs%1").arg(ch));
    box->layout()->addWidget(set);
    // The channel picks its list by reference: channel 1 fills Channel1Controls and channel 2
    // fills Channel2Controls. The tab set is stored in the matching member in the same way.
    auto& controls = ch == 1 ? Channel1Controls : Channel2Controls;
    (ch == 1 ? CMeasurementTabs1 : CMeasurementTabs2) = set;
    controls.push_back(Button(box, QStringLiteral("CMRead%1").arg(ch), QStringLiteral("   Считать")));
    controls.push_back(Button(box, QStringLiteral("CMWrite%1").arg(ch), QStringLiteral("   Записать")));
    // Object names carry the channel number, so "CMSampleValue" becomes "CMSampleValue2" on
    // channel 2. The accessible name stays without the suffix and is the same for both channels.
    for (const char* name : {"CMSampleValue", "CMMeasuredValue"}) {
      auto* spin = new TSpinEdit(TSpinMode::Float, box);
      spin->setObjectName(QString::fromLatin1(name) + QString::number(ch));
      spin->setAccessibleName(QString::fromLatin1(name));
      box->layout()->addWidget(spin);
      controls.push_back(spin);
    }
    // The buttons and fields start disabled. The tab set is not in the list, so it stays enabled.
    for (QWidget* w : controls) w->setEnabled(false);
    layout->addWidget(box, 0, Qt::AlignTop);
  }
}

// Each channel gets five buttons named from its prefix: channel 2 gives "ACh2T1Read" through
// "ACh2Def". None is kept in a member, so they are reached only by object name.
TAdjustmentPage::TAdjustmentPage(TMainWindow*, QWidget* parent) : QWidget(parent) {
  setObjectName("Adjustment");
  auto* layout = new QHBoxLayout(this);
  for (int ch = 1; ch <= 2; ++ch) {
    auto* box = new QGroupBox(QStringLiteral("Канал %1").arg(ch), this);
    box->setLayout(new QVBoxLayout);
    const QString p = QStringLiteral("ACh%1").arg(ch);
    Button(box, p + "T1Read", QStringLiteral("   Считать"));
    Button(box, p + "T1Write", QStringLiteral("   Записать"));
    Button(box, p + "T2Read", QStringLiteral("   Считать"));
    Button(box, p + "T2Write", QStringLiteral("   Записать"));
    Button(box, p + "Def", QStringLiteral("По умолчанию"));
    layout->addWidget(box, 0, Qt::AlignTop);
  }
}
