// The folder upload plan against the local drive server: local trees of
// several shapes go up (through the upload worker) and the server ends up
// holding the same tree, names, sizes and MD5s; the same tree again adds
// nothing; a folder that cannot be listed or made keeps its whole tree back.
#include "api/folderlisting.h"
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "devserverfixture.h"
#include "transfer/filethread.h"
#include "transfer/folderuploadplan.h"
#include "transfer/loadfiletask.h"
#include "transfer/transfercodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace TransferCodes;
using Fault = DevServerFixture::Fault;
using Skip = FolderUploadPlan::Skip;

namespace {

// name -> "size md5" for files, "" for folders ("a/", "a/b.txt").
using Tree = QMap<QString, QString>;

// Formats bytes as "size md5", the same form readServer and serverTree build from listings, so
// local and server trees compare as plain maps; for example, the text "a" becomes "1 " followed by
// its MD5.
QString describe(const QByteArray &bytes)
{
    return QStringLiteral("%1 %2").arg(bytes.size()).arg(DevServerFixture::md5Hex(bytes));
}

// The marker character is dropped in both cases, so "#5000" yields 5000 pattern bytes and "=deep"
// yields the four bytes of "deep"; patternBytes gets its second argument as it stands.
QByteArray contentOf(const QString &content)
{
    // "=text" or "#size" (pattern bytes of that size).
    if (content.startsWith(QLatin1Char('#')))
        return DevServerFixture::patternBytes(content.mid(1).toLongLong(), 5);
    // Any marker other than '#' is read as text: only the first character is cut off.
    return content.mid(1).toUtf8();
}

QString longAscii()
{
    // 251 ASCII letters plus ".txt" make 255 characters, and each is one byte, so the name is
    // exactly 255 bytes long.
    return QString(251, QLatin1Char('n')) + QStringLiteral(".txt"); // 255 bytes
}

QString longChinese()
{
    // U+540D takes three bytes in UTF-8, so 85 of them also come to exactly 255 bytes.
    return QString(85, QChar(0x540D)); // 255 bytes in UTF-8
}

// Builds a local tree below `root` from lines:
//   "a/"           a folder
//   "a/b.txt=text" a file with that text; "a/c.bin#5000" 5000 pattern bytes
//   "a/l->target"  a symbolic link
//   "!a/x=text"    a file nobody may read; "!a/d/" such a folder
// and returns the tree the server should hold from it (links and unreadable
// entries left out).
Tree buildLocal(const QString &root, const QStringList &lines)
{
    Tree expected;
    QStringList lockedDirs; // whatever they hold stays out
    // The line is taken by value so that stripping the leading '!' leaves the caller's list alone.
    for (QString line : lines) {
        const bool locked = line.startsWith(QLatin1Char('!'));
        if (locked)
            line = line.mid(1);
        // arrow must be above zero, so a line needs a name before "->" to count as a link.
        const int arrow = line.indexOf(QStringLiteral("->"));
        if (arrow > 0) {
            const QString path = root + QLatin1Char('/') + line.left(arrow);
            // The link's folder is made first, since a link line may name a folder no earlier line
            // created.
            QDir().mkpath(QFileInfo(path).path());
            // The target is written as given, so it is resolved from the link's own folder:
            // "top/sub/out->../../outside" reaches the sibling "outside" folder.
            QFile::link(line.mid(arrow + 2), path);
            continue;
        }
        if (line.endsWith(QLatin1Char('/'))) {
            const QString path = root + QLatin1Char('/') + line;
            QDir().mkpath(path);
            // Locking happens when the folder line is read, so the file lines inside it must come
            // earlier in the list, or writing them would fail.
            if (locked) {
                QFile::setPermissions(path, QFileDevice::Permissions());
                lockedDirs << line;
            } else {
                expected.insert(line, QString());
            }
            continue;
        }
        // The first '=' or '#' ends the name, so a name holding either character would be split
        // there.
        const int mark = line.indexOf(QRegularExpression(QStringLiteral("[=#]")));
        const QString name = line.left(mark);
        const QByteArray bytes = contentOf(line.mid(mark));
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        // The file is written before its rights are removed, so it exists with content but cannot
        // be read; it is kept out of the expected tree.
        if (locked)
            QFile::setPermissions(path, QFileDevice::Permissions());
        else
            expected.insert(name, describe(bytes));
    }
    // The folders above every entry.
    for (const QString &key : expected.keys()) {
        // Each slash before the last character adds one ancestor key; "top/a/b/c.txt" adds "top/",
        // "top/a/" and "top/a/b/", while "top/a/" adds only "top/" because its own trailing slash
        // ends the loop. keys() returns a copy, so inserting while looping is allowed.
        for (int slash = key.indexOf(QLatin1Char('/')); slash > 0 && slash < key.size() - 1;
             slash = key.indexOf(QLatin1Char('/'), slash + 1))
            expected.insert(key.left(slash + 1), QString());
    }
    // The ancestor pass above also added the locked folder itself, e.g. "top/locked/" from
    // "top/locked/inner.txt"; the prefix test removes it together with everything below it.
    for (auto it = expected.begin(); it != expected.end();) {
        bool inside = false;
        for (const QString &dir : lockedDirs)
            inside = inside || it.key().startsWith(dir);
        // erase hands back the following iterator, which keeps the loop valid after a removal.
        it = inside ? expected.erase(it) : std::next(it);
    }
    return expected;
}

// Everything below a server folder, in the same form.
bool readServer(vizOzazServerApitool *api, const QString &uuid, const QString &prefix, Tree *out)
{
    // Fails on the first listing that fails; anything already inserted into out stays there.
    const FolderListing listing = FolderListings::listAll(api, uuid);
    if (!listing.ok)
        return false;
    for (const Diskfileinformation &file : listing.files)
        out->insert(prefix + file.fileName, QStringLiteral("%1 %2").arg(file.fileSize, file.md5));
    for (const Diskfileinformation &dir : listing.dirs) {
        const QString path = prefix + dir.fileName + QLatin1Char('/');
        // A sub-folder name seen twice would merge into one key, so an extra "(twice)" key makes
        // any later comparison fail.
        if (out->contains(path))
            out->insert(path + QStringLiteral("(twice)"), QString());
        out->insert(path, QString());
        if (!readServer(api, dir.uuid, path, out))
            return false;
    }
    return true;
}

} // namespace

