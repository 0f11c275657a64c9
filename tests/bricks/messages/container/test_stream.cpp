// Whole streams: the forward sync-word scan, walking a stream with the writer's output, garbage,
// cut-off tails and corrupted bytes.
#include "tests/bricks/messages/container/bytes.h"

#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/syncscan.h"
#include "bricks/messages/container/writer.h"

#include <gtest/gtest.h>

#include <random>

using namespace vrc3;
using eItem = cVrc3StreamReader::eItem;

namespace {

TVrc3Header header(eGeneration g)
{
    TVrc3Header h;
    h.generation = g;
    h.name = "test";
    h.descriptors = {{0, kStreamVideo, "mp4v", "cam", "-width=320 "},
                     {16, kStreamSound, "ima1", "mic", "-rate=8000 "},
                     {253, kStreamText, "", "gps", ""}};
    if (g == eGeneration::Vrc3)
        h.texts = {{1, "utf8"}, {2, "UTC+0"}};
    return h;
}

// Two chunks of one index block and six records each: the second frame, 300 bytes at no more than
// 128 per piece, makes three of them. With the header and the end marker that is 16 blocks, and 17
// for Vrc3 with its archive header.
QByteArray sampleStream(eGeneration g)
{
    QByteArray out;
    cVrc3Writer w(out);
    EXPECT_TRUE(w.header(header(g)));
    const QByteArray frame(300, 'v');
    const QByteArray sound(100, 's');
    const QByteArray text("$GPRMC", 7);
    auto view = [](const QByteArray& a) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(a.constData()), a.size());
    };
    for (uint32_t chunk = 0; chunk < 2; ++chunk) {
        w.index(1700000000 + 3 * chunk);
        w.record(0, view(frame), 0, 0, 0);
        w.record(16, view(sound));
        w.record(0, view(frame), 0, 1000, 1, 128); // in pieces
        w.record(253, view(text));
    }
    if (g == eGeneration::Vrc3)
        w.archiveHeader(ARCHIVE_T_HDR{1, 2, 1700000006, 0});
    w.endMarker();
    return out;
}

// Besides collecting the items, checks that they lie end to end from offset 0 and cover the input
// exactly, whatever their kind. The tests on damaged input rely on these checks.
std::vector<cVrc3StreamReader::TItem> walk(std::span<const uint8_t> in)
{
    std::vector<cVrc3StreamReader::TItem> items;
    cVrc3StreamReader r(in);
    cVrc3StreamReader::TItem item;
    size_t covered = 0;
    while (r.next(item)) {
        EXPECT_EQ(item.offset, covered);
        EXPECT_GT(item.size, 0u);
        covered += item.size;
        items.push_back(item);
        // Items of at least one byte cannot outnumber the input bytes, so a larger count means the
        // reader is stuck. The size check above does not stop the loop, hence the break.
        if (items.size() > in.size() + 1) {
            ADD_FAILURE() << "the walk does not advance";
            break;
        }
    }
    EXPECT_EQ(covered, in.size());
    return items;
}

std::vector<eItem> kinds(const std::vector<cVrc3StreamReader::TItem>& items)
{
    std::vector<eItem> k;
    for (const auto& i : items)
        k.push_back(i.kind);
    return k;
}

TEST(SyncScan, FindsEveryWordAtEveryOffsetAndOnlyWhatTheMaskAccepts)
{
    const uint32_t words[] = {kSyncHeaderVrc3, kSyncIndexVrc3, kSyncHeaderVrc, kSyncIndexVrc,
                              kSyncArchiveHeader};
    for (uint32_t word : words) {
        // Filler of 0 to 6 bytes puts the word at every alignment to four bytes, with three more
        // bytes behind it.
        for (int at = 0; at < 7; ++at) {
            QByteArray b = QByteArray(at, char(0x11)) + le32(word) + QByteArray(3, char(0x22));
            auto hit = findSync(exact(b));
            ASSERT_TRUE(hit.has_value()) << std::hex << word << " at " << at;
            EXPECT_EQ(hit->offset, size_t(at));
            EXPECT_EQ(syncWord(hit->sync.kind, hit->sync.generation), word);
            auto headersOnly = findSync(exact(b), kMaskHeaders);
            // The narrower mask must drop the index and archive header words and still find the
            // header words.
            EXPECT_EQ(headersOnly.has_value(), hit->sync.kind == eSync::Header);
        }
    }
    // The first three bytes of a word are not a hit.
    EXPECT_FALSE(findSync(exact(le32(kSyncHeaderVrc3), 3)).has_value());
}

