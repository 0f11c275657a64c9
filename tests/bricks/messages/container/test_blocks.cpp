// Index blocks, archive header blocks and data records: round trips, the record-size rule, pieces,
// and bounded reading.
#include "tests/bricks/messages/container/bytes.h"

#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/indexblock.h"

#include <gtest/gtest.h>

using namespace vrc3;

namespace {

// Checks how index blocks, archive header blocks and data records are written, sized and read
// back. A typical test writes a value, copies the bytes into a buffer of exactly their size,
// parses them and compares; it then parses each shorter prefix, which must ask for more rather
// than fail or read on. An index block's size depends on the generation, and a record's also on
// its channel type and piece class, so the cases vary these. A result's size is the bytes used on
// success and the bytes needed when input runs short.
TEST(IndexBlock, RoundTripsInBothGenerations)
{
    const uint8_t items[] = {7, 0, 255};
    for (eGeneration g : {eGeneration::Vrc3, eGeneration::Vrc}) {
        // The VRC layout has no room for items, so that generation gets an empty span.
        TVrc3Index idx{g, 1700000000u, 42u,
                       g == eGeneration::Vrc3 ? std::span<const uint8_t>(items) : std::span<const uint8_t>()};
        QByteArray b;
        ASSERT_TRUE(writeIndexBlock(b, idx));
        // Sync word, time and second word make 12 bytes; VRC3 adds a count byte and the three
        // items, 12 + 1 + 3 = 16.
        EXPECT_EQ(size_t(b.size()), g == eGeneration::Vrc3 ? 16u : 12u);
        // The parsed items are a span, which owns nothing, so the buffer needs a name to outlive
        // the comparison below.
        const auto in = exact(b);
        auto parsed = parseIndexBlock(in);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.size, size_t(b.size()));
        EXPECT_EQ(parsed.value.generation, g);
        EXPECT_EQ(parsed.value.time, 1700000000u);
        EXPECT_EQ(parsed.value.secondWord, 42u);
        // With both ends given for both ranges, std::equal also fails on a different item count.
        EXPECT_TRUE(std::equal(parsed.value.items.begin(), parsed.value.items.end(), idx.items.begin(),
                               idx.items.end()));
        EXPECT_EQ(indexRecord(parsed.value).count, idx.items.size());
        for (size_t n = 0; n < size_t(b.size()); ++n)
            EXPECT_EQ(parseIndexBlock(exact(b, n)).status, eStatus::NeedMore) << n;
    }
}

// A time of zero is not enough to make an end marker: a single item, or a second word of 1,
// already turns the block into an ordinary chunk. The marker is 13 bytes long, the 12 fixed bytes
// and a count of zero.
TEST(IndexBlock, EndMarkerAgainstTimeZeroChunkWithOneItem)
{
    const QByteArray marker = endMarker();
    ASSERT_EQ(marker.size(), 13);
    auto m = parseIndexBlock(exact(marker));
    ASSERT_TRUE(m.ok());
    EXPECT_TRUE(m.value.isEndMarker());

    const uint8_t one[] = {0};
    QByteArray chunk;
    writeIndexBlock(chunk, TVrc3Index{eGeneration::Vrc3, 0, 0, one});
    auto c = parseIndexBlock(exact(chunk));
    ASSERT_TRUE(c.ok());
    EXPECT_FALSE(c.value.isEndMarker());

    QByteArray second;
    writeIndexBlock(second, TVrc3Index{eGeneration::Vrc3, 0, 1, {}});
    EXPECT_FALSE(parseIndexBlock(exact(second)).value.isEndMarker());
}

TEST(IndexBlock, LayoutCanFollowTheStreamRatherThanTheSyncWord)
{
    // A VRC sync word read in the VRC3 layout carries a count and items.
    QByteArray b = le32(kSyncIndexVrc) + le32(100) + le32(0) + QByteArray("\x02\x09\x08", 3);
    // Without a layout argument the sync word decides, and the three bytes after the first 12 are
    // left unread.
    auto asVrc = parseIndexBlock(exact(b));
    ASSERT_TRUE(asVrc.ok());
    EXPECT_EQ(asVrc.size, 12u);
    auto asVrc3 = parseIndexBlock(exact(b), eGeneration::Vrc3);
    ASSERT_TRUE(asVrc3.ok());
    // The byte after the 12 fixed ones is now a count of 2, so the block is 12 + 1 + 2 = 15 bytes;
    // with 14 the second item is missing.
    EXPECT_EQ(asVrc3.size, 15u);
    EXPECT_EQ(asVrc3.value.items.size(), 2u);
    EXPECT_EQ(parseIndexBlock(exact(b, 14), eGeneration::Vrc3).status, eStatus::NeedMore);
}

