// The parser's flow control: offers, data requests, chunk ends, end markers, preview mode and
// archive header blocks.
#include "tests/bricks/parser/parserfixture.h"

#include <algorithm>
#include <string>

using namespace testarchive;

namespace {

using Flow = ParserFixture;

const uint32_t kTagP = mk::kParserTag;
const uint32_t kTagS = mk::kTagStart;
const uint32_t kTagF = mk::kTagFinish;

TEST_F(Flow, OneChunkPerOfferWithAtMostTwoDataRequests)
{
    Offer(chunkPosition(0, 0), 100000);
    EXPECT_EQ(kindsOf(Up()), (std::vector<uint32_t>{mk::kVRC3ParserChunkRequest, mk::kDataRequest}));

    // A second offer while the first is served waits; the parse it triggers may not ask a third time.
    Offer(chunkPosition(0, 1), 103000);
    EXPECT_TRUE(Up().empty());

    cStream s;
    s.index(100).record(0, filled(300, 1), 0).record(0, filled(200, 2), 1200, 1);
    s.index(103).record(0, filled(100, 3), 400).end();
    Feed(s.take());
    // The waiting offer is taken up as soon as the first chunk finishes.
    EXPECT_EQ(kindsOf(Down()),
              (std::vector<uint32_t>{kTagP, mk::kVRC3Header, kTagS, kTagP, mk::kVRC3Index, kTagP,
                                     mk::kVRC3Video, kTagP, mk::kVRC3Video, kTagF, kTagS, kTagP,
                                     mk::kVRC3Index, kTagP, mk::kVRC3Video, kTagF}));
    EXPECT_EQ(kindsOf(Up()),
              (std::vector<uint32_t>{mk::kVRC3Header, mk::kVRC3Index, mk::kVRC3ChunkFinished,
                                     mk::kVRC3ParserChunkRequest, mk::kVRC3Index, mk::kVRC3ChunkFinished}));
    // Both chunks are done: the next offer is taken up at once.
    Offer(chunkPosition(0, 2), 106000);
    EXPECT_EQ(kindsOf(Up()), (std::vector<uint32_t>{mk::kVRC3ParserChunkRequest}));
}

TEST_F(Flow, IndexThatEndsTheWantedChunkWaitsForTheNextOffer)
{
    Offer(chunkPosition(0, 0), 100000);
    Up();
    cStream s;
    s.index(100).record(0, filled(50, 1), 100).index(103).record(0, filled(60, 2), 0).end();
    Feed(s.take());
    auto down = Down();
    ASSERT_EQ(ofKind(down, kTagF).size(), 1u);
    EXPECT_EQ(tagTime(ofKind(down, kTagF)[0]), 101000u);
    // The index block of 103 s stays buffered, unconsumed.
    const auto indexes = ofKind(down, mk::kVRC3Index);
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(payloadOf<IDX_T>(indexes[0])->time, 100u);
    const auto up = Up();
    ASSERT_EQ(ofKind(up, mk::kVRC3ChunkFinished).size(), 1u);
    EXPECT_EQ(uint64_t(payloadOf<TVRC3ChunkFinished>(ofKind(up, mk::kVRC3ChunkFinished)[0])->info.position),
              chunkPosition(0, 0));

    // The next offer starts with that index block, without asking for bytes first.
    Offer(chunkPosition(0, 1), 103000);
    EXPECT_EQ(kindsOf(Up()),
              (std::vector<uint32_t>{mk::kVRC3ParserChunkRequest, mk::kVRC3Index, mk::kVRC3ChunkFinished}));
    down = Down();
    EXPECT_EQ(kindsOf(down),
              (std::vector<uint32_t>{kTagS, kTagP, mk::kVRC3Index, kTagP, mk::kVRC3Video, kTagF}));
    EXPECT_EQ(tagTime(down.front()), 103000u);
    // This chunk's end marker waits in turn: the next offer starts from it and asks for nothing
    // but the chunk, sending nothing down.
    Offer(chunkPosition(0, 2), 106000);
    EXPECT_TRUE(Down().empty());
    EXPECT_EQ(kindsOf(Up()).back(), mk::kVRC3ParserChunkRequest);
}

TEST_F(Flow, EndMarkerClosesTheOpenChunkAndTheNextOfferDropsWhatFollowsIt)
{
    Offer(chunkPosition(0, 0), 100000);
    cStream s;
    s.index(100).record(0, filled(50, 1), 2100).end().index(200);
    Feed(s.take());
    const auto down = Down();
    EXPECT_EQ(kindsOf(down).back(), kTagF);
    EXPECT_EQ(tagTime(down.back()), 103000u);
    EXPECT_EQ(ofKind(down, kTagF).size(), 1u);

    Offer(chunkPosition(0, 1), 103000);
    EXPECT_TRUE(Down().empty());
    EXPECT_EQ(kindsOf(Up()).back(), mk::kVRC3ParserChunkRequest);
    // The index block of 200 s behind the end marker is gone: the chunk's own bytes come first.
    cStream next;
    next.take(); // no header: it was given already
    next.index(103).record(0, filled(30, 2), 0).end();
    Feed(next.take());
    const auto after = Down();
    const auto indexes = ofKind(after, mk::kVRC3Index);
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(payloadOf<IDX_T>(indexes[0])->time, 103u);
    EXPECT_EQ(ofKind(after, mk::kVRC3Video).size(), 1u);
}

TEST_F(Flow, HeaderSplitOverTwoDeliveriesIsParsedWhenTheSecondArrives)
{
    Offer(chunkPosition(0, 0), 100000);
    cStream s;
    const QByteArray all = s.bytes();
    Feed(all.left(20));
    EXPECT_TRUE(Down().empty());
    EXPECT_EQ(kindsOf(Up()),
              (std::vector<uint32_t>{mk::kVRC3ParserChunkRequest, mk::kDataRequest, mk::kDataRequest}));
    Feed(all.mid(20));
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{kTagP, mk::kVRC3Header}));
}

