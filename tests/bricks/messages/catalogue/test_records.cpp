// Defaults and helpers of the catalogue's records.
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The unary plus turns a field into a temporary value. The records are packed, and the checks take
// their arguments by reference, which must not be bound to a misaligned field.
TEST(RecordDefaults, CommandsAndNotificationsBuiltWithoutSource)
{
    const TVRC3ChunkInfo pcr;
    EXPECT_EQ(+pcr.position, ~uint64_t(0));
    EXPECT_EQ(+pcr.time, 0u);
    EXPECT_EQ(+pcr.preview, 0);
    EXPECT_EQ(+pcr.last, 0);

    const TVRC3Play pla;
    EXPECT_EQ(+pla.speed, 1);
    EXPECT_EQ(+pla.direction, kPlayForward);
    EXPECT_EQ(+pla.position, kNoChunk);

    const TCmdPlay play;
    EXPECT_EQ(+play.direction, 1);
    EXPECT_EQ(+play.speed, 1);

    const TSrcTimeRange range;
    EXPECT_EQ(+range.subKind, mk::kTimeRange);
    EXPECT_EQ(+range.start, 0u);
    EXPECT_EQ(+range.end, 0u);
    EXPECT_EQ(+range.source, nullptr);

    const TNotifyMessage msg;
    EXPECT_EQ(msg.subKind, FOURCC("NMsg"));
    EXPECT_EQ(msg.level, -1);
    EXPECT_EQ(msg.sender, 0u);

    const TReadyNotification ready;
    EXPECT_EQ(+ready.direction, 1);
    EXPECT_EQ(+ready.speed, 1);

    // NaN is unequal to everything, itself included, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(TVideoStreamCfg{}.frameRate));
    EXPECT_EQ(+TVRC3ChunkFinished{}.info.position, kNoChunk);
    EXPECT_EQ(+TVRC3ResetNotify{}.subKind, FOURCC("rset"));
    EXPECT_EQ(+TSoundStreamCfg{}.subKind, FOURCC("SCfg"));
}

// The entry sits in the upper 32 bits and the chunk in the lower: 7 and 42 give 0x00000007 and
// 0x0000002A. The static_assert keeps the helpers usable in constant expressions.
TEST(RecordDefaults, ChunkPositionSplitsEntryAndChunk)
{
    constexpr uint64_t p = chunkPosition(7, 42);
    static_assert(chunkEntry(p) == 7 && chunkNumber(p) == 42);
    EXPECT_EQ(p, 0x000000070000002Aull);
}

TEST(RecordDefaults, LoginRecordHasSixFieldsInOrder)
{
    TKarn3AuthorizationRequest req;
    req.ask = 1;
    // Filled by position, not by name. Several neighbours are texts, so swapping two of them would
    // still compile and only the checks below would notice.
    req.login = TDeviceLogin{1, "10.0.0.5:5049", "Gate", 2, "admin", "0123456789abcdef0123456789abcdef"};
    EXPECT_EQ(req.login.remember, 1);
    EXPECT_EQ(req.login.url, "10.0.0.5:5049");
    EXPECT_EQ(req.login.name, "Gate");
    EXPECT_EQ(req.login.level, 2);
    EXPECT_EQ(req.login.login, "admin");
    TKarn3AuthorizationRespond answer;
    // Assigns just the base that request and answer share, which carries the login over and leaves
    // the answer's own fields alone.
    static_cast<TKarn3Authorization&>(answer) = req;
    EXPECT_EQ(answer.login.passwordDigest.size(), 32);
}

TEST(ArchivesInfo, PayloadIsHeadPlus56PerEntry)
{
    EXPECT_EQ(sizeof(TArchivesInfo) + 56 * 3, 32u + 168u);
    TArchiveEntry e;
    e.setChannel(0);
    e.setChannel(17);
    e.setChannel(255);
    // Channels are bits, eight to a byte, so 255 is bit 7 of byte 31, the last one there is. 256
    // would fall behind the array and has to be answered with false.
    EXPECT_TRUE(e.hasChannel(17));
    EXPECT_FALSE(e.hasChannel(16));
    EXPECT_EQ(+e.channels[2], 0x02); // channel 17 is bit 1 of byte 2
    EXPECT_EQ(+e.channels[31], 0x80);
    EXPECT_FALSE(e.hasChannel(256));
}