TEST(SyncScan, ScannerOverPiecesAgreesWithTheWholeScan)
{
    const QByteArray b = QByteArray("garbage\xB5\x05", 9) + le32(kSyncIndexVrc3) + "tail";
    const size_t whole = findSync(exact(b))->offset;
    // Cuts at either end, or two equal cuts, make empty pieces, which must not disturb the scan;
    // other cuts split the sync word itself.
    for (int cut1 = 0; cut1 <= b.size(); ++cut1) {
        for (int cut2 = cut1; cut2 <= b.size(); ++cut2) {
            cSyncScanner s;
            std::optional<TSyncHit> hit;
            for (auto [from, to] : {std::pair{0, cut1}, {cut1, cut2}, {cut2, int(b.size())}}) {
                const auto piece = exact(b.mid(from, to - from));
                if (!hit)
                    hit = s.feed(piece);
            }
            ASSERT_TRUE(hit.has_value());
            // The scanner counts its offset from the first byte it was fed, not from the piece in
            // which the word ended.
            EXPECT_EQ(hit->offset, whole);
        }
    }
}

// Bytes drawn mostly from the sync words' own bytes, so that words overlap and near-misses abound,
// scanned in random pieces under each mask: every scan must find what a plain word-by-word look at
// the whole finds, and every later hit when scanning goes on after one.
TEST(SyncScan, PiecewiseScansOfDenseNearSyncBytesFindEveryHitInOrder)
{
    const uint8_t alphabet[] = {0x05, 0xB5, 0xA5, 0xE5, 0x05, 0xB5, 0x00};
    const unsigned masks[] = {kMaskAny, kMaskHeaders, kMaskIndexVrc3, kMaskArchiveHeader | kMaskIndexVrc};
    // A small generator with a fixed start gives the same rounds on every run. The result is
    // shifted because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 63, so some buffers are too short to hold a word.
        QByteArray b(int(next() % 64), '\0');
        for (char& c : b)
            c = char(alphabet[next() % sizeof alphabet]);
        const unsigned mask = masks[round % 4];
        std::vector<size_t> expected;
        for (qsizetype i = 0; i + 4 <= b.size(); ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + i);
            const uint32_t w =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            if (maskOf(w) & mask)
                expected.push_back(size_t(i));
        }
        // Scanning on after a hit starts a new scanner just past the hit's first byte.
        std::vector<size_t> found;
        size_t from = 0;
        for (;;) {
            cSyncScanner s(mask);
            std::optional<TSyncHit> hit;
            for (size_t at = from; at < size_t(b.size()) && !hit;) {
                const size_t len = std::min<size_t>(1 + next() % 12, size_t(b.size()) - at);
                hit = s.feed(exact(b.mid(qsizetype(at), qsizetype(len))));
                at += len;
            }
            if (!hit)
                break;
            // The hit's offset counts from where this scanner started: with from at 10 and a hit
            // at 5, the word lies at 15 and the next scanner starts at 16.
            found.push_back(from + hit->offset);
            // The scanner stops counting at the end of the word even if the piece goes on: a hit
            // at 5 leaves fed() at 9.
            EXPECT_EQ(s.fed(), hit->offset + 4);
            from += hit->offset + 1;
        }
        ASSERT_EQ(found, expected) << "round " << round;
    }
}

class StreamWalk : public ::testing::TestWithParam<eGeneration>
{
};

TEST_P(StreamWalk, WriterOutputWalksBackBlockByBlock)
{
    const eGeneration g = GetParam();
    const QByteArray stream = sampleStream(g);
    const auto in = exact(stream);
    const auto items = walk(in);
    std::vector<eItem> expected{eItem::Header};
    for (int chunk = 0; chunk < 2; ++chunk) {
        expected.insert(expected.end(), {eItem::Index, eItem::Record, eItem::Record});
        expected.insert(expected.end(), {eItem::Record, eItem::Record, eItem::Record}); // three pieces
        expected.push_back(eItem::Record);
    }
    if (g == eGeneration::Vrc3)
        expected.push_back(eItem::ArchiveHeader);
    expected.push_back(eItem::Index);
    EXPECT_EQ(kinds(items), expected);
    EXPECT_EQ(items[0].header.name, "test");
    EXPECT_EQ(items[1].index.time, 1700000000u);
    // Items 0 to 3 are the header, the index, the unsplit frame and the sound, so item 4 is the
    // first piece of the split frame.
    EXPECT_EQ(items[4].record.pieceClass(), kPieceFirst);
    EXPECT_EQ(items[4].record.hasVideoHead, g == eGeneration::Vrc3);
    // The writer was given 1000 for both generations, but without a video head the Vrc record has
    // nowhere to carry it and reads back as 0.
    EXPECT_EQ(items[4].record.timeOffset, g == eGeneration::Vrc3 ? 1000 : 0);
    // The second piece has no video head in either generation.
    EXPECT_FALSE(items[5].record.hasVideoHead);
    EXPECT_TRUE(items.back().index.isEndMarker());
}

