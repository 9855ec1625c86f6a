// How the backup's own upload requests are dressed. They differ from the
// transfer worker's on purpose: blocks go without an "Accept" header, and the
// merge carries browser-like headers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QString>

// Browser-like headers (plus the TLS settings and stall timeout) for the merge.
QNetworkRequest createNetworkRequest();

// Headers of a block post: "Charsert" and "Connection" only.
QNetworkRequest blockUploadRequest();

// Puts the session cookies on a request (or none when the list is empty).
void setRequestCookies(QNetworkRequest &request, const QList<QNetworkCookie> &cookies);
