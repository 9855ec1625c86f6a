// The keychain store on a machine without any keychain service: it must give
// up quickly and quietly, never hang and never fall back to a plain file.
#include "store/keychainsecretstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestKeychainSecretStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noServiceMeansNothingRemembered();

private:
    QTemporaryDir m_home;
};

void TestKeychainSecretStore::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/.config")));
    QStandardPaths::setTestModeEnabled(true);
}

void TestKeychainSecretStore::noServiceMeansNothingRemembered()
{
    KeychainSecretStore store(QStringLiteral("vizozaz-test"), 3000);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!store.writeSecret(QStringLiteral("u1001"), QStringLiteral("secret-marker-7719")));
    QVERIFY(!store.isAvailable());
    QVERIFY(store.readSecret(QStringLiteral("u1001")).isEmpty());
    store.removeSecret(QStringLiteral("u1001"));
    // At most one bounded wait, then every call answers at once.
    QVERIFY2(elapsed.elapsed() < 3000 + 2000, qPrintable(QString::number(elapsed.elapsed())));

    // No plain-text fallback anywhere under the home directory.
    QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("secret-marker-7719"), qPrintable(file.fileName()));
    }
}

int main(int argc, char *argv[])
{
    // No session bus: the situation of a headless machine. Set before Qt
    // connects to D-Bus for the first time.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vizozaz-test-bus");
    QCoreApplication app(argc, argv);
    TestKeychainSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainsecretstore.moc"
