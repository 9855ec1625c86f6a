// An MD5 computed on a helper thread, block by block in order, while the
// caller goes on with other work: the download hashes each block it has
// fetched while it fetches the next, on two cores instead of one.
//
// The caller owns the bytes: a block handed to add() must stay unchanged
// until the next add() or result() returns. Two alternating buffers are
// enough for that.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class BackgroundMd5
{
public:
    BackgroundMd5();
    ~BackgroundMd5();
    BackgroundMd5(const BackgroundMd5 &) = delete;
    BackgroundMd5 &operator=(const BackgroundMd5 &) = delete;

    // Waits until the previous block is hashed, then hands this one over.
    void add(const char *data, qint64 length);
    // Waits until every block handed over is hashed: the caller may then
    // reuse or free them.
    void wait();
    // Waits for the last block; the digest as lower-case hex.
    QString result();

private:
    void loop();
    void waitIdle(std::unique_lock<std::mutex> &lock);

    // Fed by the helper outside the lock while a block is pending; read by
    // result() only once nothing is pending.
    QCryptographicHash m_hash {QCryptographicHash::Md5};
    // Guarded by m_mutex: the block waiting to be hashed and the stop request.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const char *m_data = nullptr;
    qint64 m_length = 0;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread; // started last, after every member it uses
};
