// The form-data body of one block post ("uploadEexcerpt"), shared by the
// transfer worker and the backup tool.
//
// The body is built in memory as one buffer rather than handed to Qt as a
// QHttpMultiPart device, which Qt forwards across threads in 16 KiB pieces;
// the bytes on the wire are the same form-data either way.
#pragma once

#include <QByteArray>
#include <QString>

struct BlockPart
{
    qint64 size = 0; // this block's bytes
    qint64 totalCount = 0; // blocks of the file
    qint64 number = 0; // from 1
    QString md5; // the whole file's MD5
    QString fileName; // the file's name, extension included
};

struct BlockUploadBody
{
    QByteArray contentType; // "multipart/form-data; boundary=..."
    QByteArray body;
};

// The five parts "excerptSize", "excerptTotalNum", "excerptNO", "md5" and
// "file" (the block's bytes, with the file name), in that order.
BlockUploadBody blockUploadBody(const BlockPart &part, const QByteArray &bytes);

// The same body as the bytes that go before the block's bytes and after
// them, for a caller that reads the block straight into its own buffer.
struct BlockUploadFrame
{
    QByteArray contentType;
    QByteArray head;
    QByteArray tail;
};
BlockUploadFrame blockUploadFrame(const BlockPart &part);

// The file name as it may stand between the quotes of a Content-Disposition
// header: '"', CR and LF are percent-escaped the way browsers do it, so a
// local name can neither end the quoted string nor start a new header.
QByteArray multipartQuotedFileName(const QString &name);
