// The block phase of one transfer with several blocks of the file in flight
// at once. Each request is the same one the sequential loop sends; only the
// number of open requests changes (1 is the sequential loop itself). Both
// classes run on the worker's thread, in a local event loop of their own,
// and hold no more than the blocks in flight in memory. Downloads go through
// the worker's network access manager; uploads through a BlockPoster, whose
// connections take a block in a few socket writes.
#pragma once

#include "api/blockposter.h"
#include "api/syncrequest.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class BackgroundMd5;
class QEventLoop;
class QFile;
class QNetworkAccessManager;
class RateBudget;

// Posts blocks first..last of a file, up to `inFlight` at once, in
// increasing order, and none more than `inFlight` blocks past the first one
// not yet confirmed. Once a block is refused or a request fails, or the stop
// flag is seen, nothing more is posted; run() returns when the blocks in
// flight have answered.
class BlockUploader : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Done, // every block confirmed
        Stopped, // the stop flag was set
        Refused, // the server answered a block with something other than success
        NetworkFailed, // a request failed or its answer was unreadable
        LocalFailed, // the local file could not be read in full
    };

    struct Job
    {
        QNetworkRequest request; // URL and headers of a block post
        QString localPath;
        qint64 filesize = 0;
        QString md5; // of the whole file
        QString fileName; // the uploaded part's file name
        qint64 firstBlock = 1;
        int inFlight = 1;
        const std::atomic_bool *stop = nullptr;
        RateBudget *budget = nullptr; // null: no limit
        // Called after each confirmation with the bytes confirmed so far
        // (the blocks before firstBlock counted as confirmed).
        std::function<void(qint64)> confirmed;
    };

    explicit BlockUploader(const Job &job);
    ~BlockUploader() override;

    Outcome run();

    // Blocks 1..n all confirmed (those before firstBlock counted).
    qint64 contiguousBlocks() const { return m_contiguous; }
    qint64 confirmedBytes() const { return m_confirmedBytes; }
    qint64 refusedBlock() const { return m_refusedBlock; }
    // Whether some block was posted while an earlier one was unanswered, so
    // the server may have received them out of order.
    bool sentOutOfOrder() const { return m_outOfOrder; }
    // Whether a block was confirmed during this run.
    bool anyConfirmed() const { return m_anyConfirmed; }
    // What the first failed request was (TransferCodes::Status): network,
    // server error or an unreadable reply; StatusOk for none.
    int failureStatus() const { return m_failure; }

private:
    void fill();
    struct Post
    {
        QByteArray contentType;
        std::string body;
    };
    bool prepare(qint64 n, Post &post);
    void onAnswered(qint64 n, const BlockPoster::Answer &answer);
    void endWith(Outcome outcome);
    void finishIfIdle();

    Job m_job;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<BlockPoster> m_poster;
    qint64 m_prepared = 0; // the block whose post is ready, 0 for none
    Post m_preparedPost;
    QEventLoop *m_loop = nullptr;
    QMap<qint64, bool> m_answered; // confirmed blocks above m_contiguous
    qint64 m_total = 0;
    qint64 m_next = 0;
    qint64 m_contiguous = 0;
    qint64 m_confirmedBytes = 0;
    qint64 m_refusedBlock = 0;
    bool m_outOfOrder = false;
    bool m_anyConfirmed = false;
    bool m_ending = false; // no more posts
    bool m_waiting = false; // a budget retry is scheduled
    Outcome m_outcome = Outcome::Done;
    int m_failure = 0;
};

// Fetches blocks first..last of a server file with ranged requests, up to
// `inFlight` at once, each into its own block file. Every block reaches the
// MD5 in file order: a block that arrives before an earlier one is held
// until that one is in, and no block is requested more than `inFlight`
// blocks ahead of the first one not yet in, so at most `inFlight` blocks
// are held or on their way. A failed block is left as an empty block file.
class BlockDownloader : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Done, Stopped, Failed };

    struct Job
    {
        QNetworkAccessManager *manager = nullptr;
        // The request of block n (offset and length already in its URL).
        std::function<QNetworkRequest(qint64 n)> request;
        // Opens block file n for writing, truncated; null (errno set) when
        // it cannot.
        std::function<std::unique_ptr<QFile>(qint64 n)> openBlock;
        QString blockDir; // where the block files go: asked for free space
        qint64 filesize = 0;
        qint64 firstBlock = 1;
        int inFlight = 1;
        const std::atomic_bool *stop = nullptr;
        RateBudget *budget = nullptr;
        BackgroundMd5 *hash = nullptr; // fed every block in order
        // Called after each block is on disk with the bytes fetched so far
        // (the blocks before firstBlock counted).
        std::function<void(qint64)> fetched;
    };

    explicit BlockDownloader(const Job &job);
    ~BlockDownloader() override;

    Outcome run();
    // Blocks 1..n complete on disk and hashed.
    qint64 contiguousBlocks() const { return m_hashedUpTo; }
    // What the first failed block was (TransferCodes::Status): network,
    // server error, a reply of the wrong length, a full disk, a block file
    // that could not be opened.
    int failureStatus() const { return m_failure; }

private:
    struct Open
    {
        qint64 number = 0;
        std::shared_ptr<QFile> file;
        ReplyBodyLimit limit; // no more than the block's length is taken
    };

    void fill();
    void onFinished(QNetworkReply *reply);
    void hashReady();
    void finishIfIdle();

    Job m_job;
    QEventLoop *m_loop = nullptr;
    QHash<QNetworkReply *, Open> m_open;
    QMap<qint64, QByteArray> m_ready; // fetched, waiting for their turn in the MD5
    QByteArray m_hashing; // the block the hash helper may still be reading
    qint64 m_total = 0;
    qint64 m_next = 0;
    qint64 m_hashedUpTo = 0;
    qint64 m_fetchedBytes = 0;
    bool m_ending = false;
    bool m_waiting = false;
    bool m_failed = false;
    int m_failure = 0;
};
