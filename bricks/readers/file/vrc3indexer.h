#pragma once

#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "bricks/readers/file/indexentry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include <cstdint>
#include <map>
#include <memory>
#include <span>

namespace vrc3 {
struct TVrc3Header;
}

// The archive index of a file reader: maps archive time to the chunks of the archive files the
// reader has seen, one entry per file. It is filled while a file is indexed (header, index and
// data blocks, each after its file offset), from the three cache files an earlier indexing left
// (".hdr", ".id3", ".evt"; indexcache.cpp), or from a quick scan of a file's first and last index
// blocks (a summary entry, replaced once the file is indexed). Times inside are u32 seconds; times
// handed out are u64 milliseconds; file offsets are u64. Used only from the owning reader's
// handlers; it holds no locks.
class cVrc3Indexer
{
public:
    cVrc3Indexer();
    virtual ~cVrc3Indexer();
    cVrc3Indexer(const cVrc3Indexer&) = delete;
    cVrc3Indexer& operator=(const cVrc3Indexer&) = delete;

    // A summary entry for a file: the quick scan follows. Always false.
    bool StartEntry(const QString& path);
    // The quick scan: the channel map of the file's first header block, then the times of its
    // first and last index blocks (each stores the entry).
    void ScanRawHeader(const vrc3::TVrc3Header& header);
    void AddRawFirstIndex(uint32_t time);
    void AddRawLastIndex(uint32_t time);

    // Blocks of the file being indexed, each after mRecordOffset was set to its file offset.
    void TakeHeader(const HDR_T& header);
    void TakeIndex(const IDX_T& index);
    // A data record's head and its record bytes (for a video record, the video head first).
    void TakeData(const DATA_T& head, std::span<const uint8_t> bytes);

    // Stores a copy, replacing an entry of the same file, else in start order.
    void AddEntry(const TIndexEntry& entry);

    bool IndexReady() const { return mReady && !mEntries.isEmpty(); }
    uint32_t EntryCount() const { return uint32_t(mEntries.size()); }
    uint64_t EntryStartMs(uint32_t i) const;
    uint64_t EntryEndMs(uint32_t i) const;
    // Zeros for an index out of range.
    void EntryChannels(uint32_t i, uint8_t out[32]) const;
    QString EntryFileName(uint32_t i) const;
    // The stored entry of a file indexed in full (not a summary), or null.
    const TIndexEntry* FullEntry(const QString& fileName) const;

    // Mode 1: the chunk holding t; mode 2: the chunk after it (forward) or before it (backward).
    bool FindChunk(uint64_t timeMs, uint32_t mode, bool forward, TVRC3ChunkInfo* out);
    // The latest header block before the chunk in its file; 0 when there is none.
    uint64_t HeaderOffsetBefore(uint32_t chunk, uint32_t entry) const;
    // The record window [offset, result) of the entry that holds offset; 0 (and offset 0) when none.
    uint64_t RecordWindow(uint32_t entry, uint64_t& offset) const;
    // The chunk's bytes: its index block up to the next header or index block.
    bool ChunkRange(uint32_t chunk, uint32_t entry, uint64_t* start, uint64_t* end) const;
    bool CollectEvents(QList<TEventItem>* out) const;
    // Fills the gist's head and its cells (room for min(req.cells, kMaxActivityCells) bytes).
    static constexpr int kMaxActivityCells = 1 << 20;
    bool FillActivity(const TVRC3ActivityRequest& req, TActivityGist* out, uint8_t* cells) const;

    // The cache files (indexcache.cpp). endBound closes the entry's last record window.
    bool LoadFromCache(const QString& path, uint64_t endBound);
    bool OpenCacheFiles();
    // False when nothing could be written; the entry is then stored in memory only.
    bool WriteCache();
    // Closes the pending chunk and works out the entry's times from its chunks as cache loading
    // does, for an entry kept in memory when its cache files could not be written.
    void FinishCurrentInMemory(uint64_t endBound);

    const TIndexEntry& Current() const { return mCurrent; }
    const QVector<TIndexEntry>& Entries() const { return mEntries; }
    QString HdrPath() const { return mHdrPath; }
    QString Id3Path() const { return mId3Path; }
    QString EvtPath() const { return mEvtPath; }

    // Set by the reader.
    QString mCacheDir; // cache folder (ending in "/"); empty: cache files beside the archive
    bool mReady = false;
    uint64_t mRecordOffset = 0;
    // Set by FindChunk: the file of a found entry known only from its quick scan.
    QString mPendingFile;

private:
    struct TCacheWriter;

    void AddEvent(const TIndexEvent& ev);
    // Begins the entry of an archive file: no cache writer left open, the cache folder rule
    // applied and the entry's cache file names made.
    void BeginEntry(const QString& path);
    void ApplyVideodataRule(const QString& path);
    void MakeCacheNames(const QString& path);
    void MaintainCache();
    void CloseCacheFiles();
    bool ReadId3File(std::span<const uint8_t> bytes);
    bool ReadEvtFile(std::span<const uint8_t> bytes);
    bool ReadHdrFile(std::span<const uint8_t> bytes);
    bool LoadCurrent(const QString& path, uint64_t endBound);
    bool MatchArchive(const QString& path, bool hdrKnown);
    // Closes the entry's last chunk, then leaves out the chunks whose times cannot be right.
    void ClosePendingChunk();
    void AppendPendingChunk();
    // Chunks of time 0 or all ones, and where times go back, the one of the two chunks that lies
    // out of line with its neighbours: a damaged chunk time costs its own chunk only.
    void DropChunksOutOfOrder();
    bool FindInEntry(int i, uint64_t t, uint32_t mode, bool forward, int& entry, int& chunk) const;

    // The levels of one channel per chunk of each entry, plus 1 (0: absent), made by the first
    // histogram of that channel and dropped when the entries change: the timeline asks for the
    // same few channels again and again, and a byte per chunk is quicker to walk than the chunks.
    static constexpr size_t kLevelChannels = 8; // channels kept at once
    const QVector<QByteArray>& LevelsOf(uint32_t channel) const;
    mutable std::map<uint32_t, QVector<QByteArray>> mLevels;
    // The chunk times of each entry whose chunks ascend in time (empty for any other entry), made
    // with the first histogram, for finding the chunks of a cell by binary search.
    const QVector<QVector<uint32_t>>& AscendingTimes() const;
    mutable QVector<QVector<uint32_t>> mTimes;
    void CoarseCells(const QVector<uint32_t>& times, const uint8_t* levels, int64_t from, int64_t to, int n,
                     uint8_t* cells, bool& found) const;

    QString mArchivePath;
    QString mHdrPath;
    QString mId3Path;
    QString mEvtPath;
    std::unique_ptr<TCacheWriter> mWriter; // the cache files of an indexing run, open for writing
    TIndexChunk mPendingChunk;
    bool mChunkPending = false;
    uint32_t mMinStart = 0x7FFFFFFF;
    uint32_t mMaxEnd = 0;
    TIndexEntry mCurrent;
    QVector<TIndexEntry> mEntries; // in start order, one per file
    QSet<QString> mEntryNames;     // the files of mEntries
};
