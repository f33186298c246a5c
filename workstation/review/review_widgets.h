// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces the review windows' tabs are built of alike: a label that is
// its field's buddy, a read-only table of whole rows, and the two date
// fields of a period (days of this computer's calendar).
#pragma once

#include <QString>
#include <QStringList>

class QDateEdit;
class QLabel;
class QTableWidget;
class QWidget;

QLabel* BuddyLabel(const QString& text, QWidget* field, QWidget* parent);
// Rows chosen whole, one at a time; nothing edited; `spoken`: its name for
// screen readers.
QTableWidget* ReviewTable(const QStringList& headers, const QString& name, const QString& spoken, QWidget* parent);
// A date field with a calendar, "dd.MM.yyyy", today.
QDateEdit* DateField(const QString& name, QWidget* parent);
