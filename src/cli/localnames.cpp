/*
 * sanitise maps a server name to one path component. uniqueName tries the name and then
 * numberedName variants, and a candidate counts as free when it is neither reserved nor occupied
 * on disk. isInside lets callers confirm that a cleaned path stays below a root.
 */
#include "localnames.h"

#include <QDir>
#include <QFileInfo>

namespace LocalNames {

namespace {

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    // This covers the C0 controls (NUL included), DEL and the C1 range.
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

} // namespace

QString sanitise(const QString &serverName, bool *changed)
{
    QString out;
    out.reserve(serverName.size());
    for (const QChar c : serverName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Example: "" and "." become "_", and ".." becomes "__"; other names are left as they are.
    if (out.isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    else if (out == QLatin1String(".."))
        out = QStringLiteral("__");
    if (changed)
        *changed = out != serverName;
    return out;
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString numberedName(const QString &name, int n)
{
    const QString number = QStringLiteral("(%1)").arg(n);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 or no dot puts the number at the end: ".bashrc" gives ".bashrc(1)". For
    // "a.tar.gz" the result is "a.tar(1).gz".
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

QString uniqueName(
    const QString &dir, const QString &name, const QSet<QString> &reserved, int maxTries)
{
    const QDir base(dir);
    auto isFree = [&](const QString &candidate) {
        const QString path = base.absoluteFilePath(candidate);
        return !reserved.contains(path) && !occupied(path);
    };
    if (isFree(name))
        return name;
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
    // The trailing "/" in the prefix rejects "/dlx/a" for root "/dl". The size check rejects the
    // root itself.
    return cleanPath.startsWith(prefix) && cleanPath.size() > prefix.size();
}

} // namespace LocalNames
