// Decoded sound as audio frames: the conversion of the decoders' blocks, and the keeper that makes
// a sequence of blocks one sound without repeats or gaps, with hand-made blocks of a counting
// signal and with the blocks the real sound decoders make of vrc3gen archives.
#include "viewer/engine/sounddata.h"

#include "bricks/messages/catalogue/blocks.h"
#include "tests/support/testenv.h"
#include "tests/viewer/enginedata/chainfixture.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace sounddata;

namespace {

// Sample i of the counting signal: never 0, so silence shows.
int16_t counting(int64_t i)
{
    // The values run from 1 to 30000, which fits int16_t, and then wrap: sample 30000 has the
    // value 1 again, like sample 0. A shift by a whole multiple of 30000 samples would not show in
    // the values themselves.
    return int16_t(1 + i % 30000);
}

// Writes two bytes per sample, low byte first whatever the host's byte order, so the frames built
// here match the hand-written byte strings in the conversion tests. values16() is the inverse.
QByteArray samples16(const std::vector<int16_t>& v)
{
    // The array gets its full size first because qToLittleEndian() writes to raw memory and does
    // not grow it.
    QByteArray b(qsizetype(v.size() * 2), '\0');
    for (size_t i = 0; i < v.size(); ++i)
        qToLittleEndian(v[i], b.data() + 2 * i);
    return b;
}

// Reads signed 16-bit samples back from frame data. The division drops an odd last byte, and the
// frame's format is not looked at, so 8-bit frames must not be passed through here.
std::vector<int16_t> values16(const QByteArray& b)
{
    std::vector<int16_t> v(size_t(b.size() / 2));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = qFromLittleEndian<int16_t>(b.constData() + 2 * i);
    return v;
}

// A frame holding samples first to first + count - 1 of the counting signal. The rate sets how
// long the frame lasts but does not change the sample values.
AudioFrame countingFrame(int64_t first, int64_t count, int rate = 8000)
{
    std::vector<int16_t> v;
    for (int64_t i = 0; i < count; ++i)
        v.push_back(counting(first + i));
    AudioFrame f;
    f.rate = rate;
    f.format = AudioFrame::Signed16;
    f.data = samples16(v);
    return f;
}

// Every head carries the time 1000, which the test of a received block expects back from
// blockTime().
TSoundData soundHead(uint32_t rate, uint32_t bytesPerSample, uint32_t channels)
{
    TSoundData h;
    h.time = 1000;
    h.sampleRate = rate;
    h.bytesPerSample = bytesPerSample;
    h.channels = channels;
    return h;
}

} // namespace

// ---- conversion of one block

TEST(SoundFrame, KeepsMonoSamplesAndTheFirstOfSeveralChannels)
{
    // With several channels one sample is taken from each group. In the stereo case a group is 4
    // bytes, so bytes 0-1 and 4-5 stay; with three 8-bit channels the step is 3 bytes, and 0x10
    // and 0x11 stay.
    struct Case
    {
        const char* name;
        uint32_t bytesPerSample, channels;
        QByteArray in;
        int format;
        QByteArray out;
    };
    const QByteArray mono16("\x01\x02\x03\x04\x05\x06", 6);
    const Case cases[] = {
        {"16-bit mono as it is", 2, 1, mono16, AudioFrame::Signed16, mono16},
        {"8-bit mono", 1, 1, QByteArray("\x80\x81\x7f", 3), AudioFrame::Unsigned8,
         QByteArray("\x80\x81\x7f", 3)},
        {"16-bit stereo keeps the left", 2, 2, QByteArray("\x01\x02\xAA\xBB\x03\x04\xCC\xDD", 8),
         AudioFrame::Signed16, QByteArray("\x01\x02\x03\x04", 4)},
        {"a trailing half sample is dropped", 2, 1, QByteArray("\x01\x02\x03", 3), AudioFrame::Signed16,
         QByteArray("\x01\x02", 2)},
        {"8-bit, three channels", 1, 3, QByteArray("\x10\x20\x30\x11\x21\x31", 6), AudioFrame::Unsigned8,
         QByteArray("\x10\x11", 2)},
    };
    for (const Case& c : cases) {
        QString error;
        const AudioFrame f = toFrame(soundHead(8000, c.bytesPerSample, c.channels), c.in, &error);
        EXPECT_TRUE(f.hasSound()) << c.name << ": " << error.toStdString();
        EXPECT_EQ(f.rate, 8000) << c.name;
        EXPECT_EQ(f.format, c.format) << c.name;
        EXPECT_EQ(f.data, c.out) << c.name;
    }
}

