// The pieces the download merge is built from: the block copier (in-kernel
// copy with its fallback to reads and writes) and the staged target file
// that is renamed into place only when complete.
#include "transfer/blockcopy.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/stagedfile.h"
#include "transfer/transfercodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers the copy method as a metatype so it can serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(BlockCopier::Method)

namespace {

constexpr qint64 MiB = 1048576;

// Byte i is seed + 31*i + i/4096, cut to a char. For example, i = 1 gives seed + 31, and i = 4096
// gives seed + 1 because 31*4096 is a multiple of 256. Without the i >> 12 term, every 256 bytes
// would repeat. Different seeds per block make a block copied to the wrong offset show up in the
// comparison.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(seed + i * 31 + (i >> 12));
    return bytes;
}

// A short write counts as failure, not only a failed open.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An open failure yields marker text rather than an empty array, so a comparison against
    // expected content fails visibly instead of matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A writable folder on another file system than `path`, where the kernel
// will not copy between the two; empty when the machine has none.
QString otherFileSystemDir(const QString &path)
{
    struct stat here
    {
    };
    // If the test folder itself cannot be stat'ed, it returns empty, which the caller turns into a
    // skip.
    if (::stat(QFile::encodeName(path).constData(), &here) != 0)
        return QString();
    // The first candidate that exists, sits on a different device number and is writable wins.
    for (const QString &candidate : {QStringLiteral("/dev/shm"), QStringLiteral("/run/user")}) {
        struct stat there
        {
        };
        if (::stat(QFile::encodeName(candidate).constData(), &there) == 0
            && there.st_dev != here.st_dev && QFileInfo(candidate).isWritable())
            return candidate;
    }
    return QString();
}

// The files of `dir`, hidden ones included.
QStringList filesIn(const QString &dir)
{
    // Name order keeps comparisons against fixed lists stable. Hidden is included so that
    // dot-named leftovers are counted too.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_mergefiles : public QObject
{
    Q_OBJECT
private slots:
    void copy_blocksIntoPlace_data();
    void copy_blocksIntoPlace();
    void copy_shortSource_fails_data();
    void copy_shortSource_fails();
    void copy_acrossFileSystems_fallsBack();

    void staged_newFile_appearsOnlyOnCommit();
    void staged_neverReplaces_data();
    void staged_neverReplaces();
    void staged_discard_leavesTargetAsItWas();
    void staged_missingDirectory_fails();
    void staged_longNames_data();
    void staged_longNames();
    void staged_removesOnlyItsOwnLeftovers();

private:
    // This folder is shared by all copy rows, so fixed names like "merged" are reused and must be
    // removed before each row.
    QTemporaryDir m_dir;
};

void tst_mergefiles::copy_blocksIntoPlace_data()
{
    // Blocks of a file copied in order into one target, the way the merge
    // runs: full blocks, a short last one, and a target that already holds
    // other bytes (they must be overwritten, not kept).
    QTest::addColumn<BlockCopier::Method>("method");
    QTest::addColumn<QList<qint64>>("blocks");
    QTest::addColumn<bool>("dirtyTarget");
    // Every case runs once per method, so both paths must give the same bytes.
    for (const auto method : {BlockCopier::KernelCopy, BlockCopier::BufferedCopy}) {
        const char *name = method == BlockCopier::KernelCopy ? "kernel" : "buffered";
        QTest::addRow("%s, one byte", name) << method << QList<qint64> {1} << false;
        QTest::addRow("%s, 2.5 blocks", name)
            << method << QList<qint64> {MiB, MiB, MiB / 2} << false;
        // The target starts with 3 MiB of 'x', while only MiB + 1000 bytes are merged. Old bytes
        // below that must be overwritten, and the rest is cut by the ftruncate below.
        QTest::addRow("%s, over old bytes", name) << method << QList<qint64> {MiB, 1000} << true;
    }
}

void tst_mergefiles::copy_blocksIntoPlace()
{
    QFETCH(BlockCopier::Method, method);
    QFETCH(QList<qint64>, blocks);
    QFETCH(bool, dirtyTarget);

    const QString target = m_dir.filePath(QStringLiteral("merged"));
    // The row before may have left a longer "merged" file behind.
    QFile::remove(target);
    if (dirtyTarget)
        QVERIFY(writeFile(target, QByteArray(int(3 * MiB), 'x')));
    // There is no O_TRUNC here, so the dirty rows really do leave old bytes for the copier to
    // overwrite.
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(out >= 0);

    BlockCopier copier(method);
    QByteArray expected;
    qint64 offset = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        const QByteArray block = pattern(blocks.at(i), char('a' + i));
        const QString path = m_dir.filePath(QStringLiteral("temp%1").arg(i + 1));
        QVERIFY(writeFile(path, block));
        const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(in >= 0);
        // The offset grows by each block's size. For "2.5 blocks" the calls land at 0, 1048576 and
        // 2097152, and the file ends at 2621440.
        QVERIFY(copier.copy(in, out, offset, blocks.at(i)));
        ::close(in);
        expected += block;
        offset += blocks.at(i);
    }
    // Whatever the target held past the merged bytes is the caller's to cut.
    QVERIFY(::ftruncate(out, offset) == 0);
    ::close(out);
    // On one file system the copier must report the method it was built with; a kernel copier must
    // not have fallen back.
    QCOMPARE(copier.method(), method);
    QCOMPARE(readFile(target), expected);
}