class tst_folderuploadplan : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void treeArrivesWhole_data();
    void treeArrivesWhole();
    void failedFolderKeepsItsTreeBack_data();
    void failedFolderKeepsItsTreeBack();
    void filesChosenAloneAndTwoTreesOfOneName();

private:
    // Every call returns the same session object, and init logs that object in.
    vizozazsession *api() const { return vizozazsession::getInstance(); }
    // Sends the plan's uploads with the upload worker, one after another.
    bool send(const FolderUploadPlan &plan);
    // With an empty target uuid the plan lands at the drive root, the same folder serverTree lists
    // with an empty uuid.
    FolderUploadPlan planFor(const QStringList &paths, const QString &targetUuid = QString());
    Tree serverTree();

    // All three are rebuilt in init and dropped in cleanup, so no test sees files, folders or
    // server state from another.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<DevServerFixture> m_server;
};

void tst_folderuploadplan::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_local = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_local->isValid());
    // HOME points at a throwaway folder and QStandardPaths runs in test mode, so whatever the
    // application stores per user stays out of the real account.
    qputenv("HOME", m_home->path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    Deployment::setServerAddress(m_server->serverAddress());
    QVERIFY(api()->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    // The login's own requests are cleared so that later request counts only see what the plan
    // sends.
    m_server->clearRequests();
}

void tst_folderuploadplan::cleanup()
{
    // Locked entries must be deletable again.
    if (m_local) {
        // These are the two entries locked by the "unreadable file and folder" row; rights are
        // restored to the owner, which lets QTemporaryDir delete them.
        for (const QString &path : {QStringLiteral("top/locked"), QStringLiteral("top/secret.txt")})
            QFile::setPermissions(m_local->filePath(path),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    api()->clearWorkManager();
    // Objects queued with deleteLater are deleted here, before the server fixture is torn down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
    m_local.reset();
    m_home.reset();
}

FolderUploadPlan tst_folderuploadplan::planFor(const QStringList &paths, const QString &targetUuid)
{
    // The steps depend on their order: entries are added, then server folders are made, then
    // findCopies runs. After findCopies, files the server already holds show up under copies()
    // instead of uploads(). makeFolders' result is ignored here; tests read failures().
    FolderUploadPlan plan(targetUuid, QStringLiteral("/"));
    for (const QString &path : paths)
        plan.add(path);
    plan.makeFolders(api());
    plan.findCopies(api());
    return plan;
}

bool tst_folderuploadplan::send(const FolderUploadPlan &plan)
{
    for (const FolderUploadPlan::File &file : plan.uploads()) {
        loadfiletask task;
        task.fileType
            = file.name.contains(QLatin1Char('.')) ? file.name.section('.', -1) : QString();
        task.dirUuid = file.dirUuid;
        task.fileUuid = QUuid::createUuid().toString();
        task.baseName = file.name;
        task.localPath = file.localPath;
        task.loadtype = UploadRunning;
        // Each file gets its own worker, which is waited on before the next one starts, so uploads
        // never overlap.
        filethread worker;
        // Any emission of this status signal counts as a failed upload.
        QSignalSpy status(&worker, &filethread::updatepoolloadfilestatus);
        worker.addTask(&task);
        worker.stopFlag = false;
        worker.start();
        // Each file has up to 60000 ms; a timeout or any status signal stops the whole send.
        if (!worker.wait(60000) || !status.isEmpty())
            return false;
    }
    return true;
}

Tree tst_folderuploadplan::serverTree()
{
    Tree tree;
    const FolderListing root = FolderListings::listAll(api(), QString());
    for (const Diskfileinformation &dir : root.dirs) {
        // Entries with a non-zero specialType are skipped, so only the trees the tests create are
        // compared.
        if (dir.specialType != 0)
            continue; // the drive's own folders
        tree.insert(dir.fileName + QLatin1Char('/'), QString());
        if (!readServer(api(), dir.uuid, dir.fileName + QLatin1Char('/'), &tree))
            tree.insert(QStringLiteral("(listing failed)"), QString());
    }
    for (const Diskfileinformation &file : root.files)
        tree.insert(file.fileName, QStringLiteral("%1 %2").arg(file.fileSize, file.md5));
    // Two folders of one name would show as one key: count them apart.
    QStringList names;
    for (const Diskfileinformation &dir : root.dirs)
        names << dir.fileName;
    // removeDuplicates returns how many names it dropped, so any value above zero means the root
    // holds two folders of one name.
    if (names.removeDuplicates() > 0)
        tree.insert(QStringLiteral("(duplicate folder)"), QString());
    return tree;
}

void tst_folderuploadplan::treeArrivesWhole_data()
{
    QTest::addColumn<QStringList>("local"); // below the chosen folder's parent
    QTest::addColumn<QStringList>("seed"); // already on the server
    // Paths are relative to the temporary root and are compared in the order the plan reports
    // them.
    QTest::addColumn<QStringList>("links"); // expected skipped, relative
    QTest::addColumn<QStringList>("unreadable");

    QTest::newRow("nested folders")
        << QStringList {"top/a/b/c.txt=deep", "top/a/d.bin#3000000", "top/e.txt=top"}
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("empty folders") << QStringList {"top/empty/", "top/x/y/", "top/f.txt=f"}
                                   << QStringList() << QStringList() << QStringList();
    QTest::newRow("Chinese and 255-byte names")
        << QStringList {QString::fromUtf8("top/报告 2024/数据 & %.txt=数"),
               "top/" + longAscii() + "=long", "top/" + longChinese() + "/" + longAscii() + "=x",
               QString::fromUtf8("top/.隐藏=hidden")}
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("symbolic links")
        << QStringList {"top/real.txt=real", "top/link.txt->real.txt", "top/sub/",
               "top/sub/out->../../outside", "outside/secret.txt=not mine"}
        << QStringList() << QStringList {"top/link.txt", "top/sub/out"} << QStringList();
    QTest::newRow("unreadable file and folder")
        << QStringList {"top/ok.txt=ok", "!top/secret.txt=no", "top/locked/inner.txt=in",
               "!top/locked/"}
        << QStringList() << QStringList() << QStringList {"top/locked", "top/secret.txt"};
    QTest::newRow("folder of the same name on the server")
        << QStringList {"top/a/new.txt=new", "top/b.txt=b"}
        << QStringList {"top/a/", "top/old.txt=old"} << QStringList() << QStringList();
}

void tst_folderuploadplan::treeArrivesWhole()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, seed);
    QFETCH(QStringList, links);
    QFETCH(QStringList, unreadable);

    Tree expected = buildLocal(m_local->path(), local);
    for (auto it = expected.begin(); it != expected.end();) {
        if (it.key().startsWith(QStringLiteral("outside/")))
            it = expected.erase(it);
        else
            ++it;
    }
    // If the locked entry can still be read, the process has rights that ignore permissions and
    // the skip check could not pass.
    if (!unreadable.isEmpty()
        && ::access(QFile::encodeName(m_local->filePath(unreadable.last())).constData(), R_OK) == 0)
        QSKIP("running with rights that read every file");

    // Seeding: "a/" folders and "a/x=text" files, below the root.
    QMap<QString, QString> seeded {{QString(), QString()}};
    for (const QString &line : seed) {
        const QString path = line.section(QLatin1Char('='), 0, 0);
        const QStringList parts = path.split(QLatin1Char('/'));
        QString parent;
        // Each missing ancestor is made under its parent: "top/a/" splits into "top", "a" and "",
        // so "top" and then "top/a" are created; "top/old.txt=old" finds "top" already made.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const QString key = parts.mid(0, i + 1).join(QLatin1Char('/'));
            if (!seeded.contains(key))
                seeded.insert(key, m_server->createFolder(seeded.value(parent), parts.at(i)));
            parent = key;
        }
        if (!path.endsWith(QLatin1Char('/'))) {
            const QByteArray bytes = line.section(QLatin1Char('='), 1).toUtf8();
            QVERIFY(!m_server->putFile(seeded.value(parent), parts.last(), bytes).isEmpty());
            expected.insert(path, describe(bytes));
        } else {
            expected.insert(path, QString());
        }
    }
    // "top/" always appears on the server after the upload, so it is added even when no local line
    // put it in the map.
    expected.insert(QStringLiteral("top/"), QString());
    // Seeding requests are cleared so the request check after the second plan only sees that
    // plan's requests.
    m_server->clearRequests();

    const QString top = m_local->filePath(QStringLiteral("top"));
    FolderUploadPlan plan = planFor({top});
    QVERIFY(plan.failures().isEmpty());
    QStringList skippedLinks;
    for (const QString &path : plan.skippedPaths(Skip::Link))
        skippedLinks << QDir(m_local->path()).relativeFilePath(path);
    QCOMPARE(skippedLinks, links);
    QStringList skippedUnreadable;
    for (const QString &path : plan.skippedPaths(Skip::Unreadable))
        skippedUnreadable << QDir(m_local->path()).relativeFilePath(path);
    // Only the unreadable list is sorted; the data row already gives its paths in sorted order.
    skippedUnreadable.sort();
    QCOMPARE(skippedUnreadable, unreadable);
    // Every folder exists before the first file is sent.
    for (const FolderUploadPlan::File &file : plan.uploads())
        QVERIFY2(!file.dirUuid.isEmpty(), qPrintable(file.localPath));
    QVERIFY(send(plan));
    QCOMPARE(serverTree(), expected);

    // The same tree again: no folder made, nothing sent, nothing added.
    m_server->clearRequests();
    FolderUploadPlan again = planFor({top});
    QVERIFY(again.failures().isEmpty());
    QVERIFY(again.uploads().isEmpty());
    // Every file sent in the first round must now be recognised as already on the server.
    QCOMPARE(again.copies().size(), plan.uploads().size());
    // "/saveRcAccountDir" is the folder-making request, so its absence shows the existing folders
    // were reused.
    QVERIFY(m_server->requests(QStringLiteral("/saveRcAccountDir")).isEmpty());
    QCOMPARE(serverTree(), expected);
}

