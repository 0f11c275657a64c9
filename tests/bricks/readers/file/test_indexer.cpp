// The archive index: chunk search per mode over entries with gaps and overlaps, the byte ranges
// of chunks and header blocks, activity histograms, events, and an index built from container
// bytes as the parser hands them over.
#include "tests/bricks/readers/file/readerfixture.h"

#include "bricks/messages/container/streamreader.h"
#include "bricks/readers/file/vrc3indexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

TIndexEntry entry(const char* file, std::vector<uint32_t> times, uint32_t end, bool summary = false)
{
    TIndexEntry e;
    e.fileName = file;
    e.start = times.front();
    e.end = end;
    e.step = 3;
    e.summaryOnly = summary;
    for (uint32_t t : times) {
        TIndexChunk c;
        c.time = t;
        e.chunks.append(c);
    }
    return e;
}

struct TFound
{
    uint32_t entry;
    uint32_t chunk;
    uint64_t timeMs;
};

class FindChunkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // a: 100..109 s; a gap; b: 200..206 s.
        mIndex.AddEntry(entry("a", {100, 103, 106}, 109));
        mIndex.AddEntry(entry("b", {200, 203}, 206));
    }
    std::optional<TFound> find(uint64_t t, uint32_t mode, bool forward)
    {
        TVRC3ChunkInfo out;
        out.preview = 7; // left alone
        if (!mIndex.FindChunk(t, mode, forward, &out)) {
            EXPECT_EQ(+out.position, kNoChunk);
            EXPECT_EQ(+out.time, 0u);
            EXPECT_EQ(+out.preview, 7);
            return std::nullopt;
        }
        return TFound{chunkEntry(out.position), chunkNumber(out.position), out.time};
    }
    cVrc3Indexer mIndex;
};

TEST_F(FindChunkTest, EveryModeAtBoundsAndGaps)
{
    struct Case
    {
        uint64_t t;
        uint32_t mode;
        bool forward;
        int entry; // -1: nothing found
        int chunk;
    };
    const Case cases[] = {
        // Mode 1: the chunk that holds the time; a chunk's start belongs to it.
        {100000, 1, true, 0, 0},
        {102999, 1, true, 0, 0},
        {103000, 1, false, 0, 1},
        {106000, 1, true, 0, 2},
        {109000, 1, true, 0, 2}, // the entry's end is inside it
        {99999, 1, true, -1, 0},
        {150000, 1, true, 1, 0}, // a gap: the first chunk of the later entry
        {206000, 1, true, 1, 1},
        {206001, 1, true, -1, 0},
        // Mode 2 forward: the chunk after the one holding the time.
        {100000, 2, true, 0, 1},
        {104000, 2, true, 0, 2},
        {107000, 2, true, 1, 0}, // from the last chunk of an entry: the next entry
        {150000, 2, true, 1, 0},
        {204000, 2, true, -1, 0}, // from the last chunk of the last entry
        // Mode 2 backward: the chunk before the one holding the time.
        {104000, 2, false, 0, 0},
        {107000, 2, false, 0, 1},
        {101000, 2, false, -1, 0}, // the first chunk of the first entry
        {201000, 2, false, 0, 2},  // the first chunk of an entry: the last of the one before
        {150000, 2, false, 0, 2},  // a gap: the last chunk of the earlier entry
        {99000, 2, false, -1, 0},
    };
    for (const Case& c : cases) {
        const auto found = find(c.t, c.mode, c.forward);
        SCOPED_TRACE(testing::Message() << c.t << " mode " << c.mode << (c.forward ? " fwd" : " bwd"));
        if (c.entry < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->entry, uint32_t(c.entry));
        EXPECT_EQ(found->chunk, uint32_t(c.chunk));
        EXPECT_EQ(found->timeMs, uint64_t(mIndex.Entries()[c.entry].chunks[c.chunk].time) * 1000);
    }
}

