// The video decoder brick on the software path: pictures equal to ffmpeg's own BGRA decoding,
// frame for frame; the aspect fields; previews; what passes the brick; its thread; the decoding
// loop; changes of size and pixel format within a stream.
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/blocks.h"
#include "tests/support/testenv.h"
#include "tests/bricks/decoders/videofixture.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace {


// One clip to encode and compare. The name is also the gtest suffix, so it has to be unique within
// the list and made of letters, digits and underscores.
struct TMd5Case
{
    const char* name;
    const char* encoder;
    int width;
    int height;
    int frames;
    bool padded = false; // frames as the stream brick makes them, decoded where they lie
};

class DecodesLikeFfmpeg : public VideoDecoderTest, public ::testing::WithParamInterface<TMd5Case>
{
};

// Both sides start from the same encoded clip: ffmpeg lists one MD5 per decoded frame, the brick
// decodes the same frames, and picture i is compared with line i. The two counts are asserted
// before the loop, so neither index can run past its list.
TEST_P(DecodesLikeFfmpeg, PictureForPicture)
{
    const TMd5Case& c = GetParam();
    TClip clip;
    MAKE_CLIP(c.name, c.encoder, c.width, c.height, c.frames, clip);
    QStringList expected;
    const QString error = ffmpegFrameMd5(clip, expected);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(expected.size(), c.frames);

    make(clip.format);
    feedClip(clip, mk::kCodedVideo, 1000, c.padded);
    const auto got = pictures();
    ASSERT_EQ(int(got.size()), c.frames);
    for (int i = 0; i < c.frames; ++i) {
        const TPicture& p = got[size_t(i)];
        EXPECT_EQ(p.kind, mk::kRawVideo);
        EXPECT_EQ(p.md5(), expected[i]) << "picture " << i;
        EXPECT_EQ(p.head.width, uint32_t(c.width));
        EXPECT_EQ(p.head.height, uint32_t(c.height));
        EXPECT_EQ(p.head.bytesPerPixel, 4u);
        // feedClip stamps frame i with 1000 + 40 * i, so picture 3 has to carry 1120. A picture
        // that took the time of a neighbouring frame would show up here even if its pixels were
        // right.
        EXPECT_EQ(p.head.time, 1000 + 40 * uint64_t(i));
        // Follows from feedClip, which passes 0 with the first frame and 1 with the later ones.
        EXPECT_EQ(p.head.frameType, i == 0 ? 0u : 1u);
        EXPECT_EQ(p.head.value5, 3u);
        EXPECT_EQ(p.head.flagBit, 1u);
        EXPECT_EQ(p.head.reserved, 0u);
        // Rows are packed with no gap between them: 176 x 144 gives 176 * 144 * 4 = 101376 bytes.
        // Padding at the end of a row would also change the MD5.
        ASSERT_EQ(p.pixels.size(), c.width * c.height * 4);
    }
    // Alpha is the last of the four bytes of a pixel, hence the start at 3 and the step of 4. The
    // cast is needed because a plain char may be signed and would then read 255 as -1.
    for (int i = 3; i < got.front().pixels.size(); i += 4)
        ASSERT_EQ(uint8_t(got.front().pixels[i]), 255) << "opaque at byte " << i;
}

