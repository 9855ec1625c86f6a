/*
 * Wraps the sqlite3 C API. Database owns one connection, opened read-write (and created if
 * missing) in serialized mode with a five-second busy wait. Statement prepares SQL against that
 * connection's raw handle, so the Database must outlive its statements. If prepare fails, the
 * statement keeps a null handle, and every bind, step and read then does nothing and returns
 * false, 0, NULL or empty text; callers can therefore chain binds without checks. Errors go to the
 * caller's error string when one is given, otherwise to stderr.
 */
#include "sqlite.h"

#include <cstdio>

namespace vzdev {

Database::~Database()
{
    close();
}

bool Database::open(const QString &path, QString *error)
{
    // Opening again first releases any earlier connection.
    close();
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(path, QString::fromUtf8(sqlite3_errstr(rc)));
        // sqlite can hand back a handle even when opening fails. close frees it and resets m_db to
        // null.
        close();
        return false;
    }
    // Lock conflicts are retried for up to 5000 ms before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    return true;
}

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool Database::exec(const char *sql, QString *error)
{
    char *msg = nullptr;
    // sqlite3_exec runs every semicolon-separated statement in the text, which is what lets a
    // whole schema script run in one call.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        // The detailed message is preferred; the generic text for the code is used when sqlite
        // supplies none.
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
        if (error)
            *error = text;
        else
            std::fprintf(stderr, "devserver: sql error: %s\n", text.toUtf8().constData());
        sqlite3_free(msg);
        return false;
    }
    return true;
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Statement::Statement(const Database &db, const char *sql)
    : m_db(db.handle())
{
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "devserver: cannot prepare \"%s\": %s\n", sql, sqlite3_errmsg(m_db));
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const QString &value)
{
    if (m_stmt) {
        const QByteArray bytes = value.toUtf8();
        // SQLITE_TRANSIENT makes sqlite copy the bytes, which is needed because the UTF-8 buffer
        // is destroyed when this block ends.
        sqlite3_bind_text(m_stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        std::fprintf(stderr, "devserver: sql step failed: %s\n", sqlite3_errmsg(m_db));
    return false;
}

bool Statement::run()
{
    if (!m_stmt)
        return false;
    int rc;
    // Any rows produced are stepped past and discarded; only the final result code decides
    // success.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "devserver: sql step failed: %s\n", sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

void Statement::reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        // Bindings are cleared as well, so a reused statement starts with NULL parameters rather
        // than the previous values.
        sqlite3_clear_bindings(m_stmt);
    }
}

QString Statement::text(int column) const
{
    if (!m_stmt)
        return QString();
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The byte count is read after the text so it matches the UTF-8 form. A NULL column yields a
    // null QString.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

qint64 Statement::integer(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

bool Statement::isNull(int column) const
{
    // A statement that failed to prepare reports every column as NULL.
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

} // namespace vzdev