TEST_F(FindChunkTest, OverlappingEntriesAnswerFromTheLaterStart)
{
    mIndex.AddEntry(entry("c", {105, 108}, 111));
    ASSERT_EQ(mIndex.EntryFileName(1), "c");
    const auto found = find(106000, 1, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entry, 1u);
    EXPECT_EQ(found->chunk, 0u);
}

TEST_F(FindChunkTest, ASummaryEntryNamesItsFileAsPending)
{
    mIndex.AddEntry(entry("s", {300, 330}, 330, true));
    ASSERT_TRUE(find(301000, 1, true));
    EXPECT_EQ(mIndex.mPendingFile, "s");
    ASSERT_TRUE(find(100000, 1, true));
    EXPECT_TRUE(mIndex.mPendingFile.isEmpty());
    mIndex.mPendingFile = "kept";
    EXPECT_FALSE(find(1000, 1, true));
    EXPECT_EQ(mIndex.mPendingFile, "kept");
}

TEST(IndexEntries, OrderReplacementAndAccessors)
{
    cVrc3Indexer index;
    index.AddEntry(entry("late", {500}, 503));
    index.AddEntry(entry("early", {100}, 103));
    index.AddEntry(entry("twin", {100}, 104)); // an equal start keeps the order of arrival
    index.AddEntry(entry("late", {400}, 700)); // replaces the entry of the same file
    ASSERT_EQ(index.EntryCount(), 3u);
    EXPECT_EQ(index.EntryFileName(0), "early");
    EXPECT_EQ(index.EntryFileName(1), "twin");
    EXPECT_EQ(index.EntryFileName(2), "late");
    EXPECT_EQ(index.EntryStartMs(2), 400000u);
    EXPECT_EQ(index.EntryEndMs(2), 700000u);
    EXPECT_EQ(index.EntryFileName(3), "");
    EXPECT_EQ(index.EntryStartMs(3), 0u);
    uint8_t map[32];
    std::memset(map, 0xFF, sizeof map);
    index.EntryChannels(3, map);
    EXPECT_EQ(std::count(map, map + 32, 0), 32);
    EXPECT_FALSE(index.IndexReady());
    index.mReady = true;
    EXPECT_TRUE(index.IndexReady());
}

