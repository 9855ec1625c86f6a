/*
 * Turns requests and events into single-line JSON objects and back. Each kind travels as a name
 * looked up by position in kKinds or kEvents, so the order of those arrays must match the Kind
 * enums in the header. Decoding gives no value for a line that is not a JSON object or names an
 * unknown kind; missing fields take defaults, and only a preview request is checked further, by
 * refusing a page address that is not a web address and dropping such frame origins.
 */
#include "webviewprotocol.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace webview {

namespace {

// Index i is the name of Kind value i in both directions: encode reads kKinds[kind], decode turns
// the found index back into the enum.
const char *const kKinds[] = {"preview", "version", "sample"};
const char *const kEvents[] = {"shown", "loaded", "blocked", "refused", "sampled", "closed"};

// Exact, case-sensitive match; -1 for an unknown or empty name, which both decoders refuse.
template <size_t N>
int indexOf(const char *const (&names)[N], const QString &name)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return int(i);
    }
    return -1;
}

QByteArray line(const QJsonObject &object)
{
    // Compact JSON holds no newline of its own, so the appended '\n' ends the one line the reader
    // splits on.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> parse(const QByteArray &line)
{
    QJsonParseError error {};
    // trimmed() drops the line's newline and surrounding whitespace; a JSON array or scalar fails
    // the object check and gives no value.
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

bool isWebAddress(const QUrl &url)
{
    // The scheme compares case-insensitively; a file URL, or an http URL without a host, is
    // refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower() || a.host().toLower() != b.host().toLower())
        return false;
    // Any scheme but https defaults to port 80. Example: https on host h with no port equals https
    // on h with port 443; http on h and http on h:8080 differ. Hosts compare case-insensitively.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return a.port(defaultPort) == b.port(defaultPort);
}

QByteArray encode(const Request &request)
{
    QJsonObject object {{QStringLiteral("show"), QLatin1String(kKinds[request.kind])}};
    // Only a preview carries fields; other kinds are just their show name.
    if (request.kind == Request::Preview) {
        object.insert(QStringLiteral("url"), request.url.toString(QUrl::FullyEncoded));
        object.insert(QStringLiteral("title"), request.title);
        QJsonArray frames;
        for (const QUrl &origin : request.frameOrigins)
            frames.append(origin.toString(QUrl::FullyEncoded));
        object.insert(QStringLiteral("frames"), frames);
        QJsonArray cookies;
        for (const QNetworkCookie &cookie : request.cookies)
            cookies.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::Full)));
        object.insert(QStringLiteral("cookies"), cookies);
    }
    return line(object);
}

std::optional<Request> decodeRequest(const QByteArray &text)
{
    const std::optional<QJsonObject> object = parse(text);
    if (!object)
        return std::nullopt;
    const int kind = indexOf(kKinds, object->value(QStringLiteral("show")).toString());
    if (kind < 0)
        return std::nullopt;
    Request request;
    request.kind = Request::Kind(kind);
    // Other kinds return at once; any fields they carry are ignored.
    if (request.kind != Request::Preview)
        return request;
    request.url = QUrl(object->value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // An unusable page address rejects the whole request, while bad frame origins below are merely
    // dropped.
    if (!isWebAddress(request.url))
        return std::nullopt;
    request.title = object->value(QStringLiteral("title")).toString();
    for (const QJsonValue &frame : object->value(QStringLiteral("frames")).toArray()) {
        const QUrl origin(frame.toString(), QUrl::StrictMode);
        if (isWebAddress(origin))
            request.frameOrigins << origin;
    }
    for (const QJsonValue &cookie : object->value(QStringLiteral("cookies")).toArray())
        request.cookies << QNetworkCookie::parseCookies(cookie.toString().toLatin1());
    return request;
}

QByteArray encode(const Event &event)
{
    QJsonObject object {{QStringLiteral("event"), QLatin1String(kEvents[event.kind])}};
    switch (event.kind) {
    case Event::Loaded:
        object.insert(QStringLiteral("ok"), event.ok);
        break;
    case Event::Blocked:
        object.insert(QStringLiteral("url"),
            event.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::FullyEncoded));
        break;
    case Event::Sampled: {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // An image that cannot be saved as PNG leaves an empty string.
        event.image.save(&buffer, "PNG");
        object.insert(QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
        break;
    }
    case Event::Shown:
    case Event::Refused:
    case Event::Closed:
        break;
    }
    return line(object);
}

std::optional<Event> decodeEvent(const QByteArray &text)
{
    const std::optional<QJsonObject> object = parse(text);
    if (!object)
        return std::nullopt;
    const int kind = indexOf(kEvents, object->value(QStringLiteral("event")).toString());
    if (kind < 0)
        return std::nullopt;
    Event event;
    event.kind = Event::Kind(kind);
    // ok and url are read for every kind; when absent they give false and an empty URL. The URL is
    // parsed in the tolerant mode, unlike a request's.
    event.ok = object->value(QStringLiteral("ok")).toBool();
    event.url = QUrl(object->value(QStringLiteral("url")).toString());
    if (event.kind == Event::Sampled)
        event.image = QImage::fromData(
            QByteArray::fromBase64(object->value(QStringLiteral("png")).toString().toLatin1()), "PNG");
    return event;
}

} // namespace webview
