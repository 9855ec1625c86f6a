// Block posts that bypass Qt's HTTP stack: the bytes on the wire are the
// ones Qt would send, the answers are classified as Qt would, nothing the
// server sends can grow without bound, a post being abandoned ends at once,
// and TLS peers are verified against the system store plus the deployment's
// CA file.
#include "api/blockposter.h"
#include "api/syncrequest.h"
#include "deploymentguard.h"
#include "support/devserverfixture.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>

#include <optional>
#include <thread>

namespace {
using Fault = DevServerFixture::Fault;

// A self-signed certificate for 127.0.0.1 (IP only, no host name), valid
// from 2000 to 2126, and its key.
const char kServerCert[] = "-----BEGIN CERTIFICATE-----\n"
                           "MIIBhDCCASmgAwIBAgIUVJyWtHl4CyWUIl626K+bVZ0pr7YwCgYIKoZIzj0EAwIw\n"
                           "HjEcMBoGA1UEAwwTdml6b3pheiB0ZXN0IHNlcnZlcjAgFw0wMDAxMDEwMDAwMDBa\n"
                           "GA8yMTI2MDEwMTAwMDAwMFowHjEcMBoGA1UEAwwTdml6b3pheiB0ZXN0IHNlcnZl\n"
                           "cjBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABBjpeA4aDW0fZdtWnoQr1iNiAZUR\n"
                           "ZsOpAtxlbQvkndt/9wVS9Gy2NNMcLqoBzEw9dmRW9mKs60RGH0VFntCRc7ejQzBB\n"
                           "MA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNVHQ4EFgQUsO4F\n"
                           "AvamLZkXBB7CXwKd5D4ceRIwCgYIKoZIzj0EAwIDSQAwRgIhAOy6wg8PbtZB2X92\n"
                           "09oCDkbdOHDodG5oYnVk1YTQz2WsAiEArKnGHhytnP+27oT7L1qvSPMTQX7/EGUu\n"
                           "q73SWBuQrOw=\n"
                           "-----END CERTIFICATE-----\n";
const char kServerKey[] = "-----BEGIN PRIVATE KEY-----\n"
                          "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/P2WjdsEJ0NCmw+4\n"
                          "fnfZeulxuTphYIhUjKK/ifQiGROhRANCAAQY6XgOGg1tH2XbVp6EK9YjYgGVEWbD\n"
                          "qQLcZW0L5J3bf/cFUvRstjTTHC6qAcxMPXZkVvZirOtERh9FRZ7QkXO3\n"
                          "-----END PRIVATE KEY-----\n";

QNetworkRequest blockRequest(const QString &url)
{
    QNetworkRequest request = standardNetworkRequest();
    request.setUrl(QUrl(url));
    request.setRawHeader("Charsert", "UTF-8");
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::CookieHeader,
        QVariant::fromValue(QList<QNetworkCookie> {
            QNetworkCookie("JSESSIONID", "abc123"), QNetworkCookie("lang", "zh")}));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=b0undary");
    return request;
}

QByteArray blockBody(const QByteArray &bytes)
{
    return "--b0undary\r\nContent-Disposition: form-data; name=\"excerptNO\"\r\n\r\n3\r\n"
           "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.bin\"\r\n"
           "\r\n"
        + bytes + "\r\n--b0undary--\r\n";
}

