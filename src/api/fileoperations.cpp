// Operations that change the drive or read account-wide information, and the
// online preview URL.
#include "vizozazserverapitool.h"

#include "apilog.h"
#include "app/deployment.h"
#include "entrydecoding.h"
#include "formencoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <cmath>
#include <limits>

namespace {

// Failure text of a restore whose parent folder is gone.
const QString kParentMissing = QStringLiteral("存在父级目录不存在的对象");

constexpr qint64 kBytesPerMegabyte = 1048576;

// A non-negative whole number the server may send as a number or as decimal
// text; anything else (missing, negative, not a number) gives 0. Fractions are
// cut, and values too large for the type are held at its maximum.
qint64 wholeNumber(const QJsonValue &value)
{
    // Whole numbers are read exactly: past 2^53 a double would round them.
    double number = 0;
    // A JSON number held as an integer is read through QVariant as an integer; every other number
    // falls through to the double path below.
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        if (variant.type() == QVariant::LongLong || variant.type() == QVariant::Int)
            return qMax<qint64>(variant.toLongLong(), 0);
        number = value.toDouble();
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Decimal text is tried as an integer first, so "123" gives 123 exactly and "-5" gives 0.
        // "12.9" fails as an integer and is read as a double, which gives 12.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return qMax<qint64>(whole, 0);
        number = text.toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // Written as a negated test so that NaN fails it too. NaN, negatives and fractions below one
    // all give 0, so 0.7 gives 0.
    if (!(number >= 1))
        return 0;
    // 9.2e18 is just below the qint64 maximum of about 9.22e18, so the cast below cannot overflow.
    // Anything from there up saturates.
    if (number >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(std::floor(number));
}

// A missing key or a value that is not a boolean reads as false.
bool isTrue(const QJsonObject &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toBool();
}

// These reads do not need "success", but a reply that says false is a
// refusal whose "data" holds only a message, never the values asked for.
bool refused(const QJsonObject &reply)
{
    // Only an explicit boolean false counts as a refusal. A missing or non-boolean "success" lets
    // the reply's data be read.
    const QJsonValue success = reply.value(QLatin1String("success"));
    return success.isBool() && !success.toBool();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// True only when the call and its JSON parse succeeded and the reply's "success" is the boolean
// true.
bool vizOzazServerApitool::callForSuccess(const QString &path, const QString &body)
{
    QJsonObject reply;
    return callJson(HttpMethod::Post, path, body, reply) && isTrue(reply, "success");
}

bool vizOzazServerApitool::createNewFolder(
    const QString &name, const QString &parentUuid, Diskfileinformation &out)
{
    // Only the name is form-escaped. When the parent uuid is empty the parameter is left out and
    // the server chooses the placement.
    QString body = QStringLiteral("radDirName=") + URLEncoderWithUrl(name);
    if (!parentUuid.isEmpty())
        body += QStringLiteral("&radParentUuid=") + parentUuid;

    QJsonObject reply;
    if (!callJson(
            HttpMethod::Post, QStringLiteral("/velto/cloud/rad/saveRcAccountDir"), body, reply)
        || !isTrue(reply, "success"))
        return false;

    // `out` is filled only after a successful reply; on any failure it is left as the caller
    // passed it.
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    out.lastUpdateTime = data.value(QLatin1String("lastUpdateTime")).toString();
    out.uuid = data.value(QLatin1String("uuid")).toString();
    out.copy = data.value(QLatin1String("copy")).toBool();
    out.specialType = intFromText(data.value(QLatin1String("radSpecialType")));
    out.fileName = data.value(QLatin1String("radDirName")).toString();
    // A folder name has no extension, so the base name is the whole name.
    out.baseName = out.fileName;
    out.absPath = data.value(QLatin1String("radAbsPath")).toString();
    out.isDirectory = 1;
    out.isRecycled = 0;
    out.smallIcon = QStringLiteral(":/image/iconmin/file.png");
    out.largeIcon = QStringLiteral(":/image/iconmax/file.png");
    return true;
}

bool vizOzazServerApitool::renameFile(const QString &name, const QString &fileUuid)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a "%2" inside the name cannot be
    // substituted again.
    return callForSuccess(QStringLiteral("/velto/cloud/rfi/updateRcFileInfo"),
        QStringLiteral("fileName=%1&fileUuid=%2").arg(URLEncoderWithUrl(name), fileUuid));
}

bool vizOzazServerApitool::renameDir(const QString &name, const QString &dirUuid)
{
    const QString path = QStringLiteral("/velto/cloud/rad/updateRcAccountDir");
    qCDebug(lcApi).noquote() << QStringLiteral("文件夹重命名接口url=") + serverBase() + path;
    qCDebug(lcApi).noquote() << "---------";
    return callForSuccess(
        path, QStringLiteral("radDirName=%1&radDirUuid=%2").arg(URLEncoderWithUrl(name), dirUuid));
}

// Returns 1 on success. It returns 2 when the server refuses and the raw body contains
// kParentMissing anywhere, and 0 otherwise, including when the transport or parse fails.
int vizOzazServerApitool::statusChangeCode(const QString &path, const QString &body)
{
    QJsonObject reply;
    QByteArray raw;
    if (!callJson(HttpMethod::Post, path, body, reply, &raw))
        return 0;
    if (isTrue(reply, "success"))
        return 1;
    return QString::fromUtf8(raw).contains(kParentMissing) ? 2 : 0;
}

int vizOzazServerApitool::deleteOrRestoreFile(const QString &status, const QStringList &fileUuids)
{
    // An empty id list sends no request and reports 0.
    if (fileUuids.isEmpty())
        return 0;
    return statusChangeCode(QStringLiteral("/velto/cloud/rfi/updateRcFileInfoStatusByIdList"),
        QStringLiteral("strMap.dir=CASCADE&rfiFileStatus=%1&strList=%2")
            .arg(status, paramaterWithStringList(fileUuids)));
}

int vizOzazServerApitool::deleteOrRestoreDir(const QString &status, const QStringList &dirUuids)
{
    if (dirUuids.isEmpty())
        return 0;
    return statusChangeCode(QStringLiteral("/velto/cloud/rad/updateRcAccountDirStatusByIdList"),
        QStringLiteral("strMap.dir=CASCADE&radDirStatus=%1&strList=%2")
            .arg(status, paramaterWithStringList(dirUuids)));
}

bool vizOzazServerApitool::copyOrMoveFile(
    bool copy, int status, const QString &targetDirUuid, const QStringList &fileUuids)
{
    if (fileUuids.isEmpty())
        return false;
    // Any status other than 0 or 1 is sent as 0, so 5 becomes 0. An empty id list returns false
    // without a request.
    const int sent = (status == 0 || status == 1) ? status : 0;
    return callForSuccess(QStringLiteral("/velto/cloud/rfi/batchMoveOrCopyFile"),
        QStringLiteral("copy=%1&dirUuid=%2&strList=%3&rfiFileStatus=%4")
            .arg(boolText(copy), targetDirUuid, paramaterWithStringList(fileUuids),
                QString::number(sent)));
}

bool vizOzazServerApitool::copyOrMoveDir(
    bool copy, int status, const QString &targetDirUuid, const QStringList &dirUuids)
{
    if (dirUuids.isEmpty())
        return false;
    // Same status rule as copyOrMoveFile; only the parameter names differ.
    const int sent = (status == 0 || status == 1) ? status : 0;
    return callForSuccess(QStringLiteral("/velto/cloud/rad/batchMoveOrCopyAccountDir"),
        QStringLiteral("strMap.copy=%1&parentUuid=%2&strList=%3&radDirStatus=%4")
            .arg(boolText(copy), targetDirUuid, paramaterWithStringList(dirUuids),
                QString::number(sent)));
}

bool vizOzazServerApitool::emptyFile(const QStringList &fileUuids)
{
    // An empty list returns false without contacting the server.
    if (fileUuids.isEmpty())
        return false;
    return callForSuccess(QStringLiteral("/velto/cloud/rfi/bathDeleteFile"),
        QStringLiteral("strList=") + paramaterWithStringList(fileUuids));
}

bool vizOzazServerApitool::emptyDir(const QStringList &dirUuids)
{
    if (dirUuids.isEmpty())
        return false;
    return callForSuccess(QStringLiteral("/velto/cloud/rad/removeRcAccountDirByIdList"),
        QStringLiteral("strList=") + paramaterWithStringList(dirUuids));
}

bool vizOzazServerApitool::checkPassword(const QString &account, const QString &password)
{
    Q_UNUSED(account) // the server checks the session's own account
    QJsonObject reply;
    if (!callJson(HttpMethod::Post, QStringLiteral("/velto/cloud/ras/checkBeforeClearing.do"),
            QStringLiteral("passWord=") + URLEncoderWithUrl(password), reply))
        return false;
    // Both "success" and "data" must be the boolean true; a refusal or a non-boolean data gives
    // false.
    return isTrue(reply, "success") && isTrue(reply, "data");
}

QVariantMap vizOzazServerApitool::getSpaceCapacityInfo()
{
    QJsonObject reply;
    if (!callJson(HttpMethod::Get, QStringLiteral("/velto/cloud/rai/findAccountInfoByAccUuid"),
            QString(), reply))
        return {};
    // A refusal's "data" is not an array, so toArray() is empty and the map is empty, the same as
    // a failed call.
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    if (data.isEmpty())
        return {};
    return data.first().toObject().toVariantMap();
}

QVariantMap vizOzazServerApitool::getRecycleTimeInfo()
{
    QJsonObject reply;
    if (!callJson(
            HttpMethod::Get, QStringLiteral("/velto/cloud/rrl/showConfiguration"), QString(), reply)
        || refused(reply))
        return {};
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    // A missing or malformed limit becomes 0 through wholeNumber(). On a failed or refused call
    // neither limit is touched.
    m_uploadSizeLimit = wholeNumber(data.value(QLatin1String("confSingleFileUploadLimit")));
    const qint64 previewMegabytes
        = wholeNumber(data.value(QLatin1String("singleFilePreviewLimit")));
    // The preview limit arrives in megabytes and is stored in bytes: 20 becomes 20 × 1048576 =
    // 20971520. A count above max/1048576 saturates instead of overflowing.
    m_previewSizeLimit = previewMegabytes > std::numeric_limits<qint64>::max() / kBytesPerMegabyte
        ? std::numeric_limits<qint64>::max()
        : previewMegabytes * kBytesPerMegabyte;
    return data.toVariantMap();
}

Diskfileinformation vizOzazServerApitool::getFileOrDirProperty(const Diskfileinformation &entry)
{
    Diskfileinformation result = entry;
    // isDirectory must be exactly 1 for the folder query; any other value asks for a file.
    const QString query = entry.isDirectory == 1 ? QStringLiteral("dirUuids=") + entry.uuid
                                                 : QStringLiteral("fileUuids=") + entry.uuid;
    QJsonObject reply;
    // On failure, refusal or empty data the caller gets its own entry back unchanged, so it cannot
    // tell a failure from a result.
    if (!callJson(
            HttpMethod::Get, QStringLiteral("/velto/cloud/wd/showObjectProperties"), query, reply)
        || refused(reply))
        return result;
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    if (data.isEmpty())
        return result;
    result.showSize = data.value(QLatin1String("formatSize")).toString();
    result.lastUpdateTime = data.value(QLatin1String("utime")).toString();
    result.localDir = data.value(QLatin1String("path")).toString();
    result.containDirs = intFromText(data.value(QLatin1String("containDirs")));
    result.containFiles = intFromText(data.value(QLatin1String("containFiles")));
    // Properties are read only for normal entries, so the copy is marked as not recycled whatever
    // the input said.
    result.isRecycled = 0;
    return result;
}

QString vizOzazServerApitool::getFilePreviewUrl(const Diskfileinformation &entry) const
{
    // The text after the last dot, or the whole type when there is no dot: "report.docx" gives
    // "docx" and "pdf" gives "pdf".
    const QString extension = entry.fileType.split(QLatin1Char('.')).last();
    // The uuid is not escaped here. The whole download URL is escaped below as a single parameter
    // value of the viewer URL.
    const QString fileUrl = serverBase()
        + QStringLiteral("/public/velto/cloud/preview/downloadPreviewFile")
        + QStringLiteral(".%1?fileUuid=%2").arg(extension, entry.uuid);
    // The extension comes from the server; encoded, it cannot add parameters
    // of its own to the viewer's URL (plain extensions stay as they are).
    return Deployment::previewServerAddress()
        + QStringLiteral("/yl/public/velto/core/resrc/view/pdf_view.html.do")
        + QStringLiteral("?old=true&strMap.ext=%1&strMap.remote_url=%2")
              .arg(encodeURI(extension), encodeURI(fileUrl));
}

bool vizOzazServerApitool::isPreviewFileWithFileType(const QString &type)
{
    static const QStringList previewable = {QStringLiteral("pdf"), QStringLiteral("txt"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"),
        QStringLiteral("wps"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("bmp"),
        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("jpeg"),
        QStringLiteral("gif")};
    // Every dot is removed, not just a leading one, and the match is exact and case-insensitive.
    // ".PDF" is accepted, while "tar.gz" becomes "targz" and is rejected.
    QString kind = type;
    kind.remove(QLatin1Char('.'));
    return previewable.contains(kind.toLower());
}
