// The hardware-decoding layer: the accelerator branches of the video decoder brick driven by a
// mock accelerator (descriptor pictures, device lock, validity and the reopening rule,
// generations, the probe at creation, previews in software), and the DXVA2 stand-in of this
// platform, whose openings fail so that decoding stays in software.
#include "platform/dxva/dxenginectx.h"
#include "platform/dxva/dxva.h"
#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/blocks.h"
#include "tests/bricks/decoders/videofixture.h"

#include <QRecursiveMutex>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {


// What every mock accelerator of a test did, and how the next ones behave.
struct TMockBook
{
    std::atomic<int> made{0}, opened{0}, openedOk{0}, closed{0}, deleted{0}, locks{0}, unlocks{0},
        described{0}, fills{0}, reopens{0};
    std::vector<int> accepted; // formats an opening selects, first found first
    std::atomic<bool> valid{true};
    std::atomic<bool> reopenSucceeds{true};
    std::atomic<int64_t> clock{0};
};
// Points at the running test's book. The mock's constructor and destructor write through it, so it
// must be set for as long as any mock lives.
TMockBook* gBook = nullptr;

// Stands in for a hardware accelerator while the pictures are really decoded in software: it
// selects an ordinary format from gBook->accepted and hands out descriptors instead of pixels. It
// finds the device lock through the engine record in the context, and counts each call in gBook.
class cMockAccel : public CVidDecoder_hwaccel
{
public:
    cMockAccel() { ++gBook->made; }
    ~cMockAccel() override { ++gBook->deleted; }

    // A first opening that succeeds returns with the device lock still held, and the caller has to
    // release it. A successful reopening and the failures return with it free.
    bool open(CVidDecoder_context& context) override
    {
        ++gBook->opened;
        mContext = &context;
        const dxengine_ctx* engine = DxEngineCtxOf(context.AccelerationVariant());
        if (!engine)
            return false;
        mLock = engine->lock;
        lock(true);
        // The context already owns this object when isValid() calls open() again; during a first
        // opening it does not yet.
        const bool reopening = context.accelerator.get() == this;
        context.selectedFormat = -1;
        // The order of gBook->accepted decides, not the order in which the context offers its
        // formats.
        for (int f : gBook->accepted)
            if (std::find(context.formats.begin(), context.formats.end(), f) != context.formats.end()) {
                context.selectedFormat = f;
                break;
            }
        // Giving up clears the generation too, so descriptors from an earlier opening stop being
        // current.
        if (context.selectedFormat < 0 || (reopening && !gBook->reopenSucceeds)) {
            lock(false);
            mOpen = false;
            ClearGeneration();
            return false;
        }
        ++gBook->openedOk;
        mOpen = true;
        NewGeneration();
        if (reopening)
            lock(false);
        return true;
    }
    void close() override
    {
        ++gBook->closed;
        mOpen = false;
        ClearGeneration();
    }
    // Writes a small record into the output instead of picture data: the Fill callback, the
    // context and the address of the frame's first plane.
    void describe(const AVFrame& frame, std::span<uint8_t> out) override
    {
        ++gBook->described;
        WriteDescriptor(&cMockAccel::Fill, mContext, frame.data[0], out);
    }
    // An accelerator that is closed or marked invalid tries to recover here, but only when
    // TakeReopenTurn grants a turn. The result is then that of open(), so a successful reopening
    // counts as valid even while gBook->valid is still false.
    bool isValid() override
    {
        if (mOpen && gBook->valid)
            return true;
        if (!TakeReopenTurn(gBook->clock))
            return false;
        ++gBook->reopens;
        close();
        return open(*mContext);
    }
    // Does nothing until open() has found an engine record, so the lock and unlock counts cover
    // real operations on the mutex only.
    void lock(bool on) override
    {
        if (!mLock)
            return;
        if (on) {
            ++gBook->locks;
            mLock->lock();
        } else {
            ++gBook->unlocks;
            mLock->unlock();
        }
    }

private:
    // A stale descriptor is ignored without any error, which lets a test tell current from
    // outdated ones by whether fills goes up.
    static void Fill(const TDecodedSurface* d, void*)
    {
        if (IsCurrent(*d))
            ++gBook->fills;
    }

    // Kept from open() because isValid() has to reopen on the same context without being given it.
    CVidDecoder_context* mContext = nullptr;
    QRecursiveMutex* mLock = nullptr;
    bool mOpen = false;
};

