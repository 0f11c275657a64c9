// The files of a recording read from an ext2 image: tag files (time range, chunk index, tag
// search, activity), data files (headers of both formats, bounded reads) and event files.
#include "tests/bricks/readers/ext2/ext2fixture.h"
#include "tests/bricks/readers/disk/diskfixture.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/notifications.h"
#include "bricks/readers/disk/datafile.h"
#include "bricks/readers/disk/eventfile.h"
#include "bricks/readers/disk/tagfile.h"
#include "bricks/readers/file/evtcodec.h"
#include "bricks/readers/file/id3codec.h"

#include <gtest/gtest.h>

using namespace diskfixture;

namespace {

// Times are given in seconds here, while CTagFile answers in milliseconds: tag(100, 512) becomes a
// start of 100000.
TIndexChunk tag(uint32_t time, uint64_t offset, std::initializer_list<TActivityPair> pairs = {})
{
    TIndexChunk t;
    t.time = time;
    t.setOffset(offset);
    for (const TActivityPair& p : pairs)
        t.addActivity(p.channel, p.level);
    return t;
}

// Each byte depends only on the seed and its position, so a read from a wrong offset shows up as
// different bytes.
QByteArray pattern(qsizetype n, uint32_t seed)
{
    QByteArray out(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(ext2fixture::PatternByte(seed, uint64_t(i)));
    return out;
}

// Writes a sync word, the length and filler up to total bytes, the 8 bytes of the two words
// included. The length is written unchecked, so it may claim more than the file holds, as the 6000
// in a file of 5000 bytes does.
QByteArray oldHeaderFile(uint32_t length, qsizetype total)
{
    QByteArray f;
    cByteWriter w(f);
    w.u32(0xA505A5A5);
    w.u32(length);
    f += pattern(total - 8, 9);
    return f;
}

// One image holds every file these tests read; each test opens its files by path.
class DiskFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TDiskSpec spec;
        spec.name = "files";
        spec.fsType = "ext2";
        sDisk = new TDisk(MakeDisk(spec, {}, [](const QString& tree) {
            // The 120000 bytes are also what the tag tests pass to SetDataSize; change them
            // together.
            WriteFile(tree + "/data120k.vrc3", pattern(120000, 1));
            WriteFile(tree + "/three.id3",
                      id3codec::encodeFile({tag(100, 512), tag(103, 40000), tag(106, 90000)}));
            // Offsets going back and past the data file's end, and trailing bytes short of a record.
            WriteFile(tree + "/damaged.id3",
                      id3codec::encodeFile({tag(100, 512), tag(103, 40000), tag(104, 30000), tag(106, 90000),
                                            tag(109, 200000), tag(112, 300000)}) +
                          QByteArray(10, 'x'));
            WriteFile(tree + "/short.id3", QByteArray(10, 'x'));
            // One whole record and six stray bytes, to show that a file of a single record still
            // gives a range.
            WriteFile(tree + "/thirty.id3", id3codec::encodeFile({tag(500, 64)}) + QByteArray(6, 'x'));
            // Two records of one second: a fine cell keeps the later value, a coarse cell the larger.
            WriteFile(tree + "/act.id3",
                      id3codec::encodeFile({tag(1000, 10, {{0, 40}, {5, 7}}), tag(1000, 20, {{0, 10}}),
                                            tag(1003, 30, {{0, 20}}), tag(1006, 40, {{5, 9}})}));
            // The activity file holds records 6 s apart where the tags lie 3 s apart, and other
            // levels, so a result tells which of the two files it came from.
            WriteFile(tree + "/act.30m",
                      id3codec::encodeFile({tag(1000, 0, {{0, 33}}), tag(1006, 0, {{0, 44}})}));
            WriteFile(tree + "/old.vrc", oldHeaderFile(100, 5000));
            WriteFile(tree + "/oldlong.vrc", oldHeaderFile(6000, 5000));
            WriteFile(tree + "/nosync.vrc", pattern(5000, 3));
            // The events of channel 3 appear in both records and channel 9 only in the first,
            // which lets the filter and the step to the second record be told apart.
            TIndexEvent first{50, 0, 2, {{3, "abcd"}, {9, "efghi"}}};
            TIndexEvent second{60, 0, 1, {{3, "next"}}};
            QByteArray events = evtcodec::encodeFile({first, second});
            WriteFile(tree + "/two.evt", events);
            // A third record cut inside its head.
            WriteFile(tree + "/cut.evt", events + evtcodec::encodeFile({{70, 0, 1, {{3, "lost"}}}}).left(6));
            WriteFile(tree + "/tiny.evt", QByteArray(10, '\0'));
        }));
    }
    static void TearDownTestSuite()
    {
        delete sDisk;
        sDisk = nullptr;
    }