TEST_F(Flow, GarbageBeforeTheHeaderIsSkippedAndTheTagNamesTheSyncWord)
{
    Offer(chunkPosition(0, 0), 100000);
    cStream s;
    Feed(QByteArray(37, '\x5A') + s.take());
    const auto down = Down();
    ASSERT_EQ(kindsOf(down), (std::vector<uint32_t>{kTagP, mk::kVRC3Header}));
    EXPECT_EQ(uint64_t(payloadOf<TParserTag>(down[0])->offset), 37u);
}

TEST_F(Flow, ChunkRequestParsesWhatTheReaderStreams)
{
    ChunkRequest();
    EXPECT_EQ(kindsOf(Up()), (std::vector<uint32_t>{mk::kDataRequest}));
    cStream s;
    s.index(100).record(16, filled(40, 1)).record(0, filled(30, 2), 500);
    Feed(s.take());
    EXPECT_EQ(ofKind(Down(), mk::kVRC3Sound).size(), 1u);
    // The reader's end of file closes the chunk.
    EndOfFile();
    const auto down = Down();
    EXPECT_EQ(kindsOf(down), (std::vector<uint32_t>{kTagF, mk::kNotifyMessage}));
    EXPECT_EQ(tagTime(down[0]), 101000u);
    EXPECT_EQ(kindsOf(Up()).back(), mk::kVRC3ChunkFinished);
}

// Only the reader's end-of-file warning closes the chunk: the same code in another class, or
// another warning, leaves it open.
TEST_F(Flow, OnlyTheEndOfFileWarningClosesTheChunk)
{
    ChunkRequest();
    Up();
    cStream s;
    s.index(100).record(0, filled(30, 2), 500);
    Feed(s.take());
    Down();
    for (const cMemBlock& other : {messageNotify(0, kReaderLevel, mk::kMsgError, mk::kMsgEndOfFile),
                                   messageNotify(0, kReaderLevel, mk::kMsgWarning, mk::kMsgNoArchive)})
        mParser.onNotify(other);
    EXPECT_TRUE(ofKind(Down(), kTagF).empty());
    EXPECT_TRUE(ofKind(Up(), mk::kVRC3ChunkFinished).empty());
    EndOfFile();
    EXPECT_EQ(ofKind(Down(), kTagF).size(), 1u);
    EXPECT_EQ(ofKind(Up(), mk::kVRC3ChunkFinished).size(), 1u);
}

