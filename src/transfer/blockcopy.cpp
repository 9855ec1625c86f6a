#include "blockcopy.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 bufferSize = 1024 * 1024;

// Errors that say the kernel cannot copy between these two files at all, as
// opposed to a real failure of reading or writing them.
bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

} // namespace

BlockCopier::BlockCopier(Method method)
    : m_method(method)
{ }

bool BlockCopier::copy(int source, int target, qint64 targetOffset, qint64 length)
{
    loff_t in = 0;
    loff_t out = targetOffset;
    while (m_method == KernelCopy && in < length) {
        const ssize_t done = ::copy_file_range(source, &in, target, &out, size_t(length - in), 0);
        if (done > 0)
            continue; // the offsets have moved on
        if (done == 0) {
            errno = 0; // the source is shorter than the block
            return false;
        }
        if (errno == EINTR)
            continue;
        if (!kernelCopyUnsupported(errno))
            return false;
        // Refused outright: nothing partial is left that a plain copy of the
        // rest would not overwrite.
        m_method = BufferedCopy;
    }
    if (in == length)
        return true;
    return copyBuffered(source, target, in, out, length - in);
}

bool BlockCopier::copyBuffered(
    int source, int target, qint64 sourceOffset, qint64 targetOffset, qint64 length)
{
    if (m_buffer.isEmpty())
        m_buffer.resize(int(bufferSize));
    char *buffer = m_buffer.data();
    qint64 copied = 0;
    while (copied < length) {
        const ssize_t got = ::pread(source, buffer, size_t(qMin(length - copied, bufferSize)),
            off_t(sourceOffset + copied));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = 0;
            return false;
        }
        qint64 written = 0;
        while (written < got) {
            const ssize_t put = ::pwrite(target, buffer + written, size_t(got - written),
                off_t(targetOffset + copied + written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            written += put;
        }
        copied += got;
    }
    return true;
}