    // The image is shared, but each test opens its own volume on it. The file system starts at
    // partitionStart inside the image, so start and length must come from the spec that built it.
    void SetUp() override
    {
        ASSERT_TRUE(sDisk->error.isEmpty()) << sDisk->error.toStdString();
        TPartitionInfo p;
        p.start = sDisk->spec.partitionStart;
        p.length = sDisk->spec.fsBytes;
        p.devicePath = sDisk->path.toStdString();
        ASSERT_TRUE(mVolume.Open(p)) << mVolume.ErrorText().toStdString();
    }

    // A missing path is reported by name, but 0 is still returned and the test goes on.
    uint32_t inode(const char* path)
    {
        const uint32_t n = ext2fixture::LookupInode(mVolume, QString::fromLatin1(path));
        EXPECT_NE(n, 0u) << path;
        return n;
    }

    static TDisk* sDisk;
    ext2fixture::CPlainVolume mVolume;
};

TDisk* DiskFiles::sDisk = nullptr;

TEST_F(DiskFiles, TagFileRangeIndexAndLengths)
{
    CTagFile tags;
    // Opening alone gives the range, the header size and the count; chunk lengths and tag searches
    // need Load.
    ASSERT_TRUE(tags.Open(&mVolume, inode("/three.id3")));
    EXPECT_EQ(tags.Start(), 100000u);
    // The end lies three seconds after the last tag: 106 s + 3 s.
    EXPECT_EQ(tags.End(), 109000u);
    // The header is what precedes the first chunk, so its size is the first tag's offset.
    EXPECT_EQ(tags.HeaderSize(), 512u);
    EXPECT_EQ(tags.Count(), 3u);
    EXPECT_FALSE(tags.IsLoaded());
    ASSERT_TRUE(tags.Load());
    // The last chunk has no following tag to end it, so its length needs the size of the data
    // file: 120000 - 90000 = 30000. The others are differences of offsets, such as 40000 - 512 =
    // 39488.
    tags.SetDataSize(120000);
    EXPECT_EQ(tags.ChunkLength(0), 39488u);
    EXPECT_EQ(tags.ChunkLength(1), 50000u);
    EXPECT_EQ(tags.ChunkLength(2), 30000u);
    EXPECT_EQ(tags.ChunkOffset(1), 40000u);
    // An index beyond either end gives a length of 0.
    EXPECT_EQ(tags.ChunkLength(3), 0u);
    EXPECT_EQ(tags.ChunkLength(-1), 0u);
}

