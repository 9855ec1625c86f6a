// A transfer rate limit shared by every request of one direction: a token
// budget that refills at the limit's rate. Any thread may ask it; a caller
// that must wait is told how long and asks again after that time, so a
// change of the limit reaches every waiting transfer within a fraction of a
// second. Without a limit nothing is counted and nothing waits.
//
// A request is let through once the budget holds its size or one second's
// worth of the limit, whichever is smaller, and its whole size is then taken
// (the budget may go below zero). So the long-run rate is the limit even for
// blocks larger than a second's worth, and a budget left idle lets at most
// one second's worth through at once.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>

class RateBudget
{
public:
    // Milliseconds of a monotonic clock. Tests inject their own.
    using Clock = std::function<qint64()>;

    static constexpr qint64 maxWaitMs = 250;

    explicit RateBudget(Clock clock = Clock());

    // Bytes per second; 0 (or less) is no limit. The budget starts empty
    // again at a new limit.
    void setLimit(qint64 bytesPerSecond);
    qint64 limit() const { return m_limit.load(); }

    // Asks to move `bytes` now. 0: go ahead (the bytes are taken from the
    // budget). Otherwise the milliseconds to wait before asking again, at
    // most maxWaitMs.
    qint64 take(qint64 bytes);

    // Blocks the calling thread until take() lets `bytes` through; gives up
    // (returning false) as soon as `stop` returns true.
    bool waitFor(qint64 bytes, const std::function<bool()> &stop);

private:
    Clock m_clock;
    std::atomic<qint64> m_limit {0};
    std::mutex m_mutex;
    // Guarded by m_mutex.
    double m_tokens = 0;
    qint64 m_last = 0;
    qint64 m_rate = 0; // the limit the tokens were counted for
};