// Each case breaks one rule. The data sizes are whole sample groups wherever the head gives a
// group size (9 channels of 2 bytes: 36 bytes are two groups), so a refusal cannot come from a
// cut-off sample. The last case is 17 s of sound at 8000 Hz.
TEST(SoundFrame, RefusesFormatsItCannotPlayWithAReason)
{
    struct Case
    {
        const char* name;
        uint32_t rate, bytesPerSample, channels;
        qsizetype bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"no rate", 0, 2, 1, 4, "sample rate"},
        {"absurd rate", 1000000, 2, 1, 4, "sample rate"},
        {"24-bit samples", 8000, 3, 1, 6, "bytes per sample"},
        {"no bytes per sample", 8000, 0, 1, 4, "bytes per sample"},
        {"no channels", 8000, 2, 0, 4, "channels"},
        {"too many channels", 8000, 2, 9, 36, "channels"},
        {"longer than any decoder sends", 8000, 2, 1, 8000 * 2 * 17, "samples"},
    };
    for (const Case& c : cases) {
        QString error;
        const AudioFrame f =
            toFrame(soundHead(c.rate, c.bytesPerSample, c.channels), QByteArray(c.bytes, '\1'), &error);
        EXPECT_FALSE(f.hasSound()) << c.name;
        EXPECT_EQ(f.format, AudioFrame::NoSound) << c.name;
        EXPECT_TRUE(f.data.isEmpty()) << c.name;
        // A fragment of the message is compared, so its wording may change as long as it still
        // names the field at fault.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
}

TEST(SoundFrame, ReadsAReceivedBlockAndRefusesOneWithoutItsHead)
{
    const TSoundData head = soundHead(11025, 2, 1);
    const QByteArray bytes = samples16({100, -100, 7});
    const cSoundBlock block(head, bytes.constData(), uint32_t(bytes.size()));
    const AudioFrame f = toFrame(block);
    EXPECT_EQ(f.rate, 11025);
    EXPECT_EQ(f.data, bytes);
    EXPECT_EQ(blockTime(block), 1000u);

    // A block of the raw sound kind whose content is a single uint32_t, too short for a
    // TSoundData. Neither format nor time can be read from it, so the conversion gives an error
    // text and blockTime() falls back to 0.
    const uint32_t tiny = 7;
    const cStructBlock<uint32_t, mk::kRawSound> shortBlock(&tiny);
    QString error;
    EXPECT_FALSE(toFrame(shortBlock, &error).hasSound());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(blockTime(shortBlock), 0u);
}

// ---- continuity

