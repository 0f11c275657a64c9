/*
 * Builds a time index of archive files and answers lookups over it: which chunk holds a time,
 * where its bytes lie, what events and activity there are. TakeIndex() opens a pending chunk,
 * TakeData() adds to it, and the next TakeIndex() or ClosePendingChunk() appends it to the current
 * entry; the raw calls record just a first and a last chunk and mark the entry summaryOnly.
 * AddEntry() puts an entry into a list sorted by start, and the lookups use positions in that list
 * as entry numbers. An insert shifts these positions, so it also empties the caches that
 * FillActivity() reads.
 */
#include "bricks/readers/file/vrc3indexer.h"

#include "bricks/messages/container/headerblock.h"

#include "platform/gantry/debuglog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>
#include <cstring>

namespace {

constexpr uint64_t ms(uint32_t seconds)
{
    // Widened before the product: 32-bit seconds times 1000 would overflow 32 bits.
    return uint64_t(seconds) * 1000;
}

// Channels whose texts are events.
bool isEventChannel(uint8_t channel)
{
    switch (channel) {
    case 128:
    case 129:
    case 130:
    case 131:
    case 144:
    case 145:
    case 250:
    case 254:
    case 255:
        return true;
    }
    return false;
}

// distance x n / span, truncated toward zero, for many distances over one span: a floating-point
// estimate set right with integer products, which is far cheaper than a division per chunk. n is
// at most 2^20, so distances below 2^42 ms (some 139 years) keep every product in 64 bits.
class cCellScale
{
public:
    // The span must be above 0; FillActivity() turns empty and reversed ranges away before it
    // builds a scale.
    cCellScale(int n, int64_t span) : mN(n), mSpan(span), mInverse(1.0 / double(span)) {}

    int64_t operator()(int64_t distance) const
    {
        // 2^42 times 2^20 is 2^62, which still fits; longer distances take the 128-bit division.
        constexpr int64_t kPlain = int64_t(1) << 42;
        if (distance >= kPlain || distance <= -kPlain)
            return int64_t(static_cast<__int128>(distance) * mN / mSpan);
        // Neighbouring chunks mostly fall into the cell of the one before.
        if (distance >= mLow && distance < mHigh)
            return mCell;
        const int64_t num = (distance < 0 ? -distance : distance) * mN;
        int64_t q = int64_t(double(num) * mInverse);
        // The estimate can be off either way through rounding; these two loops leave the q with q
        // x span <= num < (q + 1) x span.
        while (q > 0 && q * mSpan > num)
            --q;
        while ((q + 1) * mSpan <= num)
            ++q;
        // Returned without being remembered: truncation toward zero mirrors the cell's limits
        // below 0, so the range worked out below would not fit.
        if (distance < 0)
            return -q;
        mCell = q;
        // Both limits are rounded up to the first whole distance of a cell. With n = 3 and span =
        // 10000, distance 4000 gives q = 1 and the range [3334, 6667): 3333 x 3 = 9999 is still
        // cell 0, 6667 x 3 = 20001 is already cell 2.
        mLow = (q * mSpan + mN - 1) / mN;
        mHigh = ((q + 1) * mSpan + mN - 1) / mN;
        return q;
    }

private:
    int64_t mN;
    int64_t mSpan;
    double mInverse;
    // The distances [mLow, mHigh) of the cell found last.
    mutable int64_t mLow = 1;
    // Starts below mLow, an empty range, so the first call cannot hit. The call operator is const
    // yet writes these fields, so one scale must not be shared between threads.
    mutable int64_t mHigh = 0;
    mutable int64_t mCell = 0;
};

} // namespace

// The entry counts as a summary until TakeIndex() sees an index block and clears the mark.
bool cVrc3Indexer::StartEntry(const QString& path)
{
    BeginEntry(path);
    mCurrent.summaryOnly = true;
    return false;
}

// Marks channels only; unlike TakeHeader() it records no offsets, so HeaderOffsetBefore() gains
// nothing from a raw header.
void cVrc3Indexer::ScanRawHeader(const vrc3::TVrc3Header& header)
{
    for (const vrc3::TVrc3Descriptor& d : header.descriptors)
        if (d.type != 0)
            mCurrent.setChannel(d.channel);
}

