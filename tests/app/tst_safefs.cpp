// The no-follow file system helpers: what each does with a file, a folder,
// a link (to a file, to a folder, dangling), a FIFO or nothing at its path,
// and that a link's target is never touched.
#include "app/safefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a link reports its own mode and not its target's. Only the permission bits are
// returned (07777), or all ones when the path does not exist, which makes every mode comparison
// fail.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

// Returns a "<missing>" marker when the file cannot be opened, so a missing file never compares
// equal to real content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The mode is set with chmod after writing, so it does not depend on the mode used at creation. A
// short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Each data row runs in a fresh temporary folder that also holds a folder and file outside the
// path under test, which serve as link targets and must never change.
class tst_safefs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kindOf_data();
    void kindOf();
    void openFile_data();
    void openFile();
    void privateFolder_data();
    void privateFolder();
    void privateFile_data();
    void privateFile();
    void renameNoReplace_data();
    void renameNoReplace();
    void tightenTree_narrowsOwnDataOnly();

private:
    // Puts `what` at `path`: "missing", "file", "folder", "link-file" (to the
    // outside file), "link-folder" (to the outside folder), "dangling", "fifo".
    void plant(const QString &what, const QString &path);
    // Asserts the outside file's content and mode, the outside folder's mode, and that nothing new
    // appeared in that folder.
    void checkOutsideUntouched();

    // Created in init and removed in cleanup, so each data row starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_outsideFile;
    QString m_outsideFolder;
};

// Fixes the umask so that folders and files made with 0755 or 0644 get exactly those modes.
void tst_safefs::initTestCase()
{
    ::umask(022);
}

void tst_safefs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_outsideFolder = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(m_outsideFolder));
    // mkpath leaves the mode to the umask, so the folder is set to 0755 explicitly for
    // checkOutsideUntouched.
    QVERIFY(::chmod(QFile::encodeName(m_outsideFolder).constData(), 0755) == 0);
    m_outsideFile = m_outsideFolder + QStringLiteral("/secret");
    QVERIFY(writeFile(m_outsideFile, "secret", 0644));
}

void tst_safefs::cleanup()
{
    m_dir.reset();
}

// An unknown kind fails through the final QCOMPARE against "missing".
void tst_safefs::plant(const QString &what, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (what == QLatin1String("file"))
        QVERIFY(writeFile(path, "old", 0644));
    else if (what == QLatin1String("folder"))
        QCOMPARE(::mkdir(name.constData(), 0755), 0);
    else if (what == QLatin1String("link-file"))
        QVERIFY(QFile::link(m_outsideFile, path));
    else if (what == QLatin1String("link-folder"))
        QVERIFY(QFile::link(m_outsideFolder, path));
    else if (what == QLatin1String("dangling"))
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), path));
    else if (what == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else
        QCOMPARE(what, QStringLiteral("missing"));
}

void tst_safefs::checkOutsideUntouched()
{
    QCOMPARE(contentOf(m_outsideFile), QByteArray("secret"));
    QCOMPARE(modeOf(m_outsideFile), mode_t(0644));
    QCOMPARE(modeOf(m_outsideFolder), mode_t(0755));
    // System is included so that links and FIFOs created by mistake would also be listed.
    QCOMPARE(
        QDir(m_outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList {QStringLiteral("secret")});
}

void tst_safefs::kindOf_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing") << "missing" << int(SafeFs::Kind::Missing);
    QTest::newRow("file") << "file" << int(SafeFs::Kind::File);
    QTest::newRow("folder") << "folder" << int(SafeFs::Kind::Folder);
    // Every link reports Link whatever its target, including none, so kindOf does not follow
    // links.
    QTest::newRow("link to a file") << "link-file" << int(SafeFs::Kind::Link);
    QTest::newRow("link to a folder") << "link-folder" << int(SafeFs::Kind::Link);
    QTest::newRow("dangling link") << "dangling" << int(SafeFs::Kind::Link);
    // A FIFO is neither a file nor a folder, so it reports Other.
    QTest::newRow("fifo") << "fifo" << int(SafeFs::Kind::Other);
}

