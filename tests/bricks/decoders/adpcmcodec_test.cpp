// The IMA ADPCM block decoder: the published vectors, its clamp, and libavcodec's decoder of the
// same nibble order (adpcm_ima_smjpeg) on the same coded bytes.
#include "bricks/decoders/adpcm/imaadpcm.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Checks the ADPCM decoder against fixed vectors, against itself with a stream cut in two, and
// against libavcodec. decodeOurs() advances the caller's state, so successive calls continue one
// stream, while cLavcIma starts each packet from a state it is handed. sineCoded() supplies a
// stream that stays clear of the rails, where both decoders must agree exactly; random bytes then
// cover the rails.
std::vector<int16_t> decodeOurs(TImaAdpcmState& state, const std::vector<uint8_t>& coded)
{
    // Each coded byte holds two nibbles and so gives two samples.
    std::vector<int16_t> out(coded.size() * 2);
    EXPECT_EQ(DecodeAdpcmBlock(state, coded, out), int(out.size()));
    return out;
}

// libavcodec's decoder for one packet: its header carries the state to start from.
class cLavcIma
{
public:
    // A missing decoder or a failed open leaves mContext null; callers must check ok() before
    // decode().
    cLavcIma()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_SMJPEG);
        if (!codec)
            return;
        mContext.reset(avcodec_alloc_context3(codec));
        mContext->sample_rate = 8000;
        av_channel_layout_default(&mContext->ch_layout, 1);
        if (avcodec_open2(mContext.get(), codec, nullptr) < 0)
            mContext.reset();
        mPacket.reset(av_packet_alloc());
        mFrame.reset(av_frame_alloc());
    }
    bool ok() const { return bool(mContext); }

    std::vector<int16_t> decode(TImaAdpcmState from, const std::vector<uint8_t>& coded)
    {
        // The four header bytes are the predictor, high byte first, the step index and a zero. A
        // predictor of -2 is 0xFFFE and goes out as FF FE.
        std::vector<uint8_t> bytes{uint8_t(uint16_t(from.predictor) >> 8), uint8_t(from.predictor & 0xFF),
                                   from.stepIndex, 0};
        bytes.insert(bytes.end(), coded.begin(), coded.end());
        // av_new_packet() allocates the padding that libavcodec needs behind the data, which the
        // vector's own buffer would not guarantee.
        av_new_packet(mPacket.get(), int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), mPacket->data);
        std::vector<int16_t> out;
        EXPECT_EQ(avcodec_send_packet(mContext.get(), mPacket.get()), 0);
        // The decoder is drained of ready frames but not flushed, so the same context can take the
        // next packet.
        while (avcodec_receive_frame(mContext.get(), mFrame.get()) == 0) {
            const auto* s = reinterpret_cast<const int16_t*>(mFrame->data[0]);
            out.insert(out.end(), s, s + mFrame->nb_samples);
        }
        av_packet_unref(mPacket.get());
        return out;
    }

