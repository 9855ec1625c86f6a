// The per-account SQLite store: saved accounts, transfer records, settings
// and backup folders. A process-wide singleton used from the main thread;
// the transfer workers only ask for the temporary directory.
//
// Every value reaches SQL as a bound parameter of a prepared statement.
// Remembered passwords are kept in a SecretStore (the desktop keychain), never
// in the database file: the "password" column of "users" stays empty.
#pragma once

#include "app/records.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class SecretStore;

class UserDbSession : public QObject
{
    Q_OBJECT
public:
    static UserDbSession *getInstance();

    // The account data (saved accounts, transfer records with their local
    // and server paths, downloaded blocks, the login flags) is this user's
    // alone: its folders are made 0700 and its files 0600 whatever the
    // umask. Creates the data root and the login flags file when missing and
    // narrows what earlier versions left more open, without following a
    // link. Runs when the store is first used (at start).
    static void makeDataPrivate();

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

    // The account directory (data root + account code); empty before an
    // account is set. Thread-safe.
    QString accountDirectory() const;

    // Replaces where remembered passwords are kept. Unless set: the desktop
    // keychain, or memory when QStandardPaths' test mode is on. Main thread
    // only; takes ownership.
    void setSecretStore(std::unique_ptr<SecretStore> store);

private:
    UserDbSession();
    ~UserDbSession() override;

    SecretStore *secretStore();
    // Closes the database and clears the account (no account set).
    void forgetAccount();
    // Adds the columns a database of an earlier version lacks.
    bool upgradeLoadFileTable();
    QString databaseFile() const;

    // Main thread only.
    std::unique_ptr<SecretStore> m_secretStore; // created on first use
    QString m_userName; // name given to setDbUserinformation

    // Guards m_userCode and m_accountDir: the main thread switches account
    // while transfer workers call getTempFilePath().
    mutable QMutex m_accountMutex;
    QString m_userCode;
    QString m_accountDir;
};
