// The backup tool end to end against the drive server: folder mirroring,
// repeated runs, changed and deleted files, entries that cannot be read,
// failed uploads completed by the next run, and the run guard.
#include "backuptestenv.h"

#include "app/deployment.h"
#include "store/userdbsession.h"

#include <QFile>
#include <QJsonObject>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using Fault = DevServerFixture::Fault;
// Registers the fault kind for QTest columns and QFETCH.
Q_DECLARE_METATYPE(Fault)

namespace {
// Folder and file names that mix spaces, &, +, %, quotes and non-ASCII text. They check that such
// names survive as server folder names, file names and database keys.
const QString kAwkwardDir = QStringLiteral("资料 & 备份+1% 'x'");
const QString kAwkwardFile = QStringLiteral("报告 \"终稿\" & v1+2 100%.txt");

// Takes the list by value and sorts the copy, so expected lists can be written in any order; QMap
// keys are already sorted.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
} // namespace

// Each test function builds a fresh environment in init, so every row starts with an empty server,
// local folder and account database.
class tst_BackupSynchron : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mirrorsFolderTree_data();
    void mirrorsFolderTree();
    void secondRunSendsNoUpload();
    void changedContentUnderSameName_data();
    void changedContentUnderSameName();
    void deletedLocalFileKeepsServerCopy();
    void unreadableEntriesSkipped_data();
    void unreadableEntriesSkipped();
    void failedUploadCompletedByNextRun_data();
    void failedUploadCompletedByNextRun();
    void failedFolderCountedAndCompletedByNextRun_data();
    void failedFolderCountedAndCompletedByNextRun();
    void failedListingLeavesFolderAlone_data();
    void failedListingLeavesFolderAlone();
    void secondStartActionDuringRunStartsNothing();
    void backupRootUnavailableCreatesNothing();
    void stopDuringFileHashEndsPromptly();
    void linksNotFollowedAndFoldersWalkedOnce_data();
    void linksNotFollowedAndFoldersWalkedOnce();

private:
    // Every file below a server folder, as relative paths.
    QStringList serverFiles(const QString &dirUuid, const QString &prefix = QString()) const;
    std::unique_ptr<BackupTestEnv> m_env;
};

void tst_BackupSynchron::init()
{
    m_env = std::make_unique<BackupTestEnv>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->error()));
}

void tst_BackupSynchron::cleanup()
{
    m_env.reset();
}

void tst_BackupSynchron::mirrorsFolderTree_data()
{
    // The stored backup folder path, with and without a trailing slash; both must mirror the same
    // tree.
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain path") << "work/Docs";
    QTest::newRow("trailing slash") << "work/Docs/";
}

