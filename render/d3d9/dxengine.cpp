/*
 * Creates a Direct3D 9 device for a widget's window and brings it back after a loss or a change of
 * size. init leads to create, which makes the device and hands it out in a signal, then to
 * updateDevice for render states and the vertex buffer. resize and deviceReady both go through
 * resetDevice, which runs updateDevice again. These paths share mD3DPP, the parameters for the
 * next reset, and mDeviceLock, which is handed out along with the device.
 */
#include "render/d3d9/dxengine.h"

#include "platform/dxva/dxenginectx.h"
#include "render/d3d9/dximgdata.h"
#include "render/d3d9/dxlog.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"

#include <QElapsedTimer>
#include <QVariant>

Q_LOGGING_CATEGORY(lcDXEngine, "ov.render.d3d9")

namespace {

constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_TEX1;
// Four floats for the transformed position and two for the texture coordinates: 16 + 8 bytes.
constexpr UINT kVertexBytes = 24;

int64_t monotonicMs()
{
    // Counting starts at the first call, so 0 is a possible time; mLossTick is therefore an
    // optional and not a number with 0 for "none".
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

template <class T>
void release(T*& object)
{
    if (object)
        object->Release();
    // The cleared pointer makes a second release harmless.
    object = nullptr;
}

} // namespace

cDXEngine::cDXEngine() : cDXEngine(monotonicMs) {}

cDXEngine::cDXEngine(Clock clock) : mClock(std::move(clock)) {}

// The device goes last, so it still exists while the images' records are destroyed. The final loop
// runs over a copy of mImages, which lets destroyData change the container.
cDXEngine::~cDXEngine()
{
    // The cache images are this engine's own, so their records go through this destroyData.
    for (cDrawImg* img : std::as_const(mColorImages))
        delete img;
    for (cDrawImg* img : std::as_const(mAtlasImages))
        delete img;
    for (cDrawImg* img : std::as_const(mTextImages))
        delete img;
    mColorImages.clear();
    mAtlasImages.clear();
    mTextImages.clear();
    // Images that outlive the engine keep no record of it: another engine must not take it for
    // its own.
    for (cDrawImg* img : std::vector<cDrawImg*>(mImages))
        destroyData(img);
    destroy();
}

bool cDXEngine::init(QWidget* host)
{
    if (!host)
        return false;
    // Painting on screen directly is refused by Qt 6's backing store; the device presents with
    // QPainter in the widget's own paint event instead.
    host->setAttribute(Qt::WA_OpaquePaintEvent);
    host->setAttribute(Qt::WA_NoSystemBackground);
    mHost = host;
    return create(WindowOfWidgetId(host->winId()));
}

void cDXEngine::destroy()
{
    // Children go before their parents, in the reverse order of creation.
    release(mVertexBuffer);
    release(mDevice);
    release(mD3D);
}

bool cDXEngine::create(HWND window)
{
    destroy();
    mWindow = window;
    mD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!mD3D)
        return false;
    RECT client;
    GetClientRect(mWindow, &client);
    // Kept in a member because resize() edits the dimensions and resetDevice() passes the same set
    // to the device again.
    mD3DPP = D3DPRESENT_PARAMETERS{};
    mD3DPP.backBufferWidth = uint32_t(std::max(0, client.right - client.left));
    mD3DPP.backBufferHeight = uint32_t(std::max(0, client.bottom - client.top));
    mD3DPP.swapEffect = D3DSWAPEFFECT_FLIP;
    mD3DPP.windowed = TRUE;
    const HRESULT hr = d3d().CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &mD3DPP, &mDevice);
    if (FAILED(hr)) {
        DX_LOG_FAILURE("cDXEngine::create",
                       "d3d().CreateDevice( D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd, "
                       "D3DCREATE_SOFTWARE_VERTEXPROCESSING , &d3dpp, &mDevice)",
                       hr);
        mDevice = nullptr;
        return false;
    }
    RegisterDxEngineCtx();
    dxengine_ctx ctx;
    ctx.params = mD3DPP;
    ctx.d3d = mD3D;
    ctx.dev = mDevice;
    // The address points into this engine, so a receiver may use the lock only while the engine
    // lives.
    ctx.lock = &mDeviceLock;
    // Receivers get the device before its states and vertex buffer are set. A later reset sends no
    // new signal, since it keeps the same device object.
    emit sigAccelerateMe(QVariant::fromValue(ctx));
    return updateDevice();
}

