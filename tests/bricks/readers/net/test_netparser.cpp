// The network archive reader with the container parser behind it: chunks follow each other by
// the positions the parser reports, and an answer cut off part-way reaches the parser's output
// once, whole, after the reader has made its connection again.
#include "tests/bricks/readers/net/netfixture.h"

#include "bricks/readers/net/netreader.h"
#include "bricks/parser/parser.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/streamreader.h"

using namespace netmsg;

namespace {

// Runs the network reader, the container parser and a collecting probe as one chain, and compares
// the record bytes at its end with those read straight from the simulated archive. SetUp starts
// the recorder with the faults of the case, creates the parser and the probe, and then the reader
// in front of the parser. The test asks for four chunks one after another and waits for a finish
// tag before the next request. The expected bytes are the same for the whole, the stalled and the
// closed answer, so a lost or doubled record fails the comparison.
struct TParserCase
{
    const char* name;
    // Number of answers the recorder stalls, handed to stallAnswers; close goes to closeAnswers in
    // the same way.
    int stall = 0;
    int close = 0;
};

class NetReaderAndParser : public NetReaderFixture, public ::testing::WithParamInterface<TParserCase>
{
protected:
    void SetUp() override
    {
        NetReaderFixture::SetUp();
        TRecorderFaults f;
        f.stallAnswers = GetParam().stall;
        f.closeAnswers = GetParam().close;
        ASSERT_TRUE(startRecorder(f));
        TBrickConfig pc;
        pc.queue = mThread->GetReceiver();
        pc.brickClass = FOURCC("Pars");
        pc.inFormat = FOURCC("vrc3");
        pc.inKind = FOURCC("RDat");
        pc.outFormat = FOURCC("many");
        pc.outKind = FOURCC("Many");
        CBrick* parser = createBrickOf<CVrc3Parser>(pc);
        TBrickConfig sc;
        sc.queue = mThread->GetReceiver();
        // The probe is kept as a raw pointer from here on and is entered in mOthers together with
        // the fixture's other bricks.
        mSink = std::make_unique<CProbeBrick>().release();
        mSink->Create(sc);
        mOthers.push_back(mSink);
        makeReader<CVRC3NetReader>(config(FOURCC("Karn"), mRecorder.endpoint(), "admin:" + digest("secret")),
                                   parser);
        mSink->ConnectAfter(parser);
    }

    // The count runs over the whole test and is never reset, so after the n-th chunk it is n. The
    // block type is checked before the payload is read as a stream tag.
    size_t finishedChunks() const
    {
        size_t n = 0;
        for (const cMemBlock& b : mSink->Blocks(CProbeBrick::Kind::Data))
            if (b.GetType() == mk::kStreamTag)
                n += payloadOf<TStreamTag>(b)->subKind == mk::kTagFinish;
        return n;
    }
    // The record bytes the parser handed downstream, in order.
    QByteArray records() const
    {
        QByteArray out;
        for (const cMemBlock& b : mSink->Blocks(CProbeBrick::Kind::Data)) {
            // Tags and other block types are left out, so that the result can be compared with
            // recordsOf.
            const uint32_t k = b.GetType();
            if (k == mk::kVRC3Video || k == mk::kVRC3Sound || k == mk::kVRC3Text || k == mk::kVRC3Binary)
                out.append(static_cast<const char*>(b.GetData()), qsizetype(b.GetSize()));
        }
        return out;
    }
    // Builds the reference without the bricks under test: it walks the answer with the stream
    // reader and copies the bytes of the record items, leaving out the other kinds of item.
    QByteArray recordsOf(const QByteArray& answer) const
    {
        QByteArray out;
        vrc3::cVrc3StreamReader reader(byteView(answer));
        vrc3::cVrc3StreamReader::TItem item;
        while (reader.next(item))
            if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
                out += answer.mid(qsizetype(item.offset), qsizetype(item.size));
        return out;
    }

    CProbeBrick* mSink = nullptr;
};

TEST_P(NetReaderAndParser, ChunksReachTheParserOutputOnce)
{
    enable({0, 1, 16, 128});
    // A containing request is served from three seconds earlier: 3.2 s into the file becomes 0.2
    // s, which lies in chunk 0.
    send(chunkRequest((uint64_t(startSeconds(0)) + 3) * 1000 + 200, TCmdRequestChunk::kContaining));
    ASSERT_TRUE(waitUntil([&] { return finishedChunks() == 1; }));
    QByteArray expected = recordsOf(mRecorder.archive().chunkAnswer({0, 0}, mEnabled));
    for (uint32_t chunk = 1; chunk < 4; ++chunk) {
        // The time given is the start of the chunk before the wanted one: chunk 3 is asked for
        // with 6 s, the start of chunk 2.
        send(chunkRequest((uint64_t(startSeconds(0)) + 3 * (chunk - 1)) * 1000, TCmdRequestChunk::kNext));
        ASSERT_TRUE(waitUntil([&] { return finishedChunks() == chunk + 1; })) << chunk;
        expected += recordsOf(mRecorder.archive().chunkAnswer({0, chunk}, mEnabled));
    }
    // Gives late blocks time to arrive, so that a chunk delivered twice shows in the checks below.
    mThread->GetReceiver()->Flush(5000);
    EXPECT_EQ(finishedChunks(), 4u);
    EXPECT_EQ(records(), expected);
    if (GetParam().stall || GetParam().close) {
        // A second connection proves that the fault took place; without this check a fault that
        // never fired would pass unnoticed.
        EXPECT_GE(mRecorder.stats().connections, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, NetReaderAndParser,
                         ::testing::Values(TParserCase{"Whole"}, TParserCase{"Stalled", 1, 0},
                                           TParserCase{"ClosedMidAnswer", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