void tst_BackupSynchron::mirrorsFolderTree()
{
    QFETCH(QString, stored);
    BackupTestEnv &env = *m_env;
    const QByteArray a = DevServerFixture::patternBytes(1000, 1);
    // At 409605 bytes this file spans two blocks, so the awkward names also go through a
    // multi-block upload.
    const QByteArray b = DevServerFixture::patternBytes(409600 + 5, 2);
    const QByteArray c = DevServerFixture::patternBytes(10, 3);
    QVERIFY(env.writeFile(QStringLiteral("work/Docs/a.txt"), a));
    QVERIFY(env.writeFile(QStringLiteral("work/Docs/%1/%2").arg(kAwkwardDir, kAwkwardFile), b));
    QVERIFY(env.writeFile(QStringLiteral("work/Docs/sub/deeper/c.txt"), c));
    // A dot file inside the folder and a file beside the folder must both stay off the server,
    // while the empty folder must still be created there.
    QVERIFY(env.writeFile(QStringLiteral("work/Docs/.hidden"), "not backed up"));
    QVERIFY(env.writeFile(QStringLiteral("work/elsewhere.txt"), "outside the folder"));
    QVERIFY(env.makeDir(QStringLiteral("work/Docs/empty")));
    QVERIFY(env.addBackupFolder(stored));

    vizOzazBackupSynchronTool tool;
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    // Three uploads: a.txt, the awkward file and c.txt. The dot file counts as neither a failure
    // nor a skip.
    QCOMPARE(stats.filesUploaded, 3);
    QCOMPARE(stats.filesFailed + stats.filesSkipped, 0);

    // Inside "我的资源", not at the top of the drive.
    QVERIFY(!env.serverFolder(env.server().rootUuid()).dirs.contains(QStringLiteral("Docs")));
    const QString docs = env.serverDirUuid({QStringLiteral("Docs")});
    QVERIFY(!docs.isEmpty());
    const ServerFolder top = env.serverFolder(docs);
    QCOMPARE(top.files.keys(), QStringList {QStringLiteral("a.txt")});
    QCOMPARE(top.files.value(QStringLiteral("a.txt")), a);
    // The empty folder appears among the sub-folders, and no other folder is made at this level.
    QCOMPARE(sorted(top.dirs.keys()),
        sorted({QStringLiteral("empty"), QStringLiteral("sub"), kAwkwardDir}));
    // The awkward file is looked up by its name under the awkward folder's uuid, which shows that
    // both names came through unchanged.
    QCOMPARE(env.serverFolder(top.dirs.value(kAwkwardDir)).files.value(kAwkwardFile), b);
    QCOMPARE(env.serverFolder(env.serverDirUuid({QStringLiteral("Docs"), QStringLiteral("sub"),
                                  QStringLiteral("deeper")}))
                 .files.value(QStringLiteral("c.txt")),
        c);

    // The folder map reached the database, keyed by clean local paths.
    QMap<QString, BackupFilePath> map;
    // Reads the folder map the run stored, keyed by local path.
    QVERIFY(UserDbSession::getInstance()->getBFAbsolutePathTable(map));
    const QString docsLocal = env.localPath(QStringLiteral("work/Docs"));
    // The top folder's key keeps the form it was stored in, including a trailing slash. On failure
    // every key is printed to show what was stored instead.
    QVERIFY2(
        map.contains(stored.endsWith(QLatin1Char('/')) ? docsLocal + QLatin1Char('/') : docsLocal),
        qPrintable(QStringList(map.keys()).join(QLatin1Char('\n'))));
    // Sub-folder keys are the local folder path joined by '/' to the plain folder name.
    QVERIFY(map.contains(docsLocal + QLatin1Char('/') + kAwkwardDir));
    QVERIFY(map.contains(docsLocal + QStringLiteral("/sub/deeper")));
    // Each entry also records the matching server path, which ends in the same folder names below
    // Docs.
    QVERIFY(map.value(docsLocal + QStringLiteral("/sub/deeper"))
                .serverabsolutepath.endsWith(QStringLiteral("/Docs/sub/deeper")));
}

// After a full first run, an unchanged tree must send none of the requests that check, upload,
// create or delete anything.
void tst_BackupSynchron::secondRunSendsNoUpload()
{
    BackupTestEnv &env = *m_env;
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), DevServerFixture::patternBytes(300, 1)));
    // At 500000 bytes this file takes two blocks, so a multi-block file is among those left alone.
    QVERIFY(
        env.writeFile(QStringLiteral("Docs/sub/b.txt"), DevServerFixture::patternBytes(500000, 2)));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    vizOzazBackupSynchronTool tool;
    QVERIFY(env.runBackup(tool));
    env.server().clearRequests();

    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    // Both files count as unchanged and none as uploaded.
    QCOMPARE(stats.filesUnchanged, 2);
    QCOMPARE(stats.filesUploaded, 0);
    for (const QString &path :
        {QStringLiteral("/checkBeforeUpload"), QStringLiteral("/uploadEexcerpt"),
            QStringLiteral("/mergeEexcerpts"), QStringLiteral("/saveRcAccountDir"),
            QStringLiteral("/updateRcFileInfoStatusByIdList")})
        QVERIFY2(env.requests(path).isEmpty(), qPrintable(path));
}

void tst_BackupSynchron::changedContentUnderSameName_data()
{
    // Whether another server file in Docs already holds the new content before the second run.
    QTest::addColumn<bool>("newContentInFolder");
    QTest::newRow("another server file has the new content") << true;
    QTest::newRow("new content nowhere on the server") << false;
}

