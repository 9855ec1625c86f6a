// The two backup tables: "backupfilepath" (folders chosen in the settings)
// and "bfabsolutepath" (local folder -> server folder, kept by the backup tool).
#include "userdbsession.h"

#include "storesql.h"

#include <QSqlQuery>

// Adds a folder only when no row has the same localfilePath; an existing row keeps its time and
// fileid. False only when the lookup or the insert itself fails, so a duplicate still counts as
// success.
bool UserDbSession::InsertBackupFilePathTable(const BackupFilePath &path)
{
    using storesql::text;
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(query, QStringLiteral("select * from backupfilepath where localfilePath=?"),
            {text(path.localfilePath)}))
        return false;
    const bool exists = query.next();
    // Ends the select's result set before the same query object is reused for the insert.
    query.finish();
    if (exists)
        return true; // an existing folder keeps its row and its time
    return storesql::exec(query,
        QStringLiteral("insert into backupfilepath(time,localfilePath,fileid) values(?,?,?)"),
        {text(path.time), text(path.localfilePath), text(path.fileid)});
}

// Appends to `paths` without clearing it, newest time first. The rows are read by position from
// "select *", so columns 0, 1 and 2 follow the table's own column order (localfilePath, time,
// fileid), not the order named in the insert.
bool UserDbSession::GetBackupFilePathTable(QList<BackupFilePath> &paths)
{
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(query, QStringLiteral("select * from backupfilepath order by time desc")))
        return false;
    while (query.next()) {
        BackupFilePath p;
        p.localfilePath = storesql::column(query, 0);
        p.time = storesql::column(query, 1);
        p.fileid = storesql::column(query, 2);
        paths.append(p);
    }
    return true;
}

bool UserDbSession::DeleteOneBackupFilePathData(const BackupFilePath &path)
{
    // Only `path.localfilePath` is used; every row with that folder is removed.
    QSqlQuery query(storesql::connection());
    return storesql::exec(query,
        QStringLiteral("DELETE FROM backupfilepath WHERE localfilePath = ?"),
        {storesql::text(path.localfilePath)});
}

// Insert or update keyed by localabsolutepath: a new local folder gets a row, while a known one
// has its time, server path and file name overwritten.
bool UserDbSession::InsertBFAbsolutePathTable(const BackupFilePath &path)
{
    using storesql::text;
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(query,
            QStringLiteral("select * from bfabsolutepath where localabsolutepath=?"),
            {text(path.localfilePath)}))
        return false;
    const bool exists = query.next();
    query.finish();
    if (!exists)
        return storesql::exec(query,
            QStringLiteral("insert into bfabsolutepath(time,localabsolutepath,"
                           "serverabsolutepath,filename) values(?,?,?,?)"),
            {text(path.time), text(path.localfilePath), text(path.serverabsolutepath),
                text(path.filename)});
    return storesql::exec(query,
        QStringLiteral("update bfabsolutepath set time = ?,serverabsolutepath = "
                       "?,filename = ? where localabsolutepath = ?"),
        {text(path.time), text(path.serverabsolutepath), text(path.filename),
            text(path.localfilePath)});
}

// Merges rows into the caller's map without clearing it; a later row with the same local path
// replaces an earlier one. False when the database is closed or the select fails.
bool UserDbSession::getBFAbsolutePathTable(QMap<QString, BackupFilePath> &paths)
{
    QSqlDatabase db = storesql::connection();
    if (!db.isOpen())
        return false;
    // The read runs inside a transaction that is committed whether or not the select succeeded.
    db.transaction();
    QSqlQuery query(db);
    const bool ok = storesql::exec(query, QStringLiteral("select * from bfabsolutepath"));
    while (ok && query.next()) {
        BackupFilePath p;
        p.localfilePath = storesql::column(query, 0);
        p.time = storesql::column(query, 1);
        p.serverabsolutepath = storesql::column(query, 2);
        p.filename = storesql::column(query, 3);
        // Rows missing either path are skipped, so every returned entry maps a local folder to a
        // server path.
        if (!p.localfilePath.isEmpty() && !p.serverabsolutepath.isEmpty())
            paths.insert(p.localfilePath, p);
    }
    query.finish();
    db.commit();
    return ok;
}
