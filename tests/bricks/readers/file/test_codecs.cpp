// The byte forms of the tag (".id3"), event (".evt") and header-offset (".hdr") files.
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/readers/file/evtcodec.h"
#include "bricks/readers/file/hdrcodec.h"
#include "bricks/readers/file/id3codec.h"

#include <gtest/gtest.h>

namespace {

// A span owns nothing, so the array must outlive it. Passing a temporary, as in
// `view(bytes.left(23))`, holds only because the decoding ends within the same full expression.
std::span<const uint8_t> view(const QByteArray& a)
{
    return byteView(a);
}

// The offset uses 48 bits, so its high 16 and low 32 bits land in separate fields of the encoded
// record, and its distinct bytes show any swap.
TIndexChunk sampleChunk()
{
    TIndexChunk c;
    c.flags = TIndexChunk::kListsItems;
    c.time = 1700000003;
    c.setOffset(0x0000123456789ABCull);
    c.addActivity(3, 10);
    c.addActivity(7, 62);
    return c;
}

TEST(Id3Codec, RecordBytesAreTheChunkFieldsInOrder)
{
    const QByteArray bytes = id3codec::encodeFile({sampleChunk()});
    // 24 bytes: flags 80, two pairs, then little-endian numbers: high 0x1234 as 3412, time
    // 0x6553F103 as 03f15365, low 0x56789ABC as bc9a7856. Pairs 3/10 and 7/62 follow as 030a and
    // 073e, and the four unused pairs stay zero.
    const QByteArray expected =
        QByteArray::fromHex("8002341203f15365bc9a7856" // flags, pairs, high, time, low
                            "030a073e0000000000000000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    const auto back = id3codec::decodeFile(view(bytes));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].offset(), 0x0000123456789ABCull);
    EXPECT_EQ(back[0].levelOf(7), 62);
    EXPECT_EQ(back[0].levelOf(9), -1);
}

TEST(Id3Codec, OnlyWholeRecordsAreRead)
{
    QByteArray bytes = id3codec::encodeFile({sampleChunk(), sampleChunk()});
    // Two records take 48 bytes. Cuts of 1 and 23 leave 47 and 25 bytes, which still hold one
    // whole record; the rest is dropped without failing the read.
    for (int cut : {0, 1, 23}) {
        const auto back = id3codec::decodeFile(view(bytes.left(48 - cut)));
        EXPECT_EQ(back.size(), cut == 0 ? 2 : 1) << cut;
    }
    EXPECT_TRUE(id3codec::decodeFile(view(bytes.left(23))).isEmpty());
}

TEST(Id3Codec, ACountAboveSixReadsAsSixPairs)
{
    TIndexChunk c = sampleChunk();
    // The stored count claims more pairs than the record has room for. The reader must clamp it to
    // 6, yet still reach the last slot, `pairs[5]`.
    c.pairCount = 9;
    c.pairs[5] = {44, 12};
    const auto back = id3codec::decodeFile(view(id3codec::encodeFile({c})));
    EXPECT_EQ(back[0].usedPairs(), 6);
    EXPECT_EQ(back[0].levelOf(44), 12);
}

TEST(ChunkActivity, ASeventhChannelIsDroppedAndLevelsKeepTheMaximum)
{
    TIndexChunk c;
    // Channels 0 to 5 take the six slots, so channel 6 finds none. A channel already listed still
    // updates: channel 2 stays at 10 after the 4 and rises to 30.
    for (uint8_t ch = 0; ch < 7; ++ch)
        c.addActivity(ch, 10);
    c.addActivity(2, 4);
    c.addActivity(2, 30);
    EXPECT_EQ(c.pairCount, 6);
    EXPECT_EQ(c.levelOf(6), -1);
    EXPECT_EQ(c.levelOf(2), 30);
}

TEST(HdrCodec, ValuesRoundTripAndTrailingBytesAreIgnored)
{
    // The last offset lies above 4 GiB, so it survives only if all 8 bytes of each value are kept:
    // three values give 24 bytes.
    const QVector<quint64> offsets{0, 4096, 0x1'0000'0010ull};
    QByteArray bytes = hdrcodec::encodeFile(offsets);
    EXPECT_EQ(bytes.size(), 24);
    EXPECT_EQ(hdrcodec::decodeFile(view(bytes)), offsets);
    bytes.append("abc");
    EXPECT_EQ(hdrcodec::decodeFile(view(bytes)), offsets);
}

TIndexEvent event(uint32_t time, uint32_t offset,
                  std::initializer_list<std::pair<uint8_t, const char*>> texts)
{
    TIndexEvent e;
    e.time = time;
    e.offset = offset;
    for (auto [ch, t] : texts)
        e.texts.append({ch, QByteArray(t)});
    // The count is a field of its own beside the list and is what the encoded head carries, so it
    // has to be set to match the texts.
    e.count = uint8_t(e.texts.size());
    return e;
}

TEST(EvtCodec, GroupsRoundTripThroughTheCacheReading)
{
    const QList<TIndexEvent> events{event(100, 4000, {{250, "Door open"}, {128, "Stop"}}),
                                    event(103, 9000, {{250, "Door closed"}})};
    const QByteArray bytes = evtcodec::encodeFile(events);
    // A group's head is 9 bytes: time 100 as 64000000, offset 4000 as a00f0000, then the count 02.
    EXPECT_EQ(bytes.left(9).toHex(), QByteArray("64000000a00f000002"));
    const auto back = evtcodec::decodeCacheFile(view(bytes));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].count, 2);
    EXPECT_EQ(back[0].texts[1].text, "Stop");
    EXPECT_EQ(back[1].texts[0].channel, 250);
    EXPECT_EQ(back[1].texts[0].text, "Door closed");
}

