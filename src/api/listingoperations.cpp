// Operations that read the drive's tree: files of a directory, its
// sub-directories, categories, search, and directory lookups.
#include "vizozazserverapitool.h"

#include "apilog.h"
#include "entrydecoding.h"
#include "formencoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Offset of the first entry of a page counted from 1 (a page below 1 is 1).
qint64 pageStart(int page, int limit)
{
    // Page 3 with limit 50 gives 100, and page 0 is treated as page 1, giving 0. qint64 keeps
    // large pages from overflowing int.
    return (qint64(qMax(page, 1)) - 1) * limit;
}

// Every entry of one reply carries the reply's total, where it sends one.
void applyTotalCount(const QJsonObject &reply, Diskfileinformation &entry)
{
    const QJsonValue total = reply.value(QLatin1String("totalCount"));
    // Without "totalCount" the entry keeps its decoded value; a non-numeric total becomes 0.
    if (!total.isUndefined())
        entry.totalCount = total.toInt();
}

} // namespace

// A listing call succeeds only when the transport and parse succeed, "success" is not false, and
// "data" has the expected shape. m_lastListingFailed is rewritten on every call, so it always
// reflects the latest listing.
bool vizOzazServerApitool::callListing(HttpMethod method, const QString &path,
    const QString &params, QJsonObject &reply, bool dataIsArray, bool *ok)
{
    bool good = callJson(method, path, params, reply);
    // Only an explicit false refuses; a reply without "success" is accepted.
    if (good && reply.value(QLatin1String("success")) == QJsonValue(false)) {
        m_lastFailure = CallFailure::Refused;
        good = false;
    }
    if (good) {
        const QJsonValue data = reply.value(QLatin1String("data"));
        if (dataIsArray ? !data.isArray() : !data.isObject()) {
            qCDebug(lcApi) << "listing reply without its data from" << path;
            m_lastFailure = CallFailure::Server;
            good = false;
        }
    }
    m_lastListingFailed = !good;
    if (ok)
        *ok = good;
    return good;
}

QMap<QString, Diskfileinformation> vizOzazServerApitool::getFileList(const QString &dirUuid,
    const QString &status, int start, int limit, QList<Diskfileinformation> &list, bool *ok)
{
    QString query = dirUuid.isEmpty()
        ? QStringLiteral("rfiFileStatus=%1").arg(status)
        : QStringLiteral("dirUuid=%1&rfiFileStatus=%2").arg(dirUuid, status);
    // `start` is an offset sent as given, and a limit below 1 is sent as 300.
    query += QStringLiteral("&start=%1&limit=%2")
                 .arg(QString::number(start), QString::number(limit < 1 ? 300 : limit));

    QMap<QString, Diskfileinformation> files;
    QJsonObject reply;
    if (!callListing(HttpMethod::Get, QStringLiteral("/velto/cloud/rfi/showRcFileInfoByDirUuid"),
            query, reply, true, ok))
        return files;
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    for (const QJsonValue &value : data) {
        Diskfileinformation entry = fileEntryFromJson(value.toObject());
        applyTotalCount(reply, entry);
        files.insert(entry.uuid, entry);
        // The map is keyed by uuid, so a repeated uuid keeps its last entry. The list is prepended
        // and ends up in reverse reply order, with duplicates kept.
        list.prepend(entry);
    }
    return files;
}

QMap<QString, Diskfileinformation> vizOzazServerApitool::getDirList(
    const QString &uuid, const QString &status, QList<Diskfileinformation> &list, bool *ok)
{
    const QString query = uuid.isEmpty()
        ? QStringLiteral("radDirStatus=%1").arg(status)
        : QStringLiteral("uuid=%1&radDirStatus=%2").arg(uuid, status);

    QMap<QString, Diskfileinformation> dirs;
    QJsonObject reply;
    if (!callListing(HttpMethod::Get, QStringLiteral("/velto/cloud/rad/loadCmmTreeAccountDir"),
            query, reply, true, ok))
        return dirs;
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    for (const QJsonValue &value : data) {
        Diskfileinformation entry = dirEntryFromJson(value.toObject());
        applyTotalCount(reply, entry);
        dirs.insert(entry.uuid, entry);
        list.prepend(entry);
    }
    return dirs;
}