void tst_folderuploadplan::failedFolderKeepsItsTreeBack_data()
{
    QTest::addColumn<QString>("path"); // of the failing request
    QTest::addColumn<int>("from");
    // -1 adds no fault; that row relies on the server refusing the backslash in the folder name.
    QTest::addColumn<int>("fault"); // -1: none, the server refuses the name
    QTest::addColumn<QString>("badName"); // a local folder the server refuses
    QTest::addColumn<int>("kind");
    // An empty value is the failure reported for the target folder itself.
    QTest::addColumn<QString>("folder"); // named by the failure

    const QString dirs = QStringLiteral("/loadCmmTreeAccountDir");
    const QString files = QStringLiteral("/showRcFileInfoByDirUuid");
    const QString make = QStringLiteral("/saveRcAccountDir");
    const int listing = int(FolderUploadPlan::Failure::Listing);
    const int creation = int(FolderUploadPlan::Failure::Creation);
    QTest::newRow("name refused") << make << 0 << -1 << "top/a\\b" << creation << "top/a\\b";
    QTest::newRow("creation lost")
        << make << 2 << int(Fault::Http500) << "" << creation << "top/sub";
    QTest::newRow("sub-folders of the target")
        << dirs << 1 << int(Fault::GarbageJson) << "" << listing << "";
    QTest::newRow("sub-folders inside")
        << dirs << 2 << int(Fault::Truncate) << "" << listing << "top";
    QTest::newRow("files of an existing folder")
        << files << 1 << int(Fault::Http500) << "" << listing << "top";
}