// A file indexed again may start elsewhere (a damaged first chunk dropped, say): its entry moves
// to its new place in start order, and the file keeps one entry.
TEST(IndexEntries, AnEntryWhoseStartMovedTakesItsNewPlace)
{
    const struct
    {
        const char* name;
        uint32_t newStart;
        std::vector<const char*> order;
    } cases[] = {
        {"earlier, past another entry", 150, {"a", "f", "b", "c"}},
        {"later, past another entry", 350, {"a", "b", "c", "f"}},
        {"the same", 300, {"a", "b", "f", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cVrc3Indexer index;
        index.AddEntry(entry("a", {100}, 103));
        index.AddEntry(entry("b", {200}, 203));
        index.AddEntry(entry("f", {300}, 303));
        index.AddEntry(entry("c", {340}, 343));
        index.AddEntry(entry("f", {c.newStart}, c.newStart + 3));
        std::vector<QString> names;
        std::vector<uint64_t> starts;
        for (uint32_t i = 0; i < index.EntryCount(); ++i) {
            names.push_back(index.EntryFileName(i));
            starts.push_back(index.EntryStartMs(i));
        }
        EXPECT_EQ(names, std::vector<QString>(c.order.begin(), c.order.end()));
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    }
}

// Record windows: header blocks and chunks of a file beyond 4 GiB.
TEST(IndexRanges, HeaderAndChunkWindowsWithLargeOffsets)
{
    constexpr uint64_t G = 1ull << 30;
    TIndexEntry e = entry("big", {100, 103, 106}, 109);
    e.headerOffsets = {0, 5 * G};
    e.chunks[0].setOffset(120);
    e.chunks[1].setOffset(5 * G + 120);
    e.chunks[2].setOffset(5 * G + 900);
    e.recordOffsets = {0, 120, 5 * G, 5 * G + 120, 5 * G + 900, 5 * G + 1500};
    cVrc3Indexer index;
    index.AddEntry(e);

    EXPECT_EQ(index.HeaderOffsetBefore(0, 0), 0u);
    EXPECT_EQ(index.HeaderOffsetBefore(2, 0), 5 * G);
    EXPECT_EQ(index.HeaderOffsetBefore(3, 0), 0u);
    EXPECT_EQ(index.HeaderOffsetBefore(0xFFFFFFFF, 0xFFFFFFFF), 0u);

    uint64_t from = 0, to = 0;
    ASSERT_TRUE(index.ChunkRange(0, 0, &from, &to));
    EXPECT_EQ(from, 120u);
    EXPECT_EQ(to, 5 * G);
    ASSERT_TRUE(index.ChunkRange(2, 0, &from, &to));
    EXPECT_EQ(from, 5 * G + 900);
    EXPECT_EQ(to, 5 * G + 1500);
    EXPECT_FALSE(index.ChunkRange(3, 0, &from, &to));
    EXPECT_FALSE(index.ChunkRange(0, 1, &from, &to));
    EXPECT_FALSE(index.ChunkRange(0, 0, &from, nullptr));

    uint64_t offset = 5 * G + 50;
    EXPECT_EQ(index.RecordWindow(0, offset), 5 * G + 120);
    EXPECT_EQ(offset, 5 * G);
    offset = 5 * G + 1500; // the end bound opens no window
    EXPECT_EQ(index.RecordWindow(0, offset), 0u);
    EXPECT_EQ(offset, 0u);
    offset = 7;
    EXPECT_EQ(index.RecordWindow(1, offset), 0u);
    EXPECT_EQ(offset, 0u);
}

class ActivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TIndexEntry e = entry("a", {100, 103, 106}, 109);
        e.chunks[0].addActivity(5, 20);
        e.chunks[1].addActivity(5, 40);
        e.chunks[2].addActivity(6, 60); // channel 5 absent: level 0
        mIndex.AddEntry(e);
    }
    std::vector<int> fill(uint64_t from, uint64_t to, int cells, uint32_t channel, bool* found = nullptr)
    {
        TVRC3ActivityRequest req{from, to, cells, channel};
        TActivityGist gist;
        std::vector<uint8_t> out(size_t(std::max(cells, 0)), 0xEE);
        const bool f = mIndex.FillActivity(req, &gist, out.data());
        if (found)
            *found = f;
        // Packed fields are copied before they are compared.
        EXPECT_EQ(uint64_t(gist.from), from);
        EXPECT_EQ(uint64_t(gist.to), to);
        EXPECT_EQ(uint32_t(gist.channel), channel);
        EXPECT_EQ(uint32_t(gist.count), uint32_t(std::max(cells, 0)));
        return {out.begin(), out.end()};
    }
    cVrc3Indexer mIndex;
};

TEST_F(ActivityTest, FineModeOverwritesFromLateToEarly)
{
    bool found = false;
    // Nine cells over exactly nine seconds: fine; where two chunks meet the earlier one wins.
    EXPECT_EQ(fill(100000, 109000, 9, 5, &found), (std::vector<int>{20, 20, 20, 20, 40, 40, 40, 0, 0}));
    EXPECT_TRUE(found);
    // A chunk starting before the range still reaches into it.
    EXPECT_EQ(fill(101000, 110000, 9, 5), (std::vector<int>{20, 20, 20, 40, 40, 40, 0, 0, 0}));
}

