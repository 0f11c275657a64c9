// The stream base: chunk requests and their empty-chunk answers outside the range, the release
// queue, joining of split records, reset and ready, and the event and activity notifications.
#include "bricks/streams/base/stream.h"
#include "tests/bricks/streams/streamfixture.h"

#include "platform/gantry/debuglog.h"

using namespace streamtest;
using testarchive::filled;

namespace {

// A stream that queues every tag and every joined record of its channel as it is.
class cPlainStream : public CVRC3Stream
{
public:
    cPlainStream() { mKind = 7; }
    bool onData(const cMemBlock& block) override
    {
        if (block.GetType() == mk::kStreamTag) {
            QueueBlock(block);
            return true;
        }
        if (block.GetType() == mk::kVRC3Binary) {
            if (AssembleRecord(block)) {
                ++mJoined;
                QueueBlock(mRecord);
            }
            return true;
        }
        return CVRC3Stream::onData(block);
    }
    void OnChunkCmd(const cMemBlock&) override { ++mChunkCommands; }
    bool OnHeader(const cMemBlock&) override { return true; }

    int mChunkCommands = 0;
    int mJoined = 0;
};

using Base = StreamFixture<cPlainStream>;

constexpr uint64_t S = 1'000'000;
constexpr uint64_t E = 1'030'000;

// A request and how it is answered: by an empty chunk with tags at start/finish, or passed upstream.
struct TEmptyCase
{
    bool range; // a "TimR" S..E arrived
    uint8_t direction;
    uint64_t t;
    uint32_t mode;
    bool empty;
    uint64_t start, finish;
};
void PrintTo(const TEmptyCase& c, std::ostream* os)
{
    *os << (c.direction ? "forward_" : "backward_") << c.t << "_mode" << c.mode;
}

class EmptyChunks : public StreamFixture<cPlainStream>, public ::testing::WithParamInterface<TEmptyCase>
{
};

TEST_P(EmptyChunks, LieOnTheGridOfTheRange)
{
    const TEmptyCase c = GetParam();
    Make(5);
    Header();
    if (c.range)
        Notify(timeRangeBlock(S, E));
    Ctrl(playBlock(c.direction));
    Down();
    Up();
    Request(c.t, c.mode);
    const auto down = Down();
    const auto up = Up();
    if (!c.empty) {
        EXPECT_TRUE(down.empty());
        EXPECT_EQ(kindsOf(up), (std::vector<uint32_t>{mk::kRequestChunk}));
        EXPECT_EQ(mStream.mChunkCommands, 1);
        return;
    }
    EXPECT_TRUE(up.empty());
    EXPECT_EQ(mStream.mChunkCommands, 0);
    ASSERT_EQ(kindsOf(down), (std::vector<uint32_t>{mk::kTagStart, mk::kTagFinish}));
    const TStreamTag start = *payloadOf<TStreamTag>(down[0]), finish = *payloadOf<TStreamTag>(down[1]);
    EXPECT_EQ(start.time, c.start);
    EXPECT_EQ(finish.time, c.finish);
    EXPECT_EQ(start.streamKind, 7u);
    EXPECT_EQ(start.channel, 5u);
    EXPECT_EQ(finish.streamKind, 7u);
    EXPECT_EQ(finish.channel, 0u);
    // The answer spent the request: a chunk that comes now waits for the next one.
    Chunk(c.finish + 30);
    EXPECT_TRUE(Down().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyChunks,
    ::testing::Values(TEmptyCase{true, kPlayBackward, S, 1, true, S, S + 2970},
                      TEmptyCase{true, kPlayBackward, S, 2, true, S - 3000, S - 30},
                      TEmptyCase{true, kPlayBackward, S - 7000, 1, true, S - 6000, S - 3030},
                      TEmptyCase{true, kPlayBackward, S - 7000, 2, true, S - 9000, S - 6030},
                      TEmptyCase{true, kPlayBackward, S - 2999, 1, true, S, S + 2970},
                      TEmptyCase{true, kPlayForward, E + 4500, 1, true, E + 3000, E + 5970},
                      TEmptyCase{true, kPlayForward, E, 1, true, E, E + 2970},
                      TEmptyCase{true, kPlayForward, E, 2, true, E + 3000, E + 5970},
                      TEmptyCase{true, kPlayForward, E + 6000, 2, true, E + 9000, E + 11970},
                      TEmptyCase{true, kPlayForward, S, 1, false, 0, 0},
                      TEmptyCase{true, kPlayForward, S - 5000, 1, false, 0, 0},
                      TEmptyCase{true, kPlayBackward, E, 1, false, 0, 0},
                      TEmptyCase{true, kPlayBackward, S + 1, 2, false, 0, 0},
                      TEmptyCase{false, kPlayForward, ~uint64_t(0) - 1, 1, false, 0, 0},
                      TEmptyCase{false, kPlayBackward, 0, 1, true, 0, 2970},
                      TEmptyCase{false, kPlayBackward, 1, 1, false, 0, 0}));

TEST_F(Base, OutOfRangeRequestBeforeTheFirstHeaderIsNotCounted)
{
    Make(5);
    Notify(timeRangeBlock(S, E));
    Down();
    Request(E + 100);
    EXPECT_TRUE(Down().empty());
    EXPECT_TRUE(Up().empty());
    Header();
    // One request, one chunk: the second chunk waits.
    Request(S);
    Chunk(S);
    Chunk(S + 3000);
    EXPECT_EQ(ofKind(Down(), mk::kTagFinish).size(), 1u);
    // The second chunk waits whole and answers the next request at once.
    Up();
    Request(S + 3000, TCmdRequestChunk::kNext);
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{mk::kTagStart, mk::kTagFinish}));
    EXPECT_TRUE(Up().empty());
}

