// Online preview: the file download the viewer reads, and the viewer page
// itself. Both are public: the preview window's browser carries no session,
// the file's uuid is the key.
#include "routes.h"

#include <QFile>
#include <QTextCodec>
#include <QUrl>
#include <QUrlQuery>

namespace vzdev {

namespace {

// The extension may carry a leading dot and any case: ".PNG" becomes "png", which maps to
// image/png. An unknown extension gets application/octet-stream.
std::string contentTypeOf(const QString &ext)
{
    const QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1).toLower() : ext.toLower();
    static const std::map<QString, std::string> types = {
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("txt"), "text/plain;charset=UTF-8"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("wav"), "audio/wav"},
    };
    auto it = types.find(e);
    return it == types.end() ? "application/octet-stream" : it->second;
}

// The preview file, if it exists, is normal and within the preview limit.
std::optional<File> previewable(Call &call, const QString &uuid, QString *why)
{
    // The file is looked up by uuid across all accounts, because these public routes have no
    // session account.
    auto file = call.ctx.store.fileAnyAccount(uuid);
    if (!file || file->status != 1) {
        *why = QStringLiteral("文件不存在或已被删除");
        return std::nullopt;
    }
    // The limit in megabytes is turned into bytes: 100 gives 104857600. A file exactly at the
    // limit is still allowed.
    const qint64 limit = call.ctx.previewLimitMb.load() * 1024 * 1024;
    if (file->size > limit) {
        *why = QStringLiteral("文件过大，暂不支持在线预览");
        return std::nullopt;
    }
    return file;
}

void previewFile(Call &call)
{
    QString why;
    auto file = previewable(call, call.field(QStringLiteral("fileUuid")).trimmed(), &why);
    if (!file) {
        // Both rejections, a missing or binned file and a file over the limit, go out as a
        // plain-text 404 carrying the reason.
        call.error(404, why);
        return;
    }
    const QString name = file->displayName();
    call.res.set_header("Content-Disposition",
        "inline; filename*=UTF-8''" + QUrl::toPercentEncoding(name).toStdString());
    // The whole recorded size is requested from offset 0; streamFileRange sends only the bytes
    // that exist on disk.
    streamFileRange(
        call.res, call.ctx.store.blobPath(file->md5), 0, file->size, contentTypeOf(file->ext));
}

// Only the title is escaped here. The body is inserted as given, so each caller escapes its own
// text.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
        "<style>html,body{margin:0;height:100%;background:#f5f6f8;font-family:\"Microsoft "
        "Yahei\",sans-serif;color:#333}"
        ".frame{width:100%;height:100%;border:0}.center{display:flex;align-items:center;justify-"
        "content:center;height:100%}"
        ".note{background:#fff;border:1px solid #d9d9d9;border-radius:6px;padding:32px "
        "40px;text-align:center;max-width:480px}"
        ".note h1{font-size:18px;margin:0 0 12px}.note p{font-size:14px;margin:6px 0;color:#666}"
        "img{max-width:100%;max-height:100%;object-fit:contain}"
        "pre{margin:0;padding:16px;white-space:pre-wrap;word-wrap:break-word;font:14px/1.5 "
        "monospace;background:#fff;min-height:100%;box-sizing:border-box}"
        "a{color:#1677ff}</style></head>\n<body>%2</body></html>\n")
        .arg(htmlEscape(title), body);
}

QString notice(const QString &title, const QString &headline, const QString &detail,
    const QString &link = QString())
{
    // The headline, the detail and the optional link are all escaped before they go into the page.
    QString body = QStringLiteral("<div class=\"center\"><div class=\"note\"><h1>%1</h1><p>%2</p>")
                       .arg(htmlEscape(headline), htmlEscape(detail));
    if (!link.isEmpty())
        body += QStringLiteral("<p><a href=\"%1\">下载文件</a></p>").arg(htmlEscape(link));
    body += QStringLiteral("</div></div>");
    return page(title, body);
}

// Decodes the bytes as UTF-8. If any sequence is invalid and a GBK codec is available, the bytes
// are decoded again as GBK; otherwise the UTF-8 result is returned as it came out.
QString decodeText(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return text;
    if (QTextCodec *gbk = QTextCodec::codecForName("GBK"))
        return gbk->toUnicode(bytes);
    return text;
}