void tst_BackupSynchron::changedContentUnderSameName()
{
    QFETCH(bool, newContentInFolder);
    BackupTestEnv &env = *m_env;
    const QByteArray before = DevServerFixture::patternBytes(2000, 1);
    const QByteArray after = DevServerFixture::patternBytes(2100, 2);
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), before));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    vizOzazBackupSynchronTool tool;
    QVERIFY(env.runBackup(tool));
    const QString docs = env.serverDirUuid({QStringLiteral("Docs")});
    const QString oldUuid = env.serverFolder(docs).fileUuids.value(QStringLiteral("a.txt"));
    QVERIFY(!oldUuid.isEmpty());

    // New content under the old name: 2100 bytes instead of 2000.
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), after));
    if (newContentInFolder)
        QVERIFY(!env.server().putFile(docs, QStringLiteral("copy.txt"), after).isEmpty());
    // Cleared after putFile, so only the second run's requests are counted.
    env.server().clearRequests();
    QVERIFY(env.runBackup(tool));

    const ServerFolder folder = env.serverFolder(docs);
    // Both rows expect the old entry to be set to status 0 by exactly one status request.
    const QJsonArray deletes = env.requests(QStringLiteral("/updateRcFileInfoStatusByIdList"));
    if (newContentInFolder) {
        // The old copy went to the recycle bin and the name holds the new content.
        QCOMPARE(deletes.size(), 1);
        const QJsonObject fields = deletes[0].toObject().value(QLatin1String("fields")).toObject();
        // strList names only the old uuid and rfiFileStatus is "0", the same status the server
        // entry then reports.
        QCOMPARE(fields.value(QLatin1String("strList")).toString(), oldUuid);
        QCOMPARE(fields.value(QLatin1String("rfiFileStatus")).toString(), QStringLiteral("0"));
        QCOMPARE(env.server().entry(oldUuid).value(QLatin1String("status")).toInt(), 0);
        QCOMPARE(folder.files.value(QStringLiteral("a.txt")), after);
        QVERIFY(env.requests(QStringLiteral("/uploadEexcerpt")).isEmpty()); // instant upload
    } else {
        // The stale copy goes all the same: one run leaves exactly one entry
        // of that name, with the new content, and no "a(1).txt" beside it.
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(env.server().entry(oldUuid).value(QLatin1String("status")).toInt(), 0);
        QCOMPARE(folder.files.value(QStringLiteral("a.txt")), after);
        // There is only one file in the folder and the server's md5 for it is that of the new
        // bytes, so the new upload replaced the old entry rather than adding a renamed one.
        QCOMPARE(folder.files.size(), 1);
        QCOMPARE(env.server()
                     .entry(folder.fileUuids.value(QStringLiteral("a.txt")))
                     .value(QLatin1String("md5"))
                     .toString(),
            DevServerFixture::md5Hex(after));
    }
    // A further run finds nothing to do.
    BackupRunStats stats;
    // On the third run a.txt counts as unchanged. When copy.txt was put there it stays, which
    // makes two files.
    QVERIFY(env.runBackup(tool, &stats));
    QCOMPARE(stats.filesUnchanged, 1);
    QCOMPARE(stats.filesUploaded, 0);
    QCOMPARE(env.serverFolder(docs).files.size(), newContentInFolder ? 2 : 1);
}

// A local deletion must never reach the server: the server copy keeps its bytes and no status
// request is sent.
void tst_BackupSynchron::deletedLocalFileKeepsServerCopy()
{
    BackupTestEnv &env = *m_env;
    const QByteArray gone = DevServerFixture::patternBytes(700, 5);
    QVERIFY(env.writeFile(QStringLiteral("Docs/keep.txt"), "keep"));
    QVERIFY(env.writeFile(QStringLiteral("Docs/gone.txt"), gone));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    vizOzazBackupSynchronTool tool;
    QVERIFY(env.runBackup(tool));

    QVERIFY(QFile::remove(env.localPath(QStringLiteral("Docs/gone.txt"))));
    env.server().clearRequests();
    QVERIFY(env.runBackup(tool));

    QCOMPARE(env.serverFolder(env.serverDirUuid({QStringLiteral("Docs")}))
                 .files.value(QStringLiteral("gone.txt")),
        gone);
    QVERIFY(env.requests(QStringLiteral("/updateRcFileInfoStatusByIdList")).isEmpty());
}

void tst_BackupSynchron::unreadableEntriesSkipped_data()
{
    // Entries the run must pass over: a FIFO, a link to nothing, a file it may not read, and a
    // link back to the folder that holds it.
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("dangling symlink") << "dangling";
    QTest::newRow("no read permission") << "unreadable";
    QTest::newRow("link back to the folder") << "loop";
}