// The narrow clips have sizes that are no multiple of 16 (180 x 100, 90 x 60), so the decoder
// works on a larger area than it shows and the surplus must not reach the picture. The in_place
// cases repeat three clips with padded frames and must give the same pictures.
INSTANTIATE_TEST_SUITE_P(Clips, DecodesLikeFfmpeg,
                         ::testing::Values(TMd5Case{"mpeg4", "mpeg4", 176, 144, 30},
                                           TMd5Case{"mjpeg", "mjpeg", 320, 240, 12},
                                           TMd5Case{"h264", "libx264", 320, 240, 30},
                                           TMd5Case{"h264_narrow", "libx264", 180, 100, 14},
                                           TMd5Case{"mpeg4_narrow", "mpeg4", 90, 60, 10},
                                           TMd5Case{"mpeg4_in_place", "mpeg4", 176, 144, 30, true},
                                           TMd5Case{"mjpeg_in_place", "mjpeg", 320, 240, 12, true},
                                           TMd5Case{"h264_in_place", "libx264", 320, 240, 30, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TAspectCase
{
    const char* name;
    const char* encoder;
    const char* sar; // for setsar, or null
    uint32_t mode;
    uint32_t num; // 0: not checked
    uint32_t den;
};

class AspectFields : public VideoDecoderTest, public ::testing::WithParamInterface<TAspectCase>
{
};

TEST_P(AspectFields, FromTheSampleAspectRatio)
{
    const TAspectCase& c = GetParam();
    TClip clip;
    QStringList extra;
    // Without a ratio no filter is given at all, so the stream says whatever the encoder writes by
    // itself.
    if (c.sar)
        extra << "-vf" << QString("setsar=%1").arg(c.sar);
    MAKE_CLIP(QString("aspect_%1").arg(c.name), c.encoder, 128, 96, 3, clip, extra);
    make(clip.format);
    feedClip(clip);
    const auto got = pictures();
    ASSERT_EQ(got.size(), 3u);
    for (const TPicture& p : got) {
        EXPECT_EQ(p.head.aspectMode, c.mode);
        // The case with num 0 pins only the mode and leaves the ratio open; the other cases expect
        // the ratio to arrive unchanged beside the mode.
        if (c.num) {
            EXPECT_EQ(p.head.aspectNum, c.num);
            EXPECT_EQ(p.head.aspectDen, c.den);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, AspectFields,
                         ::testing::Values(TAspectCase{"mpeg4_64_45", "mpeg4", "64/45", 15, 64, 45},
                                           TAspectCase{"h264_64_45", "libx264", "64/45", 15, 64, 45},
                                           TAspectCase{"h264_square", "libx264", "1/1", 1, 1, 1},
                                           TAspectCase{"mjpeg_unknown", "mjpeg", nullptr, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the static rule directly, with no brick or stream. Mode 1 goes with equal terms and with a
// zero in either place, mode 15 with the rest. The ratio is stored as given in every case: 16:16
// is not reduced to 1:1, and 12:0 stays 12:0 although its mode is 1.
TEST(AspectRule, SquareAndUnknownSamplesGiveModeOne)
{
    struct TCase
    {
        AVRational sar;
        int mode, num, den;
    };
    for (const TCase& c : {TCase{{64, 45}, 15, 64, 45}, TCase{{16, 16}, 1, 16, 16}, TCase{{0, 1}, 1, 0, 1},
                           TCase{{12, 0}, 1, 12, 0}, TCase{{8, 9}, 15, 8, 9}}) {
        CVidDecoder_context context;
        CVidDecoder::SetAspect(context, c.sar);
        EXPECT_EQ(context.aspectMode, c.mode) << c.sar.num << ":" << c.sar.den;
        EXPECT_EQ(context.aspectNum, c.num);
        EXPECT_EQ(context.aspectDen, c.den);
    }
}

TEST_F(VideoDecoderTest, PreviewsComeOutAsRPrvBesideTheMainStream)
{
    TClip clip;
    MAKE_CLIP("preview", "libx264", 160, 96, 12, clip);
    QStringList expected;
    ASSERT_TRUE(ffmpegFrameMd5(clip, expected).isEmpty());
    make(clip.format);
    // The key frame as a preview between the frames of the main stream: neither disturbs the other.
    for (int i = 0; i < clip.frames.size(); ++i) {
        // The frame type is left at the default of codedVideo here, since this test checks only
        // kind, time and pixels.
        feed(codedVideo(clip.frames[i], 1000 + 40 * uint64_t(i), mk::kCodedVideo));
        // True for i = 2, 6 and 10, so three previews go in, stamped 77002, 77006 and 77010. Each
        // repeats frame 0, which decodes without any earlier frame. If both streams shared one
        // decoding state, this key frame would replace the reference pictures and the main frames
        // after it would come out wrong.
        if (i % 4 == 2)
            feed(codedVideo(clip.frames[0], 77000 + uint64_t(i), mk::kCodedPreview));
    }
    const auto got = pictures();
    int main = 0;
    int previews = 0;
    for (const TPicture& p : got) {
        if (p.kind == mk::kRawPreview) {
            EXPECT_EQ(p.md5(), expected[0]);
            // The n-th preview was fed at i = 4 * n + 2, so the second one (n = 1) carries 77006.
            // This also shows that previews keep their order among themselves.
            EXPECT_EQ(p.head.time, 77000 + uint64_t(4 * previews + 2)) << "the preview's own time";
            ++previews;
        } else {
            ASSERT_EQ(p.kind, mk::kRawVideo);
            EXPECT_EQ(p.md5(), expected[main]) << "main picture " << main;
            ++main;
        }
    }
    EXPECT_EQ(main, 12);
    EXPECT_EQ(previews, 3);
}

// Seven blocks go in and two come out, in the order they were fed. Everything else has to vanish
// without a trace in the sink, which is why the exact count is asserted before the two arrivals
// are looked at.
TEST_F(VideoDecoderTest, OnlyDecoderTagsAndReadyNotificationsPass)
{
    make(mk::kFormatMjpeg);
    TStreamTag tag;
    tag.subKind = mk::kTagStart;
    tag.time = 42;
    // The same record goes in twice under two block types. Only the decoder tag arrives, so it is
    // the type of the block that decides and not the content of the tag.
    feed(cStreamTagBlock(&tag));
    feed(cDecoderTagBlock(&tag));
    TReadyNotification ready;
    ready.subKind = mk::kDecoderReady;
    feed(cNotifyBlock<TReadyNotification>(&ready));
    // Keeps its default subKind. The block type equals that of the notification before it, so here
    // the subKind alone makes the difference.
    TReadyNotification plainReady;
    feed(cNotifyBlock<TReadyNotification>(&plainReady));
    feed(cStructBlock<TVideoData, FOURCC("XXXX")>());
    feed(cVideoFrameBlock()); // no frame bytes
    mDecoder->enqueueControl(cPlayCmd());
    const auto arrivals = settle();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].type, mk::kDecoderTag);
    EXPECT_EQ(arrivals[1].kind, CProbeBrick::Kind::Notify);
    EXPECT_EQ(cNotifyBlock<TReadyNotification>(arrivals[1].block).GetRecord()->subKind, mk::kDecoderReady);
}

// Records where its decoding runs and can replace FFmpeg with a script of consumed byte counts
// (never a picture).
class cScriptedDecoder : public CVidDecoder
{
public:
    // Return values for successive calls. Left empty, the real decoder runs. It is a plain vector
    // read on the worker thread, so it has to be filled before the first frame is fed.
    std::vector<int> script;
    // Written on the worker thread without a lock; read it only after settle, when that thread has
    // finished the frames.
    std::vector<int> lengths;
    // Atomic because the worker thread clears it while the test thread reads it. It is never set
    // back to true, so one call on a wrong thread is enough to fail the test.
    std::atomic<bool> onOwnThread{true};

    int Decompress(CVidDecoder_context& context, const uint8_t* bytes, int length) override
    {
        // The brick is itself the QThread object that runs it, so comparing the two pointers tells
        // whether the call came from its own thread.
        if (QThread::currentThread() != static_cast<QThread*>(this))
            onOwnThread = false;
        if (script.empty())
            return CVidDecoder::Decompress(context, bytes, length);
        lengths.push_back(length);
        context.decoded = false;
        // Once the script has run out its last value repeats. With {3, 20} the first call returns
        // 3 and the second and later ones 20. The length was pushed just above, so the index is
        // never below 0.
        return script[std::min(lengths.size(), script.size()) - 1];
    }
};

TEST_F(VideoDecoderTest, DecodesOnItsOwnLowerPriorityThread)
{
    TClip clip;
    MAKE_CLIP("thread", "mjpeg", 64, 48, 4, clip);
    auto* d = make<cScriptedDecoder>(clip.format);
    EXPECT_TRUE(d->isRunning());
    EXPECT_EQ(d->priority(), QThread::LowestPriority) << "two below the normal priority it inherits";
    // The brick inherits a receiver through two bases. Both have to be the same object, otherwise
    // blocks could be queued at one while the thread serves the other.
    EXPECT_EQ(d->CBrick::GetReceiver(), d->cWorkerThread::GetReceiver());
    feedClip(clip);
    EXPECT_EQ(pictures().size(), 4u);
    EXPECT_TRUE(d->onOwnThread);
}

// Each returned count is taken off what is left of the frame. With {3, 4, 3} the calls see 10,
// then 10 - 3 = 7, then 7 - 4 = 3, and nothing remains. With {3, 20} the second count exceeds the
// 7 bytes left, and the loop has to end instead of going on with a negative length.
TEST_F(VideoDecoderTest, DecodingLoopStopsOnOneByteZeroOrTheEnd)
{
    struct TCase
    {
        std::vector<int> script;
        std::vector<int> lengths; // the lengths Decompress was called with, for a 10-byte frame
    };
    const std::vector<TCase> cases{
        {{1, 9}, {10}},          // one byte without a picture ends the loop
        {{0, 10}, {10}},         // nothing consumed
        {{-1, 10}, {10}},        // an error
        {{3, 4, 3}, {10, 7, 3}}, // on to the end
        {{3, 20}, {10, 7}},      // more than was left
    };
    for (const TCase& c : cases) {
        auto* d = make<cScriptedDecoder>(mk::kFormatMjpeg);
        d->script = c.script;
        feed(codedVideo(QByteArray(10, 'x'), 5, mk::kCodedVideo));
        // Has to run before lengths is compared: settle waits for the worker thread that fills it.
        EXPECT_TRUE(settle().empty()) << "no picture, nothing sent";
        EXPECT_EQ(d->lengths, c.lengths);
        drop();
    }
}

// JPEG frames do not refer to each other, so frames of four clips can be mixed into one stream and
// each still has to match the MD5 ffmpeg gave for its own clip.
TEST_F(VideoDecoderTest, SizeAndPixelFormatMayChangeWithinAStream)
{
    struct TPart
    {
        const char* name;
        int width;
        int height;
        QStringList extra;
    };
    const TPart parts[] = {{"fmt420", 96, 64, {}},
                           {"fmt422", 96, 64, {"-pix_fmt", "yuvj422p"}},
                           {"small", 48, 32, {}},
                           {"fmt444", 96, 64, {"-pix_fmt", "yuvj444p"}}};
    std::vector<TClip> clips;
    std::vector<QStringList> md5s;
    for (const TPart& part : parts) {
        TClip clip;
        MAKE_CLIP(part.name, "mjpeg", part.width, part.height, 2, clip, part.extra);
        QStringList m;
        ASSERT_TRUE(ffmpegFrameMd5(clip, m).isEmpty());
        clips.push_back(clip);
        md5s.push_back(m);
    }
    make(mk::kFormatMjpeg);
    // The clips are the inner loop, so each frame is followed by one of another part and a change
    // happens at every step, also back to a layout used before. Feeding clip after clip would
    // change only three times.
    for (int frame = 0; frame < 2; ++frame)
        for (const TClip& clip : clips)
            feed(codedVideo(clip.frames[frame], 100, mk::kCodedVideo));
    const auto got = pictures();
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < got.size(); ++i) {
        // Undoes the feeding order: picture 6 is part 6 % 4 = 2 (small), frame 6 / 4 = 1.
        const size_t part = i % 4;
        EXPECT_EQ(got[i].md5(), md5s[part][int(i / 4)]) << parts[part].name << " frame " << i / 4;
        EXPECT_EQ(got[i].head.width, uint32_t(parts[part].width));
        EXPECT_EQ(got[i].pixels.size(), parts[part].width * parts[part].height * 4);
    }
}

// The first block holds no JPEG at all, the second only the first 40 bytes of one. Neither may
// stop the worker thread or spoil the good frames behind them.
TEST_F(VideoDecoderTest, BrokenFramesAreDroppedAndDecodingGoesOn)
{
    TClip clip;
    MAKE_CLIP("broken", "mjpeg", 64, 48, 3, clip);
    make(clip.format);
    feed(codedVideo(QByteArray(300, '\xAB'), 1, mk::kCodedVideo));
    feed(codedVideo(clip.frames[0].left(40), 2, mk::kCodedVideo));
    feedClip(clip);
    const auto got = pictures();
    // At least three, since a decoder may still make a picture of the cut frame. For the same
    // reason only the last picture is compared, counted from the back.
    ASSERT_GE(got.size(), 3u);
    QStringList expected;
    ASSERT_TRUE(ffmpegFrameMd5(clip, expected).isEmpty());
    EXPECT_EQ(got.back().md5(), expected.back());
}

TEST_F(VideoDecoderTest, InputBufferIsReusedFromFrameToFrame)
{
    // H.264 lets go of a frame's bytes at once; MJPEG keeps them until the next frame.
    for (const char* encoder : {"libx264", "mjpeg"}) {
        TClip clip;
        MAKE_CLIP(QString("reuse_%1").arg(encoder), encoder, 128, 96, 12, clip);
        make(clip.format);
        feedClip(clip);
        ASSERT_EQ(pictures().size(), 12u);
        int largest = 0;
        for (const QByteArray& f : clip.frames)
            largest = std::max(largest, int(f.size()));
        // FFmpeg may read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the end of its input, so
        // the buffer needs that much room after the largest frame as well.
        EXPECT_GE(mDecoder->InputCapacity(), size_t(largest) + AV_INPUT_BUFFER_PADDING_SIZE);
        const int allocations = mDecoder->InputAllocations();
        EXPECT_LE(allocations, 12) << encoder;
        feedClip(clip, mk::kCodedVideo, 9000);
        feedClip(clip, mk::kCodedVideo, 19000);
        // The sink keeps what it received earlier: 12 pictures from the first round and 24 from
        // the two later ones.
        EXPECT_EQ(pictures().size(), 36u);
        EXPECT_EQ(mDecoder->InputAllocations(), allocations)
            << encoder << ": grown while the frames grew, then reused";
        drop();
    }
}

// Records where the bytes it is given to decode lie and whether the decoder's padding follows them.
class cInputWatcher : public CVidDecoder
{
public:
    struct TCall
    {
        // Kept for comparing addresses only. The brick's own buffer may have been refilled or
        // freed by the time the test looks.
        const uint8_t* bytes;
        int length;
        bool zeroPadding;
    };
    std::vector<TCall> calls;

    int Decompress(CVidDecoder_context& context, const uint8_t* bytes, int length) override
    {
        // Reads past the given length on purpose. This relies on the caller having put the padding
        // there, which is the very rule being checked.
        const uint8_t* end = bytes + length;
        calls.push_back({bytes, length, std::all_of(end, end + AV_INPUT_BUFFER_PADDING_SIZE,
                                                    [](uint8_t b) { return b == 0; })});
        return CVidDecoder::Decompress(context, bytes, length);
    }
};

// A frame that ends in the padding (as the stream brick makes it) is decoded where it lies, one
// without is copied into the brick's own buffer; either way zero padding follows the bytes, and
// once the brick is gone no block is held any more (FFmpeg let go of every block lent to it).
TEST_F(VideoDecoderTest, PaddedFramesAreDecodedWhereTheyLie)
{
    for (const bool padded : {true, false}) {
        // MJPEG holds on to a frame's bytes until the next frame, H.264 lets go at once.
        for (const char* encoder : {"mjpeg", "libx264"}) {
            SCOPED_TRACE(std::string(encoder) + (padded ? " padded" : " unpadded"));
            TClip clip;
            MAKE_CLIP(QString("inplace_%1").arg(encoder), encoder, 64, 48, 6, clip);
            auto* d = make<cInputWatcher>(clip.format);
            // Holds a reference to each block, which keeps its payload at the same address for the
            // comparison below and lets the reference counts be read at the end.
            std::vector<cMemBlock> sent;
            for (int i = 0; i < clip.frames.size(); ++i) {
                sent.push_back(codedVideo(clip.frames[i], 100 + uint64_t(i), mk::kCodedVideo, 0, padded));
                feed(sent.back());
            }
            ASSERT_EQ(pictures().size(), sent.size());
            // One frame may take more than one call, as the decoding loop goes on while bytes are
            // left, so calls can outnumber the frames.
            ASSERT_GE(d->calls.size(), sent.size());
            for (const cInputWatcher::TCall& call : d->calls) {
                EXPECT_TRUE(call.zeroPadding);
                // The coded bytes follow the TVideoData head in the payload. A call counts as in
                // place if its whole range lies between the end of that head and the end of one of
                // the sent blocks.
                const bool inBlock = std::any_of(sent.begin(), sent.end(), [&](const cMemBlock& b) {
                    const auto* payload = static_cast<const uint8_t*>(b.GetData());
                    return call.bytes >= payload + sizeof(TVideoData) &&
                           call.bytes + call.length <= payload + b.GetSize();
                });
                EXPECT_EQ(inBlock, padded);
            }
            // Must come before the counts are read: the decoder may still hold the last frame's
            // block until it is destroyed. Afterwards the entry in sent is the one reference left.
            drop();
            for (const cMemBlock& b : sent)
                EXPECT_EQ(b.GetNode()->mRefs.load(), 1);
        }
    }
}

// Format, input kind and output kind all have to fit. Changing just one of them, as the last three
// cases do, has to give null.
TEST(VidDecoderPlugin, LoaderMakesItForItsThreeFormatsOnly)
{
    CBrickLoader::SetPluginFolder(ovtest::brickDir());
    struct TCase
    {
        uint32_t format;
        uint32_t kind;
        uint32_t outKind;
        bool made;
    };
    for (const TCase& c : {TCase{mk::kFormatH264, mk::kCodedVideo, mk::kRawVideo, true},
                           TCase{mk::kFormatMjpeg, mk::kCodedVideo, mk::kRawVideo, true},
                           TCase{mk::kFormatMpeg4, mk::kCodedVideo, mk::kRawVideo, true},
                           TCase{FOURCC("h264"), mk::kCodedVideo, mk::kRawVideo, false},
                           TCase{mk::kFormatH264, mk::kCodedPreview, mk::kRawVideo, false},
                           TCase{mk::kFormatH264, mk::kCodedVideo, mk::kRawPreview, false}}) {
        TBrickConfig config = videoConfig(c.format);
        config.inKind = c.kind;
        config.outKind = c.outKind;
        CBrick* brick = CBrickLoader::CreateBrick(0, config);
        ASSERT_EQ(brick != nullptr, c.made) << std::hex << c.format;
        if (!brick)
            continue;
        EXPECT_TRUE(brick->IsKnownInput({c.format, mk::kCodedVideo}));
        // Previews are not announced as an input, although the brick decodes them when they arrive
        // in its data queue beside the main stream.
        EXPECT_FALSE(brick->IsKnownInput({c.format, mk::kCodedPreview}));
        EXPECT_FALSE(brick->IsKnownInput({mk::kFormatIma, mk::kCodedVideo}));
        destroyBrick(brick);
    }
}

} // namespace