// The chunk carries a time and no offset. Calling this and then AddRawLastIndex() for one file
// still leaves one entry, as AddEntry() replaces by file name.
void cVrc3Indexer::AddRawFirstIndex(uint32_t time)
{
    mCurrent.summaryOnly = true;
    TIndexChunk chunk;
    chunk.time = time;
    mCurrent.chunks.prepend(chunk);
    mCurrent.start = std::min(mCurrent.start, time);
    mCurrent.end = std::max(mCurrent.end, time);
    AddEntry(mCurrent);
}

void cVrc3Indexer::AddRawLastIndex(uint32_t time)
{
    mCurrent.summaryOnly = true;
    TIndexChunk chunk;
    chunk.time = time;
    mCurrent.chunks.append(chunk);
    mCurrent.start = std::min(mCurrent.start, time);
    mCurrent.end = std::max(mCurrent.end, time);
    mCurrent.lastChunk = time;
    AddEntry(mCurrent);
}

// The offset goes into both lists: headerOffsets lets a chunk find the header before it,
// recordOffsets lets a header end the chunk in front of it.
void cVrc3Indexer::TakeHeader(const HDR_T& header)
{
    mCurrent.headerOffsets.append(mRecordOffset);
    mCurrent.recordOffsets.append(mRecordOffset);
    for (const STREAM_T& s : header.streams)
        if (s.type != 0)
            mCurrent.setChannel(s.channel);
}

// Start and end widen here, when the chunk is complete, and the flag makes a second call do
// nothing.
void cVrc3Indexer::AppendPendingChunk()
{
    if (!mChunkPending)
        return;
    mCurrent.chunks.append(mPendingChunk);
    mCurrent.start = std::min(mCurrent.start, mPendingChunk.time);
    mCurrent.end = std::max(mCurrent.end, mPendingChunk.time);
    mChunkPending = false;
}

// Call this once the last record is taken, or the last chunk stays out of the entry. The order
// check comes after the append so that it sees that chunk too.
void cVrc3Indexer::ClosePendingChunk()
{
    AppendPendingChunk();
    DropChunksOutOfOrder();
}

// Removes chunks with a time of 0 or 0xFFFFFFFF and settles each step back in time by dropping one
// of the two chunks involved. For times 100, 103, 900, 106, 109 the forward steps are 3, 797 and
// 3, the median 3. At 106 the time goes back: between 103 and 109, 106 costs 0, while 900 costs
// 794 plus the out-of-order penalty, so 900 goes.
void cVrc3Indexer::DropChunksOutOfOrder()
{
    QVector<TIndexChunk>& chunks = mCurrent.chunks;
    const auto absurd = [](uint32_t t) { return t == 0 || t == 0xFFFFFFFF; };
    // The usual distance of one chunk from the next: the (lower) median of the steps forward.
    std::vector<uint32_t> steps;
    for (qsizetype k = 1; k < chunks.size(); ++k)
        if (!absurd(chunks[k - 1].time) && !absurd(chunks[k].time) && chunks[k].time > chunks[k - 1].time)
            steps.push_back(chunks[k].time - chunks[k - 1].time);
    const size_t middle = steps.empty() ? 0 : (steps.size() - 1) / 2;
    // The median and not the mean, so one damaged time with its huge step does not shift the usual
    // distance. With no steps the middle is 0 and begin equals end, which nth_element accepts; 3
    // seconds is then assumed.
    std::nth_element(steps.begin(), steps.begin() + qsizetype(middle), steps.end());
    const int64_t step = steps.empty() ? 3 : steps[middle];

    // Where a time goes back, one of the two chunks is wrong: the one kept is the one that lies
    // between its neighbours at the usual distance (a chunk whose time was damaged lies far from it).
    QVector<TIndexChunk> kept;
    QVector<TIndexChunk> dropped;
    const auto misfit = [&](const TIndexChunk* before, const TIndexChunk& c, const TIndexChunk* after) {
        // A quarter of the maximum, so that the penalties of both neighbours can be added without
        // overflow.
        constexpr int64_t kOutOfOrder = std::numeric_limits<int64_t>::max() / 4;
        int64_t cost = 0;
        if (before)
            cost += c.time < before->time ? kOutOfOrder : std::abs(int64_t(c.time) - before->time - step);
        if (after)
            cost += after->time < c.time ? kOutOfOrder : std::abs(int64_t(after->time) - c.time - step);
        return cost;
    };
    for (qsizetype k = 0; k < chunks.size(); ++k) {
        const TIndexChunk& c = chunks[k];
        if (absurd(c.time)) {
            dropped.append(c);
            continue;
        }
        // Equal times count as in order, so several chunks within one second stay.
        if (kept.isEmpty() || c.time >= kept.back().time) {
            kept.append(c);
            continue;
        }
        const TIndexChunk* after = nullptr;
        // The next chunk in file order with a usable time; it may itself be wrong and is judged in
        // its own turn.
        for (qsizetype j = k + 1; j < chunks.size() && !after; ++j)
            if (!absurd(chunks[j].time))
                after = &chunks[j];
        const TIndexChunk* before = kept.size() >= 2 ? &kept[kept.size() - 2] : nullptr;
        // On a tie the chunk already kept stays.
        if (misfit(before, c, after) < misfit(before, kept.back(), after)) {
            dropped.append(kept.back());
            kept.back() = c;
        } else {
            dropped.append(c);
        }
    }
    if (dropped.isEmpty())
        return;
    for (const TIndexChunk& d : dropped) {
        cDebugLog::Write_to_log(
            QStringLiteral("cVrc3Indexer: '%1': the chunk at offset %2 is left out, its time %3 is out of order")
                .arg(mCurrent.fileName)
                .arg(d.offset())
                .arg(d.time));
        // An event group knows its chunk by time and low offset only, so the groups of a dropped
        // chunk must go with it.
        mCurrent.events.removeIf(
            [&](const TIndexEvent& e) { return e.time == d.time && e.offset == d.offsetLow; });
    }
    chunks = kept;
    // Start and end were widened by the dropped times too, so they are worked out afresh. If no
    // chunk is left, start stays above end and no time falls within the entry.
    mCurrent.start = 0xFFFFFFFF;
    mCurrent.end = 0;
    for (const TIndexChunk& c : chunks) {
        mCurrent.start = std::min(mCurrent.start, c.time);
        mCurrent.end = std::max(mCurrent.end, c.time);
    }
}