QMap<QString, Diskfileinformation> vizOzazServerApitool::fileListFilter(
    const QString &typeName, int page, int limit, bool *ok)
{
    // Unlike getFileList, a limit of 0 is sent as is, and the start is then 0.
    const QString body = QStringLiteral("typeName=%1&start=%2&limit=%3")
                             .arg(URLEncoderWithUrl(typeName),
                                 QString::number(pageStart(page, limit)), QString::number(limit));

    QMap<QString, Diskfileinformation> files;
    QJsonObject reply;
    if (!callListing(HttpMethod::Post, QStringLiteral("/velto/cloud/rfi/showFilesByCategory"), body,
            reply, true, ok))
        return files;
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    for (const QJsonValue &value : data) {
        Diskfileinformation entry = fileEntryFromJson(value.toObject(), false);
        applyTotalCount(reply, entry);
        files.insert(entry.uuid, entry);
    }
    return files;
}

QMap<QString, Diskfileinformation> vizOzazServerApitool::searchFileList(const QString &name,
    const QString &fileType, int objStatus, int page, int limit, bool *ok)
{
    Q_UNUSED(fileType) // the server searches by name only
    QString body = QStringLiteral("start=%1&limit=%2&rfiObjStatus=%3")
                       .arg(QString::number(pageStart(page, limit)), QString::number(limit),
                           QString::number(objStatus));
    // An empty name is left out of the body.
    if (!name.isEmpty())
        body += QStringLiteral("&rfiObjName=") + URLEncoderWithUrl(name);

    QMap<QString, Diskfileinformation> found;
    QJsonObject reply;
    if (!callListing(HttpMethod::Post,
            QStringLiteral("/velto/cloud/rfi/searchFileAndDirByNameOrType"), body, reply, false, ok))
        return found;

    // Status 1 searches the normal entries; anything else the recycle bin.
    const auto mark = [&](Diskfileinformation &entry) {
        // Status 1 marks entries as normal search results; any other status, such as 2, marks them
        // recycled and not as search results.
        entry.isRecycled = objStatus != 1 ? 1 : 0;
        entry.isSearchResult = objStatus == 1;
        applyTotalCount(reply, entry);
        found.insert(entry.uuid, entry);
    };
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    for (const QJsonValue &value : data.value(QLatin1String("dirList")).toArray()) {
        Diskfileinformation entry = dirEntryFromJson(value.toObject());
        mark(entry);
    }
    // Files are inserted after folders, so a file sharing a uuid with a folder replaces it in the
    // map.
    for (const QJsonValue &value : data.value(QLatin1String("fileList")).toArray()) {
        Diskfileinformation entry = fileEntryFromJson(value.toObject());
        mark(entry);
    }
    return found;
}

Diskfileinformation vizOzazServerApitool::getDirInfoBySpecialType(const QString &specialType)
{
    QJsonObject reply;
    // "success" is not checked here, but a refusal's non-array data leaves the array empty, which
    // gives a default entry.
    if (!callJson(HttpMethod::Get, QStringLiteral("/velto/cloud/rad/findDirInfoBySpecialType"),
            QStringLiteral("radSpecialType=%1").arg(specialType), reply))
        return Diskfileinformation();
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    if (data.isEmpty())
        return Diskfileinformation();
    return dirEntryFromJson(data.first().toObject());
}

bool vizOzazServerApitool::dirUuidByAbsPath(
    const QString &path, const QString &absPath, Diskfileinformation &out)
{
    QJsonObject reply;
    if (!callJson(HttpMethod::Post, path,
            QStringLiteral("radAbsPath=%1").arg(URLEncoderWithUrl(absPath)), reply))
        return false;
    // Unlike the listing calls, a missing "success" counts as failure here.
    if (!reply.value(QLatin1String("success")).toBool())
        return false;
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    if (data.isEmpty())
        return false;
    // Only the uuid is written; the other fields of `out` keep what the caller had.
    out.uuid = data.first().toObject().value(QLatin1String("uuid")).toString();
    return true;
}

