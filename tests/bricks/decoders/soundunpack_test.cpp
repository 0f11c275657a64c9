// The ADPCM and PCM decoder bricks: silence for gaps and chunk ends, timing from the chunk start,
// grouping, and the safe forms around missing format words and missing origins.
#include "tests/bricks/decoders/soundfixture.h"

#include "platform/gantry/debuglog.h"

#include <QStringList>

namespace {

constexpr uint64_t T = 1'700'000'000'000ull; // a chunk start, ms

using AdpcmTest = SoundBrickTest<CADPcmUnpack>;
using PcmTest = SoundBrickTest<CPcmUnpack>;

// Checks the half-open range from `from` up to but not including `to`; the caller must make sure
// that the vector holds at least `to` samples.
bool allZero(const std::vector<int16_t>& s, size_t from, size_t to)
{
    return std::all_of(s.begin() + ptrdiff_t(from), s.begin() + ptrdiff_t(to),
                       [](int16_t v) { return v == 0; });
}

// A fixed, varied byte pattern (0x31, 0x38, 0x3F and so on, wrapping at 256), so that the decoded
// samples depend on the bytes before them and runs can be repeated.
std::vector<uint8_t> someAdpcm(size_t bytes)
{
    std::vector<uint8_t> b(bytes);
    for (size_t i = 0; i < bytes; ++i)
        b[i] = uint8_t(0x31 + 7 * i);
    return b;
}

TEST_F(AdpcmTest, SilenceBlockIsTimedFromTheChunkStart)
{
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    // A block's time is that of its end: 800 samples at 8000 Hz last 100 ms, so a block at T + 100
    // starts at T, exactly where the chunk does.
    mBrick->DoDecompress(silenceSound(T + 100, 800));
    const auto out = take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, mk::kDecoderTag) << "the start tag passes at once";
    ASSERT_EQ(out[1].kind, mk::kRawSound);
    EXPECT_EQ(out[1].head.time, T);
    EXPECT_EQ(out[1].samples.size(), 800u);
    EXPECT_TRUE(allZero(out[1].samples, 0, 800));
    EXPECT_EQ(mBrick->Elapsed(), 100u);
}

TEST_F(AdpcmTest, GapBeforeTheFirstBlockIsFilledWithSilence)
{
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    const auto coded = someAdpcm(400);
    // 400 bytes decode to 800 samples, 100 ms ending at T + 300. The sound starts at T + 200, and
    // the 200 ms before it become 1600 samples of silence in the same output block, 2400 in all.
    mBrick->DoDecompress(codedSound(T + 300, coded, 8000, 2, 1, 9));
    const auto out = take();
    ASSERT_EQ(out.size(), 2u);
    const TSoundOut& s = out[1];
    EXPECT_EQ(s.head.time, T);
    EXPECT_EQ(s.head.sampleRate, 8000u);
    EXPECT_EQ(s.head.bytesPerSample, 2u);
    EXPECT_EQ(s.head.channels, 1u);
    EXPECT_EQ(s.head.value5, 9u);
    ASSERT_EQ(s.samples.size(), 2400u);
    EXPECT_TRUE(allZero(s.samples, 0, 1600));
    // Decoding with a new state gives the same samples, so the silence put in front has not
    // touched the decoder's state.
    TImaAdpcmState fresh;
    std::vector<int16_t> expected(800);
    DecodeAdpcmBlock(fresh, coded, expected);
    EXPECT_EQ(std::vector<int16_t>(s.samples.begin() + 1600, s.samples.end()), expected);
    EXPECT_EQ(mBrick->Elapsed(), 300u);
    EXPECT_EQ(mBrick->Decoded(), 2400);
}

TEST_F(AdpcmTest, StateRunsAcrossBlocksAndStartsAfreshWithEachChunk)
{
    const auto coded = someAdpcm(200);
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    // 100 bytes are 200 samples or 25 ms, so the two halves end at 25 and 50 ms and join without a
    // gap.
    mBrick->DoDecompress(codedSound(T + 25, std::vector<uint8_t>(coded.begin(), coded.begin() + 100)));
    mBrick->DoDecompress(codedSound(T + 50, std::vector<uint8_t>(coded.begin() + 100, coded.end())));
    auto out = take();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].head.time, T + 25);
    TImaAdpcmState s;
    std::vector<int16_t> expected(400);
    // All 200 bytes are decoded in one pass as the reference; the two halves match it only if
    // predictor and step index carry over from the first to the second.
    DecodeAdpcmBlock(s, coded, expected);
    std::vector<int16_t> got = out[1].samples;
    got.insert(got.end(), out[2].samples.begin(), out[2].samples.end());
    EXPECT_EQ(got, expected);

    mBrick->DoTag(decoderTag(mk::kTagStart, T + 3000));
    EXPECT_EQ(mBrick->State().predictor, 0);
    EXPECT_EQ(mBrick->State().stepIndex, 0);
    EXPECT_EQ(mBrick->Origin(), T + 3000);
    EXPECT_EQ(mBrick->Elapsed(), 0u);
}

