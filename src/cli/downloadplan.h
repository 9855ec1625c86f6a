// Where each server file of a download goes. Server names are made safe
// local names (LocalNames::sanitise) and never replace anything that exists:
// a taken name gets a number, as the desktop client does, and the names given
// out during one run are reserved so two files never share a target. A
// folder becomes a local folder of its own (numbered when its name is taken)
// holding the server tree below it.
//
// Resuming: the account's "loadfile" rows say which downloads into this
// local folder are unfinished. Such a file goes to the same local path as the
// first time (its blocks are still under the store's temp folder), and a
// folder download continues inside the folder it began, skipping the files
// it already finished.
#pragma once

#include "app/records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

struct CommandEnv;

struct PlannedDownload
{
    Diskfileinformation entry; // the server file
    QString remotePath; // for messages
    QString localPath; // absolute, inside the local folder
};

class DownloadPlanner
{
public:
    DownloadPlanner(
        CommandEnv &env, const QString &localDir, const QList<Diskloadingfileinformation> &records);

    void addOperand(const QString &remotePath);

    const QList<PlannedDownload> &downloads() const { return m_downloads; }
    // Files a resumed folder download had already finished.
    const QList<PlannedDownload> &alreadyDone() const { return m_alreadyDone; }
    bool failed() const { return m_failed; }

private:
    void fail(const QString &subject, const QString &reason);
    QString safeName(const QString &serverName, const QString &remotePath);
    // A free path for `name` in `dir`, reserved; empty (and reported) if none.
    QString claim(const QString &dir, const QString &name, const QString &subject);
    void addFile(const Diskfileinformation &entry, const QString &remotePath);
    void addFolder(const Diskfileinformation &entry, const QString &remotePath);
    QString resumedFolder(const QList<Diskfileinformation> &files) const;
    const Diskloadingfileinformation *unfinishedRecord(const QString &uuid) const;
    bool makeDir(const QString &path, const QString &subject);
    void plan(
        const Diskfileinformation &entry, const QString &remotePath, const QString &localPath);

    CommandEnv &m_env;
    QString m_localDir; // absolute and clean
    QHash<QString, Diskloadingfileinformation> m_records; // by server file id
    QSet<QString> m_reserved; // absolute paths given out in this run
    QSet<QString> m_planned; // server file ids already planned
    QList<PlannedDownload> m_downloads;
    QList<PlannedDownload> m_alreadyDone;
    bool m_failed = false;
};