TEST(ArchiveHeaderBlock, RoundTripAndCuts)
{
    ARCHIVE_T_HDR a{0x01020304, 0x0A0B0C0D, 1700000003, 4096};
    QByteArray b;
    writeArchiveHeaderBlock(b, a);
    // The sync word and four fields of four bytes each.
    ASSERT_EQ(b.size(), 20);
    auto parsed = parseArchiveHeaderBlock(exact(b));
    ASSERT_TRUE(parsed.ok());
    // Unary plus passes a copy of the value, so gtest, which takes its arguments by reference,
    // does not bind to the field itself.
    EXPECT_EQ(+parsed.value.firstWord, a.firstWord);
    EXPECT_EQ(+parsed.value.secondWord, a.secondWord);
    EXPECT_EQ(+parsed.value.time, a.time);
    EXPECT_EQ(+parsed.value.length, a.length);
    for (size_t n = 0; n < 20; ++n)
        EXPECT_EQ(parseArchiveHeaderBlock(exact(b, n)).status, eStatus::NeedMore) << n;
    // All 20 bytes are there but the sync word belongs to an index block, so waiting for more
    // could not help and the answer is Invalid.
    EXPECT_EQ(parseArchiveHeaderBlock(exact(le32(kSyncIndexVrc3) + QByteArray(16, 0))).status,
              eStatus::Invalid);
}

// With ten bytes of data a record takes 4 + 10 = 14 bytes, or 18 with the four-byte video head.
struct SizeCase
{
    eGeneration g;
    uint8_t type;
    uint8_t pieceClass;
    size_t expected; // for L = 10
};

class RecordSizeRule : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(RecordSizeRule, HeadPlusLengthPlusVideoHeadForWholeAndFirstVrc3VideoPieces)
{
    const SizeCase c = GetParam();
    // Length 10 with the low byte first, then flags, then channel 3. The piece class fills the top
    // two flag bits, so class 3 gives 0xD5; the low bits 0x15 must not affect the size.
    const uint8_t head[] = {10, 0, uint8_t(c.pieceClass << 6 | 0x15), 3};
    const TSize s = recordSize(head, c.g, c.type);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.size, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordSizeRule,
                         ::testing::Values(SizeCase{eGeneration::Vrc3, kStreamVideo, 3, 18},
                                           SizeCase{eGeneration::Vrc3, kStreamVideo, 2, 18},
                                           SizeCase{eGeneration::Vrc3, kStreamVideo, 1, 14},
                                           SizeCase{eGeneration::Vrc3, kStreamVideo, 0, 14},
                                           SizeCase{eGeneration::Vrc3, kStreamSound, 3, 14},
                                           SizeCase{eGeneration::Vrc3, kStreamText, 2, 14},
                                           SizeCase{eGeneration::Vrc3, kStreamImage, 3, 14},
                                           SizeCase{eGeneration::Vrc3, kStreamBinary, 3, 14},
                                           SizeCase{eGeneration::Vrc, kStreamVideo, 3, 14},
                                           SizeCase{eGeneration::Vrc, kStreamVideo, 2, 14}));

TEST(DataRecord, UnknownChannelTypesCannotBeSized)
{
    // Flags 0xC0 would bring a video head on a video channel, so without a known type the size
    // cannot be told.
    const uint8_t head[] = {10, 0, 0xC0, 3};
    for (uint8_t type : {0, 3, 5, 7, 9, 15, 17, 255})
        EXPECT_EQ(recordSize(head, eGeneration::Vrc3, type).status, eStatus::Invalid) << int(type);
    EXPECT_EQ(dataKindForType(kStreamVideo), mk::kVRC3Video);
    EXPECT_EQ(dataKindForType(kStreamBinary), mk::kVRC3Binary);
    EXPECT_EQ(dataKindForType(3), mk::kVRC3Unknown);
}