TEST_F(Base, OneChunkIsReleasedPerRequestAndAWaitingChunkAnswersAtOnce)
{
    Make(5);
    Header();
    Request(S);
    EXPECT_EQ(kindsOf(Up()), (std::vector<uint32_t>{mk::kRequestChunk}));
    Chunk(S, {recordBlock(mk::kVRC3Binary, 5, filled(10, 1))});
    Chunk(S + 3000, {recordBlock(mk::kVRC3Binary, 5, filled(10, 2))});
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{mk::kTagStart, mk::kVRC3Binary, mk::kTagFinish}));

    Request(S + 3000, TCmdRequestChunk::kNext);
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{mk::kTagStart, mk::kVRC3Binary, mk::kTagFinish}));
    EXPECT_TRUE(Up().empty()); // answered from the queue, not passed on
    EXPECT_EQ(mStream.mChunkCommands, 2);

    // The same command reaching the brick again is ignored.
    const cMemBlock again = requestBlock(S + 6000, 2);
    Ctrl(again);
    Ctrl(again);
    EXPECT_EQ(mStream.mChunkCommands, 3);
    // It counts once: the next chunk is released, the one after it waits.
    Chunk(S + 6000);
    EXPECT_EQ(ofKind(Down(), mk::kTagFinish).size(), 1u);
    Chunk(S + 9000);
    EXPECT_TRUE(Down().empty());
}

TEST_F(Base, BlocksBeforeTheFirstHeaderAreDropped)
{
    Make(5);
    Request(S);
    Chunk(S, {recordBlock(mk::kVRC3Binary, 5, filled(10, 1))});
    EXPECT_TRUE(Down().empty());
    // Nothing of them was kept for a later request either.
    Header();
    Down();
    Request(S, TCmdRequestChunk::kNext);
    EXPECT_TRUE(Down().empty());
}