// The cache reading stops while no more than 11 bytes remain: a group of an empty text is exactly
// 11 bytes and is never read; one of a 1-byte text is.
TEST(EvtCodec, TheCacheReadingNeedsMoreThanElevenBytes)
{
    struct Case
    {
        const char* text;
        int groups;
    };
    for (const Case c : {Case{"", 0}, Case{"a", 1}, Case{"ab", 1}}) {
        const QByteArray one = evtcodec::encodeFile({event(5, 6, {{250, c.text}})});
        EXPECT_EQ(evtcodec::decodeCacheFile(view(one)).size(), c.groups) << c.text;
    }
    // After a first group, a final group that leaves exactly 11 bytes is not read.
    const QByteArray two = evtcodec::encodeFile({event(5, 6, {{250, "first"}}), event(8, 9, {{250, ""}})});
    EXPECT_EQ(evtcodec::decodeCacheFile(view(two)).size(), 1);
}

TEST(EvtCodec, ATextWithoutItsNulRunsToTheEnd)
{
    QByteArray bytes = evtcodec::encodeFile({event(5, 6, {{250, "tail text"}})});
    // Drops the closing NUL. The 19 bytes left are still above the 11-byte limit, so the group is
    // read and its text ends with the data.
    bytes.chop(1);
    const auto back = evtcodec::decodeCacheFile(view(bytes));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].texts[0].text, "tail text");
}

TEST(EvtCodec, AGroupWithoutTextsEndsTheCacheFile)
{
    // The group without texts takes 9 bytes and the next one 16. With 25 bytes present the length
    // limit can't be what stops the reading; the zero count is.
    QByteArray bytes = evtcodec::encodeFile({event(5, 6, {}), event(8, 9, {{1, "later"}})});
    EXPECT_TRUE(evtcodec::decodeCacheFile(view(bytes)).isEmpty());
}

TEST(EvtCodec, StrictRecordsStopAtTheEndOfTheData)
{
    const QByteArray bytes = evtcodec::encodeFile({event(50, 0, {{3, "abcd"}, {9, "efghi"}})});
    EXPECT_EQ(bytes.size(), 9 + 6 + 7);
    cByteReader r(view(bytes));
    const auto rec = evtcodec::readRecord(r);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->texts[1].text, "efghi");
    EXPECT_EQ(r.remaining(), 0u);
    // Without the last NUL the strict reading refuses the whole record, where the cache reading
    // would accept the unfinished text.
    cByteReader cut(view(bytes).first(bytes.size() - 1));
    EXPECT_FALSE(evtcodec::readRecord(cut));
}

} // namespace