// Silence blocks bring a chunk to `produced` samples (8000 Hz), then the finish tag comes.
struct TFinishCase
{
    const char* name;
    uint16_t last;         // samples of the third block after two of 8000
    uint64_t lastAt;       // its time after the start
    uint64_t finishAt;     // the finish tag's time after the start
    size_t closingSilence; // samples added at the chunk's end (0: none)
    uint64_t silenceAt;    // the closing silence's time after the start
    int64_t carried;       // samples counted against the next chunk
    uint64_t tagTime;      // the finish tag's time when passed on, after the start
};

class AdpcmFinish : public AdpcmTest, public ::testing::WithParamInterface<TFinishCase>
{
};

// Two full seconds and a third block of varying length bring the chunk close to its finish tag,
// and the end is then filled, trimmed or carried. Output from before the finish tag is thrown
// away, so only the closing is checked.
TEST_P(AdpcmFinish, ChunkEndIsFilledOrCarried)
{
    const TFinishCase& c = GetParam();
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    mBrick->DoDecompress(silenceSound(T + 1000, 8000));
    mBrick->DoDecompress(silenceSound(T + 2000, 8000));
    mBrick->DoDecompress(silenceSound(T + c.lastAt, c.last));
    take();
    mBrick->DoTag(decoderTag(mk::kTagFinish, T + c.finishAt));
    const auto out = take();
    ASSERT_EQ(out.size(), c.closingSilence ? 2u : 1u);
    if (c.closingSilence) {
        EXPECT_EQ(out[0].kind, mk::kRawSound);
        EXPECT_EQ(out[0].samples.size(), c.closingSilence);
        EXPECT_TRUE(allZero(out[0].samples, 0, c.closingSilence));
        EXPECT_EQ(out[0].head.time, T + c.silenceAt);
        EXPECT_EQ(out[0].head.sampleRate, 8000u);
    }
    EXPECT_EQ(out.back().kind, mk::kDecoderTag);
    EXPECT_EQ(out.back().tag.subKind, mk::kTagFinish);
    EXPECT_EQ(out.back().tag.time, T + c.tagTime);
    EXPECT_EQ(mBrick->Decoded(), c.carried);
}

// A finish tag at 2970 ms expects 2970 * 8 = 23760 samples. With 16000 from the first two blocks,
// a last one of 7700 leaves 60 missing, added as silence at 2962 ms (23700 / 8, rounded down).
// 7900 gives 140 too many, which are forgotten, while the 40 too many of 7800 count against the
// next chunk. In both surplus cases the tag moves to the sound's end, 2987 or 2975 ms; 7760 fits
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdpcmFinish,
    ::testing::Values(TFinishCase{"short_by_60", 7700, 2962, 2970, 60, 2962, 0, 2970},
                      TFinishCase{"surplus_140_dropped", 7900, 2987, 2970, 0, 0, 0, 2987},
                      TFinishCase{"surplus_40_carried", 7800, 2975, 2970, 0, 0, 40, 2975},
                      TFinishCase{"exact", 7760, 2970, 2970, 0, 0, 0, 2970}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcmTest, FinishTagExpectsThreeSecondsWhateverItsTime)
{
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    // 7700 samples of two bytes each. Together with the two silent seconds that makes 23700
    // samples, 300 short of three seconds at 8000 Hz.
    std::vector<uint8_t> pcm(2 * 7700);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = uint8_t(i);
    mBrick->DoDecompress(silenceSound(T + 1000, 8000));
    mBrick->DoDecompress(silenceSound(T + 2000, 8000));
    mBrick->DoDecompress(codedSound(T + 2962, pcm));
    auto out = take();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::memcmp(out[3].samples.data(), pcm.data(), pcm.size()), 0) << "PCM passes through";
    // The ADPCM brick would expect 23760 samples for this tag time; here the target is 24000
    // regardless.
    mBrick->DoTag(decoderTag(mk::kTagFinish, T + 2970));
    out = take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].samples.size(), 300u) << "24000 expected, 23700 produced";
    EXPECT_EQ(mBrick->Decoded(), 0);

    // A surplus is carried into the next chunk, however large.
    mBrick->DoTag(decoderTag(mk::kTagStart, T + 3000));
    mBrick->DoDecompress(silenceSound(T + 4000, 8000));
    mBrick->DoDecompress(silenceSound(T + 5000, 8000));
    // 8140 samples last 1017 ms, rounded down, hence the block's time. The chunk reaches 24140
    // samples, 140 over; the ADPCM brick drops a surplus of that size, but this one keeps it.
    mBrick->DoDecompress(silenceSound(T + 6017, 8140));
    take();
    mBrick->DoTag(decoderTag(mk::kTagFinish, T + 5970));
    out = take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(mBrick->Decoded(), 140);
}

