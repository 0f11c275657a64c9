// A folder of generated archives played through the reader from start to end, chunk by chunk,
// as a source and a parser ask for it: several files, a gap between files, a gap inside a file and
// a truncated file. Then the same folder again, from the cache files the first run left.
#include "tests/bricks/readers/file/readerfixture.h"

#include "platform/gantry/brickloader.h"
#include "platform/gantry/debuglog.h"
#include "bricks/readers/file/archivefile.h"
#include "bricks/readers/file/chunkbuffers.h"
#include "settings/inifile/inifile.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

constexpr uint32_t kStart = 1700000000;

class PlaybackTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        static int n = 0;
        mFolder = ovtest::tempDir() + QStringLiteral("/recordings%1").arg(++n);
        QDir().mkpath(mFolder);
        CIniFile::UseFolders(ovtest::tempDir() + "/user", ovtest::tempDir() + "/program");
    }
    void TearDown() override
    {
        ReaderTest::TearDown();
        CIniFile::UseFolders({}, {});
    }

    QString gen(const QString& name, uint32_t start, int durationMs, const QStringList& more)
    {
        const QString out = mFolder + "/" + name;
        EXPECT_TRUE(fixture::generate(
            out, QStringList{"--start", QString::number(start), "--duration", QString::number(durationMs)} +
                     more));
        return out;
    }

    // Plays from the start to the end: each chunk offer is asked for its bytes, then the next one.
    QByteArray playAll()
    {
        play(uint64_t(kStart) * 1000, kPlayForward);
        TVRC3ChunkInfo offer = requestOffer(uint64_t(kStart) * 1000, TCmdRequestChunk::kContaining);
        QByteArray stream;
        for (int guard = 0; offer.position != kNoChunk && guard < 100; ++guard) {
            const size_t before = rawBlocks().size();
            parserChunkRequest(offer);
            EXPECT_TRUE(waitRaw(before + 1));
            stream += lastRaw();
            offer = requestOffer(offer.time, TCmdRequestChunk::kNext);
        }
        return stream;
    }
    TVRC3ChunkInfo requestOffer(uint64_t timeMs, uint32_t mode)
    {
        const size_t before = notifications(mk::kVRC3ChunkAvailable).size();
        chunkRequest(timeMs, mode);
        EXPECT_TRUE(waitNotifications(mk::kVRC3ChunkAvailable, before + 1, 60000));
        return lastOffer();
    }

    QString mFolder;
};

TEST_F(PlaybackTest, AFolderPlaysEveryIntactRecordInOrderAndOpensFromItsCachesNextTime)
{
    const QStringList side{"--sound", "16:ima", "--text", "128:Stop %1"};
    std::vector<QString> files;
    files.push_back(gen("a.vrc3", kStart, 9000, side + QStringList{"--event", "250:4500:Door open"}));
    files.push_back(
        gen("b.vrc3", kStart + 60, 6000, {"--sound", "16:pcm", "--binary", "252"})); // after a gap
    files.push_back(gen("c.vrc3", kStart + 120, 9000, side + QStringList{"--truncate", "300"}));
    // Two recordings in one file, with a gap between them.
    const QString d1 = gen("d1.part", kStart + 200, 6000, side);
    const QString d2 = gen("d2.part", kStart + 230, 6000, side);
    ASSERT_TRUE(fixture::writeAll(mFolder + "/d.vrc3", fixture::readAll(d1) + fixture::readAll(d2)));
    files.push_back(mFolder + "/d.vrc3");

    std::vector<fixture::TRecord> expected;
    for (const QString& f : files) {
        const auto records = fixture::intactRecords(fixture::readAll(f));
        expected.insert(expected.end(), records.begin(), records.end());
    }
    ASSERT_GT(expected.size(), 100u);

    makeReader(mFolder);
    const auto played = fixture::intactRecords(playAll());
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
    for (size_t i = 1; i < played.size(); ++i)
        ASSERT_LE(played[i - 1].chunkTime, played[i].chunkTime) << i;
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(f.chopped(4) + "id3")) << f.toStdString();

    // The second run loads the caches: a couple of small reads per file, no indexing.
    destroyReader();
    cDebugLog::ClearCapture();
    const uint64_t reads = cArchiveFile::ReadCount();
    makeReader(mFolder);
    const uint64_t openReads = cArchiveFile::ReadCount() - reads;
    EXPECT_LE(openReads, 2 * files.size());
    const QRegularExpression line("OpenPath.*opened '.*recordings\\d+', entries 4, archive reads (\\d+)");
    bool logged = false;
    for (const QString& l : cDebugLog::Captured())
        if (const auto m = line.match(l); m.hasMatch())
            logged = m.captured(1).toULongLong() == openReads;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(fixture::intactRecords(playAll()) == expected);
    for (const TNotifyMessage& m : messages())
        EXPECT_NE(m.code, mk::kMsgIndexing);
}