void tst_mergefiles::copy_shortSource_fails_data()
{
    QTest::addColumn<BlockCopier::Method>("method");
    QTest::newRow("kernel") << BlockCopier::KernelCopy;
    QTest::newRow("buffered") << BlockCopier::BufferedCopy;
}

void tst_mergefiles::copy_shortSource_fails()
{
    // A block file that lost bytes after it was checked must not merge as if
    // it were whole.
    QFETCH(BlockCopier::Method, method);
    const QString source = m_dir.filePath(QStringLiteral("short"));
    QVERIFY(writeFile(source, pattern(1000, 'q')));
    const QString target = m_dir.filePath(QStringLiteral("short-target"));
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    const int out
        = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(in >= 0 && out >= 0);
    BlockCopier copier(method);
    // The call asks for 1001 bytes from a 1000-byte file, so the copy must report failure instead
    // of writing a short block.
    QVERIFY(!copier.copy(in, out, 0, 1001));
    ::close(in);
    ::close(out);
}

void tst_mergefiles::copy_acrossFileSystems_fallsBack()
{
    const QString otherRoot = otherFileSystemDir(m_dir.path());
    if (otherRoot.isEmpty())
        QSKIP("no second writable file system here");
    // QTemporaryDir replaces the XXXXXX with a unique suffix and removes the folder at scope end.
    QTemporaryDir other(otherRoot + QStringLiteral("/vz-merge-XXXXXX"));
    QVERIFY(other.isValid());

    const QByteArray block = pattern(MiB + 17, 'z');
    const QString source = m_dir.filePath(QStringLiteral("cross"));
    QVERIFY(writeFile(source, block));
    const QString target = other.filePath(QStringLiteral("merged"));
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(in >= 0 && out >= 0);
    // No method is given, and the test accepts whichever one the copier ends up on; only the bytes
    // are checked.
    BlockCopier copier;
    // Starting at offset 5 leaves a 5-byte hole that reads back as zeros.
    QVERIFY(copier.copy(in, out, 5, block.size()));
    // This call reuses the same source descriptor and expects the whole block again. The test
    // therefore requires the copy to read the source from its start, not from where the first call
    // left the descriptor.
    QVERIFY(copier.copy(in, out, 5 + block.size(), block.size()));
    ::close(in);
    ::close(out);
    QCOMPARE(readFile(target), QByteArray(5, '\0') + block + block);
    // This is informational only; the content check above already passed either way.
    if (copier.method() == BlockCopier::KernelCopy)
        qInfo("this kernel copies across these file systems; the fallback was not needed");
}

void tst_mergefiles::staged_newFile_appearsOnlyOnCommit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new file.bin"));
    StagedFile staged(path);
    QVERIFY2(staged.open(), qPrintable(staged.errorString()));
    QVERIFY(::write(staged.handle(), "hello", 5) == 5);
    // Until commit, only the temporary file exists; the final name stays free.
    QVERIFY(!QFileInfo::exists(path));
    // The temporary file lives in the target's own folder, so the commit stays within one file
    // system.
    QCOMPARE(QFileInfo(staged.temporaryPath()).absolutePath(), QFileInfo(path).absolutePath());

    QVERIFY2(staged.commit(), qPrintable(staged.errorString()));
    QCOMPARE(readFile(path), QByteArray("hello"));
    // After commit the temporary file is gone too; only the final name is listed.
    QCOMPARE(filesIn(dir.path()), QStringList {QStringLiteral("new file.bin")});
    // A new file gets the usual permissions, not the private ones of a
    // temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st
    {
    };
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // For example, a umask of 022 expects mode 0644.
    QCOMPARE(int(st.st_mode & 0777), int(0666 & ~mask));
}

