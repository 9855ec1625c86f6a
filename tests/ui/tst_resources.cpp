// The compiled-in bundles against the sources: every resource path written
// anywhere under src/ must exist in the bundles (a typo or a missing picture
// fails here rather than as a blank spot on a user's screen), every picture
// decodes, the sounds are playable PCM, the web pages find what they link,
// and the toolkit translation and the style sheet load.
#include "uiresources.h"
#include "services/uipixmap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTranslator>
#include <QtEndian>
#include <QtTest>

#ifndef VZ_SOURCE_DIR
#error "VZ_SOURCE_DIR must name the source folder"
#endif

namespace {

// Root of the tree scanned for resource paths; the build passes it as VZ_SOURCE_DIR, and the
// #error above refuses to compile without it.
const QString kSourceDir = QStringLiteral(VZ_SOURCE_DIR);

// One resource path found in the sources, with its place, used to name data rows so that a failure
// points at the file and line that wrote it.
struct PathUse
{
    QString path;
    QString where; // "file:line"
};

// Every resource path literal in the C++ sources and forms under src/.
QList<PathUse> pathsInSources()
{
    // Matches ":/" followed by one of the four prefixes and then everything up to a quote,
    // whitespace, ')', '<', '>', ';', ',' or backslash, or else the fixed ":/style.qss". For
    // example, QPixmap(":/image/a.png") yields ":/image/a.png", and
    // "<iconset>:/image/b.png</iconset>" in a form stops at '<'. It is static, so it is compiled
    // only once.
    static const QRegularExpression pattern(
        QStringLiteral(":/(?:(?:image|new|language|web)/[^\"'\\s)<>;,\\\\]*|style\\.qss)"));
    QList<PathUse> uses;
    QDirIterator it(kSourceDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        // A source that cannot be opened is skipped rather than failing the run.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const auto m = matches.next();
            const int line = text.leftRef(m.capturedStart()).count(QLatin1Char('\n')) + 1;
            uses.append({m.captured(), QStringLiteral("%1:%2").arg(QDir(kSourceDir).relativeFilePath(file)).arg(line)});
        }
    }
    return uses;
}

// The icon names the file presentation can hand out, read from its table.
QStringList fileTypeIconNames()
{
    // Names are taken from every literal of the form "word.png" in that file. A missing file gives
    // an empty list, which fileTypeIconExists_data then reports as a table that was not found.
    QFile f(kSourceDir + QStringLiteral("/api/filepresentation.cpp"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList names;
    auto matches = QRegularExpression(QStringLiteral("\"(\\w+\\.png)\"")).globalMatch(text);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        // Duplicates are dropped so that each icon becomes one data row, since repeated names
        // would give repeated row names.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

bool isPicture(const QString &path)
{
    // Only .png and .gif are decoded; other bundled files are only checked for existence.
    return path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".gif"));
}

// Why `path` would not resolve at run time; empty when it does.
QString problemWith(const QString &path)
{
    // The checks run in order: template, folder written with a trailing slash, existing folder,
    // name without a suffix, then plain file. The first check that applies decides the result.
    if (path.contains(QLatin1Char('%'))) {
        // A template such as ":/new/yinxiao%1.wav": some bundled file must fit it.
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString dir = path.left(slash);
        // escape turns every character that is not a letter, digit or underscore into its escaped
        // form, so "%1" becomes "\%1"; the replace then turns that into ".+". For example,
        // "yinxiao%1.wav" gives the anchored pattern "yinxiao.+\.wav", which matches yinxiao2.wav.
        QString rx = QRegularExpression::escape(path.mid(slash + 1));
        rx.replace(QRegularExpression(QStringLiteral("\\\\%\\d")), QStringLiteral(".+"));
        const QRegularExpression fit(QRegularExpression::anchoredPattern(rx));
        // Lists the files in the resource folder that the template names.
        const QStringList entries = QDir(dir).entryList(QDir::Files);
        for (const QString &e : entries)
            if (fit.match(e).hasMatch())
                return {};
        return QStringLiteral("no bundled file fits the template");
    }
    if (path.endsWith(QLatin1Char('/')))
        return QDir(path).exists() ? QString() : QStringLiteral("no such bundled folder");
    // A path that names a folder, even without a trailing slash, counts as resolved.
    if (QFileInfo(path).isDir())
        return {};
    if (QFileInfo(path).suffix().isEmpty()) {
        // The image reader tries the known suffixes on a name without one.
        QImageReader reader(path);
        // canRead only checks that a readable picture is found under the name; it does not decode
        // the picture.
        return reader.canRead() ? QString() : QStringLiteral("no bundled picture under this name");
    }
    if (!QFile::exists(path))
        return QStringLiteral("not in the bundles");
    // Existence alone is not enough for a picture: a truncated file still exists but gives a null
    // image.
    if (isPicture(path) && QImage(path).isNull())
        return QStringLiteral("does not decode as a picture");
    return {};
}

// format, channels, rate and bits come from the fmt chunk, and dataBytes from the data chunk's
// size. ok is true only when a fmt chunk comes before a data chunk whose whole body lies within
// the bytes.
struct WaveFormat
{
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    quint32 dataBytes = 0;
    bool ok = false;
};

WaveFormat readWave(const QByteArray &bytes)
{
    WaveFormat w;
    // A RIFF WAVE file starts with a 12-byte header: "RIFF", a 4-byte size, then "WAVE". Anything
    // shorter or different is returned with ok false.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return w;
    bool haveFormat = false;
    int at = 12;
    // Each chunk is a 4-byte id, a 4-byte little-endian size and then the body; the loop goes on
    // while a whole 8-byte chunk header fits.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char *body = bytes.constData() + at + 8;
        // The fmt body must be at least 16 bytes long and lie inside the buffer. Bits per sample
        // sit at offset 14, after the byte rate at 8 and the block alignment at 12.
        if (id == "fmt " && size >= 16 && at + 8 + 16 <= bytes.size()) {
            w.format = qFromLittleEndian<quint16>(body);
            w.channels = qFromLittleEndian<quint16>(body + 2);
            w.rate = qFromLittleEndian<quint32>(body + 4);
            w.bits = qFromLittleEndian<quint16>(body + 14);
            haveFormat = true;
        } else if (id == "data") {
            w.dataBytes = size;
            // The data chunk ends the walk. The qint64 keeps the end-of-body sum from overflowing
            // int when size is large.
            w.ok = haveFormat && at + 8 + qint64(size) <= bytes.size();
            return w;
        }
        // Chunk bodies are padded to an even length, so a 17-byte chunk moves the position on by 8
        // + 17 + 1 = 26.
        at += 8 + int(size) + int(size & 1);
    }
    // Running out of bytes without finding a data chunk leaves ok false.
    return w;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sourcePathExists_data();
    void sourcePathExists();
    void fileTypeIconExists_data();
    void fileTypeIconExists();
    void everyPictureDecodes_data();
    void everyPictureDecodes();
    void everyIconIsSharpAtDoubleScale_data();
    void everyIconIsSharpAtDoubleScale();
    void soundIsShortPcm_data();
    void soundIsShortPcm();
    void webPageLinksResolve();
    void toolkitTranslationLoads();
    void styleSheetLoads();
};