// The chunk opened here stays out of the chunk list until the next index block or
// ClosePendingChunk(), because data blocks still add activity to it.
void cVrc3Indexer::TakeIndex(const IDX_T& index)
{
    mCurrent.summaryOnly = false;
    if (mChunkPending) {
        AppendPendingChunk();
    } else {
        // With no chunk pending, this index block begins the entry's time range, replacing
        // whatever start and end were set before.
        mCurrent.start = index.time;
        mCurrent.end = index.time;
    }
    mPendingChunk = TIndexChunk{};
    mChunkPending = true;
    mCurrent.recordOffsets.append(mRecordOffset);
    mPendingChunk.setOffset(mRecordOffset);
    mPendingChunk.time = index.time;
    mPendingChunk.flags = index.count != 0 ? TIndexChunk::kListsItems : 0;
}

// Works on the chunk opened by the last TakeIndex(), whose time and offset also label the events.
void cVrc3Indexer::TakeData(const DATA_T& head, std::span<const uint8_t> bytes)
{
    // The low five bits hold the activity; doubled, 31 becomes 62, the top of the level range. A
    // value of 0 adds no pair, so the channel then reads as absent rather than as level 0.
    if (head.flags & 31)
        mPendingChunk.addActivity(head.channel, uint8_t((head.flags & 31) * 2));
    if (!isEventChannel(head.channel))
        return;
    // The length in the record may exceed the bytes at hand, so the shorter of the two counts; the
    // text then ends at the first NUL, or at the end of the payload if there is none.
    const auto payload = bytes.first(std::min<size_t>(head.length, bytes.size()));
    const void* nul = std::memchr(payload.data(), 0, payload.size());
    const size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - payload.data()) : payload.size();
    TIndexEvent ev;
    ev.time = mPendingChunk.time;
    ev.offset = mPendingChunk.offsetLow;
    ev.count = 1;
    ev.texts.append(
        {head.channel, QByteArray(reinterpret_cast<const char*>(payload.data()), qsizetype(len))});
    AddEvent(ev);
}

