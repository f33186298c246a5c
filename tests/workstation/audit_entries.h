// SPDX-License-Identifier: GPL-3.0-or-later
// The audit trail of the test's own history (the local file), read as a
// reviewer reads it.
#pragma once

#include <QDebug>
#include <QList>

#include "history/audit_trail.h"

// The entries of one operation ("settings.write", ...), oldest first.
inline QList<History::TAuditEntry> AuditEntries(const QString& operation) {
  QList<History::TAuditEntry> entries;
  History::TAuditTrail trail;
  if (!trail.Open(History::FileLocation(History::DefaultFile()), History::TAccess::Read)) {
    qWarning() << trail.ErrorText();
    return entries;
  }
  History::TAuditFilter filter;
  filter.operation = operation;
  trail.ForEach(filter, [&](const History::TAuditEntry& e) {
    entries << e;
    return true;
  });
  return entries;
}

// The changes as "name before after" lines, to compare at a glance.
inline QStringList AuditChangeLines(const History::TAuditEntry& entry) {
  QStringList lines;
  for (const History::TAuditChange& c : entry.changes) lines << c.name + ' ' + c.before + ' ' + c.after;
  return lines;
}