void tst_folderuploadplan::failedFolderKeepsItsTreeBack()
{
    QFETCH(QString, path);
    QFETCH(int, from);
    QFETCH(int, fault);
    QFETCH(QString, badName);
    QFETCH(int, kind);
    QFETCH(QString, folder);

    QStringList lines {"top/a.txt=a", "top/sub/b.txt=b", "top/sub/deeper/c.txt=c"};
    if (!badName.isEmpty())
        lines << badName + "/x.txt=x";
    buildLocal(m_local->path(), lines);
    // Making "top" on the server first means the plan lists that existing folder's files, and that
    // listing is where the fault sits.
    if (path.endsWith(QStringLiteral("/showRcFileInfoByDirUuid")))
        m_server->createFolder(QString(), QStringLiteral("top")); // its files are listed
    if (fault >= 0)
        m_server->addFault(path, Fault(fault), from, 0);

    FolderUploadPlan plan = planFor({m_local->filePath(QStringLiteral("top"))});
    // Exactly one failure is expected, it names the chosen folder as its local path, and no file
    // of that tree may be uploaded.
    QCOMPARE(plan.failures().size(), 1);
    const FolderUploadPlan::TreeFailure failure = plan.failures().first();
    QCOMPARE(int(failure.kind), kind);
    QCOMPARE(failure.relativePath, folder);
    QCOMPARE(failure.localPaths, QStringList {m_local->filePath(QStringLiteral("top"))});
    QVERIFY(plan.uploads().isEmpty());

    // Nothing was sent or merged anywhere; once the server is well again the
    // same tree completes without a second folder of any name.
    QVERIFY(m_server->requests(QStringLiteral("/checkBeforeUpload")).isEmpty());
    m_server->clearFaults();
    if (!badName.isEmpty())
        QVERIFY(QDir(m_local->path()).rename(badName, QStringLiteral("top/ab")));
    FolderUploadPlan again = planFor({m_local->filePath(QStringLiteral("top"))});
    QVERIFY(again.failures().isEmpty());
    QVERIFY(send(again));
    Tree expected {{"top/", ""}, {"top/a.txt", describe("a")}, {"top/sub/", ""},
        {"top/sub/b.txt", describe("b")}, {"top/sub/deeper/", ""},
        {"top/sub/deeper/c.txt", describe("c")}};
    if (!badName.isEmpty()) {
        expected.insert(QStringLiteral("top/ab/"), QString());
        expected.insert(QStringLiteral("top/ab/x.txt"), describe("x"));
    }
    // serverTree adds marker keys for duplicated folders, so this comparison also proves that no
    // second "top" or "sub" was made.
    QCOMPARE(serverTree(), expected);
}