bool vizOzazServerApitool::getThisDirWithAbsPath(const QString &absPath, Diskfileinformation &out)
{
    return dirUuidByAbsPath(QStringLiteral("/velto/cloud/rad/getThisDirByAbsPath"), absPath, out);
}

bool vizOzazServerApitool::getParentDirWithAbsPath(const QString &absPath, Diskfileinformation &out)
{
    return dirUuidByAbsPath(QStringLiteral("/velto/cloud/rad/getParentDirByAbsPath"), absPath, out);
}

bool vizOzazServerApitool::listAllFiles(
    const QString &dirUuid, QList<Diskfileinformation> &files, int maxPages)
{
    // The server answers at most one page of files; a folder with more is
    // read page by page, or a folder download would silently miss files.
    QSet<QString> seen;
    // Entries are appended to `files`, which is not cleared. If a later page fails, the entries
    // already appended stay there.
    for (int page = 0; page < maxPages; ++page) {
        QList<Diskfileinformation> batch;
        bool ok = false;
        // Page n starts at n × kListingPage. With a page size of 100, a folder of 250 files takes
        // three pages, and the 50-entry third page ends the loop.
        getFileList(dirUuid, QStringLiteral("1"), page * kListingPage, kListingPage, batch, &ok);
        if (!ok)
            return false;
        // getFileList() put each entry at the front: the page, back to front.
        int added = 0;
        // Walking the batch backwards restores the order the server sent.
        for (auto it = batch.crbegin(); it != batch.crend(); ++it) {
            if (seen.contains(it->uuid))
                continue;
            seen.insert(it->uuid);
            files.append(*it);
            ++added;
        }
        const int total = batch.isEmpty() ? 0 : batch.first().totalCount;
        // A page that adds no new uuid also stops the loop, so a server that ignores `start` and
        // repeats a page cannot loop until maxPages.
        if (batch.size() < kListingPage || added == 0 || (total > 0 && seen.size() >= total))
            return true;
    }
    qCWarning(lcApi) << "folder" << dirUuid << "lists more than" << maxPages << "pages";
    m_lastFailure = CallFailure::Server;
    m_lastListingFailed = true;
    return false;
}

void vizOzazServerApitool::getAllDirWithFile(const Diskfileinformation &dir,
    QList<Diskfileinformation> &files, QList<Diskfileinformation> &dirs, bool *ok)
{
    QList<Diskfileinformation> all;
    // Folders are listed even when the file listing failed; `ok` reports both results.
    const bool filesOk = listAllFiles(dir.uuid, all);
    // In front of what the caller had, last file first.
    std::reverse(all.begin(), all.end());
    all.append(files);
    files.swap(all);
    bool dirsOk = false;
    getDirList(dir.uuid, QStringLiteral("1"), dirs, &dirsOk);
    // This overwrites the flag left by the last inner call, so it reflects both listings.
    m_lastListingFailed = !(filesOk && dirsOk);
    if (ok)
        *ok = filesOk && dirsOk;
}

bool vizOzazServerApitool::findFileEntry(const QString &dirUuid, const QString &name,
    qint64 size, const QString &md5, Diskfileinformation *out, bool numbered)
{
    // A dot at index 0 is not an extension, so ".bashrc" keeps its whole name as the stem.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // With `numbered` set, "report.pdf" also matches "report(2).pdf". Stem and extension are
    // escaped so their characters match literally.
    const QRegularExpression numberedForm(QStringLiteral("^%1\\(\\d+\\)%2$")
                                              .arg(QRegularExpression::escape(stem),
                                                  QRegularExpression::escape(extension)));
    QList<Diskfileinformation> files;
    // When this returns false, m_lastListingFailed separates a failed listing from a listing with
    // no match.
    if (!listAllFiles(dirUuid, files))
        return false;
    for (const Diskfileinformation &file : files) {
        // A candidate must have the same MD5, ignoring case, and the same byte size before its
        // name is checked. `out` must be non-null when a match is found.
        if (file.md5.compare(md5, Qt::CaseInsensitive) != 0 || file.fileSize.toLongLong() != size)
            continue;
        if (file.fileName == name || (numbered && numberedForm.match(file.fileName).hasMatch())) {
            *out = file;
            return true;
        }
    }
    return false;
}
