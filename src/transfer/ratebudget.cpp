#include "ratebudget.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace {

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

RateBudget::RateBudget(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(steadyMs))
{ }

void RateBudget::setLimit(qint64 bytesPerSecond)
{
    m_limit = bytesPerSecond > 0 ? bytesPerSecond : 0;
}

qint64 RateBudget::take(qint64 bytes)
{
    const qint64 rate = m_limit.load();
    if (rate <= 0 || bytes <= 0)
        return 0;

    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 now = m_clock();
    if (rate != m_rate) {
        // A new limit starts from an empty budget: neither a debt run up
        // under a tight limit nor a reserve saved under a loose one carries over.
        m_rate = rate;
        m_tokens = 0;
        m_last = now;
    }
    const double cap = double(rate); // one second's worth
    if (now > m_last) {
        m_tokens = std::min(cap, m_tokens + double(now - m_last) * double(rate) / 1000.0);
        m_last = now;
    }
    const double needed = std::min(double(bytes), cap);
    if (m_tokens >= needed) {
        m_tokens -= double(bytes);
        return 0;
    }
    const double waitMs = std::ceil((needed - m_tokens) * 1000.0 / double(rate));
    return qBound<qint64>(1, qint64(waitMs), maxWaitMs);
}

bool RateBudget::waitFor(qint64 bytes, const std::function<bool()> &stop)
{
    for (;;) {
        if (stop && stop())
            return false;
        const qint64 wait = take(bytes);
        if (wait == 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(wait));
    }
}