// Files chosen on their own go into the target beside the trees; two chosen
// folders of one name fill one server folder; a tree that fails leaves the
// others alone.
void tst_folderuploadplan::filesChosenAloneAndTwoTreesOfOneName()
{
    buildLocal(m_local->path(),
        {"one/docs/a.txt=a", "two/docs/b.txt=b", "loose.txt=loose", "bad/x\\y/z.txt=z"});
    const QString target = m_server->createFolder(QString(), QStringLiteral("target"));
    m_server->clearRequests();
    FolderUploadPlan plan(target, QStringLiteral("/target"));
    plan.add(m_local->filePath(QStringLiteral("one/docs")));
    plan.add(m_local->filePath(QStringLiteral("two/docs")));
    plan.add(m_local->filePath(QStringLiteral("loose.txt")));
    plan.add(m_local->filePath(QStringLiteral("bad")));
    // This file is never created locally, so the plan files it under Skip::Missing.
    plan.add(m_local->filePath(QStringLiteral("gone.txt")));
    // Four files: a.txt, b.txt, loose.txt and z.txt; the missing file is not counted.
    QCOMPARE(plan.fileCount(), 4);
    QCOMPARE(plan.skippedPaths(Skip::Missing),
        QStringList {m_local->filePath(QStringLiteral("gone.txt"))});
    // makeFolders returns false because one folder could not be made, yet findCopies still runs
    // for the rest.
    QVERIFY(!plan.makeFolders(api()));
    plan.findCopies(api());
    QCOMPARE(plan.failures().size(), 1);
    QCOMPARE(plan.failures().first().remotePath, QStringLiteral("/target/bad/x\\y"));
    // z.txt is held back with its failed folder, which leaves the other three files.
    QCOMPARE(plan.uploads().size(), 3);
    // Both chosen "docs" folders share one server folder, so it is made only once.
    QCOMPARE(m_server->requests(QStringLiteral("/saveRcAccountDir")).size(), 3); // docs, bad, x\y
    QVERIFY(send(plan));
    const Tree expected {{"target/", ""}, {"target/docs/", ""},
        {"target/docs/a.txt", describe("a")}, {"target/docs/b.txt", describe("b")},
        {"target/loose.txt", describe("loose")}, {"target/bad/", ""}};
    QCOMPARE(serverTree(), expected);
}

// Runs the test slots under a plain QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_folderuploadplan)
#include "tst_folderuploadplan.moc"
