// ls: the folders, then the files of a server folder, or the recycle bin.
#include "commands.h"

#include "api/vizozazsession.h"
#include "clioutput.h"
#include "remotetree.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Each request for the recycle bin asks for 70 entries at a time.
constexpr int kRecyclePage = 70;
// A ceiling on the number of pages, so the loop ends even if the server never signals the end.
constexpr int kMaxPages = 100000;

void print(CommandEnv &env, const QList<Diskfileinformation> &entries, QJsonObject document)
{
    if (env.out.json()) {
        QJsonArray array;
        for (const Diskfileinformation &entry : entries)
            array.append(CliFormat::entryJson(entry));
        document.insert(QStringLiteral("entries"), array);
        env.out.document(document);
        return;
    }
    for (const Diskfileinformation &entry : entries)
        env.out.line(CliFormat::entryRow(entry));
}

// Gathers the recycle bin page by page into one map keyed by the map key of each batch, so a
// repeated entry is stored once. It stops at an empty page, at a page that adds nothing new, or
// once the count reaches the total that the first entry of the page reports. For example, with a
// total of 150: page 1 gives 70, page 2 gives 140, page 3 gives 150, and the loop stops there.
QList<Diskfileinformation> recycleBin(vizozazsession *session, bool *ok)
{
    QMap<QString, Diskfileinformation> all;
    bool pageOk = true;
    // The loop also ends as soon as a page request fails.
    for (int page = 1; page <= kMaxPages && pageOk; ++page) {
        const QMap<QString, Diskfileinformation> batch
            = session->searchFileList(QString(), QString(), 0, page, kRecyclePage, &pageOk);
        const int before = all.size();
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            all.insert(it.key(), it.value());
        const int total = batch.isEmpty() ? 0 : batch.first().totalCount;
        if (batch.isEmpty() || all.size() == before || all.size() >= total)
            break;
    }
    if (ok)
        *ok = pageOk;
    // A failed page discards the pages that were already gathered. The caller then gets an empty
    // list and ok set to false.
    if (!pageOk)
        return {};
    QList<Diskfileinformation> entries = all.values();
    // Folders come before files, because an isDirectory of 1 sorts ahead of 0. Inside each group,
    // entries are ordered by name.
    std::stable_sort(entries.begin(), entries.end(),
        [](const Diskfileinformation &a, const Diskfileinformation &b) {
            if (a.isDirectory != b.isDirectory)
                return a.isDirectory > b.isDirectory;
            return a.fileName < b.fileName;
        });
    return entries;
}

} // namespace

// Makes the same paged listing available outside this file. The restore command uses it.
QList<Diskfileinformation> listRecycleBin(vizozazsession *session, bool *ok)
{
    return recycleBin(session, ok);
}

// With --recycle, lists the recycle bin. Otherwise it resolves the path, which defaults to the
// root "/". A file is shown as its own single row, and a folder by its subfolders followed by its
// files.
int runList(CommandEnv &env)
{
    if (env.args.recycle) {
        bool ok = false;
        const QList<Diskfileinformation> entries = recycleBin(env.session, &ok);
        if (!ok) {
            env.out.error(QStringLiteral("recycle bin"),
                QStringLiteral("cannot list the recycle bin: %1")
                    .arg(RemoteTree::failureText(env.session->lastCallFailure())));
            return CliExit::Failed;
        }
        QJsonObject document;
        document.insert(QStringLiteral("recycle"), true);
        print(env, entries, document);
        return CliExit::Ok;
    }

    const QString path = env.args.operands.value(0, QStringLiteral("/"));
    Diskfileinformation entry;
    QString detail;
    const RemoteTree::Lookup lookup = env.tree.resolve(path, &entry, &detail);
    if (lookup != RemoteTree::Lookup::Found) {
        env.out.error(path, RemoteTree::lookupText(lookup, detail));
        return CliExit::Failed;
    }
    QJsonObject document;
    document.insert(QStringLiteral("path"), path);
    // Any entry whose isDirectory is not exactly 1 is treated as a file and printed alone.
    if (entry.isDirectory != 1) {
        print(env, {entry}, document);
        return CliExit::Ok;
    }
    const RemoteTree::Listing listing = env.tree.list(entry.uuid);
    if (!listing.ok) {
        env.out.error(path, RemoteTree::listingFailedText(path, listing.error));
        return CliExit::Failed;
    }
    // Subfolders come first, then files, each in the order the listing returned them.
    print(env, listing.dirs + listing.files, document);
    return CliExit::Ok;
}
