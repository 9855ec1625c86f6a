// The window's upload command without a window, against the local drive
// server: the room check before anything is made, files and folders chosen
// together, the messages for copies already there, links and failed folders,
// and what reaches the scheduler (each file with its own server folder).
#include "api/folderlisting.h"
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "devserverfixture.h"
#include "store/userdbsession.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfers/transferrows.h"
#include "transfers/uploadcommand.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Fault = DevServerFixture::Fault;

namespace {

// Keeps the tasks it is given; runs nothing.
class ProbePool : public loadfilethreadpool
{
public:
    // Exposes the pool's inherited task list. Nothing here starts the tasks, so they stay queued
    // for inspection.
    QList<loadfiletask *> tasks() const { return allTasks; }
};

// Makes the parent folders, then writes the bytes. Returns the absolute path, or an empty string
// when the file cannot be opened.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

// Returns the uuid of the first child folder named name under parent, or an empty string if none
// matches or the listing returns none.
QString dirNamed(vizOzazServerApitool *api, const QString &parent, const QString &name)
{
    for (const Diskfileinformation &dir : FolderListings::listDirs(api, parent).dirs) {
        if (dir.fileName == name)
            return dir.uuid;
    }
    return QString();
}

} // namespace

class TestUploadCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roomIsCheckedBeforeAnythingIsMade_data();
    void roomIsCheckedBeforeAnythingIsMade();
    void filesAndFoldersTogether();
    void failedFolderQueuesNothingOfItsTree_data();
    void failedFolderQueuesNothingOfItsTree();

private:
    vizozazsession *api() const { return vizozazsession::getInstance(); }
    UploadCommand::Result upload(const QStringList &paths)
    {
        // Uploads into the target folder (its display name is "target") through the rows under
        // test.
        return UploadCommand::run(m_rows.get(), api(), paths, {m_target, "target"}, 0);
    }
    QString local(const QString &name) const { return m_local->filePath(name); }
    // Server folder of each queued file, by local name.
    QMap<QString, QString> queuedInto() const;

    // HOME points here, so the database and settings are kept out of the real home folder.
    QTemporaryDir m_home;
    // The server, local folder, pool and rows are rebuilt in init for every test.
    std::unique_ptr<DevServerFixture> m_server;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<ProbePool> m_pool;
    std::unique_ptr<TransferRows> m_rows;
    QString m_target;
};

void TestUploadCommand::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Test mode and the new HOME are set before alice's database is opened, so that database lands
    // under the temporary home.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", QFile::encodeName(m_home.path()));
    registerRecordMetaTypes();
    QVERIFY(UserDbSession::getInstance()->setDbUserinformation(
        QStringLiteral("alice"), QStringLiteral("c-alice")));
}

void TestUploadCommand::init()
{
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // Each test gets a fresh server, so the client is pointed at its address again.
    Deployment::setServerAddress(m_server->serverAddress());
    QVERIFY(api()->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    // An empty parent makes the target a top-level folder.
    m_target = m_server->createFolder(QString(), QStringLiteral("target"));
    m_local = std::make_unique<QTemporaryDir>();
    m_pool = std::make_unique<ProbePool>();
    m_rows = std::make_unique<TransferRows>();
    m_rows->setScheduler(m_pool.get());
    // The login and folder creation above are dropped from the request log, so the counts in the
    // tests start at zero.
    m_server->clearRequests();
}

void TestUploadCommand::cleanup()
{
    // The rows hold a pointer to the pool, so they are reset before it.
    m_rows.reset();
    m_pool.reset();
    m_local.reset();
    api()->clearWorkManager();
    // Deletes the objects queued with deleteLater before the server they talk to goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
}

QMap<QString, QString> TestUploadCommand::queuedInto() const
{
    QMap<QString, QString> into;
    // Keyed by base name, so two queued files with the same name would keep only one entry.
    for (const loadfiletask *task : m_pool->tasks())
        into.insert(task->baseName, task->dirUuid);
    return into;
}

// The rows show the room left as 499 minus the active uploads: 495 gives 4, and 499 gives 0. 494
// plus five is 499, so that case fits. Files chosen alone get the short message with no counts.
void TestUploadCommand::roomIsCheckedBeforeAnythingIsMade_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("folder"); // the five files in a folder, or chosen alone
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("folder, one place short")
        << 495 << true
        << QString::fromUtf8(
               "上传文件数量超出500限制！所选共5个文件，传输列表还能添加4个，请重新选择");
    QTest::newRow("folder, list full")
        << 499 << true
        << QString::fromUtf8(
               "上传文件数量超出500限制！所选共5个文件，传输列表还能添加0个，请重新选择");
    QTest::newRow("folder, just fits") << 494 << true << QString();
    QTest::newRow("files, one place short")
        << 495 << false << QString::fromUtf8("上传文件数量超出500限制！请重新选择");
}