// An archive header block goes downstream after its parser tag, which names the block's sync
// word, and upstream at once with the same record.
TEST_F(Flow, ArchiveHeaderGoesUpstreamAndItsTagNamesItsSyncWord)
{
    ChunkRequest();
    Up();
    cStream s;
    s.index(100).record(0, filled(30, 1), 100);
    const uint64_t at = uint64_t(s.bytes().size());
    s.archiveHeader(8 + 40, 1234).record(0, filled(40, 2), 200).index(103).end();
    Feed(s.take());
    const auto down = Down();
    const auto it = std::find_if(down.begin(), down.end(),
                                 [](const cMemBlock& b) { return b.GetType() == mk::kVRC3ArchiveHeader; });
    ASSERT_NE(it, down.end());
    ASSERT_NE(it, down.begin());
    ASSERT_EQ(std::prev(it)->GetType(), kTagP);
    EXPECT_EQ(payloadOf<TParserTag>(*std::prev(it))->offset, at);
    const auto up = ofKind(Up(), mk::kVRC3ArchiveHeader);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(payloadOf<ARCHIVE_T_HDR>(up[0])->time, 1234u);
    EXPECT_EQ(payloadOf<ARCHIVE_T_HDR>(up[0])->length, 8u + 40u);
    EXPECT_EQ(payloadOf<ARCHIVE_T_HDR>(*it)->time, 1234u);
}

TEST(ParserDeath, AnInputFormatOtherThanTheTwoGenerationsEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TBrickConfig config;
    config.inFormat = FOURCC("mjpe");
    EXPECT_DEATH(
        {
            CVrc3Parser parser;
            parser.onCreate(config);
        },
        "CVrc3Parser::onCreate wrong input.format");
}

// Which offers are taken up, after a first chunk at position 5 has been served.
struct TOfferCase
{
    uint8_t direction;
    uint64_t position;
    uint64_t time;
    bool accepted;
};
void PrintTo(const TOfferCase& c, std::ostream* os)
{
    *os << (c.direction ? "forward " : "backward ") << int64_t(c.position) << "@" << c.time;
}

class Offers : public ParserFixture, public ::testing::WithParamInterface<TOfferCase>
{
};

TEST_P(Offers, FollowThePlayDirection)
{
    const TOfferCase c = GetParam();
    Reset(c.direction);
    Offer(5, 15000);
    cStream s;
    s.index(15).end();
    Feed(s.take());
    Up();
    Offer(c.position, c.time);
    const auto up = Up();
    EXPECT_EQ(!ofKind(up, mk::kVRC3ParserChunkRequest).empty(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, Offers,
                         ::testing::Values(TOfferCase{kPlayForward, 6, 18000, true},
                                           TOfferCase{kPlayForward, 5, 15000, false},
                                           TOfferCase{kPlayForward, 4, 12000, false},
                                           TOfferCase{kPlayBackward, 4, 12000, true},
                                           TOfferCase{kPlayBackward, 6, 18000, false},
                                           TOfferCase{kPlayForward, kNoChunk, 15000, false},
                                           TOfferCase{kPlayForward, kNoChunk, 18000, true}));

TEST_F(Flow, PreviewModeSendsTheFirstVideoRecordOfChannelsZeroToThree)
{
    vrc3::TVrc3Header h = standardHeader();
    h.descriptors.append({2, vrc3::kStreamVideo, "mp4v", "Camera 2", ""});
    h.descriptors.append({4, vrc3::kStreamVideo, "mp4v", "Camera 4", ""});
    Offer(chunkPosition(0, 3), 100000, true);
    cStream s(h);
    s.index(100).record(0, filled(10, 1)).record(4, filled(10, 2)).record(1, filled(10, 3));
    s.record(0, filled(10, 4)).record(2, filled(10, 5)).end();
    Feed(s.take());
    const auto down = Down();
    EXPECT_EQ(kindsOf(down), (std::vector<uint32_t>{mk::kVRC3HeaderPreview, mk::kVRC3IndexPreview,
                                                    mk::kVRC3Preview, mk::kVRC3Preview, mk::kVRC3Preview}));
    std::vector<int> channels;
    for (const cMemBlock& b : down)
        if (b.GetType() == mk::kVRC3Preview)
            channels.push_back(recordHead(b)->channel);
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2}));
    const auto finished = ofKind(Up(), mk::kVRC3ChunkFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(uint64_t(payloadOf<TVRC3ChunkFinished>(finished[0])->info.position), kNoChunk);
}

