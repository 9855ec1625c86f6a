// What the client and its web view helper (vizozaz-webview) say to each
// other. The helper shows the online preview and the version history in a
// process of its own, so the client never loads the web engine. Requests go
// down the helper's standard input, events come back on its standard output,
// one JSON object per line; nothing travels on its command line.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>

namespace webview {

struct Request
{
    enum Kind { Preview, VersionDetails, Sample };
    Kind kind = Preview;
    QUrl url; // Preview: the checked address of the viewer page
    QString title; // Preview: the file's name
    QList<QUrl> frameOrigins; // Preview: origins frames inside the page may load
    QList<QNetworkCookie> cookies; // Preview: for the viewer's origin only
};

struct Event
{
    enum Kind { Shown, Loaded, Blocked, Refused, Sampled, Closed };
    Kind kind = Shown;
    bool ok = false; // Loaded
    QUrl url; // Blocked: without query and user info
    QImage image; // Sampled: what the window's web view shows
};

QByteArray encode(const Request &request);
std::optional<Request> decodeRequest(const QByteArray &line);
QByteArray encode(const Event &event);
std::optional<Event> decodeEvent(const QByteArray &line);

// True when `url` is an http or https address with a host: the only
// addresses a helper window loads in its main frame.
bool isWebAddress(const QUrl &url);
// Same scheme, host and port (the scheme's default when none is given).
bool sameOrigin(const QUrl &a, const QUrl &b);

} // namespace webview
