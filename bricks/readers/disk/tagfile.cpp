/*
 * Reads fixed-size tag records into an index that maps times to byte ranges of the data file, and
 * into activity values that are laid over a caller's time cells. Open takes the time range and
 * header size from the first and last record alone; Load then builds the index, on which the
 * lookups depend. A data size given before Load is kept and applied by it. Activity requests use
 * the separate activity file if one is set and readable, and otherwise load the tags.
 */
#include "bricks/readers/disk/tagfile.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/catalogue/notifications.h"
#include "bricks/readers/file/id3codec.h"

#include <algorithm>

namespace {

CTagFile::TActivity activityOf(const TIndexChunk& tag)
{
    CTagFile::TActivity a;
    a.time = uint64_t(tag.time) * 1000;
    a.pairCount = uint8_t(tag.usedPairs());
    for (int i = 0; i < TIndexChunk::kMaxPairs; ++i) {
        a.pairs[size_t(2 * i)] = tag.pairs[size_t(i)].channel;
        a.pairs[size_t(2 * i + 1)] = tag.pairs[size_t(i)].level;
    }
    return a;
}

// The first pair with the channel wins. A channel without a pair gives 0, the same as a recorded
// value of 0.
uint8_t valueOf(const CTagFile::TActivity& a, uint32_t channel)
{
    for (int i = 0; i < a.pairCount; ++i)
        if (a.pairs[size_t(2 * i)] == channel)
            return a.pairs[size_t(2 * i + 1)];
    return 0;
}

// The records of a tag or activity file held whole in memory.
std::vector<TIndexChunk> decodeRecords(const std::vector<uint8_t>& bytes)
{
    std::vector<TIndexChunk> records;
    records.reserve(bytes.size() / CTagFile::kRecordSize);
    cByteReader r(bytes);
    TIndexChunk tag;
    // Decoding stops at the first record that cannot be read; those before it are kept.
    while (r.remaining() >= CTagFile::kRecordSize && id3codec::readRecord(r, tag))
        records.push_back(tag);
    return records;
}

} // namespace

CTagFile::CTagFile() = default;

bool CTagFile::Open(CExt3Volume* volume, uint32_t inode)
{
    mStart = mEnd = 0;
    mHeaderSize = 0;
    mIndex.clear();
    const bool opened = CExt3File::Open(volume, inode);
    if (!opened || Size() < kRecordSize || !Rewind())
        return opened;
    uint8_t first[kRecordSize];
    uint8_t last[kRecordSize];
    // The seek goes to the last whole record: with 100 bytes, 100 / 24 * 24 - 24 gives 72, so 4
    // stray bytes at the end are left out.
    if (!Read(first) || !Seek(Size() / kRecordSize * kRecordSize - kRecordSize) || !Read(last))
        return false;
    TIndexChunk a, b;
    cByteReader ra(first), rb(last);
    id3codec::readRecord(ra, a);
    id3codec::readRecord(rb, b);
    mStart = uint64_t(a.time) * 1000;
    mHeaderSize = a.offsetLow;
    // The last record tells only when its chunk begins, so three seconds are added for the chunk
    // itself: a last time of 100 s gives an end of 103000 ms.
    mEnd = (uint64_t(b.time) + 3) * 1000;
    return Rewind();
}

uint32_t CTagFile::Count() const
{
    if (IsLoaded())
        return uint32_t(mIndex.size());
    return uint32_t(std::min<uint64_t>(Size() / kRecordSize, UINT32_MAX));
}

bool CTagFile::IsLoaded() const
{
    // An index that came out empty counts as not loaded, so a later Load reads the file again.
    return IsReady() && !mIndex.empty();
}

bool CTagFile::ReadWhole(CExt3File& file, std::vector<uint8_t>& bytes)
{
    // Rounding down after the cap keeps a record from being cut in two, and keeps the read within
    // the file, since a read past the end transfers nothing.
    const uint64_t size = std::min(file.Size(), kMaxFileBytes) / kRecordSize * kRecordSize;
    bytes.assign(size_t(size), 0);
    return file.Rewind() && file.Read(bytes) && file.Rewind();
}

bool CTagFile::Load()
{
    if (IsLoaded())
        return true;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(*this, bytes))
        return false;
    const std::vector<TIndexChunk> records = decodeRecords(bytes);
    mIndex.clear();
    mActivity.clear();
    mActivity.reserve(records.size());
    for (const TIndexChunk& tag : records) {
        mActivity.push_back(activityOf(tag));
        const uint64_t offset = tag.offset();
        // Offsets 100, 500, 400, 900 keep three chunks: 400 is dropped, and the lengths become
        // 400, 400 and, until the data size is known, 0. The dropped record's activity has already
        // been kept.
        if (!mIndex.empty() && offset <= mIndex.back().offset)
            continue;
        if (!mIndex.empty())
            mIndex.back().length = offset - mIndex.back().offset;
        mIndex.push_back({uint64_t(tag.time) * 1000, 0, offset, uint32_t(mIndex.size())});
    }
    if (mDataSizeKnown)
        SetDataSize(mDataSize);
    mActivityInterval = vrc3::kChunkMs;
    mActivitySource = kSourceTags;
    // SetDataSize may have dropped every chunk, so this can be false although the file was read.
    return !mIndex.empty();
}