TEST(DataRecord, RoundTripWithAndWithoutVideoHead)
{
    // A record carries its channel number but not its type, so parseRecord looks the type up here.
    // Channels left at zero have no known type.
    TChannelTypes types{};
    types[0] = kStreamVideo;
    types[16] = kStreamSound;
    const QByteArray payload = "frame bytes";
    const auto view =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size());

    TVrc3Record video;
    video.head.flags = 0xC0 | 0x25;
    video.head.channel = 0;
    // writeRecord is given neither generation nor channel type, so this flag tells it about the
    // video head. It must agree with what the reader will derive from type and flags.
    video.hasVideoHead = true;
    video.timeOffset = 2960;
    video.frameType = 1;
    video.bytes = view;
    TVrc3Record sound;
    sound.head.flags = 0xC0 | 0x03;
    sound.head.channel = 16;
    sound.bytes = view;

    for (const TVrc3Record& rec : {video, sound}) {
        QByteArray b;
        ASSERT_TRUE(writeRecord(b, rec));
        const auto in = exact(b);
        auto parsed = parseRecord(in, eGeneration::Vrc3, types);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.size, size_t(b.size()));
        // The length was never set in rec: the writer takes it from the bytes, 11 here.
        EXPECT_EQ(+parsed.value.head.length, payload.size());
        EXPECT_EQ(+parsed.value.head.flags, rec.head.flags);
        EXPECT_EQ(parsed.value.hasVideoHead, rec.hasVideoHead);
        EXPECT_EQ(parsed.value.timeOffset, rec.timeOffset);
        EXPECT_EQ(parsed.value.frameType, rec.frameType);
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char*>(parsed.value.bytes.data()), parsed.value.bytes.size()),
            payload);
        for (size_t n = 0; n < size_t(b.size()); ++n)
            EXPECT_EQ(parseRecord(exact(b, n), eGeneration::Vrc3, types).status, eStatus::NeedMore) << n;
    }
}

// A reader that holds its bytes in pieces reads a record's head before the record is all there:
// the head alone must read as the whole record's does, and write as writeRecord writes it.
TEST(DataRecord, HeadIsReadAndWrittenWithoutTheRecordBytes)
{
    // 300 needs both bytes of the length field, so a head that loses the high byte shows up.
    const QByteArray payload(300, 'p');
    const auto view =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size());
    struct HeadCase
    {
        eGeneration g;
        uint8_t type;
        uint8_t flags;
        size_t headSize;
    };
    // The head is 8 bytes for VRC3 video with the top flag bit set, that is for whole and first
    // pieces; later pieces, sound and VRC video have 4.
    const HeadCase cases[] = {
        {eGeneration::Vrc3, kStreamVideo, 0xC0 | 0x25, 8}, {eGeneration::Vrc3, kStreamVideo, 0x80, 8},
        {eGeneration::Vrc3, kStreamVideo, 0x40, 4},        {eGeneration::Vrc3, kStreamSound, 0xC3, 4},
        {eGeneration::Vrc, kStreamVideo, 0xC0, 4},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(int(c.flags));
        TVrc3Record rec;
        rec.head.flags = c.flags;
        rec.head.channel = 9;
        rec.hasVideoHead = hasVideoHead(c.g, c.type, c.flags);
        rec.timeOffset = 0xA1B2;
        rec.frameType = 3;
        rec.reserved = 0x5C;
        rec.bytes = view;
        QByteArray whole;
        ASSERT_TRUE(writeRecord(whole, rec));

        // Set by hand so that the head written alone carries the same length that writeRecord took
        // from the bytes.
        rec.head.length = uint16_t(payload.size());
        uint8_t head[kRecordHeadSize + kVideoHeadSize] = {};
        ASSERT_EQ(writeRecordHead(head, rec), c.headSize);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(head), qsizetype(c.headSize)), whole.left(qsizetype(c.headSize)));

        const auto parsed = parseRecordHead(exact(whole, c.headSize), c.g, c.type);
        ASSERT_TRUE(parsed.ok());
        // For a head alone, size counts the head and not the 300 bytes still to come.
        EXPECT_EQ(parsed.size, c.headSize);
        EXPECT_TRUE(parsed.value.bytes.empty());
        // The input buffer is gone after this statement, so the checks below compare head fields
        // and leave the bytes alone.
        const auto full = parseRecord(exact(whole), c.g, c.type);
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(parsed.value.head.length, full.value.head.length);
        EXPECT_EQ(parsed.value.head.flags, full.value.head.flags);
        EXPECT_EQ(parsed.value.head.channel, full.value.head.channel);
        EXPECT_EQ(parsed.value.hasVideoHead, full.value.hasVideoHead);
        // Compared with the full parse and not with rec, because a four-byte head does not carry
        // the time offset, frame type and reserved value set there.
        EXPECT_EQ(parsed.value.timeOffset, full.value.timeOffset);
        EXPECT_EQ(parsed.value.frameType, full.value.frameType);
        EXPECT_EQ(parsed.value.reserved, full.value.reserved);
        for (size_t n = 0; n < c.headSize; ++n)
            EXPECT_EQ(parseRecordHead(exact(whole, n), c.g, c.type).status, eStatus::NeedMore) << n;
        EXPECT_EQ(parseRecordHead(exact(whole), c.g, 3).status, eStatus::Invalid);
    }
}