void tst_mergefiles::staged_neverReplaces_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a file") << "file";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a dangling link") << "dangling";
}

void tst_mergefiles::staged_neverReplaces()
{
    // Something took the final name after the file was staged: it stays as
    // it is, nothing is written through a link, and the complete file can
    // still be given a free name.
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/victim.conf"));
    QVERIFY(writeFile(real, "victim"));
    const QString path = dir.filePath(QStringLiteral("taken.bin"));

    StagedFile staged(path);
    QVERIFY(staged.open());
    QVERIFY(::write(staged.handle(), "new", 3) == 3);
    // The final name is taken after open but before commit, which is the window the staged file
    // must survive.
    if (what == QLatin1String("file"))
        QVERIFY(writeFile(path, pattern(3 * MiB, 'o')));
    else if (what == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.bin")));
    else if (what == QLatin1String("link"))
        QVERIFY(QFile::link(real, path));
    else
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));

    QVERIFY(!staged.commit());
    // This flag tells a taken name apart from other commit failures, so the caller can pick
    // another name.
    QVERIFY(staged.nameTaken());
    QCOMPARE(readFile(real), QByteArray("victim"));
    // For the dangling-link row, commit must not have created the file the link points to.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    if (what == QLatin1String("file"))
        QCOMPARE(readFile(path).size(), int(3 * MiB));
    else if (what == QLatin1String("folder"))
        QVERIFY(QFileInfo(path).isDir() && !QFileInfo(path).isSymLink());
    else
        QVERIFY(QFileInfo(path).isSymLink());

    const QString temporary = staged.temporaryPath();
    QVERIFY(QFileInfo::exists(temporary));
    const QString other = dir.filePath(QStringLiteral("taken(1).bin"));
    // Committing to a free name still works after the failed commit, and it uses up the temporary
    // file.
    QVERIFY2(staged.commitTo(other), qPrintable(staged.errorString()));
    QCOMPARE(readFile(other), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(temporary));
}

void tst_mergefiles::staged_discard_leavesTargetAsItWas()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.bin"));
    QVERIFY(writeFile(existing, "keep me"));
    {
        StagedFile staged(existing);
        QVERIFY(staged.open());
        QVERIFY(::write(staged.handle(), "garbage", 7) == 7);
        // An explicit discard over an existing target must leave its old content alone.
        staged.discard();
    }
    {
        // Dropped without a commit: the same as a discard.
        StagedFile staged(dir.filePath(QStringLiteral("never.bin")));
        QVERIFY(staged.open());
        QVERIFY(::write(staged.handle(), "garbage", 7) == 7);
    }
    QCOMPARE(readFile(existing), QByteArray("keep me"));
    QCOMPARE(filesIn(dir.path()), QStringList {QStringLiteral("old.bin")});
}

void tst_mergefiles::staged_missingDirectory_fails()
{
    QTemporaryDir dir;
    StagedFile staged(dir.filePath(QStringLiteral("no/such/dir/file.bin")));
    QVERIFY(!staged.open());
    QVERIFY(!staged.errorString().isEmpty());
    // A commit after a failed open also fails, rather than renaming something that does not exist.
    QVERIFY(!staged.commit());
}

void tst_mergefiles::staged_longNames_data()
{
    QTest::addColumn<QString>("name");
    // 245 + 4 = 249 bytes. The rows that follow reach 251 and 255, the usual limit for one name.
    QTest::newRow("249 bytes") << QString(245, QLatin1Char('a')) + ".bin";
    QTest::newRow("251 bytes") << QString(247, QLatin1Char('a')) + ".bin";
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('a')) + ".bin";
    // Each of the 85 characters takes three bytes in UTF-8, giving 255.
    QTest::newRow("255 bytes of Chinese") << QString(85, QChar(0x6587));
    // A leading dot plus 254 characters gives 255 bytes, exercising a hidden name at the limit.
    QTest::newRow("hidden, 255 bytes") << "." + QString(254, QLatin1Char('h'));
}

