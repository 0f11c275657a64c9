// Archive bytes are released to the parser in whole container blocks only, however they arrive.
#include "bricks/readers/net/archiveframer.h"
#include "bricks/readers/net/livequeue.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/writer.h"

#include <gtest/gtest.h>

#include <QList>

#include <random>
#include <set>

using namespace vrc3;

namespace {

TVrc3Header header()
{
    TVrc3Header h;
    h.name = "framer";
    h.descriptors.append({0, kStreamVideo, "mp4v", "Camera 0", "-width=16 "});
    h.descriptors.append({16, kStreamSound, "ima1", "Sound", "-rate=8000 "});
    for (int i = 1; i <= 8; ++i)
        h.texts.append({uint8_t(i), i == 1 ? QByteArray("utf8") : QByteArray()});
    return h;
}

QByteArray payload(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed * 7) & 0xFF);
    return b;
}

std::span<const uint8_t> view(const QByteArray& a)
{
    return byteView(a);
}

// A stream with what an answer may hold: a header, archive header blocks, chunks with whole and
// pieced video records and sound, a second header, bytes that are no block, and a record of a
// channel without a descriptor.
QByteArray stream()
{
    QByteArray out;
    cVrc3Writer w(out);
    w.header(header());
    w.archiveHeader({1, 0, 100, 0});
    for (int chunk = 0; chunk < 3; ++chunk) {
        w.index(100 + 3 * uint32_t(chunk), 0,
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("ab"), 2));
        w.record(0, view(payload(5000, chunk)), 0, 0, 0, 1500);
        w.record(16, view(payload(400, chunk)));
        w.record(0, view(payload(300, chunk + 9)), 0, 400, 1);
    }
    w.archiveHeader({1, 2, 106, 0});
    w.index(109);
    w.header(header());
    out += QByteArray("\x01\x02\x03\x04\x05\x06\x07", 7);
    w.index(112);
    out += QByteArray("\x05\x00\x00\x63hello", 9); // channel 99 has no descriptor
    w.index(115);
    w.record(16, view(payload(64, 3)));
    return out;
}

// Offsets where the parser may stand between blocks, and the ranges it skips over.
struct TLayout
{
    std::set<size_t> boundaries;
    std::vector<std::pair<size_t, size_t>> skipped;
    std::set<size_t> indexes, headers;

    bool allowed(size_t at) const
    {
        if (boundaries.count(at))
            return true;
        for (auto [from, to] : skipped)
            if (at > from && at < to)
                return true;
        return false;
    }
};

TLayout layout(const QByteArray& bytes)
{
    TLayout l;
    cVrc3StreamReader reader(view(bytes));
    cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        l.boundaries.insert(item.offset);
        l.boundaries.insert(item.offset + item.size);
        if (item.kind == cVrc3StreamReader::eItem::Skipped)
            l.skipped.emplace_back(item.offset, item.offset + item.size);
        if (item.kind == cVrc3StreamReader::eItem::Index)
            l.indexes.insert(item.offset);
        if (item.kind == cVrc3StreamReader::eItem::Header)
            l.headers.insert(item.offset);
    }
    return l;
}

TEST(ArchiveFramer, ReleasesWholeBlocksInAnyPieces)
{
    const QByteArray in = stream();
    const TLayout l = layout(in);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        cArchiveFramer framer;
        QByteArray out;
        std::set<size_t> indexMarks, headerMarks;
        for (qsizetype at = 0; at < in.size();) {
            const qsizetype n =
                std::min<qsizetype>(in.size() - at, 1 + qsizetype(random() % (seed < 10 ? 7 : 3000)));
            std::vector<cArchiveFramer::TMark> marks;
            const QByteArray released = framer.feed(view(in.mid(at, n)), &marks);
            for (const auto& m : marks)
                (m.kind == cArchiveFramer::eMark::Index ? indexMarks : headerMarks)
                    .insert(size_t(out.size()) + m.offset);
            out += released;
            ASSERT_TRUE(l.allowed(size_t(out.size())))
                << "seed " << seed << ": released up to " << out.size();
            at += n;
        }
        // Everything but the last record's unfinished tail... here the stream ends on a whole block.
        EXPECT_EQ(out, in) << seed;
        EXPECT_EQ(framer.held(), 0u);
        EXPECT_EQ(indexMarks, l.indexes) << seed;
        EXPECT_EQ(headerMarks, l.headers) << seed;
    }
}