TEST(DataRecord, PiecesOfAVideoFrameCarryTheHeadOnlyOnTheFirst)
{
    TChannelTypes types{};
    types[2] = kStreamVideo;
    QByteArray frame(2500, '\0');
    // The pattern differs from piece to piece: byte 0 is 0 but byte 1000 is 13000 mod 256 = 200,
    // so swapped or repeated pieces would spoil the joined frame.
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(i * 13);
    QByteArray b;
    TRecordSource src;
    src.channel = 2;
    src.type = kStreamVideo;
    src.flags = 0x07;
    src.timeOffset = 1200;
    src.frameType = 2;
    src.bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
    // Pieces of 1000, 1000 and 500 bytes.
    ASSERT_EQ(writeRecordPieces(b, eGeneration::Vrc3, src, 1000), 3);

    const auto in = exact(b);
    std::span<const uint8_t> rest(in);
    QByteArray joined;
    std::vector<uint8_t> classes;
    while (!rest.empty()) {
        auto p = parseRecord(rest, eGeneration::Vrc3, types);
        ASSERT_TRUE(p.ok());
        classes.push_back(p.value.pieceClass());
        EXPECT_EQ(p.value.hasVideoHead, p.value.pieceClass() == kPieceFirst);
        // The writer sets the two class bits per piece and must keep the six low bits of the
        // source on all three.
        EXPECT_EQ(p.value.head.flags & 0x3F, 0x07);
        joined.append(reinterpret_cast<const char*>(p.value.bytes.data()), p.value.bytes.size());
        // Steps by the size just parsed, so a wrong record size would throw the next parse off.
        rest = rest.subspan(p.size);
    }
    EXPECT_EQ(classes, (std::vector<uint8_t>{kPieceFirst, kPieceMiddle, kPieceLast}));
    EXPECT_EQ(joined, frame);
    // The frame, three record heads of four bytes and one video head: 2516 bytes.
    EXPECT_EQ(size_t(b.size()), 2500u + 3 * 4 + 4);
}

TEST(DataRecord, LargeFramesAreAlwaysSplitToFitTheLengthField)
{
    // 70000 is over the 65535 that a 16-bit length can hold. The piece limit of 1 << 20 would
    // allow one piece, yet two must come out.
    QByteArray frame(70000, 'x');
    QByteArray b;
    TRecordSource src;
    src.type = kStreamVideo;
    src.bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
    EXPECT_EQ(writeRecordPieces(b, eGeneration::Vrc3, src, 1 << 20), 2);

    // writeRecord does not split: it refuses the same bytes and must leave the output untouched.
    TVrc3Record tooLong;
    tooLong.bytes = src.bytes;
    QByteArray out;
    EXPECT_FALSE(writeRecord(out, tooLong));
    EXPECT_TRUE(out.isEmpty());
}

TEST(DataRecord, LengthRunningPastTheInputAsksForMore)
{
    TChannelTypes types{};
    types[16] = kStreamSound;
    // The head promises 500 bytes on sound channel 16 and 20 follow; the size asked for is the
    // whole record, 4 + 500.
    const QByteArray b = le16(500) + QByteArray("\xC0\x10", 2) + QByteArray(20, 'a');
    auto p = parseRecord(exact(b), eGeneration::Vrc3, types);
    EXPECT_EQ(p.status, eStatus::NeedMore);
    EXPECT_EQ(p.size, 504u);
}

} // namespace