bool cDXEngine::updateDevice()
{
    // Source alpha blending: at alpha 0.25, a source of 200 over 100 gives 50 + 75 = 125.
    device().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device().SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The texture's alpha is multiplied by the factor's alpha; full white leaves it unchanged.
    device().SetRenderState(D3DRS_TEXTUREFACTOR, 0xffffffffu);
    device().SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device().SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device().SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    device().SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    device().SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_ANISOTROPIC);
    device().SetFVF(kVertexFormat);
    // Each reset comes through here again, and overwriting the pointer without a release would
    // leak the previous buffer.
    release(mVertexBuffer);
    const HRESULT hr = device().CreateVertexBuffer(kMaxVertices * kVertexBytes, 0, kVertexFormat, D3DPOOL_MANAGED,
                                                   &mVertexBuffer, nullptr);
    if (FAILED(hr)) {
        DX_LOG_FAILURE("cDXEngine::updateDevice",
                       "device().CreateVertexBuffer(kMaxVertices * 24, 0, kVertexFormat, D3DPOOL_MANAGED, "
                       "&mVertexBuffer, 0)",
                       hr);
        mVertexBuffer = nullptr;
        return false;
    }
    return true;
}

bool cDXEngine::resetDevice()
{
    if (!mDevice)
        return false;
    // Whoever uses the device under the lock sent with sigAccelerateMe is kept out until the reset
    // is over.
    const QMutexLocker lock(&mDeviceLock);
    try {
        // Direct3D 9 refuses a reset while default pool resources are still held, so this has to
        // come first.
        releaseAllAppControlledResource();
        // The device holds the texture of the last batch too; a reset fails while a texture of
        // the default pool is bound.
        device().SetTexture(0, nullptr);
        const HRESULT hr = device().Reset(&mD3DPP);
        if (FAILED(hr)) {
            DX_LOG_FAILURE("cDXEngine::resetDevice", "device().Reset(&mD3DPP)", hr);
            return false;
        }
        // A reset puts the device's states back to their defaults, so they must be set anew.
        const bool updated = updateDevice();
        if (updated)
            qCDebug(lcDXEngine, "%s device 0x%08llx created", "cDXEngine::resetDevice",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mDevice)));
        // Counts resets the device accepted, even if setting it up afterwards failed.
        ++mResetCount;
        return updated;
    } catch (...) {
        return false;
    }
}

void cDXEngine::resize(cDrawImg* img, const QSize& size)
{
    if (!img || img != mScreenImage)
        return;
    // A screen never given a size keeps the back buffer it has.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // An unchanged size must not cost a reset, which releases resources.
    if (uint32_t(size.width()) == mD3DPP.backBufferWidth && uint32_t(size.height()) == mD3DPP.backBufferHeight)
        return;
    // The new size stays stored even if the reset fails, so a later retry from deviceReady() uses
    // it.
    mD3DPP.backBufferWidth = uint32_t(size.width());
    mD3DPP.backBufferHeight = uint32_t(size.height());
    resetDevice();
}

bool cDXEngine::isActive()
{
    // True is also the answer without a device or when its state check fails; otherwise it tells
    // whether an update is on the stack.
    if (!mDevice)
        return true;
    const HRESULT hr = mDevice->TestCooperativeLevel();
    if (FAILED(hr)) {
        DX_LOG_FAILURE("cDXEngine::isActive", "mDevice->TestCooperativeLevel()", hr);
        return true;
    }
    return !mUpdateStack.empty();
}

bool cDXEngine::deviceReady()
{
    // Once a loss is noted, the device counts as not reset until a reset succeeds, and is not
    // asked again.
    HRESULT hr = mLossTick ? D3DERR_DEVICENOTRESET : device().TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET) {
        qCDebug(lcDXEngine, "%s device 0x%08llx lost", "cDXEngine::endUpdate",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mDevice)));
        const int64_t now = mClock();
        // The first attempt is made at once, later ones only when more than kResetRetryMs has
        // passed since the last. The time is noted before the attempt, so failures are spaced out
        // too.
        if (!mLossTick || now - *mLossTick > kResetRetryMs) {
            mLossTick = now;
            if (resetDevice()) {
                mLossTick.reset();
                hr = D3D_OK;
            }
        }
    }
    // Other failures, such as D3DERR_DEVICELOST, get here without a reset attempt and give false.
    return SUCCEEDED(hr);
}
