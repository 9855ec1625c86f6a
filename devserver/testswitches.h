// Test switches: the request log and the fault rules. Both are inert unless
// the server runs with test switches on (--faults).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace vzdev {

class RequestLog
{
public:
    ~RequestLog();
    // Also append every entry as one JSON line to this file.
    bool setFile(const QString &path);
    void append(QJsonObject entry);
    QJsonArray entries() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<QJsonObject> m_entries;
    qint64 m_seq = 0;
    std::FILE *m_file = nullptr;
};

enum class FaultKind {
    Reset, // close the connection before any reply byte; the request is not handled
    Http500, // status 500 with a plain text body; the request is not handled
    GarbageJson, // handled, then the body replaced by text that is not JSON
    EmptyBody, // handled, then the body dropped (status 200, length 0)
    Delay, // wait delayMs, then handle normally
    Truncate, // handled; the full length is announced, half the body sent, then the connection
              // closed
    Refuse, // not handled; status 200 with a JSON refusal ("success" false, "data"."msg" set)
    Endless, // not handled; status 200 and a chunked body of 8 GiB, sent as fast as it is read
    Oversized, // not handled; status 200, a Content-Length of 8 GiB, and that many bytes
    NoPaging, // handled as if "start" were absent; the reply's "totalCount" dropped
};

bool parseFaultKind(const QString &text, FaultKind *kind);
QString faultKindName(FaultKind kind);

struct FaultRule
{
    QString pathSuffix; // matches a request whose path ends with this text
    FaultKind kind = FaultKind::Reset;
    int from = 1; // first matching request (counted from 1) that fires
    int count = 1; // consecutive matches that fire; 0 or less: every match from `from` on
    int delayMs = 0;
    QString method; // empty: any method
};

class FaultRules
{
public:
    int add(const FaultRule &rule);
    void clear();
    // Counts this request against every matching rule and returns the first
    // rule that fires for it.
    std::optional<FaultRule> match(const QString &method, const QString &path);
    QJsonArray describe() const;

private:
    struct Entry
    {
        int id;
        FaultRule rule;
        int seen = 0;
        int fired = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_rules;
    int m_nextId = 1;
};

} // namespace vzdev
