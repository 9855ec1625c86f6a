/*
 * Writes bytes to a destination by first filling a randomly named ".part" file in a chosen folder,
 * then renaming it over the target, so the target holds either its old content or all of the new
 * bytes.
 */
#include "files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace vzdev {

QString tempName(const QString &dir, const QString &prefix)
{
    return QStringLiteral("%1/%2.%3.part")
        .arg(dir, prefix, QString::number(QRandomGenerator::global()->generate64(), 16));
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool writeAtomically(const QString &tmpDir, const QString &target, const QByteArray &bytes)
{
    const QString tmp = tempName(tmpDir, QFileInfo(target).fileName());
    QFile out(tmp);
    // A short write counts as a failure, and the partial temporary file is removed so no ".part"
    // file is left behind.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        out.remove();
        return false;
    }
    out.close();
    if (!renameOver(tmp, target)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace vzdev
