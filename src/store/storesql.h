// Small helpers shared by the table files of UserDbSession. Internal to the
// store; every statement runs on the default connection of the main thread.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace storesql {

// The default connection, not opened here. Invalid when none was added.
QSqlDatabase connection();

// A bound text value. A null QString would bind as SQL NULL (and break the
// "not null" columns); it is stored as the empty text instead.
QVariant text(const QString &value);

// Prepares `sql` on the default connection, binds `values` in order to its
// "?" placeholders and runs it. Logs the failing statement (never a value).
bool exec(QSqlQuery &query, const QString &sql, const QVariantList &values = {});

// The column as text; empty (not null) for SQL NULL.
QString column(const QSqlQuery &query, int index);

} // namespace storesql