// Texts of one chunk share a group, found by time and offset.
void cVrc3Indexer::AddEvent(const TIndexEvent& ev)
{
    for (TIndexEvent& e : mCurrent.events) {
        // The count is one byte: a full group lets a new group of the same chunk begin.
        if (e.time == ev.time && e.offset == ev.offset && e.count < 255) {
            e.texts.append(ev.texts);
            e.count = uint8_t(e.count + ev.texts.size());
            return;
        }
    }
    mCurrent.events.append(ev);
}

// Adds the entry, or replaces the one with the same file name. Entry numbers handed out earlier,
// chunk positions included, may mean another entry afterwards.
void cVrc3Indexer::AddEntry(const TIndexEntry& entry)
{
    mLevels.clear();
    mTimes.clear();
    // Taken before the removal below, so replacing a lone entry still widens the old limits
    // instead of starting new ones.
    const bool first = mEntries.isEmpty();
    // The entry of the same file goes wherever it stands: its start may have moved. Only a file
    // already in the index is looked for, so a folder of many files with equal starts costs no
    // name comparisons.
    if (mEntryNames.contains(entry.fileName)) {
        for (qsizetype i = 0; i < mEntries.size(); ++i)
            if (mEntries[i].fileName == entry.fileName) {
                mEntries.remove(i);
                break;
            }
    } else {
        mEntryNames.insert(entry.fileName);
    }
    // In start order; after the entries of an equal start.
    const auto at = std::upper_bound(mEntries.begin(), mEntries.end(), entry.start,
                                     [](uint32_t start, const TIndexEntry& e) { return start < e.start; });
    mEntries.insert(at, entry);
    mMinStart = first ? entry.start : std::min(mMinStart, entry.start);
    mMaxEnd = first ? entry.end : std::max(mMaxEnd, entry.end);
}

uint64_t cVrc3Indexer::EntryStartMs(uint32_t i) const
{
    return i < EntryCount() ? ms(mEntries[i].start) : 0;
}

uint64_t cVrc3Indexer::EntryEndMs(uint32_t i) const
{
    return i < EntryCount() ? ms(mEntries[i].end) : 0;
}

void cVrc3Indexer::EntryChannels(uint32_t i, uint8_t out[32]) const
{
    // Writes 32 bytes in either case, so an entry number out of range reads as no channels.
    if (i < EntryCount())
        std::memcpy(out, mEntries[i].channels.data(), 32);
    else
        std::memset(out, 0, 32);
}

QString cVrc3Indexer::EntryFileName(uint32_t i) const
{
    return i < EntryCount() ? mEntries[i].fileName : QString();
}

// The pointer goes into the entry list and holds only until that list changes.
const TIndexEntry* cVrc3Indexer::FullEntry(const QString& fileName) const
{
    for (const TIndexEntry& e : mEntries)
        if (e.fileName == fileName && !e.summaryOnly && !e.chunks.isEmpty())
            return &e;
    return nullptr;
}

// The walk over the chunks of the containing entry i. Sets entry and chunk (chunk may come out
// below 0, meaning the last chunk of the entry before); false when no chunk matched.
bool cVrc3Indexer::FindInEntry(int i, uint64_t t, uint32_t mode, bool forward, int& entry, int& chunk) const
{
    const QVector<TIndexChunk>& chunks = mEntries[i].chunks;
    const int n = int(chunks.size());
    for (int k = 0; k < n; ++k) {
        // For k = 0 both times are the same, so inside is false and a match starts with the second
        // chunk.
        const uint64_t prev = ms(chunks[k == 0 ? 0 : k - 1].time);
        const uint64_t cur = ms(chunks[k].time);
        const bool inside = prev <= t && t < cur;
        const bool atOrAfterLast = k == n - 1 && cur <= t;
        entry = i;
        // With chunks at 10, 20 and 30 s and t = 25000, the match comes at k = 2: containing gives
        // chunk 1, forward chunk 2, backward chunk 0. At t = 15000 backward gives -1, which sends
        // FindChunk() to the entry before.
        if (mode == TCmdRequestChunk::kContaining) {
            if (inside) {
                chunk = k - 1;
                return true;
            }
            if (atOrAfterLast) {
                chunk = k;
                return true;
            }
        } else if (forward) {
            // At or after the last chunk there is no next one here; the walk ends in false and
            // FindChunk() goes on to the next entry.
            if (inside) {
                chunk = k;
                return true;
            }
        } else {
            if (inside) {
                chunk = k - 2;
                return true;
            }
            if (atOrAfterLast) {
                chunk = k - 1;
                return true;
            }
        }
    }
    return false;
}

