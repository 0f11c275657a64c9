// Header blocks of both generations: round trips, the descriptor and text rules, and bounded
// reading of cut and lying blocks.
#include "tests/bricks/messages/container/bytes.h"

#include "bricks/messages/container/headerblock.h"

#include <gtest/gtest.h>

using namespace vrc3;

namespace {

// Checks that header blocks survive writing and reading and that malformed ones are refused within
// their bounds. This helper supplies the header used by the round trips, with texts for VRC3
// alone; other tests build blocks by hand to reach what the writer would not produce. In a VRC3
// block, A is the offset where the descriptors end, counted from the start of the block, and B is
// the byte length of the texts after it, so the block takes A + B bytes. headerRecord then files
// descriptors by channel and texts by index, and headerFromRecord turns that back into a header to
// write.
TVrc3Header sampleHeader(eGeneration g)
{
    TVrc3Header h;
    h.generation = g;
    h.name = "Bus 12";
    h.descriptors = {{0, kStreamVideo, "mp4v", "Front", "-width=704 -height=576 "},
                     {16, kStreamSound, "ima1", "Cabin", "-rate=8000 -bits=4 "},
                     {253, kStreamText, "", "GPS", "-utf8 "},
                     {252, kStreamBinary, "", "raw", ""}};
    if (g == eGeneration::Vrc3) {
        for (int i = 1; i <= 8; ++i)
            h.texts.append({uint8_t(i), i == 1   ? QByteArray("utf8")
                                        : i == 2 ? QByteArray("UTC+3")
                                                 : QByteArray()});
    }
    return h;
}

class HeaderRoundTrip : public ::testing::TestWithParam<eGeneration>
{
};

TEST_P(HeaderRoundTrip, WrittenHeaderReadsBackWithItsSizes)
{
    const TVrc3Header h = sampleHeader(GetParam());
    QByteArray bytes;
    ASSERT_TRUE(writeHeaderBlock(bytes, h));
    const auto in = exact(bytes);

    // The size read ahead, the writer's output and the parsed header's own blockSize must all
    // agree.
    const TSize size = headerBlockSize(in);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.size, size_t(bytes.size()));

    auto parsed = parseHeaderBlock(in);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const TVrc3Header& back = parsed.value;
    EXPECT_EQ(back.generation, h.generation);
    EXPECT_EQ(back.blockSize(), size_t(bytes.size()));
    EXPECT_EQ(back.name, h.name);
    // Asserted, not just expected, because the loop indexes the parsed list up to the length of
    // the original.
    ASSERT_EQ(back.descriptors.size(), h.descriptors.size());
    for (qsizetype i = 0; i < h.descriptors.size(); ++i) {
        EXPECT_EQ(back.descriptors[i].channel, h.descriptors[i].channel);
        EXPECT_EQ(back.descriptors[i].type, h.descriptors[i].type);
        EXPECT_EQ(back.descriptors[i].codec, h.descriptors[i].codec);
        EXPECT_EQ(back.descriptors[i].name, h.descriptors[i].name);
        EXPECT_EQ(back.descriptors[i].options, h.descriptors[i].options);
    }
    ASSERT_EQ(back.texts.size(), h.texts.size());
    for (qsizetype i = 0; i < h.texts.size(); ++i) {
        EXPECT_EQ(back.texts[i].index, h.texts[i].index);
        EXPECT_EQ(back.texts[i].text, h.texts[i].text);
    }
}

