// The incremental use of the library: bytes arrive in pieces of any size and are kept in a queue
// of pieces, as the parser brick keeps them; a block is sized from a small copy of its head and
// parsed once all its bytes have arrived.
#include "tests/bricks/messages/container/bytes.h"

#include "bricks/messages/container/block.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/writer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace vrc3;

namespace {

// mBuffered counts the bytes of the pieces still held, including the part of the front piece
// already read, and mRead is the length of that part. Between calls mRead is smaller than the
// front piece's size, or 0 with no pieces held.
class cPieceQueue
{
public:
    void append(std::vector<uint8_t> piece)
    {
        mBuffered += piece.size();
        mPieces.push_back(std::move(piece));
    }
    size_t buffered() const { return mBuffered - mRead; }
    // Copies n bytes from the read point across pieces; false when fewer are buffered.
    bool peek(size_t n, std::vector<uint8_t>& out) const
    {
        // A refused peek leaves out as it was.
        if (n > buffered())
            return false;
        out.clear();
        // With pieces of 5 and 10 bytes and mRead at 3, peek(6) takes 2 bytes from the first piece
        // and 4 from the second. The skip applies to the first piece used, so it is cleared after
        // that.
        size_t skip = mRead;
        for (const auto& p : mPieces) {
            if (skip >= p.size()) {
                skip -= p.size();
                continue;
            }
            const size_t take = std::min(p.size() - skip, n - out.size());
            out.insert(out.end(), p.begin() + ptrdiff_t(skip), p.begin() + ptrdiff_t(skip + take));
            skip = 0;
            if (out.size() == n)
                break;
        }
        return true;
    }
    // n must not exceed buffered(). With pieces of 5 and 10 bytes and mRead at 3, consume(6) moves
    // mRead to 9, drops the first piece and leaves mRead at 4 and mBuffered at 10, so 6 bytes
    // remain.
    void consume(size_t n)
    {
        mRead += n;
        while (!mPieces.empty() && mRead >= mPieces.front().size()) {
            mRead -= mPieces.front().size();
            mBuffered -= mPieces.front().size();
            mPieces.pop_front();
        }
    }

private:
    std::deque<std::vector<uint8_t>> mPieces;
    size_t mBuffered = 0;
    size_t mRead = 0;
};

struct TSeen
{
    eBlock kind;
    size_t offset;
    size_t size;
    bool operator==(const TSeen&) const = default;
};

// Writes a header, three chunks and an end marker. Each 700-byte frame exceeds the 256-byte piece
// limit, so it becomes several records and the walk meets continued frames too.
QByteArray stream(eGeneration g)
{
    QByteArray out;
    cVrc3Writer w(out);
    TVrc3Header h;
    h.generation = g;
    h.name = "incremental";
    h.descriptors = {{0, kStreamVideo, "H264", "cam", ""}, {16, kStreamSound, "pcm ", "mic", "-rate=8000 "}};
    if (g == eGeneration::Vrc3)
        h.texts = {{1, "utf8"}, {2, "UTC+0"}};
    w.header(h);
    const QByteArray frame(700, 'f');
    const QByteArray sound(160, 's');
    const auto v = [](const QByteArray& a) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(a.constData()), a.size());
    };
    const uint8_t items[] = {1, 2};
    for (uint32_t k = 0; k < 3; ++k) {
        w.index(1000 + 3 * k, 0,
                g == eGeneration::Vrc3 ? std::span<const uint8_t>(items) : std::span<const uint8_t>());
        if (g == eGeneration::Vrc3)
            w.archiveHeader({0, k, 1000 + 3 * k, 0});
        w.record(0, v(frame), 0, uint16_t(40 * k), 0, 256);
        w.record(16, v(sound));
    }
    w.endMarker();
    return out;
}