namespace {

// One step of a scenario: a block of the counting signal, or a restart.
struct Step
{
    // Start of the block in milliseconds, or the new position when the step is a restart.
    int64_t timeMs;
    int64_t first = 0; // the block's first sample of the signal; -1: restart(timeMs)
    int64_t count = 0;
    int rate = 8000;
};

// What the frames sent must add up to: runs of the signal, silence (first -1) of a length.
struct Piece
{
    int64_t first;
    int64_t count;
};

// Builds the wanted samples piece by piece. Silence is 0 here, which holds for signed 16-bit
// sound; the 8-bit test spells out its own mid value.
std::vector<int16_t> expected(const std::vector<Piece>& pieces)
{
    std::vector<int16_t> v;
    for (const Piece& p : pieces)
        for (int64_t i = 0; i < p.count; ++i)
            v.push_back(p.first < 0 ? int16_t(0) : counting(p.first + i));
    return v;
}

// Everything a keeper gave out over a scenario: the samples joined in order, the number of outputs
// flagged as a new start, and one time per output. Blocks that yielded nothing leave no entry in
// times.
struct Played
{
    std::vector<int16_t> samples;
    int fresh = 0;
    std::vector<int64_t> times;
};

// Feeds the steps to the keeper in order. The keeper belongs to the caller, who can still ask it
// for its end time afterwards.
Played run(cSoundContinuity& keeper, const std::vector<Step>& steps)
{
    Played p;
    for (const Step& s : steps) {
        if (s.first < 0) {
            keeper.restart(s.timeMs);
            continue;
        }
        const auto out = keeper.take(s.timeMs, countingFrame(s.first, s.count, s.rate));
        // Nothing comes back when a block adds no new sound, for example one lying wholly within
        // what was already sent.
        if (!out)
            continue;
        p.fresh += out->fresh ? 1 : 0;
        p.times.push_back(out->timeMs);
        const std::vector<int16_t> v = values16(out->frame.data);
        p.samples.insert(p.samples.end(), v.begin(), v.end());
    }
    return p;
}

// Blocks of `samples` each from sample `first` on, timed as the decoders time them: from `startMs`,
// each block's duration truncated to whole milliseconds and added up.
std::vector<Step> decoderBlocks(int64_t startMs, int64_t first, int blocks, int64_t samples, int rate = 8000)
{
    std::vector<Step> out;
    int64_t t = startMs;
    for (int b = 0; b < blocks; ++b) {
        out.push_back({t, first + b * samples, samples, rate});
        // The integer division loses the fraction: 125 samples at 8000 Hz last 15.625 ms but
        // advance t by 15. After 192 such blocks t stands at 2880 ms although 3000 ms of sound
        // were made, so block times alone cannot place a sample exactly.
        t += samples * 1000 / rate;
    }
    return out;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(SoundContinuity, GivesEachSampleOnceWhateverTheChainRepeatsOrLeavesOut)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<Piece> sound;
        // The first block of a scenario counts as a start too, so 1 means one unbroken sound.
        int fresh; // starts anew
    };
    // At 8000 Hz a millisecond is 8 samples, which ties the times to the sample numbers. The block
    // at 950 ms starts at sample 7600 while 8000 were sent, so 400 of its 800 samples are new and
    // the sound ends at 8400. After the seek to 5000 ms, blocks from 4800 ms on lose their first
    // 200 ms, 1600 samples: of 4000 samples, 2400 remain, from sample 40000.
    const Case cases[] = {
        {"blocks one after the other", decoderBlocks(0, 0, 30, 800), {{0, 24000}}, 1},
        {"a chunk asked for again after a speed change",
         decoderBlocks(0, 0, 30, 800) + decoderBlocks(3000, 24000, 30, 800) +
             decoderBlocks(3000, 24000, 30, 800) + decoderBlocks(6000, 48000, 5, 800),
         {{0, 52000}},
         1},
        {"part of a chunk again",
         decoderBlocks(0, 0, 20, 800) + decoderBlocks(1000, 8000, 20, 800),
         {{0, 24000}},
         1},
        {"a block reaching half back into what was sent",
         decoderBlocks(0, 0, 10, 800) + std::vector<Step>{{950, 7600, 800}},
         {{0, 8400}},
         1},
        {"a block wholly within what was sent",
         decoderBlocks(0, 0, 10, 800) + std::vector<Step>{{300, 2400, 400}},
         {{0, 8000}},
         1},
        {"a short hole filled with silence",
         decoderBlocks(0, 0, 10, 800) + decoderBlocks(1200, 9600, 5, 800),
         {{0, 8000}, {-1, 1600}, {9600, 4000}},
         1},
        {"a hole beyond the fill starts anew without silence",
         decoderBlocks(0, 0, 10, 800) + decoderBlocks(5000, 40000, 5, 800),
         {{0, 8000}, {40000, 4000}},
         2},
        {"truncated block times within a chunk lose nothing (125 samples = 15.625 ms)",
         decoderBlocks(0, 0, 192, 125) + decoderBlocks(3000, 24000, 192, 125),
         {{0, 48000}},
         1},
        {"a seek: nothing before the new position, then on from it",
         decoderBlocks(0, 0, 10, 800) + std::vector<Step>{{5000, -1}} + decoderBlocks(4800, 38400, 5, 800),
         {{0, 8000}, {40000, 2400}},
         2},
        {"a seek back replays what was sent before",
         decoderBlocks(0, 0, 10, 800) + std::vector<Step>{{0, -1}} + decoderBlocks(0, 0, 3, 800),
         {{0, 8000}, {0, 2400}},
         2},
        {"a new rate starts anew",
         decoderBlocks(0, 0, 5, 800) + decoderBlocks(500, 4000, 5, 1600, 16000),
         {{0, 4000}, {4000, 8000}},
         2},
    };
    for (const Case& c : cases) {
        // A keeper of its own for each case, since it remembers how far the sound has been sent.
        cSoundContinuity keeper;
        const Played p = run(keeper, c.steps);
        EXPECT_EQ(p.samples, expected(c.sound)) << c.name;
        EXPECT_EQ(p.fresh, c.fresh) << c.name;
    }
}

