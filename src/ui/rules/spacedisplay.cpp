/*
 * Turns the server's capacity map into a "used/total" text and a whole-number percent. Each byte
 * count is read leniently, as an integer or as a double. The total is initial plus approved
 * capacity, capped at the quint64 maximum.
 */
#include "rules/spacedisplay.h"

#include "api/filepresentation.h"

#include <cmath>
#include <limits>

quint64 byteCountValue(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const quint64 exact = text.toULongLong(&ok);
    // Integer text is taken as it is, so large counts keep full precision without passing through
    // a double.
    if (ok)
        return exact;
    // A number the server sent as a JSON double ("1.073741824E10", "12.0").
    const double number = text.toDouble(&ok);
    // NaN, infinities, zero, negatives and unreadable text all count as 0 bytes.
    if (!ok || !(number > 0) || !std::isfinite(number))
        return 0;
    if (number >= 18446744073709551615.0)
        return std::numeric_limits<quint64>::max();
    return quint64(std::llround(number));
}

SpaceDisplay spaceDisplay(const QVariantMap &capacity)
{
    const quint64 used = byteCountValue(capacity.value(QStringLiteral("raiUsedCy")));
    const quint64 initial = byteCountValue(capacity.value(QStringLiteral("raiInitCy")));
    const quint64 approved = byteCountValue(capacity.value(QStringLiteral("raiApprovedCy")));
    // The addition saturates instead of wrapping around past the quint64 maximum.
    const quint64 total = initial > std::numeric_limits<quint64>::max() - approved
        ? std::numeric_limits<quint64>::max()
        : initial + approved;

    SpaceDisplay display;
    display.text = QStringLiteral("%1/%2").arg(getShowSizeWithFileSize(QString::number(used)),
        getShowSizeWithFileSize(QString::number(total)));
    if (total > 0) {
        // Example: 5 GiB used of 20 GiB gives 25. The fraction is dropped, use above the total
        // shows 100, and a zero total leaves the default percent.
        const long double share = (long double)used * 100.0L / (long double)total;
        display.percent = int(qBound<long double>(0.0L, share, 100.0L));
    }
    return display;
}