TEST_F(Base, SplitRecordsAreJoinedInOrder)
{
    Make(5);
    Header();
    Request(S);
    Data(tagBlock(mk::kTagStart, S));
    Data(recordBlock(mk::kVRC3Binary, 5, filled(100, 1), 2));
    Data(recordBlock(mk::kVRC3Binary, 5, filled(80, 2), 0));
    Data(recordBlock(mk::kVRC3Binary, 5, filled(30, 3), 1));
    // A lone last piece goes after whatever the buffer holds.
    Data(recordBlock(mk::kVRC3Binary, 5, filled(7, 4), 1));
    EXPECT_EQ(mStream.mJoined, 2);
    const auto records = ofKind(Down(), mk::kVRC3Binary);
    ASSERT_EQ(records.size(), 2u);
    const QByteArray joined = filled(100, 1) + filled(80, 2) + filled(30, 3);
    EXPECT_EQ(extraBytes(records[0], 4), joined);
    EXPECT_EQ(payloadOf<DATA_T>(records[0])->length, 100); // the first piece's head
    EXPECT_EQ(payloadOf<DATA_T>(records[0])->pieceClass(), 2);
    EXPECT_EQ(extraBytes(records[1], 4), joined + filled(7, 4));
}

TEST_F(Base, LonePieceWithNothingHeldIsDropped)
{
    Make(5);
    Header();
    Request(S);
    Data(recordBlock(mk::kVRC3Binary, 5, filled(7, 4), 1));
    EXPECT_EQ(mStream.mJoined, 0);
}

// A record may be joined from at most cRecordPieces::kMaxBytes bytes and kMaxPieces pieces; a
// record beyond either is dropped, and so is the rest of its pieces.
TEST(RecordPieces, JoinedRecordIsBoundedInBytesAndPieces)
{
    constexpr int kLargest = 65535;
    const int fullPieces = int(cRecordPieces::kMaxBytes / kLargest);
    struct TCase
    {
        const char* name;
        int middles;    // middle pieces after a first piece of 4 bytes
        int middleSize; // record bytes of each
        int lastSize;
        bool complete;
    };
    const int pieceLimit = int(cRecordPieces::kMaxPieces);
    const int roomLeft = int(cRecordPieces::kMaxBytes) - 8 - fullPieces * kLargest;
    const std::vector<TCase> cases{
        {"bytes_at_the_limit", fullPieces, kLargest, roomLeft, true},
        {"bytes_beyond_the_limit", fullPieces, kLargest, roomLeft + 1, false},
        {"pieces_at_the_limit", pieceLimit - 2, 0, 1, true},
        {"pieces_beyond_the_limit", pieceLimit - 1, 0, 1, false},
    };
    const cMemBlock largest = recordBlock(mk::kVRC3Binary, 5, filled(kLargest, 2), 0);
    const cMemBlock empty = recordBlock(mk::kVRC3Binary, 5, QByteArray(), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        cRecordPieces record;
        EXPECT_FALSE(record.Add(recordBlock(mk::kVRC3Binary, 5, filled(4, 1), 2)));
        for (int i = 0; i < c.middles; ++i)
            EXPECT_FALSE(record.Add(c.middleSize ? largest : empty));
        EXPECT_EQ(record.Add(recordBlock(mk::kVRC3Binary, 5, filled(c.lastSize, 3), 1)), c.complete);
        if (!c.complete) {
            EXPECT_TRUE(record.IsEmpty());
            EXPECT_FALSE(record.Add(recordBlock(mk::kVRC3Binary, 5, filled(1, 3), 1))) << "nothing held";
            continue;
        }
        const size_t size = 8 + size_t(c.middles) * size_t(c.middleSize) + size_t(c.lastSize);
        ASSERT_EQ(record.Size(), size);
        const cDataBlock joined = record.Joined();
        ASSERT_EQ(joined.GetSize(), size);
        EXPECT_EQ(extraBytes(joined, size - size_t(c.lastSize)), filled(c.lastSize, 3));
    }
}

