// Test switches over HTTP, for tests that run the server as a separate
// process: read and clear the request log, add and clear fault rules.
#include "jsonreply.h"
#include "routes.h"

namespace vzdev {

namespace {

void requests(Call &call)
{
    // An empty or absent "path" field returns the whole log. Otherwise only entries whose "path"
    // ends with the suffix are kept.
    const QString suffix = call.field(QStringLiteral("path"));
    QJsonArray out;
    for (const QJsonValue &v : call.ctx.log.entries()) {
        if (suffix.isEmpty()
            || v.toObject().value(QStringLiteral("path")).toString().endsWith(suffix))
            out.append(v);
    }
    // The total is the number of entries after filtering, not the size of the whole log.
    call.ok(out, out.size());
}

void clearRequests(Call &call)
{
    call.ctx.log.clear();
    call.ok(QJsonValue::Null);
}

void addFault(Call &call)
{
    FaultRule rule;
    rule.pathSuffix = call.field(QStringLiteral("path"));
    rule.method = call.field(QStringLiteral("method"));
    qint64 n = 0;
    // Only path and a kind that parseFaultKind accepts are required. When from, count or delayMs
    // is absent, the rule keeps FaultRule's own default for that field.
    if (rule.pathSuffix.isEmpty()
        || !parseFaultKind(call.field(QStringLiteral("kind")), &rule.kind)) {
        call.fail(QStringLiteral(
            "path and kind (reset, http500, garbage, empty, delay, truncate) are required"));
        return;
    }
    if (call.has(QStringLiteral("from"))) {
        if (!parseInteger(call.field(QStringLiteral("from")), &n) || n < 1) {
            call.fail(QStringLiteral("from must be at least 1"));
            return;
        }
        // The cap keeps the cast to int in range, so from=5000000 is stored as 1000000.
        rule.from = static_cast<int>(std::min<qint64>(n, 1000000));
    }
    if (call.has(QStringLiteral("count"))) {
        if (!parseInteger(call.field(QStringLiteral("count")), &n)) {
            call.fail(QStringLiteral("count must be a whole number"));
            return;
        }
        // Count is clamped into [-1, 1000000]. Any negative value, such as -7, becomes -1, and 3
        // stays 3.
        rule.count = static_cast<int>(std::max<qint64>(std::min<qint64>(n, 1000000), -1));
    }
    if (call.has(QStringLiteral("delayMs"))) {
        if (!parseInteger(call.field(QStringLiteral("delayMs")), &n) || n < 0) {
            call.fail(QStringLiteral("delayMs must be at least 0"));
            return;
        }
        // The delay is capped at two minutes, so delayMs=500000 becomes 120000.
        rule.delayMs = static_cast<int>(std::min<qint64>(n, 120000));
    }
    QJsonObject data;
    // The reply carries the id that the fault list assigned, under "id".
    data.insert(QStringLiteral("id"), call.ctx.faults.add(rule));
    call.ok(data);
}

void listFaults(Call &call)
{
    const QJsonArray rules = call.ctx.faults.describe();
    call.ok(rules, rules.size());
}

void clearFaults(Call &call)
{
    call.ctx.faults.clear();
    call.ok(QJsonValue::Null);
}

} // namespace

void addTestRoutes(Router &router)
{
    // All five test routes share one option set: Public access and no required keys. Their paths
    // contain no dots, so they need no escaping.
    const RouteOptions internal {Access::Public, {}, false, true};
    router.add(kBase + "/test/requests", internal, requests);
    router.add(kBase + "/test/requests/clear", internal, clearRequests);
    router.add(kBase + "/test/faults", internal, listFaults);
    router.add(kBase + "/test/faults/add", internal, addFault);
    router.add(kBase + "/test/faults/clear", internal, clearFaults);
}

} // namespace vzdev