// Posts and waits for the answer.
std::optional<BlockPoster::Answer> postAndWait(BlockPoster &poster, const QNetworkRequest &request,
    const QByteArray &body, qint64 maxReplyBytes = kMaxReplyBytes)
{
    std::optional<BlockPoster::Answer> answer;
    poster.post(request, body.toStdString(), maxReplyBytes,
        [&answer](const BlockPoster::Answer &a) { answer = a; });
    QElapsedTimer clock;
    clock.start();
    while (!answer && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer;
}

// An HTTPS server on 127.0.0.1 that answers every POST with a short JSON body.
class TlsServer
{
public:
    explicit TlsServer(const QTemporaryDir &dir)
    {
        const QString cert = dir.filePath(QStringLiteral("server.pem"));
        const QString key = dir.filePath(QStringLiteral("server.key"));
        QFile c(cert), k(key);
        if (c.open(QIODevice::WriteOnly) && k.open(QIODevice::WriteOnly)) {
            c.write(kServerCert);
            k.write(kServerKey);
        }
        c.close();
        k.close();
        m_server = std::make_unique<httplib::SSLServer>(
            cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
        m_server->Post(".*", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("{\"ok\":true}", "application/json");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }
    ~TlsServer()
    {
        m_server->stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace

class TestBlockPoster : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sameBytesAsQt();
    void hostHeaderAsQt_data();
    void hostHeaderAsQt();
    void answers_data();
    void answers();
    void abandonedPostEndsAtOnce();
    void tls_data();
    void tls();

private:
    std::unique_ptr<DevServerFixture> m_server;
    QString url() const
    {
        return m_server->baseUrl() + QStringLiteral("/velto/cloud/rfi/uploadEexcerpt?x=1");
    }
};

void TestBlockPoster::init()
{
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

void TestBlockPoster::sameBytesAsQt()
{
    const QByteArray body = blockBody(DevServerFixture::patternBytes(300000, 4));
    const QNetworkRequest request = blockRequest(url());
    QNetworkAccessManager manager;
    QVERIFY(syncPost(&manager, request, body).ok);
    BlockPoster poster;
    const auto answer = postAndWait(poster, request, body);
    QVERIFY(answer);
    QCOMPARE(answer->error, QNetworkReply::NoError);
    QCOMPARE(answer->httpStatus, 200);
    QJsonObject json;
    QVERIFY(parseJsonObject(answer->body, json));

    const QJsonArray log = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    QCOMPARE(log.size(), 2);
    const QJsonObject byQt = log.at(0).toObject();
    const QJsonObject byPoster = log.at(1).toObject();
    for (const char *key : {"method", "path", "query", "fields", "parts", "headers"})
        QCOMPARE(byPoster.value(QLatin1String(key)), byQt.value(QLatin1String(key)));
    QCOMPARE(byPoster.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Cookie")),
        QJsonValue(QStringLiteral("JSESSIONID=abc123; lang=zh")));
}

// The request head a server that never answers receives, up to the end
// of the body.
QByteArray receivedHead(QTcpServer &server)
{
    QTcpSocket *peer = nullptr;
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (!received.endsWith("--b0undary--\r\n") && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!peer && server.hasPendingConnections())
            peer = server.nextPendingConnection();
        if (peer)
            received += peer->readAll();
    }
    delete peer;
    return received.left(received.indexOf("\r\n\r\n"));
}

QByteArray hostLine(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("host:"))
            return line.trimmed();
    }
    return QByteArray();
}

void TestBlockPoster::hostHeaderAsQt_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << "127.0.0.1";
    QTest::newRow("IPv6") << "::1";
}

void TestBlockPoster::hostHeaderAsQt()
{
    QFETCH(QString, address);
    QTcpServer server;
    if (!server.listen(QHostAddress(address)))
        QSKIP("no loopback for this protocol here");
    QUrl url(QStringLiteral("http://localhost/block"));
    url.setHost(address);
    url.setPort(server.serverPort());
    const QNetworkRequest request = blockRequest(url.toString());
    const QByteArray body = blockBody("abc");

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(request, body);
    const QByteArray byQt = receivedHead(server);
    reply->abort();
    delete reply;
    BlockPoster poster;
    poster.post(request, body.toStdString(), kMaxReplyBytes, nullptr);
    const QByteArray byPoster = receivedHead(server);

    QVERIFY(!hostLine(byQt).isEmpty());
    QCOMPARE(hostLine(byPoster), hostLine(byQt));
    QCOMPARE(byPoster.count("\nHost:") + byPoster.count("\nhost:"), 1);
}

void TestBlockPoster::answers_data()
{
    QTest::addColumn<int>("fault"); // -1: none
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("timeoutMs"); // 0: the default
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("tooLong");
    QTest::addColumn<int>("requests"); // in the server's log when answered
    const int ok = QNetworkReply::NoError;
    QTest::newRow("answered") << -1 << 0 << 0 << false << ok << 200 << false << 1;
    QTest::newRow("http 500") << int(Fault::Http500) << 1 << 0 << false
                              << int(QNetworkReply::InternalServerError) << 500 << false << 1;
    // Lost before any answer: sent once more on a new connection.
    QTest::newRow("reset once") << int(Fault::Reset) << 1 << 0 << false << ok << 200 << false << 2;
    QTest::newRow("reset twice") << int(Fault::Reset) << 2 << 0 << false
                                 << int(QNetworkReply::RemoteHostClosedError) << 0 << false << 2;
    // Given up (and not sent again) while the server still holds it.
    QTest::newRow("stalled") << int(Fault::Delay) << 1 << 300 << false
                             << int(QNetworkReply::RemoteHostClosedError) << 0 << false << 0;
    QTest::newRow("8 GiB announced") << int(Fault::Oversized) << 1 << 0 << false
                                     << int(QNetworkReply::UnknownServerError) << 200 << true << 1;
    QTest::newRow("endless chunks") << int(Fault::Endless) << 1 << 0 << false
                                    << int(QNetworkReply::UnknownServerError) << 200 << true << 1;
    QTest::newRow("nobody listening")
        << -1 << 0 << 0 << true << int(QNetworkReply::ConnectionRefusedError) << 0 << false << 0;
}

void TestBlockPoster::answers()
{
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(int, timeoutMs);
    QFETCH(bool, closedPort);
    QFETCH(int, error);
    QFETCH(int, httpStatus);
    QFETCH(bool, tooLong);
    QFETCH(int, requests);
    DeploymentGuard guard;
    if (timeoutMs > 0)
        Deployment::setTransferTimeoutMs(timeoutMs);
    if (fault >= 0)
        m_server->addFault(QStringLiteral("/uploadEexcerpt"), Fault(fault), 1, count, 3000);
    QString target = url();
    if (closedPort) {
        QTcpServer probe; // a port that was free a moment ago
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        target = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    }

    BlockPoster poster;
    // A cap far below the flood, far above a real answer.
    const auto answer
        = postAndWait(poster, blockRequest(target), blockBody(QByteArray(5000, 'x')), 64 * 1024);
    QVERIFY(answer);
    QCOMPARE(int(answer->error), error);
    QCOMPARE(answer->httpStatus, httpStatus);
    QCOMPARE(answer->tooLong, tooLong);
    QCOMPARE(answer->body.isEmpty(), error != QNetworkReply::NoError);
    QCOMPARE(poster.open(), 0);
    QCOMPARE(m_server->requests(QStringLiteral("/uploadEexcerpt")).size(), requests);
}

void TestBlockPoster::abandonedPostEndsAtOnce()
{
    // A server that takes the whole request and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    bool called = false;
    QElapsedTimer clock;
    {
        BlockPoster poster;
        poster.post(blockRequest(QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort())),
            blockBody("abc").toStdString(), kMaxReplyBytes,
            [&called](const BlockPoster::Answer &) { called = true; });
        QCOMPARE(poster.open(), 1);
        QVERIFY(silent.waitForNewConnection(10000));
        QTcpSocket *peer = silent.nextPendingConnection();
        QByteArray request;
        QTRY_VERIFY((request += peer->readAll()).endsWith("--b0undary--\r\n"));
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestBlockPoster::tls_data()
{
    QTest::addColumn<bool>("withCaFile");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("trusted through the CA file") << true << "127.0.0.1" << true;
    QTest::newRow("not in any trust store") << false << "127.0.0.1" << false;
    QTest::newRow("certificate for another name") << true << "localhost" << false;
}

void TestBlockPoster::tls()
{
    QFETCH(bool, withCaFile);
    QFETCH(QString, host);
    QFETCH(bool, accepted);
    DeploymentGuard guard;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TlsServer server(dir);
    QVERIFY(server.port() > 0);
    Deployment::setCaCertificateFile(
        withCaFile ? dir.filePath(QStringLiteral("server.pem")) : QString());

    BlockPoster poster;
    const auto answer = postAndWait(poster,
        blockRequest(QStringLiteral("https://%1:%2/block").arg(host).arg(server.port())),
        blockBody("abc"));
    QVERIFY(answer);
    if (accepted) {
        QCOMPARE(answer->error, QNetworkReply::NoError);
        QCOMPARE(answer->body, QByteArray("{\"ok\":true}"));
    } else {
        QCOMPARE(answer->error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(answer->body.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestBlockPoster)
#include "tst_blockposter.moc"