TEST_F(DiskFiles, FindTagGivesNoTagPastTheLastTagsTime)
{
    CTagFile tags;
    ASSERT_TRUE(tags.Open(&mVolume, inode("/three.id3")));
    EXPECT_EQ(tags.FindTag(100000), -1) << "not loaded yet";
    ASSERT_TRUE(tags.Load());
    // 104500 lies between the tags at 103 s and 106 s and gives index 1. 107000 is still before
    // the end at 109000 but after the last tag, and gives none.
    const struct
    {
        uint64_t t;
        int32_t tag;
    } cases[] = {{99000, -1}, {100000, 0}, {104500, 1}, {106000, 2}, {107000, -1}, {108999, -1}, {109000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(tags.FindTag(c.t), c.tag) << c.t;
    // The answer is the tag after the one holding the start: 104500 is in tag 1, so tag 2. A start
    // before the first tag is treated as lying in tag 0 and gives 1.
    EXPECT_EQ(tags.FindPreviewTag(104500, 108000), 2);
    EXPECT_EQ(tags.FindPreviewTag(99000, 104000), 1);
    EXPECT_EQ(tags.FindPreviewTag(106000, 108000), 3) << "from the last tag: one beyond the index";
    EXPECT_EQ(tags.FindPreviewTag(107000, 108000), -1);
    // The clipped end is one millisecond before the time given. It doesn't change the search:
    // 107499 is still past the last tag.
    tags.ClipEnd(107500);
    EXPECT_EQ(tags.End(), 107499u);
    EXPECT_EQ(tags.FindTag(107499), -1);
}

TEST_F(DiskFiles, DamagedTagFileKeepsChunksInsideTheDataFile)
{
    CTagFile tags;
    ASSERT_TRUE(tags.Open(&mVolume, inode("/damaged.id3")));
    // Taken from the last record at 112 s plus 3 s, although Load and SetDataSize later drop that
    // tag.
    EXPECT_EQ(tags.End(), 115000u) << "the last whole record, trailing bytes ignored";
    ASSERT_TRUE(tags.Load());
    tags.SetDataSize(120000);
    // Of six tags, 30000 goes because it lies before 40000, and 200000 and 300000 because they
    // exceed 120000. If the backward one stayed, the chunk at 40000 would have a length below
    // zero, which wraps to a huge unsigned value.
    ASSERT_EQ(tags.Count(), 3u) << "a backward offset and chunks beyond the data file are dropped";
    const uint64_t offsets[] = {512, 40000, 90000};
    const uint64_t lengths[] = {39488, 50000, 30000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tags.ChunkOffset(i), offsets[i]);
        EXPECT_EQ(tags.ChunkLength(i), lengths[i]);
        // The rule that matters to callers: a chunk read by offset and length stays within the
        // data file.
        EXPECT_LE(tags.ChunkOffset(i) + tags.ChunkLength(i), 120000u);
    }
    EXPECT_EQ(tags.FindTag(104500), 1) << "the dropped tag at 104 s leaves its time to the tag before";
}

TEST_F(DiskFiles, TagFilesShorterThanARecord)
{
    CTagFile shortTags;
    // The answer of Open isn't checked; what counts is that no tag is found and Load refuses.
    shortTags.Open(&mVolume, inode("/short.id3"));
    EXPECT_EQ(shortTags.Count(), 0u);
    EXPECT_FALSE(shortTags.Load());
    CTagFile thirty;
    ASSERT_TRUE(thirty.Open(&mVolume, inode("/thirty.id3")));
    EXPECT_EQ(thirty.Count(), 1u);
    EXPECT_EQ(thirty.Start(), 500000u);
    // With one record there is no second tag to measure from, and the end is still 3 s after it.
    EXPECT_EQ(thirty.End(), 503000u);
    EXPECT_EQ(thirty.HeaderSize(), 64u);
}

TEST_F(DiskFiles, ActivityCombinesByMaximumInCoarseCellsAndOverwritesInFineOnes)
{
    CTagFile tags;
    ASSERT_TRUE(tags.Open(&mVolume, inode("/act.id3")));
    ASSERT_TRUE(tags.Load());
    // The range is 9000 ms, so 3 cells are 3000 ms wide and 9 cells 1000 ms. Channel 0 has 40 and
    // then 10 in the same second: the wide cell keeps 40, the narrow one ends with 10. The row
    // with no cells checks that the width isn't divided by zero.
    const struct
    {
        uint32_t cells;
        uint32_t channel;
        std::vector<uint8_t> want;
    } cases[] = {
        {3, 0, {40, 20, 0}},                   // 3000 ms cells: the tag interval, maximum
        {9, 0, {10, 0, 0, 20, 0, 0, 0, 0, 0}}, // 1000 ms cells: the later record overwrites
        {3, 5, {7, 0, 9}},
        {3, 8, {0, 0, 0}}, // a channel no record names
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        TActivityGist gist;
        gist.from = 1000000;
        gist.to = 1009000;
        gist.channel = c.channel;
        gist.count = c.cells;
        std::vector<uint8_t> cells(c.cells, 0);
        tags.AddActivity(gist, cells);
        EXPECT_EQ(cells, c.want) << c.cells << " cells, channel " << c.channel;
    }
}

TEST_F(DiskFiles, ActivityFileServesUntilTheTagsAreLoaded)
{
    CTagFile tags;
    ASSERT_TRUE(tags.Open(&mVolume, inode("/act.id3")));
    tags.SetActivityInode(inode("/act.30m"));
    TActivityGist gist;
    // 12000 ms in 4 cells makes 3000 ms each, so records at 1000 s and 1006 s fall into cells 0
    // and 2.
    gist.from = 1000000;
    gist.to = 1012000;
    gist.count = 4;
    std::vector<uint8_t> cells(4, 0);
    tags.AddActivity(gist, cells);
    EXPECT_EQ(tags.ActivitySource(), 1);
    EXPECT_EQ(tags.ActivityInterval(), 6000u);
    EXPECT_EQ(cells, (std::vector<uint8_t>{33, 0, 44, 0}))
        << "3000 ms cells are fine against 6000 ms records";
    ASSERT_TRUE(tags.Load());
    // Once loaded, the tags take over from the activity file, and the interval drops from 6000 to
    // 3000 ms.
    EXPECT_EQ(tags.ActivitySource(), 2);
    EXPECT_EQ(tags.ActivityInterval(), 3000u);
    // AddActivity writes into the cells it is given, so they are zeroed first. A 44 left in cell 2
    // could hide that the tags have no level for channel 0 at 1006 s.
    std::fill(cells.begin(), cells.end(), 0);
    tags.AddActivity(gist, cells);
    EXPECT_EQ(cells, (std::vector<uint8_t>{40, 20, 0, 0}));
}

TEST_F(DiskFiles, DataFileHeadersOfBothFormats)
{
    CDataFile current(&mVolume, inode("/data120k.vrc3"));
    ASSERT_TRUE(current.ReadHeaderPrefix(512));
    const QByteArray file = ReadFile(sDisk->tree + "/data120k.vrc3");
    EXPECT_EQ(current.Header(), file.left(512));
    // One byte more than the file has. The refused read also drops the header read before, so no
    // stale bytes remain.
    EXPECT_FALSE(current.ReadHeaderPrefix(120001)) << "a header longer than the file";
    EXPECT_TRUE(current.Header().isEmpty());

    CDataFile old(&mVolume, inode("/old.vrc"));
    old.SetCurrentFormat(false);
    uint32_t size = 0;
    ASSERT_TRUE(old.ReadSizedHeader(size));
    // The 8 bytes of sync word and length plus the 100 bytes the length names.
    EXPECT_EQ(size, 108u);
    EXPECT_EQ(old.Header(), ReadFile(sDisk->tree + "/old.vrc").left(108));

    CDataFile again(&mVolume, inode("/old.vrc"));
    ASSERT_TRUE(again.ReadSizedHeader(size));
    EXPECT_TRUE(again.SameHeader(old));
    // The header of current is empty since its refused read, so this compares 108 bytes with none.
    EXPECT_FALSE(again.SameHeader(current));

    // The first claims 8 + 6000 bytes in a file of 5000, the second doesn't begin with the sync
    // word. Neither may leave a header behind.
    for (const char* bad : {"/oldlong.vrc", "/nosync.vrc"}) {
        CDataFile f(&mVolume, inode(bad));
        size = 0;
        EXPECT_FALSE(f.ReadSizedHeader(size)) << bad;
        EXPECT_TRUE(f.Header().isEmpty()) << bad;
    }
}

TEST_F(DiskFiles, DataFileReadsStayInsideTheFile)
{
    CDataFile data(&mVolume, inode("/data120k.vrc3"));
    const QByteArray file = ReadFile(sDisk->tree + "/data120k.vrc3");
    std::vector<uint8_t> buffer(1000);
    // 119000 + 1000 ends exactly at the file's 120000 bytes, the last position that fits; one byte
    // further is refused rather than cut short.
    ASSERT_TRUE(data.ReadAt(119000, buffer));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), 1000), file.mid(119000, 1000));
    EXPECT_FALSE(data.ReadAt(119001, buffer));
    // The low 32 bits of this offset are zero, so an offset cut to 32 bits would wrongly read the
    // start of the file.
    EXPECT_FALSE(data.ReadAt(1ull << 40, buffer));
    ASSERT_TRUE(data.ReadAt(5, buffer)) << "a refused read leaves the file usable";
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), 1000), file.mid(5, 1000));
}

