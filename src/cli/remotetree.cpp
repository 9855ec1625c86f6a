#include "remotetree.h"

#include "api/vizozazserverapitool.h"
#include "clioutput.h"

#include <algorithm>

namespace {

constexpr int kPageSize = 300;
constexpr int kMaxPages = 100000;

void sortByName(QList<Diskfileinformation> &entries)
{
    std::sort(entries.begin(), entries.end(),
        [](const Diskfileinformation &a, const Diskfileinformation &b) {
            return a.fileName == b.fileName ? a.uuid < b.uuid : a.fileName < b.fileName;
        });
}

} // namespace

namespace RemotePath {

bool split(const QString &path, QStringList *parts)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    *parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return true;
}

QString join(const QStringList &parts)
{
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace RemotePath

RemoteTree::RemoteTree(vizOzazServerApitool *api)
    : m_api(api)
{ }

RemoteTree::Listing RemoteTree::list(const QString &dirUuid)
{
    Listing listing;
    QList<Diskfileinformation> scratch;
    listing.dirs = m_api->getDirList(dirUuid, QStringLiteral("1"), scratch).values();

    QMap<QString, Diskfileinformation> files;
    for (int page = 0, start = 0; page < kMaxPages; ++page, start += kPageSize) {
        scratch.clear();
        const QMap<QString, Diskfileinformation> batch
            = m_api->getFileList(dirUuid, QStringLiteral("1"), start, kPageSize, scratch);
        const int before = files.size();
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            files.insert(it.key(), it.value());
        const int total = batch.isEmpty() ? 0 : batch.first().totalCount;
        // A short page, a page with nothing new, or the reported total reached.
        if (batch.size() < kPageSize || files.size() == before || files.size() >= total)
            break;
    }
    listing.files = files.values();
    sortByName(listing.dirs);
    sortByName(listing.files);
    return listing;
}

RemoteTree::Lookup RemoteTree::resolve(
    const QString &path, Diskfileinformation *out, QString *detail)
{
    QStringList parts;
    if (!RemotePath::split(path, &parts)) {
        *detail = path;
        return Lookup::NotFound;
    }
    Diskfileinformation current;
    current.isDirectory = 1;
    current.fileName = QStringLiteral("/");
    QStringList walked;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &name = parts.at(i);
        const bool last = i == parts.size() - 1;
        const Listing listing = list(current.uuid);
        QList<Diskfileinformation> matches;
        for (const Diskfileinformation &dir : listing.dirs) {
            if (dir.fileName == name)
                matches << dir;
        }
        if (last) {
            for (const Diskfileinformation &file : listing.files) {
                if (file.fileName == name)
                    matches << file;
            }
        }
        walked << name;
        if (matches.isEmpty()) {
            // Tell a file in the middle of a path apart from a missing name.
            bool isFile = false;
            for (const Diskfileinformation &file : listing.files)
                isFile = isFile || file.fileName == name;
            *detail = RemotePath::join(walked);
            return isFile ? Lookup::NotAFolder : Lookup::NotFound;
        }
        if (matches.size() > 1) {
            *detail = RemotePath::join(walked);
            return Lookup::Ambiguous;
        }
        current = matches.first();
    }
    *out = current;
    return Lookup::Found;
}

RemoteTree::Lookup RemoteTree::resolveFolder(
    const QString &path, Diskfileinformation *out, QString *detail)
{
    Diskfileinformation entry;
    const Lookup lookup = resolve(path, &entry, detail);
    if (lookup != Lookup::Found)
        return lookup;
    if (entry.isDirectory != 1) {
        *detail = path;
        return Lookup::NotAFolder;
    }
    *out = entry;
    return Lookup::Found;
}

bool RemoteTree::collect(const Diskfileinformation &folder, QList<Item> *files, QList<Item> *dirs,
    QString *error, int maxDepth)
{
    QStringList seen {folder.uuid};
    return collectInto(folder, QStringList(), 0, maxDepth, &seen, files, dirs, error);
}

bool RemoteTree::collectInto(const Diskfileinformation &folder, const QStringList &names, int depth,
    int maxDepth, QStringList *seen, QList<Item> *files, QList<Item> *dirs, QString *error)
{
    if (depth >= maxDepth) {
        *error = QStringLiteral("folders nested deeper than %1 levels").arg(maxDepth);
        return false;
    }
    const Listing listing = list(folder.uuid);
    for (const Diskfileinformation &dir : listing.dirs) {
        if (seen->contains(dir.uuid)) {
            *error = QStringLiteral("the server lists folder \"%1\" twice")
                         .arg(CliFormat::printable(dir.fileName));
            return false;
        }
        seen->append(dir.uuid);
        Item item {dir, names, folder.uuid};
        item.names << dir.fileName;
        item.entry.relativePath = item.names.join(QLatin1Char('/'));
        dirs->append(item);
        if (!collectInto(dir, item.names, depth + 1, maxDepth, seen, files, dirs, error))
            return false;
    }
    for (const Diskfileinformation &file : listing.files) {
        Item item {file, names, folder.uuid};
        item.names << file.fileName;
        item.entry.relativePath = item.names.join(QLatin1Char('/'));
        files->append(item);
    }
    return true;
}

QString RemoteTree::lookupText(Lookup lookup, const QString &detail)
{
    switch (lookup) {
    case Lookup::Found:
        return QString();
    case Lookup::NotFound:
        return QStringLiteral("missing file: no such file or folder on the server (%1)")
            .arg(detail);
    case Lookup::NotAFolder:
        return QStringLiteral("not a folder (%1)").arg(detail);
    case Lookup::Ambiguous:
        return QStringLiteral("ambiguous: several entries are named %1").arg(detail);
    }
    return QString();
}