// Two cases: t lies within an entry, whose chunks are then walked, or in a gap between entries,
// where the nearest entry in the wanted direction supplies its first or last chunk. out must not
// be null; it holds kNoChunk and 0 when nothing is found.
bool cVrc3Indexer::FindChunk(uint64_t t, uint32_t mode, bool forward, TVRC3ChunkInfo* out)
{
    out->position = kNoChunk;
    out->time = 0;
    const int count = int(mEntries.size());
    int entry = -1;
    int chunk = -1;

    int containing = -1;
    // Searched from the back, so where entries overlap the one later in the list wins.
    for (int i = count - 1; i >= 0; --i) {
        if (ms(mEntries[i].start) <= t && t <= ms(mEntries[i].end)) {
            containing = i;
            break;
        }
    }
    if (containing >= 0) {
        if (FindInEntry(containing, t, mode, forward, entry, chunk)) {
            if (chunk < 0) { // before chunk 0: the last chunk of the entry before
                entry = containing - 1;
                chunk = entry >= 0 ? int(mEntries[entry].chunks.size()) - 1 : -1;
            }
        } else if (mode != TCmdRequestChunk::kContaining && forward && containing + 1 < count) {
            entry = containing + 1;
            chunk = 0;
        } else {
            // FindInEntry() sets entry even when it fails, so it has to be reset.
            entry = -1;
        }
    } else if (t >= ms(mMinStart) && t <= ms(mMaxEnd)) {
        // In a gap, containing acts like forward: the first entry starting at or after t is taken.
        if (mode == TCmdRequestChunk::kContaining || forward) {
            for (int i = 0; i < count; ++i) {
                if (t <= ms(mEntries[i].start)) {
                    entry = i;
                    chunk = 0;
                    break;
                }
            }
        } else {
            for (int i = count - 1; i >= 0; --i) {
                if (ms(mEntries[i].end) <= t) {
                    entry = i;
                    chunk = int(mEntries[i].chunks.size()) - 1;
                    break;
                }
            }
        }
    }

    // Also catches an entry without chunks, for which the last chunk came out as -1 and chunk 0
    // lies past the end.
    if (entry < 0 || chunk < 0 || chunk >= mEntries[entry].chunks.size())
        return false;
    const TIndexEntry& e = mEntries[entry];
    out->position = chunkPosition(uint32_t(entry), uint32_t(chunk));
    out->time = ms(e.chunks[chunk].time);
    // A summary knows only single chunks of its file, so the name is noted in mPendingFile; a
    // lookup that finds nothing leaves the earlier name standing.
    if (e.summaryOnly)
        mPendingFile = e.fileName;
    else
        mPendingFile.clear();
    return true;
}

// Searched from the end for the nearest header strictly before the chunk. The result is 0 both for
// a header at the start of the file and when there is none.
uint64_t cVrc3Indexer::HeaderOffsetBefore(uint32_t chunk, uint32_t entry) const
{
    if ((chunk == 0xFFFFFFFFu && entry == 0xFFFFFFFFu) || entry >= EntryCount())
        return 0;
    const TIndexEntry& e = mEntries[entry];
    if (chunk >= uint32_t(e.chunks.size()))
        return 0;
    const uint64_t offset = e.chunks[chunk].offset();
    for (qsizetype i = e.headerOffsets.size() - 1; i >= 0; --i)
        if (e.headerOffsets[i] < offset)
            return e.headerOffsets[i];
    return 0;
}

// Takes a file offset and turns it into the start of the record holding it; the return value is
// where the next record begins. With records at 0, 100 and 500, offset 150 becomes 100 and 500 is
// returned. An offset at or past the last record has no next one, and both come out as 0.
uint64_t cVrc3Indexer::RecordWindow(uint32_t entry, uint64_t& offset) const
{
    if (entry >= EntryCount() || mEntries[entry].recordOffsets.size() < 2) {
        offset = 0;
        return 0;
    }
    // The offsets ascend, so the first window holding the offset ends at the first greater offset.
    const QVector<quint64>& ro = mEntries[entry].recordOffsets;
    const auto next = std::upper_bound(ro.begin(), ro.end(), offset);
    if (next == ro.begin() || next == ro.end()) {
        offset = 0;
        return 0;
    }
    offset = *(next - 1);
    return *next;
}

