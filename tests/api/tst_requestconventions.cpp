/*
 * Checks the conventions every request follows: the header set and order from
 * standardNetworkRequest, its TLS peer verification and CA trust, the transfer timeout, JSON body
 * parsing, the server base and preview URLs, previewable file types, and the detection of
 * unencrypted remote addresses. Tests that change Deployment settings hold a DeploymentGuard for
 * their scope and set what they need before building a request or URL, since those builders read
 * the process-wide settings.
 */
#include "api/syncrequest.h"
#include "api/vizozazserverapitool.h"
#include "deploymentguard.h"

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A self-signed CA standing in for a deployment's own certificate.
const char kTestCa[] = "-----BEGIN CERTIFICATE-----\n"
                       "MIIBijCCATGgAwIBAgIUIEH82z8Fe2euYN6wkqoJvML/vR0wCgYIKoZIzj0EAwIw\n"
                       "GjEYMBYGA1UEAwwPdml6b3pheiB0ZXN0IENBMCAXDTI2MTIxMjIzNDkyN1oYDzIx\n"
                       "MjYxMTE4MjM0OTI3WjAaMRgwFgYDVQQDDA92aXpvemF6IHRlc3QgQ0EwWTATBgcq\n"
                       "hkjOPQIBBggqhkjOPQMBBwNCAATBMfoPJrQgiPMCgkNYh5C7IniiJa9iwetMBwc9\n"
                       "DN8zykQPPGHOMzfOm5E+aAc7SyxaAtJiiBtyy800Gy+xEOtLo1MwUTAdBgNVHQ4E\n"
                       "FgQUjOLK472OfypB0+rlQM+NM9RPMWMwHwYDVR0jBBgwFoAUjOLK472OfypB0+rl\n"
                       "QM+NM9RPMWMwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBiN3w5\n"
                       "T5yGt5a8ZHuDwhnRtB5G+Y6jvGjeWv83SXoIRgIgL5LGcW8UBiHlRyhZZ2SwsD4c\n"
                       "ekVrasFryDUADxRp31U=\n"
                       "-----END CERTIFICATE-----\n";

// Returns true as soon as any certificate's common-name values include cn, so the test CA is found
// by subject instead of by comparing bytes.
bool containsSubject(const QList<QSslCertificate> &list, const QString &cn)
{
    for (const QSslCertificate &c : list) {
        if (c.subjectInfo(QSslCertificate::CommonName).contains(cn))
            return true;
    }
    return false;
}
} // namespace

class TestRequestConventions : public QObject
{
    Q_OBJECT
private slots:
    void standardHeadersInOrder();
    void peersAreVerified();
    void extraCaKeepsSystemStore();
    void unreadableCaFileFallsBackToSystemStore();
    void transferTimeoutFromDeployment();
    void parseJson_data();
    void parseJson();
    void serverBase();
    void previewUrl_data();
    void previewUrl();
    void previewableTypes_data();
    void previewableTypes();
    void unencryptedRemote_data();
    void unencryptedRemote();
};

void TestRequestConventions::standardHeadersInOrder()
{
    const QNetworkRequest request = standardNetworkRequest();
    // The request is built without a URL, which the caller sets afterwards.
    QCOMPARE(request.url(), QUrl());
    const QList<QByteArray> expected = {"User-Agent", "Accept", "Accept-Language",
        "Accept-Encoding", "Accept-Charset", "Connection", "Content-Type"};
    // rawHeaderList keeps insertion order, so this checks the exact order as well as the set of
    // headers.
    QCOMPARE(request.rawHeaderList(), expected);
    QCOMPARE(request.rawHeader("Content-Type"),
        QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
    QCOMPARE(request.rawHeader("Accept-Encoding"), QByteArray("deflate"));
}

void TestRequestConventions::peersAreVerified()
{
    const QSslConfiguration tls = standardNetworkRequest().sslConfiguration();
    QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(tls.protocol(), QSsl::SecureProtocols);
}

void TestRequestConventions::extraCaKeepsSystemStore()
{
    DeploymentGuard guard;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ca.pem"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The PEM goes into a temporary file because the deployment takes a file path, not certificate
    // data.
    file.write(kTestCa);
    file.close();

    Deployment::setCaCertificateFile(path);
    const QList<QSslCertificate> trusted
        = standardNetworkRequest().sslConfiguration().caCertificates();
    QVERIFY(containsSubject(trusted, QStringLiteral("vizozaz test CA")));
    // The system's roots stay trusted next to the deployment's own CA.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // Machines without a system store can't show that the system roots were kept, so the rest of
    // the test is skipped there.
    if (system.isEmpty())
        QSKIP("no system CA store on this machine");
    QVERIFY(trusted.contains(system.first()));
    // At least one more than the system store: all of the system roots plus the test CA.
    QVERIFY(trusted.size() >= system.size() + 1);
}

void TestRequestConventions::unreadableCaFileFallsBackToSystemStore()
{
    DeploymentGuard guard;
    Deployment::setCaCertificateFile(QStringLiteral("/nonexistent/ca.pem"));
    // The warning must actually be emitted, or QTest fails on an expected message that never
    // appeared; after it, the request keeps the default CA list and still verifies peers.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no PEM certificate")));
    const QSslConfiguration tls = standardNetworkRequest().sslConfiguration();
    QCOMPARE(tls.caCertificates(), QSslConfiguration::defaultConfiguration().caCertificates());
    QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
}

void TestRequestConventions::transferTimeoutFromDeployment()
{
    DeploymentGuard guard;
    Deployment::setTransferTimeoutMs(1234);
    QCOMPARE(standardNetworkRequest().transferTimeout(), 1234);
}

void TestRequestConventions::parseJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::newRow("object") << QByteArray(R"({"success":true})") << true;
    // The explicit length of 15 keeps the NUL and the trailing bytes in the array; parsing is
    // expected to stop at the NUL and accept the object before it.
    QTest::newRow("cut at NUL") << QByteArray("{\"a\":1}\0garbage", 15) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("white space") << QByteArray(" \r\n ") << false;
    QTest::newRow("garbage") << QByteArray("<html>oops</html>") << false;
    // Only a top-level object is accepted, so a well-formed array still fails.
    QTest::newRow("array at top") << QByteArray("[1,2]") << false;
    QTest::newRow("truncated") << QByteArray(R"({"success":tr)") << false;
}