// Each pass sizes the block at the read point from the buffered head, then either feeds one more
// piece and tries again, or parses, notes and consumes the whole block.
std::vector<TSeen> incremental(const QByteArray& bytes, std::mt19937& rng)
{
    std::vector<TSeen> seen;
    cPieceQueue q;
    size_t fed = 0, offset = 0;
    // Placeholders until the header block is parsed; its generation and channel types are then
    // needed to size and parse the records after it.
    eGeneration gen = eGeneration::Vrc3;
    TChannelTypes types{};
    std::vector<uint8_t> head, block;
    auto feed = [&] {
        if (fed == size_t(bytes.size()))
            return false;
        // From 1 to 40 bytes, so feeding moves forward even when the piece is tiny, and the last
        // piece is cut to what remains.
        const size_t n = std::min<size_t>(1 + rng() % 40, bytes.size() - fed);
        q.append(exact(bytes.mid(qsizetype(fed), qsizetype(n))));
        fed += n;
        return true;
    };
    while (true) {
        // Asking for no more than is buffered keeps this peek from failing; on the first pass it
        // gives an empty head.
        q.peek(std::min(kMaxHeadSize, q.buffered()), head);
        const TBlockAt at = blockAt(head, gen, types);
        if (at.size.status == eStatus::Invalid) {
            ADD_FAILURE() << at.size.error << " at " << offset;
            break;
        }
        // There are two reasons to wait: the head is too short to tell the block's size, or the
        // size is known but its bytes have not all arrived.
        if (at.size.status == eStatus::NeedMore || q.buffered() < at.size.size) {
            // With NeedMore the size is the number of head bytes wanted, so it has to be above
            // what was already passed in.
            if (at.size.status == eStatus::NeedMore && head.size() >= at.size.size) {
                ADD_FAILURE() << "asks for bytes it was given";
                break;
            }
            if (!feed())
                break;
            continue;
        }
        q.peek(at.size.size, block);
        switch (at.kind) {
        case eBlock::Header: {
            auto h = parseHeaderBlock(block);
            EXPECT_TRUE(h.ok());
            gen = h.value.generation;
            types = channelTypes(h.value);
            break;
        }
        case eBlock::Index:
            EXPECT_TRUE(parseIndexBlock(block).ok());
            break;
        case eBlock::ArchiveHeader:
            EXPECT_TRUE(parseArchiveHeaderBlock(block).ok());
            break;
        case eBlock::Record:
            EXPECT_TRUE(parseRecord(block, gen, types).ok());
            break;
        }
        seen.push_back({at.kind, offset, at.size.size});
        q.consume(at.size.size);
        offset += at.size.size;
    }
    // A block that never became complete leaves its bytes here.
    EXPECT_EQ(q.buffered(), 0u);
    return seen;
}

class Incremental : public ::testing::TestWithParam<eGeneration>
{
};

TEST_P(Incremental, PiecesOfAnySizeGiveTheBlocksOfTheWholeWalk)
{
    const QByteArray bytes = stream(GetParam());
    std::vector<TSeen> whole;
    const auto in = exact(bytes);
    cVrc3StreamReader r(in);
    cVrc3StreamReader::TItem item;
    while (r.next(item)) {
        const eBlock kind = item.kind == cVrc3StreamReader::eItem::Header          ? eBlock::Header
                            : item.kind == cVrc3StreamReader::eItem::Index         ? eBlock::Index
                            : item.kind == cVrc3StreamReader::eItem::ArchiveHeader ? eBlock::ArchiveHeader
                                                                                   : eBlock::Record;
        // The chain above turns kinds it does not name into Record, so a skipped run must be
        // stopped before it is stored.
        ASSERT_NE(item.kind, cVrc3StreamReader::eItem::Skipped);
        whole.push_back({kind, item.offset, item.size});
    }
    // The seed is fixed so a failure repeats, while one generator shared by the 30 rounds gives
    // each round its own cuts.
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round)
        EXPECT_EQ(incremental(bytes, rng), whole) << round;
}

INSTANTIATE_TEST_SUITE_P(Generations, Incremental, ::testing::Values(eGeneration::Vrc3, eGeneration::Vrc));

} // namespace
