// How the backup's own upload requests are dressed. They differ from the
// transfer worker's on purpose: blocks go without an "Accept" header, and the
// merge carries browser-like headers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QString>

class QHttpMultiPart;

// Browser-like headers (plus the TLS settings and stall timeout) for the merge.
QNetworkRequest createNetworkRequest();

// Headers of a block post: "Charsert" and "Connection" only.
QNetworkRequest blockUploadRequest();

// Puts the session cookies on a request (or none when the list is empty).
void setRequestCookies(QNetworkRequest &request, const QList<QNetworkCookie> &cookies);

// The file name as it may stand between the quotes of a Content-Disposition
// header: '"', CR and LF are percent-escaped the way browsers do it, so a
// local name can neither end the quoted string nor start a new header.
QByteArray multipartQuotedFileName(const QString &name);

struct BlockPart
{
    qint64 size = 0; // this block's bytes
    qint64 totalCount = 0; // blocks of the file
    qint64 number = 0; // from 1
    QString md5; // the whole file's MD5
    QString fileName; // full local name, extension included
};

// The five form-data parts of a block post, in the order the server reads
// them: "excerptSize", "excerptTotalNum", "excerptNO", "md5", "file".
// The caller owns the result.
QHttpMultiPart *blockMultiPart(const BlockPart &part, const QByteArray &bytes);
