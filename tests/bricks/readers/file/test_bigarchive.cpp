// Archives at the limits of their length fields: header blocks whose 16-bit lengths have the top
// bit set, found by the quick scan of folder files, read by the parser and played by brickdump,
// and an archive whose chunks lie beyond 4 GiB, indexed through the parser.
#include "tests/bricks/readers/file/filereadertest.h"

#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/bytes.h"

#include <gtest/gtest.h>

namespace {

using fixture::endMarker;
using fixture::indexOffsets;

// A length that fills its 16-bit field: 65,535.
constexpr int kFill = -1;

struct TBigHeader
{
    const char* file;
    int nameBytes = 0;            // archive name
    bool manyDescriptors = false; // a descriptor with long options for most channels
    int textBytes = 0;            // header text 3
    uint32_t start = 0;           // first chunk, seconds
};

vrc3::TVrc3Header bigHeader(int nameBytes, bool manyDescriptors, int textBytes)
{
    vrc3::TVrc3Header h = fixture::fixtureHeader();
    h.name = QByteArray(nameBytes, 'n');
    if (manyDescriptors) {
        const QByteArray options = "-pad=" + QByteArray(125, 'o') + ' ';
        for (int ch = 17; ch < 256; ++ch)
            if (ch != 128 && ch != 250)
                h.descriptors.append({uint8_t(ch), vrc3::kStreamBinary, "bin ", "sensor", options});
    }
    h.texts[2].text = QByteArray(textBytes, 't');
    return h;
}

// The header's two length fields, A and B, as the file holds them.
std::pair<uint16_t, uint16_t> lengthFields(const QByteArray& archive)
{
    cByteReader r(byteView(archive));
    r.u32();
    const uint16_t a = r.u16();
    return {a, r.u16()};
}

vrc3::TVrc3Header bigHeader(const TBigHeader& c)
{
    const auto [a, b] = lengthFields(fixture::buildArchive(bigHeader(0, c.manyDescriptors, 0), {}));
    return bigHeader(c.nameBytes == kFill ? 0xFFFF - a : c.nameBytes, c.manyDescriptors,
                     c.textBytes == kFill ? 0xFFFF - b : c.textBytes);
}

const TBigHeader kBigHeaders[] = {
    {"name.vrc3", 0x9000, false, 0, 1000},
    {"streams.vrc3", 0, true, 0, 2000},
    {"text.vrc3", 0, false, 0x9000, 3000},
    // 131,070 bytes: the first index block lies beyond the quick scan's first read.
    {"full.vrc3", kFill, false, kFill, 4000},
};

// Bytes cut off the end of each archive: its last record of 304 bytes is not whole.
constexpr qsizetype kCut = 100;
constexpr qsizetype kCutRecord = 304;

// The archives of kBigHeaders in the folder, three chunks each, the last record cut off; their
// bytes in the same order.
std::vector<QByteArray> writeBigHeaders(const QString& folder)
{
    QDir().mkpath(folder);
    std::vector<QByteArray> files;
    for (const TBigHeader& c : kBigHeaders) {
        auto chunks = fixture::plainChunks(c.start, 3);
        chunks[2].records.push_back({128, 0, QByteArray(kCutRecord - 4, 't')});
        files.push_back(fixture::buildArchive(bigHeader(c), chunks));
        files.back().chop(kCut);
        const auto [a, b] = lengthFields(files.back());
        EXPECT_TRUE(a >= 0x8000 || b >= 0x8000) << c.file;
        EXPECT_TRUE(fixture::writeAll(folder + "/" + c.file, files.back()));
    }
    EXPECT_EQ(lengthFields(files.back()), std::make_pair(uint16_t(0xFFFF), uint16_t(0xFFFF)));
    return files;
}

// A header with A or B of 32 KiB or more (read as signed 16-bit numbers they would be negative):
// the quick scan of a folder finds each file's first index block behind it and its last one at
// the end, and the parser reads it when playback reaches the file.
TEST_F(FileReaderTest, HeaderLengthsWithTheTopBitSet)
{
    const QString plugins = ovtest::brickDir();
    if (!QFile::exists(plugins + "/libVRC3Parser.so"))
        GTEST_SKIP() << "no parser plug-in built";
    const std::vector<QByteArray> files = writeBigHeaders(mRoot + "/big");
    CBrickLoader::SetPluginFolder(plugins);
    makeReader(mRoot + "/big");
    const auto cacheOf = [&](size_t i) { return mRoot + "/big/" + QString(kBigHeaders[i].file).chopped(4) + "id3"; };
    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), std::size(kBigHeaders));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kBigHeaders[i].file);
        EXPECT_EQ(rows[i].number, i);
        EXPECT_EQ(rows[i].start, uint64_t(kBigHeaders[i].start) * 1000);
        EXPECT_EQ(rows[i].end, uint64_t(kBigHeaders[i].start + 6) * 1000);
        EXPECT_TRUE(rows[i].hasChannel(0) && rows[i].hasChannel(250));
        EXPECT_EQ(rows[i].hasChannel(255), kBigHeaders[i].manyDescriptors);
        // Known from the scan only: not indexed, so without an index cache file.
        EXPECT_FALSE(QFile::exists(cacheOf(i))) << cacheOf(i).toStdString();
    }

    // Each file is indexed through the parser when a chunk request reaches it; its chunk comes
    // with the whole header block, and its last chunk ends after its last whole record, which
    // takes the channel types of that header.
    for (size_t i = 0; i < std::size(kBigHeaders); ++i) {
        SCOPED_TRACE(kBigHeaders[i].file);
        const TVRC3ChunkInfo offer = offerFor(uint64_t(kBigHeaders[i].start + 3) * 1000);
        EXPECT_EQ(+offer.position, chunkPosition(uint32_t(i), 1));
        const QByteArray& file = files[i];
        const auto idx = indexOffsets(file);
        ASSERT_EQ(idx.size(), 3u);
        EXPECT_EQ(bytesFor(offer), file.left(qsizetype(idx[0])) +
                                       file.mid(qsizetype(idx[1]), qsizetype(idx[2] - idx[1])) + endMarker());
        EXPECT_TRUE(QFile::exists(cacheOf(i))) << cacheOf(i).toStdString();
        const TVRC3ChunkInfo last = offerFor(offer.time, TCmdRequestChunk::kNext);
        EXPECT_EQ(+last.position, chunkPosition(uint32_t(i), 2));
        const qsizetype wholeEnd = file.size() - (kCutRecord - kCut);
        EXPECT_EQ(bytesFor(last), file.mid(qsizetype(idx[2]), wholeEnd - qsizetype(idx[2])) + endMarker());
    }
}

