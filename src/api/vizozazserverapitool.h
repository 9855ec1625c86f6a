// Client of the drive server's HTTP interface: one member function per server
// operation, all built on the same request conventions (standard headers,
// session cookies, a synchronous wait in a local event loop, JSON replies).
//
// An object is used from one thread at a time. The process-wide session is an
// instance of the subclass vizozazsession; transfer workers and the backup tool
// build their own objects on their threads and copy the session's cookies.
#pragma once

#include "app/records.h"

#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;
class QJsonArray;
class QJsonObject;

class vizOzazServerApitool : public QObject
{
    Q_OBJECT
public:
    explicit vizOzazServerApitool(QObject *parent = nullptr);
    ~vizOzazServerApitool() override;

    // --- conventions -------------------------------------------------------
    QNetworkRequest getNetworkRequest();
    QNetworkAccessManager *getWorkManager();
    void clearWorkManager();
    void clearCookies();
    QList<QNetworkCookie> getcookies() const;
    void setcookies(const QList<QNetworkCookie> &cookies);
    void setDiskserver(const QString &address);
    QString diskserver() const;
    // "<server address>/vizozaz": base of every operation's URL.
    static QString serverBase();
    bool isNetWorkOnline() const { return true; }

    // --- session (login, logout) ------------------------------------------
    bool UserLogin(const QString &name, const QString &password, int type);
    bool userLogout();

    // How the latest request of this object ended. Network: no reply (refused,
    // reset, timeout, TLS); Server: an HTTP error status or a body that is not
    // a JSON object; Refused: a readable reply that says "success": false.
    enum class CallFailure { None, Network, Server, Refused };
    CallFailure lastCallFailure() const { return m_lastFailure; }
    // The network's error code (QNetworkReply::NetworkError) of the latest
    // request; 0 when it got an answer.
    int lastNetworkError() const { return m_lastNetworkError; }

    // --- listings ----------------------------------------------------------
    // An empty result is either an empty folder or a failed listing: `ok`
    // (when given) and lastListingFailed() tell them apart. A listing fails
    // on any CallFailure, and when a readable reply lacks its "data".
    QMap<QString, Diskfileinformation> getFileList(const QString &dirUuid, const QString &status,
        int start, int limit, QList<Diskfileinformation> &list, bool *ok = nullptr);
    QMap<QString, Diskfileinformation> getDirList(const QString &uuid, const QString &status,
        QList<Diskfileinformation> &list, bool *ok = nullptr);
    QMap<QString, Diskfileinformation> fileListFilter(
        const QString &typeName, int page, int limit, bool *ok = nullptr);
    QMap<QString, Diskfileinformation> searchFileList(const QString &name, const QString &fileType,
        int objStatus, int page, int limit, bool *ok = nullptr);
    // Whether the latest of the listings above (or getAllDirWithFile) failed.
    bool lastListingFailed() const { return m_lastListingFailed; }
    // The file of a folder ("" is the root) with this size and MD5 under
    // `name` or, when `numbered`, under the form the server gives a taken
    // name ("a.txt" -> "a(1).txt"). Used after a merge whose reply was lost,
    // to tell whether the server stored the file. False when there is none
    // or the folder could not be listed.
    bool findFileEntry(const QString &dirUuid, const QString &name, qint64 size,
        const QString &md5, Diskfileinformation *out, bool numbered = true);
    Diskfileinformation getDirInfoBySpecialType(const QString &specialType);
    bool getThisDirWithAbsPath(const QString &absPath, Diskfileinformation &out);
    bool getParentDirWithAbsPath(const QString &absPath, Diskfileinformation &out);
    // Every file of a folder ("" is the root), page after page of
    // kListingPage, in the server's order and each once. Stops at a short
    // page, at a page that adds no file not seen before (a server that
    // ignores the offset), or once the reported total is reached. False when
    // a page cannot be listed or the folder runs past `maxPages` pages (no
    // folder holds that many files; only a broken server sends them): a
    // partial list is never taken for the folder's content.
    static constexpr int kListingPage = 300;
    static constexpr int kMaxListingPages = 3400; // a million files
    bool listAllFiles(const QString &dirUuid, QList<Diskfileinformation> &files,
        int maxPages = kMaxListingPages);
    // `ok` (and lastListingFailed()) report whether both listings succeeded.
    // `files` ends up in the reverse of the server's order, as each entry of
    // getFileList() is put at the front.
    void getAllDirWithFile(const Diskfileinformation &dir, QList<Diskfileinformation> &files,
        QList<Diskfileinformation> &dirs, bool *ok = nullptr);

