// Downloads: file information and ranged reads by offset and length.
#include "jsonreply.h"
#include "routes.h"

#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vzdev {

namespace {

// Answers the file-information query. Each id in the "uuid" list that belongs to the caller's
// account and has the requested status adds one entry to the data array. Unknown ids, ids of other
// accounts and ids with the other status are skipped without an error.
void fileInfo(Call &call)
{
    int status = 1;
    const QString statusText
        = call.field(QStringLiteral("rfiFileStatus"), QStringLiteral("1")).trimmed();
    // Only "0" selects the recycle bin. "1", a blank value or a missing field keep the default
    // status 1, and any other text fails the whole request.
    if (statusText == QLatin1String("0"))
        status = 0;
    else if (statusText != QLatin1String("1") && !statusText.isEmpty()) {
        call.fail(QStringLiteral("参数错误：rfiFileStatus"));
        return;
    }
    QJsonArray data;
    for (const QString &uuid : splitIdList(call.field(QStringLiteral("uuid")))) {
        auto file = call.ctx.store.file(call.account->id, uuid);
        if (file && file->status == status)
            data.append(fileJson(call.ctx.store, *file));
    }
    // When no id matched, the reply is built with envelope rather than call.fail, so "data" stays
    // an empty array and the message goes in the error list.
    if (data.isEmpty()) {
        call.reply(envelope(false, data, 0, {QStringLiteral("文件不存在")}));
        return;
    }
    // The count is the number of entries returned: three ids with two matches give a count of 2.
    call.ok(data, data.size());
}

} // namespace

// Streams `length` bytes from `offset` of a file on disk with pread, in
// 512 KiB pieces; the whole range is never held in memory.
void streamFileRange(httplib::Response &res, const QString &path, qint64 offset, qint64 length,
    const std::string &contentType)
{
    // O_CLOEXEC keeps the descriptor out of any child process the server might start.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        res.status = 404;
        res.set_content("content missing\n", "text/plain");
        return;
    }
    struct stat st
    {
    };
    // If fstat fails, the actual size counts as 0, so the range comes out empty and no bytes are
    // sent.
    const qint64 actual = fstat(fd, &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
    // The recorded size may exceed the stored bytes (tests fake large
    // sizes); send what exists.
    const qint64 available = std::max<qint64>(0, std::min(length, actual - offset));
    // For example, offset 20, length 100 and 60 bytes on disk give min(100, 40) = 40 bytes. An
    // offset at or past the end of the stored bytes gives 0.
    posix_fadvise(fd, offset, available, POSIX_FADV_SEQUENTIAL);
    // The provider and the release callback share the descriptor through this shared_ptr. httplib
    // calls the release callback once it is done with the response, finished or not, and that
    // callback closes the descriptor.
    auto fdHolder = std::make_shared<int>(fd);
    res.status = 200;
    res.set_content_provider(
        static_cast<size_t>(available), contentType,
        [fdHolder, offset](size_t pos, size_t len, httplib::DataSink &sink) {
            // The buffer is made once per server thread and reused by every response that thread
            // streams. Each call reads at most 512 KiB at offset + pos, and httplib calls again
            // with a later pos until "available" bytes have gone out.
            thread_local std::vector<char> buffer(512 * 1024);
            const size_t want = std::min(len, buffer.size());
            const ssize_t got = ::pread(*fdHolder, buffer.data(), want,
                static_cast<off_t>(offset + static_cast<qint64>(pos)));
            // A read error, or an end of file before the promised length (got == 0), returns
            // false, which makes httplib abort the response.
            if (got <= 0)
                return false;
            return sink.write(buffer.data(), static_cast<size_t>(got));
        },
        [fdHolder](bool) { ::close(*fdHolder); });
}

namespace {

void download(Call &call)
{
    const QString uuid = call.field(QStringLiteral("fileUuid")).trimmed();
    if (uuid.isEmpty()) {
        call.error(400, QStringLiteral("fileUuid missing"));
        return;
    }
    qint64 offset = 0;
    qint64 length = -1;
    // Both fields are optional, but when present they must parse: offset 0 or more, length 1 or
    // more. A missing length stays -1, which means "to the end of the file".
    if (call.has(QStringLiteral("offset"))
        && (!parseInteger(call.field(QStringLiteral("offset")), &offset) || offset < 0)) {
        call.error(400, QStringLiteral("offset must be a whole number of at least 0"));
        return;
    }
    if (call.has(QStringLiteral("length"))
        && (!parseInteger(call.field(QStringLiteral("length")), &length) || length < 1)) {
        call.error(400, QStringLiteral("length must be a whole number of at least 1"));
        return;
    }
    auto file = call.ctx.store.file(call.account->id, uuid);
    if (!file || file->status != 1) {
        call.error(404, QStringLiteral("no such file"));
        return;
    }
    // Status 416 is for an offset past the size, or an offset exactly at the end combined with an
    // explicit length on a non-empty file. An offset at the end with no length sends zero bytes,
    // and so does any request for an empty file.
    if (offset > file->size || (offset == file->size && length > 0 && file->size > 0)) {
        call.res.set_header(
            "Content-Range", QStringLiteral("bytes */%1").arg(file->size).toStdString());
        call.error(416, QStringLiteral("offset past the end of the file"));
        return;
    }
    // The length is clipped to what remains: a size of 1000, offset 900 and length 500 send 100
    // bytes.
    if (length < 0 || length > file->size - offset)
        length = file->size - offset;
    // customFileName overrides the stored name. The name is percent-encoded into the UTF-8
    // filename* form, so any characters survive the header.
    const QString name = call.field(QStringLiteral("customFileName"), file->displayName());
    call.res.set_header("Content-Disposition",
        "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name).toStdString());
    // X-File-Size always carries the whole file's size, even when only part of the file is sent.
    call.res.set_header("X-File-Size", std::to_string(file->size));
    streamFileRange(
        call.res, call.ctx.store.blobPath(file->md5), offset, length, "application/octet-stream");
}

} // namespace

void addDownloadRoutes(Router &router)
{
    const std::string rfi = kBase + "/velto/cloud/rfi";
    router.add(rfi + "/findRcFileInfoByIdList", {}, fileInfo);
    // This route is raw, so failures before the handler also come back as plain text. The info
    // route keeps the defaults: a session is required and replies are JSON.
    router.add(rfi + "/normalDownload", {Access::Session, {}, true, false}, download);
}

} // namespace vzdev