// An "ArcA" block as the readers build it: the record, then 56 bytes per entry; read back as the
// archive source reads it.
TEST(ArchivesInfo, BlocksOfNoneAndThreeEntriesReadBack)
{
    for (const uint32_t n : {0u, 3u}) {
        SCOPED_TRACE(n);
        // The block gets its full size at once, since the entries lie directly behind the record
        // in the same payload. With n = 0 it is the bare 32-byte head.
        cArchivesInfoCmd block(nullptr, uint32_t(sizeof(TArchivesInfo) + TArchiveEntry::kSize * n));
        TArchivesInfo* info = block.GetWritableRecord();
        info->count = n;
        info->label = "/media/archive";
        auto* rows = reinterpret_cast<uint8_t*>(info) + sizeof(TArchivesInfo);
        for (uint32_t i = 0; i < n; ++i) {
            TArchiveEntry row;
            row.start = 1'700'000'000'000 + i * 60'000;
            row.end = row.start + 30'000;
            row.number = i;
            row.setChannel(int(i));
            row.setChannel(int(128 + i));
            // Copied bytewise, so the place of a row needs no particular alignment. Row 2 starts
            // at 32 + 2 * 56 = 144.
            std::memcpy(rows + TArchiveEntry::kSize * i, &row, sizeof row);
        }
        ASSERT_EQ(block.GetSize(), 32u + 56u * n);
        EXPECT_EQ(block.GetType(), mk::kArchivesInfo);

        const auto* back = payloadOf<TArchivesInfo>(block);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->count, n);
        EXPECT_EQ(back->label, "/media/archive");
        const auto* bytes = static_cast<const uint8_t*>(block.GetData()) + sizeof(TArchivesInfo);
        for (uint32_t i = 0; i < n; ++i) {
            const auto row = decoded<TArchiveEntry>({bytes + i * TArchiveEntry::kSize, TArchiveEntry::kSize});
            ASSERT_TRUE(row);
            EXPECT_EQ(row->start, 1'700'000'000'000 + i * 60'000);
            EXPECT_EQ(row->end, row->start + 30'000);
            EXPECT_EQ(row->number, i);
            // Goes through all 256 channels, so a bit set by mistake is caught as well as a
            // missing one. Row 1 may have 1 and 129 and nothing else.
            for (int c = 0; c < 256; ++c)
                EXPECT_EQ(row->hasChannel(c), c == int(i) || c == int(128 + i)) << c;
        }
    }
}

TEST(EventList2, PackedLayoutTableAndEvents)
{
    QList<TEvent2Channel> channels{{3, {{1000, 0, "door"}, {2000, 0, "alarm"}}}, {9, {{5000, 0, "x"}}}};
    const QByteArray bytes = packEventList2(channels);
    // 8 x (channels + 1) + events (9 + text each) + 9 per channel.
    EXPECT_EQ(bytes.size(), 8 * 3 + (9 + 4) + (9 + 5) + (9 + 1) + 9 * 2);

    const auto table = eventList2Table(bytes);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].channel, 3u);
    // The table takes 8 bytes for each of the two channels and 8 more to end it, so the first
    // channel's data starts at 24.
    EXPECT_EQ(table[0].offset, 24u);
    EXPECT_EQ(table[1].channel, 9u);

    const auto events = eventList2Events(bytes, 3);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].time, 2000u);
    EXPECT_EQ(events[1].text, "alarm");
    EXPECT_EQ(eventList2Events(bytes, 9).size(), 1);
    EXPECT_TRUE(eventList2Events(bytes, 4).isEmpty());
}

TEST(EventList2, KeepChannelMovesItFirstAndEndsTheTable)
{
    QList<TEvent2Channel> channels{{1, {{1000, 0, "a"}}}, {2, {{2000, 0, "b"}}}, {7, {{3000, 0, "c"}}}};
    QByteArray bytes = packEventList2(channels);
    // Asking for an absent channel fails and leaves the array usable: the next call works on the
    // same bytes and still finds channel 7.
    EXPECT_FALSE(eventList2KeepChannel(bytes, 5));
    ASSERT_TRUE(eventList2KeepChannel(bytes, 7));
    const auto table = eventList2Table(bytes);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].channel, 7u);
    ASSERT_EQ(eventList2Events(bytes, 7).size(), 1);
    // The events have to be found through the moved table entry, so its offset must still lead to
    // the data of channel 7.
    EXPECT_EQ(eventList2Events(bytes, 7)[0].text, "c");
}

TEST(EventList2, TruncatedOrLyingArraysAreReadWithinBounds)
{
    QList<TEvent2Channel> channels{{4, {{1000, 0, "open"}}}};
    const QByteArray whole = packEventList2(channels);
    // Cuts at every length from 0 to one byte short of the whole, so each field is broken off at
    // each of its bytes once. Whether a cut still yields the event is left open; more than one
    // would be invented.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const QByteArray cut = whole.left(n);
        // The copy is exactly n bytes on the heap, so ASan sees any read past it.
        eventList2Table(cut);
        const auto events = eventList2Events(cut, 4);
        EXPECT_LE(events.size(), 1);
    }
    QByteArray lying = whole;
    // The whole array has 16 + 13 + 9 = 38 bytes and the first offset is 16. With 0xF0 as its low
    // byte it becomes 240.
    lying[4] = char(0xF0); // offset far beyond the array
    EXPECT_TRUE(eventList2Events(lying, 4).isEmpty());
}

} // namespace
