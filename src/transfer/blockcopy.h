// Copies the bytes of one block file into the merged file at the block's
// position. The kernel copies them itself (copy_file_range) when both files
// allow it, so the merge costs no trip through this process's memory; where
// it does not (files on different file systems, an old kernel, a file
// system without support) the copier falls back to reads and writes through
// a buffer of its own, and stays with them for the rest of the merge.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class BlockCopier
{
public:
    enum Method { KernelCopy, BufferedCopy };

    explicit BlockCopier(Method method = KernelCopy);

    // Copies `length` bytes from the start of `source` to `target` at
    // `targetOffset`. False when the source ends before `length` bytes or a
    // read or write fails (errno tells which).
    bool copy(int source, int target, qint64 targetOffset, qint64 length);

    // How the next copy will go: KernelCopy until the kernel refused once.
    Method method() const { return m_method; }

private:
    bool copyBuffered(
        int source, int target, qint64 sourceOffset, qint64 targetOffset, qint64 length);

    Method m_method;
    QByteArray m_buffer; // allocated on the first buffered copy
};