void TestUploadCommand::roomIsCheckedBeforeAnythingIsMade()
{
    QFETCH(int, active);
    QFETCH(bool, folder);
    QFETCH(QString, message);

    QStringList earlier;
    for (int i = 0; i < active; ++i)
        earlier << writeFile(local(QStringLiteral("earlier/%1.txt").arg(i)), "e");
    // Fills the list directly through the rows, and every earlier file must be queued.
    QCOMPARE(m_rows->queueUploads(earlier, m_target, 0).queued, active);

    QStringList chosen;
    for (int i = 0; i < 5; ++i)
        chosen << writeFile(local(QStringLiteral("pics/sub%1/p%1.jpg").arg(i)), "p");
    if (folder)
        chosen = QStringList {local(QStringLiteral("pics"))};
    // Only the command's own requests are counted after this point.
    m_server->clearRequests();

    const UploadCommand::Result result = upload(chosen);
    if (message.isEmpty()) {
        QVERIFY(!result.refused);
        QCOMPARE(result.queued, 5);
        // madeHere is true only when the command created the chosen folder on the server.
        QCOMPARE(result.madeHere, folder);
        return;
    }
    QVERIFY(result.refused);
    QCOMPARE(result.messages, QStringList {message});
    // A refusal leaves the active count as it was.
    QCOMPARE(m_rows->uploadingCount(), active);
    // Not a request reached the server: nothing was listed, made or sent.
    QCOMPARE(m_server->requests().size(), 0);
}

void TestUploadCommand::filesAndFoldersTogether()
{
    writeFile(local(QStringLiteral("top/a.txt")), "alpha");
    writeFile(local(QStringLiteral("top/sub/b.txt")), "beta");
    QDir().mkpath(local(QStringLiteral("top/empty")));
    // A relative link to a.txt inside top, which the command must report and not upload.
    QVERIFY(QFile::link(QStringLiteral("a.txt"), local(QStringLiteral("top/link.txt"))));
    writeFile(local(QStringLiteral("c.txt")), "gamma");
    // The server already holds top with the same a.txt.
    const QString top = m_server->createFolder(m_target, QStringLiteral("top"));
    QVERIFY(!m_server->putFile(top, QStringLiteral("a.txt"), "alpha").isEmpty());
    m_server->clearRequests();

    const UploadCommand::Result result
        = upload({local(QStringLiteral("top")), local(QStringLiteral("c.txt"))});
    QVERIFY(!result.refused);
    // Two queued: b.txt into the new sub, and c.txt into the target. a.txt already matches on the
    // server, and the link is skipped.
    QCOMPARE(result.queued, 2);
    QVERIFY(!result.madeHere); // top was there already
    QCOMPARE(result.messages,
        QStringList({QString::fromUtf8("top/a.txt，\n以上文件已在网盘中，未重复上传"),
            QString::fromUtf8("top/link.txt，\n以上为符号链接，未上传")}));
    const QString sub = dirNamed(api(), top, QStringLiteral("sub"));
    QVERIFY(!sub.isEmpty());
    QVERIFY(!dirNamed(api(), top, QStringLiteral("empty")).isEmpty());
    QCOMPARE(queuedInto(),
        (QMap<QString, QString> {
            {QStringLiteral("b.txt"), sub}, {QStringLiteral("c.txt"), m_target}}));
    // Two folders were made, sub and empty. top already existed, so it was not made again.
    QCOMPARE(m_server->requests(QStringLiteral("/saveRcAccountDir")).size(), 2);

    // Again while the first is still queued: no folder made twice, no row twice.
    const UploadCommand::Result again
        = upload({local(QStringLiteral("top")), local(QStringLiteral("c.txt"))});
    // Nothing new is queued, because both files are still in the rows.
    QCOMPARE(again.queued, 0);
    QCOMPARE(m_rows->uploadingCount(), 2);
    QCOMPARE(m_server->requests(QStringLiteral("/saveRcAccountDir")).size(), 2);
    // The target still has one child folder: top.
    QCOMPARE(FolderListings::listDirs(api(), m_target).dirs.size(), 1);
}

void TestUploadCommand::failedFolderQueuesNothingOfItsTree_data()
{
    // Two failures: the server refusing the folder name x\y, or a 500 answer on the folder
    // listing. The listing failure names the target, the folder it could not read.
    QTest::addColumn<QString>("fault"); // request path; empty: the name is refused
    QTest::addColumn<QString>("message");

    QTest::newRow("name refused")
        << QString()
        << QString::fromUtf8("top/x\\y，\n无法在网盘中创建该文件夹，其中的文件未上传！");
    QTest::newRow("listing failed")
        << QStringLiteral("/loadCmmTreeAccountDir")
        << QString::fromUtf8(
               "target，\n无法读取网盘中的该文件夹，其中的文件未上传，请检查网络后重试！");
}

void TestUploadCommand::failedFolderQueuesNothingOfItsTree()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    writeFile(local(QStringLiteral("top/ok.txt")), "ok");
    // The backslash stays part of the folder name, giving the top/x\y folder the first row expects
    // the server to refuse.
    writeFile(local(QStringLiteral("top/x\\y/z.txt")), "z");
    writeFile(local(QStringLiteral("d.txt")), "d");
    if (!fault.isEmpty())
        m_server->addFault(fault, Fault::Http500, 1, 1);

    const UploadCommand::Result result
        = upload({local(QStringLiteral("top")), local(QStringLiteral("d.txt"))});
    // Exactly one message, so the failure is reported once, with no other message about the tree.
    QCOMPARE(result.messages, QStringList {message});
    // The file chosen alone still goes; nothing of the tree is queued.
    QCOMPARE(queuedInto().keys(), QStringList {QStringLiteral("d.txt")});
}

QTEST_MAIN(TestUploadCommand)
#include "tst_uploadcommand.moc"
