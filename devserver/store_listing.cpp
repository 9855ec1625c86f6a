// Listings: a folder's subfolders and files, files by category, and the
// name search (which also lists the recycle bin).
#include "store.h"
#include "store_rows.h"

#include <limits>

namespace vzdev {

namespace {

// LIKE pattern matching `text` anywhere, with the wildcards of the text escaped.
QString likePattern(const QString &text)
{
    // Backslashes are escaped first so the backslashes added for % and _ are not doubled;
    // "50%_off" becomes "%50\%\_off%".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

std::vector<Dir> Store::childDirs(qint64 account, const QString &parentUuid, int status)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto parent = dirLocked(account, parentUuid);
    // An unknown parent yields an empty list rather than an error.
    if (!parent)
        return {};
    // The root row is excluded; special_type DESC puts "我的资源" (type 1) ahead of ordinary folders,
    // then names, with id breaking ties so the order is stable.
    Statement s(m_db,
        sql(kDirColumns,
            "WHERE account_id=? AND parent_uuid=? AND status=? AND is_root=0 "
            "ORDER BY special_type DESC, name, id")
            .constData());
    s.bind(1, account).bind(2, parent->uuid).bind(3, status);
    return readAll<Dir>(s, readDir);
}

std::vector<File> Store::filesInDir(
    qint64 account, const QString &dirUuid, int status, qint64 start, qint64 limit, qint64 *total)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *total = 0;
    auto parent = dirLocked(account, dirUuid);
    if (!parent)
        return {};
    Statement count(
        m_db, "SELECT COUNT(*) FROM files WHERE account_id=? AND dir_uuid=? AND status=?");
    count.bind(1, account).bind(2, parent->uuid).bind(3, status);
    // The count uses the same filter as the page query but no LIMIT, so *total covers every page
    // whatever start and limit are.
    if (count.next())
        *total = count.integer(0);
    Statement s(m_db,
        sql(kFileColumns,
            "WHERE account_id=? AND dir_uuid=? AND status=? "
            "ORDER BY stem || ext, id LIMIT ? OFFSET ?")
            .constData());
    // A negative limit bound to LIMIT means no limit in SQLite; sorting by the full display name
    // then id keeps pages stable when names repeat.
    s.bind(1, account).bind(2, parent->uuid).bind(3, status).bind(4, limit).bind(5, start);
    return readAll<File>(s, readFile);
}

std::vector<File> Store::filesByCategory(
    qint64 account, const QString &category, qint64 start, qint64 limit, qint64 *total)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *total = 0;
    // Only normal entries (status 1) count toward a category; files in the bin are never listed
    // here.
    Statement count(
        m_db, "SELECT COUNT(*) FROM files WHERE account_id=? AND category=? AND status=1");
    count.bind(1, account).bind(2, category);
    if (count.next())
        *total = count.integer(0);
    Statement s(m_db,
        sql(kFileColumns,
            "WHERE account_id=? AND category=? AND status=1 "
            "ORDER BY stem || ext, id LIMIT ? OFFSET ?")
            .constData());
    s.bind(1, account).bind(2, category).bind(3, limit).bind(4, start);
    return readAll<File>(s, readFile);
}

void Store::search(qint64 account, const QString &name, int status, qint64 start, qint64 limit,
    std::vector<Dir> *dirs, std::vector<File> *files, qint64 *total)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    dirs->clear();
    files->clear();
    *total = 0;
    // The bin shows what the user deleted; the folders' contents stay hidden
    // inside them.
    const char *filter = status == 0 ? "status=0 AND trash_root=1" : "status=1";
    const QString pattern = likePattern(name);
    const QByteArray dirWhere = QByteArray("WHERE account_id=? AND is_root=0 AND ") + filter
        + " AND name LIKE ? ESCAPE '\\' ";
    const QByteArray fileWhere
        = QByteArray("WHERE account_id=? AND ") + filter + " AND (stem || ext) LIKE ? ESCAPE '\\' ";
    qint64 dirCount = 0;
    qint64 fileCount = 0;
    {
        Statement c(m_db, (QByteArray("SELECT COUNT(*) FROM dirs ") + dirWhere).constData());
        c.bind(1, account).bind(2, pattern);
        if (c.next())
            dirCount = c.integer(0);
        Statement f(m_db, (QByteArray("SELECT COUNT(*) FROM files ") + fileWhere).constData());
        f.bind(1, account).bind(2, pattern);
        if (f.next())
            fileCount = f.integer(0);
    }
    *total = dirCount + fileCount;
    // A limit past what is left of the 64-bit range means "the rest".
    const qint64 maxEnd = std::numeric_limits<qint64>::max();
    // end is the exclusive index into the combined sequence; a negative limit leaves it at the
    // total.
    qint64 end = *total;
    if (limit >= 0)
        end = limit > maxEnd - start ? maxEnd : start + limit;
    if (start < dirCount) {
        Statement s(m_db,
            (QByteArray(kDirColumns) + dirWhere + "ORDER BY name, id LIMIT ? OFFSET ?")
                .constData());
        // Example: 8 folders, 20 files, start 5, limit 10 gives end 15; folders 5 to 7 come from
        // LIMIT 3 OFFSET 5.
        s.bind(1, account).bind(2, pattern).bind(3, std::min(end, dirCount) - start).bind(4, start);
        *dirs = readAll<Dir>(s, readDir);
    }
    if (end > dirCount) {
        // Continuing the example: fileStart is 0 and fileLimit 15 - 8 - 0 = 7; with start 12
        // instead, fileStart would be 4.
        const qint64 fileStart = std::max<qint64>(0, start - dirCount);
        const qint64 fileLimit = end - dirCount - fileStart;
        // A zero limit leaves end equal to start, so fileLimit is 0 and the query is skipped.
        if (fileLimit > 0) {
            Statement s(m_db,
                (QByteArray(kFileColumns) + fileWhere + "ORDER BY stem || ext, id LIMIT ? OFFSET ?")
                    .constData());
            s.bind(1, account).bind(2, pattern).bind(3, fileLimit).bind(4, fileStart);
            *files = readAll<File>(s, readFile);
        }
    }
}

} // namespace vzdev
