// SPDX-License-Identifier: GPL-3.0-or-later
#include "review_widgets.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

// The buddy link lets the label's mnemonic move the keyboard focus to the field; the field itself
// is neither parented nor placed here, so the caller lays out both.
QLabel* BuddyLabel(const QString& text, QWidget* field, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(field);
  return label;
}

// The table starts with no rows and one column per header, and the caller adds the rows. Each row
// keeps a fixed 20-pixel height, since the hidden row header cannot be dragged. The last column
// takes whatever width is left.
QTableWidget* ReviewTable(const QStringList& headers, const QString& name, const QString& spoken, QWidget* parent) {
  auto* table = new QTableWidget(0, int(headers.size()), parent);
  table->setObjectName(name);
  table->setAccessibleName(spoken);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setWordWrap(false);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setMinimumSectionSize(16);
  table->verticalHeader()->setDefaultSectionSize(20);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

QDateEdit* DateField(const QString& name, QWidget* parent) {
  auto* edit = new QDateEdit(parent);
  edit->setObjectName(name);
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  // Starts at today by this computer's clock until the caller sets another date.
  edit->setDate(QDate::currentDate());
  return edit;
}
