// PLACEHOLDER bodies until the channel editor is built.
#include "channel_editor.h"
#include "configuration_page.h"

// The constructor keeps only the channel number; the settings methods here and the three
// configuration-page click handlers do nothing.
TChannelEditor::TChannelEditor(TMainWindow*, int channel, QWidget* parent) : QWidget(parent), channel_(channel) {}
void TChannelEditor::ReadSettings(const TIniFile&) {}
void TChannelEditor::WriteSettings(TIniFile&) const {}
void TConfigurationPage::ReadChannalConfClick() {}
void TConfigurationPage::WriteChannalConfClick() {}
void TConfigurationPage::SetDefaultChannalConfigurationClick() {}