    // --- file operations ---------------------------------------------------
    bool createNewFolder(const QString &name, const QString &parentUuid, Diskfileinformation &out);
    bool renameFile(const QString &name, const QString &fileUuid);
    bool renameDir(const QString &name, const QString &dirUuid);
    // 1 success, 2 a restored object's parent folder no longer exists, 0 other failure.
    int deleteOrRestoreFile(const QString &status, const QStringList &fileUuids);
    int deleteOrRestoreDir(const QString &status, const QStringList &dirUuids);
    bool copyOrMoveFile(
        bool copy, int status, const QString &targetDirUuid, const QStringList &fileUuids);
    bool copyOrMoveDir(
        bool copy, int status, const QString &targetDirUuid, const QStringList &dirUuids);
    bool emptyFile(const QStringList &fileUuids);
    bool emptyDir(const QStringList &dirUuids);
    bool checkPassword(const QString &account, const QString &password);
    QVariantMap getSpaceCapacityInfo();
    QVariantMap getRecycleTimeInfo();
    Diskfileinformation getFileOrDirProperty(const Diskfileinformation &entry);
    QString getFilePreviewUrl(const Diskfileinformation &entry) const;
    static bool isPreviewFileWithFileType(const QString &type);

    qint64 uploadSizeLimit() const { return m_uploadSizeLimit; }
    qint64 previewSizeLimit() const { return m_previewSizeLimit; }

    // Account members, filled by a successful login.
    QString accountCode() const { return m_accountCode; }
    QString outerId() const { return m_outerId; }
    QString accountName() const { return m_accountName; }
    QString password() const { return m_password; }
    QString accountUuid() const { return m_accountUuid; }
    QString mobile() const { return m_mobile; }
    QString nature() const { return m_nature; }
    int loginType() const { return m_loginType; }

protected:
    // Copies the account keys of each login reply object into the members;
    // the last object counts, an empty array changes nothing.
    void applyLoginAccounts(const QJsonArray &accounts);

    QString m_accountCode;
    QString m_outerId;
    QString m_accountName;
    QString m_password;
    QString m_accountUuid;
    QString m_mobile;
    QString m_nature;
    int m_loginType = 0;
    qint64 m_uploadSizeLimit = 0; // bytes; 0 = no limit
    qint64 m_previewSizeLimit = 0; // bytes; 0 = nothing can be previewed
    QList<QNetworkCookie> m_cookies;
    QNetworkAccessManager *m_manager = nullptr; // owned, created on first use
    QNetworkRequest m_request; // prepared request, re-used by every call
    QNetworkReply *m_reply = nullptr; // reply of the latest call, while it runs
    QString m_diskserver;
    CallFailure m_lastFailure = CallFailure::None;
    int m_lastNetworkError = 0;
    bool m_lastListingFailed = false;

private:
    enum class HttpMethod { Get, Post };
    // The synchronous call every operation goes through: composes the URL
    // (GET: "<url>?<params>"; POST: params as the UTF-8 body), sets the
    // session cookies, waits, and parses the reply as a JSON object. False on
    // a network error, an empty body or a body that is not a JSON object.
    // `rawBody`, when given, receives the reply's bytes whatever the outcome.
    bool callJson(HttpMethod method, const QString &path, const QString &params, QJsonObject &reply,
        QByteArray *rawBody = nullptr, bool withCookies = true);
    // Runs a listing request: the reply when it is readable, says nothing
    // but success and carries "data" of the expected type; records the
    // outcome for lastListingFailed() and `ok`.
    bool callListing(HttpMethod method, const QString &path, const QString &params,
        QJsonObject &reply, bool dataIsArray, bool *ok);
    // Lookup of a directory by absolute path; fills out.uuid on success.
    bool dirUuidByAbsPath(const QString &path, const QString &absPath, Diskfileinformation &out);
    // Shared code of the two delete-or-restore operations (1, 2 or 0).
    int statusChangeCode(const QString &path, const QString &body);
    // Shared code of the operations answered by "success" alone.
    bool callForSuccess(const QString &path, const QString &body);
};
