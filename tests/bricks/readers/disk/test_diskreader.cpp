// The recorder-disk reader brick driven directly, against probes on both sides: the list of
// recordings, play commands and chunk requests through all recordings in order with the bytes
// of the files, previews, activity, events, and the answers without a disk or recordings.
#include "platform/diduda/workerthread.h"
#include "tests/bricks/readers/disk/diskfixture.h"
#include "tests/bricks/readers/disk/readerrig.h"

#include "tests/bricks/readers/ext2/ext2fixture.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/readers/disk/diskreader.h"
#include "bricks/readers/file/id3codec.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>

#include <map>

using namespace diskfixture;

namespace {

constexpr uint32_t S = 1700000000;
constexpr uint64_t ms(uint64_t seconds)
{
    return seconds * 1000;
}

// The three recordings of the standard disk: A and C share their header (same name and
// channels), B has its own (another name, no sound) and a coarse activity file; a gap lies
// between each.
QList<TRecordingFiles> standardRecordings()
{
    TGenerated a;
    a.start = S;
    a.durationMs = 9000;
    a.events = {{S + 1, 250, "Door open"}, {S + 4, 251, "Engine"}};
    TGenerated b;
    b.start = S + 20;
    b.durationMs = 6000;
    b.name = "other bus";
    b.withSound = false;
    b.activityFile = true;
    b.events = {{S + 21, 250, "Alarm"}};
    TGenerated c;
    c.start = S + 40;
    c.durationMs = 6000;
    c.events = {{S + 44, 250, "Door closed"}, {S + 45, 251, "Engine off"}};
    return {GeneratedRecording("1a", a), GeneratedRecording("1b", b), GeneratedRecording("2", c)};
}

// What a recording's chunks hold, from the files written to the disk.
struct TExpected
{
    TRecordingFiles files;
    QByteArray Header() const { return files.data.left(qsizetype(files.tags[0].offset())); }
    QByteArray Chunk(int k) const
    {
        const qsizetype from = qsizetype(files.tags[k].offset());
        const qsizetype to =
            k + 1 < files.tags.size() ? qsizetype(files.tags[k + 1].offset()) : files.data.size();
        return files.data.mid(from, to - from);
    }
    uint64_t TagTime(int k) const { return ms(files.tags[k].time); }
    int Count() const { return int(files.tags.size()); }
};

QByteArray emptyChunk(uint64_t timeMs)
{
    QByteArray out;
    vrc3::TVrc3Index index;
    index.time = uint32_t(timeMs / 1000);
    vrc3::writeIndexBlock(out, index);
    vrc3::writeEndMarker(out);
    return out;
}

const TDisk& disk(const TDiskSpec& spec, const QList<TRecordingFiles>& recordings)
{
    static std::map<QString, TDisk> made;
    auto it = made.find(spec.name);
    if (it == made.end())
        it = made.emplace(spec.name, MakeDisk(spec, recordings)).first;
    return it->second;
}

// The disk images the reader finds: those named in OSTROVID_DISK_IMAGES.
void useImages(const QStringList& paths)
{
    qputenv("OSTROVID_DISK_IMAGES", paths.join(QLatin1Char(':')).toLocal8Bit());
}

class DiskReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRecordings = standardRecordings();
        TDiskSpec spec;
        spec.name = "standard";
        spec.signature = 0x5eed0101;
        mDisk = disk(spec, mRecordings);
        ASSERT_TRUE(mDisk.error.isEmpty()) << mDisk.error.toStdString();
        useImages({mDisk.path});
        for (const TRecordingFiles& r : mRecordings)
            mExpected.push_back({r});
    }

    void make(const QString& name)
    {
        mRig = std::make_unique<cDiskReaderRig>();
        ASSERT_TRUE(mRig->Create(name));
    }
    void make() { make(mDisk.PartitionName()); }

    // One "IRN3" and nothing else downstream.
    TVRC3ChunkInfo offer()
    {
        const auto down = mRig->TakeDown();
        EXPECT_EQ(down.size(), 1u);
        if (down.size() != 1 || notifySubKind(down[0]) != mk::kVRC3ChunkAvailable) {
            ADD_FAILURE() << "no chunk offer";
            return {};
        }
        return OfferOf(down[0]);
    }
    // One "RDat" and nothing else downstream.
    QByteArray raw()
    {
        const auto down = mRig->TakeDown();
        EXPECT_EQ(down.size(), 1u);
        if (down.size() != 1 || down[0].GetType() != mk::kRawData) {
            ADD_FAILURE() << "no raw bytes";
            return {};
        }
        return BytesOf(down[0]);
    }
    QByteArray chunkBytes(int e, int k, bool header)
    {
        return (header ? mExpected[e].Header() : QByteArray()) + mExpected[e].Chunk(k) + vrc3::endMarker();
    }

    TDisk mDisk;
    QList<TRecordingFiles> mRecordings;
    std::vector<TExpected> mExpected;
    std::unique_ptr<cDiskReaderRig> mRig;
};