TEST(ArchiveFramer, AnUnfinishedBlockIsHeldThenDropped)
{
    const QByteArray in = stream();
    const TLayout l = layout(in);
    // Cut inside the pieced video record of the first chunk.
    const size_t cut = *l.indexes.begin() + 700;
    cArchiveFramer framer;
    const QByteArray first = framer.feed(view(in.left(qsizetype(cut))));
    EXPECT_LT(size_t(first.size()), cut);
    EXPECT_TRUE(l.boundaries.count(size_t(first.size())));
    EXPECT_EQ(framer.held(), cut - size_t(first.size()));

    // The same answer taken up again after what was released: the framer knows where it is.
    framer.dropHeld();
    EXPECT_EQ(framer.held(), 0u);
    const QByteArray rest = framer.feed(view(in.mid(first.size())));
    EXPECT_EQ(first + rest, in);

    // A new answer instead: the walk starts at its first sync word.
    framer.reset();
    const QByteArray again = framer.feed(view(QByteArray("\x00\x00", 2) + in));
    EXPECT_EQ(again, QByteArray("\x00\x00", 2) + in);
}

TEST(ArchiveFramer, HeldBytesStayBelowOneBlock)
{
    // A header announcing its largest size holds everything until it is whole, and no more.
    QByteArray big;
    cByteWriter w(big);
    w.u32(kSyncHeaderVrc3);
    w.u16(0xFFFF);
    w.u16(0xFFFF);
    big += QByteArray(0x1FFFE - 8, 'x');
    cArchiveFramer framer;
    EXPECT_TRUE(framer.feed(view(big.left(100000))).isEmpty());
    EXPECT_EQ(framer.held(), 100000u);
    EXPECT_EQ(framer.feed(view(big.mid(100000))).size(), big.size());
    EXPECT_EQ(framer.held(), 0u);
}

// The live byte queue: over its cap the oldest whole chunk goes, the header stays.
TEST(LiveQueue, DropsTheOldestChunkAndKeepsTheHeader)
{
    const QByteArray in = stream();
    cArchiveFramer framer;
    std::vector<cArchiveFramer::TMark> marks;
    const QByteArray whole = framer.feed(view(in), &marks);
    cLiveQueue unlimited(1u << 30);
    unlimited.append(whole, marks);
    QList<QByteArray> pieces;
    while (!unlimited.empty())
        pieces.append(unlimited.take());
    QByteArray joined;
    for (const QByteArray& p : pieces)
        joined += p;
    EXPECT_EQ(joined, whole); // cut at headers and index blocks, nothing lost

    const TLayout l = layout(in);
    const size_t firstChunk = *l.indexes.begin();
    const size_t secondChunk = *std::next(l.indexes.begin());
    cLiveQueue small(uint64_t(whole.size()) - 100);
    const int dropped = small.append(whole, marks);
    EXPECT_EQ(dropped, 1);
    QByteArray left;
    while (!small.empty())
        left += small.take();
    // The header (and the archive header block behind it) are kept; the first chunk is gone.
    EXPECT_EQ(left, in.left(qsizetype(firstChunk)) + in.mid(qsizetype(secondChunk)));
}

TEST(LiveQueue, AChunkLongerThanTheCapIsDroppedUntilTheNextIndex)
{
    const QByteArray in = stream();
    cArchiveFramer framer;
    std::vector<cArchiveFramer::TMark> marks;
    const QByteArray whole = framer.feed(view(in), &marks);
    const TLayout l = layout(in);
    const size_t firstChunk = *l.indexes.begin();
    const size_t secondChunk = *std::next(l.indexes.begin());
    cLiveQueue q(uint64_t(firstChunk) + 100);
    std::vector<cArchiveFramer::TMark> headMarks, chunkMarks;
    for (const auto& m : marks)
        if (m.offset < firstChunk)
            headMarks.push_back(m);
    q.append(whole.left(qsizetype(firstChunk)), headMarks);
    // The first chunk arrives in two parts; the first part already passes the cap.
    const QByteArray part1 = whole.mid(qsizetype(firstChunk), 2000);
    EXPECT_EQ(q.append(part1, {{0, cArchiveFramer::eMark::Index}}), 1);
    EXPECT_EQ(
        q.append(whole.mid(qsizetype(firstChunk) + 2000, qsizetype(secondChunk - firstChunk) - 2000), {}), 0);
    EXPECT_EQ(q.bytes(), uint64_t(firstChunk)); // only the head is left
    EXPECT_EQ(q.append(whole.mid(qsizetype(secondChunk), 50), {{0, cArchiveFramer::eMark::Index}}), 0);
    EXPECT_EQ(q.bytes(), uint64_t(firstChunk) + 50);
}

} // namespace