TEST(SoundContinuity, TimesEachFrameAtItsFirstSample)
{
    cSoundContinuity keeper;
    // In milliseconds the blocks cover 1000-1100, 1100-1200, 1150-1250 and 1500-1600. The overlap
    // of 50 ms is cut from the third, and the filled frame takes the time at which its silence
    // begins.
    const Played p = run(keeper, decoderBlocks(1000, 0, 2, 800) + std::vector<Step>{{1150, 1200, 800}} +
                                     std::vector<Step>{{1500, 4000, 800}});
    // The second block as it is, the third trimmed to start where the second ended, the fourth
    // with the 250 ms hole before it filled.
    EXPECT_EQ(p.times, (std::vector<int64_t>{1000, 1100, 1200, 1250}));
    EXPECT_EQ(keeper.endMs(), 1600);
}

// At 1000 Hz one sample lasts 1 ms. The first frame covers 0 to 10 ms and the next starts at 15,
// so five samples of 0x80 must stand before it.
TEST(SoundContinuity, SilenceOfEightBitSoundIsItsMidValue)
{
    cSoundContinuity keeper;
    AudioFrame f;
    f.rate = 1000;
    f.format = AudioFrame::Unsigned8;
    f.data = QByteArray(10, '\x90');
    ASSERT_TRUE(keeper.take(0, f));
    const auto out = keeper.take(15, f);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->frame.data, QByteArray(5, '\x80') + QByteArray(10, '\x90'));
}

// An empty frame must not fix a start position either, hence the check that the keeper has not
// started.
TEST(SoundContinuity, IgnoresFramesWithoutSound)
{
    cSoundContinuity keeper;
    EXPECT_FALSE(keeper.take(0, AudioFrame{}));
    EXPECT_FALSE(keeper.started());
}

// ---- the real decoders' blocks

namespace {

// vrc3gen's sine at `rate`: sample i of the recording.
int16_t sine(int64_t i, int rate, int hz)
{
    // The PCM tests compare with this value exactly, so amplitude, phase and rounding must agree
    // with what the generator writes.
    return int16_t(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate)));
}

struct Decoded
{
    int64_t timeMs;
    AudioFrame frame;
};

// Plays the archive through the decoder chain and converts each block. A failed conversion is
// reported as a test failure, but its frame still goes into the list, so the blocks keep their
// order and number.
std::vector<Decoded> decodedSound(const QString& archive)
{
    std::vector<chainfixture::TBlock> blocks;
    QString error;
    EXPECT_TRUE(chainfixture::play(archive, {16}, true, blocks, error)) << error.toStdString();
    std::vector<Decoded> out;
    for (const chainfixture::TBlock& b : blocks) {
        const cMemBlock block = b.block();
        QString why;
        const AudioFrame f = toFrame(block, &why);
        EXPECT_TRUE(f.hasSound()) << why.toStdString();
        out.push_back({int64_t(blockTime(block)), f});
    }
    return out;
}