class HwAccelTest : public VideoDecoderTest
{
protected:
    void SetUp() override
    {
        // The factory list is static and shared by all decoders, so it is saved here and put back
        // in TearDown; otherwise the mock would leak into later tests.
        mSaved = CVidDecoder::mAccels;
        gBook = &mBook;
        mEngine.dev = &mDevice;
        mEngine.lock = &mDeviceLock;
        RegisterDxEngineCtx();
        SHWAccelerationContext record;
        // The record is copied into the variant, but its pointers still lead to this fixture's
        // device and lock, which must outlive the decoder.
        record.context = QVariant::fromValue(mEngine);
        mAccel = cAccelCmd(&record);
    }
    void TearDown() override
    {
        // drop() comes before gBook is cleared, since mocks destroyed after that would write
        // through a null pointer.
        drop();
        CVidDecoder::mAccels = mSaved;
        gBook = nullptr;
    }
    void useMock()
    {
        CVidDecoder::mAccels = {[] { return std::make_unique<cMockAccel>(); }};
    }

    // The device lock is free for the drawing side, and every lock was matched by an unlock.
    void expectLockFree()
    {
        // The mutex is recursive, so tryLock() would succeed even if this same thread still held
        // it. Comparing the counts catches that case; tryLock() catches a lock held by another
        // thread.
        EXPECT_TRUE(mDeviceLock.tryLock());
        mDeviceLock.unlock();
        EXPECT_EQ(mBook.locks.load(), mBook.unlocks.load());
    }

    static TDecodedSurface descriptorOf(const TPicture& p)
    {
        TDecodedSurface d;
        EXPECT_EQ(p.pixels.size(), qsizetype(sizeof d));
        // Copied out rather than cast, because the pixel bytes need not be aligned for the struct.
        // The size check above does not stop the test, so the copy is limited to the smaller of
        // the two sizes.
        std::memcpy(&d, p.pixels.constData(), std::min(size_t(p.pixels.size()), sizeof d));
        return d;
    }

    std::vector<CVidDecoder::AccelFactory> mSaved;
    TMockBook mBook;
    // Only the address matters: it plays the device pointer in the engine record.
    int mDevice = 0;
    QRecursiveMutex mDeviceLock;
    dxengine_ctx mEngine;
    cMemBlock mAccel;
};

TEST_F(HwAccelTest, AcceleratedPicturesCarryADescriptorOfTheCurrentOpening)
{
    useMock();
    mBook.accepted = {AV_PIX_FMT_YUV420P};
    TClip clip;
    MAKE_CLIP("accel", "libx264", 96, 64, 6, clip);
    make(clip.format, &mAccel);
    feedClip(clip);
    const auto got = pictures();
    ASSERT_EQ(got.size(), 6u);
    CVidDecoder_hwaccel* accelerator = mDecoder->Main().accelerator.get();
    ASSERT_NE(accelerator, nullptr);
    for (const TPicture& p : got) {
        EXPECT_EQ(p.kind, mk::kRawVideo);
        // The header keeps describing a 96x64 picture of 4 bytes per pixel, although the data
        // behind it is just a descriptor.
        EXPECT_EQ(p.head.width, 96u);
        EXPECT_EQ(p.head.height, 64u);
        EXPECT_EQ(p.head.bytesPerPixel, 4u);
        const TDecodedSurface d = descriptorOf(p);
        EXPECT_EQ(d.context, &mDecoder->Main());
        EXPECT_EQ(d.generation, accelerator->Generation());
        EXPECT_NE(d.surface, nullptr);
        // Runs the mock's Fill, which counts only if the generation is current; six fills for six
        // pictures show that none had gone stale.
        d.callback(&d, nullptr);
    }
    EXPECT_EQ(mBook.fills.load(), 6);
    EXPECT_EQ(mBook.described.load(), 6);
    expectLockFree();
}

TEST_F(HwAccelTest, InvalidAcceleratorDecodesNothingAndReopensAtMostOncePerSecond)
{
    useMock();
    mBook.accepted = {AV_PIX_FMT_YUV420P};
    TClip clip;
    MAKE_CLIP("valid", "libx264", 64, 48, 8, clip, {"-g", "1"});
    make(clip.format, &mAccel);
    feed(codedVideo(clip.frames[0], 1, mk::kCodedVideo));
    auto got = pictures();
    ASSERT_EQ(got.size(), 1u);
    // Kept to be compared, after the reopening, with a descriptor of the new generation.
    const TDecodedSurface before = descriptorOf(got[0]);

    mBook.valid = false;
    mBook.reopenSucceeds = false;
    struct TStep
    {
        int64_t clock;
        bool reopenSucceeds;
        size_t pictures; // all pictures so far
        int reopens;     // all reopenings so far
    };
    // The attempt at 0 fails and starts the wait, so 500 and 1000 are refused. At 1001 the second
    // attempt fails as well. At 1500 a reopening would succeed, but only 499 ms have passed and
    // none is tried. At 2002, 1001 ms after the last attempt, it succeeds and the second picture
    // appears.
    const TStep steps[] = {{0, false, 1, 1},    {500, false, 1, 1}, {1000, false, 1, 1},
                           {1001, false, 1, 2}, {1500, true, 1, 2}, {2002, true, 2, 3}};
    // Frame 0 went in before the accelerator was made invalid; the six steps use frames 1 to 6 of
    // the 8.
    int frame = 1;
    for (const TStep& s : steps) {
        mBook.clock = s.clock;
        mBook.reopenSucceeds = s.reopenSucceeds;
        feed(codedVideo(clip.frames[frame], uint64_t(frame), mk::kCodedVideo));
        ++frame;
        got = pictures();
        EXPECT_EQ(got.size(), s.pictures) << "at " << s.clock;
        EXPECT_EQ(mBook.reopens.load(), s.reopens) << "at " << s.clock;
    }
    // The reopening made a new generation: the old descriptor does nothing any more.
    const TDecodedSurface after = descriptorOf(got.back());
    EXPECT_NE(after.generation, before.generation);
    // The count so far is taken as a base, so that the old descriptor must leave it unchanged and
    // the new one must raise it by exactly one.
    const int fills = mBook.fills;
    before.callback(&before, nullptr);
    EXPECT_EQ(mBook.fills.load(), fills);
    after.callback(&after, nullptr);
    EXPECT_EQ(mBook.fills.load(), fills + 1);
    expectLockFree();
}