void tst_BackupSynchron::unreadableEntriesSkipped()
{
    QFETCH(QString, kind);
    BackupTestEnv &env = *m_env;
    const QByteArray good = DevServerFixture::patternBytes(1200, 9);
    // Named to sort after the odd entry, so the run has to get past it.
    QVERIFY(env.writeFile(QStringLiteral("Docs/zz-good.txt"), good));
    // The POSIX calls below take the path in the local 8-bit encoding.
    const QByteArray odd = QFile::encodeName(env.localPath(QStringLiteral("Docs/odd")));
    if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading waits for a writer, so the run must get past this entry
        // without hanging on it.
        QCOMPARE(::mkfifo(odd.constData(), 0600), 0);
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(env.localPath(QStringLiteral("nowhere")), QFile::decodeName(odd)));
    } else if (kind == QLatin1String("unreadable")) {
        // Root can read files whatever their mode bits say, so this row can test nothing there.
        if (::geteuid() == 0)
            QSKIP("running as root: file permissions do not stop reads");
        QVERIFY(env.writeFile(QStringLiteral("Docs/odd"), "secret"));
        QCOMPARE(::chmod(odd.constData(), 0), 0);
    } else {
        // Docs/odd points at Docs itself, so following it would walk the tree again.
        QVERIFY(QFile::link(env.localPath(QStringLiteral("Docs")), QFile::decodeName(odd)));
    }
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));

    vizOzazBackupSynchronTool tool;
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    const ServerFolder docs = env.serverFolder(env.serverDirUuid({QStringLiteral("Docs")}));
    // Only the good file reaches the server, and the single pre-check shows that the odd entry
    // never got as far as an upload.
    QCOMPARE(docs.files.keys(), QStringList {QStringLiteral("zz-good.txt")});
    QCOMPARE(docs.files.value(QStringLiteral("zz-good.txt")), good);
    QCOMPARE(env.requests(QStringLiteral("/checkBeforeUpload")).size(), 1);
}

void tst_BackupSynchron::failedUploadCompletedByNextRun_data()
{
    // path is the request to break, fault is how it fails, from is the first matching request hit
    // (1 for the first), count is how many requests are hit, and storedAfterFirstRun says whether
    // big.bin ends up on the server anyway.
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("storedAfterFirstRun");
    // Qt sends a request again once when the connection closes before any
    // reply byte, so a reset has to fire twice to be seen.
    QTest::newRow("block 2 answers 500") << "/uploadEexcerpt" << Fault::Http500 << 2 << 1 << false;
    QTest::newRow("block 2 connection reset")
        << "/uploadEexcerpt" << Fault::Reset << 2 << 2 << false;
    QTest::newRow("block 2 reply unreadable")
        << "/uploadEexcerpt" << Fault::GarbageJson << 2 << 1 << false;
    // A merge that answers 500 leaves nothing stored, so the file counts as a failure and the next
    // run uploads it again.
    QTest::newRow("merge answers 500") << "/mergeEexcerpts" << Fault::Http500 << 1 << 1 << false;
    QTest::newRow("merge connection reset") << "/mergeEexcerpts" << Fault::Reset << 1 << 2 << false;
    // The server merged, only the answer was lost: the run finds the file
    // there and counts it as uploaded.
    QTest::newRow("merge reply unreadable")
        << "/mergeEexcerpts" << Fault::GarbageJson << 1 << 1 << true;
    QTest::newRow("merge reply truncated")
        << "/mergeEexcerpts" << Fault::Truncate << 1 << 1 << true;
}