// The counterpart of run() for decoded blocks. The counter behind fresh is added to, not reset, so
// the caller sets it to 0 first.
std::vector<int16_t> through(cSoundContinuity& keeper, const std::vector<Decoded>& blocks,
                             int* fresh = nullptr)
{
    std::vector<int16_t> all;
    for (const Decoded& d : blocks) {
        const auto out = keeper.take(d.timeMs, d.frame);
        if (!out)
            continue;
        if (fresh && out->fresh)
            ++*fresh;
        const std::vector<int16_t> v = values16(out->frame.data);
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

} // namespace

TEST(SoundContinuity, ThePcmDecodersSoundComesOutSampleForSampleOverAMinute)
{
    constexpr int kChunks = 20; // 60 s
    const QString archive =
        chainfixture::archive(QStringLiteral("pcm"), {"--sound", "16:pcm:8000:440", "--duration", "60000"});
    const std::vector<Decoded> blocks = decodedSound(archive);
    // An assertion, because blocks.front() is read further down.
    ASSERT_FALSE(blocks.empty());

    std::vector<int16_t> want;
    for (int64_t i = 0; i < kChunks * 24000; ++i)
        want.push_back(sine(i, 8000, 440));

    cSoundContinuity keeper;
    int fresh = 0;
    EXPECT_EQ(through(keeper, blocks, &fresh), want);
    EXPECT_EQ(fresh, 1);

    // The same blocks as the chain hands them over around speed changes: every fourth chunk asked
    // for again once it was done, and the first block of each chunk twice. Still each sample once.
    const int64_t start = blocks.front().timeMs;
    // Numbers the 3 s chunks by time from the first block: a block 3100 ms after the start is in
    // chunk 1.
    const auto chunkOf = [start](const Decoded& d) { return (d.timeMs - start) / 3000; };
    std::vector<Decoded> repeated;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Decoded& d = blocks[i];
        repeated.push_back(d);
        if ((d.timeMs - start) % 3000 == 0)
            repeated.push_back(d);
        // A chunk ends at the last block of all or where the next block has another chunk number.
        // Only then is it appended again as a whole, which happens for chunks 1, 5, 9, 13 and 17.
        const bool chunkEnds = i + 1 == blocks.size() || chunkOf(blocks[i + 1]) != chunkOf(d);
        if (chunkEnds && chunkOf(d) % 4 == 1)
            for (const Decoded& again : blocks)
                if (chunkOf(again) == chunkOf(d))
                    repeated.push_back(again);
    }
    // Makes sure the list really contains many repeats, more than 120 blocks, as the comparison
    // below would otherwise pass without testing anything.
    ASSERT_GT(repeated.size(), blocks.size() + 4 * 30);
    cSoundContinuity again;
    EXPECT_EQ(through(again, repeated), want);
}

TEST(SoundContinuity, SoundBesideVideoIsTimedByTheVideoYetComesOutWhole)
{
    if (!ovtest::haveTool(QStringLiteral("ffmpeg")))
        GTEST_SKIP() << "ffmpeg is needed to make the camera";
    // The stream times sound by the latest video record: at 4 fps, 100 ms sound blocks share
    // times, and the decoder spaces them out again.
    const QString archive =
        chainfixture::archive(QStringLiteral("pcm-video"), {"--video", "0:mjpeg:64x48:4", "--sound",
                                                            "16:pcm:8000:440", "--duration", "9000"});
    const std::vector<Decoded> blocks = decodedSound(archive);
    std::vector<int16_t> want;
    // 9 s at 8000 Hz are three chunks of 24000 samples.
    for (int64_t i = 0; i < 3 * 24000; ++i)
        want.push_back(sine(i, 8000, 440));
    cSoundContinuity keeper;
    int fresh = 0;
    EXPECT_EQ(through(keeper, blocks, &fresh), want);
    EXPECT_EQ(fresh, 1);
}