TEST_F(HwAccelTest, PreviewsStayInSoftware)
{
    useMock();
    mBook.accepted = {AV_PIX_FMT_YUV420P};
    TClip clip;
    MAKE_CLIP("accelpreview", "libx264", 64, 48, 3, clip);
    QStringList expected;
    ASSERT_TRUE(ffmpegFrameMd5(clip, expected).isEmpty());
    make(clip.format, &mAccel);
    feed(codedVideo(clip.frames[0], 1, mk::kCodedVideo));
    // The same coded frame goes in again as a preview, so its picture can be compared with the
    // first hash from ffmpeg.
    feed(codedVideo(clip.frames[0], 2, mk::kCodedPreview));
    const auto got = pictures();
    ASSERT_EQ(got.size(), 2u);
    // The main picture is only as large as a descriptor, which shows that the mock was in use
    // while the preview was decoded in software.
    EXPECT_EQ(got[0].pixels.size(), qsizetype(sizeof(TDecodedSurface)));
    EXPECT_EQ(got[1].kind, mk::kRawPreview);
    EXPECT_EQ(got[1].md5(), expected[0]);
    EXPECT_EQ(mDecoder->Preview().accelerator, nullptr);
    expectLockFree();
}

TEST_F(HwAccelTest, ProbeAtCreationOpensClosesAndDeletesItsAccelerators)
{
    const AVCodec* h264 = avcodec_find_decoder_by_name("h264");
    ASSERT_NE(h264, nullptr);
    // The probe needs a format that FFmpeg itself lists as a hardware format for H.264; with a
    // build that lists none there is nothing to probe, and the test is skipped.
    const AVCodecHWConfig* config = avcodec_get_hw_config(h264, 0);
    if (!config)
        GTEST_SKIP() << "this FFmpeg offers no hardware format for H.264";
    useMock();
    mBook.accepted = {config->pix_fmt};
    make(mk::kFormatH264, &mAccel);
    EXPECT_GE(mBook.openedOk.load(), 1);
    // Equal counts mean that each mock made during creation is gone again, even those whose
    // opening succeeded.
    EXPECT_EQ(mBook.deleted.load(), mBook.made.load()) << "probe accelerators are not kept";
    EXPECT_GE(mBook.closed.load(), 1);
    EXPECT_EQ(mDecoder->Main().accelerator, nullptr);
    EXPECT_STREQ(mDecoder->Main().codec->name, "h264");
    expectLockFree();

    // While decoding, nothing accepts the offered formats: pictures come in software.
    mBook.accepted.clear();
    TClip clip;
    MAKE_CLIP("probe", "libx264", 64, 48, 3, clip);
    feedClip(clip);
    const auto got = pictures();
    ASSERT_EQ(got.size(), 3u);
    // Full BGRA pixels, 64 * 48 * 4 = 12288 bytes, rather than a descriptor.
    EXPECT_EQ(got[0].pixels.size(), 64 * 48 * 4);
    expectLockFree();
}

TEST_F(HwAccelTest, DxvaIsNotAvailableSoDecodingStaysInSoftware)
{
    // The mock is not installed in this test, so the decoder works with the factories registered
    // by default. The capture is cleared so that the last check counts only lines logged from here
    // on.
    cDebugLog::ClearCapture();
    TClip clip;
    MAKE_CLIP("dxva", "libx264", 64, 48, 4, clip);
    QStringList expected;
    ASSERT_TRUE(ffmpegFrameMd5(clip, expected).isEmpty());
    make(clip.format, &mAccel);
    feedClip(clip);
    const auto got = pictures();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].md5(), expected[int(i)]);
    EXPECT_EQ(mDecoder->Main().accelerator, nullptr);
    EXPECT_TRUE(mDeviceLock.tryLock());
    mDeviceLock.unlock();
    // Once per process, whichever test asked first.
    EXPECT_LE(cDebugLog::Captured().filter("DXVA2 is not available").size(), 1);
}