void TestResources::initTestCase()
{
    initUiResources();
    initUiResources(); // a second call must be harmless
    // All the data functions read sources below this folder, so a wrong folder fails here first,
    // with its path in the message.
    QVERIFY2(QDir(kSourceDir).exists(), qPrintable(kSourceDir));
}

void TestResources::sourcePathExists_data()
{
    QTest::addColumn<QString>("path");
    // Each use becomes its own row, named "file:line path", so a failure shows where the bad path
    // is written. Finding no paths at all fails the test.
    const QList<PathUse> uses = pathsInSources();
    QVERIFY(!uses.isEmpty());
    for (const PathUse &use : uses)
        QTest::addRow("%s %s", qPrintable(use.where), qPrintable(use.path)) << use.path;
}

void TestResources::sourcePathExists()
{
    QFETCH(QString, path);
    // problemWith returns an empty string when the path resolves and a reason when it does not;
    // the reason is printed together with the path.
    const QString problem = problemWith(path);
    QVERIFY2(problem.isEmpty(), qPrintable(path + QStringLiteral(": ") + problem));
}

void TestResources::fileTypeIconExists_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names = fileTypeIconNames();
    // Finding "other.png" among the names shows that the table file was found and read. Each name
    // is then checked at both sizes, for example ":/image/iconmin/other.png" and
    // ":/image/iconmax/other.png".
    QVERIFY2(names.contains(QStringLiteral("other.png")), "the file type table was not found");
    // Folders use the two fixed names; files whatever the type table gives.
    for (const QString &name : names + QStringList {QStringLiteral("file.png"), QStringLiteral("apps.png")})
        for (const char *size : {"iconmin", "iconmax"})
            QTest::addRow("%s/%s", size, qPrintable(name))
                << QStringLiteral(":/image/%1/%2").arg(QLatin1String(size), name);
}

void TestResources::fileTypeIconExists()
{
    QFETCH(QString, path);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    // The list draws the small one at 20 px and the grid the large one at 60 px.
    const int least = path.contains(QLatin1String("iconmin")) ? 20 : 60;
    // Both sides must reach the drawn size, so an icon is never scaled up.
    QVERIFY2(image.width() >= least && image.height() >= least, qPrintable(path));
}

void TestResources::everyPictureDecodes_data()
{
    QTest::addColumn<QString>("path");
    // Walks every file below :/image recursively; only pictures become rows.
    QDirIterator it(QStringLiteral(":/image"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isPicture(path))
            QTest::newRow(qPrintable(path)) << path;
    }
}