TEST_F(AdpcmTest, FinishTagBeforeTheSoundEndPassesWithTheLaterTime)
{
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    mBrick->DoDecompress(silenceSound(T + 1000, 8000));
    mBrick->DoDecompress(silenceSound(T + 2000, 8000));
    mBrick->DoDecompress(silenceSound(T + 3000, 8000));
    take();
    // The sound already reaches 3000 ms, so passing the tag on with 2900 would put the chunk's end
    // before the end of its own sound.
    mBrick->DoTag(decoderTag(mk::kTagFinish, T + 2900));
    const auto out = take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].tag.time, T + 3000);
    EXPECT_EQ(out[0].tag.channel, 16u) << "the rest of the tag is kept";
}

TEST_F(AdpcmTest, GroupingReleasesAChunkAsAtMostThreeBlocks)
{
    struct TGroupCase
    {
        int blocks;
        std::vector<size_t> groups; // blocks per group
    };
    // The sizes follow count / 3 + 1 in whole numbers, with the last group taking the rest: 7
    // blocks give groups of 3, 3 and 1, and 3 blocks give 2 and 1 rather than three single ones.
    for (const TGroupCase& c :
         {TGroupCase{7, {3, 3, 1}}, TGroupCase{2, {1, 1}}, TGroupCase{3, {2, 1}}, TGroupCase{1, {1}}}) {
        // Each case gets a new brick and sink, so no origin, stored block or sample count carries
        // over from the case before.
        make(true);
        ASSERT_TRUE(mBrick->Grouping());
        mBrick->DoTag(decoderTag(mk::kTagStart, T));
        auto out = take();
        ASSERT_EQ(out.size(), 1u) << "the start tag is not held back";
        std::vector<std::vector<int16_t>> sent;
        for (int i = 0; i < c.blocks; ++i) {
            // Each block is one byte longer than the one before and has its index in value5, so
            // sizes and headers reveal which blocks a group was built from.
            const auto coded = someAdpcm(40 + size_t(i));
            mBrick->DoDecompress(codedSound(T + 10 * uint64_t(i + 1), coded, 8000, 2, 1, uint32_t(i)));
        }
        EXPECT_TRUE(take().empty()) << "held until the finish tag";
        EXPECT_EQ(mBrick->StoredCount(), size_t(c.blocks));
        // A finish tag early enough that no closing silence joins the groups.
        mBrick->DoTag(decoderTag(mk::kTagFinish, T + 10));
        out = take();
        ASSERT_EQ(out.size(), c.groups.size() + 1) << c.blocks << " blocks";
        EXPECT_EQ(out.back().kind, mk::kDecoderTag);
        size_t first = 0;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(out[g].head.value5, uint32_t(first)) << "the group's head is its first block's";
            size_t expectedSamples = 0;
            // Each coded byte holds two samples, and block k has 40 + k bytes.
            for (size_t k = first; k < first + c.groups[g]; ++k)
                expectedSamples += 2 * (40 + k);
            EXPECT_EQ(out[g].samples.size(), expectedSamples) << "group " << g;
            first += c.groups[g];
        }
        EXPECT_EQ(mBrick->StoredCount(), 0u);
    }
}

TEST_F(AdpcmTest, GroupingHoldsNoMoreThanTenSecondsWithoutAFinishTag)
{
    make(true);
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    take();
    // Ten one-second blocks are still held back; the eleventh passes the limit and sets off the
    // release without a finish tag.
    for (int k = 1; k <= 10; ++k)
        mBrick->DoDecompress(silenceSound(T + 1000 * uint64_t(k), 8000));
    EXPECT_TRUE(take().empty());
    mBrick->DoDecompress(silenceSound(T + 11000, 8000));
    const auto out = take();
    ASSERT_EQ(out.size(), 3u) << "eleven seconds held: released as three groups";
    // 11 / 3 + 1 = 4 blocks in the first group, each of 8000 samples.
    EXPECT_EQ(out[0].samples.size(), 4u * 8000u);
    EXPECT_EQ(mBrick->StoredCount(), 0u);
}

