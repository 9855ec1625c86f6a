// The one place that knows how a request to the drive server is dressed and
// awaited: standard headers, TLS trust, the stall timeout, and the synchronous
// wait in a local event loop that lets timers and painting run but not user
// input. Every operation, on whatever thread, goes through here.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

class QNetworkAccessManager;

struct SyncReply
{
    // False on a network error, an HTTP error status, a stalled transfer that
    // hit the timeout, or a reply that was aborted.
    bool ok = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;
    QByteArray body;
};

// A request with the standard headers of every operation (in their fixed
// order), the TLS settings and the stall timeout; the URL is left empty.
QNetworkRequest standardNetworkRequest();

// TLS (system trust store plus the deployment's extra CA file, secure protocol
// versions only) and the stall timeout, applied to any request.
void applyTransportSettings(QNetworkRequest &request);

// Waits for `reply` to finish in a local event loop that excludes user input,
// reads its body and schedules the reply for deletion.
SyncReply waitForReply(QNetworkReply *reply);

// Convenience wrappers: send and wait.
SyncReply syncGet(QNetworkAccessManager *manager, const QNetworkRequest &request);
SyncReply syncPost(
    QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &body);

// Parses a reply body as a JSON object: the bytes up to the first NUL, as
// UTF-8. Fails on an empty body (after trimming white space when `trim` is
// set), on a parse error, and when the top level is not an object.
bool parseJsonObject(const QByteArray &body, QJsonObject &out, bool trim = true);