TEST_F(Base, ResetEmptiesTheQueueAndAnnouncesReadiness)
{
    Make(5);
    Header();
    Request(S);
    Chunk(S);
    Chunk(S + 3000);
    ASSERT_EQ(ofKind(Down(), mk::kTagFinish).size(), 1u); // the second chunk waits
    cDebugLog::ClearCapture();
    Notify(resetBlock(123456, kPlayBackward, -3));
    const auto down = Down();
    ASSERT_EQ(kindsOf(down), (std::vector<uint32_t>{mk::kReady}));
    const TReadyNotification ready = *payloadOf<TReadyNotification>(down[0]);
    EXPECT_EQ(uint64_t(ready.time), 123456u);
    EXPECT_EQ(ready.direction, kPlayBackward);
    EXPECT_EQ(int32_t(ready.speed), -3);
    ASSERT_FALSE(cDebugLog::Captured().isEmpty());
    EXPECT_TRUE(
        cDebugLog::Captured().last().startsWith(QStringLiteral("'CVRC3Stream::onNotify' in thread 0x")));
    EXPECT_TRUE(cDebugLog::Captured().last().endsWith(QStringLiteral("; send CReadyNotification")));
    // The waiting chunk is gone and no request is left over: a request goes upstream and the
    // next chunk answers it alone.
    Request(S + 3000);
    EXPECT_TRUE(Down().empty());
    EXPECT_EQ(kindsOf(Up()).back(), mk::kRequestChunk);
    Chunk(S + 3000);
    Chunk(S + 6000);
    EXPECT_EQ(ofKind(Down(), mk::kTagFinish).size(), 1u);
}

TEST_F(Base, CommandsAndNotificationsTakeTheirWays)
{
    Make(3);
    Ctrl(playBlock(kPlayBackward));
    TGetTimeRange get;
    Ctrl(cGetTimeRangeCmd(&get));
    EXPECT_EQ(kindsOf(Up()), (std::vector<uint32_t>{mk::kPlay, mk::kGetTimeRange}));

    Notify(timeRangeBlock(S, E));
    TActivityGist gist;
    gist.channel = 3;
    Notify(cNotifyBlock<TActivityGist>(&gist));
    TNotifyBase unknown{FOURCC("Xyz1")};
    Notify(cNotifyBlock<TNotifyBase>(&unknown));
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{mk::kTimeRange, FOURCC("Xyz1")}));

    TEventList events;
    events.items = {{1000, 3, "a"}, {2000, 4, "b"}, {3000, 3, "c"}};
    Notify(cNotifyBlock<TEventList>(&events));
    auto down = Down();
    ASSERT_EQ(down.size(), 1u);
    const TEventList& mine = *payloadOf<TEventList>(down[0]);
    ASSERT_EQ(mine.items.size(), 2);
    EXPECT_EQ(mine.items[1].text, QByteArray("c"));
    events.items = {{1000, 4, "b"}};
    Notify(cNotifyBlock<TEventList>(&events));
    EXPECT_TRUE(Down().empty());

    TEventList2 two;
    two.bytes = packEventList2({{1, {{5000, 1, "x"}}}, {3, {{6000, 3, "y"}}}});
    Notify(cNotifyBlock<TEventList2>(&two));
    down = Down();
    ASSERT_EQ(down.size(), 1u);
    const QByteArray kept = payloadOf<TEventList2>(down[0])->bytes;
    const auto table = eventList2Table(kept);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].channel, 3u);
    EXPECT_EQ(eventList2Events(kept, 3).value(0).text, QByteArray("y"));
    two.bytes = packEventList2({{1, {{5000, 1, "x"}}}});
    Notify(cNotifyBlock<TEventList2>(&two));
    EXPECT_TRUE(Down().empty());

    // The play went backward and the range was taken: a request before its start is answered by
    // the empty chunk after it on the grid, not passed upstream.
    Header();
    Down();
    Up();
    Request(S - 7000);
    EXPECT_TRUE(Up().empty());
    down = Down();
    ASSERT_EQ(kindsOf(down), (std::vector<uint32_t>{mk::kTagStart, mk::kTagFinish}));
    EXPECT_EQ(payloadOf<TStreamTag>(down[0])->time, S - 6000);
}

} // namespace
