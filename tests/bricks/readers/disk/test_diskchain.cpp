// The disk reader with the real container parser after it, driven as an archive source drives
// it: every record of every recording comes out of the parser in order, chunk by chunk, and the
// chunks without records (before, between and after the recordings) still open and close, so
// the chain never waits for ever.
#include "tests/bricks/readers/disk/diskfixture.h"

#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/parser/parser.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/readers/disk/diskreader.h"

#include <gtest/gtest.h>

using namespace diskfixture;

namespace {

// The recordings cover S to S+6 and S+30 to S+39; the expected tag times below are these seconds
// times 1000.
constexpr uint32_t S = 1700100000;

// Every data record of an archive, head included, in stream order.
std::vector<QByteArray> recordsOf(const QByteArray& archive)
{
    std::vector<QByteArray> out;
    // The reader works on a view of the archive's own bytes, so the archive must stay alive and
    // unchanged while items are read.
    vrc3::cVrc3StreamReader reader(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(archive.constData()), size_t(archive.size())));
    vrc3::cVrc3StreamReader::TItem item;
    // Items that aren't records are stepped over. Offset and size cut each record straight out of
    // the archive, which makes the result comparable with the blocks records() collects.
    while (reader.next(item))
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
            out.push_back(archive.mid(qsizetype(item.offset), qsizetype(item.size)));
    return out;
}

// Decides which blocks records() keeps. Stream tags and the recording header have other kinds, so
// they don't disturb the comparison with recordsOf.
bool isDataKind(uint32_t kind)
{
    return kind == mk::kVRC3Video || kind == mk::kVRC3Sound || kind == mk::kVRC3Text ||
           kind == mk::kVRC3Binary || kind == mk::kVRC3Image || kind == mk::kVRC3Unknown;
}

// Links a probe, the disk reader, the parser and a second probe, all served by one worker thread.
// Tests send commands to the reader and judge the chain by what reaches mDown.
class DiskChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TGenerated a;
        a.start = S;
        a.durationMs = 6000;
        TGenerated b;
        b.start = S + 30;
        b.durationMs = 9000;
        b.name = "second";
        mRecordings = {GeneratedRecording("10", a), GeneratedRecording("11", b)};
        TDiskSpec spec;
        spec.name = "chain";
        spec.signature = 0x5eed0500;
        mDisk = MakeDisk(spec, mRecordings);
        ASSERT_TRUE(mDisk.error.isEmpty()) << mDisk.error.toStdString();
        qputenv("OSTROVID_DISK_IMAGES", mDisk.path.toLocal8Bit());

        // The thread has to exist before its receiver goes into the configurations, as each brick
        // is given that queue.
        ASSERT_TRUE(mThread.create());
        TBrickConfig probe;
        probe.queue = mThread.GetReceiver();
        mSource.Create(probe);
        mDown.Create(probe);
        TBrickConfig config = probe;
        config.brickClass = FOURCC("Read");
        config.inFormat = FOURCC("vrc3");
        config.inKind = FOURCC("Disk");
        // The output words of the reader are the input words of the parser below; the two sets
        // have to be changed together.
        config.outFormat = FOURCC("vrc3");
        config.outKind = FOURCC("RDat");
        TBrickConfig::SetText(config.param, mDisk.PartitionName().toStdString());
        mReader = CVRC3DiskReader::CreateBrick(config);
        ASSERT_NE(mReader, nullptr);
        TBrickConfig parser = probe;
        parser.brickClass = FOURCC("Pars");
        parser.inFormat = FOURCC("vrc3");
        parser.inKind = FOURCC("RDat");
        parser.outFormat = FOURCC("many");
        parser.outKind = FOURCC("Many");
        mParser = createBrickOf<CVrc3Parser>(parser);
        ASSERT_NE(mParser, nullptr);
        mReader->ConnectAfter(&mSource);
        mParser->ConnectAfter(mReader);
        mDown.ConnectAfter(mParser);
    }

    // Runs even when an assertion stopped SetUp halfway, hence the null checks. The first flush
    // gives queued work its turn while both bricks exist, the second does so after they are
    // destroyed and before the probes and the thread go.
    void TearDown() override
    {
        mThread.GetReceiver()->Flush(20000);
        if (mParser)
            destroyBrick(mParser);
        if (mReader)
            destroyBrick(mReader);
        mThread.GetReceiver()->Flush(20000);
    }

    void play(uint64_t timeMs, uint8_t direction)
    {
        mReader->enqueueControl(play3Cmd(timeMs, direction));
    }

    // Asks for a chunk and waits for the parser to finish it; false when it never does.
    bool chunk(uint64_t timeMs, uint32_t mode)
    {
        // Counted before the request is sent, so that the finish tag of an earlier chunk can't end
        // the wait.
        const size_t finished = tags(mk::kTagFinish).size();
        mReader->enqueueControl(chunkRequest(timeMs, mode));
        return mDown.WaitUntil([&](const CProbeBrick&) { return tags(mk::kTagFinish).size() > finished; },
                               10000);
    }

    // Gives the times of one sort of stream tag in order of arrival. Blocks pile up over the whole
    // test, so back() is the latest chunk and the list also holds those of earlier plays.
    std::vector<uint64_t> tags(uint32_t subKind) const
    {
        std::vector<uint64_t> times;
        for (const cMemBlock& b : mDown.Blocks(CProbeBrick::Kind::Data))
            if (b.GetType() == mk::kStreamTag) {
                const auto* tag = static_cast<const TStreamTag*>(b.GetData());
                if (tag->subKind == subKind)
                    times.push_back(tag->time);
            }
        return times;
    }

    std::vector<QByteArray> records() const
    {
        std::vector<QByteArray> out;
        for (const cMemBlock& b : mDown.Blocks(CProbeBrick::Kind::Data))
            if (isDataKind(b.GetType()))
                out.push_back(QByteArray(static_cast<const char*>(b.GetData()), qsizetype(b.GetSize())));
        return out;
    }

    size_t count(uint32_t kind) const
    {
        size_t n = 0;
        for (const cMemBlock& b : mDown.Blocks(CProbeBrick::Kind::Data))
            n += b.GetType() == kind;
        return n;
    }

    QList<TRecordingFiles> mRecordings;
    TDisk mDisk;
    // Declared before the probes and therefore destroyed after them, as members go in reverse
    // order.
    cWorkerThread mThread;
    CProbeBrick mSource;
    CProbeBrick mDown;
    CBrick* mReader = nullptr;
    CBrick* mParser = nullptr;
};