void tst_safefs::kindOf()
{
    QFETCH(QString, what);
    QFETCH(int, kind);
    const QString path = m_dir->filePath(QStringLiteral("x"));
    plant(what, path);
    SafeFs::FileId id;
    QCOMPARE(int(SafeFs::kindOf(path, &id)), kind);
    // The id read through "x/." equals the one read through "x", so the id names the folder itself
    // and not the spelling of the path.
    if (what == QLatin1String("folder")) {
        SafeFs::FileId again;
        SafeFs::kindOf(path + QStringLiteral("/."), &again);
        QCOMPARE(again, id);
    }
}

void tst_safefs::openFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("opens");
    for (const bool write : {false, true}) {
        const char *mode = write ? "write: " : "read: ";
        QTest::addRow("%sfile", mode) << "file" << write << true;
        // A missing path opens only for writing, which creates the file.
        QTest::addRow("%smissing", mode) << "missing" << write << write;
        // Links are refused in both modes, even one that points at a regular file.
        QTest::addRow("%slink to a file", mode) << "link-file" << write << false;
        QTest::addRow("%slink to a folder", mode) << "link-folder" << write << false;
        QTest::addRow("%sdangling link", mode) << "dangling" << write << false;
        QTest::addRow("%sfolder", mode) << "folder" << write << false;
        QTest::addRow("%sfifo", mode) << "fifo" << write << false;
    }
}

void tst_safefs::openFile()
{
    QFETCH(QString, what);
    QFETCH(bool, write);
    QFETCH(bool, opens);
    const QString path = m_dir->filePath(QStringLiteral("x"));
    plant(what, path);

    QFile file(path);
    const QIODevice::OpenMode mode
        = write ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadOnly;
    // openFile must report failure, not open something else, for every kind other than a plain
    // file or a missing path that is opened for writing.
    QCOMPARE(SafeFs::openFile(file, path, mode), opens);
    if (opens) {
        if (write) {
            QCOMPARE(file.write("new"), qint64(3));
            file.close();
            QCOMPARE(contentOf(path), QByteArray("new"));
            // A created file gets 0600 even though the umask would allow 0644.
            if (what == QLatin1String("missing"))
                QCOMPARE(modeOf(path), mode_t(0600));
        } else {
            QCOMPARE(file.readAll(), QByteArray("old"));
        }
    }
    // Runs for every row, including the refused ones.
    checkOutsideUntouched();
}

void tst_safefs::privateFolder_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("ok");
    QTest::newRow("missing, with missing parents") << "missing" << true;
    QTest::newRow("folder of an earlier version (0755)") << "folder" << true;
    QTest::newRow("link to a folder") << "link-folder" << false;
    QTest::newRow("dangling link") << "dangling" << false;
    QTest::newRow("file") << "file" << false;
    QTest::newRow("folder of another user") << "foreign" << false;
}

void tst_safefs::privateFolder()
{
    QFETCH(QString, what);
    QFETCH(bool, ok);
    // The folder under test is a/b/c, so in the missing case two parent levels are missing too.
    const QString parent = m_dir->filePath(QStringLiteral("a/b"));
    const QString path = parent + QStringLiteral("/c");
    // Every kind other than missing needs the parent folders to exist before it is planted.
    if (what != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(parent));
    if (what == QLatin1String("foreign")) {
        // Giving a folder to another user needs root, so the row is skipped otherwise.
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        plant(QStringLiteral("folder"), path);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    } else {
        plant(what, path);
    }

    QString error;
    QCOMPARE(SafeFs::ensurePrivateFolder(path, &error), ok);
    // The check function must agree with what ensurePrivateFolder reported.
    QCOMPARE(SafeFs::isOwnPlainFolder(path), ok);
    if (ok) {
        QVERIFY(error.isEmpty());
        // A folder that already exists with mode 0755 is narrowed to 0700.
        QCOMPARE(modeOf(path), mode_t(0700));
        if (what == QLatin1String("missing"))
            QCOMPARE(modeOf(parent), mode_t(0700));
    } else {
        // Every refusal comes with an error text.
        QVERIFY(!error.isEmpty());
        if (what == QLatin1String("foreign"))
            QCOMPARE(modeOf(path), mode_t(0755));
    }
    checkOutsideUntouched();
}

void tst_safefs::privateFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("ok");
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("file of an earlier version (0644)") << "file" << true;
    QTest::newRow("link to a file") << "link-file" << false;
    QTest::newRow("dangling link") << "dangling" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("fifo") << "fifo" << false;
}

