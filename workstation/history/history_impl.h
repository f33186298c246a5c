// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the history store: its connection and the SQL both dialects share.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

#include "history_store.h"

namespace History {

struct THistoryStore::TImpl {
  QString connection;  // the Qt connection's name, one a store
  bool server = false; // PostgreSQL, else SQLite
  QSqlDatabase Db() const { return QSqlDatabase::database(connection, false); }
};

// The Russian sentence for a failure of the database at `name`.
QString FailureText(const QSqlError& error, bool server, const QString& name);

// A prepared statement with its values bound in order; false when it could
// not be prepared or run (the error stays in the query).
bool Run(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values = {});
bool Run(QSqlQuery& query, const QString& sql, const QVariantList& values);

// The columns of a record as the queries select them, and the row made of them.
extern const char* const kRecordColumns;
THistoryRow RowOf(const QSqlQuery& query);

// The WHERE clause of a selection ("" when it takes everything) and its values.
QString WhereOf(const TFilter& filter, QVariantList* values, bool forceBounded = false);

}  // namespace History
