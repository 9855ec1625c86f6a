// The "loadfile" table: one row per transfer, keyed by fileuuid without
// regard to case (the column's NOCASE collation). The "failure" column (the
// status code a transfer stopped with, 0 for none) came later: a database
// made before it gets it added when the account is opened.
#include "userdbsession.h"

#include "storelog.h"
#include "storesql.h"

#include <QSqlQuery>

namespace {

// Loadfile columns in table order; GetLoadFileData reads by these positions.
enum LoadFileColumn {
    ColFileUuid,
    ColFileName,
    ColLocalPath,
    ColServerPath,
    ColFileSize,
    ColLoadedSize,
    ColFileTime,
    ColLoadType,
    ColFileType,
    ColTypeImage,
    ColShowSize,
    ColLoadedShowSize,
    ColToUuid,
    ColLocalDirPath,
    // Last position, 14, matching the last name in selectColumns.
    ColFailure,
};

// Selected by name: a table upgraded in place keeps its columns in the order
// they were added, which need not be this one.
const char *const selectColumns = "select fileuuid,filename,filelocalpath,fileserverpath,filesize,"
                                  "loadedsize,filetime,loadtype,filetype,filetypeimage,showsize,"
                                  "loadedshowsize,touuid,filelocaldirpath,failure from loadfile";

} // namespace

bool UserDbSession::upgradeLoadFileTable()
{
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(query, QStringLiteral("PRAGMA table_info(loadfile)")))
        return false;
    bool hasFailure = false;
    while (query.next())
        hasFailure = hasFailure || query.value(1).toString() == QLatin1String("failure");
    query.finish();
    if (hasFailure)
        return true;
    qCDebug(lcStore) << "adding the failure column to loadfile";
    return storesql::exec(
        query, QStringLiteral("ALTER TABLE loadfile ADD COLUMN failure int default 0"));
}

// Upserts each record by fileuuid inside one transaction. Because the match ignores case, uuids
// differing only in case share a row. `nstatus` is stored in the failure column. An empty list
// just begins and commits a transaction.
bool UserDbSession::InsertLoadFileData(const QList<Diskloadingfileinformation> &records)
{
    using storesql::text;
    QSqlDatabase db = storesql::connection();
    if (!db.isOpen())
        return false;

    bool allWritten = true;
    db.transaction();
    QSqlQuery query(db);
    for (const Diskloadingfileinformation &r : records) {
        // A failed lookup skips only this record and marks the call as not fully written.
        if (!storesql::exec(query, QStringLiteral("select * from loadfile where fileuuid=?"),
                {text(r.fileuuid)})) {
            allWritten = false;
            continue;
        }
        const bool exists = query.next();
        // Ends the select before the same query object runs the insert or update.
        query.finish();
        bool ok = false;
        if (!exists) {
            qCDebug(lcStore) << "---下载数据插入=" << r.fileuuid;
            // The insert names every column, so a table whose columns were added in another order
            // is still filled correctly.
            ok = storesql::exec(query,
                QStringLiteral("insert into loadfile(fileuuid, filename,filelocalpath,"
                               "fileserverpath,filesize, loadedsize, filetime, loadtype, "
                               "filetype,filetypeimage,showsize,loadedshowsize,touuid,"
                               "filelocaldirpath,failure)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {text(r.fileuuid), text(r.filename), text(r.filelocalpath), text(r.fileserverpath),
                    text(r.filesize), text(r.loadedsize), text(r.filetime), int(r.loadtype),
                    int(r.filetype), text(r.filetypeimage), text(r.showsize),
                    text(r.loadedshowsize), text(r.touuid), text(r.filelocaldirpath), r.nstatus});
        } else {
            qCDebug(lcStore) << "---更新下载数据---" << r.fileuuid;
            // Every column except fileuuid is overwritten, so fields left empty in the record,
            // such as a cleared filetime, clear the stored value too.
            ok = storesql::exec(query,
                QStringLiteral("UPDATE loadfile SET filename=? , filelocalpath=?,fileserverpath "
                               "=?, filesize =?, loadedsize=?,filetime=?, loadtype=?, "
                               "filetype=?,filetypeimage=?,showsize=?,loadedshowsize=?,"
                               "touuid=?,filelocaldirpath=?,failure=? WHERE fileuuid=?"),
                {text(r.filename), text(r.filelocalpath), text(r.fileserverpath), text(r.filesize),
                    text(r.loadedsize), text(r.filetime), int(r.loadtype), int(r.filetype),
                    text(r.filetypeimage), text(r.showsize), text(r.loadedshowsize), text(r.touuid),
                    text(r.filelocaldirpath), r.nstatus, text(r.fileuuid)});
        }
        query.finish();
        // A failed row changes nothing; the others are still kept.
        allWritten = ok && allWritten;
    }
    // The commit runs even after failed records, keeping the rows that were written. The result is
    // false if any record or the commit failed.
    return db.commit() && allWritten;
}