void tst_BackupSynchron::failedUploadCompletedByNextRun()
{
    QFETCH(QString, path);
    QFETCH(Fault, fault);
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(bool, storedAfterFirstRun);
    BackupTestEnv &env = *m_env;
    // big.bin has three blocks, so the "block 2" faults hit the middle one; small.txt shows that
    // the run goes on past the failure.
    const QByteArray big = DevServerFixture::patternBytes(2 * 409600 + 7, 4); // three blocks
    const QByteArray small = DevServerFixture::patternBytes(100, 8);
    QVERIFY(env.writeFile(QStringLiteral("Docs/big.bin"), big));
    QVERIFY(env.writeFile(QStringLiteral("Docs/small.txt"), small));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    env.server().addFault(path, fault, from, count);

    vizOzazBackupSynchronTool tool;
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    // When only the merge reply is lost, the file is stored and counted as uploaded, so both files
    // count. Otherwise big.bin fails and only small.txt is uploaded.
    QCOMPARE(stats.filesFailed, storedAfterFirstRun ? 0 : 1);
    QCOMPARE(stats.filesUploaded, storedAfterFirstRun ? 2 : 1);
    const QString docs = env.serverDirUuid({QStringLiteral("Docs")});
    ServerFolder folder = env.serverFolder(docs);
    QCOMPARE(folder.files.value(QStringLiteral("small.txt")), small); // the run went on
    QCOMPARE(folder.files.contains(QStringLiteral("big.bin")), storedAfterFirstRun);

    // With the faults gone, the next run uploads what was missing. The same stats object is reused
    // and overwritten by this run.
    env.server().clearFaults();
    QVERIFY(env.runBackup(tool, &stats));
    QCOMPARE(stats.filesFailed, 0);
    folder = env.serverFolder(docs);
    QCOMPARE(folder.files.value(QStringLiteral("big.bin")), big);
    QCOMPARE(folder.files.size(), 2); // no second copy under another name
}

void tst_BackupSynchron::failedFolderCountedAndCompletedByNextRun_data()
{
    // from picks which folder-creation request fails: the first is for Docs itself and the second
    // for Docs/sub. uploadedFirst is how many files still go up in that run.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("uploadedFirst");
    // The folder of the chosen folder itself, then the one of a sub-folder.
    QTest::newRow("top folder refused") << 1 << 0;
    QTest::newRow("sub-folder refused") << 2 << 1;
}

void tst_BackupSynchron::failedFolderCountedAndCompletedByNextRun()
{
    QFETCH(int, from);
    QFETCH(int, uploadedFirst);
    BackupTestEnv &env = *m_env;
    const QByteArray a = DevServerFixture::patternBytes(300, 1);
    const QByteArray b = DevServerFixture::patternBytes(500, 2);
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), a));
    QVERIFY(env.writeFile(QStringLiteral("Docs/sub/b.txt"), b));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    // Folder creation answers 500 starting at the from-th request on this path.
    env.server().addFault(QStringLiteral("/saveRcAccountDir"), Fault::Http500, from, 0);

    // A folder that could not be made on the server leaves its files out of
    // the run: that is a failure to report, not a clean run.
    vizOzazBackupSynchronTool tool;
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    // Either way a single folder counts as failed; when Docs is refused, its sub-folder is not
    // counted separately.
    QCOMPARE(stats.foldersFailed, 1);
    // With Docs refused nothing uploads; with only the sub-folder refused, a.txt still goes up.
    QCOMPARE(stats.filesUploaded, uploadedFirst);

    env.server().clearFaults();
    // The second run makes the missing folders and uploads their files.
    QVERIFY(env.runBackup(tool, &stats));
    QCOMPARE(stats.foldersFailed, 0);
    QCOMPARE(env.serverFolder(env.serverDirUuid({QStringLiteral("Docs")}))
                 .files.value(QStringLiteral("a.txt")),
        a);
    QCOMPARE(env.serverFolder(env.serverDirUuid({QStringLiteral("Docs"), QStringLiteral("sub")}))
                 .files.value(QStringLiteral("b.txt")),
        b);
}

void tst_BackupSynchron::failedListingLeavesFolderAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("from");
    QTest::addColumn<Fault>("fault");
    // The second run lists: the backup root's folders (to find "Docs"),
    // then the folders and the files of "Docs".
    const QString dirs = QStringLiteral("/loadCmmTreeAccountDir");
    const QString files = QStringLiteral("/showRcFileInfoByDirUuid");
    QTest::newRow("root folders: http 500") << dirs << 1 << Fault::Http500;
    QTest::newRow("root folders: reset") << dirs << 1 << Fault::Reset;
    QTest::newRow("sub-folders: garbage") << dirs << 2 << Fault::GarbageJson;
    // An empty body and unreadable JSON count as failed listings, not as folders with no entries.
    QTest::newRow("sub-folders: empty body") << dirs << 2 << Fault::EmptyBody;
    QTest::newRow("files: http 500") << files << 1 << Fault::Http500;
    QTest::newRow("files: truncated") << files << 1 << Fault::Truncate;
    // The Delay row stalls for the 3000 ms passed below, well past the 300 ms transfer timeout set
    // there, so the listing fails by timing out.
    QTest::newRow("files: stalled") << files << 1 << Fault::Delay;
}