TEST(SoundContinuity, TheAdpcmDecodersSoundHasNoGapOrRepeatOverChunkEnds)
{
    const QString archive = chainfixture::archive(
        QStringLiteral("ima"), {"--sound", "16:ima:8000:440", "--duration", "9000", "--sound-block", "30"});
    const std::vector<Decoded> blocks = decodedSound(archive);
    cSoundContinuity keeper;
    int fresh = 0;
    const std::vector<int16_t> all = through(keeper, blocks, &fresh);
    EXPECT_EQ(fresh, 1);
    // The count must be right before the comparison by index below means anything: one lost or
    // repeated sample already fails here.
    ASSERT_EQ(all.size(), size_t(3 * 24000));
    // ADPCM is lossy: the sound follows the sine closely, sample by sample, so nothing is shifted.
    int64_t far = 0;
    // Up to 1 % of the samples, here fewer than 720 of 72000, may be off by more than 1500. A
    // shift by a single sample would move this sine by as much as about 2750 and put well over
    // half of the samples beyond the limit.
    for (size_t i = 0; i < all.size(); ++i)
        far += std::abs(all[i] - sine(int64_t(i), 8000, 440)) > 1500 ? 1 : 0;
    EXPECT_LT(far, int64_t(all.size() / 100));
}

// ---- pacing by the clock

namespace {

// A keeper's output made by hand, not flagged as a new start, so the pacer can be tested without a
// keeper.
cSoundContinuity::sOut timed(int64_t timeMs, int64_t first, int64_t count, int rate = 8000)
{
    return {timeMs, countingFrame(first, count, rate), false};
}

std::vector<int16_t> run16(int64_t first, int64_t count)
{
    return expected({{first, count}});
}

} // namespace

// A block is due once the clock reaches its start, and is then handed over whole: at 0 ms the full
// 100 ms of the first block come out. At 250 ms the blocks of 100 and 200 ms are due, while the
// one of 300 ms is still held at 299.
TEST(SoundPacer, HandsOverWhatTheClockReachedInOneFrame)
{
    cSoundPacer pacer;
    for (int b = 0; b < 4; ++b)
        pacer.push(timed(b * 100, b * 800, 800));
    EXPECT_EQ(pacer.heldMs(), 400);
    EXPECT_FALSE(pacer.due(-1));
    const auto first = pacer.due(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(values16(first->data), run16(0, 800));
    // Two blocks became due within one tick: both, in order, in one frame.
    const auto next = pacer.due(250);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->rate, 8000);
    EXPECT_EQ(values16(next->data), run16(800, 1600));
    EXPECT_FALSE(pacer.due(299));
    EXPECT_EQ(pacer.heldMs(), 100);
    pacer.clear();
    EXPECT_FALSE(pacer.due(1000));
    EXPECT_EQ(pacer.heldMs(), 0);
}

TEST(SoundPacer, DropsSoundTooLateToPlayAndKeepsTheRest)
{
    cSoundPacer pacer;
    // Ten blocks cover 0 to 1000 ms, so all of them have ended when the clock is asked for at
    // 1250.
    for (int b = 0; b < 10; ++b)
        pacer.push(timed(b * 100, b * 800, 800));
    // At 1250 ms sound older than 750 ms is of no use: the half block from 750 on and what follows.
    const auto out = pacer.due(1250);
    ASSERT_TRUE(out);
    // 750 ms is sample 6000. The block starting at 700 ms loses its first 400 samples, and 2000
    // remain up to sample 8000.
    EXPECT_EQ(values16(out->data), run16(6000, 2000));
    EXPECT_FALSE(pacer.due(5000));
}

TEST(SoundPacer, ARateChangeEndsTheFrameAndBoundsWhatIsHeld)
{
    cSoundPacer pacer;
    pacer.push(timed(0, 0, 800));
    pacer.push(timed(100, 0, 1600, 16000));
    // Both blocks have started by 150 ms, but a frame has a single rate, so the first call stops
    // at the change and a second call with the same clock gets the rest.
    const auto a = pacer.due(150);
    const auto b = pacer.due(150);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rate, 8000);
    EXPECT_EQ(b->rate, 16000);
    EXPECT_EQ(values16(b->data), run16(0, 1600));

    // A chain far ahead of the clock: at most kMaxHeldMs stays, the newest.
    for (int b2 = 0; b2 < 200; ++b2)
        pacer.push(timed(b2 * 100, b2 * 800, 800));
    // The 200 blocks hold 20 s of sound. The limit must be met exactly, so the pacer neither keeps
    // more nor discards more than it has to.
    EXPECT_EQ(pacer.heldMs(), cSoundPacer::kMaxHeldMs);
    const auto newest = pacer.due(100000);
    EXPECT_FALSE(newest); // all of it long past by then
}
