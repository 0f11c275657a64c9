// The parser's byte queue: searches for the end marker over blocks as they arrive, which remember
// how far they have looked, against a plain search of all the bytes at once.
#include "archivebuilder.h"
#include "bytequeue.h"
#include "rig.h"

#include "messages/container/format.h"
#include "messages/container/indexblock.h"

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

} // namespace
