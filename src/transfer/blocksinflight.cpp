#include "blocksinflight.h"

#include "backgroundmd5.h"
#include "ratebudget.h"
#include "transfercodes.h"
#include "transferfailure.h"
#include "transferlog.h"

#include "api/blockposter.h"
#include "api/blockuploadbody.h"
#include "api/syncrequest.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cerrno>

using namespace TransferCodes;

namespace {

// Ends every request still open, unheard by `receiver`.
template<typename Open>
void abortOpen(const QHash<QNetworkReply *, Open> &open, QObject *receiver)
{
    for (QNetworkReply *reply : open.keys()) {
        reply->disconnect(receiver);
        reply->abort();
        reply->deleteLater();
    }
}

// Takes `bytes` from the rate budget (none: no limit). When the budget
// asks for a wait first, `retry` runs after it and the answer is true.
bool heldBack(RateBudget *budget, qint64 bytes, QObject *context, std::function<void()> retry)
{
    const qint64 wait = budget ? budget->take(bytes) : 0;
    if (wait <= 0)
        return false;
    QTimer::singleShot(int(wait), context, std::move(retry));
    return true;
}

QString replyMessage(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("msg")).toString();
}

} // namespace

// --- uploads ----------------------------------------------------------------

BlockUploader::BlockUploader(const Job &job)
    : m_job(job)
{
    m_job.inFlight = qMax(1, m_job.inFlight);
}

BlockUploader::~BlockUploader() = default;

BlockUploader::Outcome BlockUploader::run()
{
    m_total = blockCount(m_job.filesize);
    m_next = qMax<qint64>(1, m_job.firstBlock);
    m_contiguous = m_next - 1;
    m_confirmedBytes = qMin(m_job.filesize, m_contiguous * blockSize);
    m_file = std::make_unique<QFile>(m_job.localPath);
    if (!m_file->open(QIODevice::ReadOnly))
        return Outcome::LocalFailed;
    m_poster = std::make_unique<BlockPoster>();

    QEventLoop loop;
    m_loop = &loop;
    fill();
    if (m_poster->open() > 0 || m_waiting)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_loop = nullptr;
    return m_outcome;
}

void BlockUploader::endWith(Outcome outcome)
{
    // The first failure names the outcome; a failure also outranks a stop.
    if (!m_ending || (m_outcome == Outcome::Stopped && outcome != Outcome::Stopped))
        m_outcome = outcome;
    m_ending = true;
}

void BlockUploader::fill()
{
    m_waiting = false;
    // Never more than inFlight blocks past the last one of the confirmed
    // run from block 1: a resume, which sends again from the first block
    // the server lacks, repeats at most inFlight - 1 confirmed blocks.
    while (!m_ending && m_next <= m_total && m_poster->open() < m_job.inFlight
        && m_next <= m_contiguous + m_job.inFlight) {
        if (m_job.stop && *m_job.stop) {
            endWith(Outcome::Stopped);
            break;
        }
        if (heldBack(m_job.budget, blockLength(m_job.filesize, m_next), this, [this] { fill(); })) {
            m_waiting = true;
            return;
        }
        Post post;
        if (m_prepared == m_next)
            std::swap(post, m_preparedPost);
        else if (!prepare(m_next, post)) {
            qCWarning(lcTransfer) << "local file shrank during the upload";
            endWith(Outcome::LocalFailed);
            break;
        }
        m_prepared = 0;
        QNetworkRequest request = m_job.request;
        request.setHeader(QNetworkRequest::ContentTypeHeader, post.contentType);
        if (m_poster->open() > 0)
            m_outOfOrder = true;
        // Its answer is a short JSON object.
        m_poster->post(request, std::move(post.body), kMaxReplyBytes,
            [this, n = m_next](const BlockPoster::Answer &answer) { onAnswered(n, answer); });
        ++m_next;
    }
    // The next block is read and dressed while the ones sent travel, so the
    // answer that frees its turn finds it ready. A read that fails here is
    // tried again, and reported, when the block's turn comes.
    if (!m_ending && !m_waiting && m_next <= m_total && m_prepared != m_next)
        m_prepared = prepare(m_next, m_preparedPost) ? m_next : 0;
    finishIfIdle();
}

