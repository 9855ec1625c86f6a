/*
 * Holds the process-wide transfer settings: an atomic count of blocks in flight and one lazily
 * created RateBudget per direction. It also turns setting texts and command-line rates into these
 * values. applyStoredSettings() feeds the account's three stored values through the same parsers,
 * so an empty or malformed value falls back to four blocks and a limit of 0.
 */
#include "transfertuning.h"

#include "ratebudget.h"
#include "store/userdbsession.h"

#include <atomic>

namespace TransferTuning {

namespace {

std::atomic_int g_blocks {defaultBlocksInFlight};
constexpr qint64 kib = 1024;
constexpr qint64 maxLimitKib = qint64(1) << 40; // far above any link

} // namespace

int blocksInFlight()
{
    return g_blocks.load();
}

void setBlocksInFlight(int blocks)
{
    // Clamped, not rejected: 12 becomes 8 and 0 becomes 1.
    g_blocks = qBound(minBlocksInFlight, blocks, maxBlocksInFlight);
}

RateBudget &uploadBudget()
{
    static RateBudget budget;
    return budget;
}

RateBudget &downloadBudget()
{
    static RateBudget budget;
    return budget;
}

int blocksFromSetting(const QString &text)
{
    bool ok = false;
    const int blocks = text.trimmed().toInt(&ok);
    // Unlike setBlocksInFlight(), an out-of-range text gives the default, so "12" yields 4, not 8.
    return ok && blocks >= minBlocksInFlight && blocks <= maxBlocksInFlight
        ? blocks
        : defaultBlocksInFlight;
}

qint64 limitKibFromSetting(const QString &text)
{
    bool ok = false;
    const qint64 limit = text.trimmed().toLongLong(&ok);
    // Zero, negative, empty, non-numeric or oversized text all give 0.
    return ok && limit > 0 && limit <= maxLimitKib ? limit : 0;
}

bool parseRate(const QString &text, qint64 *bytesPerSecond)
{
    QString number = text.trimmed();
    double unit = double(kib);
    if (number.endsWith(QLatin1Char('K'), Qt::CaseInsensitive)) {
        number.chop(1);
    } else if (number.endsWith(QLatin1Char('M'), Qt::CaseInsensitive)) {
        number.chop(1);
        unit = double(kib * kib);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // !(value >= 0) also rejects NaN, and the isEmpty() check rejects a bare "K" or "M". For
    // "1.5M": 1.5 × 1048576 + 0.5 truncates to 1572864 bytes per second.
    if (!ok || number.isEmpty() || !(value >= 0) || value > double(maxLimitKib))
        return false;
    *bytesPerSecond = qint64(value * unit + 0.5);
    return true;
}

void applyStoredSettings()
{
    UserDbSession *db = UserDbSession::getInstance();
    QString blocks;
    QString up;
    QString down;
    db->GetSettingsTable(blocksKey, blocks);
    db->GetSettingsTable(uploadLimitKey, up);
    db->GetSettingsTable(downloadLimitKey, down);
    setBlocksInFlight(blocksFromSetting(blocks));
    // Settings are stored in KiB/s and converted to bytes here; the largest accepted value, 2^40
    // KiB, is 2^50 bytes and fits in qint64.
    uploadBudget().setLimit(limitKibFromSetting(up) * kib);
    downloadBudget().setLimit(limitKibFromSetting(down) * kib);
}

} // namespace TransferTuning
