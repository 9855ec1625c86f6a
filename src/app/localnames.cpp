/*
 * Makes server-supplied names usable as local file names and picks download paths that replace
 * nothing. sanitise() replaces unsafe characters and shortens by UTF-8 bytes via splitExtension()
 * and fit(); uniqueName() tries the name, then numberedName() variants, against the disk and a
 * reserved set; uniqueLocalPath() chains these, keeps the result inside root and adds it to
 * reserved.
 */
#include "localnames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace LocalNames {

namespace {

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    // C0 controls (NUL included), DEL and the C1 block 0x80-0x9F.
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

} // namespace

bool isHiddenFormatCharacter(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x061C || (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E)
        || u == 0x2060 || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

QString shownName(const QString &serverName)
{
    QString out = serverName;
    for (QChar &c : out) {
        if (isHiddenFormatCharacter(c))
            c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

namespace {

int utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// Drops the last character, never half of a surrogate pair.
void chopCharacter(QString &text)
{
    text.chop(1);
    // When a high surrogate now ends the text, the unit just removed was its low half, so the high
    // half goes too and the pair stays whole.
    if (!text.isEmpty() && text.at(text.size() - 1).isHighSurrogate())
        text.chop(1);
}

// `stem` + `tail`, with the stem shortened until the whole fits
// kMaxNameBytes. A tail too long to leave room for any stem is cut itself.
QString fit(QString stem, QString tail)
{
    // Only the stem is shortened first: a 300-byte ASCII stem with tail ".pdf" is chopped to 251
    // bytes, 255 in all.
    while (!stem.isEmpty() && utf8Size(stem + tail) > kMaxNameBytes)
        chopCharacter(stem);
    // Runs only once the stem is empty, that is when the tail alone passes the limit.
    while (utf8Size(stem + tail) > kMaxNameBytes)
        chopCharacter(tail);
    return stem + tail;
}

// Splits off the extension the number goes before: from the last "." unless
// that leads the name, or the extension is so long that keeping it whole
// would leave no room for the rest.
void splitExtension(const QString &name, QString *stem, QString *extension)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 leads the name (".bashrc" stays whole), -1 means no dot, and an extension over
    // 127 bytes (255 / 2 in integer division) also stays part of the stem.
    if (dot <= 0 || utf8Size(name.mid(dot)) > kMaxNameBytes / 2) {
        *stem = name;
        extension->clear();
        return;
    }
    *stem = name.left(dot);
    *extension = name.mid(dot);
}

} // namespace

QString sanitise(const QString &serverName, bool *changed)
{
    QString out;
    out.reserve(serverName.size());
    for (const QChar c : serverName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c)
            || isHiddenFormatCharacter(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    if (out.isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    else if (out == QLatin1String(".."))
        out = QStringLiteral("__");
    if (utf8Size(out) > kMaxNameBytes) {
        QString stem;
        QString extension;
        splitExtension(out, &stem, &extension);
        out = fit(stem, extension);
    }
    if (changed)
        *changed = out != serverName;
    return out;
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link reports false; isSymLink() catches it so its name
    // is not handed out again.
    return info.exists() || info.isSymLink();
}

QString numberedName(const QString &name, int n)
{
    QString stem;
    QString extension;
    splitExtension(name, &stem, &extension);
    return fit(stem, QStringLiteral("(%1)").arg(n) + extension);
}

QString uniqueName(
    const QString &dir, const QString &name, const QSet<QString> &reserved, int maxTries)
{
    const QDir base(dir);
    auto isFree = [&](const QString &candidate) {
        const QString path = QDir::cleanPath(base.absoluteFilePath(candidate));
        return !reserved.contains(path) && !occupied(path);
    };
    if (isFree(name))
        return name;
    // The plain name is taken, so "report.pdf" tries "report(1).pdf", "report(2).pdf" and so on up
    // to maxTries.
    for (int i = 1; i <= maxTries; ++i) {
        const QString candidate = numberedName(name, i);
        if (isFree(candidate))
            return candidate;
    }
    return QString();
}

bool isInside(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    const QString prefix
        = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    // Strictly inside: root itself fails the size test, and the trailing slash keeps "/data/dl"
    // from matching "/data/dl2/x".
    return cleanPath.startsWith(prefix) && cleanPath.size() > prefix.size();
}

QString uniqueLocalPath(const QString &root, const QString &dir, const QString &serverName,
    QSet<QString> *reserved, bool *renamed)
{
    bool changed = false;
    const QString safe = sanitise(serverName, &changed);
    const QString cleanDir = QDir::cleanPath(QDir(dir).absolutePath());
    const QString unique = uniqueName(cleanDir, safe, reserved ? *reserved : QSet<QString>());
    if (renamed)
        *renamed = changed || unique != safe;
    if (unique.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(cleanDir + QLatin1Char('/') + unique);
    // A dir outside root yields no path, and nothing is added to reserved.
    if (!isInside(root, path))
        return QString();
    if (reserved)
        reserved->insert(path);
    return path;
}

bool isEmptyContent(const QString &fileSize, const QString &md5)
{
    // Computed once: the hex MD5 of no bytes, so size 0 with that md5 or none counts as empty.
    static const QString emptyMd5 = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5).toHex());
    return fileSize.toLongLong() == 0 && (md5.isEmpty() || md5 == emptyMd5);
}

bool createEmptyFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

} // namespace LocalNames
