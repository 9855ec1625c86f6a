// Internal to the store: the column lists and readers of folder and file
// rows, and a transaction guard.
#pragma once

#include "sqlite.h"
#include "store.h"

#include <QDateTime>

#include <vector>

namespace vzdev {

// The column order must match readDir's indices. The trailing space lets sql() append a WHERE
// clause directly.
inline const char kDirColumns[]
    = "SELECT id, uuid, account_id, parent_uuid, name, status, special_type, is_copy, updated, "
      "trash_batch, trash_root, trashed_at, is_root FROM dirs ";
// The column order must match readFile's indices.
inline const char kFileColumns[]
    = "SELECT id, uuid, account_id, dir_uuid, stem, ext, size, md5, status, is_copy, updated, "
      "trash_batch, trash_root, trashed_at FROM files ";

// Callers take constData() of the returned temporary, which lives until the end of the full
// expression that builds the Statement.
inline QByteArray sql(const char *columns, const char *rest)
{
    return QByteArray(columns) + rest;
}

// Reads by position, so it depends on the statement selecting kDirColumns; integer flags become
// true when nonzero.
inline Dir readDir(const Statement &s)
{
    Dir d;
    d.id = s.integer(0);
    d.uuid = s.text(1);
    d.accountId = s.integer(2);
    d.parentUuid = s.text(3);
    d.name = s.text(4);
    d.status = static_cast<int>(s.integer(5));
    d.specialType = static_cast<int>(s.integer(6));
    d.copy = s.integer(7) != 0;
    d.updated = s.text(8);
    d.trashBatch = s.integer(9);
    d.trashRoot = s.integer(10) != 0;
    d.trashedAt = s.integer(11);
    d.isRoot = s.integer(12) != 0;
    return d;
}

// Reads by position, so it depends on the statement selecting kFileColumns.
inline File readFile(const Statement &s)
{
    File f;
    f.id = s.integer(0);
    f.uuid = s.text(1);
    f.accountId = s.integer(2);
    f.dirUuid = s.text(3);
    f.stem = s.text(4);
    f.ext = s.text(5);
    f.size = s.integer(6);
    f.md5 = s.text(7);
    f.status = static_cast<int>(s.integer(8));
    f.copy = s.integer(9) != 0;
    f.updated = s.text(10);
    f.trashBatch = s.integer(11);
    f.trashRoot = s.integer(12) != 0;
    f.trashedAt = s.integer(13);
    return f;
}

// Steps the statement until next() reports no more rows; with no rows it returns an empty vector.
template<typename Row, typename Reader>
std::vector<Row> readAll(Statement &s, Reader reader)
{
    std::vector<Row> rows;
    while (s.next())
        rows.push_back(reader(s));
    return rows;
}

inline qint64 epochNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// BEGIN IMMEDIATE takes SQLite's write lock at the start. The destructor rolls back unless
// commit() was called, so an early return or exception between the two undoes every write.
struct Transaction
{
    explicit Transaction(Database &db)
        : m_db(db)
    {
        m_db.exec("BEGIN IMMEDIATE");
    }
    ~Transaction() { m_db.exec(m_committed ? "COMMIT" : "ROLLBACK"); }
    // Writes nothing by itself; the COMMIT runs when the guard goes out of scope.
    void commit() { m_committed = true; }
    Database &m_db;
    bool m_committed = false;
};

} // namespace vzdev
