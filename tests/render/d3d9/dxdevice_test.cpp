// The Direct3D engine's device: the context it hands over, what happens without a device, resets
// on a new screen size, and a lost device reset no more often than every two seconds.
#include "tests/render/d3d9/dxfixture.h"

#include "render/image/hardwareframe.h"

#include <QMetaType>
#include <QRecursiveMutex>

namespace {

TEST_F(DXEngineTest, InitHandsOverTheDeviceAndItsRecursiveLock)
{
    ASSERT_TRUE(init());
    ASSERT_EQ(contexts.size(), 1);
    const QVariant& v = contexts.first();
    EXPECT_STREQ(v.metaType().name(), "dxengine_ctx");
    EXPECT_EQ(QMetaType::fromName("dxengine_ctx").id(), v.metaType().id());
    const dxengine_ctx* ctx = DxEngineCtxOf(v);
    ASSERT_TRUE(ctx);
    EXPECT_TRUE(ctx->d3d);
    EXPECT_TRUE(ctx->dev);
    EXPECT_EQ(ctx->params.backBufferWidth, 64u);
    EXPECT_EQ(ctx->params.backBufferHeight, 48u);
    EXPECT_EQ(ctx->params.swapEffect, uint32_t(D3DSWAPEFFECT_FLIP));
    EXPECT_EQ(ctx->params.windowed, 1);
    // Pointer-sized all through: the record holds whole 64-bit addresses.
    static_assert(sizeof(dxengine_ctx) == sizeof(TD3DPresentParameters) + 3 * sizeof(void*));
    ASSERT_TRUE(ctx->lock);
    ASSERT_TRUE(ctx->lock->tryLock());
    EXPECT_TRUE(ctx->lock->tryLock()); // recursive: the decoder may take it inside a frame
    ctx->lock->unlock();
    ctx->lock->unlock();
}

TEST_F(DXEngineTest, WithoutADeviceInitFailsAndFramesAreNeverRendered)
{
    struct Case
    {
        const char* what;
        std::function<void()> fault;
    } cases[] = {
        {"no Direct3D", [] { d3d9test::faults().direct3DCreate = true; }},
        {"no device", [] { d3d9test::faults().createDevice = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d3d9test::clearFaults();
        c.fault();
        EXPECT_FALSE(engine->init(&host));
        EXPECT_TRUE(contexts.isEmpty());
        EXPECT_TRUE(engine->isActive());
        EXPECT_TRUE(frame([&] { screen.fillRect(QRect(0, 0, 10, 10), Qt::red); }));
        EXPECT_TRUE(engine->batches().empty());
    }
}

TEST_F(DXEngineTest, TheScreenResetsTheDeviceOnlyForANewSize)
{
    ASSERT_TRUE(init());
    struct Step
    {
        QSize size;
        int resets;
    } steps[] = {{{64, 48}, 0}, {{80, 60}, 1}, {{80, 60}, 1}, {{64, 48}, 2}};
    for (const Step& s : steps) {
        screen.resize(s.size);
        ASSERT_TRUE(frame([&] { screen.fillRect(QRect(QPoint(0, 0), s.size), Qt::green); }));
        EXPECT_EQ(engine->resetCount(), s.resets) << s.size.width();
        EXPECT_EQ(front().size(), s.size);
    }
}

TEST_F(DXEngineTest, ALostDeviceIsResetNoSoonerThanTwoSecondsAfterAFailedTry)
{
    ASSERT_TRUE(init());
    auto fill = [&] { screen.fillRect(QRect(0, 0, 8, 8), Qt::red); };
    ASSERT_TRUE(frame(fill));
    ASSERT_EQ(d3d9test::presentCount(device), 1);
    d3d9test::setCooperativeLevel(device, D3DERR_DEVICENOTRESET);
    d3d9test::faults().reset = 2;
    struct Step
    {
        int64_t at;
        int resetFaultsLeft; // a try takes one
        int presents;
    } steps[] = {
        {100000, 1, 1}, // tried at once, failed: skipped
        {101000, 1, 1}, // too soon
        {102000, 1, 1}, // exactly two seconds is still too soon
        {102001, 0, 1}, // tried again, failed again
        {104001, 0, 1},
        {104002, 0, 2}, // reset and drawn
        {104003, 0, 3},
    };
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_TRUE(frame(fill)) << s.at; // a skipped frame still ends its update
        EXPECT_EQ(d3d9test::faults().reset, s.resetFaultsLeft) << s.at;
        EXPECT_EQ(d3d9test::presentCount(device), s.presents) << s.at;
    }
    EXPECT_EQ(engine->resetCount(), 1);
    EXPECT_EQ(front().pixel(4, 4), QColor(Qt::red).rgb());
}

TEST_F(DXEngineTest, ADeviceThatCannotBeResetYetSkipsFramesButKeepsRecording)
{
    ASSERT_TRUE(init());
    d3d9test::setCooperativeLevel(device, D3DERR_DEVICELOST);
    d3d9test::faults().reset = 1;
    EXPECT_TRUE(frame([&] {
        EXPECT_TRUE(engine->isActive());
        screen.fillRect(QRect(0, 0, 8, 8), Qt::red);
        EXPECT_EQ(engine->commandsOf(&screen).size(), 1u);
    }));
    EXPECT_EQ(d3d9test::faults().reset, 1); // never tried
    EXPECT_EQ(d3d9test::presentCount(device), 0);
}

TEST_F(DXEngineTest, AResetReleasesFrameTexturesFirstAndRebuildsEveryTexture)
{
    ASSERT_TRUE(init());
    int copies = 0;
    const cHardwareFramePtr hw = std::make_shared<const TestFrame>(QSize(16, 8), [&](void* target) {
        ++copies;
        auto* surface = static_cast<IDirect3DSurface9*>(target);
        D3DLOCKED_RECT r;
        ASSERT_EQ(surface->LockRect(&r, nullptr, 0), D3D_OK);
        for (int i = 0; i < 16 * 8; ++i)
            static_cast<uint32_t*>(r.pBits)[i] = 0x0000ff00u;
        surface->UnlockRect();
    });
    cDrawImg video;
    video.resize(16, 8);
    ASSERT_TRUE(video.beginUpdate());
    video.drawImage(QRect(0, 0, 40, 20), hw, QRect(0, 0, 16, 8));
    video.endUpdate();
    auto draw = [&] {
        screen.fillRect(QRect(0, 30, 10, 10), Qt::blue);
        screen.drawImage(QRect(0, 0, 40, 20), video);
    };
    ASSERT_TRUE(frame(draw));
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(d3d9test::liveDefaultPoolResources(device), 1);
    d3d9test::setCooperativeLevel(device, D3DERR_DEVICENOTRESET);
    // The layer refuses a reset while the frame's texture lives.
    ASSERT_TRUE(frame(draw));
    EXPECT_EQ(engine->resetCount(), 1);
    EXPECT_EQ(copies, 2); // the new texture is filled again
    EXPECT_EQ(front().pixel(20, 10), 0xff00ff00u);
    EXPECT_EQ(front().pixel(5, 35), QColor(Qt::blue).rgb());
    ASSERT_TRUE(frame(draw));
    EXPECT_EQ(copies, 2); // not dirty: not copied again
}

TEST_F(DXEngineTest, FailingBufferAndTextureCallsLeaveOneFrameUndrawn)
{
    ASSERT_TRUE(init());
    struct Case
    {
        const char* what;
        int* fault;
        QColor colour; // new to the engine, so that its texture is made in the failing frame
    } cases[] = {
        {"vertex buffer lock", &d3d9test::faults().lockVertexBuffer, Qt::red},
        {"texture creation", &d3d9test::faults().createTexture, Qt::green},
        {"texture lock", &d3d9test::faults().lockTexture, Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&] { screen.fillRect(QRect(0, 0, 8, 8), c.colour); };
        *c.fault = 1;
        ASSERT_TRUE(frame(draw));
        EXPECT_TRUE(d3d9test::drawCalls(device).empty());
        EXPECT_EQ(front().pixel(4, 4), 0xff000000u); // still presented, cleared to black
        ASSERT_TRUE(frame(draw));
        EXPECT_EQ(front().pixel(4, 4), c.colour.rgb());
    }
}

} // namespace