TEST_F(HwAccelTest, DxvaOpeningReadsTheRecordAndFailsWithTheLockFree)
{
    CVidDecoder_context context;
    context.acceleration = cAccelCmd(mAccel).GetRecord()->context;
    // The hardware format is offered first, so the failure below does not come from a missing
    // format.
    context.formats = {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_YUV420P};
    CVidDecoder_DXVA dxva;
    EXPECT_FALSE(dxva.open(context));
    // The engine record was read before the opening failed, as the device and lock pointers have
    // arrived.
    EXPECT_EQ(dxva.EngineContext().dev, &mDevice);
    EXPECT_EQ(dxva.EngineContext().lock, &mDeviceLock);
    EXPECT_EQ(context.selectedFormat, -1);
    EXPECT_EQ(dxva.Generation(), 0u);
    EXPECT_TRUE(mDeviceLock.tryLock());
    mDeviceLock.unlock();

    // Without the engine's record there is nothing to open on.
    CVidDecoder_context plain;
    SHWAccelerationContext other;
    // A variant holding a plain int is not an engine record, so the opening stops before it has
    // any device.
    other.context = QVariant(42);
    plain.acceleration = other.context;
    CVidDecoder_DXVA none;
    EXPECT_FALSE(none.open(plain));
    EXPECT_EQ(none.EngineContext().dev, nullptr);

    // A descriptor of a closed accelerator does nothing.
    TDecodedSurface d;
    // The context exists but owns no accelerator, so there is no generation that the 5 could
    // match.
    d.context = &context;
    d.generation = 5;
    EXPECT_FALSE(CVidDecoder_hwaccel::IsCurrent(d));
}

TEST_F(HwAccelTest, ConfigurationWithoutAccelerationBlockDecodesInSoftware)
{
    useMock();
    mBook.accepted = {AV_PIX_FMT_YUV420P};
    TClip clip;
    MAKE_CLIP("noaccel", "libx264", 64, 48, 2, clip);
    make(clip.format); // no "HWac" pointer: the brick makes an empty one of its own
    feedClip(clip);
    const auto got = pictures();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pixels.size(), 64 * 48 * 4);
    // The mock is registered and would accept the format, so the zero comes from the missing
    // configuration alone.
    EXPECT_EQ(mBook.made.load(), 0) << "software decoding tries no accelerator";
    EXPECT_EQ(mDecoder->AccelContext().GetType(), mk::kHWAcceleration);
}

TEST(HwAccelParts, ReopenTurnsComeAtMostEvery1001Ms)
{
    CVidDecoder_DXVA a;
    struct TTurn
    {
        int64_t now;
        bool taken;
    };
    // The wait is measured from the last turn taken, and refused requests do not extend it. After
    // the turn at 0, 1000 is too early and 1001 is granted; 2001 is then just 1000 ms later and
    // refused, while 2002 is granted.
    for (const TTurn& t : {TTurn{0, true}, TTurn{1, false}, TTurn{1000, false}, TTurn{1001, true},
                           TTurn{2001, false}, TTurn{2002, true}, TTurn{100000, true}})
        EXPECT_EQ(a.TakeReopenTurn(t.now), t.taken) << t.now;
}

TEST(HwAccelParts, EngineRecordTravelsAsANamedMetaType)
{
    const int id = RegisterDxEngineCtx();
    // Registering again must return the same id, since each fixture's SetUp repeats the call
    // within one process.
    EXPECT_EQ(RegisterDxEngineCtx(), id);
    EXPECT_EQ(QMetaType::fromName("dxengine_ctx").id(), id);
    QRecursiveMutex lock;
    int device = 0;
    dxengine_ctx ctx;
    ctx.dev = &device;
    ctx.lock = &lock;
    ctx.params.backBufferWidth = 1920;
    const QVariant v = QVariant::fromValue(ctx);
    const dxengine_ctx* back = DxEngineCtxOf(v);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dev, &device);
    EXPECT_EQ(back->lock, &lock);
    EXPECT_EQ(back->params.backBufferWidth, 1920u);
    // An empty variant and one of another type both give null, so callers can test the pointer
    // instead of checking the type first.
    EXPECT_EQ(DxEngineCtxOf(QVariant()), nullptr);
    EXPECT_EQ(DxEngineCtxOf(QVariant(7)), nullptr);
}

} // namespace