private:
    struct ContextFree
    {
        // The FFmpeg free functions take the address of a pointer and null it; here that is the
        // deleter's own copy.
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    struct PacketFree
    {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    struct FrameFree
    {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    std::unique_ptr<AVCodecContext, ContextFree> mContext;
    std::unique_ptr<AVPacket, PacketFree> mPacket;
    std::unique_ptr<AVFrame, FrameFree> mFrame;
};

// A coded stream that our own coder would make of a sine: quiet enough never to clamp.
std::vector<uint8_t> sineCoded(int samples)
{
    std::vector<uint8_t> coded;
    // Follows the state a decoder will have at this point, so coding errors are corrected by later
    // nibbles instead of adding up.
    TImaAdpcmState enc;
    // Code by trying each nibble and keeping the closest reconstruction.
    for (int i = 0; i < samples; i += 2) {
        uint8_t byte = 0;
        for (int half = 0; half < 2; ++half) {
            const int target =
                int(std::lround(9000 * std::sin(2 * std::numbers::pi * 440 * (i + half) / 8000.0)));
            int best = 0;
            int bestError = INT32_MAX;
            for (int nibble = 0; nibble < 16; ++nibble) {
                // Decoding a nibble changes the state, so each trial runs on a copy; only the
                // chosen nibble advances enc.
                TImaAdpcmState probe = enc;
                const int error = std::abs(DecodeAdpcmNibble(probe, uint8_t(nibble)) - target);
                if (error < bestError) {
                    bestError = error;
                    best = nibble;
                }
            }
            DecodeAdpcmNibble(enc, uint8_t(best));
            // The earlier sample ends up in the high nibble: 7 and then 15 give 0x7F.
            byte = uint8_t(byte << 4 | best);
        }
        coded.push_back(byte);
    }
    return coded;
}

TEST(ImaAdpcm, PublishedVectors)
{
    TImaAdpcmState s;
    // From predictor 0 and step 7, nibble 7 adds 0+1+3+7 = 11 and moves the index to 8, where the
    // step is 16. Nibble F then subtracts 2+4+8+16 = 30, giving -19.
    const auto first = decodeOurs(s, {0x7F});
    EXPECT_EQ(first, (std::vector<int16_t>{11, -19}));

    TImaAdpcmState low;
    // Each F raises the index by 8, so 11 of the 80 nibbles reach 88, the last table entry, and
    // the rest must hold there.
    const auto down = decodeOurs(low, std::vector<uint8_t>(40, 0xFF));
    EXPECT_EQ(down.back(), -32767);
    EXPECT_EQ(low.predictor, -32767);
    EXPECT_EQ(low.stepIndex, 88);
    EXPECT_EQ(*std::min_element(down.begin(), down.end()), -32767) << "never -32768";

    TImaAdpcmState high;
    const auto up = decodeOurs(high, std::vector<uint8_t>(40, 0x77));
    EXPECT_EQ(up.back(), 32767);
    EXPECT_EQ(high.stepIndex, 88);
}

TEST(ImaAdpcm, StateRunsOnAcrossBlocksAndShortRoomDecodesWhatFits)
{
    const std::vector<uint8_t> coded = sineCoded(400);
    TImaAdpcmState whole;
    const auto all = decodeOurs(whole, coded);

    TImaAdpcmState split;
    // The first part ends after 77 of 200 bytes; predictor and step index must carry over for the
    // second to continue it.
    auto a = decodeOurs(split, std::vector<uint8_t>(coded.begin(), coded.begin() + 77));
    const auto b = decodeOurs(split, std::vector<uint8_t>(coded.begin() + 77, coded.end()));
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, all);
    EXPECT_EQ(split.predictor, whole.predictor);
    EXPECT_EQ(split.stepIndex, whole.stepIndex);

    TImaAdpcmState s;
    // Five places hold the samples of two whole bytes, so 4 are written and the last place keeps
    // its 1234.
    std::vector<int16_t> room(5, 1234);
    EXPECT_EQ(DecodeAdpcmBlock(s, coded, room), 4);
    EXPECT_EQ(room[4], 1234);
    EXPECT_EQ(std::vector<int16_t>(room.begin(), room.begin() + 4),
              std::vector<int16_t>(all.begin(), all.begin() + 4));
}

TEST(ImaAdpcm, SameSamplesAsLibavcodecOnAQuietStream)
{
    cLavcIma lavc;
    if (!lavc.ok())
        GTEST_SKIP() << "libavcodec has no adpcm_ima_smjpeg decoder";
    const std::vector<uint8_t> coded = sineCoded(8000);
    TImaAdpcmState ours;
    // The empty braces are a default state, the same start as ours.
    EXPECT_EQ(decodeOurs(ours, coded), lavc.decode({}, coded));
}

// Random bytes drive the predictor against both rails. Each byte is decoded by libavcodec from
// our state before it, so the streams cannot drift apart: the only allowed difference is our
// lower rail (-32767 where libavcodec gives -32768), and the low nibble of a byte whose high
// nibble hit it starts one apart.
TEST(ImaAdpcm, SameSamplesAsLibavcodecExceptTheLowerRail)
{
    cLavcIma lavc;
    if (!lavc.ok())
        GTEST_SKIP() << "libavcodec has no adpcm_ima_smjpeg decoder";
    // A fixed seed makes a failing byte number repeatable.
    std::mt19937 random(7);
    TImaAdpcmState ours;
    int railHits = 0;
    for (int i = 0; i < 6000; ++i) {
        const uint8_t byte = uint8_t(random() >> 9);
        // Must be copied before decodeOurs() moves the state on.
        const TImaAdpcmState before = ours;
        const auto mine = decodeOurs(ours, {byte});
        const auto theirs = lavc.decode(before, {byte});
        ASSERT_EQ(theirs.size(), 2u);
        bool highDiffers = false;
        if (mine[0] != theirs[0]) {
            ASSERT_EQ(mine[0], -32767) << "byte " << i;
            ASSERT_EQ(theirs[0], -32768) << "byte " << i;
            highDiffers = true;
            ++railHits;
        }
        if (mine[1] != theirs[1]) {
            if (mine[1] == -32767 && theirs[1] == -32768)
                ++railHits;
            else
                ASSERT_TRUE(highDiffers && std::abs(mine[1] - theirs[1]) <= 1) << "byte " << i;
        }
    }
    // Without a hit the loop would pass and show nothing about the rail.
    EXPECT_GT(railHits, 0) << "the random walk should reach the lower rail";
}

} // namespace