TEST_F(Flow, IndexAfterTwoArchiveHeadersGoesUpstreamOnly)
{
    Offer(chunkPosition(0, 0), 100000);
    const QByteArray a = filled(40, 1), b = filled(30, 2);
    cStream s;
    s.index(100).archiveHeader(8 + 40).record(0, a).archiveHeader(8 + 30).record(1, b);
    s.index(103).end();
    Feed(s.take());
    const auto down = Down();
    EXPECT_EQ(ofKind(down, mk::kVRC3ArchiveHeader).size(), 2u);
    EXPECT_EQ(ofKind(down, mk::kVRC3Video).size(), 2u);
    EXPECT_EQ(ofKind(down, mk::kVRC3Index).size(), 1u);
    EXPECT_EQ(ofKind(down, kTagF).size(), 1u);
    const auto up = Up();
    const auto indexes = ofKind(up, mk::kVRC3Index);
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(payloadOf<IDX_T>(indexes[1])->time, 103u);
}

// Archive header blocks placed as recorders and the generator place them, driven as the file
// reader's indexing run drives the parser: one chunk request first and one more per finish tag.
// Every placement must give one chunk per request, a work count that never goes below 0 and a
// run that reaches the end marker.
struct TArchiveHeaderCase
{
    const char* name;
    // I index (time in the number), A archive header, r a record, H a header, E the end marker.
    std::vector<std::string> layout;
    std::vector<uint32_t> indexesDown;   // index blocks that open a chunk
    std::vector<uint32_t> indexesUpOnly; // index blocks after two archive headers
};

QByteArray layoutBytes(const std::vector<std::string>& layout)
{
    cStream s;
    int seed = 0;
    for (const std::string& item : layout) {
        switch (item[0]) {
        case 'I':
            s.index(uint32_t(std::stoul(item.substr(1))));
            break;
        case 'A':
            s.archiveHeader(8 + 40);
            break;
        case 'r':
            ++seed;
            s.record(0, filled(40, seed), uint16_t(seed * 40));
            break;
        case 'H':
            s.raw(cStream().bytes());
            break;
        case 'E':
            s.end();
            break;
        }
    }
    return s.take();
}

