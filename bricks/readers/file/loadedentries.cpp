/*
 * Remembers loaded index entries for the whole process in a hash under one mutex, with a queue
 * beside it that tells which went in first. A caller asks find() with a stamp of the files and, on
 * a miss, hands what it loaded to keep(). Eviction follows the order of keeping, not of use, as
 * find() moves nothing in the queue.
 */
#include "bricks/readers/file/loadedentries.h"

#include <QFile>
#include <QHash>

#include <deque>
#include <mutex>

#include <sys/stat.h>

namespace loadedentries {

namespace {

} // namespace

// An estimate for the byte limit: lists count by length, not capacity, and a text counts as a flat
// 64 bytes.
int64_t bytesOf(const TIndexEntry& e)
{
    int64_t events = 0;
    for (const TIndexEvent& ev : e.events)
        events += int64_t(sizeof ev) + ev.texts.size() * 64;
    return int64_t(sizeof e) + e.chunks.size() * int64_t(sizeof(TIndexChunk)) +
           (e.headerOffsets.size() + e.recordOffsets.size()) * int64_t(sizeof(quint64)) + events;
}

namespace {

struct TKept
{
    TStamp stamp;
    TIndexEntry entry;
    uint64_t serial = 0; // when it was kept
    int64_t bytes = 0;
};

struct TStore
{
    std::mutex mutex;
    QHash<QString, TKept> entries;
    // Oldest first; an archive kept again leaves its earlier place behind, told by the serial.
    std::deque<std::pair<QString, uint64_t>> order;
    uint64_t serial = 0;
    int64_t bytes = 0; // of the kept entries
};

TStore& store()
{
    static TStore s;
    return s;
}

// A failed stat leaves the blank stamp, so a missing cache file matches as long as it stays
// missing.
TStamp::TFile fileStamp(const QString& path)
{
    TStamp::TFile f;
    struct stat st{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return f;
    f.present = true;
    f.device = uint64_t(st.st_dev);
    f.inode = uint64_t(st.st_ino);
    f.size = int64_t(st.st_size);
    f.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return f;
}

} // namespace

// Take the stamp before reading the files: a change during the load then makes the next find()
// miss.
TStamp stampOf(const QString& archive, const QString& hdr, const QString& id3, const QString& evt,
               uint64_t endBound)
{
    TStamp s;
    s.archive = fileStamp(archive);
    s.hdr = fileStamp(hdr);
    s.id3 = fileStamp(id3);
    s.evt = fileStamp(evt);
    s.endBound = endBound;
    return s;
}

std::optional<TIndexEntry> find(const QString& archive, const TStamp& stamp)
{
    if (!stamp.archive.present)
        return std::nullopt;
    TStore& s = store();
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.constFind(archive);
    if (it == s.entries.cend() || !(it->stamp == stamp))
        return std::nullopt;
    // Copied out while the lock is held, so a later eviction cannot touch the caller's entry.
    return it->entry;
}

void keep(const QString& archive, const TStamp& stamp, const TIndexEntry& entry)
{
    if (!stamp.archive.present)
        return;
    TStore& s = store();
    std::lock_guard lock(s.mutex);
    const int64_t bytes = bytesOf(entry);
    if (bytes > kMaxBytes / 4)
        return; // one archive of years of chunks: not worth holding on to
    // Without this a replaced entry would be counted twice.
    if (const auto old = s.entries.constFind(archive); old != s.entries.cend())
        s.bytes -= old->bytes;
    const uint64_t serial = ++s.serial;
    s.entries.insert(archive, {stamp, entry, serial, bytes});
    s.bytes += bytes;
    s.order.emplace_back(archive, serial);
    const auto current = [&s](const std::pair<QString, uint64_t>& place) {
        const auto it = s.entries.constFind(place.first);
        return it != s.entries.cend() && it->serial == place.second;
    };
    // A place whose serial no longer matches is popped without removing anything: its entry was
    // kept again and has a later place.
    while ((s.entries.size() > kMaxEntries || s.bytes > kMaxBytes) && !s.order.empty()) {
        if (current(s.order.front())) {
            s.bytes -= s.entries.constFind(s.order.front().first)->bytes;
            s.entries.remove(s.order.front().first);
        }
        s.order.pop_front();
    }
    // Replacing entries within the limits evicts nothing but still adds places, so past 16384 of
    // them the outdated ones are filtered out, order preserved.
    if (qsizetype(s.order.size()) > 2 * kMaxEntries) {
        std::deque<std::pair<QString, uint64_t>> live;
        for (const auto& place : s.order)
            if (current(place))
                live.push_back(place);
        s.order.swap(live);
    }
}

void clear()
{
    TStore& s = store();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
    s.order.clear();
    s.bytes = 0;
}

} // namespace loadedentries