bool BlockUploader::prepare(qint64 n, Post &post)
{
    // The block is read straight into the body, between its form-data
    // head and tail.
    const qint64 length = blockLength(m_job.filesize, n);
    const BlockUploadFrame frame
        = blockUploadFrame({length, m_total, n, m_job.md5, m_job.fileName});
    const size_t head = size_t(frame.head.size());
    std::string body;
    body.reserve(head + size_t(length) + size_t(frame.tail.size()));
    body.append(frame.head.constData(), head);
    body.resize(head + size_t(length));
    if (!m_file->seek(blockOffset(n)) || m_file->read(&body[head], length) != length)
        return false;
    body.append(frame.tail.constData(), size_t(frame.tail.size()));
    post.contentType = frame.contentType;
    post.body = std::move(body);
    return true;
}

void BlockUploader::onAnswered(qint64 n, const BlockPoster::Answer &answer)
{
    QJsonObject json;
    const QNetworkReply::NetworkError error = answer.error;
    if (error != QNetworkReply::NoError || !parseJsonObject(answer.body, json)) {
        // A failure to retry, not a refusal: the next run asks which blocks
        // the server has and sends the rest.
        qCDebug(lcTransfer) << "block" << n << "reply unusable, network error" << error;
        if (m_failure == StatusOk)
            m_failure = error != QNetworkReply::NoError && !answer.tooLong
                ? TransferFailure::ofFailedRequest(answer.httpStatus)
                : int(StatusServerError);
        endWith(Outcome::NetworkFailed);
    } else if (replyMessage(json) != QStringLiteral("上传成功")) {
        qCDebug(lcTransfer) << "block" << n << "refused:" << replyMessage(json);
        if (!m_refusedBlock)
            m_refusedBlock = n;
        endWith(Outcome::Refused);
    } else {
        m_answered.insert(n, true);
        while (m_answered.remove(m_contiguous + 1))
            ++m_contiguous;
        m_confirmedBytes += blockLength(m_job.filesize, n);
        m_anyConfirmed = true;
        if (m_job.confirmed)
            m_job.confirmed(m_confirmedBytes);
    }
    if (!m_ending && !m_waiting)
        fill();
    else
        finishIfIdle();
}

void BlockUploader::finishIfIdle()
{
    if (m_poster->open() == 0 && !m_waiting && m_loop)
        m_loop->quit();
}

// --- downloads --------------------------------------------------------------

BlockDownloader::BlockDownloader(const Job &job)
    : m_job(job)
{
    m_job.inFlight = qMax(1, m_job.inFlight);
}

BlockDownloader::~BlockDownloader()
{
    abortOpen(m_open, this);
    if (m_job.hash)
        m_job.hash->wait(); // before the last block handed to it goes
}

BlockDownloader::Outcome BlockDownloader::run()
{
    m_total = blockCount(m_job.filesize);
    m_next = qMax<qint64>(1, m_job.firstBlock);
    m_hashedUpTo = m_next - 1;
    m_fetchedBytes = qMin(m_job.filesize, m_hashedUpTo * blockSize);

    QEventLoop loop;
    m_loop = &loop;
    fill();
    if (!m_open.isEmpty() || m_waiting)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_loop = nullptr;
    if (m_job.hash)
        m_job.hash->wait();
    if (m_failed)
        return Outcome::Failed;
    return m_hashedUpTo < m_total ? Outcome::Stopped : Outcome::Done;
}

