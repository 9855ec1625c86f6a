#include "backuprequests.h"

#include "api/syncrequest.h"

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QVariant>

QNetworkRequest createNetworkRequest()
{
    QNetworkRequest request;
    request.setRawHeader(
        "User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
    request.setRawHeader(
        "Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "zh-cn,zh;q=0.5");
    request.setRawHeader("Accept-Encoding", "deflate");
    request.setRawHeader("Accept-Charset", "utf-8;q=0.7,*;q=0.7");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    applyTransportSettings(request);
    return request;
}

QNetworkRequest blockUploadRequest()
{
    QNetworkRequest request;
    request.setRawHeader("Charsert", "UTF-8");
    request.setRawHeader("Connection", "keep-alive");
    applyTransportSettings(request);
    return request;
}

void setRequestCookies(QNetworkRequest &request, const QList<QNetworkCookie> &cookies)
{
    if (cookies.isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant());
    else
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
}

QByteArray multipartQuotedFileName(const QString &name)
{
    QByteArray out;
    const QByteArray utf8 = name.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

namespace {

QHttpPart textPart(const char *name, const QByteArray &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
        QVariant(QByteArray("form-data; name=\"") + name + '"'));
    part.setBody(value);
    return part;
}

} // namespace

QHttpMultiPart *blockMultiPart(const BlockPart &part, const QByteArray &bytes)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multi->append(textPart("excerptSize", QByteArray::number(part.size)));
    multi->append(textPart("excerptTotalNum", QByteArray::number(part.totalCount)));
    multi->append(textPart("excerptNO", QByteArray::number(part.number)));
    multi->append(textPart("md5", part.md5.toLatin1()));

    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
        QVariant(QByteArray("form-data; name=\"file\"; filename=\"")
            + multipartQuotedFileName(part.fileName) + '"'));
    file.setBody(bytes);
    multi->append(file);
    return multi;
}
