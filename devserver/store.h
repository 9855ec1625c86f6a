// The drive's metadata (accounts, folders, files) in SQLite and its contents
// on disk: one file per MD5 under "blobs", upload blocks under "staging".
// Every public member is safe to call from several threads at once.
#pragma once

#include "sqlite.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vzdev {

struct AccountSpec
{
    QString name;
    QString password;
    QString outerId; // empty: "outer-" followed by the name
    qint64 capacity = -1; // below 0: the server's default capacity
};

struct Account
{
    qint64 id = 0;
    QString uuid;
    QString name;
    QString password;
    QString code;
    QString outerId;
    QString mobile;
    QString nature;
    qint64 capacity = 0;
    QString rootUuid;
};

struct Dir
{
    qint64 id = 0;
    QString uuid;
    qint64 accountId = 0;
    QString parentUuid; // empty only for the account's root
    QString name;
    int status = 1; // 1 normal, 0 in the recycle bin
    int specialType = 0; // 1 for "我的资源"
    bool copy = false;
    QString updated;
    qint64 trashBatch = 0; // entries sent to the bin together share a batch
    bool trashRoot = false; // the entry the user deleted (shown in the bin)
    qint64 trashedAt = 0;
    bool isRoot = false;
};

struct File
{
    qint64 id = 0;
    QString uuid;
    qint64 accountId = 0;
    QString dirUuid;
    QString stem; // name without the extension
    QString ext; // ".pdf", or empty
    qint64 size = 0;
    QString md5;
    int status = 1;
    bool copy = false;
    QString updated;
    qint64 trashBatch = 0;
    bool trashRoot = false;
    qint64 trashedAt = 0;

    QString displayName() const { return stem + ext; }
};

enum class Outcome {
    Ok,
    NotFound,
    ParentMissing, // restoring into a folder that is itself in the bin
    InvalidName,
    Exists,
    Protected, // the root or "我的资源"
    NoSpace,
    IntoItself, // moving a folder into its own subtree
    Failed,
};

struct DirProperties
{
    qint64 totalSize = 0;
    qint64 files = 0;
    qint64 dirs = 0;
};

class Store
{
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool open(const QString &dataDir, QString *error);
    QString dataDir() const { return m_dataDir; }

    // Accounts. upsertAccount creates the account with its root and
    // "我的资源", or updates the password, outer id and capacity.
    Account upsertAccount(const AccountSpec &wanted, qint64 defaultCapacity);
    std::optional<Account> accountByName(const QString &name);
    std::optional<Account> accountByOuterId(const QString &outerId);
    std::optional<Account> accountById(qint64 id);
    bool setCapacity(const QString &name, qint64 bytes);

    // Tree lookups. An empty uuid names the account's root.
    std::optional<Dir> dir(qint64 account, const QString &uuid);
    std::optional<File> file(qint64 account, const QString &uuid);
    std::optional<File> fileAnyAccount(const QString &uuid);
    QString absPath(const Dir &dir);
    std::optional<Dir> dirByPath(qint64 account, const QString &path);
    std::optional<Dir> specialDir(qint64 account, int specialType);

    // Listings; limit below 0 means no limit; *total gets the full count.
    std::vector<Dir> childDirs(qint64 account, const QString &parentUuid, int status);
    std::vector<File> filesInDir(qint64 account, const QString &dirUuid, int status, qint64 start,
        qint64 limit, qint64 *total);
    std::vector<File> filesByCategory(
        qint64 account, const QString &category, qint64 start, qint64 limit, qint64 *total);
    // Status 0 lists what the user sent to the recycle bin; status 1 every
    // normal entry. Folders come before files in the paged sequence.
    void search(qint64 account, const QString &name, int status, qint64 start, qint64 limit,
        std::vector<Dir> *dirs, std::vector<File> *files, qint64 *total);

    // Changes.
    Outcome createDir(qint64 account, const QString &parentUuid, const QString &name, Dir *out);
    Outcome renameDir(qint64 account, const QString &uuid, const QString &name);
    Outcome renameFile(qint64 account, const QString &uuid, const QString &name);
    Outcome setDirStatus(qint64 account, const QStringList &uuids, int status);
    Outcome setFileStatus(qint64 account, const QStringList &uuids, int status);
    Outcome moveOrCopyDirs(
        qint64 account, const QStringList &uuids, const QString &targetUuid, bool copy);
    Outcome moveOrCopyFiles(
        qint64 account, const QStringList &uuids, const QString &targetUuid, bool copy);
    Outcome removeDirs(qint64 account, const QStringList &uuids);
    Outcome removeFiles(qint64 account, const QStringList &uuids);
    // Adds a file entry for stored content; a taken name gets "(n)" appended.
    Outcome addFile(qint64 account, const QString &dirUuid, const QString &displayName, qint64 size,
        const QString &md5, File *out);
    // addFile for an upload: NoSpace when the account's capacity has no room
    // for `size` more bytes. The check and the insert are one step, so two
    // uploads at once cannot both take the last free space.
    Outcome addFileWithinCapacity(qint64 account, const QString &dirUuid,
        const QString &displayName, qint64 size, const QString &md5, File *out);