TEST_F(DiskFiles, EventFilesKeepSwitchedOnChannels)
{
    CEventFile two(&mVolume, inode("/two.evt"));
    ASSERT_TRUE(two.HasEvents());
    QList<TEventItem> events;
    ASSERT_TRUE(two.ReadEvents({3}, events));
    // Stops the test before the items are indexed.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].time, 50000u);
    EXPECT_EQ(events[0].channel, 3u);
    EXPECT_EQ(events[0].text, "abcd");
    EXPECT_EQ(events[1].time, 60000u) << "the second record starts after the first's 22 bytes";
    EXPECT_EQ(events[1].text, "next");

    events.clear();
    ASSERT_TRUE(two.ReadEvents({3, 9}, events));
    // Two events of channel 3 and one of channel 9.
    EXPECT_EQ(events.size(), 3);
    events.clear();
    // With no channel switched on the read still succeeds and gives nothing, so an empty list
    // isn't an error.
    ASSERT_TRUE(two.ReadEvents({}, events));
    EXPECT_TRUE(events.isEmpty());

    CEventFile cut(&mVolume, inode("/cut.evt"));
    events.clear();
    // The cut record doesn't make the read fail: the two whole records before it are still
    // delivered.
    ASSERT_TRUE(cut.ReadEvents({3}, events));
    EXPECT_EQ(events.size(), 2) << "a record running off the end is not read";

    CEventFile tiny(&mVolume, inode("/tiny.evt"));
    EXPECT_FALSE(tiny.HasEvents());
}

} // namespace
