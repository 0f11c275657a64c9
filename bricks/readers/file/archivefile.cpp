/*
 * Reads pieces of an archive at given offsets and adds each read to counters shared by the whole
 * process. The two forms of ReadAt meet in the raw one, which does the system calls and the
 * counting; the other first clips the request to the size noted by Open.
 */
#include "bricks/readers/file/archivefile.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace {

std::atomic<uint64_t> gReads{0};
std::atomic<uint64_t> gBytes{0};

} // namespace

bool cArchiveFile::Open(const QString& path)
{
    Close();
    mFile.setFileName(path);
    if (!mFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    mSize = uint64_t(mFile.size());
    return true;
}

void cArchiveFile::Close()
{
    if (mFile.isOpen())
        mFile.close();
    mSize = 0;
}

int64_t cArchiveFile::ReadAt(uint64_t offset, void* out, int64_t count)
{
    // The last test keeps offset plus count within the signed 64-bit range of file offsets.
    if (!mFile.isOpen() || count <= 0 || offset > uint64_t(INT64_MAX) - uint64_t(count))
        return 0;
    // Counts requests, not system calls: a read that needs several pieces below still adds one.
    gReads.fetch_add(1, std::memory_order_relaxed);
    // Positioned reads: one system call a piece, with no file position to move first.
    auto* bytes = static_cast<char*>(out);
    int64_t n = 0;
    while (n < count) {
        const ssize_t got =
            ::pread(mFile.handle(), bytes + n, size_t(count - n), off_t(offset + uint64_t(n)));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error ends the loop, but the bytes already read are still returned as
        // a short count.
        if (got <= 0)
            break;
        n += got;
    }
    if (n <= 0)
        return 0;
    gBytes.fetch_add(uint64_t(n), std::memory_order_relaxed);
    return n;
}

QByteArray cArchiveFile::ReadAt(uint64_t offset, int64_t count)
{
    if (offset >= mSize || count <= 0)
        return {};
    const int64_t want = int64_t(std::min<uint64_t>(uint64_t(count), mSize - offset));
    QByteArray bytes(qsizetype(want), Qt::Uninitialized);
    // Cuts off the uninitialized tail when fewer bytes arrived than asked for, as when the file
    // has shrunk since Open.
    bytes.resize(qsizetype(ReadAt(offset, bytes.data(), want)));
    return bytes;
}

uint64_t cArchiveFile::ReadCount()
{
    return gReads.load(std::memory_order_relaxed);
}

uint64_t cArchiveFile::BytesRead()
{
    return gBytes.load(std::memory_order_relaxed);
}
