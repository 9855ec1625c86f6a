/*
 * Runs a one-slot handoff to a helper thread. add() waits for the slot to empty, fills it and
 * signals. loop() hashes the block, then clears the pending flag and wakes every waiter. The
 * destructor sets m_stop so that loop() returns once nothing is pending.
 */
#include "backgroundmd5.h"

BackgroundMd5::BackgroundMd5()
    : m_thread([this] { loop(); })
{ }

BackgroundMd5::~BackgroundMd5()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundMd5::waitIdle(std::unique_lock<std::mutex> &lock)
{
    m_changed.wait(lock, [this] { return !m_pending; });
}

void BackgroundMd5::add(const char *data, qint64 length)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        waitIdle(lock);
        m_data = data;
        m_length = length;
        m_pending = true;
    }
    m_changed.notify_all();
}

void BackgroundMd5::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitIdle(lock);
}

QString BackgroundMd5::result()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitIdle(lock);
    return QString::fromLatin1(m_hash.result().toHex());
}

void BackgroundMd5::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stop; });
        if (m_pending) {
            const char *data = m_data;
            const qint64 length = m_length;
            // Hashing runs unlocked, but m_pending stays true, so no caller replaces the block or
            // reads m_hash meanwhile.
            lock.unlock();
            m_hash.addData(data, int(length));
            lock.lock();
            m_pending = false;
            m_changed.notify_all();
            continue;
        }
        return; // stop requested with nothing left to hash
    }
}