// True means that the chunk exists; its range still comes out as 0 to 0 when RecordWindow() finds
// no record after it.
bool cVrc3Indexer::ChunkRange(uint32_t chunk, uint32_t entry, uint64_t* start, uint64_t* end) const
{
    if (!end || entry >= EntryCount() || chunk >= uint32_t(mEntries[entry].chunks.size()))
        return false;
    uint64_t offset = mEntries[entry].chunks[chunk].offset();
    *end = RecordWindow(entry, offset);
    if (start)
        *start = offset;
    return true;
}

// Texts come out in entry order, then in the order they were added. With an empty index the list
// is left as it was.
bool cVrc3Indexer::CollectEvents(QList<TEventItem>* out) const
{
    if (!out || mEntries.isEmpty())
        return false;
    out->clear();
    for (const TIndexEntry& e : mEntries)
        for (const TIndexEvent& ev : e.events)
            for (const TIndexText& t : ev.texts)
                out->append({ms(ev.time), t.channel, t.text});
    return !out->isEmpty();
}

// One row per entry and one byte per chunk: 0 for no pair, otherwise the level plus 1, so that
// level 0 differs from absence. The reference holds until the cache is cleared, by AddEntry() or
// by a call for another channel when the cache is full.
const QVector<QByteArray>& cVrc3Indexer::LevelsOf(uint32_t channel) const
{
    if (const auto it = mLevels.find(channel); it != mLevels.end() && it->second.size() == mEntries.size())
        return it->second;
    if (mLevels.size() >= kLevelChannels)
        mLevels.clear();
    QVector<QByteArray>& rows = mLevels[channel];
    rows.clear();
    for (const TIndexEntry& e : mEntries) {
        QByteArray levels(e.chunks.size(), '\0');
        for (qsizetype k = 0; k < e.chunks.size(); ++k)
            if (const int level = e.chunks[k].levelOf(channel); level >= 0)
                levels[k] = char(level + 1);
        rows.append(levels);
    }
    return rows;
}

// An entry whose times go back gets an empty row. Its length then differs from the chunk count,
// which tells FillActivity() to walk the chunks one by one instead of searching.
const QVector<QVector<uint32_t>>& cVrc3Indexer::AscendingTimes() const
{
    if (mTimes.size() == mEntries.size())
        return mTimes;
    mTimes.clear();
    for (const TIndexEntry& e : mEntries) {
        QVector<uint32_t> times;
        times.reserve(e.chunks.size());
        for (const TIndexChunk& c : e.chunks) {
            if (!times.isEmpty() && c.time < times.back()) {
                times.clear();
                break;
            }
            times.append(c.time);
        }
        mTimes.append(times);
    }
    return mTimes;
}

// The coarse cells of an entry whose chunks ascend: each cell takes the largest level of the
// chunks whose start lies in it, so the chunks are taken a cell at a time, the run of each found
// by binary search. Only the chunks that start within [from, to] count; a chunk at distance d
// from `from` belongs to cell d x n / span + 1 (the last cell at most).
void cVrc3Indexer::CoarseCells(const QVector<uint32_t>& times, const uint8_t* levels, int64_t from,
                               int64_t to, int n, uint8_t* cells, bool& found) const
{
    const int64_t span = to - from;
    const auto startsBefore = [](uint32_t time, int64_t t) { return int64_t(ms(time)) < t; };
    const auto* begin = times.constData();
    const auto* end = std::upper_bound(begin, begin + times.size(), to,
                                       [](int64_t t, uint32_t time) { return t < int64_t(ms(time)); });
    const auto* k = std::lower_bound(begin, end, from, startsBefore);
    while (k != end) {
        const int64_t distance = int64_t(ms(*k)) - from;
        // 128 bits, as a distance of up to 2^62 times n overflows 64.
        const int64_t q = int64_t(static_cast<__int128>(distance) * n / span);
        // The first distance of cell q + 1 is the least d with d x n >= (q + 1) x span.
        const int64_t next = int64_t((static_cast<__int128>(q + 1) * span + n - 1) / n);
        // The next cell starts beyond the distance of k, so the run holds at least one chunk and
        // the loop moves on. With n = 3 and span = 10000, a chunk at 4000 gives q = 1 and next =
        // 6667: chunks from 4000 to 6666 form the run.
        const auto* runEnd = std::lower_bound(k, end, from + next, startsBefore);
        uint8_t top = 0;
        for (const uint32_t* i = k; i != runEnd; ++i)
            top = std::max(top, levels[i - begin]);
        // The bytes are levels plus 1, so a top of 1 is a present level 0: it counts as found
        // although the cell stays 0.
        if (top != 0) {
            found = true;
            const int64_t cell = std::min<int64_t>(q + 1, n - 1);
            cells[cell] = std::max(cells[cell], uint8_t(top - 1));
        }
        k = runEnd;
    }
}