void TestRequestConventions::parseJson()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QJsonObject out;
    QCOMPARE(parseJsonObject(body, out), ok);
}

void TestRequestConventions::serverBase()
{
    DeploymentGuard guard;
    // The trailing slash must not be doubled: the base gets /vizozaz appended after a single
    // slash.
    Deployment::setServerAddress(QStringLiteral("http://drive.example:9000/"));
    QCOMPARE(
        vizOzazServerApitool::serverBase(), QStringLiteral("http://drive.example:9000/vizozaz"));
}

void TestRequestConventions::previewUrl_data()
{
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("url");
    // The type after the last dot (tar.gz gives gz, .pdf gives pdf) appears twice in the URL: as
    // strMap.ext and appended to the encoded download address before ?fileUuid=. Both copies are
    // percent-encoded, so a type like x&y=1 stays a single value.
    const QString viewer = QStringLiteral("http://view.example/yl/public/velto/core/resrc/view/"
                                          "pdf_view.html.do?old=true&strMap.ext=");
    // http://drive.example:9000/vizozaz/public/velto/cloud/preview/downloadPreviewFile encoded
    const QString file = QStringLiteral("http%3A%2F%2Fdrive.example%3A9000%2Fvizozaz%2Fpublic%2F"
                                        "velto%2Fcloud%2Fpreview%2FdownloadPreviewFile.");
    QTest::newRow("dotted type") << ".pdf"
                                 << viewer + "pdf&strMap.remote_url=" + file
            + "pdf%3FfileUuid%3Dab-1";
    QTest::newRow("type without dot")
        << "docx" << viewer + "docx&strMap.remote_url=" + file + "docx%3FfileUuid%3Dab-1";
    QTest::newRow("last piece counts")
        << "tar.gz" << viewer + "gz&strMap.remote_url=" + file + "gz%3FfileUuid%3Dab-1";
    QTest::newRow("empty type") << ""
                                << viewer + "&strMap.remote_url=" + file + "%3FfileUuid%3Dab-1";
    QTest::newRow("type cannot add parameters")
        << ".x&y=1"
        << viewer + "x%26y%3D1&strMap.remote_url=" + file + "x%26y%3D1%3FfileUuid%3Dab-1";
}

void TestRequestConventions::previewUrl()
{
    QFETCH(QString, fileType);
    QFETCH(QString, url);
    DeploymentGuard guard;
    // No trailing slash here, yet the encoded address still contains exactly one slash before
    // vizozaz.
    Deployment::setServerAddress(QStringLiteral("http://drive.example:9000"));
    Deployment::setPreviewServerAddress(QStringLiteral("http://view.example"));
    Diskfileinformation entry;
    entry.fileType = fileType;
    entry.uuid = QStringLiteral("ab-1");
    vizOzazServerApitool api;
    QCOMPARE(api.getFilePreviewUrl(entry), url);
}

void TestRequestConventions::previewableTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("previewable");
    // Matching ignores case and a leading dot; an empty type, or one made only of dots, is not
    // previewable.
    QTest::newRow("pdf") << "pdf" << true;
    QTest::newRow("leading dot, capitals") << ".PDF" << true;
    QTest::newRow("mixed case") << "Docx" << true;
    QTest::newRow("jpeg") << ".jpeg" << true;
    QTest::newRow("wav") << "wav" << true;
    QTest::newRow("html") << ".html" << false;
    QTest::newRow("video") << ".mp4" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only dots") << ".." << false;
}

void TestRequestConventions::previewableTypes()
{
    QFETCH(QString, type);
    QFETCH(bool, previewable);
    QCOMPARE(vizOzazServerApitool::isPreviewFileWithFileType(type), previewable);
}

void TestRequestConventions::unencryptedRemote_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("unencrypted");
    QTest::newRow("http, named host") << "http://drive.example.org:8080" << true;
    QTest::newRow("http, address on the network") << "http://10.0.0.5" << true;
    QTest::newRow("HTTP in capitals") << "HTTP://drive.example.org" << true;
    QTest::newRow("http, IPv6 on the network") << "http://[2001:db8::1]:8080" << true;
    QTest::newRow("https") << "https://drive.example.org" << false;
    QTest::newRow("http, localhost") << "http://localhost:8080" << false;
    QTest::newRow("http, 127.0.0.1") << "http://127.0.0.1:8080" << false;
    QTest::newRow("http, elsewhere in 127/8") << "http://127.1.2.3" << false;
    QTest::newRow("http, ::1") << "http://[::1]:8080" << false;
    QTest::newRow("a host that only starts like loopback")
        << "http://127.0.0.1.example.org" << true;
}

void TestRequestConventions::unencryptedRemote()
{
    QFETCH(QString, address);
    QFETCH(bool, unencrypted);
    QCOMPARE(Deployment::isUnencryptedRemote(address), unencrypted);
}

QTEST_GUILESS_MAIN(TestRequestConventions)
#include "tst_requestconventions.moc"