    qint64 usedBytes(qint64 account);
    DirProperties dirProperties(qint64 account, const QString &uuid);
    // Permanently removes bin entries sent there before the given time.
    void purgeTrashedBefore(qint64 epochSeconds);

    // Contents.
    QString blobPath(const QString &md5) const;
    // Size of the stored content of this MD5, or -1.
    qint64 blobSize(const QString &md5) const;
    bool storeBlob(const QByteArray &bytes, QString *md5);
    // While pinned, the content of this MD5 survives the permanent deletion
    // of its last entry: an upload pins it before it checks or stores the
    // content and unpins it once the new entry is in (or refused).
    void pinContent(const QString &md5);
    void unpinContent(const QString &md5);
    qint64 blockSize(const Account &account, const QString &md5, qint64 number) const;
    // Stores block `number`; blocks that arrive in order (1, 2, 3, ...) are
    // also appended to the upload's assembly file and its running MD5.
    bool writeBlock(
        const Account &account, const QString &md5, qint64 number, const QByteArray &bytes);
    // Stores the content of blocks 1, 2, ... up to `size` bytes if its MD5
    // matches: the assembly file is moved into place when it holds exactly
    // that content, otherwise the blocks are joined and hashed again. On
    // success the blocks are dropped. On failure *error gets the reply text.
    bool mergeBlocks(const Account &account, const QString &md5, qint64 size, QString *error);
    void dropBlocks(const Account &account, const QString &md5);
    // Whether an in-order assembly of every block received so far is being
    // kept, none of them waiting for an earlier one (tests).
    bool hasAssembly(const Account &account, const QString &md5);

    // Test helpers.
    bool setRecordedSize(const QString &fileUuid, qint64 size);
    bool corruptContent(const QString &md5);

    // Name rules shared by every handler.
    static bool isValidName(const QString &name);
    static void splitName(const QString &displayName, QString *stem, QString *ext);
    static QString categoryOf(const QString &ext);
    static QString now();
    static QString newUuid();

private:
    std::optional<Dir> dirLocked(qint64 account, const QString &uuid);
    std::optional<File> fileLocked(qint64 account, const QString &uuid);
    void collectSubtree(
        qint64 account, const QString &dirUuid, std::vector<Dir> *dirs, std::vector<File> *files);
    bool fileNameTaken(
        qint64 account, const QString &dirUuid, const QString &name, qint64 exceptId);
    bool dirNameTaken(
        qint64 account, const QString &parentUuid, const QString &name, qint64 exceptId);
    QString freeFileName(qint64 account, const QString &dirUuid, const QString &stem,
        const QString &ext, qint64 exceptId);
    QString freeDirName(
        qint64 account, const QString &parentUuid, const QString &name, qint64 exceptId);
    qint64 insertDir(const Dir &dir);
    qint64 insertFile(const File &file);
    void updateFileRow(const File &file);
    void updateDirRow(const Dir &dir);
    void deleteFileRows(const std::vector<File> &files);
    void collectGarbage(const QStringList &md5s);
    qint64 nextBatch();
    QString stagingDir(const Account &account, const QString &md5) const;
    static QString stagingKey(const Account &account, const QString &md5);
    std::shared_ptr<std::mutex> stagingLock(const QString &key);
    void dropStaging(const QString &key, const Account &account, const QString &md5);

    // The blocks of one upload (account and MD5) received so far in order,
    // joined in a file under "tmp", with the MD5 of those bytes.
    struct Assembly
    {
        QString path;
        qint64 blocks = 0; // blocks 1..blocks are in the file
        qint64 bytes = 0;
        qint64 lastBlockSize = 0;
        std::unique_ptr<QCryptographicHash> digest;
        // Blocks that came before their turn (several in flight at once),
        // held until the gap before them fills.
        std::map<qint64, QByteArray> early;
        qint64 earlyBytes = 0;
    };
    void extendAssembly(const QString &key, qint64 number, const QByteArray &bytes);
    QString takeAssembly(const QString &key, const QString &md5, qint64 size);
    void discardAssembly(const QString &key);

    // Work for the helper thread: extend an upload's assembly with a block
    // (number > 0), discard it (number 0), or delete a folder (removePath).
    struct HelperJob
    {
        QString key;
        qint64 number = 0;
        QByteArray bytes;
        QString removePath;
    };
    void startHelper();
    void stopHelper();
    void queueHelperJob(HelperJob job);
    // Returns when the helper has done all work queued for this upload.
    void waitForHelper(const QString &key);
    void runHelper();

    QString m_dataDir;
    Database m_db;
    std::recursive_mutex m_mutex;
    std::map<QString, int> m_pinnedContent; // MD5 -> pins; under m_mutex
    std::mutex m_stagingLocksMutex;
    std::map<QString, std::weak_ptr<std::mutex>> m_stagingLocks;
    std::mutex m_assembliesMutex; // guards the map, not the entries
    std::map<QString, std::unique_ptr<Assembly>> m_assemblies;
    std::thread m_helper;
    std::mutex m_jobsMutex;
    std::condition_variable m_jobsChanged;
    std::deque<HelperJob> m_jobs;
    std::map<QString, int> m_pendingJobs; // queued or running, per upload
    qint64 m_queuedBytes = 0;
    bool m_stopping = false;
};

} // namespace vzdev
