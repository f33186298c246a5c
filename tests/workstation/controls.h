// SPDX-License-Identifier: GPL-3.0-or-later
// A control of a window or page found by its object name, as the
// accessibility tree and the operator's automation find it: the pages keep
// their widgets to themselves. A control that is missing, or of another
// type, ends the test program with its name: no test can go on without it.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

template <class T>
T* Control(const QObject* root, const char* name) {
  T* control = root->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control \"%s\" of the expected type", name);
  return control;
}