// The disk variants every recording must play from: file systems, block sizes, recorder folders.
struct TVariant
{
    const char* name;
    const char* fsType;
    int blockSize;
    const char* folder;
};

class DiskReaderVariants : public DiskReaderTest, public ::testing::WithParamInterface<TVariant>
{
};

TEST_P(DiskReaderVariants, PlaysEveryRecordingInOrder)
{
    const TVariant v = GetParam();
    TDiskSpec spec;
    spec.name = v.name;
    spec.fsType = v.fsType;
    spec.blockSize = v.blockSize;
    spec.folder = v.folder;
    spec.signature = 0x5eed0200 + uint32_t(v.blockSize / 1024);
    spec.label = "VARIANT";
    const TDisk& variant = disk(spec, mRecordings);
    ASSERT_TRUE(variant.error.isEmpty()) << variant.error.toStdString();
    useImages({mDisk.path, variant.path});
    make(variant.PartitionName());

    mRig->ArchivesRequest();
    const auto up = mRig->TakeUp();
    ASSERT_EQ(up.size(), 1u);
    const TArchiveList list = ArchivesOf(up[0]);
    EXPECT_EQ(list.label, "VARIANT");
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.payloadSize, 32u + 3 * 56u);
    const uint64_t ranges[3][2] = {{ms(S), ms(S + 9)}, {ms(S + 20), ms(S + 26)}, {ms(S + 40), ms(S + 46)}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.rows[i].start, ranges[i][0]);
        EXPECT_EQ(list.rows[i].end, ranges[i][1]);
        EXPECT_EQ(list.rows[i].number, i);
    }

    mRig->Play(ms(S), kPlayForward);
    ASSERT_EQ(OfSubKind(mRig->TakeDown(), mk::kVRC3Reset).size(), 1u);

    // Mode 1 at the play time, then mode 2 from each chunk's time, as the chain asks for them.
    mRig->ChunkRequest(ms(S), TCmdRequestChunk::kContaining);
    TVRC3ChunkInfo next = offer();
    int previousEntry = -1;
    for (int e = 0; e < 3; ++e) {
        for (int k = 0; k < mExpected[e].Count(); ++k) {
            ASSERT_EQ(next.position, chunkPosition(e, k)) << e << ":" << k;
            EXPECT_EQ(next.time, mExpected[e].TagTime(k));
            EXPECT_EQ(next.preview, 0);
            mRig->ParserChunkRequest(next.position, next.time);
            // The data header goes with the first chunk after the play and of each new recording.
            EXPECT_EQ(raw(), chunkBytes(e, k, e != previousEntry)) << e << ":" << k;
            previousEntry = e;
            mRig->ChunkRequest(next.time, TCmdRequestChunk::kNext);
            next = offer();
        }
    }
    // Past the last recording: no chunk, and the parser's request for it gets a chunk without records.
    EXPECT_EQ(next.position, kNoChunk);
    EXPECT_EQ(next.time, mExpected[2].TagTime(1) + 3000);
    mRig->ParserChunkRequest(next.position, next.time);
    EXPECT_EQ(raw(), emptyChunk(next.time));
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskReaderVariants,
                         ::testing::Values(TVariant{"ext3_1k_root", "ext3", 1024, "/"},
                                           TVariant{"ext2_1k_sub", "ext2", 1024, "cam"},
                                           TVariant{"ext3_4k_sub", "ext3", 4096, "store"},
                                           TVariant{"ext2_4k_root", "ext2", 4096, "/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskReaderTest, ChunkRequestsFindTheChunkHoldingTheTime)
{
    make();
    mRig->Play(ms(S + 4) + 500, kPlayForward);
    mRig->TakeDown();
    const struct
    {
        uint64_t t;
        uint32_t mode;
        uint64_t position;
    } cases[] = {
        {ms(S + 4) + 500, 1, chunkPosition(0, 1)},
        {ms(S + 8), 1, chunkPosition(0, 2)},  // after the last tag, before the recording's end
        {ms(S + 15), 1, chunkPosition(1, 0)}, // in the gap, forward: the next recording
        {ms(S + 41), 1, chunkPosition(2, 0)}, // inside another recording
        {ms(S + 9), 2, chunkPosition(1, 0)},  // after the end of the current one
        {ms(S + 3), 2, chunkPosition(0, 2)},
        {ms(S + 6), 2, chunkPosition(1, 0)},
    };
    for (const auto& c : cases) {
        mRig->ChunkRequest(c.t, c.mode);
        EXPECT_EQ(offer().position, c.position) << c.t << " mode " << c.mode;
    }
}

TEST_F(DiskReaderTest, BackwardPlayGoesToTheNearestEarlierRecording)
{
    make();
    mRig->Play(ms(S + 15), kPlayBackward);
    auto down = mRig->TakeDown();
    EXPECT_TRUE(OfSubKind(down, mk::kNotifyMessage).empty());
    mRig->ChunkRequest(ms(S + 15), TCmdRequestChunk::kContaining);
    EXPECT_EQ(offer().position, chunkPosition(0, 2));
    mRig->ChunkRequest(ms(S + 20), TCmdRequestChunk::kNext);
    EXPECT_EQ(offer().position, chunkPosition(0, 2)) << "current recording A: the chunk before its end";
    mRig->ChunkRequest(ms(S + 3), TCmdRequestChunk::kNext);
    EXPECT_EQ(offer().position, chunkPosition(0, 0));
    // Before the first chunk of the first recording there is nothing: never its last chunk again.
    mRig->ChunkRequest(ms(S), TCmdRequestChunk::kNext);
    const TVRC3ChunkInfo none = offer();
    EXPECT_EQ(none.position, kNoChunk);
    EXPECT_EQ(none.time, ms(S) - 3000);

    // Backward into recording A from B crosses to A's last chunk.
    mRig->ParserChunkRequest(chunkPosition(1, 0), ms(S + 20));
    mRig->TakeDown();
    mRig->ChunkRequest(ms(S + 20), TCmdRequestChunk::kNext);
    EXPECT_EQ(offer().position, chunkPosition(0, 2));
}

TEST_F(DiskReaderTest, NoRecordingForThePlayTimeStillAnswersTheChunkRequest)
{
    make();
    mRig->Play(ms(S - 100), kPlayBackward);
    auto down = mRig->TakeDown();
    auto messages = OfSubKind(down, mk::kNotifyMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(MessageOf(messages[0]).code, mk::kMsgNoArchive);
    EXPECT_EQ(MessageOf(messages[0]).msgClass, mk::kMsgWarning);
    EXPECT_EQ(MessageOf(messages[0]).level, 6);
    EXPECT_EQ(MessageOf(messages[0]).title, "No file");
    EXPECT_EQ(MessageOf(messages[0]).text, "No file for requested time");
    EXPECT_EQ(OfSubKind(down, mk::kVRC3Reset).size(), 1u);
    EXPECT_EQ(static_cast<CVRC3DiskReader*>(mRig->Reader())->CurrentEntry(), -1);

    mRig->ChunkRequest(ms(S - 100), TCmdRequestChunk::kContaining);
    down = mRig->TakeDown();
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(MessageOf(down[0]).code, mk::kMsgNoArchive);
    ASSERT_EQ(notifySubKind(down[1]), mk::kVRC3ChunkAvailable);
    const TVRC3ChunkInfo none = OfferOf(down[1]);
    EXPECT_EQ(none.position, kNoChunk);
    EXPECT_EQ(none.time, ms(S - 103));
    // The parser, reset by the play, gets the nearest recording's header with the empty chunk.
    mRig->ParserChunkRequest(none.position, none.time);
    EXPECT_EQ(raw(), mExpected[0].Header() + emptyChunk(none.time));
    mRig->ParserChunkRequest(none.position, none.time - 3000);
    EXPECT_EQ(raw(), emptyChunk(none.time - 3000));
}

TEST_F(DiskReaderTest, RequestsOutsideTheRecordingsGetChunksWithoutRecords)
{
    make();
    mRig->Play(ms(S), kPlayForward);
    mRig->TakeDown();
    mRig->ParserChunkRequest(chunkPosition(7, 0), ms(S + 99));
    EXPECT_EQ(raw(), mExpected[0].Header() + emptyChunk(ms(S + 99)));
    mRig->ParserChunkRequest(chunkPosition(0, 3), ms(S + 9));
    EXPECT_EQ(raw(), emptyChunk(ms(S + 9))) << "one tag past the index; the header went with the last";
    mRig->ParserChunkRequest(chunkPosition(0, 0), ms(S));
    EXPECT_EQ(raw(), chunkBytes(0, 0, false));
}

TEST_F(DiskReaderTest, PreviewsCarryTheirOwnHeaderWithoutTakingTheNextChunks)
{
    make();
    mRig->Play(ms(S), kPlayForward);
    mRig->TakeDown();
    mRig->ParserChunkRequest(chunkPosition(0, 0), ms(S));
    EXPECT_EQ(raw(), chunkBytes(0, 0, true));

    // A preview in B, whose header differs: B's header comes with it, and A's again after it.
    mRig->Preview(ms(S + 21), ms(S + 24));
    TVRC3ChunkInfo preview = offer();
    EXPECT_EQ(preview.position, chunkPosition(1, 1)) << "the tag after the one holding the start";
    EXPECT_EQ(preview.preview, 1);
    mRig->ParserChunkRequest(preview.position, preview.time, true);
    EXPECT_EQ(raw(), chunkBytes(1, 1, true));
    mRig->ParserChunkRequest(chunkPosition(0, 1), ms(S + 3));
    EXPECT_EQ(raw(), chunkBytes(0, 1, true));

    // A preview in C, whose header equals A's, comes without one and leaves none due.
    mRig->Preview(ms(S + 40), ms(S + 46));
    preview = offer();
    EXPECT_EQ(preview.position, chunkPosition(2, 1));
    mRig->ParserChunkRequest(preview.position, preview.time, true);
    EXPECT_EQ(raw(), chunkBytes(2, 1, false));
    mRig->ParserChunkRequest(chunkPosition(0, 2), ms(S + 6));
    EXPECT_EQ(raw(), chunkBytes(0, 2, false));

    // From A's last tag: B's first chunk when B starts inside the range. A range that finds no
    // tag is answered too, with no chunk; the parser's request for it gets a chunk without records
    // and leaves the header that is due where it was.
    mRig->Preview(ms(S + 6), ms(S + 30));
    EXPECT_EQ(offer().position, chunkPosition(1, 0));
    for (const auto& [from, to] : {std::pair{ms(S + 6), ms(S + 15)}, std::pair{ms(S + 7), ms(S + 30)},
                                   std::pair{ms(S + 50), ms(S + 60)}}) {
        mRig->Preview(from, to);
        const TVRC3ChunkInfo none = offer();
        EXPECT_EQ(none.position, kNoChunk) << from;
        EXPECT_EQ(none.preview, 1) << from;
    }
    mRig->Play(ms(S + 3), kPlayForward);
    mRig->TakeDown();
    mRig->ParserChunkRequest(kNoChunk, ms(S + 50), true);
    EXPECT_EQ(raw(), emptyChunk(ms(S + 50)));
    mRig->ParserChunkRequest(chunkPosition(0, 1), ms(S + 3));
    EXPECT_EQ(raw(), chunkBytes(0, 1, true));

    // The same request reaching the reader along two paths is answered once.
    const TCmdGetPreview request{ms(S + 21), ms(S + 24)};
    const cPreviewRequestCmd block(&request);
    mRig->PostTogether({block, block});
    EXPECT_EQ(mRig->TakeDown().size(), 1u);
}

TEST_F(DiskReaderTest, PreviewBeforeAnyPlayCarriesItsHeader)
{
    make();
    mRig->Preview(ms(S + 40), ms(S + 46));
    const TVRC3ChunkInfo preview = offer();
    mRig->ParserChunkRequest(preview.position, preview.time, true);
    EXPECT_EQ(raw(), chunkBytes(2, 1, true));
}

TEST_F(DiskReaderTest, ActivityOverTheRecordingsInTheRange)
{
    make();
    // 1000 ms cells from S - 10: each tag's value lands in the cell of its second; B answers from
    // its coarse activity file (one record per two chunks) since it has not been prepared.
    const uint64_t from = ms(S - 10);
    const int cells = 60;
    std::vector<uint8_t> want(cells, 0);
    auto put = [&](const QVector<TIndexChunk>& records) {
        for (const TIndexChunk& t : records)
            want[size_t((ms(t.time) - from) / 1000)] = uint8_t(std::max(0, t.levelOf(0)));
    };
    put(mRecordings[0].tags);
    put(mRecordings[1].activity);
    put(mRecordings[2].tags);
    ASSERT_NE(want, std::vector<uint8_t>(cells, 0)) << "the generated video carries activity";

    mRig->Activity(from, from + cells * 1000, cells, 0);
    auto gists = OfSubKind(mRig->TakeDown(), mk::kActivityGist);
    ASSERT_EQ(gists.size(), 1u) << "both ends in gaps, recordings between them";
    TActivityGist head;
    EXPECT_EQ(GistCellsOf(gists[0], &head), want);
    // Packed fields are copied out before comparing.
    const uint64_t headFrom = head.from, headTo = head.to;
    const uint32_t headCount = head.count, headChannel = head.channel;
    EXPECT_EQ(headFrom, from);
    EXPECT_EQ(headTo, from + cells * 1000);
    EXPECT_EQ(headCount, uint32_t(cells));
    EXPECT_EQ(headChannel, 0u);

    mRig->Activity(ms(S + 10), ms(S + 19), 9, 0);
    EXPECT_TRUE(mRig->TakeDown().empty()) << "a range touching no recording";
    mRig->Activity(ms(S), ms(S + 9), 3, 77);
    gists = OfSubKind(mRig->TakeDown(), mk::kActivityGist);
    ASSERT_EQ(gists.size(), 1u);
    EXPECT_EQ(GistCellsOf(gists[0]), std::vector<uint8_t>(3, 0)) << "a channel without activity";
}

TEST_F(DiskReaderTest, EventsOfSwitchedOnChannelsOneFilePerQueueTurn)
{
    make();
    mRig->ChannelOn(250);
    mRig->PostTogether({play3Cmd(ms(S)), chunkRequest(ms(S), TCmdRequestChunk::kContaining)});
    const auto down = mRig->TakeDown();
    std::vector<uint32_t> order;
    for (const cMemBlock& b : down)
        order.push_back(notifySubKind(b));
    EXPECT_EQ(order, (std::vector<uint32_t>{mk::kEventList, mk::kVRC3Reset, mk::kVRC3ChunkAvailable,
                                            mk::kEventList, mk::kEventList}));
    const char* texts[] = {"Door open", "Alarm", "Door closed"};
    const uint64_t times[] = {ms(S + 1), ms(S + 21), ms(S + 44)};
    int i = 0;
    for (const cMemBlock& b : OfSubKind(down, mk::kEventList)) {
        const TEventList& list = EventsOf(b);
        ASSERT_EQ(list.items.size(), 1) << i << ": channel 251 is not switched on";
        EXPECT_EQ(list.items[0].text, texts[i]);
        EXPECT_EQ(list.items[0].time, times[i]);
        EXPECT_EQ(list.items[0].channel, 250u);
        ++i;
    }
    mRig->Play(ms(S), kPlayForward);
    EXPECT_TRUE(OfSubKind(mRig->TakeDown(), mk::kEventList).empty()) << "events go once per reader";
}

TEST_F(DiskReaderTest, EventsOfEveryChannelSwitchedOn)
{
    make();
    mRig->ChannelOn(251);
    mRig->ChannelOn(250);
    mRig->Play(ms(S), kPlayForward);
    const auto lists = OfSubKind(mRig->TakeDown(), mk::kEventList);
    ASSERT_EQ(lists.size(), 3u);
    const TEventList& first = EventsOf(lists[0]);
    ASSERT_EQ(first.items.size(), 2);
    EXPECT_EQ(first.items[1].text, "Engine");
    EXPECT_EQ(first.items[1].channel, 251u);
}

// The answers of a reader whose disk is missing, or whose partition holds no recording.
TEST_F(DiskReaderTest, WithoutDiskOrRecordings)
{
    TDiskSpec spec;
    spec.name = "empty";
    spec.signature = 0x5eed0300;
    // "videodata" lets the finder find the partition, but no recording is complete.
    const TDisk empty = MakeDisk(spec, {}, [](const QString& tree) {
        WriteFile(tree + "/videodata/4.vrc3", QByteArray(100, 'd'));
        WriteFile(tree + "/videodata/5.id3", QByteArray(24, '\0'));
    });
    ASSERT_TRUE(empty.error.isEmpty());
    const struct
    {
        QString name;
        const char* title;
        const char* text;
        bool found;
    } cases[] = {
        {mDisk.PartitionName().replace("@/", "@elsewhere"), "No disk", "No USB storage attached", false},
        {QStringLiteral("no partition text"), "No disk", "No USB storage attached", false},
        {empty.PartitionName(), "Not a Karn volume", "No VRCx files on disk", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        useImages({mDisk.path, empty.path});
        make(c.name);
        auto* reader = static_cast<CVRC3DiskReader*>(mRig->Reader());
        EXPECT_EQ(reader->IsFound(), c.found);
        EXPECT_FALSE(reader->CanWork());

        mRig->ArchivesRequest();
        const auto up = mRig->TakeUp();
        ASSERT_EQ(up.size(), 1u);
        const TArchiveList list = ArchivesOf(up[0]);
        // One recording of zeros, whose end of 0 never gives the source a time range.
        ASSERT_EQ(list.count, 1u);
        EXPECT_EQ(list.payloadSize, 88u);
        EXPECT_TRUE(list.label.isEmpty());
        ASSERT_EQ(list.rows.size(), 1u);
        EXPECT_EQ(list.rows[0].start, 0u);
        EXPECT_EQ(list.rows[0].end, 0u);
        EXPECT_EQ(list.rows[0].number, 0u);

        mRig->Play(ms(S), kPlayForward);
        auto down = mRig->TakeDown();
        ASSERT_EQ(down.size(), 1u) << "a warning and no reset";
        const TNotifyMessage& m = MessageOf(down[0]);
        EXPECT_EQ(m.code, mk::kMsgNoDisk);
        EXPECT_EQ(m.sender, FOURCC("Read"));
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.text, c.text);

        mRig->ChunkRequest(ms(S), TCmdRequestChunk::kContaining);
        down = mRig->TakeDown();
        ASSERT_EQ(OfSubKind(down, mk::kVRC3ChunkAvailable).size(), 1u);
        mRig->ParserChunkRequest(kNoChunk, ms(S) + 3000);
        EXPECT_EQ(raw(), emptyChunk(ms(S) + 3000));
        mRig->Activity(ms(S), ms(S + 9), 3, 0);
        EXPECT_TRUE(mRig->TakeDown().empty());
        mRig.reset();
    }
}

TEST_F(DiskReaderTest, OlderRecordingsHaveNoActivity)
{
    // A recording of the older format: its header block, then one chunk.
    QByteArray data;
    cByteWriter w(data);
    w.u32(0xA505A5A5);
    w.u32(8);
    w.bytes(QByteArray("oldname\0", 8));
    const qsizetype chunkAt = data.size();
    w.u32(0xA5A5A505);
    w.u32(S);
    w.u32(0);
    TRecordingFiles old;
    old.number = "3";
    old.dataExtension = "vrc";
    old.data = data;
    TIndexChunk tag;
    tag.time = S;
    tag.setOffset(0);
    tag.addActivity(0, 20);
    old.tags = {tag};
    TDiskSpec spec;
    spec.name = "older";
    spec.signature = 0x5eed0400;
    const TDisk& older = disk(spec, {old});
    ASSERT_TRUE(older.error.isEmpty());
    useImages({older.path});
    make(older.PartitionName());
    mRig->Activity(ms(S), ms(S + 3), 3, 0);
    EXPECT_TRUE(mRig->TakeDown().empty());
    mRig->Play(ms(S), kPlayForward);
    mRig->TakeDown();
    mRig->ParserChunkRequest(chunkPosition(0, 0), ms(S));
    EXPECT_EQ(raw(), data + vrc3::endMarker()) << "the header block, then the chunk after it";
    EXPECT_EQ(chunkAt, 16);
}

// A damaged tag file naming a chunk far longer than any recorder writes: the chunk goes without
// records instead of being read into memory.
TEST_F(DiskReaderTest, OversizedChunkGoesWithoutRecords)
{
    const uint64_t far = CVRC3DiskReader::kMaxChunkBytes + 4096;
    TDiskSpec spec;
    spec.name = "oversized";
    spec.signature = 0x5eed0600;
    const TDisk big = MakeDisk(spec, {}, [&](const QString& tree) {
        TIndexChunk first, second;
        first.time = S;
        first.setOffset(16);
        second.time = S + 3;
        second.setOffset(far);
        WriteFile(tree + "/videodata/6.id3", id3codec::encodeFile({first, second}));
        QFile data(tree + "/videodata/6.vrc3");
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(16, 'h'));
        data.seek(qint64(far));
        data.write(mExpected[0].Chunk(0));
    });
    ASSERT_TRUE(big.error.isEmpty()) << big.error.toStdString();
    useImages({big.path});
    make(big.PartitionName());
    mRig->Play(ms(S), kPlayForward);
    mRig->TakeDown();
    mRig->ParserChunkRequest(chunkPosition(0, 0), ms(S));
    EXPECT_EQ(raw(), QByteArray(16, 'h') + emptyChunk(ms(S)));
    mRig->ParserChunkRequest(chunkPosition(0, 1), ms(S + 3));
    EXPECT_EQ(raw(), mExpected[0].Chunk(0) + vrc3::endMarker());
}

TEST_F(DiskReaderTest, ConfigurationWordsAndThePlugInExport)
{
    QLibrary plugin(ovtest::brickDir() + "/libVRC3DiskReader.so");
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    auto entry = reinterpret_cast<CreateBrickProc>(plugin.resolve(kCreateBrickSymbol));
    ASSERT_NE(entry, nullptr);

    const uint32_t vrc3 = FOURCC("vrc3"), disk = FOURCC("Disk"), rdat = FOURCC("RDat");
    const struct
    {
        uint32_t words[4];
        bool accepted;
    } cases[] = {
        {{vrc3, disk, vrc3, rdat}, true},
        {{vrc3, FOURCC("Fold"), vrc3, rdat}, false},
        {{FOURCC("vrc1"), disk, vrc3, rdat}, false},
        {{vrc3, disk, vrc3, FOURCC("Many")}, false},
        {{vrc3, disk, FOURCC("many"), rdat}, false},
        {{vrc3, FOURCC("disk"), vrc3, rdat}, false},
    };
    // The bricks are served by a thread of the test's, so that they are gone before it ends.
    cWorkerThread thread;
    ASSERT_TRUE(thread.create());
    for (const auto& c : cases) {
        TBrickConfig config;
        config.queue = thread.GetReceiver();
        config.brickClass = FOURCC("Read");
        config.inFormat = c.words[0];
        config.inKind = c.words[1];
        config.outFormat = c.words[2];
        config.outKind = c.words[3];
        TBrickConfig::SetText(config.param, mDisk.PartitionName().toStdString());
        CBrick* brick = CVRC3DiskReader::CreateBrick(config);
        EXPECT_EQ(brick != nullptr, c.accepted);
        if (brick) {
            EXPECT_EQ(TBrickConfig::Text(brick->GetConfig().param), mDisk.PartitionName().toStdString())
                << "the kept configuration names the partition, not a pointer";
            EXPECT_EQ(brick->GetConfig().param2[0], 1);
            destroyBrick(brick);
        }
        brick = entry(&config);
        EXPECT_EQ(brick != nullptr, c.accepted);
        if (brick)
            destroyBrick(brick);
        thread.GetReceiver()->Flush(20000);
    }
    EXPECT_EQ(entry(nullptr), nullptr);

    // Through the plug-in, a whole recording list.
    mRig = std::make_unique<cDiskReaderRig>();
    ASSERT_TRUE(mRig->Create(mDisk.PartitionName(), entry));
    mRig->ArchivesRequest();
    const auto up = mRig->TakeUp();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(ArchivesOf(up[0]).count, 3u);
    mRig.reset();
}

} // namespace