TEST_F(Flow, ArchiveHeaderPlacementsKeepOneChunkPerRequest)
{
    const std::vector<TArchiveHeaderCase> cases = {
        {"one after each index block (the generator's layout)",
         {"I100", "A", "r", "I103", "A", "r", "I106", "A", "r", "I109", "A", "r", "I112", "A", "r", "E"},
         {100, 103, 106, 109, 112},
         {}},
        {"two within a chunk",
         {"I100", "A", "r", "A", "r", "I103", "r", "I106", "r", "E"},
         {100, 106},
         {103}},
        {"two before the first index block",
         {"A", "r", "A", "r", "I100", "r", "I103", "r", "E"},
         {103},
         {100}},
        {"one, then a header block", {"I100", "A", "r", "H", "I103", "A", "r", "E"}, {100, 103}, {}},
        {"a recorder's answer: one before the chunk's index block, one before the closing one",
         {"A", "I100", "r", "A", "I103", "E"},
         {100},
         {103}},
        {"two recorder's answers",
         {"A", "I100", "r", "A", "I103", "H", "A", "I103", "r", "A", "I106", "E"},
         {100, 103},
         {106}},
        {"three within a chunk", {"I100", "A", "r", "A", "r", "A", "r", "I103", "r", "E"}, {100, 103}, {}},
    };
    for (const TArchiveHeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Down();
        Up();
        ChunkRequest();
        Feed(layoutBytes(c.layout));
        std::vector<uint32_t> down, up;
        bool ended = false;
        for (int round = 0; round < 20; ++round) {
            int finishes = 0;
            for (const cMemBlock& b : Down()) {
                if (b.GetType() == mk::kVRC3Index)
                    down.push_back(payloadOf<IDX_T>(b)->time);
                finishes += streamTagKind(b) == kTagF ? 1 : 0;
            }
            const auto commands = Up();
            for (const cMemBlock& b : ofKind(commands, mk::kVRC3Index))
                up.push_back(payloadOf<IDX_T>(b)->time);
            if (finishes == 0) {
                // The end marker was reached and consumed with work left: the parser asks once
                // more, since in a file more archive or the end of the file may follow. A
                // delivery that is nothing but an end marker (a serving reader's answer) ends
                // the asking.
                ended = ofKind(commands, mk::kDataRequest).size() == 1;
                Feed(vrc3::endMarker());
                ended = ended && ofKind(Up(), mk::kDataRequest).empty();
                break;
            }
            EXPECT_EQ(finishes, 1) << "round " << round;
            ChunkRequest();
        }
        EXPECT_EQ(down, c.indexesDown);
        std::vector<uint32_t> upOnly;
        for (uint32_t t : up)
            if (std::find(down.begin(), down.end(), t) == down.end())
                upOnly.push_back(t);
        EXPECT_EQ(upOnly, c.indexesUpOnly);
        EXPECT_TRUE(ended);
    }
}

TEST_F(Flow, ResetReturnsToTheStartButKeepsTheGeneration)
{
    vrc3::TVrc3Header vrc = standardHeader(vrc3::eGeneration::Vrc);
    Offer(chunkPosition(0, 0), 100000);
    cStream s(vrc);
    s.index(100).record(0, filled(20, 1));
    Feed(s.take());
    ASSERT_EQ(ofKind(Down(), kTagS).size(), 1u); // the chunk is open
    Reset(kPlayBackward);
    // The reset goes on downstream; the open chunk is not finished.
    const auto down = Down();
    EXPECT_EQ(kindsOf(down).back(), mk::kVRC3Reset);
    EXPECT_TRUE(ofKind(down, kTagF).empty());

    // Nothing of the old chunk is left: the next offer is taken up at once and asks for bytes,
    // which are read from a header on, without the old chunk's bytes.
    Up();
    Offer(chunkPosition(0, 1), 103000);
    EXPECT_EQ(kindsOf(Up()), (std::vector<uint32_t>{mk::kVRC3ParserChunkRequest, mk::kDataRequest}));
    Feed(filled(20, 7)); // not a header: dropped
    EXPECT_TRUE(Down().empty());
    cStream again(vrc);
    again.index(103).record(16, filled(1600, 2)).record(0, filled(20, 3)).end();
    Feed(again.take());
    const auto after = Down();
    EXPECT_EQ(ofKind(after, mk::kVRC3Header).size(), 1u);
    const auto video = ofKind(after, mk::kVRC3Video);
    ASSERT_EQ(video.size(), 1u);
    // The sound of this chunk alone sets the video's time: 3,200 IMA samples at 8000 Hz.
    EXPECT_EQ(payloadOf<DATA_T_VIDEO>(video[0])->timeOffset, 400);
    const auto finish = ofKind(after, kTagF);
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(tagTime(finish[0]), 104000u);
}

TEST_F(Flow, DeliveryWithoutAHeaderEndsAtItsEndMarkerWithoutAskingAgain)
{
    Offer(chunkPosition(0, 0), 100000);
    Up();
    QByteArray junk = filled(100, 9);
    Feed(junk + vrc3::endMarker());
    EXPECT_TRUE(Down().empty());
    EXPECT_TRUE(Up().empty());
    // Nothing of it stays buffered: the next offer's bytes are read from their header on.
    Offer(chunkPosition(0, 1), 103000);
    cStream s;
    s.index(103).end();
    Feed(s.take());
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{kTagP, mk::kVRC3Header, kTagS, kTagP, mk::kVRC3Index, kTagF}));
}

} // namespace