// The viewer page: pictures and text shown directly, PDF through the
// browser's own viewer, audio with a player, everything else a notice.
void viewer(Call &call)
{
    // Every dot is removed, not only a leading one, and the case is lowered: ".PDF" becomes "pdf".
    const QString ext
        = call.field(QStringLiteral("strMap.ext")).trimmed().toLower().remove(QLatin1Char('.'));
    const QString remote = call.field(QStringLiteral("strMap.remote_url")).trimmed();
    const QUrl url(remote);
    const QString title = QStringLiteral("预览");
    // Only http and https addresses are accepted. Anything else gets a notice page with status
    // 400.
    if (!url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        call.html(notice(title, QStringLiteral("无法预览"), QStringLiteral("预览地址无效。")), 400);
        return;
    }
    // The file behind the address, when it is one of ours.
    const QString uuid = QUrlQuery(url).queryItemValue(QStringLiteral("fileUuid"));
    QString why;
    std::optional<File> file;
    // The fileUuid query item of the address decides whether a stored file is checked. Without it,
    // the page simply points at the address.
    if (!uuid.isEmpty())
        file = previewable(call, uuid, &why);
    const QString name = file ? file->displayName() : QString();
    const QString shownTitle = name.isEmpty() ? title : name;
    // A notice replaces the viewer only when the file exists but previewable rejected it, because
    // it is binned or too large. An unknown uuid falls through to the normal page.
    if (!uuid.isEmpty() && !file && call.ctx.store.fileAnyAccount(uuid)) {
        call.html(notice(shownTitle, QStringLiteral("无法预览"), why));
        return;
    }
    // The address is written out fully encoded, then escaped so it fits inside a src attribute.
    const QString src = htmlEscape(url.toString(QUrl::FullyEncoded));
    static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp")};
    if (pictures.contains(ext)) {
        call.html(page(shownTitle,
            QStringLiteral("<div class=\"center\"><img src=\"%1\" alt=\"%2\"></div>")
                .arg(src, htmlEscape(name))));
    } else if (ext == QLatin1String("pdf")) {
        call.html(page(
            shownTitle, QStringLiteral("<iframe class=\"frame\" src=\"%1\"></iframe>").arg(src)));
    } else if (ext == QLatin1String("txt")) {
        // Without a stored file the text cannot be read here, so an iframe of the address shows it
        // and the browser handles the decoding.
        if (!file) {
            call.html(page(shownTitle,
                QStringLiteral("<iframe class=\"frame\" src=\"%1\"></iframe>").arg(src)));
            return;
        }
        QFile in(call.ctx.store.blobPath(file->md5));
        // At most 2 MiB is read. If the blob cannot be opened, the bytes stay empty and an empty
        // <pre> is shown.
        const qint64 cap = 2 * 1024 * 1024;
        QByteArray bytes;
        if (in.open(QIODevice::ReadOnly))
            bytes = in.read(cap);
        QString text = decodeText(bytes);
        // The note is based on the recorded size, not on the number of bytes actually read.
        if (file->size > cap)
            text += QStringLiteral("\n……（仅显示前 2 MB）");
        call.html(page(shownTitle, QStringLiteral("<pre>%1</pre>").arg(htmlEscape(text))));
    } else if (ext == QLatin1String("mp3") || ext == QLatin1String("wav")) {
        call.html(page(shownTitle,
            QStringLiteral(
                "<div class=\"center\"><audio controls autoplay src=\"%1\"></audio></div>")
                .arg(src)));
    } else {
        // Any other type gets a notice whose download link is the original address as received.
        call.html(notice(shownTitle, QStringLiteral("暂不支持在此预览该类型的文件"),
            QStringLiteral("请下载后使用本地程序打开。"), remote));
    }
}

} // namespace

void addPreviewRoutes(Router &router)
{
    // The pattern also allows an extension suffix without a slash, such as ".pdf", after the path.
    router.add(kBase + R"(/public/velto/cloud/preview/downloadPreviewFile(\.[^/]*)?)",
        {Access::Public, {}, true, false}, previewFile);
    // The viewer path sits outside kBase and is matched as a whole.
    router.add(R"(/yl/public/velto/core/resrc/view/pdf_view\.html\.do)",
        {Access::Public, {}, true, false}, viewer);
}

} // namespace vzdev
