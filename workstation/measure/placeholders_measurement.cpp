// PLACEHOLDER bodies until the measurement page is built.
#include <QPushButton>
#include <QVBoxLayout>

#include "measurement_page.h"

TMeasurementPage::TMeasurementPage(TMainWindow*, QWidget* parent) : QWidget(parent) {
  setObjectName("Measurement");
  auto* layout = new QVBoxLayout(this);
  StartMeasurement = new QPushButton(QStringLiteral("   Начать измерение"), this);
  StartMeasurement->setObjectName("StartMeasurement");
  layout->addWidget(StartMeasurement);
  layout->addStretch(1);
}
// Each of these handlers returns at once, without touching the page or the settings.
void TMeasurementPage::MG1SaveClick() {}
void TMeasurementPage::MMMeasurementLoadClick() {}
void TMeasurementPage::SetTableHeaders() {}
void TMeasurementPage::ReadSettings(const TIniFile&) {}
void TMeasurementPage::WriteSettings(TIniFile&) const {}
