/*
 * Builds the two request templates the backup posts with and attaches the session cookies. Both
 * templates end in applyTransportSettings, so a caller only adds the URL, the cookies and, for
 * blocks, the content type.
 */
#include "backuprequests.h"

#include "api/syncrequest.h"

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
    // The form content type matches the merge body, which is built as encoded key=value pairs.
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
