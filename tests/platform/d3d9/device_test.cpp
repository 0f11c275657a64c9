// The device keeps Direct3D 9's rules that the engine must follow (no reset while default-pool
// resources live, lost devices neither draw nor present) and presents into its widget.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9testhooks.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// Gives each test a fresh device on a 32 x 24 widget. Tests release the resources they create; the
// fixture releases the device and the Direct3D object.
struct D3D9Device : testing::Test
{
    QWidget widget;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp{};

    void SetUp() override
    {
        // The faults are not tied to one device, so they are cleared before and after each test to
        // keep one test's settings out of the next.
        d3d9test::clearFaults();
        widget.resize(32, 24);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_TRUE(d3d);
        // The back buffer size stays zero, which asks the device to take the widget's client size.
        pp.windowed = TRUE;
        pp.swapEffect = D3DSWAPEFFECT_FLIP;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, WindowOfWidgetId(widget.winId()),
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, so either pointer may still be null.
        // The device goes before the object that created it.
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        d3d9test::clearFaults();
    }

    IDirect3DTexture9* texture(D3DPOOL pool, DWORD usage = 0)
    {
        // Makes a 4 x 4 texture with one level. The caller owns the reference, and a default-pool
        // texture left unreleased would block Reset.
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, usage, D3DFMT_X8R8G8B8, pool, &t, nullptr), D3D_OK);
        return t;
    }
};

TEST_F(D3D9Device, ZeroBackBufferTakesTheClientSize)
{
    EXPECT_EQ(pp.backBufferWidth, 0u); // the caller's record is left alone
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00u, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(d3d9test::frontBuffer(device).size(), QSize(32, 24));
    EXPECT_EQ(d3d9test::frontBuffer(device).pixel(5, 5), 0xff00ff00u);
}

TEST_F(D3D9Device, ResetIsRefusedWhileADefaultPoolTextureLives)
{
    IDirect3DTexture9* frame = texture(D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DTexture9* managed = texture(D3DPOOL_MANAGED);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // Only the default-pool texture stood in the way: with it gone the same call succeeds, and the
    // managed one is the single texture left alive.
    frame->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK); // managed textures survive a reset
    EXPECT_EQ(d3d9test::liveTextures(device), 1);
    managed->Release();
}

TEST_F(D3D9Device, OnlyManagedTexturesAreLockedAndRenderTargetsLiveInTheDefaultPool)
{
    IDirect3DTexture9* frame = texture(D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    D3DLOCKED_RECT r;
    // The texture itself refuses the lock, yet its level surface, fetched below, allows it.
    EXPECT_EQ(frame->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(frame->GetSurfaceLevel(0, &surface), D3D_OK);
    EXPECT_EQ(surface->LockRect(&r, nullptr, 0), D3D_OK);
    // Four pixels of 4 bytes each.
    EXPECT_EQ(r.Pitch, 16);
    surface->UnlockRect();
    surface->Release();
    frame->Release();
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    // 2^20 x 4 pixels of 4 bytes would take 16 MiB. The request is refused as too large, with a
    // different code from the wrong pool above.
    EXPECT_EQ(device->CreateTexture(1u << 20, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // Neither failed call touched the pointer, so there is nothing to release.
    EXPECT_EQ(t, nullptr);
}

TEST_F(D3D9Device, DrawingPastTheVertexBufferIsRefused)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    // A vertex is 24 bytes: four floats of position and two of texture coordinates. The buffer
    // holds six, enough for two triangles.
    ASSERT_EQ(device->CreateVertexBuffer(6 * 24, 0, D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset 144 is the end of the buffer, so even one byte is too many.
    EXPECT_EQ(vb->Lock(6 * 24, 1, &data, 0), D3DERR_INVALIDCALL);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->SetStreamSource(0, vb, 0, 24);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Two triangles from vertex 3 need vertices 3..8, but the last is 5.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 2), D3DERR_INVALIDCALL);
    // Start plus 0x60000000 vertices is 0x15ffffff0, which no longer fits in 32 bits; such a range
    // must be refused as well.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0xfffffff0u, 0x20000000u), D3DERR_INVALIDCALL);
    device->EndScene();
    // Unbound first, so the device no longer draws from the buffer when the test gives up its
    // reference.
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

TEST_F(D3D9Device, ALostDevicePresentsNothingUntilReset)
{
    d3d9test::setCooperativeLevel(device, D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST); // not yet: the device cannot be reset
    // The state moves from lost, where Reset cannot work yet, to not reset, where it may.
    d3d9test::setCooperativeLevel(device, D3DERR_DEVICENOTRESET);
    // The fault makes one Reset fail and is then used up: the first call below fails and the
    // second succeeds.
    d3d9test::faults().reset = 1;
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The Present refused while the device was lost is not counted.
    EXPECT_EQ(d3d9test::presentCount(device), 1);
}

TEST_F(D3D9Device, TheWidgetShowsThePresentedFrameWhenItPaints)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff2040ffu, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // Grabbing makes the widget paint itself, so this checks the paint path and not just the front
    // buffer. (16, 12) is the middle of the widget.
    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixel(16, 12), 0xff2040ffu);
}

TEST(D3D9Create, FaultsAndWrongVersionsGiveNoObject)
{
    d3d9test::clearFaults();
    // 31 is not the SDK version the interface is built for.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    d3d9test::faults().direct3DCreate = true;
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    // The fault would fail every later creation, so it is cleared before a real object is needed.
    d3d9test::clearFaults();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    D3DPRESENT_PARAMETERS pp{};
    pp.windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    // A window no widget has cannot take a device.
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, WindowOfWidgetId(0x7fff1234), 0, &pp, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    d3d->Release();
}

} // namespace