void CTagFile::ClipEnd(uint64_t nextStart)
{
    // The end moves to one millisecond before the next start: an end of 6000 with a next start of
    // 5000 becomes 4999. A next start of 0 gives 0 rather than wrapping round.
    if (nextStart <= mEnd)
        mEnd = nextStart > 0 ? nextStart - 1 : 0;
}

void CTagFile::SetHeaderSize(uint32_t n)
{
    mHeaderSize = n;
    if (mIndex.empty())
        return;
    // Only a loaded index is changed here; the second chunk stays where it is, so the first one's
    // length has to be worked out again.
    mIndex.front().offset = n;
    RecomputeFirstLength();
}

// The first chunk ends where the second begins, or at the end of the data file.
void CTagFile::RecomputeFirstLength()
{
    TChunk& first = mIndex.front();
    const uint64_t end = mIndex.size() > 1 ? mIndex[1].offset : mDataSize;
    first.length = end > first.offset ? end - first.offset : 0;
}

void CTagFile::SetDataSize(uint64_t size)
{
    mDataSize = size;
    mDataSizeKnown = true;
    // Load keeps offsets strictly rising, so dropping from the back is enough. With size 1000 and
    // offsets 100, 600, 1200, the third chunk goes and the second gets length 400.
    while (!mIndex.empty() && mIndex.back().offset >= size)
        mIndex.pop_back();
    if (mIndex.empty())
        return;
    mIndex.back().length = size - mIndex.back().offset;
    if (mIndex.front().length > size - mIndex.front().offset)
        RecomputeFirstLength();
}

int32_t CTagFile::FindTag(uint64_t t) const
{
    if (mIndex.empty())
        return -1;
    // The first element not before t; written out so that an index out of time order (a recorder
    // clock set back) still gives an answer in range.
    size_t lo = 0, hi = mIndex.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (mIndex[mid].time < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    // No tag at or after t (t past the last tag's time): no tag.
    if (lo == mIndex.size())
        return -1;
    if (mIndex[lo].time == t)
        return int32_t(lo);
    // With tags at 1000, 4000 and 7000, t = 5000 stops at position 2 and gives 1, while t = 500
    // stops at 0 and gives -1.
    return int32_t(lo) - 1;
}

int32_t CTagFile::FindPreviewTag(uint64_t from, uint64_t to) const
{
    const int32_t r = FindTag(from);
    return r != -1 ? r + 1 : FindTag(to);
}

uint64_t CTagFile::ChunkLength(int32_t i) const
{
    return i >= 0 && size_t(i) < mIndex.size() ? mIndex[size_t(i)].length : 0;
}

uint64_t CTagFile::ChunkOffset(int32_t i) const
{
    return i >= 0 && size_t(i) < mIndex.size() ? mIndex[size_t(i)].offset : 0;
}

uint64_t CTagFile::ChunkTime(int32_t i) const
{
    return i >= 0 && size_t(i) < mIndex.size() ? mIndex[size_t(i)].time : 0;
}

bool CTagFile::LoadActivityFile()
{
    CExt3File file;
    if (!file.Open(Volume(), mActivityInode))
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(file, bytes))
        return false;
    const std::vector<TIndexChunk> records = decodeRecords(bytes);
    mActivity.clear();
    mActivity.reserve(records.size());
    for (const TIndexChunk& tag : records)
        mActivity.push_back(activityOf(tag));
    mActivityInterval = vrc3::kChunkMs;
    // The spacing of the first two records stands for the whole file; with fewer records, or times
    // that do not rise, the chunk length is used.
    if (mActivity.size() >= 2 && mActivity[1].time > mActivity[0].time)
        mActivityInterval = mActivity[1].time - mActivity[0].time;
    return true;
}

void CTagFile::AddActivity(const TActivityGist& gist, std::span<uint8_t> cells)
{
    // The source is chosen once. Load sets it itself, so after a failed read it stays at none and
    // the next request tries again.
    if (mActivitySource == kSourceNone) {
        if (mActivityInode != 0 && LoadActivityFile())
            mActivitySource = kSourceActivityFile;
        else
            Load();
    }
    AddActivityCells(gist, cells);
}

void CTagFile::AddActivityCells(const TActivityGist& gist, std::span<uint8_t> cells) const
{
    const int64_t n = int64_t(std::min<size_t>(cells.size(), gist.count));
    if (n <= 0 || gist.to <= gist.from)
        return;
    const int64_t cell = int64_t(gist.to - gist.from) / n;
    // More cells than milliseconds would give a width of 0 and a division by zero below.
    if (cell <= 0)
        return;
    const bool fine = uint64_t(cell) < mActivityInterval;
    for (const TActivity& a : mActivity) {
        if (a.time < gist.from || a.time >= gist.to)
            continue;
        const int64_t idx = int64_t(a.time - gist.from) / cell;
        // The width is rounded down: 10000 ms over 3 cells gives 3333, so a record 9999 ms in
        // would land in cell 3 and is left out.
        if (idx < 0 || idx >= n)
            continue;
        const uint8_t v = valueOf(a, gist.channel);
        uint8_t& c = cells[size_t(idx)];
        // Cells narrower than the record spacing take the value as it is; wider ones gather
        // several records and keep the highest, including what the cell held before.
        c = fine ? v : std::max(c, v);
    }
}
