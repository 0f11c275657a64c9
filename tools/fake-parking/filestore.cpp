/*
 * Keeps files in memory by path under one lock, each with a time before which get() treats it as
 * missing.
 */
#include "tools/fake-parking/filestore.h"

void cParkingFileStore::put(const QString& path, const QByteArray& bytes, qint64 visibleAtMs)
{
    std::lock_guard lock(mMutex);
    // Replaces an earlier file together with its time.
    mFiles.insert(path, Entry{bytes, visibleAtMs});
}

std::optional<QByteArray> cParkingFileStore::get(const QString& path, qint64 nowMs) const
{
    std::lock_guard lock(mMutex);
    auto it = mFiles.constFind(path);
    if (it == mFiles.constEnd() || it->visibleAtMs > nowMs)
        return std::nullopt;
    return it->bytes;
}

bool cParkingFileStore::contains(const QString& path) const
{
    std::lock_guard lock(mMutex);
    // Also true for files not yet visible.
    return mFiles.contains(path);
}
