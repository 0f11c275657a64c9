// Archives made by vrc3gen, parsed by the real parser and saved: a single-camera archive comes out
// byte for byte as it went in, and a camera of a multi-camera archive comes out with its own
// channels only, as brickdump reads them.
#include "tests/bricks/sources/saver/saverfixture.h"

#include "bricks/parser/parser.h"

#include "bricks/messages/container/indexblock.h"

using namespace savertest;

namespace {

constexpr uint64_t kStart = 1700000000000; // vrc3gen's default first chunk, ms

// A failed run is recorded but does not stop the test, and the path comes back either way.
QString generate(const QString& path, const QStringList& args)
{
    const auto r = ovtest::run("vrc3gen", args + QStringList{path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return path;
}

// Puts the real parser in front of the fixture's saver. The two are not connected: the parser's
// output collects in a probe, and the test hands it on block by block.
class SaverArchive : public SaverFixture
{
protected:
    // Saves the archive's range of `camera` through the parser. The test stands in for the source
    // and the reader: each chunk request of the saver becomes the reader's offer of the next chunk.
    void SaveThroughParser(const QString& archive, uint32_t camera, uint64_t durationMs)
    {
        // The range and the camera must be set before Build(), because the saver copies its
        // parameters when it is created.
        mParams.start = kStart;
        mParams.end = kStart + durationMs;
        mParams.channel = camera;
        Build();

        TBrickConfig config;
        config.queue = &mReceiver;
        config.inFormat = mk::kFormatVrc3;
        config.inKind = mk::kRawData;
        mParser.SetStopped(true);
        mParser.Create(config);
        mParsed.SetStopped(true);
        mParsed.Create(config);
        mParsed.ConnectAfter(&mParser);

        // "Save" has to come before the reset, since a reset that finds no save under way starts
        // nothing. The reset goes in at the parser and reaches the saver with the parser's output
        // in the first round.
        mSaver->onCtrl(commandBlock(mk::kSave));
        mParser.onNotify(resetBlock(kStart));
        const QByteArray bytes = readAll(archive) + vrc3::endMarker();
        bool fed = false;
        uint32_t chunk = 0;
        // Each round first hands the parser's output to the saver, then answers the chunk requests
        // this caused. The bound of 100 rounds ends the loop when a save stalls, and the check
        // after it then fails. SaveFinished() leaves the reports in place for that check.
        for (int round = 0; round < 100 && !SaveFinished(); ++round) {
            for (const cMemBlock& b : mParsed.TakeData()) {
                if (b.GetType() == mk::kNotify)
                    mSaver->onNotify(b);
                else
                    mSaver->onData(b);
            }
            // The time in the request is not used: offers simply count up from chunk 0. With 3000
            // ms chunks, chunk 2 is offered at kStart + 6000.
            for (const cMemBlock& c : ofKind(Commands(), mk::kRequestChunk)) {
                TVRC3ChunkRequestNotify offer;
                offer.info.position = chunkPosition(0, chunk);
                offer.info.time = kStart + vrc3::kChunkMs * uint64_t(chunk);
                ++chunk;
                mParser.onNotify(cNotifyBlock<TVRC3ChunkRequestNotify>(&offer));
                // The whole archive and the end marker go in as one raw block, right after the
                // first offer. Later requests add just an offer.
                if (!fed) {
                    mParser.onData(cRawDataBlock(
                        reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size())));
                    fed = true;
                }
                (void)c;
            }
        }
        // A missing "SFin" gives an empty optional, so a save that never ended fails here too.
        EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    }

    // Keeps the channel lines alone, so that the listings of two archives can be compared without
    // the rest of the output.
    std::vector<QByteArray> ListLines(const QString& archive)
    {
        const auto r = ovtest::run("brickdump", {"--list", archive});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        std::vector<QByteArray> lines;
        for (const QByteArray& line : r.out.split('\n'))
            if (line.startsWith("channel "))
                lines.push_back(line);
        return lines;
    }

    QByteArray Elementary(const QString& archive, int channel)
    {
        // The name is built from archive and channel, as in "input.vrc3.1.es", so the extracts of
        // the two archives don't overwrite each other.
        const QString es = archive + QStringLiteral(".%1.es").arg(channel);
        const auto r = ovtest::run("brickdump", {"--channel", QString::number(channel), "--es", es, archive});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return readAll(es);
    }

    CVrc3Parser mParser;
    CProbeBrick mParsed;
};

} // namespace

TEST_F(SaverArchive, ASingleCameraArchiveSavedWholeIsTheSameFile)
{
    if (!ovtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "vrc3gen makes its video with ffmpeg";
    const QString input = generate(mFolder + "/input.vrc3",
                                   {"--video", "0:mpeg4:64x48:5", "--sound", "16:ima", "--duration", "9000",
                                    // frames in pieces, and index items carried unchanged
                                    "--piece", "300", "--index-items", "3"});
    // Makes sure the input really holds frames in pieces and index items; without them the
    // comparison below would say nothing about either. 9000 ms make three chunks, and three items
    // in each give 9.
    int pieces = 0, items = 0;
    for (const auto& item : walk(readAll(input))) {
        pieces += item.kind == vrc3::cVrc3StreamReader::eItem::Record &&
                  item.record.pieceClass() == vrc3::kPieceFirst;
        items += item.kind == vrc3::cVrc3StreamReader::eItem::Index ? int(item.index.items.size()) : 0;
    }
    ASSERT_GT(pieces, 0);
    ASSERT_EQ(items, 9);

    mParams.path = mFolder + "/saved.vrc3";
    SaveThroughParser(input, 0, 9000);

    const auto cmp = ovtest::run("cmp", {input, mParams.path});
    EXPECT_EQ(cmp.exitCode, 0) << cmp.out.toStdString() << cmp.err.toStdString();
    // These checks still run when cmp finds a difference, and then show whether the channel list
    // or the video stream is affected.
    EXPECT_EQ(ListLines(mParams.path), ListLines(input));
    EXPECT_EQ(Elementary(mParams.path, 0), Elementary(input, 0));
}

TEST_F(SaverArchive, OneCameraOfSeveralKeepsItsOwnChannels)
{
    if (!ovtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "vrc3gen makes its video with ffmpeg";
    const QString input =
        generate(mFolder + "/input.vrc3",
                 {"--video", "0:mpeg4:64x48:5", "--video", "1:mjpeg:48x32:4", "--sound", "16:ima", "--text",
                  "129:cam one %1", "--text", "128:cam zero %1", "--duration", "6000"});
    mParams.path = mFolder + "/camera1.vrc3";
    SaveThroughParser(input, 1, 6000);

    // Camera 1 keeps its video on 1, its text on 128 + 1 = 129 and the sound on 16. Channels 0 and
    // 128 belong to camera 0 and must be gone.
    const auto saved = ListLines(mParams.path);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_TRUE(saved[0].startsWith("channel 1 ")) << saved[0].toStdString();
    EXPECT_TRUE(saved[1].startsWith("channel 16 ")) << saved[1].toStdString();
    EXPECT_TRUE(saved[2].startsWith("channel 129 ")) << saved[2].toStdString();
    // Whole lines are compared, so what brickdump prints about a kept channel must match the
    // input, not just its number.
    const auto original = ListLines(input);
    for (const QByteArray& line : saved)
        EXPECT_NE(std::find(original.begin(), original.end(), line), original.end()) << line.toStdString();

    for (int channel : {1, 16, 129}) {
        const QByteArray es = Elementary(mParams.path, channel);
        // Two empty streams would compare equal, and readAll() returns an empty array for a file
        // it can't open.
        EXPECT_FALSE(es.isEmpty()) << channel;
        EXPECT_EQ(es, Elementary(input, channel)) << channel;
    }
}
