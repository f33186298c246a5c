// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the channel pages by their object names: one editor
// serves both channels, and each of its controls carries the channel digit
// in its name.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QObject>

#include "config/channel_editor.h"
#include "controls.h"

// A control of a channel page by its object name, "#" standing for the
// channel digit ("Channal#Sensor", "UserDirectPolinomialPower#").
template <class T>
T* Field(const TChannelEditor* e, const char* pattern) {
  const QByteArray name = QByteArray(pattern).replace('#', QByteArray::number(e->Channel()));
  return Control<T>(e, name.constData());
}

// The editor of channel 1 or 2 on the configuration page (or the window).
inline TChannelEditor* ChannelEditor(const QObject* root, int channel) {
  return Control<TChannelEditor>(root, channel == 2 ? "TabSheet2" : "TabSheet1");
}

// The caption of the direct range, named as the form names it.
inline QLabel* DirectRangeLabel(const TChannelEditor* e) {
  return Control<QLabel>(e, e->Channel() == 2 ? "Label63" : "Label19");
}