// brickdump plays every record of those archives, each header block read whole by the parser.
TEST(BigHeaderBrickdump, PlaysEveryRecord)
{
    const QString folder = ovtest::tempDir() + "/bigheaders";
    writeBigHeaders(folder);
    QStringList paths;
    for (const TBigHeader& c : kBigHeaders)
        paths << folder + "/" + c.file;
    const auto run = ovtest::run("brickdump", {"--bricks", ovtest::brickDir(), folder}, 120000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(fixture::playedCounts(run.out), fixture::recordCounts(paths));
}

// A sparse file: `near` at its start, `far` at `farAt`, zeros between.
bool writeSparse(const QString& path, const QByteArray& near, const QByteArray& far, qint64 farAt)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(near) == near.size() &&
           f.resize(farAt + far.size()) && f.seek(farAt) && f.write(far) == far.size();
}

// An indexing run through the parser over a file whose last chunks lie beyond 4 GiB: the parser
// streams the 4 GiB between them and the first chunk, and the offsets it tags reach the cache
// files and the chunks served from them whole.
TEST_F(FileReaderTest, IndexingThroughTheParserBeyondFourGibibytes)
{
    const QString plugins = ovtest::brickDir();
    if (!QFile::exists(plugins + "/libVRC3Parser.so"))
        GTEST_SKIP() << "no parser plug-in built";
    // No channel 0: the zeros between the chunks read as a record of a channel without a stream,
    // after which the parser looks for the next sync word, a block at a time. (On a channel with
    // a stream every four zero bytes would be an empty record of its own.)
    vrc3::TVrc3Header header = fixture::fixtureHeader();
    header.descriptors.removeFirst();
    const auto chunk = [](uint32_t time, char fill) {
        return fixture::TChunkSpec{time, {{1, 0, QByteArray(300, fill)}, {16, 0, QByteArray(80, 's')}}};
    };
    const QByteArray near = fixture::buildArchive(header, {chunk(1000, 'a')});
    auto farChunks = std::vector<fixture::TChunkSpec>{chunk(1003, 'b'), chunk(1006, 'c'), chunk(1009, 'd')};
    farChunks[1].records.push_back({250, 0, QByteArray("Far away\0", 9)});
    const QByteArray far = fixture::buildArchive(header, farChunks);
    // The far header starts below 4 GiB and ends above it.
    const qint64 farAt = (qint64(1) << 32) - 64;
    const QString path = mRoot + "/big/far.vrc3";
    QDir().mkpath(mRoot + "/big");
    if (!writeSparse(path, near, far, farAt))
        GTEST_SKIP() << "no sparse files here";

    CBrickLoader::SetPluginFolder(plugins);
    makeReader(path);
    ASSERT_TRUE(waitForMessage(0, 300000));
    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, 1000000u);
    EXPECT_EQ(rows[0].end, 1012000u);
    EXPECT_TRUE(rows[0].hasChannel(1) && !rows[0].hasChannel(0));
    const auto farIdx = indexOffsets(far);
    ASSERT_GT(uint64_t(farAt) + farIdx[0], uint64_t(1) << 32);

    // The same cache files as a walk of the bytes leaves for the same layout: both headers at
    // their offsets, the chunks behind the far one above 4 GiB.
    const QString walked = mRoot + "/walk/far.vrc3";
    QDir().mkpath(mRoot + "/walk");
    ASSERT_TRUE(writeSparse(walked, near, far, farAt));
    {
        cVrc3Indexer index;
        index.LoadFromCache(walked, 0);
        index.OpenCacheFiles();
        fixture::walkInto(index, near, 0);
        fixture::walkInto(index, far, uint64_t(farAt));
        ASSERT_TRUE(index.WriteCache());
    }
    for (const char* ext : {"hdr", "id3", "evt"})
        EXPECT_EQ(fixture::readAll(mRoot + "/big/far." + ext), fixture::readAll(mRoot + "/walk/far." + ext))
            << ext;

    // A chunk up there is served from the fresh cache with its header.
    makeReader(path);
    const TVRC3ChunkInfo offer = offerFor(1006000);
    EXPECT_EQ(+offer.position, chunkPosition(0, 2));
    EXPECT_EQ(bytesFor(offer), far.left(qsizetype(farIdx[0])) +
                                   far.mid(qsizetype(farIdx[1]), qsizetype(farIdx[2] - farIdx[1])) +
                                   endMarker());
    play(1006000, kPlayForward);
    ASSERT_TRUE(waitNotifications(mk::kEventList, 1));
    const auto* events = payloadOf<TEventList>(notifications(mk::kEventList).front());
    ASSERT_EQ(events->items.size(), 1);
    EXPECT_EQ(events->items[0].text, "Far away");
}

} // namespace
