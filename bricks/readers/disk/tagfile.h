#pragma once

#include "bricks/readers/ext2/ext3file.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct TActivityGist;

// The tag file of a recording ("id3"): one 24-byte tag record per chunk of about 3 seconds of
// the data file, with the chunk's time, its byte offset in the data file and up to six
// per-channel activity values. Opening reads only the first and the last record (the recording's
// time range and the data header's size); Load reads the whole index. The optional coarse
// activity file ("30m", same records) answers activity requests until the index is loaded.
class CTagFile : public CExt3File
{
public:
    static constexpr uint32_t kRecordSize = 24;
    // Tag and activity files are read whole, up to this size (about three months of tags).
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

    // One chunk of the data file.
    struct TChunk
    {
        uint64_t time = 0;   // ms
        uint64_t length = 0; // bytes, up to the next chunk or the end of the data file
        uint64_t offset = 0; // in the data file
        uint32_t record = 0; // position in the index
    };

    // The activity values of one record.
    struct TActivity
    {
        uint64_t time = 0; // ms
        uint8_t pairCount = 0;
        std::array<uint8_t, 12> pairs{}; // {channel, value} x 6
    };

    CTagFile();

    // Binds the file and reads its first and last record. A file shorter than one record has no
    // time range and no tags (Count() is 0).
    bool Open(CExt3Volume* volume, uint32_t inode) override;
    // Reads the whole index. Records whose offset does not lie beyond the previous kept record's
    // are dropped, so chunk lengths never run backwards.
    virtual bool Load();
    virtual bool IsLoaded() const;

    uint64_t Start() const { return mStart; }
    uint64_t End() const { return mEnd; }
    // Tags in the loaded index; before loading, the whole records the file holds.
    uint32_t Count() const;
    uint32_t HeaderSize() const { return mHeaderSize; }

    void ClipEnd(uint64_t nextStart);
    // Where the first chunk begins (older data files: after their header block).
    void SetHeaderSize(uint32_t n);
    // The data file's size: chunks that would begin at or beyond it are dropped and the last one
    // ends there.
    void SetDataSize(uint64_t size);

    // The tag whose chunk holds t: the last tag at or before t while t lies before the end of the
    // recording; -1 before the first tag, at or after the end, or when the index is not loaded.
    int32_t FindTag(uint64_t t) const;
    // The tag after the one holding from (may equal Count()); else the tag holding to.
    int32_t FindPreviewTag(uint64_t from, uint64_t to) const;

    // 0 for a tag outside the index.
    uint64_t ChunkLength(int32_t i) const;
    uint64_t ChunkOffset(int32_t i) const;
    uint64_t ChunkTime(int32_t i) const;
    const std::vector<TChunk>& Chunks() const { return mIndex; }

    void SetActivityInode(uint32_t inode) { mActivityInode = inode; }
    uint32_t ActivityInode() const { return mActivityInode; }
    // Adds this recording's activity of the gist's channel to the gist's cells.
    void AddActivity(const TActivityGist& gist, std::span<uint8_t> cells);
    uint64_t ActivityInterval() const { return mActivityInterval; }
    int ActivitySource() const { return mActivitySource; }

private:
    bool ReadWhole(CExt3File& file, std::vector<uint8_t>& bytes);
    bool LoadActivityFile();
    void AddActivityCells(const TActivityGist& gist, std::span<uint8_t> cells) const;
    void RecomputeFirstLength();

    enum eActivitySource
    {
        kSourceNone = 0,
        kSourceActivityFile = 1,
        kSourceTags = 2
    };

    uint64_t mStart = 0;
    uint64_t mEnd = 0;
    uint64_t mActivityInterval = 0;
    uint32_t mHeaderSize = 0;
    std::vector<TChunk> mIndex;
    uint32_t mActivityInode = 0;
    std::vector<TActivity> mActivity;
    int mActivitySource = kSourceNone;
    uint64_t mDataSize = 0;
    bool mDataSizeKnown = false;
};
