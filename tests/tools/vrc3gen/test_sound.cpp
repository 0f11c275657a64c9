// Sound in vrc3gen's archives: IMA ADPCM as the recorders code it (checked against FFmpeg's
// decoder of the same coding) and 16-bit PCM.
#include "tests/tools/vrc3gen/archivereader.h"

#include "tests/support/testenv.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The coding's decoder as the decoder bricks run it, written out again here: high nibble first,
// predictor within -32767 ... 32767, state from zero at each chunk.
std::vector<int16_t> decodeIma(const QByteArray& bytes)
{
    static const int steps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Indexed by the three magnitude bits: small codes shrink the step slowly, large ones make it
    // grow fast. The sign bit plays no part.
    static const int moves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    int pred = 0, index = 0;
    std::vector<int16_t> out;
    auto nibble = [&](int n) {
        const int step = steps[index];
        // The difference is step/8 plus step, step/2 and step/4 for the bits set. With step 7,
        // code 7 gives 0 + 7 + 3 + 1 = 11, and the index moves from 0 to 8, where the step is 16.
        int diff = step >> 3;
        if (n & 4)
            diff += step;
        if (n & 2)
            diff += step >> 1;
        if (n & 1)
            diff += step >> 2;
        // The clamp also keeps the cast to int16_t below from overflowing.
        pred = std::clamp(n & 8 ? pred - diff : pred + diff, -32767, 32767);
        // 88 is the last entry of the step table, so the next lookup stays inside it.
        index = std::clamp(index + moves[n & 7], 0, 88);
        out.push_back(int16_t(pred));
    };
    for (char c : bytes) {
        // char may be signed, so it is made unsigned before the shift. From the start state, byte
        // 0x70 gives 11 and then, with step 16 and code 0, 11 + 2 = 13.
        nibble((uint8_t(c) >> 4) & 15);
        nibble(uint8_t(c) & 15);
    }
    return out;
}

// FFmpeg's decoder of the same coding takes a 4-byte state head (predictor, step index) per packet.
std::vector<int16_t> decodeWithFfmpeg(const QByteArray& bytes)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_SMJPEG);
    // Every failure here returns no samples, which the size comparison in the test turns into a
    // failed check.
    if (!codec)
        return {};
    // FFmpeg's free functions take the address of a pointer and null it. Here that is the lambda's
    // own copy, which is fine since unique_ptr is done with its pointer by then.
    auto freeCtx = [](AVCodecContext* c) { avcodec_free_context(&c); };
    std::unique_ptr<AVCodecContext, decltype(freeCtx)> ctx(avcodec_alloc_context3(codec), freeCtx);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
    std::unique_ptr<AVPacket, decltype(freePacket)> pkt(av_packet_alloc(), freePacket);
    auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    // A head of four zeros means predictor 0 and step index 0, the same state decodeIma starts
    // from.
    const QByteArray data = QByteArray(4, '\0') + bytes;
    // The packet gets its own buffer with the padding FFmpeg's decoders require, so the bytes are
    // copied in rather than pointed to.
    av_new_packet(pkt.get(), int(data.size()));
    std::copy(data.begin(), data.end(), reinterpret_cast<char*>(pkt->data));
    std::vector<int16_t> out;
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0)
        return {};
    // One packet went in, so the loop takes what it yields and ends when the decoder asks for
    // more.
    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
        const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        out.insert(out.end(), s, s + frame->nb_samples);
    }
    return out;
}

// The reference tone with amplitude 8000; n counts samples from the start of the archive, not of
// the chunk.
double sine(int64_t n, int rate, int hz)
{
    return 8000.0 * std::sin(2.0 * std::numbers::pi * hz * double(n) / rate);
}

// Joins one chunk's records in file order. A channel without records makes at() throw.
QByteArray chunkBytes(const TReadArchive& a, int channel, int chunk)
{
    QByteArray b;
    for (const TReadRecord& r : a.records.at(channel))
        if (r.chunk == chunk)
            b += r.bytes;
    return b;
}

TEST(Sound, ImaAdpcmDecodesAlikeInFfmpegAndFollowsTheSine)
{
    const QString out = ovtest::tempDir() + "/ima.vrc3";
    ASSERT_TRUE(runGen({"--sound", "17:ima:8000:440", "--duration", "6000"}, out));
    const TReadArchive a = readArchive(out);
    ASSERT_EQ(a.indexes.size(), 2u);
    ASSERT_EQ(a.header.descriptors.size(), 1);
    EXPECT_EQ(a.header.descriptors[0].codec, "ima1");
    EXPECT_EQ(a.header.descriptors[0].options, "-rate=8000 -bits=16 -ima1 ");
    EXPECT_EQ(a.records.at(17).size(), 60u); // 100 ms records

    // Chunks are decoded one by one because the coder's state restarts with each; decoding the
    // joined channel in one go would drift from the second chunk on.
    for (int chunk = 0; chunk < 2; ++chunk) {
        const QByteArray coded = chunkBytes(a, 17, chunk);
        ASSERT_EQ(coded.size(), 12000); // 24000 samples, two a byte
        const auto ours = decodeIma(coded);
        const auto theirs = decodeWithFfmpeg(coded);
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_TRUE(ours == theirs);
        double err = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // The tone runs on across the chunk border although the state restarts: chunk 1 begins
            // at sample 24000.
            const double d = ours[i] - sine(chunk * 24000 + int64_t(i), 8000, 440);
            err += d * d;
        }
        EXPECT_LT(std::sqrt(err / double(ours.size())), 400.0); // 5% of the amplitude
    }
}

TEST(Sound, PcmIsTheSineInLittleEndianSamples)
{
    const QString out = ovtest::tempDir() + "/pcm.vrc3";
    ASSERT_TRUE(runGen({"--sound", "16:pcm:11025:1000", "--sound-block", "250"}, out));
    const TReadArchive a = readArchive(out);
    EXPECT_EQ(a.header.descriptors[0].codec, "pcm ");
    const QByteArray all = a.joined(16);
    // Three chunks of 3 s at 11025 samples a second and 2 bytes each: 198450 bytes.
    ASSERT_EQ(all.size(), 3 * 3 * 11025 * 2);
    // Every 97th sample is compared, about a thousand in all, at changing phases of the tone.
    for (int64_t n = 0; n < all.size() / 2; n += 97) {
        // The low byte comes first; it is put together by hand so that the test does not depend on
        // the host's byte order.
        const int16_t s =
            int16_t(uint8_t(all.at(qsizetype(2 * n))) | uint8_t(all.at(qsizetype(2 * n + 1))) << 8);
        EXPECT_EQ(s, int16_t(std::lround(sine(n, 11025, 1000)))) << n;
    }
    // Records of at most 250 ms never cross a chunk.
    for (int chunk = 0; chunk < 3; ++chunk)
        EXPECT_EQ(chunkBytes(a, 16, chunk).size(), 3 * 11025 * 2);
    // 250 ms are 2756.25 samples; integer division gives 2756, so a record has at most 5512 bytes.
    for (const TReadRecord& r : a.records.at(16))
        EXPECT_LE(r.bytes.size(), 11025 / 4 * 2);
}

} // namespace