TEST_F(ActivityTest, CoarseModeTakesTheMaximumOneCellAfterTheStart)
{
    bool found = false;
    // One millisecond more than n seconds: coarse; a chunk starting exactly at from lands in cell 1.
    EXPECT_EQ(fill(100000, 109001, 3, 5, &found), (std::vector<int>{0, 40, 0}));
    EXPECT_TRUE(found);
    EXPECT_EQ(fill(100000, 130000, 10, 6), (std::vector<int>{0, 0, 0, 60, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ActivityTest, ANewEntryIsSeenByTheNextRequest)
{
    EXPECT_EQ(fill(100000, 118000, 6, 5), (std::vector<int>{0, 20, 40, 0, 0, 0}));
    TIndexEntry later = entry("b", {112, 115}, 118);
    later.chunks[1].addActivity(5, 50);
    mIndex.AddEntry(later);
    EXPECT_EQ(fill(100000, 118000, 6, 5), (std::vector<int>{0, 20, 40, 0, 0, 50}));
}

TEST_F(ActivityTest, EmptyRangesAndAbsentChannels)
{
    bool found = true;
    EXPECT_EQ(fill(100000, 100000, 4, 5, &found), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(found);
    EXPECT_EQ(fill(109000, 100000, 2, 5, &found), (std::vector<int>{0, 0}));
    EXPECT_FALSE(found);
    fill(100000, 109000, 9, 77, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(fill(100000, 109000, 0, 5, &found).empty());
    EXPECT_FALSE(found);
}

// The coarse histogram as a walk of every chunk: the largest level of the chunks that start
// within [from, to] goes into the cell after the one their start falls in (the last cell at most);
// walking an entry back from its last chunk stops at the first chunk before `from`.
std::vector<int> coarseByWalk(const std::vector<TIndexEntry>& entries, uint64_t from, uint64_t to, int n,
                              uint32_t channel, bool& found)
{
    std::vector<int> cells(size_t(n), 0);
    found = false;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (uint64_t(e->start) * 1000 > to)
            continue;
        for (qsizetype k = e->chunks.size() - 1; k >= 0; --k) {
            const uint64_t tc = uint64_t(e->chunks[k].time) * 1000;
            if (tc > to)
                continue;
            if (tc < from)
                break;
            const int level = e->chunks[k].levelOf(channel);
            if (level < 0)
                continue;
            found = true;
            const size_t cell =
                size_t(std::min<uint64_t>((tc - from) * uint64_t(n) / (to - from) + 1, n - 1));
            cells[cell] = std::max(cells[cell], level);
        }
    }
    return cells;
}

// Random entries (some with chunks out of time order, some sharing times) and random coarse
// requests, one channel after another and back, against the walk above.
TEST(ActivityHistogram, CoarseCellsAgreeWithAWalkOfEveryChunk)
{
    uint32_t x = 99;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    for (int round = 0; round < 40; ++round) {
        cVrc3Indexer index;
        std::vector<TIndexEntry> entries;
        uint32_t t = 1000;
        for (int i = 0; i < 1 + int(next() % 6); ++i) {
            TIndexEntry e;
            e.fileName = QStringLiteral("/e%1").arg(i);
            e.step = 3;
            const int count = 1 + int(next() % 50);
            for (int k = 0; k < count; ++k) {
                TIndexChunk c;
                c.time = t;
                t += next() % 4 == 0 ? 0 : 1 + next() % 5;
                if (next() % 3 != 0)
                    c.addActivity(uint8_t(next() % 3), uint8_t(next() % 64));
                e.chunks.append(c);
            }
            if (next() % 5 == 0 && count > 2)
                std::swap(e.chunks[1].time, e.chunks[count - 1].time);
            e.start = e.chunks.front().time;
            e.end = t + 3;
            t += next() % 30;
            index.AddEntry(e);
            entries.push_back(e);
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TIndexEntry& a, const TIndexEntry& b) { return a.start < b.start; });
        for (int request = 0; request < 12; ++request) {
            const uint64_t from = 1000000 + uint64_t(next() % (t - 990)) * 1000 - next() % 1500;
            const uint64_t to = from + 2000 + uint64_t(next() % 400000);
            const int n = 1 + int(next() % 80);
            if (to <= from + uint64_t(n) * 1000)
                continue; // a fine request
            const uint32_t channel = next() % 3;
            bool walked = false;
            const std::vector<int> want = coarseByWalk(entries, from, to, n, channel, walked);
            TVRC3ActivityRequest req{from, to, n, channel};
            TActivityGist gist;
            std::vector<uint8_t> out(size_t(n), 0xEE);
            const bool found = index.FillActivity(req, &gist, out.data());
            ASSERT_EQ(std::vector<int>(out.begin(), out.end()), want) << round << " " << request;
            EXPECT_EQ(found, walked);
        }
    }
}

// Feeds the index the blocks of an archive as the parser makes them, each after its offset.
void feed(cVrc3Indexer& index, const QByteArray& archive)
{
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        index.mRecordOffset = item.offset;
        switch (item.kind) {
        case vrc3::cVrc3StreamReader::eItem::Header:
            index.TakeHeader(vrc3::headerRecord(item.header));
            break;
        case vrc3::cVrc3StreamReader::eItem::Index:
            index.TakeIndex(vrc3::indexRecord(item.index));
            break;
        case vrc3::cVrc3StreamReader::eItem::Record:
            index.TakeData(item.record.head, byteView(archive).subspan(item.offset + 4, item.size - 4));
            break;
        default:
            break;
        }
    }
}

TEST(IndexBuilding, ChunksActivityEventsAndChannels)
{
    using fixture::TRecordSpec;
    std::vector<fixture::TChunkSpec> chunks = fixture::plainChunks(1000, 3);
    for (uint8_t ch = 0; ch < 7; ++ch) // seven channels with activity: the seventh leaves no trace
        chunks[0].records.push_back({ch, uint8_t(ch + 1), QByteArray(10, 'v')});
    chunks[0].records.push_back({0, 31, QByteArray(10, 'v')}); // a larger level of a channel wins
    chunks[1].records.push_back({250, 0, QByteArray("Door open\0", 10)});
    chunks[1].records.push_back({128, 0, QByteArray("Stop 4", 6)});
    chunks[1].records.push_back({16, 3, QByteArray(40, 's')});
    const QByteArray archive = fixture::buildArchive(chunks);

    cVrc3Indexer index;
    feed(index, archive);
    const TIndexEntry& e = index.Current();
    EXPECT_FALSE(e.summaryOnly);
    ASSERT_EQ(e.chunks.size(), 2); // the last chunk stays pending until the cache is written
    EXPECT_EQ(+e.start, 1000u);
    EXPECT_EQ(+e.end, 1003u);
    EXPECT_EQ(e.chunks[0].pairCount, 6);
    EXPECT_EQ(e.chunks[0].levelOf(0), 62);
    EXPECT_EQ(e.chunks[0].levelOf(5), 12);
    EXPECT_EQ(e.chunks[0].levelOf(6), -1);
    EXPECT_EQ(e.chunks[1].levelOf(16), 6);
    EXPECT_TRUE(e.hasChannel(250) && e.hasChannel(16) && e.hasChannel(7));
    EXPECT_FALSE(e.hasChannel(8));
    ASSERT_EQ(e.events.size(), 1);
    EXPECT_EQ(e.events[0].count, 2);
    EXPECT_EQ(e.events[0].time, 1003u);
    EXPECT_EQ(e.events[0].texts[0].text, "Door open"); // without its NUL
    EXPECT_EQ(e.events[0].texts[1].channel, 128);
    ASSERT_EQ(e.headerOffsets.size(), 1);
    EXPECT_EQ(e.headerOffsets[0], 0u);
    EXPECT_EQ(e.recordOffsets.size(), 4); // the header and three index blocks

    index.AddEntry(e);
    QList<TEventItem> events;
    ASSERT_TRUE(index.CollectEvents(&events));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].time, 1003000u);
    EXPECT_EQ(events[1].time, 1003000u);
    EXPECT_EQ(events[1].text, "Stop 4");
}

TEST(IndexBuilding, ADataRecordBeforeTheFirstIndexCountsIntoAnEmptyChunk)
{
    cVrc3Indexer index;
    DATA_T head;
    head.channel = 3;
    head.flags = 2;
    head.length = 1;
    const uint8_t byte = 0;
    index.TakeData(head, {&byte, 1});
    IDX_T idx;
    idx.time = 50;
    index.TakeIndex(idx);
    EXPECT_EQ(+index.Current().start, 50u);
    EXPECT_TRUE(index.Current().chunks.isEmpty());
}

} // namespace
