// The parser's byte queue: searches for the end marker over blocks as they arrive, which remember
// how far they have looked, against a plain search of all the bytes at once.
#include "tests/bricks/parser/archivebuilder.h"
#include "bricks/parser/bytequeue.h"
#include "tests/bricks/parser/rig.h"

#include "platform/diduda/sliceblock.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/indexblock.h"

#include <gtest/gtest.h>

namespace {

using namespace testarchive;

// The first end marker at or after `from` in the whole of `bytes`.
std::optional<size_t> plainEndMarker(const QByteArray& bytes, size_t from)
{
    const QByteArray marker = vrc3::endMarker();
    const qsizetype at = bytes.indexOf(marker, qsizetype(from));
    return at < 0 ? std::nullopt : std::optional<size_t>(size_t(at));
}

// A record's bytes, an index block that is no end marker, more bytes, then the end marker.
QByteArray deliveryTail()
{
    cStream s;
    s.take();
    s.record(0, filled(50, 3)).index(100).record(0, filled(30, 4)).end().record(0, filled(9, 5));
    return s.take();
}

TEST(ByteQueue, EndMarkerSearchesAsBlocksArriveAgreeWithOneSearchOfEverything)
{
    const QByteArray all = deliveryTail();
    // Every way of cutting the bytes into three blocks, searched after each block and after
    // bytes are consumed from the front.
    for (qsizetype cut1 = 1; cut1 < all.size(); cut1 += 3) {
        for (qsizetype cut2 = cut1; cut2 <= all.size(); cut2 += 5) {
            cVrc3ByteQueue q;
            size_t consumed = 0;
            for (auto [from, to] : {std::pair{qsizetype(0), cut1}, {cut1, cut2}, {cut2, all.size()}}) {
                q.Append(rawBlock(all.mid(from, to - from)));
                const QByteArray have = all.left(to);
                for (size_t start : {size_t(1), size_t(0), size_t(7)}) {
                    const std::optional<size_t> want = plainEndMarker(have, consumed + start);
                    const std::optional<size_t> got = q.FindEndMarker(start);
                    ASSERT_EQ(got.has_value(), want.has_value()) << cut1 << " " << cut2 << " " << to;
                    if (want) {
                        EXPECT_EQ(*got + consumed, *want);
                    }
                }
                if (q.Available() > 20) {
                    q.Consume(11);
                    consumed += 11;
                }
            }
        }
    }
}

TEST(ByteQueue, AResetQueueSearchesAfresh)
{
    cVrc3ByteQueue q;
    const QByteArray first = filled(40, 1);
    q.Append(rawBlock(first));
    EXPECT_FALSE(q.FindEndMarker(1).has_value());
    q.Reset();
    // The stream restarts at 0 with an end marker where the first bytes were searched.
    q.Append(rawBlock(QByteArray(5, '\x11') + vrc3::endMarker()));
    ASSERT_TRUE(q.FindEndMarker(1).has_value());
    EXPECT_EQ(*q.FindEndMarker(1), 5u);
}

// Near misses of the end marker: a sync word with too few zeros behind it, zero runs without a
// sync word, at every alignment, with a real marker far behind in a block of its own.
TEST(ByteQueue, EndMarkerSearchPassesOverNearMissesAtEveryAlignment)
{
    const QByteArray marker = vrc3::endMarker();
    for (int shift = 0; shift < 16; ++shift) {
        QByteArray all(shift, '\x11');
        for (int zeros = 1; zeros <= 12; ++zeros) {
            all += marker.left(4) + QByteArray(std::min(zeros, 8), '\0') + QByteArray(3, '\x22');
            all += QByteArray(zeros, '\0') + QByteArray(5 + zeros, '\x33');
        }
        all += QByteArray(200, '\x44') + marker + QByteArray(7, '\x55');
        for (const qsizetype cut : {qsizetype(0), qsizetype(61), all.size() - 10}) {
            cVrc3ByteQueue q;
            q.Append(rawBlock(all.left(cut)));
            q.Append(rawBlock(all.mid(cut)));
            const std::optional<size_t> got = q.FindEndMarker(0);
            ASSERT_TRUE(got.has_value()) << shift << " " << cut;
            EXPECT_EQ(*got, size_t(all.indexOf(marker))) << shift << " " << cut;
        }
    }
}

// Blocks cut from one buffer follow each other in memory: bytes across them are one view that
// names the blocks; blocks that were copied apart are never taken as one.
TEST(ByteQueue, BytesAcrossBlocksOfOneBufferAreOneView)
{
    const QByteArray bytes = filled(300, 9);
    const cRawDataBlock buffer(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    const cMemBlock* owner = &buffer;
    cVrc3ByteQueue q;
    for (int at = 0; at < 300; at += 100)
        q.Append(sliceBlock<cRawDataBlock>({&owner, 1}, buffer.GetBytes() + at, 100, mk::kRawData));
    q.Consume(50);

    cVrc3ByteQueue::TOwners owners;
    const std::span<const uint8_t> across = q.Contiguous(200, 10, &owners);
    ASSERT_EQ(across.size(), 200u);
    EXPECT_EQ(across.data(), buffer.GetBytes() + 60);
    EXPECT_EQ(owners.count, 3u);
    EXPECT_EQ(q.Contiguous(30, 20, &owners).size(), 30u);
    EXPECT_EQ(owners.count, 1u);

    cVrc3ByteQueue apart;
    apart.Append(rawBlock(bytes.left(100)));
    apart.Append(rawBlock(bytes.mid(100)));
    EXPECT_TRUE(apart.Contiguous(20, 90).empty());
    EXPECT_EQ(apart.Contiguous(20, 100).size(), 20u);
}

} // namespace
