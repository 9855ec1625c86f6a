// What the backup tests share: a temporary HOME (so the account database is
// the test's own), the drive server in-process with a logged-in session, a
// local folder to back up, and a view of the server's tree straight from its
// store.
#pragma once

#include "devserverfixture.h"

#include "backup/vizozazbackupsynchrontool.h"

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>

struct ServerFolder
{
    QMap<QString, QString> dirs; // name -> uuid
    QMap<QString, QByteArray> files; // display name -> stored bytes
    QMap<QString, QString> fileUuids; // display name -> uuid
};

class BackupTestEnv
{
public:
    // Starts the server, points the client at it and logs in as alice.
    BackupTestEnv();
    ~BackupTestEnv();

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    DevServerFixture &server() { return *m_server; }

    // Local paths below the test's folder; writeFile creates parent folders.
    QString localPath(const QString &relative) const;
    bool writeFile(const QString &relative, const QByteArray &bytes) const;
    bool makeDir(const QString &relative) const;

    // Stores `relative` (below the local folder) as a backup folder.
    bool addBackupFolder(const QString &relative) const;

    // One run of the tool to its end, with the folder map written back.
    // False when no run started or it did not end in time.
    bool runBackup(vizOzazBackupSynchronTool &tool, BackupRunStats *stats = nullptr) const;

    // The normal (status 1) entries of a server folder.
    ServerFolder serverFolder(const QString &dirUuid) const;
    // The uuid of a folder reached by names from "我的资源", or "".
    QString serverDirUuid(const QStringList &names) const;
    // Request log entries of a path, optionally only those whose field
    // `key` equals `value`.
    QJsonArray requests(const QString &pathSuffix, const QString &key = QString(),
        const QString &value = QString()) const;

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<DevServerFixture> m_server;
    QByteArray m_oldHome;
    bool m_ready = false;
    QString m_error;
};
