// Form bodies and queries as the client sends them: fields split on "&",
// then on the first "=", then percent-decoded. A "+" stays a plus sign (the
// client escapes a literal plus as "%2B" and never means a space by it).
// Broken escapes are kept as they are; duplicates keep the first value.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vzdev {

QByteArray percentDecode(const QByteArray &text);

class Form
{
public:
    // Parses `text`. When `knownKeys` is given, a piece whose key is not one
    // of them is taken as part of the previous value (a name sent without
    // escaping that contains "&").
    void parse(const QByteArray &text, const QStringList &knownKeys = {});

    // Adds a field unless the key is already there.
    void add(const QString &key, const QString &value);
    bool has(const QString &key) const;
    void remove(const QString &key);
    QString value(const QString &key, const QString &fallback = QString()) const;
    const std::vector<std::pair<QString, QString>> &fields() const { return m_fields; }

private:
    std::vector<std::pair<QString, QString>> m_fields;
};

// Reads a whole decimal number (optional leading "-"); false for anything else.
bool parseInteger(const QString &text, qint64 *value);

// "a,b,,c" -> ["a", "b", "c"] (blank items dropped, white space trimmed).
QStringList splitIdList(const QString &text);

} // namespace vzdev