void tst_mergefiles::staged_longNames()
{
    QFETCH(QString, name);
    QVERIFY(name.toUtf8().size() <= 255);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    StagedFile staged(path);
    QVERIFY2(staged.open(), qPrintable(staged.errorString()));
    // Even for a 255-byte target, the temporary name must fit the same limit, so its extra part
    // cannot simply be appended.
    QVERIFY(QFileInfo(staged.temporaryPath()).fileName().toUtf8().size() <= 255);
    QVERIFY(::write(staged.handle(), "long", 4) == 4);
    QVERIFY2(staged.commit(), qPrintable(staged.errorString()));
    QCOMPARE(readFile(path), QByteArray("long"));
    QCOMPARE(filesIn(dir.path()), QStringList {name});
}

void tst_mergefiles::staged_removesOnlyItsOwnLeftovers()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.pdf"));
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    // What a kill during a merge leaves: a temporary file of the target's
    // pattern, kept here through a second link to it.
    const auto leftoverOf = [&](const QString &finalPath, const QString &as) {
        StagedFile staged(finalPath);
        if (!staged.open() || ::write(staged.handle(), "part", 4) != 4)
            return QString();
        const QString name = QFileInfo(staged.temporaryPath()).fileName();
        const QString kept = dir.filePath(name.left(name.size() - 11) + as);
        if (::link(QFile::encodeName(staged.temporaryPath()).constData(),
                QFile::encodeName(kept).constData())
            != 0)
            return QString();
        return kept;
    };
    const QString mine = leftoverOf(target, QStringLiteral("abc123.part"));
    const QString mineToo = leftoverOf(target, QStringLiteral("zzzzzz.part"));
    const QString notMine = leftoverOf(other, QStringLiteral("abc123.part"));
    QVERIFY(!mine.isEmpty() && !mineToo.isEmpty() && !notMine.isEmpty());
    QVERIFY(StagedFile::isTemporaryNameOf(QFileInfo(mine).fileName(), target));
    // Matching is by target: the same tag under another target's stem is not claimed.
    QVERIFY(!StagedFile::isTemporaryNameOf(QFileInfo(notMine).fileName(), target));
    // Look-alikes that must stay: another tag length, a folder and a link
    // of the pattern, and the user's own files.
    const QString stem = QFileInfo(mine).fileName().left(QFileInfo(mine).fileName().size() - 11);
    QVERIFY(writeFile(dir.filePath(stem + QStringLiteral("abc12.part")), "user"));
    QVERIFY(QDir(dir.path()).mkdir(stem + QStringLiteral("dir000.part")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("keep.txt")), "keep"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("keep.txt")),
        dir.filePath(stem + QStringLiteral("link00.part"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("report.pdf.abcde")), "user"));
    // The negative lookahead keeps every name except the two leftovers of "report.pdf", including
    // the other target's leftover and all look-alikes.
    const QStringList others = filesIn(dir.path()).filter(QRegularExpression(
        QStringLiteral("^(?!") + QRegularExpression::escape(QFileInfo(mine).fileName())
        + QStringLiteral("$|") + QRegularExpression::escape(QFileInfo(mineToo).fileName())
        + QStringLiteral("$)")));

    // The next run of that download: its merge starts by clearing them.
    StagedFile staged(target);
    // Opening a staged file for the target removes leftovers of that target before writing.
    QVERIFY(staged.open());
    QVERIFY(!QFileInfo::exists(mine) && !QFileInfo::exists(mineToo));
    staged.discard();
    // Nothing else was removed: not the 5-character tag, the folder, the link, notMine, or the
    // user's files.
    QCOMPARE(filesIn(dir.path()), others);

    // A client restoring the download clears them when it adds the task.
    const QString again = leftoverOf(target, QStringLiteral("qqqqqq.part"));
    QVERIFY(QFileInfo::exists(again));
    loadfilethreadpool pool;
    auto *task = new loadfiletask;
    task->fileUuid = QStringLiteral("f1");
    task->localPath = target;
    task->loadtype = TransferCodes::DownloadPaused;
    // Adding a paused download task for the same local path also removes that path's leftovers,
    // without any merge running.
    pool.addtask(task, 0);
    QVERIFY(!QFileInfo::exists(again));
    QCOMPARE(filesIn(dir.path()), others);
}

// Only QCoreApplication is created, since these tests build no widgets.
QTEST_GUILESS_MAIN(tst_mergefiles)
#include "tst_mergefiles.moc"
