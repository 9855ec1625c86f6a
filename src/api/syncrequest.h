// The one place that knows how a request to the drive server is dressed and
// awaited: standard headers, TLS trust, the stall timeout, and the synchronous
// wait in a local event loop that lets timers and painting run but not user
// input. Every operation, on whatever thread, goes through here.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

class QNetworkAccessManager;

// Longest reply body taken from the server (a listing of many thousand
// entries is well below it). A reply that announces or delivers more is cut
// off and counts as a server error, so no server can make the client hold
// more than this in memory.
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

struct SyncReply
{
    // False on a network error, an HTTP error status, a stalled transfer that
    // hit the timeout, a reply that was aborted, or one too long.
    bool ok = false;
    // A body longer than allowed reports UnknownServerError.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;
    bool tooLong = false; // cut off: the body was longer than allowed
    QByteArray body;
};

// Takes a reply's body off it as the bytes arrive and aborts the reply as
// soon as it announces (Content-Length) or delivers more than `maxBytes`.
// Qt then buffers only a small window of the body, whatever the server
// sends. Attach it right after sending; it may outlive the reply.
class ReplyBodyLimit
{
public:
    ReplyBodyLimit(); // watches nothing
    ReplyBodyLimit(QNetworkReply *reply, qint64 maxBytes);
    // True once the reply was cut off for its length.
    bool exceeded() const;
    // The body received so far, including what the reply still holds.
    QByteArray takeBody();
    // How the finished reply ended: its own error, or UnknownServerError
    // (the server's fault) once it was cut off.
    QNetworkReply::NetworkError error() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A request with the standard headers of every operation (in their fixed
// order), the TLS settings and the stall timeout; the URL is left empty.
QNetworkRequest standardNetworkRequest();

// TLS (system trust store plus the deployment's extra CA file, secure protocol
// versions only) and the stall timeout, applied to any request.
void applyTransportSettings(QNetworkRequest &request);

// Waits for `reply` to finish in a local event loop that excludes user input,
// reads its body (at most `maxBytes`: a longer one fails, see
// ReplyBodyLimit) and schedules the reply for deletion.
SyncReply waitForReply(QNetworkReply *reply, qint64 maxBytes = kMaxReplyBytes);

// Convenience wrappers: send and wait.
SyncReply syncGet(QNetworkAccessManager *manager, const QNetworkRequest &request,
    qint64 maxBytes = kMaxReplyBytes);
SyncReply syncPost(QNetworkAccessManager *manager, const QNetworkRequest &request,
    const QByteArray &body, qint64 maxBytes = kMaxReplyBytes);

// Parses a reply body as a JSON object: the bytes up to the first NUL, as
// UTF-8. Fails on an empty body (after trimming white space when `trim` is
// set), on a parse error, and when the top level is not an object.
bool parseJsonObject(const QByteArray &body, QJsonObject &out, bool trim = true);