void tst_BackupSynchron::failedListingLeavesFolderAlone()
{
    QFETCH(QString, path);
    QFETCH(int, from);
    QFETCH(Fault, fault);
    BackupTestEnv &env = *m_env;
    const QByteArray a = DevServerFixture::patternBytes(300, 1);
    const QByteArray b = DevServerFixture::patternBytes(400, 2);
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), a));
    QVERIFY(env.writeFile(QStringLiteral("Docs/sub/b.txt"), b));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    vizOzazBackupSynchronTool tool;
    // The first run builds the mirror, so the second run only has to list.
    QVERIFY(env.runBackup(tool));
    const QString docs = env.serverDirUuid({QStringLiteral("Docs")});
    const QString sub = env.serverDirUuid({QStringLiteral("Docs"), QStringLiteral("sub")});

    // A listing that fails is not an empty folder: nothing is created or
    // uploaded again, and the run reports the folder as failed.
    const int timeoutMs = Deployment::transferTimeoutMs();
    Deployment::setTransferTimeoutMs(300);
    env.server().clearRequests();
    env.server().addFault(path, fault, from, 0, 3000);
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    Deployment::setTransferTimeoutMs(timeoutMs);
    QCOMPARE(stats.foldersFailed, 1);
    QCOMPARE(stats.filesUploaded, 0);
    // No folder creation and no pre-check: a failed listing must not be read as a missing folder
    // or as missing files.
    QVERIFY(env.requests(QStringLiteral("/saveRcAccountDir")).isEmpty());
    QVERIFY(env.requests(QStringLiteral("/checkBeforeUpload")).isEmpty());

    // The next run completes the mirror with no second copy of anything.
    env.server().clearFaults();
    QVERIFY(env.runBackup(tool, &stats));
    QCOMPARE(stats.foldersFailed, 0);
    // Exactly one entry of each name and a single Docs in the resources folder, so nothing was
    // made twice.
    const ServerFolder top = env.serverFolder(docs);
    QCOMPARE(top.files.keys(), QStringList {QStringLiteral("a.txt")});
    QCOMPARE(top.dirs.keys(), QStringList {QStringLiteral("sub")});
    QCOMPARE(env.serverFolder(sub).files.keys(), QStringList {QStringLiteral("b.txt")});
    QCOMPARE(env.serverFolder(env.server().resourcesUuid()).dirs.keys(),
        QStringList {QStringLiteral("Docs")});
}

// A second startAction while a run is busy returns false and starts no second run.
void tst_BackupSynchron::secondStartActionDuringRunStartsNothing()
{
    BackupTestEnv &env = *m_env;
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), "a"));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    // Holds the run at its first request, so the second call finds it running.
    env.server().addFault(QStringLiteral("/findDirInfoBySpecialType"), Fault::Delay, 1, 1, 500);

    vizOzazBackupSynchronTool tool;
    QVERIFY(tool.startAction());
    QVERIFY(!tool.startAction());
    // hasBackupFolders still reports the folder stored above while the run is going.
    QVERIFY(tool.hasBackupFolders());
    QVERIFY(tool.wait(60000));
    // One root lookup and one pre-check: only the first call's run reached the server.
    QCOMPARE(env.requests(QStringLiteral("/findDirInfoBySpecialType")).size(), 1);
    QCOMPARE(env.requests(QStringLiteral("/checkBeforeUpload")).size(), 1);
}

void tst_BackupSynchron::backupRootUnavailableCreatesNothing()
{
    BackupTestEnv &env = *m_env;
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), "a"));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));
    // The lookup of the backup root fails for this run.
    env.server().addFault(QStringLiteral("/findDirInfoBySpecialType"), Fault::Http500, 1, 0);

    vizOzazBackupSynchronTool tool;
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));
    // rootMissing is set, and the run creates and uploads nothing.
    QVERIFY(stats.rootMissing);
    // Without the root, a folder would land at the top of the drive.
    QVERIFY(env.requests(QStringLiteral("/saveRcAccountDir")).isEmpty());
    QVERIFY(env.requests(QStringLiteral("/checkBeforeUpload")).isEmpty());
}