// Fills one level per cell, in one of two ways. When cells are at most a second wide, a chunk is
// painted over the cells it lasts; with wider cells, a cell takes the largest level among the
// chunks starting in it. The cells are zeroed before the range is checked, so a refused request
// still leaves them defined.
bool cVrc3Indexer::FillActivity(const TVRC3ActivityRequest& req, TActivityGist* out, uint8_t* cells) const
{
    const int n = std::clamp(int(req.cells), 0, kMaxActivityCells);
    out->from = req.from;
    out->to = req.to;
    out->channel = req.channel;
    out->count = uint32_t(n);
    if (n > 0)
        std::memset(cells, 0, size_t(n));
    // An empty or reversed range has no cell width; one of millions of years is not a request.
    if (mEntries.isEmpty() || n == 0 || req.to <= req.from || req.to - req.from > (uint64_t(1) << 62))
        return false;

    const int64_t from = int64_t(req.from);
    const int64_t to = int64_t(req.to);
    const int64_t span = to - from;
    const bool fine = req.to <= req.from + uint64_t(n) * 1000;
    const cCellScale cellOf(n, span);
    int64_t limit = fine ? n - 1 : 0;
    bool found = false;
    const QVector<QByteArray>& rows = LevelsOf(req.channel);
    const QVector<QVector<uint32_t>>* ascending = fine ? nullptr : &AscendingTimes();

    // From the newest entry and chunk back to the oldest, so in fine cells the earlier chunk
    // writes last and wins where two overlap.
    for (qsizetype i = mEntries.size() - 1; i >= 0; --i) {
        const TIndexEntry& e = mEntries[i];
        if (int64_t(ms(e.start)) > to)
            continue; // every chunk of it starts after the range
        const int64_t dur = int64_t(e.step) * 1000;
        const auto* levels = reinterpret_cast<const uint8_t*>(rows[i].constData());
        if (ascending && (*ascending)[i].size() == e.chunks.size() && !e.chunks.isEmpty()) {
            CoarseCells((*ascending)[i], levels, from, to, n, cells, found);
            continue;
        }
        for (qsizetype k = e.chunks.size() - 1; k >= 0; --k) {
            const int64_t tc = int64_t(ms(e.chunks[k].time));
            if (tc > to)
                continue;
            // A chunk that starts before the range matters only in fine cells, while cell 0 is not
            // yet reached and the chunk lasts into the range. In coarse cells limit stays 0, so
            // the first such chunk ends the walk of this entry.
            if (tc < from && (limit <= 0 || tc + dur < from))
                break;
            const uint8_t raw = levels[k];
            const bool have = raw != 0;
            const uint8_t level = have ? uint8_t(raw - 1) : 0;
            found = found || have;
            if (fine) {
                // From 100000 to 110000 in 20 cells, a cell is 500 ms wide. A chunk at 102 s with
                // a step of 3 s fills cells 4 to 10; the next one at 105 s had begun in cell 10,
                // which now takes the earlier chunk's level. A chunk without the channel writes 0.
                const int64_t first = std::min<int64_t>(tc > from ? cellOf(tc - from) : 0, n - 1);
                const int64_t last = std::min<int64_t>(cellOf(tc - from + dur), n - 1);
                for (int64_t cell = std::max<int64_t>(first, 0); cell <= last; ++cell)
                    cells[cell] = level;
                limit = first;
            } else if (have) {
                // The same cell rule as CoarseCells(), here for entries whose times do not ascend.
                const int64_t cell = std::min<int64_t>(cellOf(tc - from) + 1, n - 1);
                if (cell >= 0)
                    cells[cell] = std::max(cells[cell], level);
            }
        }
    }
    return found;
}