TEST_P(HeaderRoundTrip, EveryCutOfTheBlockAsksForMoreAndNeverReadsPastIt)
{
    QByteArray bytes;
    ASSERT_TRUE(writeHeaderBlock(bytes, sampleHeader(GetParam())));
    for (size_t n = 0; n < size_t(bytes.size()); ++n) {
        const auto in = exact(bytes, n);
        auto parsed = parseHeaderBlock(in);
        ASSERT_EQ(parsed.status, eStatus::NeedMore) << n;
        // The size asked for must exceed what is there, or a caller waiting for it would make no
        // progress, and must not pass the end of the block, or it would wait for bytes that may
        // never come.
        EXPECT_GT(parsed.size, n);
        EXPECT_LE(parsed.size, size_t(bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, HeaderRoundTrip,
                         ::testing::Values(eGeneration::Vrc3, eGeneration::Vrc));

TEST(HeaderBlock, RecordFromHeaderAndBackKeepsContent)
{
    const TVrc3Header h = sampleHeader(eGeneration::Vrc3);
    QByteArray bytes;
    ASSERT_TRUE(writeHeaderBlock(bytes, h));
    const auto in = exact(bytes);
    const HDR_T rec = headerRecord(parseHeaderBlock(in).value);
    // The two sizes correspond to A and B, so together they cover the whole block, head and name
    // included.
    EXPECT_EQ(rec.descriptorSize + rec.textSize, size_t(bytes.size()));
    EXPECT_EQ(rec.streams[16].codec, "ima1");
    EXPECT_EQ(rec.streams[253].type, kStreamText);
    EXPECT_EQ(rec.texts[2], "UTC+3");

    // Written again from the record, the block is the same bytes.
    const TVrc3Header again = headerFromRecord(rec);
    EXPECT_EQ(again.descriptorSize, rec.descriptorSize);
    EXPECT_EQ(again.textSize, rec.textSize);
    QByteArray bytes2;
    ASSERT_TRUE(writeHeaderBlock(bytes2, again));
    // Descriptors come out in channel order, so compare contents rather than bytes.
    const HDR_T rec2 = headerRecord(parseHeaderBlock(exact(bytes2)).value);
    // The sample lists channel 253 before 252, so the rewritten block holds these two the other
    // way round.
    for (int ch = 0; ch < 256; ++ch) {
        EXPECT_EQ(rec2.streams[ch].type, rec.streams[ch].type);
        EXPECT_EQ(rec2.streams[ch].options, rec.streams[ch].options);
    }
    EXPECT_EQ(bytes2.size(), bytes.size());
}

TEST(HeaderBlock, NameOnlyHeaderHasNoDescriptorsAndNoTexts)
{
    // A is the eight-byte head plus "cam" and its NUL, 12, and B is zero, so the block ends right
    // after the name.
    QByteArray b = le32(kSyncHeaderVrc3) + le16(8 + 4) + le16(0) + QByteArray("cam", 4);
    auto parsed = parseHeaderBlock(exact(b));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.size, 12u);
    EXPECT_EQ(parsed.value.name, "cam");
    EXPECT_TRUE(parsed.value.descriptors.isEmpty());
    EXPECT_TRUE(parsed.value.texts.isEmpty());
}

TEST(HeaderBlock, LastFiveByteDescriptorEndingAtAIsNotRead)
{
    const QByteArray first = QByteArray("\x01\x01"
                                        "mp4v\0a\0\0",
                                        10);
    // Channel, type and three empty texts, each just a NUL: five bytes, the shortest a descriptor
    // can be.
    const QByteArray empty5("\x02\x01\0\0\0", 5);
    const QByteArray name("n", 2);
    // 8 + 2 + 10 + 5 = 25. The second descriptor starts at 20 and ends exactly at A, which is the
    // case the reader leaves out.
    const uint16_t a = uint16_t(8 + name.size() + first.size() + empty5.size());
    QByteArray b = le32(kSyncHeaderVrc3) + le16(a) + le16(0) + name + first + empty5;
    auto parsed = parseHeaderBlock(exact(b));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.value.descriptors.size(), 1);
    EXPECT_EQ(parsed.value.descriptors[0].channel, 1);
    EXPECT_EQ(headerRecord(parsed.value).streams[2].type, 0);
}

TEST(HeaderBlock, WrittenFromARecordNoDescriptorIsLostAsAFiveByteLastOne)
{
    HDR_T rec;
    rec.name = "n";
    rec.streams[1] = {1, kStreamVideo, "mp4v", "cam", ""};
    // With all texts empty this descriptor would take five bytes and come last in channel order,
    // just what the reader skips. Writing from a record has to avoid that.
    rec.streams[252] = {252, kStreamBinary, "", "", ""};
    QByteArray b;
    ASSERT_TRUE(writeHeaderBlock(b, headerFromRecord(rec)));
    const HDR_T back = headerRecord(parseHeaderBlock(exact(b)).value);
    EXPECT_EQ(back.streams[1].type, kStreamVideo);
    EXPECT_EQ(back.streams[252].type, kStreamBinary);
}

TEST(HeaderBlock, SecondDescriptorForAChannelReplacesTheFirst)
{
    TVrc3Header h;
    h.name = "x";
    h.descriptors = {{5, kStreamVideo, "mp4v", "old", "-a "}, {5, kStreamText, "", "new", "-utf8 "}};
    QByteArray b;
    ASSERT_TRUE(writeHeaderBlock(b, h));
    const HDR_T rec = headerRecord(parseHeaderBlock(exact(b)).value);
    EXPECT_EQ(rec.streams[5].type, kStreamText);
    EXPECT_EQ(rec.streams[5].name, "new");
    // The second descriptor replaces the whole entry, so the first one's mp4v must not linger
    // where the new codec is empty.
    EXPECT_EQ(rec.streams[5].codec, "");
}

TEST(HeaderBlock, TextEntriesBeyondNineAndIndexNineAreLeftOut)
{
    QByteArray texts;
    // Each entry is an index byte, a text and a NUL. The fourth one carries index 9 in place of 3,
    // so slot 3 is never named.
    for (int i = 0; i < 11; ++i)
        texts += char(i == 3 ? 9 : i) + QByteArray("t") + QByteArray::number(i) + '\0';
    QByteArray b =
        le32(kSyncHeaderVrc3) + le16(10) + le16(uint16_t(texts.size())) + QByteArray("n", 2) + texts;
    auto parsed = parseHeaderBlock(exact(b));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // The first nine entries are kept, and the one with index 9 counts among them although it has
    // no slot; "t8" is the ninth and still gets in.
    EXPECT_EQ(parsed.value.texts.size(), 9); // nine at most
    const HDR_T rec = headerRecord(parsed.value);
    EXPECT_EQ(rec.texts[0], "t0");
    EXPECT_EQ(rec.texts[8], "t8");
    EXPECT_EQ(rec.texts[3], ""); // the entry with index 9 has no slot
}

struct BadHeader
{
    const char* what;
    QByteArray bytes;
};

class BadHeaders : public ::testing::TestWithParam<BadHeader>
{
};

TEST_P(BadHeaders, AreInvalidWithoutReadingPastTheBlock)
{
    const auto in = exact(GetParam().bytes);
    auto parsed = parseHeaderBlock(in);
    // These blocks contradict themselves, so the answer is Invalid and not NeedMore, which would
    // keep a caller waiting for bytes that cannot mend them.
    EXPECT_EQ(parsed.status, eStatus::Invalid) << GetParam().what;
    EXPECT_NE(parsed.error, nullptr);
}

// The lengths are chosen so that a missing NUL could be found just outside its area. In the second
// case A = 11 leaves "abc" for the name, and the NUL at offset 12 lies in the texts and must not
// end it. Cases are named by index because gtest names cannot hold the blanks in the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHeaders,
    ::testing::Values(BadHeader{"A smaller than the head and a name",
                                le32(kSyncHeaderVrc3) + le16(8) + le16(0)},
                      BadHeader{"name without NUL before A",
                                le32(kSyncHeaderVrc3) + le16(11) + le16(2) + "abcd" + QByteArray(1, 0)},
                      BadHeader{"descriptor text runs past A", le32(kSyncHeaderVrc3) + le16(18) + le16(0) +
                                                                   QByteArray("n", 2) + "\x01\x01mp4vXXXX"},
                      BadHeader{"text entry runs past B",
                                le32(kSyncHeaderVrc3) + le16(10) + le16(3) + QByteArray("n", 2) + "\x01ut"},
                      BadHeader{"VRC length of 65536", le32(kSyncHeaderVrc) + le32(65536)},
                      BadHeader{"VRC length 0", le32(kSyncHeaderVrc) + le32(0)},
                      BadHeader{"not a header", le32(kSyncIndexVrc3) + le32(0)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HeaderBlock, WriterRefusesSizesThatDoNotFit)
{
    TVrc3Header h;
    // Too long for the 16-bit A of VRC3, and beyond the VRC length of 65536 that the reader
    // already refuses.
    h.name = QByteArray(70000, 'x');
    QByteArray out;
    EXPECT_FALSE(writeHeaderBlock(out, h));
    // A refused header must not leave a partial block in the output.
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
