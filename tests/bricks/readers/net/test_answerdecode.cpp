// What the framed answers say: the archive list, indexing state, activity cells and events.
#include "bricks/readers/net/answerdecode.h"
#include "bricks/readers/net/answerframing.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/notifications.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace netproto;

namespace {

// Feeds hand-built recorder answers to the decoders and compares what comes out. File lists,
// activity answers and event blocks are written with cByteWriter, then decoded into packed
// entries, cells or an event list, which entryAt() and eventList2Events() unpack again for the
// checks. entryAt() cuts 56 bytes out of the entries at i * 56 and reads start, end, number and a
// 32-byte channel map in that order. It does not check i, so a caller asserts the size of the
// entries first.
TArchiveEntry entryAt(const TArchiveList& list, int i)
{
    TArchiveEntry e;
    cByteReader r(byteView(list.entries).subspan(size_t(i) * TArchiveEntry::kSize, TArchiveEntry::kSize));
    e.start = r.u64();
    e.end = r.u64();
    e.number = r.u64();
    const auto map = r.bytes(32);
    std::memcpy(e.channels.data(), map.data(), 32);
    return e;
}

TEST(AnswerDecode, FileListBecomesArchiveEntries)
{
    QByteArray answer;
    cByteWriter w(answer);
    // An item is four words: number, start, end and channel mask, with times in seconds.
    w.u32(3);
    for (uint32_t v : {7u, 100u, 200u, 0x80000005u})
        w.u32(v);
    for (uint32_t v : {8u, 300u, 0x90000000u, 0u})
        w.u32(v);
    for (uint32_t v : {9u, 0x80000000u, 400u, 2u})
        w.u32(v);
    const TArchiveList list = archiveList(decodeFileList(byteView(answer)));
    ASSERT_EQ(list.count, 3u);
    ASSERT_EQ(list.entries.size(), 3 * 56);
    const TArchiveEntry first = entryAt(list, 0);
    EXPECT_EQ(first.start, 103'000u); // three seconds are added to the start
    EXPECT_EQ(first.end, 200'000u);
    EXPECT_EQ(first.number, 7u);
    // Mask 0x80000005 has bits 0, 2 and 31. Bit k turns on channel k and channel k + 128, so bit 2
    // gives 2 and 130. Channels 248 to 251 are on although no mask bit reaches them: the highest
    // is 31 + 128 = 159.
    for (int k : {0, 2, 128, 130, 248, 249, 250, 251})
        EXPECT_TRUE(first.hasChannel(k)) << k;
    for (int k : {1, 3, 129, 252})
        EXPECT_FALSE(first.hasChannel(k)) << k;
    EXPECT_TRUE(first.hasChannel(31)); // bit 31 of the mask: camera 31, and 159
    EXPECT_TRUE(first.hasChannel(159));
    // Times at or above 2^31 take no part in the range of the event request.
    EXPECT_TRUE(list.haveRange);
    // The two ends are judged apart and stay in seconds, without the added three: starts 100 and
    // 300 count but 0x80000000 does not, ends 200 and 400 count but 0x90000000 does not.
    EXPECT_EQ(list.smallestStart, 100u);
    EXPECT_EQ(list.largestEnd, 400u);
}

TEST(AnswerDecode, EmptyAndShortFileLists)
{
    QByteArray none;
    cByteWriter(none).u32(0);
    const TArchiveList empty = archiveList(decodeFileList(byteView(none)));
    EXPECT_EQ(empty.count, 0u);
    EXPECT_TRUE(empty.entries.isEmpty());
    EXPECT_FALSE(empty.haveRange);
    // A count beyond the bytes reads only the items there.
    QByteArray cut;
    cByteWriter w(cut);
    w.u32(1000);
    // 21 bytes follow the count: one item of 16, and 5 bytes that are too few for a second.
    w.zeros(16 + 5);
    EXPECT_EQ(decodeFileList(byteView(cut)).size(), 1u);
}

TEST(AnswerDecode, IndexingPercent)
{
    // Text without digits reads as 0, and a number too large for an int stops at INT_MAX instead
    // of wrapping. The result is not limited to 100.
    const struct
    {
        QByteArray text;
        int percent;
    } cases[] = {{"100\n", 100}, {"42\n", 42}, {"\n", 0}, {"abc\n", 0}, {"99999999999999\n", INT_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(indexingPercent(byteView(c.text)), c.percent) << c.text.constData();
}

TEST(AnswerDecode, ActivityCells)
{
    QByteArray a;
    cByteWriter w(a);
    w.u32(kActivityTag);
    w.u8(1);
    w.u16(3);
    w.u8(0);
    // The head is 4 + 1 + 2 + 1 = 8 bytes, then one byte per cell, 11 in all. The cut to 10 below
    // lacks the last cell, and ok must then be false.
    w.bytes(QByteArray("\x01\x1F\x08", 3));
    const TActivityCells cells = decodeActivity(byteView(a));
    ASSERT_TRUE(cells.ok);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(cells.cells.data()), qsizetype(cells.cells.size())),
              QByteArray("\x01\x1F\x08", 3));
    EXPECT_FALSE(decodeActivity(byteView(a.left(10))).ok);
}

// Builds one record: time in seconds, a zero word, the entry count, then channel and text per
// entry. The count is a single byte, so more than 255 entries would wrap.
QByteArray eventRecord(uint32_t seconds, std::initializer_list<std::pair<uint8_t, QByteArray>> entries)
{
    QByteArray r;
    cByteWriter w(r);
    w.u32(seconds);
    w.u32(0);
    w.u8(uint8_t(entries.size()));
    for (const auto& [channel, text] : entries) {
        w.u8(channel);
        w.text(text);
    }
    return r;
}

// The size word is taken from the group as given, so a test can damage a group beforehand and
// still get a block whose framing is right.
QByteArray eventBlock(const QList<QByteArray>& groups)
{
    QByteArray out;
    cByteWriter w(out);
    w.u32(kEventsHead);
    w.u32(uint32_t(groups.size()));
    for (const QByteArray& g : groups) {
        w.u32(0);
        w.u32(uint32_t(g.size()));
        w.bytes(g);
    }
    w.u32(kEventsTail);
    return out;
}

TEST(AnswerDecode, EventsOfEnabledChannelsGroupedByChannel)
{
    // The first group holds two records back to back, so the decoder has to go on to the next
    // record inside a group. Channel 7 is dropped as not enabled, and so is the empty text of
    // channel 250, which leaves two door events and one of channel 2.
    const QByteArray block = eventBlock({
        eventRecord(10, {{250, "Door open"}, {7, "not enabled"}}) + eventRecord(11, {{2, "Motion"}}),
        eventRecord(12, {{250, ""}, {250, "Door closed"}}),
    });
    std::bitset<256> enabled;
    enabled.set(250);
    enabled.set(2);
    const QByteArray list = eventsToEventList2(byteView(block), enabled);
    const std::vector<TEvent2Entry> table = eventList2Table(list);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].channel, 2u); // ascending channel order
    EXPECT_EQ(table[1].channel, 250u);
    const QList<TEventItem> doors = eventList2Events(list, 250);
    ASSERT_EQ(doors.size(), 2);
    // Seconds become milliseconds here without the three seconds that archive starts get.
    EXPECT_EQ(doors[0].time, 10'000u);
    EXPECT_EQ(doors[0].text, "Door open");
    EXPECT_EQ(doors[1].time, 12'000u);
    EXPECT_EQ(doors[1].text, "Door closed");
    // 8 x (channels + 1) + events (9 + text each) + 9 x channels
    EXPECT_EQ(list.size(), 8 * 3 + (9 + 6) + (9 + 9) + (9 + 11) + 9 * 2);
}

TEST(AnswerDecode, EventsNotTaken)
{
    std::bitset<256> all;
    all.set();
    const QByteArray block = eventBlock({eventRecord(10, {{1, "x"}})});
    // One wrong byte in the tail word rejects the block although its group is intact.
    QByteArray badTail = block;
    badTail[badTail.size() - 1] = 0;
    EXPECT_TRUE(eventsToEventList2(byteView(badTail), all).isEmpty());
    EXPECT_TRUE(eventsToEventList2(byteView(block), {}).isEmpty());
    EXPECT_TRUE(eventsToEventList2(byteView(eventBlock({})), all).isEmpty());
    // A text that runs past its group ends the group, not the reading.
    QByteArray runaway = eventRecord(10, {{1, "abc"}});
    // Chopped before eventBlock() measures it, so the group size is right and it is the text
    // inside that ends a byte short.
    runaway.chop(1);
    EXPECT_TRUE(eventsToEventList2(byteView(eventBlock({runaway})), all).isEmpty());
}

} // namespace