// Appends to `records` without clearing them, ordered by filetime descending. The SQL names its
// columns, so the Col positions hold even on an upgraded table.
bool UserDbSession::GetLoadFileData(QList<Diskloadingfileinformation> &records)
{
    using storesql::column;
    QSqlDatabase db = storesql::connection();
    if (!db.isOpen())
        return false;

    db.transaction();
    QSqlQuery query(db);
    const bool ok
        = storesql::exec(query, QLatin1String(selectColumns) + QStringLiteral(" order by filetime desc"));
    while (ok && query.next()) {
        Diskloadingfileinformation r;
        r.fileuuid = column(query, ColFileUuid);
        r.filename = column(query, ColFileName);
        r.filelocalpath = column(query, ColLocalPath);
        r.fileserverpath = column(query, ColServerPath);
        r.filesize = column(query, ColFileSize);
        r.loadedsize = column(query, ColLoadedSize);
        r.filetime = column(query, ColFileTime);
        // loadtype and filetype are read as integers and narrowed to qint8, as
        // Diskloadingfileinformation holds them.
        r.loadtype = static_cast<qint8>(query.value(ColLoadType).toInt());
        r.filetype = static_cast<qint8>(query.value(ColFileType).toInt());
        r.filetypeimage = column(query, ColTypeImage);
        r.showsize = column(query, ColShowSize);
        r.loadedshowsize = column(query, ColLoadedShowSize);
        r.touuid = column(query, ColToUuid);
        r.filelocaldirpath = column(query, ColLocalDirPath);
        // Rows written before the upgrade read the column default, 0.
        r.nstatus = query.value(ColFailure).toInt();
        records.append(r);
    }
    query.finish();
    db.commit();
    return ok;
}

bool UserDbSession::ClearAllLoadFileData()
{
    QSqlQuery query(storesql::connection());
    // Removes every transfer row, finished or not.
    return storesql::exec(query, QStringLiteral("delete  from loadfile"));
}

bool UserDbSession::DelOneLoadFileData(const QString &fileuuid)
{
    QSqlQuery query(storesql::connection());
    // Matches fileuuid without regard to case, through the column's collation.
    return storesql::exec(query, QStringLiteral("DELETE FROM loadfile WHERE fileuuid = ?"),
        {storesql::text(fileuuid)});
}

bool UserDbSession::ClearLoadingFileData(const int &direction)
{
    // Paused uploads are state 5, paused downloads state 6.
    int pausedState = 0;
    // Direction 1 means uploads and 2 downloads; any other value deletes nothing and returns
    // false. Only paused rows go: finished rows are kept.
    if (direction == 1)
        pausedState = 5;
    else if (direction == 2)
        pausedState = 6;
    else
        return false;
    QSqlQuery query(storesql::connection());
    return storesql::exec(
        query, QStringLiteral("DELETE FROM loadfile WHERE loadtype = ?"), {pausedState});
}