TEST_F(DiskChain, EveryRecordComesOutInOrder)
{
    play(uint64_t(S) * 1000, kPlayForward);
    ASSERT_TRUE(chunk(uint64_t(S) * 1000, TCmdRequestChunk::kContaining));
    // Each request starts from the time of the last opened chunk. With the first one this makes
    // five chunks: two from the 6 s recording and three from the 9 s one.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(chunk(tags(mk::kTagStart).back(), TCmdRequestChunk::kNext)) << i;

    std::vector<QByteArray> expected = recordsOf(mRecordings[0].data);
    for (const QByteArray& r : recordsOf(mRecordings[1].data))
        expected.push_back(r);
    EXPECT_EQ(records(), expected);
    // The step from S+3 to S+30 shows that the gap between the recordings yields no chunk of its
    // own.
    const std::vector<uint64_t> starts{uint64_t(S) * 1000, uint64_t(S + 3) * 1000, uint64_t(S + 30) * 1000,
                                       uint64_t(S + 33) * 1000, uint64_t(S + 36) * 1000};
    EXPECT_EQ(tags(mk::kTagStart), starts);
    EXPECT_EQ(count(mk::kVRC3Header), 2u) << "one header per recording";

    // Past the last recording the chain still gets whole (empty) chunks, 3 seconds apart.
    ASSERT_TRUE(chunk(tags(mk::kTagStart).back(), TCmdRequestChunk::kNext));
    ASSERT_TRUE(chunk(tags(mk::kTagStart).back(), TCmdRequestChunk::kNext));
    const std::vector<uint64_t> all = tags(mk::kTagStart);
    EXPECT_EQ(all[5], uint64_t(S + 39) * 1000);
    EXPECT_EQ(all[6], uint64_t(S + 42) * 1000);
    // The count is unchanged, so the two further chunks brought no records.
    EXPECT_EQ(records().size(), expected.size());
}

TEST_F(DiskChain, NoRecordingAtThePlayTimeStillClosesChunks)
{
    // Nothing lies before S - 60, so playing backward finds no recording. The containing chunk
    // opens three seconds earlier, at S-63, and the next at S-66.
    play(uint64_t(S - 60) * 1000, kPlayBackward);
    ASSERT_TRUE(chunk(uint64_t(S - 60) * 1000, TCmdRequestChunk::kContaining));
    ASSERT_TRUE(chunk(tags(mk::kTagStart).back(), TCmdRequestChunk::kNext));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(tags(mk::kTagStart), (std::vector<uint64_t>{uint64_t(S - 63) * 1000, uint64_t(S - 66) * 1000}));
    EXPECT_TRUE(records().empty());

    // Then forward into the first recording, from the gap before it.
    play(uint64_t(S - 10) * 1000, kPlayForward);
    ASSERT_TRUE(chunk(uint64_t(S - 10) * 1000, TCmdRequestChunk::kContaining));
    EXPECT_EQ(tags(mk::kTagStart).back(), uint64_t(S) * 1000);
    EXPECT_FALSE(records().empty());
}

} // namespace
