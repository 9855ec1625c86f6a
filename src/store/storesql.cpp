/*
 * Implements the statement helpers: every query runs on the default connection, and text going in
 * or coming out is normalized so that SQL NULL never reaches a caller as a null QString.
 */
#include "storesql.h"

#include "storelog.h"

#include <QSqlDriver>
#include <QSqlError>

namespace storesql {

QSqlDatabase connection()
{
    // Passing false looks the connection up without opening it, so callers see a closed connection
    // rather than one opened behind their back.
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

bool exec(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    const QSqlDriver *driver = query.driver();
    // Checked before prepare, so a missing or closed database gives one debug line and false
    // instead of a prepare error.
    if (!driver || !driver->isOpen()) {
        qCDebug(lcStore) << "no open account database for:" << sql;
        return false;
    }
    if (!query.prepare(sql)) {
        qCDebug(lcStore) << "prepare failed:" << sql << query.lastError().text();
        return false;
    }
    // Values bind by position, so their order must match the "?" placeholders in sql.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qCDebug(lcStore) << "statement failed:" << sql << query.lastError().text();
        return false;
    }
    return true;
}

QString column(const QSqlQuery &query, int index)
{
    const QVariant value = query.value(index);
    return value.isNull() ? QStringLiteral("") : value.toString();
}

} // namespace storesql
