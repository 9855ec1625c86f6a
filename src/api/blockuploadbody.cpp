/*
 * Builds the multipart/form-data body of one block post. Each call draws a fresh random boundary.
 * Four text fields come first, then the header of the file part, then the block's bytes, then the
 * closing delimiter. blockUploadBody joins the frame's head, the bytes and the tail into one
 * buffer; a caller that reads the block into its own buffer uses blockUploadFrame alone.
 */
#include "blockuploadbody.h"

#include <QRandomGenerator>

namespace {

QByteArray newBoundary()
{
    // 24 random bytes: a block that happens to hold the boundary is as
    // unlikely as with any browser.
    QByteArray random(24, Qt::Uninitialized);
    // 24 bytes hold exactly 6 quint32 words, so the whole buffer is filled. Base64url of 24 bytes
    // is 32 characters with no padding, drawn only from letters, digits, '-' and '_'.
    QRandomGenerator::global()->fillRange(
        reinterpret_cast<quint32 *>(random.data()), random.size() / int(sizeof(quint32)));
    return QByteArrayLiteral("boundary_.oOo._")
        + random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

void appendPart(QByteArray &body, const QByteArray &boundary, const QByteArray &disposition,
    const QByteArray &value)
{
    body += "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n\r\n";
    body += value;
    body += "\r\n";
}

QByteArray fieldDisposition(const char *name)
{
    return QByteArrayLiteral("form-data; name=\"") + name + '"';
}

} // namespace

QByteArray multipartQuotedFileName(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return bytes;
}

BlockUploadFrame blockUploadFrame(const BlockPart &part)
{
    const QByteArray boundary = newBoundary();
    BlockUploadFrame frame;
    frame.contentType = "multipart/form-data; boundary=\"" + boundary + '"';
    appendPart(
        frame.head, boundary, fieldDisposition("excerptSize"), QByteArray::number(part.size));
    appendPart(frame.head, boundary, fieldDisposition("excerptTotalNum"),
        QByteArray::number(part.totalCount));
    appendPart(
        frame.head, boundary, fieldDisposition("excerptNO"), QByteArray::number(part.number));
    appendPart(frame.head, boundary, fieldDisposition("md5"), part.md5.toLatin1());
    // The file part's header ends with the blank line; the CRLF that closes the block's bytes is
    // the start of the tail.
    frame.head += "--" + boundary + "\r\nContent-Disposition: " + fieldDisposition("file")
        + "; filename=\"" + multipartQuotedFileName(part.fileName) + "\"\r\n\r\n";
    frame.tail = "\r\n--" + boundary + "--\r\n";
    return frame;
}

BlockUploadBody blockUploadBody(const BlockPart &part, const QByteArray &bytes)
{
    const BlockUploadFrame frame = blockUploadFrame(part);
    BlockUploadBody result;
    result.contentType = frame.contentType;
    // Reserving the full size up front lets the three appends run without reallocating.
    result.body.reserve(frame.head.size() + bytes.size() + frame.tail.size());
    result.body += frame.head;
    result.body += bytes;
    result.body += frame.tail;
    return result;
}
