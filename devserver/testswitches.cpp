/*
 * Keeps the two test switches: a request log and a set of fault rules. RequestLog stamps each
 * entry with a rising sequence number and keeps it in memory. Once setFile has succeeded, it also
 * appends each entry to that file as one compact JSON line. FaultRules counts each request against
 * every rule whose path suffix and method fit, and hands back a copy of the first rule whose
 * firing window covers that count; describe reports the rules with their counters. Each class
 * guards its state with its own mutex, so its methods may be called from several threads.
 */
#include "testswitches.h"

#include <QDateTime>
#include <QJsonDocument>

namespace vzdev {

RequestLog::~RequestLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool RequestLog::setFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call closes the earlier file first. If fopen then fails, m_file stays null and
    // entries are kept in memory only.
    if (m_file)
        std::fclose(m_file);
    // Append mode, so opening an existing file adds lines after what it already holds.
    m_file = std::fopen(path.toLocal8Bit().constData(), "a");
    return m_file != nullptr;
}

void RequestLog::append(QJsonObject entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sequence lives as long as the log and clear() leaves it alone: the first entry gets 1,
    // and numbering keeps rising across clears.
    entry.insert(QStringLiteral("seq"), ++m_seq);
    if (m_file) {
        const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), m_file);
        std::fputc('\n', m_file);
        // Flushing after each line means the file already holds every entry appended so far.
        std::fflush(m_file);
    }
    m_entries.push_back(std::move(entry));
}

QJsonArray RequestLog::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray out;
    for (const QJsonObject &e : m_entries)
        out.append(e);
    return out;
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the in-memory entries go; lines already written to the file and the sequence counter
    // stay.
    m_entries.clear();
}

bool parseFaultKind(const QString &text, FaultKind *kind)
{
    // Matching ignores case and surrounding space, so " HTTP500 " and "500" both give Http500. On
    // false, *kind is left untouched.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("reset"))
        *kind = FaultKind::Reset;
    else if (t == QLatin1String("http500") || t == QLatin1String("500"))
        *kind = FaultKind::Http500;
    else if (t == QLatin1String("garbage"))
        *kind = FaultKind::GarbageJson;
    else if (t == QLatin1String("empty"))
        *kind = FaultKind::EmptyBody;
    else if (t == QLatin1String("delay"))
        *kind = FaultKind::Delay;
    else if (t == QLatin1String("truncate"))
        *kind = FaultKind::Truncate;
    else if (t == QLatin1String("refuse"))
        *kind = FaultKind::Refuse;
    else if (t == QLatin1String("endless"))
        *kind = FaultKind::Endless;
    else if (t == QLatin1String("oversized"))
        *kind = FaultKind::Oversized;
    else if (t == QLatin1String("nopaging"))
        *kind = FaultKind::NoPaging;
    else
        return false;
    return true;
}

QString faultKindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Reset:
        return QStringLiteral("reset");
    case FaultKind::Http500:
        return QStringLiteral("http500");
    case FaultKind::GarbageJson:
        return QStringLiteral("garbage");
    case FaultKind::EmptyBody:
        return QStringLiteral("empty");
    case FaultKind::Delay:
        return QStringLiteral("delay");
    case FaultKind::Truncate:
        return QStringLiteral("truncate");
    case FaultKind::Refuse:
        return QStringLiteral("refuse");
    case FaultKind::Endless:
        return QStringLiteral("endless");
    case FaultKind::Oversized:
        return QStringLiteral("oversized");
    case FaultKind::NoPaging:
        return QStringLiteral("nopaging");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty name.
    return QString();
}

int FaultRules::add(const FaultRule &rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids start at 1 and rise with every add; clear() does not reset m_nextId, so an id is never
    // handed out twice. A from below 1 is raised to 1, so such a rule fires from the first match.
    Entry e {m_nextId++, rule};
    if (e.rule.from < 1)
        e.rule.from = 1;
    m_rules.push_back(e);
    return e.id;
}

void FaultRules::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

std::optional<FaultRule> FaultRules::match(const QString &method, const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<FaultRule> firing;
    for (Entry &e : m_rules) {
        // An empty pathSuffix matches every path.
        if (!path.endsWith(e.rule.pathSuffix))
            continue;
        if (!e.rule.method.isEmpty() && e.rule.method.compare(method, Qt::CaseInsensitive) != 0)
            continue;
        // seen rises for every matching rule, even when an earlier rule already fires for this
        // request, so the windows of later rules move on as well.
        const int n = ++e.seen;
        // With from 3 and count 2, the rule fires when seen is 3 and 4 but not at 5; with count 0
        // it fires at 3 and every match after.
        const bool inWindow
            = n >= e.rule.from && (e.rule.count <= 0 || n < e.rule.from + e.rule.count);
        // Only the first rule in insertion order fires, and only its fired counter rises.
        if (inWindow && !firing) {
            ++e.fired;
            firing = e.rule;
        }
    }
    return firing;
}

QJsonArray FaultRules::describe() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray out;
    for (const Entry &e : m_rules) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), e.id);
        o.insert(QStringLiteral("path"), e.rule.pathSuffix);
        o.insert(QStringLiteral("kind"), faultKindName(e.rule.kind));
        o.insert(QStringLiteral("from"), e.rule.from);
        o.insert(QStringLiteral("count"), e.rule.count);
        o.insert(QStringLiteral("delayMs"), e.rule.delayMs);
        o.insert(QStringLiteral("method"), e.rule.method);
        o.insert(QStringLiteral("seen"), e.seen);
        o.insert(QStringLiteral("fired"), e.fired);
        out.append(o);
    }
    return out;
}

} // namespace vzdev