TEST_P(StreamWalk, GarbageBeforeAndBetweenBlocksIsSkippedToTheNextSyncWord)
{
    const QByteArray stream = sampleStream(GetParam());
    const auto clean = walk(exact(stream));
    // Garbage before the header and before the second chunk's index block.
    size_t secondIndex = 0;
    int seen = 0;
    for (const auto& i : clean)
        if (i.kind == eItem::Index && ++seen == 2)
            secondIndex = i.offset;
    // A run of 0xFF bytes is read as a record of channel 255, which has no type.
    const QByteArray garbage(37, char(0xFF));
    const QByteArray dirty = garbage + stream.left(secondIndex) + garbage + stream.mid(secondIndex);
    const auto items = walk(exact(dirty));
    std::vector<eItem> expected = kinds(clean);
    expected.insert(expected.begin(), eItem::Skipped);
    // Counts the blocks ahead of the second index block: one header, one index block and six
    // records, so 8.
    const size_t at =
        size_t(std::find_if(clean.begin(), clean.end(), [&](auto& i) { return i.offset == secondIndex; }) -
               clean.begin());
    // The run inserted at the front has already moved the kinds by one, so with at equal to 8 the
    // second run belongs at 9.
    expected.insert(expected.begin() + 1 + at, eItem::Skipped);
    EXPECT_EQ(kinds(items), expected);
    EXPECT_EQ(items[0].size, garbage.size());
    EXPECT_EQ(items[1 + at].size, garbage.size());
}

// A cut where a block starts leaves only whole blocks, so the last item is not checked there.
// Elsewhere the tail is an unfinished block, except below 4 bytes, where not even the header's
// sync word is complete and the bytes are skipped.
TEST_P(StreamWalk, EveryCutOfTheStreamEndsInATruncatedItemWithoutOverRead)
{
    const QByteArray stream = sampleStream(GetParam());
    const auto clean = walk(exact(stream));
    for (size_t n = 1; n < size_t(stream.size()); ++n) {
        const auto in = exact(stream, n);
        const auto items = walk(in);
        ASSERT_FALSE(items.empty());
        const bool onBoundary =
            std::any_of(clean.begin(), clean.end(), [&](auto& i) { return i.offset == n; });
        if (!onBoundary) {
            EXPECT_EQ(items.back().kind, n < 4 ? eItem::Skipped : eItem::Truncated) << n;
        }
    }
}

TEST_P(StreamWalk, CorruptedBytesNeverCrashOrStall)
{
    const QByteArray stream = sampleStream(GetParam());
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        QByteArray bad = stream;
        const int flips = 1 + int(rng() % 4);
        // Picks can repeat or write the value already there, so a round changes at most four bytes
        // and sometimes none.
        for (int i = 0; i < flips; ++i)
            bad[int(rng() % bad.size())] = char(rng());
        // Every third round also cuts the stream at a random length, which may be 0, so damage and
        // truncation meet.
        const size_t n = round % 3 == 0 ? rng() % bad.size() : bad.size();
        // The result is not needed, since walk itself checks progress and coverage.
        walk(exact(bad, n));
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, StreamWalk, ::testing::Values(eGeneration::Vrc3, eGeneration::Vrc));

TEST(StreamWalk, RecordOfAChannelWithoutTypeResynchronises)
{
    QByteArray out;
    cVrc3Writer w(out);
    w.header(header(eGeneration::Vrc3));
    w.index(100);
    // Written by hand: two length bytes, two more head bytes and four of data. Without a type for
    // the channel all 8 bytes are skipped, up to the index block at 103.
    out += le16(4) + QByteArray("\xC0\x07", 2) + "abcd"; // channel 7 has no descriptor
    w.index(103);
    const auto items = walk(exact(out));
    EXPECT_EQ(kinds(items), (std::vector<eItem>{eItem::Header, eItem::Index, eItem::Skipped, eItem::Index}));
    EXPECT_STREQ(items[2].error, "record of a channel without a known stream type");
}

TEST(StreamWalk, RecordLengthRunningPastTheEndIsTruncated)
{
    QByteArray out;
    cVrc3Writer w(out);
    w.header(header(eGeneration::Vrc3));
    w.index(100);
    // The length promises 60000 bytes and 16 follow. Channel 16 is described in the header, so the
    // record is taken as cut off, not as garbage.
    out += le16(60000) + QByteArray("\xC0\x10", 2) + "only a few bytes";
    const auto items = walk(exact(out));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].kind, eItem::Truncated);
}

} // namespace
