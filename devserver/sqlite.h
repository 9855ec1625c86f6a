// Thin RAII helpers over the sqlite3 C API: one connection, prepared
// statements with typed binds and column reads.
#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace vzdev {

class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const QString &path, QString *error);
    void close();
    bool exec(const char *sql, QString *error = nullptr);
    sqlite3 *handle() const { return m_db; }
    qint64 lastInsertId() const;
    int changes() const;

private:
    sqlite3 *m_db = nullptr;
};

class Statement
{
public:
    Statement(const Database &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    Statement &bind(int index, bool value)
    {
        return bind(index, static_cast<qint64>(value ? 1 : 0));
    }
    Statement &bindNull(int index);

    // Steps once; true while a row is available.
    bool next();
    // Runs to completion; true when the statement finished without error.
    bool run();
    void reset();

    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace vzdev