void tst_safefs::privateFile()
{
    QFETCH(QString, what);
    QFETCH(bool, ok);
    const QString path = m_dir->filePath(QStringLiteral("x"));
    plant(what, path);
    // Succeeds only for a plain file or a missing path; links, folders and FIFOs are refused.
    QCOMPARE(SafeFs::ensurePrivateFile(path), ok);
    if (ok) {
        QCOMPARE(modeOf(path), mode_t(0600));
        // An existing file keeps its content, and a missing one is created empty.
        QCOMPARE(contentOf(path), what == QLatin1String("file") ? QByteArray("old") : QByteArray());
    }
    // A dangling link stays dangling: nothing was created where it points.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("nowhere"))));
    checkOutsideUntouched();
}

void tst_safefs::renameNoReplace_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("ok");
    QTest::newRow("free name") << "missing" << true;
    QTest::newRow("file") << "file" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("link to a file") << "link-file" << false;
    QTest::newRow("link to a folder") << "link-folder" << false;
    QTest::newRow("dangling link") << "dangling" << false;
}

void tst_safefs::renameNoReplace()
{
    QFETCH(QString, what);
    QFETCH(bool, ok);
    const QString from = m_dir->filePath(QStringLiteral("complete.part"));
    const QString to = m_dir->filePath(QStringLiteral("x"));
    QVERIFY(writeFile(from, "complete"));
    plant(what, to);
    // The kind at the destination is recorded first, to show that a refused rename leaves it as it
    // was.
    const SafeFs::Kind before = SafeFs::kindOf(to);

    // errno is cleared so that an EEXIST can only come from this call.
    errno = 0;
    QCOMPARE(SafeFs::renameNoReplace(from, to), ok);
    if (ok) {
        QCOMPARE(contentOf(to), QByteArray("complete"));
        QVERIFY(!QFile::exists(from));
    } else {
        // Every occupied name is refused with EEXIST, even a dangling link.
        QCOMPARE(errno, EEXIST);
        QCOMPARE(SafeFs::kindOf(to), before);
        QCOMPARE(contentOf(from), QByteArray("complete"));
        if (what == QLatin1String("file"))
            QCOMPARE(contentOf(to), QByteArray("old"));
    }
    // Nothing is created where the dangling link points.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("nowhere"))));
    checkOutsideUntouched();
}

void tst_safefs::tightenTree_narrowsOwnDataOnly()
{
    const QString root = m_dir->filePath(QStringLiteral("data"));
    // Four folders, all set to 0755, with three 0644 files spread over three levels.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/account/temp/block")));
    for (const QString &dir : {root, root + QStringLiteral("/account"),
             root + QStringLiteral("/account/temp"), root + QStringLiteral("/account/temp/block")})
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    const QStringList files
        = {root + QStringLiteral("/settings.ini"), root + QStringLiteral("/account/userdb.db"),
            root + QStringLiteral("/account/temp/block/temp1")};
    for (const QString &file : files)
        QVERIFY(writeFile(file, "data", 0644));
    // Links inside the tree point out of it; tightenTree must neither follow them nor count them.
    QVERIFY(QFile::link(m_outsideFile, root + QStringLiteral("/account/link-file")));
    QVERIFY(QFile::link(m_outsideFolder, root + QStringLiteral("/account/link-folder")));

    // The return value counts the entries it narrowed: 4 folders plus 3 files gives 7. The two
    // links add nothing.
    QCOMPARE(SafeFs::tightenTree(root), 7);
    QCOMPARE(modeOf(root), mode_t(0700));
    QCOMPARE(modeOf(root + QStringLiteral("/account/temp/block")), mode_t(0700));
    for (const QString &file : files)
        QCOMPARE(modeOf(file), mode_t(0600));
    checkOutsideUntouched();
    // Everything is already private, so a second run changes nothing.
    QCOMPARE(SafeFs::tightenTree(root), 0); // nothing left to do
    // A closed folder is not walked again (its blocks are out of reach).
    QVERIFY(writeFile(root + QStringLiteral("/account/temp/block/temp2"), "data", 0644));
    // The new 0644 file inside the closed folder is neither narrowed nor counted.
    QCOMPARE(SafeFs::tightenTree(root), 0);
}

QTEST_GUILESS_MAIN(tst_safefs)
#include "tst_safefs.moc"