TEST_F(AdpcmTest, BlocksWithoutRateOrSampleSizeAreDroppedWithALogLine)
{
    cDebugLog::ClearCapture();
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    take();
    // Each call spoils one field: the rate, the sample size, the channel count, and last a rate
    // far too high. Each must be refused before anything is sent or counted, and must leave one
    // log line.
    EXPECT_FALSE(mBrick->DoDecompress(codedSound(T + 100, someAdpcm(100), 0)));
    EXPECT_FALSE(mBrick->DoDecompress(codedSound(T + 100, someAdpcm(100), 8000, 0)));
    EXPECT_FALSE(mBrick->DoDecompress(codedSound(T + 100, someAdpcm(100), 8000, 2, 0)));
    EXPECT_FALSE(mBrick->DoDecompress(codedSound(T + 100, someAdpcm(100), 4'000'000'000u)));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(mBrick->Decoded(), 0);
    const QStringList log = cDebugLog::Captured();
    EXPECT_EQ(log.filter("ADPcmUnpack: sound block at").size(), 4) << log.join('\n').toStdString();
}

TEST_F(PcmTest, BlockWithoutSampleSizeIsDroppedNotDividedBy)
{
    cDebugLog::ClearCapture();
    // No start tag is sent first, so the block must be refused before it could set an origin or
    // send any output.
    EXPECT_FALSE(mBrick->DoDecompress(codedSound(T, std::vector<uint8_t>(100), 8000, 0)));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(cDebugLog::Captured().filter("PcmUnpack: sound block at").size(), 1);
}

TEST_F(AdpcmTest, FinishTagBeforeAnyOriginAddsNoSilence)
{
    // Without an origin the chunk has no known start. Measuring from zero would make the gap as
    // long as T itself, so the tag must pass alone and with its time unchanged.
    mBrick->DoTag(decoderTag(mk::kTagFinish, T + 2970));
    const auto out = take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, mk::kDecoderTag);
    EXPECT_EQ(out[0].tag.time, T + 2970);
    EXPECT_EQ(mBrick->Decoded(), 0);
}

TEST_F(AdpcmTest, AGapLongerThanAChunkIsCut)
{
    cDebugLog::ClearCapture();
    mBrick->DoTag(decoderTag(mk::kTagStart, T));
    // The block lies an hour after the start tag. The gap is limited to 3 * 8000 = 24000 samples,
    // followed by the 100 samples decoded from its 50 bytes.
    mBrick->DoDecompress(codedSound(T + 3'600'000, someAdpcm(50)));
    const auto out = take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].samples.size(), 24000u + 100u) << "three seconds of silence at most";
    EXPECT_TRUE(allZero(out[1].samples, 0, 24000));
    EXPECT_FALSE(cDebugLog::Captured().filter("cut to 24000").isEmpty());

    // Likewise the closing silence of a chunk whose finish tag lies far away (a start tag sets
    // the format it assumes until a block tells: 22050 Hz).
    mBrick->DoTag(decoderTag(mk::kTagStart, T + 7'200'000));
    take();
    // No block follows the new start tag, so the finish tag an hour later meets an empty chunk,
    // and its silence is limited to 3 * 22050 = 66150 samples.
    mBrick->DoTag(decoderTag(mk::kTagFinish, T + 10'800'000));
    const auto closing = take();
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[0].head.sampleRate, 22050u);
    EXPECT_EQ(closing[0].samples.size(), 3u * 22050u);
}

TEST_F(AdpcmTest, BlockBeforeAnyStartTagSetsTheOrigin)
{
    // 100 bytes are 200 samples or 25 ms, so the sound really starts at T + 475. The origin is the
    // block's own time, T + 500, and the output is stamped with that as well.
    mBrick->DoDecompress(codedSound(T + 500, someAdpcm(100)));
    const auto out = take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(mBrick->Origin(), T + 500);
    EXPECT_EQ(out[0].head.time, T + 500);
    EXPECT_EQ(out[0].samples.size(), 200u) << "the block's start lies before the origin: no gap";
}

} // namespace