void tst_BackupSynchron::stopDuringFileHashEndsPromptly()
{
    BackupTestEnv &env = *m_env;
    // Sparse: cheap to make, yet seconds to hash.
    QVERIFY(env.writeFile(QStringLiteral("Docs/big.bin"), QByteArray()));
    QFile big(env.localPath(QStringLiteral("Docs/big.bin")));
    // Resizing to 2048 * 1048576 bytes (2 GiB) extends the file without writing its data.
    QVERIFY(big.resize(2048LL * 1048576));
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));

    // Closing the application stops the run and waits for it.
    vizOzazBackupSynchronTool tool;
    QVERIFY(tool.startAction());
    QThread::msleep(500); // past the folder requests, well into the hash
    QElapsedTimer stopping;
    stopping.start();
    // Interruption is only a request. The run has to notice it during the hash, and the timer
    // measures how long that takes.
    tool.requestInterruption();
    QVERIFY(tool.wait(120000));
    // Without reading the flag between reads the whole hash runs (about 10 s for
    // 2 GiB); the bound is loose so a busy machine does not fail the test.
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
    // No pre-check: the run stopped before the hash finished and never offered the file.
    QVERIFY(env.requests(QStringLiteral("/checkBeforeUpload")).isEmpty());
}

// Walks a server folder depth first, prefixing each file with its folder path, for example
// "sub/b.txt". Empty folders add nothing, and the final sort keeps the list in one order.
QStringList tst_BackupSynchron::serverFiles(const QString &dirUuid, const QString &prefix) const
{
    const ServerFolder folder = m_env->serverFolder(dirUuid);
    QStringList files;
    for (const QString &name : folder.files.keys())
        files.append(prefix + name);
    for (auto it = folder.dirs.cbegin(); it != folder.dirs.cend(); ++it)
        files += serverFiles(it.value(), prefix + it.key() + QLatin1Char('/'));
    files.sort();
    return files;
}

