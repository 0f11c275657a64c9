// Records: chunk finish times, heads, split records, resynchronisation after garbage and damage,
// and the cut-off tail of a delivery.
#include "tests/bricks/parser/parserfixture.h"

#include "platform/diduda/sliceblock.h"

using namespace testarchive;

namespace {

using Records = ParserFixture;

// Video time offsets of one chunk starting at 100 s and the finish tag they lead to.
struct TFinishCase
{
    std::vector<uint16_t> offsets;
    uint64_t finishMs;
};
void PrintTo(const TFinishCase& c, std::ostream* os)
{
    *os << "offsets";
    for (uint16_t o : c.offsets)
        *os << " " << o;
}

class FinishTimes : public ParserFixture, public ::testing::WithParamInterface<TFinishCase>
{
};

TEST_P(FinishTimes, FollowTheFurthestVideoOffset)
{
    const TFinishCase c = GetParam();
    Offer(chunkPosition(0, 0), 100000);
    cStream s;
    s.index(100);
    for (uint16_t offset : c.offsets)
        s.record(0, filled(20, offset), offset);
    Feed(s.take());
    Feed(vrc3::endMarker());
    const auto finish = ofKind(Down(), mk::kTagFinish);
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(tagTime(finish[0]), c.finishMs);
    EXPECT_EQ(payloadOf<TStreamTag>(finish[0])->streamKind, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FinishTimes,
    ::testing::Values(TFinishCase{{0, 1200, 2960}, 103000}, TFinishCase{{}, 100000},
                      TFinishCase{{0}, 100000}, TFinishCase{{1}, 101000},
                      TFinishCase{{3000}, 103000}, TFinishCase{{3500}, 104000},
                      TFinishCase{{3500, 40}, 101000}, TFinishCase{{3500, 0}, 104000},
                      TFinishCase{{2999, 1}, 103000}, TFinishCase{{40, 3500}, 104000}));

TEST_F(Records, HeadsAndParserTagsFollowThePieceClass)
{
    Offer(chunkPosition(0, 0), 100000);
    const QByteArray frame = filled(250, 4);
    cStream s;
    s.index(100).record(0, frame, 700, 2, 0x05, 100).record(16, filled(30, 1)).end();
    Feed(s.take());
    const auto down = Down();
    const auto video = ofKind(down, mk::kVRC3Video);
    ASSERT_EQ(video.size(), 3u);
    // First piece: 8-byte head; middle and last: 4-byte head only.
    EXPECT_EQ(video[0].GetSize(), 8u + 100);
    EXPECT_EQ(recordHead(video[0])->pieceClass(), vrc3::kPieceFirst);
    EXPECT_EQ(video[1].GetSize(), 4u + 100);
    EXPECT_EQ(recordHead(video[1])->pieceClass(), vrc3::kPieceMiddle);
    EXPECT_EQ(video[2].GetSize(), 4u + 50);
    EXPECT_EQ(recordHead(video[2])->pieceClass(), vrc3::kPieceLast);
    EXPECT_EQ(extraBytes(video[0], 8) + extraBytes(video[1], 4) + extraBytes(video[2], 4), frame);
    // Tags: the header, the index, the first piece and the sound record.
    const auto tags = ofKind(down, mk::kParserTag);
    ASSERT_EQ(tags.size(), 4u);
    const QByteArray header = cStream().bytes();
    EXPECT_EQ(uint64_t(payloadOf<TParserTag>(tags[2])->offset), uint64_t(header.size() + 13));
    EXPECT_EQ(uint64_t(payloadOf<TParserTag>(tags[3])->offset),
              uint64_t(header.size() + 13 + 108 + 104 + 54));
}

TEST_F(Records, GarbageBeforeAnIndexAndACutTailLeaveEveryIntactRecord)
{
    // Garbage that starts like a record of a channel without a stream type.
    QByteArray garbage = filled(23, 3);
    garbage[3] = char(200);
    cStream s;
    s.index(100).record(0, filled(300, 1), 100).record(1, filled(900, 2), 200, 0, 0, 400).raw(garbage);
    s.index(103).record(0, filled(120, 3), 0).record(1, filled(400, 4), 100);
    QByteArray bytes = s.take();
    bytes.chop(40);
    bytes += vrc3::endMarker();

    Offer(chunkPosition(0, 0), 100000);
    Feed(bytes);
    Offer(chunkPosition(0, 1), 103000);
    const auto down = Down();
    EXPECT_EQ(ofKind(down, mk::kTagStart).size(), 2u);
    EXPECT_EQ(ofKind(down, mk::kTagFinish).size(), 2u);
    const auto video = ofKind(down, mk::kVRC3Video);
    // 300, three pieces of 900, 120; the cut record of 400 is dropped.
    ASSERT_EQ(video.size(), 5u);
    EXPECT_EQ(extraBytes(video[4], 8), filled(120, 3));
    EXPECT_EQ(kindsOf(down).back(), mk::kTagFinish);
    // The cut record is gone; the end marker waits for the next chunk, which it ends at once.
    Offer(chunkPosition(0, 2), 106000);
    EXPECT_TRUE(Down().empty());
}

TEST_F(Records, RecordOfAChannelWithoutTypeSendsTheParserToTheNextSyncWord)
{
    Offer(chunkPosition(0, 0), 100000);
    cStream s;
    s.index(100).record(0, filled(30, 1));
    QByteArray bytes = s.take();
    bytes += QByteArray("\x10\x00\xC0\x63", 4) + filled(16, 2); // channel 99 has no descriptor
    s.record(0, filled(40, 3)).index(103).record(0, filled(50, 4)).end();
    bytes += s.take();
    Feed(bytes);
    Offer(chunkPosition(0, 1), 103000);
    const auto video = ofKind(Down(), mk::kVRC3Video);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(extraBytes(video[1], 8), filled(50, 4));
}

TEST_F(Records, DamagedHeaderIsDroppedAndTheNextHeaderTaken)
{
    cStream first;
    QByteArray damaged = first.take();
    damaged[4] = char(10); // A now ends inside the name: the name runs past its part
    damaged[5] = 0;
    vrc3::TVrc3Header h = standardHeader();
    h.name = "second";
    cStream second(h);
    second.index(100).end();
    Offer(chunkPosition(0, 0), 100000);
    Feed(damaged + second.take());
    const auto headers = ofKind(Down(), mk::kVRC3Header);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(payloadOf<HDR_T>(headers[0])->name, QByteArray("second"));
}

TEST_F(Records, HeaderRecordCarriesDescriptorsAndTexts)
{
    vrc3::TVrc3Header h = standardHeader();
    h.texts.append({12, "no slot"});
    h.descriptors.append({0, vrc3::kStreamVideo, "H264", "Front", "-base_fps=5 "});
    Offer(chunkPosition(0, 0), 100000);
    cStream s(h);
    Feed(s.take());
    const auto headers = ofKind(Down(), mk::kVRC3Header);
    ASSERT_EQ(headers.size(), 1u);
    const HDR_T& rec = *payloadOf<HDR_T>(headers[0]);
    EXPECT_EQ(rec.streams[0].codec, QByteArray("H264")); // the later descriptor replaces the first
    EXPECT_EQ(rec.streams[0].name, QByteArray("Front"));
    EXPECT_EQ(rec.streams[16].type, vrc3::kStreamSound);
    EXPECT_EQ(rec.streams[16].channel, 16);
    EXPECT_EQ(rec.streams[17].type, 0);
    EXPECT_EQ(rec.texts[1], QByteArray("utf8"));
    EXPECT_EQ(rec.texts[2], QByteArray("UTC+0"));
    // After the header an index block is wanted: one that follows opens the chunk.
    cStream next(h);
    next.take(); // the header was given already
    next.index(100);
    Feed(next.take());
    EXPECT_EQ(kindsOf(Down()), (std::vector<uint32_t>{mk::kTagStart, mk::kParserTag, mk::kVRC3Index}));
}

} // namespace

namespace {

// Records are the same whether they lie within one delivery (taken as views of it) or across
// several (copied), and a writer of a record never changes what others hold.
// Pieces cut from one buffer lie one behind the other in memory, as a reader that reads into a
// larger buffer sends them: a record across them is a view of the buffer, kept alive by the record.
std::vector<cMemBlock> piecesOfOneBuffer(const QByteArray& bytes, int piece)
{
    const cRawDataBlock buffer(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    const cMemBlock* owner = &buffer;
    std::vector<cMemBlock> out;
    for (int at = 0; at < bytes.size(); at += piece)
        out.push_back(sliceBlock<cRawDataBlock>({&owner, 1}, buffer.GetBytes() + at,
                                                uint32_t(std::min<int>(piece, int(bytes.size()) - at)),
                                                mk::kRawData));
    return out;
}

TEST_F(Records, RecordBytesDoNotDependOnHowTheyWereDelivered)
{
    cStream s;
    s.index(100).record(0, filled(300, 1), 10).record(16, filled(50, 2)).record(0, filled(120, 3), 20);
    const QByteArray bytes = s.take();
    for (const bool oneBuffer : {false, true}) {
        for (const int piece : {int(bytes.size()), 97, 5}) {
            SCOPED_TRACE(testing::Message() << piece << (oneBuffer ? " from one buffer" : ""));
            Reset();
            Down();
            ChunkRequest();
            if (oneBuffer) {
                for (const cMemBlock& block : piecesOfOneBuffer(bytes, piece))
                    mParser.onData(block);
            } else {
                for (int at = 0; at < bytes.size(); at += piece)
                    Feed(bytes.mid(at, piece));
            }
            const auto down = Down();
            const auto video = ofKind(down, mk::kVRC3Video);
            const auto sound = ofKind(down, mk::kVRC3Sound);
            ASSERT_EQ(video.size(), 2u);
            ASSERT_EQ(sound.size(), 1u);
            EXPECT_EQ(extraBytes(video[0], 8), filled(300, 1));
            EXPECT_EQ(extraBytes(video[1], 8), filled(120, 3));
            EXPECT_EQ(extraBytes(sound[0], 4), filled(50, 2));
            EXPECT_EQ(video[0].GetSize(), 308u);

            cDataBlock writer(video[0]);
            writer.GetWritableBytes()[8] ^= 0xFF;
            EXPECT_EQ(extraBytes(video[0], 8), filled(300, 1));
            EXPECT_NE(extraBytes(writer, 8), filled(300, 1));
            EXPECT_EQ(writer.GetType(), mk::kVRC3Video);
            EXPECT_EQ(writer.GetSize(), 308u);
        }
    }
}

} // namespace
