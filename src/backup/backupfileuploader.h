// Uploads one local file into one server folder for the backup tool: the
// pre-check with instant upload, 409,600-byte blocks posted without block
// checks, and the merge. Used on the backup thread; the manager passed in
// must live on that thread.
//
// The MD5 comes from the folder pass (digestFile), so the file is read a
// second time only when its blocks have to be sent. That second read must see
// the same file: if its size or mtime moved, or the bytes sent do not hash to
// the MD5 announced, nothing is merged and the file waits for the next run.
#pragma once

#include "filedigest.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QString>

class QNetworkAccessManager;

class BackupFileUploader
{
public:
    enum class Result {
        Instant, // the server already had the content ("秒传成功")
        Merged, // blocks sent and merged ("合并成功")
        MergeRefused, // merge sent but not confirmed, or failed on the wire
        EmptySkipped, // an empty file the server did not know: nothing sent
        Changed, // the file changed since it was hashed: not merged
        Unreadable, // the file vanished or could not be read: not merged
        BlockFailed, // a block post failed on the wire: not merged
        Interrupted, // the thread was asked to stop: not merged
    };

    static constexpr qint64 blockSize = 409600;

    BackupFileUploader(QNetworkAccessManager *manager, const QList<QNetworkCookie> &cookies);

    // `digest` must be an ok digest of `localPath`; `dirUuid` the target folder.
    Result upload(const QString &localPath, const FileDigest &digest, const QString &dirUuid);

    // Whether a result means the server now holds the file under its name.
    static bool isStored(Result result)
    {
        return result == Result::Instant || result == Result::Merged;
    }

private:
    bool precheckIsInstant(const QString &body);
    // Sends every block; false when the file must not be merged. Sets
    // `outcome` to the reason in that case.
    bool sendBlocks(const QString &localPath, const FileDigest &digest, Result &outcome);
    bool postForm(
        const QString &path, const QString &body, bool browserHeaders, QJsonObject &reply);

    QNetworkAccessManager *m_manager; // not owned
    QList<QNetworkCookie> m_cookies;
    QString m_fileName; // of the file being uploaded
};