void tst_BackupSynchron::linksNotFollowedAndFoldersWalkedOnce_data()
{
    // Besides Docs/a.txt and Docs/sub/b.txt, what Docs holds. A folder
    // "outside" next to Docs holds a secret file that must never leave.
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QStringList>("uploaded"); // below Docs on the server
    QTest::addColumn<QStringList>("linksSkipped"); // below Docs, locally
    // seenTwice is how many times the run reached a folder it had already walked.
    QTest::addColumn<int>("seenTwice");
    const QStringList base = {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")};
    // Each link row expects the link itself, as a local path below Docs, in linksSkipped, and only
    // the real files uploaded.
    QTest::newRow("link to a folder outside")
        << "keys" << base << QStringList {QStringLiteral("keys")} << 0;
    QTest::newRow("link to a file outside")
        << "hn" << base << QStringList {QStringLiteral("hn")} << 0;
    QTest::newRow("link to /") << "root" << base << QStringList {QStringLiteral("root")} << 0;
    // d1/left (relative) and d1/right (absolute) both lead to Docs/d2. c.txt goes up once from d2,
    // and both links are listed as skipped, in that order.
    QTest::newRow("diamond of links")
        << "diamond"
        << QStringList {QStringLiteral("a.txt"), QStringLiteral("d2/c.txt"),
               QStringLiteral("sub/b.txt")}
        << QStringList {QStringLiteral("d1/left"), QStringLiteral("d1/right")} << 0;
    // sub/up points at Docs, so following it would loop.
    QTest::newRow("cycle of links")
        << "cycle" << base << QStringList {QStringLiteral("sub/up")} << 0;
    // Bind mounts contain no link for a link check to catch: no links are skipped, but one folder
    // is reported as seen twice and its files go up once.
    QTest::newRow("bind mount of a sub-folder") << "bind-twice" << base << QStringList() << 1;
    QTest::newRow("bind mount of the folder inside itself")
        << "bind-cycle" << base << QStringList() << 1;
}

void tst_BackupSynchron::linksNotFollowedAndFoldersWalkedOnce()
{
    QFETCH(QString, plant);
    QFETCH(QStringList, uploaded);
    QFETCH(QStringList, linksSkipped);
    QFETCH(int, seenTwice);
    BackupTestEnv &env = *m_env;
    QVERIFY(env.writeFile(QStringLiteral("Docs/a.txt"), "a"));
    QVERIFY(env.writeFile(QStringLiteral("Docs/sub/b.txt"), "bb"));
    // This folder sits beside Docs, not in it, so only a followed link could upload its file.
    QVERIFY(env.writeFile(QStringLiteral("outside/secret"), "id_rsa"));
    // Makes a link at Docs/<at> that points at target; QFile::link takes the target first.
    const auto link = [&](const QString &target, const QString &at) {
        return QFile::link(target, env.localPath(QStringLiteral("Docs/") + at));
    };
    QString mountPoint;
    if (plant == QLatin1String("keys")) {
        QVERIFY(link(env.localPath(QStringLiteral("outside")), QStringLiteral("keys")));
    } else if (plant == QLatin1String("hn")) {
        QVERIFY(link(env.localPath(QStringLiteral("outside/secret")), QStringLiteral("hn")));
    } else if (plant == QLatin1String("root")) {
        QVERIFY(link(QStringLiteral("/"), QStringLiteral("root")));
    } else if (plant == QLatin1String("diamond")) {
        QVERIFY(env.writeFile(QStringLiteral("Docs/d2/c.txt"), "ccc"));
        QVERIFY(env.makeDir(QStringLiteral("Docs/d1")));
        // A relative target resolves against the link's own folder: Docs/d1/../d2 is Docs/d2.
        QVERIFY(link(QStringLiteral("../d2"), QStringLiteral("d1/left")));
        QVERIFY(link(env.localPath(QStringLiteral("Docs/d2")), QStringLiteral("d1/right")));
    } else if (plant == QLatin1String("cycle")) {
        QVERIFY(link(QStringLiteral(".."), QStringLiteral("sub/up")));
    } else {
        // The same real folder under a second path, which no link check sees.
        const bool cycle = plant == QLatin1String("bind-cycle");
        // bind-twice mounts Docs/sub again at Docs/zz-again; bind-cycle mounts Docs at
        // Docs/sub/again, inside itself.
        mountPoint = env.localPath(
            cycle ? QStringLiteral("Docs/sub/again") : QStringLiteral("Docs/zz-again"));
        QVERIFY(QDir().mkpath(mountPoint));
        const QByteArray source = QFile::encodeName(
            env.localPath(cycle ? QStringLiteral("Docs") : QStringLiteral("Docs/sub")));
        // Bind mounts need privileges, so a refused mount skips the row rather than failing it.
        if (::mount(source.constData(), QFile::encodeName(mountPoint).constData(), nullptr, MS_BIND,
                nullptr)
            != 0)
            QSKIP("bind mounts are not allowed here");
    }
    // Runs when the function returns, including after a failed check. MNT_DETACH unmounts even
    // while the mount is busy, so the mount is gone before cleanup removes the temporary folder.
    const auto unmount = qScopeGuard([&]() {
        if (!mountPoint.isEmpty())
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    });
    QVERIFY(env.addBackupFolder(QStringLiteral("Docs")));

    vizOzazBackupSynchronTool tool;
    BackupRunStats stats;
    QVERIFY(env.runBackup(tool, &stats));

    const QString docs = env.serverDirUuid({QStringLiteral("Docs")});
    // The server files below Docs must equal the expected list exactly, so a followed link would
    // show up as extra entries such as keys/secret.
    QCOMPARE(serverFiles(docs), uploaded);
    // Each real file went up once, and nothing else did.
    QCOMPARE(env.requests(QStringLiteral("/checkBeforeUpload")).size(), uploaded.size());
    QCOMPARE(stats.filesUploaded, uploaded.size());
    // Skipped links come back as absolute local paths and are compared in order.
    QStringList expectedLinks;
    for (const QString &name : linksSkipped)
        expectedLinks.append(env.localPath(QStringLiteral("Docs/") + name));
    QCOMPARE(stats.linksSkipped, expectedLinks);
    // Only the bind-mount rows expect a folder to be reached twice.
    QCOMPARE(stats.foldersSeenTwice, seenTwice);
}

QTEST_GUILESS_MAIN(tst_BackupSynchron)
#include "tst_backupsynchron.moc"