// A long play reads every chunk into the same few buffers, however many chunks pass and however
// their sizes wander: the blocks the parser gets start in a bounded number of places, while the
// parser lets each chunk go once it has it.
TEST_F(PlaybackTest, ALongPlayReusesABoundedNumberOfChunkBuffers)
{
    std::mt19937 rng(11);
    std::vector<fixture::TChunkSpec> chunks;
    for (int i = 0; i < 60; ++i) {
        fixture::TChunkSpec chunk{kStart + 3 * uint32_t(i), {}};
        const int records = 1 + int(rng() % 8);
        for (int r = 0; r < records; ++r)
            chunk.records.push_back({0, 0, QByteArray(30000 + int(rng() % 30000), char('a' + r))});
        chunks.push_back(chunk);
    }
    const QString path = mFolder + "/long.vrc3";
    ASSERT_TRUE(fixture::writeAll(path, fixture::buildArchive(chunks)));
    makeReader(mFolder); // the first chunk request indexes the file and is answered after

    play(uint64_t(kStart) * 1000, kPlayForward);
    TVRC3ChunkInfo offer = requestOffer(uint64_t(kStart) * 1000, TCmdRequestChunk::kContaining);
    std::set<const void*> places;
    size_t played = 0;
    for (; offer.position != kNoChunk && played < chunks.size() + 5; ++played) {
        mParser->Clear();
        parserChunkRequest(offer);
        ASSERT_TRUE(waitRaw(1)) << played;
        const cMemBlock raw = rawBlocks().back();
        places.insert(raw.GetData()); // read only: a writer would get a copy
        offer = requestOffer(offer.time, TCmdRequestChunk::kNext);
    }
    EXPECT_EQ(played, chunks.size());
    EXPECT_LE(places.size(), 2 * cChunkBuffers::kKept);
}

// The same with the suite's parser plug-in between the reader and a sink: the parser asks for
// the bytes of each chunk it is offered, and every intact record comes out of it in order.
TEST_F(PlaybackTest, ThroughTheParserPlugIn)
{
    const QString plugins = ovtest::brickDir();
    if (!QFile::exists(plugins + "/libVRC3Parser.so"))
        GTEST_SKIP() << "no parser plug-in built";
    CBrickLoader::SetPluginFolder(plugins);
    const QStringList side{"--sound", "16:ima", "--text", "128:Stop %1", "--event", "250:1500:Door"};
    std::vector<QString> files{gen("a.vrc3", kStart, 9000, side), gen("b.vrc3", kStart + 60, 6000, side),
                               gen("c.vrc3", kStart + 120, 6000, side + QStringList{"--truncate", "200"})};
    std::vector<fixture::TRecord> expected;
    for (const QString& f : files) {
        const auto records = fixture::intactRecords(fixture::readAll(f));
        expected.insert(expected.end(), records.begin(), records.end());
    }
    const uint32_t lastChunk = fixture::indexTimes(fixture::readAll(files.back())).back();

    makeReader(mFolder);
    CBrick* parser = nullptr;
    auto sink = std::make_unique<CProbeBrick>();
    QMetaObject::invokeMethod(
        mThread.GetReceiver(),
        [&] {
            TBrickConfig config;
            config.queue = mThread.GetReceiver();
            config.inFormat = mk::kFormatVrc3;
            config.inKind = mk::kRawData;
            config.outFormat = mk::kFormatMany;
            config.outKind = mk::kKindMany;
            parser = CBrickLoader::CreateBrick(FOURCC("Pars"), config);
            if (!parser)
                return;
            parser->ConnectAfter(mReader);
            sink->Create(config);
            sink->ConnectAfter(parser);
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(parser);

    const auto finishTags = [&] {
        size_t n = 0;
        for (const cMemBlock& b : sink->Blocks(CProbeBrick::Kind::Data))
            if (const auto* tag = payloadOf<TStreamTag>(b);
                b.GetType() == mk::kStreamTag && tag->subKind == mk::kTagFinish)
                ++n;
        return n;
    };
    play(uint64_t(kStart) * 1000, kPlayForward);
    chunkRequest(uint64_t(kStart) * 1000, TCmdRequestChunk::kContaining);
    uint64_t chunkMs = 0;
    for (size_t done = 1; done < 40; ++done) {
        ASSERT_TRUE(sink->WaitUntil([&](const CProbeBrick&) { return finishTags() >= done; }, 60000)) << done;
        for (const cMemBlock& b : sink->Blocks(CProbeBrick::Kind::Data))
            if (const auto* tag = payloadOf<TStreamTag>(b);
                b.GetType() == mk::kStreamTag && tag->subKind == mk::kTagStart)
                chunkMs = tag->time;
        if (chunkMs >= uint64_t(lastChunk) * 1000)
            break;
        chunkRequest(chunkMs, TCmdRequestChunk::kNext);
    }

    std::vector<fixture::TRecord> played;
    uint32_t chunk = 0;
    for (const cMemBlock& b : sink->Blocks(CProbeBrick::Kind::Data)) {
        if (b.GetType() == mk::kStreamTag && payloadOf<TStreamTag>(b)->subKind == mk::kTagStart)
            chunk = uint32_t(payloadOf<TStreamTag>(b)->time / 1000);
        const uint32_t kind = b.GetType();
        if (kind == mk::kVRC3Sound || kind == mk::kVRC3Text || kind == mk::kVRC3Video ||
            kind == mk::kVRC3Binary)
            played.push_back({chunk, payloadOf<DATA_T>(b)->channel,
                              QByteArray(static_cast<const char*>(b.GetData()), qsizetype(b.GetSize()))});
    }
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);

    QMetaObject::invokeMethod(
        mThread.GetReceiver(),
        [&] {
            destroyBrick(parser);
            sink->DisconnectFromAll();
        },
        Qt::BlockingQueuedConnection);
    flush();
}

} // namespace