void TestResources::everyPictureDecodes()
{
    QFETCH(QString, path);
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    // No picture may be larger than 512 pixels on either side.
    QVERIFY(image.width() <= 512 && image.height() <= 512);
}

void TestResources::everyIconIsSharpAtDoubleScale_data()
{
    QTest::addColumn<QString>("path");
    QDirIterator it(QStringLiteral(":/image"), {QStringLiteral("*.png")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The @2x twins are not rows themselves; each plain PNG is a row and brings its twin into
        // the check.
        if (!path.endsWith(QLatin1String("@2x.png")))
            QTest::newRow(qPrintable(path)) << path;
    }
}

// Each picture has a twice-as-large twin, and the loader hands out the plain
// one at scale 1 and the twin, covering the same area, at 1.5 and 2.
void TestResources::everyIconIsSharpAtDoubleScale()
{
    QFETCH(QString, path);
    const QImage plain(path);
    QVERIFY(!plain.isNull());
    QString twinPath = path;
    twinPath.insert(twinPath.size() - 4, QLatin1String("@2x"));
    const QImage twin(twinPath);
    QVERIFY2(!twin.isNull(), qPrintable(twinPath + QStringLiteral(" is missing")));
    // The twin must be exactly twice the size on each side, for example 32x32 for a 16x16 picture.
    QCOMPARE(twin.size(), plain.size() * 2);

    const QPixmap one = uiPixmap(path, 1.0);
    QCOMPARE(one.devicePixelRatio(), 1.0);
    QCOMPARE(one.size(), plain.size());
    // Scale 1.5 also gets the twin with a device pixel ratio of 2, so the logical size stays that
    // of the plain picture: 32x32 / 2 = 16x16.
    for (const qreal ratio : {1.5, 2.0}) {
        const QPixmap sharp = uiPixmap(path, ratio);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(sharp.size(), twin.size());
        QCOMPARE(sharp.size() / sharp.devicePixelRatio(), plain.size());
    }
}

void TestResources::soundIsShortPcm_data()
{
    QTest::addColumn<QString>("path");
    // The same three files that the settings dialog's sound choice offers.
    for (const char *name : {"yinxiao1.wav", "yinxiao2.wav", "yinxiao3.wav"})
        QTest::newRow(name) << QStringLiteral(":/new/") + QLatin1String(name);
}

void TestResources::soundIsShortPcm()
{
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const WaveFormat w = readWave(f.readAll());
    QVERIFY2(w.ok, "not a complete RIFF WAVE file");
    QCOMPARE(w.format, quint16(1)); // PCM
    QCOMPARE(w.bits, quint16(16));
    QCOMPARE(w.rate, quint32(44100));
    QVERIFY(w.channels == 1 || w.channels == 2);
    // Duration is data bytes / (rate × channels × 2 bytes per 16-bit sample); 88200 bytes of mono
    // sound at 44100 Hz gives 1.0 s, which lies inside the open range 0.2 to 1.5 s.
    const double seconds = double(w.dataBytes) / (w.rate * w.channels * 2);
    QVERIFY2(seconds > 0.2 && seconds < 1.5, qPrintable(QString::number(seconds)));
}

void TestResources::webPageLinksResolve()
{
    QFile page(QStringLiteral(":/web/version.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // The page must declare UTF-8, in any letter case.
    QVERIFY(html.contains(QLatin1String("charset=\"utf-8\""), Qt::CaseInsensitive));
    // Captures href and src values that contain no '#' or ':', so anchors and absolute URLs with a
    // scheme are skipped. Each match is resolved under :/web/, so href="layui.css" becomes
    // ":/web/layui.css".
    auto links = QRegularExpression(QStringLiteral("(?:href|src)=\"([^\"#:]+)\"")).globalMatch(html);
    int count = 0;
    while (links.hasNext()) {
        const QString target = QStringLiteral(":/web/") + links.next().captured(1);
        QVERIFY2(QFile::exists(target), qPrintable(target));
        ++count;
    }
    // The page must link at least one local file.
    QVERIFY2(count > 0, "the page links no stylesheet");
    QFile css(QStringLiteral(":/web/layui.css"));
    QVERIFY(css.open(QIODevice::ReadOnly));
    QVERIFY(css.size() > 0);
}

void TestResources::toolkitTranslationLoads()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/language/qt_zh_CN.qm")));
    // A file that loads but holds no messages would still fail here.
    QVERIFY(!translator.isEmpty());
    // Texts of the toolkit's own dialogs come out in Chinese.
    QCOMPARE(translator.translate("QFileDialog", "Open"), QStringLiteral("打开"));
}

void TestResources::styleSheetLoads()
{
    QFile f(QStringLiteral(":/style.qss"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The sheet must not be blank, must hold no NUL bytes as a binary file would, and must contain
    // a selector known to be in it.
    QVERIFY(!bytes.trimmed().isEmpty());
    QVERIFY(!bytes.contains('\0'));
    QVERIFY(bytes.contains("QScrollBar:vertical"));
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
