#pragma once

#include "bricks/readers/file/indexentry.h"

#include <QString>

#include <cstdint>
#include <optional>

// Index entries loaded from cache files in this process, by archive. The engine builds a source,
// and so a reader, per display channel of one folder, and a probe comes before a play: each would
// read every file's cache files again. A later reader takes the entry kept here instead, as long
// as the archive and its three cache files are the very files they were (device, inode, size,
// status change and modification times); anything else loads afresh.
namespace loadedentries {

// The entries outlive their readers: at most about a recorder disk's worth of files, and at most
// this many bytes of their lists; a single entry over a quarter of that is not kept.
inline constexpr qsizetype kMaxEntries = 8192;
inline constexpr int64_t kMaxBytes = 64ll << 20;

// What an entry was loaded from: the archive, the three cache files and the end bound.
struct TStamp
{
    struct TFile
    {
        bool present = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        bool operator==(const TFile&) const = default;
    };
    TFile archive, hdr, id3, evt;
    uint64_t endBound = 0;
    bool operator==(const TStamp&) const = default;
};

TStamp stampOf(const QString& archive, const QString& hdr, const QString& id3, const QString& evt,
               uint64_t endBound);

// The entry kept under the key (the archive and where its cache files lie) when it was loaded
// from files with this stamp.
std::optional<TIndexEntry> find(const QString& key, const TStamp& stamp);
// Keeps (or replaces) the entry under the key; the oldest go once many are kept.
void keep(const QString& key, const TStamp& stamp, const TIndexEntry& entry);
// About what an entry holds in memory.
int64_t bytesOf(const TIndexEntry& entry);
// Drops every entry (tests).
void clear();

} // namespace loadedentries
