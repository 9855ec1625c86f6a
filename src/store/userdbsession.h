// The per-account SQLite store: saved accounts, transfer records, settings
// and backup folders. A process-wide singleton used from the main thread;
// the transfer workers only ask for the temporary directory.
#pragma once

#include "app/records.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class UserDbSession : public QObject
{
    Q_OBJECT
public:
    static UserDbSession *getInstance();

    bool setDbUserinformation(const QString &name, const QString &code);
    bool connectDatabase();
    void closeDatabase();
    bool isExistTable(const QString &table);

    bool InsertUsers(const diskuserinformation &user);
    QMap<QString, diskuserinformation> finduserinformation(const QString &name, bool onlyLatest);

    bool InsertLoadFileData(const QList<Diskloadingfileinformation> &records);
    bool GetLoadFileData(QList<Diskloadingfileinformation> &records);
    bool ClearAllLoadFileData();
    bool DelOneLoadFileData(const QString &fileuuid);
    bool ClearLoadingFileData(const int &direction);

    bool InsertSettingsTable(const QString &key, const QString &value);
    bool GetSettingsTable(const QString &key, QString &value);

    bool InsertBackupFilePathTable(const BackupFilePath &path);
    bool GetBackupFilePathTable(QList<BackupFilePath> &paths);
    bool DeleteOneBackupFilePathData(const BackupFilePath &path);
    bool InsertBFAbsolutePathTable(const BackupFilePath &path);
    bool getBFAbsolutePathTable(QMap<QString, BackupFilePath> &paths);

    // Account directory + "temp", created when missing. Thread-safe: touches
    // no table. Returns whether the directory exists; `path` is empty if not.
    bool getTempFilePath(QString &path);

    // The account directory (data root + account code).
    QString accountDirectory() const;

private:
    UserDbSession();
};