void BlockDownloader::fill()
{
    m_waiting = false;
    // Never more than inFlight blocks past the first one the MD5 still
    // waits for: fetched-but-held plus requested stays within inFlight.
    while (!m_ending && m_next <= m_total && m_open.size() < m_job.inFlight
        && m_next <= m_hashedUpTo + m_job.inFlight) {
        if (m_job.stop && *m_job.stop) {
            m_ending = true;
            break;
        }
        const qint64 length = blockLength(m_job.filesize, m_next);
        if (heldBack(m_job.budget, length, this, [this] { fill(); })) {
            m_waiting = true;
            return;
        }
        errno = 0;
        std::unique_ptr<QFile> file = m_job.openBlock(m_next);
        if (!file) {
            const int error = errno;
            qCWarning(lcTransfer) << "cannot write block file" << m_next;
            if (m_failure == StatusOk)
                m_failure = TransferFailure::ofLocalWrite(error, m_job.blockDir, length);
            m_failed = true;
            m_ending = true;
            break;
        }
        QNetworkReply *reply = m_job.manager->get(m_job.request(m_next));
        // A reply longer than the block asked for is cut off, not buffered.
        ReplyBodyLimit limit(reply, length);
        connect(reply, &QNetworkReply::finished, this, [this, reply]() { onFinished(reply); });
        m_open.insert(reply, Open {m_next, std::shared_ptr<QFile>(std::move(file)), limit});
        ++m_next;
    }
    finishIfIdle();
}

void BlockDownloader::onFinished(QNetworkReply *reply)
{
    Open open = m_open.take(reply);
    const qint64 length = blockLength(m_job.filesize, open.number);
    QByteArray body = open.limit.takeBody();
    const QNetworkReply::NetworkError error = open.limit.error();
    if (error != QNetworkReply::NoError)
        body.clear();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt may end without an error a reply whose connection closed before
    // the announced length: a network failure, not a wrong answer.
    bool announced = false;
    const qint64 announcedLength
        = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    const bool cutShort
        = error == QNetworkReply::NoError && announced && body.size() < announcedLength;
    reply->deleteLater();

    const bool received = error == QNetworkReply::NoError && body.size() == length;
    errno = 0;
    const bool wrote = received && open.file->write(body) == length;
    const int writeError = errno;
    if (wrote) {
        open.file->close();
        m_ready.insert(open.number, body);
        m_fetchedBytes += length;
        hashReady();
        if (m_job.fetched)
            m_job.fetched(m_fetchedBytes);
    } else {
        // Left empty, so the next attempt fetches this block again.
        qCDebug(lcTransfer) << "block" << open.number << "failed, network error" << error << "bytes"
                            << body.size() << "of" << length;
        if (m_failure == StatusOk) {
            if (error != QNetworkReply::NoError && !open.limit.exceeded())
                m_failure = TransferFailure::ofFailedRequest(httpStatus);
            else if (cutShort)
                m_failure = StatusNetworkFailed;
            else if (!received)
                m_failure = StatusServerError; // not the block asked for
            else
                m_failure = TransferFailure::ofLocalWrite(
                    writeError, QFileInfo(open.file->fileName()).absolutePath(), length);
        }
        open.file->resize(0);
        open.file->close();
        m_failed = true;
        m_ending = true;
    }
    if (!m_ending && !m_waiting)
        fill();
    else
        finishIfIdle();
}

void BlockDownloader::hashReady()
{
    for (auto it = m_ready.find(m_hashedUpTo + 1); it != m_ready.end();
         it = m_ready.find(m_hashedUpTo + 1)) {
        const QByteArray block = it.value();
        m_ready.erase(it);
        if (m_job.hash) {
            // add() returns once the previous block is hashed: only then may
            // it go.
            m_job.hash->add(block.constData(), block.size());
            m_hashing = block;
        }
        ++m_hashedUpTo;
    }
}

void BlockDownloader::finishIfIdle()
{
    if (m_open.isEmpty() && !m_waiting && m_loop)
        m_loop->quit();
}
