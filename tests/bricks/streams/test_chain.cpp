// Parser and stream bricks chained by hand over a damaged stream: garbage between chunks and a
// delivery cut inside its last record; every intact frame and sound block comes through, in order.
#include "bricks/parser/parser.h"
#include "bricks/streams/sound/soundstream.h"
#include "tests/bricks/streams/streamfixture.h"
#include "bricks/streams/video/videostream.h"

using namespace streamtest;
using testarchive::filled;

namespace {

// The parser feeds both stream bricks, and each of these has a capture brick of its own, so video
// and sound output are checked apart. The test itself acts as the source and as the player.
class Chain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBrickConfig parserConfig;
        parserConfig.inFormat = mk::kFormatVrc3;
        mRig.Surround(mParser, parserConfig);
        mRig.Create(mVideo, streamConfig(0));
        mRig.Create(mSound, streamConfig(16));
        mRig.Create(mVideoOut);
        mRig.Create(mSoundOut);
        mVideo.ConnectAfter(&mParser);
        mSound.ConnectAfter(&mParser);
        mVideoOut.ConnectAfter(&mVideo);
        mSoundOut.ConnectAfter(&mSound);
    }

    // Runs until neither stream reports work. Through the short circuit the sound brick gets its
    // turn only when the video brick has nothing to do.
    void Pump()
    {
        for (bool again = true; again;) {
            again = false;
            while (mVideo.DoData() || mSound.DoData())
                again = true;
        }
    }
    // Both streams get one and the same command block, as from a single request downstream.
    void RequestAll(uint64_t t, uint32_t mode)
    {
        const cMemBlock request = requestBlock(t, mode);
        mVideo.onCtrl(request);
        mSound.onCtrl(request);
    }
    void Offer(uint64_t position, uint64_t t)
    {
        TVRC3ChunkRequestNotify n;
        n.info.position = position;
        n.info.time = t;
        mParser.onNotify(cNotifyBlock<TVRC3ChunkRequestNotify>(&n));
        Pump();
    }

    cHandRig mRig;
    CVrc3Parser mParser;
    CVRC3StreamVideo mVideo;
    CVrc3StreamSound mSound;
    CProbeBrick mVideoOut, mSoundOut;
};

TEST_F(Chain, GarbageAndACutTailLeaveEveryIntactFrame)
{
    QByteArray garbage = filled(31, 5);
    // Byte 3 of a record head is the channel, after two bytes of length and one of flags.
    garbage[3] = char(201); // the head of a record of a channel without a stream type
    testarchive::cStream s;
    std::vector<QByteArray> frames;
    std::vector<QByteArray> sounds;
    for (uint32_t chunk = 0; chunk < 3; ++chunk) {
        if (chunk > 0)
            s.raw(garbage);
        // The index is in seconds, the requests below in milliseconds: chunk 1 is indexed at 1003
        // and offered at 1003000.
        s.index(1000 + 3 * chunk);
        for (int i = 0; i < 4; ++i) {
            const QByteArray frame = filled(150 + 97 * i, int(chunk * 10 + i));
            frames.push_back(frame);
            s.record(0, frame, uint16_t(700 * i), i == 0 ? 0 : 1, 0, 200);
            const QByteArray sound = filled(40, int(chunk * 10 + i + 100));
            sounds.push_back(sound);
            s.record(16, sound);
        }
    }
    QByteArray bytes = s.take();
    // The last sound record is 4 + 40 = 44 bytes, so a cut of 60 takes it and reaches 16 bytes
    // into the video record before it. That spoils one item of each kind, hence one pop_back on
    // each list.
    bytes.chop(60); // inside the last sound record and the last frame's last piece
    sounds.pop_back();
    frames.pop_back();
    // Added after the cut, so the marker itself arrives whole.
    bytes += vrc3::endMarker();

    mParser.onNotify(resetBlock(0, kPlayForward, 1));
    Pump();
    RequestAll(1000000, TCmdRequestChunk::kContaining);
    Offer(chunkPosition(0, 0), 1000000);
    mParser.onData(rawBlock(bytes));
    Pump();
    for (uint32_t chunk = 1; chunk < 3; ++chunk) {
        // A kNext request carries the time of the chunk before the wanted one: for chunk 2 it is
        // 1003000, while the offer says 1006000. No more bytes are delivered in this loop, as the
        // one raw block held all three chunks.
        RequestAll(1000000 + 3000 * (chunk - 1), TCmdRequestChunk::kNext);
        Offer(chunkPosition(0, chunk), 1000000 + 3000 * chunk);
    }

    const auto video = mVideoOut.TakeData();
    const auto sound = mSoundOut.TakeData();
    // The damaged chunk must still be closed: three finish tags are expected, although only 11 of
    // the 12 frames and 11 of the 12 sounds survive.
    EXPECT_EQ(ofKind(video, mk::kTagFinish).size(), 3u);
    EXPECT_EQ(ofKind(sound, mk::kTagFinish).size(), 3u);
    const auto coded = ofKind(video, mk::kCodedVideo);
    ASSERT_EQ(coded.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(extraBytes(coded[i], sizeof(TVideoData)), frames[i]) << "frame " << i;
    const auto samples = ofKind(sound, mk::kCodedSound);
    ASSERT_EQ(samples.size(), sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i)
        EXPECT_EQ(extraBytes(samples[i], sizeof(TSoundData)), sounds[i]) << "sound " << i;
    EXPECT_EQ(ofKind(video, mk::kReady).size(), 1u);
}

} // namespace
