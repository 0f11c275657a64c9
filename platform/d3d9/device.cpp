/*
 * Implements the Direct3D 9 device on top of the software rasteriser, together with the hooks that
 * tests use to provoke failures and inspect results. The device mostly stores what it is told:
 * states, constants and the bound stream, texture and shader. DrawPrimitive checks and records the
 * call, and drawTriangles turns the stored values into a DrawState for the rasteriser, which
 * paints into the back buffer. Present hands a copy of that image to the presenter. The
 * cooperative level, set by tests and cleared by Reset, decides whether clearing, drawing and
 * presenting take effect.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9testhooks.h"
#include "platform/d3d9/pixelprograms.h"
#include "platform/d3d9/presenter.h"
#include "platform/d3d9/rasteriser.h"
#include "platform/d3d9/resources.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace d3d9sw;

// The handle is the widget's native id cast to a pointer. A handle that belongs to no widget of
// this process gives null.
QWidget* widgetOf(HWND window)
{
    return window ? QWidget::find(WId(reinterpret_cast<uintptr_t>(window))) : nullptr;
}

class CDevice : public CRefCounted<IDirect3DDevice9>
{
public:
    CDevice(HWND window, const D3DPRESENT_PARAMETERS& params)
        : mShared(std::make_shared<TDeviceShared>()), mWindow(window),
          mPresenter(std::make_unique<CD3D9Presenter>(widgetOf(window)))
    {
        // The result cannot be returned from here, so CreateDevice calls setBackBuffer again to
        // learn whether the size was accepted.
        setBackBuffer(params);
        defaultStates();
    }
    ~CDevice() override { unbind(); }

    // Replaces the back buffer with an opaque black one. A request for 0 x 480 in a window 640
    // wide gives 640 x 480. On failure the old buffer stays in place.
    bool setBackBuffer(const D3DPRESENT_PARAMETERS& params)
    {
        QSize size(int(params.backBufferWidth), int(params.backBufferHeight));
        RECT client;
        if ((size.width() == 0 || size.height() == 0) && GetClientRect(mWindow, &client)) {
            // A zero side takes the window's client size, as in a windowed device.
            if (size.width() == 0)
                size.setWidth(client.right - client.left);
            if (size.height() == 0)
                size.setHeight(client.bottom - client.top);
        }
        if (params.backBufferWidth > kMaxSurfaceSide || params.backBufferHeight > kMaxSurfaceSide)
            return false;
        // At least one pixel each way, because a QImage of zero size is null and has no rows to
        // draw into.
        mBackBuffer = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        mBackBuffer.fill(0xff000000u);
        return true;
    }

    HRESULT TestCooperativeLevel() override { return mLevel; }

    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override
    {
        if (!params)
            return D3DERR_INVALIDCALL;
        // Only the lost level blocks a reset; D3DERR_DEVICENOTRESET passes on to the checks below.
        if (mLevel == D3DERR_DEVICELOST || takeFault(d3d9test::faults().reset))
            return D3DERR_DEVICELOST;
        // A device is reset only when no resource of the default pool is left.
        if (mShared->liveDefaultPool > 0)
            return D3DERR_INVALIDCALL;
        // Runs before the states are touched, so a refused size leaves bindings, states and level
        // as they were.
        if (!setBackBuffer(*params))
            return D3DERR_INVALIDCALL;
        unbind();
        defaultStates();
        mLevel = D3D_OK;
        ++mResets;
        return D3D_OK;
    }

    // Shows the whole back buffer whatever rectangles or window are passed. Any level other than
    // D3D_OK is answered as a lost device, and such calls are not counted.
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        if (mLevel != D3D_OK)
            return D3DERR_DEVICELOST;
        ++mPresents;
        // A deep copy, so that drawing the next frame does not alter the one already presented.
        mPresenter->present(mBackBuffer.copy());
        return D3D_OK;
    }

    // Scenes do not nest. Starting one also drops the recorded draw calls, so tests see those of
    // the latest scene.
    HRESULT BeginScene() override
    {
        if (mInScene)
            return D3DERR_INVALIDCALL;
        mInScene = true;
        mDrawCalls.clear();
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!mInScene)
            return D3DERR_INVALIDCALL;
        mInScene = false;
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) override
    {
        // There is no depth or stencil buffer, so a call without D3DCLEAR_TARGET succeeds and does
        // nothing. With it, a count but no rectangles is an error.
        if ((count > 0 && !rects) || !(flags & D3DCLEAR_TARGET))
            return flags & D3DCLEAR_TARGET ? D3DERR_INVALIDCALL : D3D_OK;
        if (mLevel != D3D_OK)
            return D3D_OK;
        // Format_RGB32 expects its top byte to be 0xff, whatever alpha the colour has.
        const QRgb pixel = colour | 0xff000000u;
        if (count == 0) {
            mBackBuffer.fill(pixel);
            return D3D_OK;
        }
        for (DWORD i = 0; i < count; ++i) {
            // QRect built from two points includes both corners, hence the - 1: left 0 and right
            // 10 become columns 0 to 9. A rectangle wholly outside the buffer intersects to an
            // empty one, whose bottom lies above its top, so no row is filled.
            const QRect r = QRect(QPoint(rects[i].left, rects[i].top), QPoint(rects[i].right - 1, rects[i].bottom - 1))
                                .intersected(mBackBuffer.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(mBackBuffer.scanLine(y)) + r.left(), r.width(), pixel);
        }
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        switch (state) {
        case D3DRS_SRCBLEND: mSrcBlend = value; break;
        case D3DRS_DESTBLEND: mDestBlend = value; break;
        case D3DRS_CULLMODE: mCull = value; break;
        case D3DRS_ALPHABLENDENABLE: mAlphaBlend = value != 0; break;
        case D3DRS_TEXTUREFACTOR: mTextureFactor = value; break;
        default: return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        // The range check also guards the array access below, since type is the index. Values are
        // stored unchecked, and drawTriangles looks at the alpha operation and its second argument
        // alone.
        if (stage != 0 || type < D3DTSS_COLOROP || type > D3DTSS_ALPHAARG2)
            return D3DERR_INVALIDCALL;
        mStage[type] = value;
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        if (sampler != 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_MIPFILTER)
            return D3DERR_INVALIDCALL;
        mSampler[type] = value;
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override
    {
        // Any format is accepted here; DrawPrimitive refuses the ones it cannot draw.
        mFvf = fvf;
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               void*) override
    {
        if (!buffer || length == 0 || pool > D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        // Tested after the arguments, so an invalid call does not use up an injected failure.
        if (length > kMaxVertexBufferBytes || takeFault(d3d9test::faults().createVertexBuffer))
            return D3DERR_OUTOFVIDEOMEMORY;
        *buffer = new CVertexBuffer(length);
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream != 0 || offset != 0)
            return D3DERR_INVALIDCALL;
        // The cast is unchecked: the buffer has to be null or one made by CreateVertexBuffer.
        hold(mStream, static_cast<CVertexBuffer*>(buffer));
        mStride = stride;
        return D3D_OK;
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void*) override
    {
        if (!texture)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        const bool renderTarget = usage & D3DUSAGE_RENDERTARGET;
        // A level count of 0 or 1 is accepted and both give the single level. Render targets must
        // be in the default pool.
        if (width == 0 || height == 0 || levels > 1 || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) ||
            (renderTarget && pool != D3DPOOL_DEFAULT) || pool > D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
        // Too large a size is reported as a lack of memory, not as an invalid call.
        if (width > kMaxSurfaceSide || height > kMaxSurfaceSide || takeFault(d3d9test::faults().createTexture))
            return D3DERR_OUTOFVIDEOMEMORY;
        D3DSURFACE_DESC desc;
        desc.Format = format;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.Width = width;
        desc.Height = height;
        *texture = new CTexture(mShared, desc);
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        if (stage != 0)
            return D3DERR_INVALIDCALL;
        hold(mTexture, static_cast<CTexture*>(texture));
        return D3D_OK;
    }

    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        if (!shader)
            return D3DERR_INVALIDCALL;
        *shader = nullptr;
        const d3d9sw::PixelProgram program = d3d9sw::programOf(function);
        // Reached with an empty program when the tokens name none that can be run; the caller's
        // pointer is already null by then.
        if (!program)
            return D3DERR_INVALIDCALL;
        *shader = new CPixelShader(program);
        return D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        hold(mShader, static_cast<CPixelShader*>(shader));
        return D3D_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        // Subtracting start instead of adding count keeps a huge count from wrapping past the
        // limit; the first test ensures that the subtraction cannot go below zero.
        if (!data || start >= kPixelShaderRegisters || count > kPixelShaderRegisters - start)
            return D3DERR_INVALIDCALL;
        // A register is four floats: start 1 with count 2 writes floats 4 to 11.
        std::copy_n(data, 4 * count, mConstants.begin() + 4 * start);
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        // The stride must match the rasteriser's vertex because the stream's bytes are later read
        // as an array of them. This also rules out a stride of 0 before the division below.
        if (!mInScene || type != D3DPT_TRIANGLELIST || !mStream || mStride != sizeof(d3d9sw::Vertex) ||
            mFvf != (D3DFVF_XYZRHW | D3DFVF_TEX1))
            return D3DERR_INVALIDCALL;
        const size_t vertices = mStream->bytes().size() / mStride;
        // With 100 vertices and start 4, 96 remain and at most 32 triangles fit. Dividing avoids
        // the overflow that 3 * count could cause.
        if (start > vertices || count > (vertices - start) / 3)
            return D3DERR_INVALIDCALL;
        // Recorded before the level is checked, so tests also see the calls made on a lost device.
        // The texture and shader are plain pointers that take no reference and may outlive their
        // objects.
        d3d9test::DrawCall call{start, count, mTexture, mShader, mAlphaBlend, {}};
        std::copy_n(mConstants.begin(), 4, call.constants);
        mDrawCalls.push_back(call);
        if (mLevel != D3D_OK)
            return D3D_OK; // a lost device draws nothing and says nothing
        drawTriangles(start, count);
        return D3D_OK;
    }

    // For the tests.
    std::vector<d3d9test::DrawCall> mDrawCalls;
    // Changed by setCooperativeLevel and put back to D3D_OK by a successful Reset.
    HRESULT mLevel = D3D_OK;
    int mPresents = 0;
    int mResets = 0;
    std::shared_ptr<TDeviceShared> mShared;
    CVertexBuffer* mStream = nullptr;
    const CD3D9Presenter& presenter() const { return *mPresenter; }

private:
    // Lets go of the stream, texture and shader; Reset and the destructor both need this.
    void unbind()
    {
        hold<CVertexBuffer>(mStream, nullptr);
        hold<CTexture>(mTexture, nullptr);
        hold<CPixelShader>(mShader, nullptr);
    }

    // The starting states of a new or reset device. Bindings are not touched here, which is why
    // Reset calls unbind as well.
    void defaultStates()
    {
        mSrcBlend = D3DBLEND_ONE;
        mDestBlend = D3DBLEND_ZERO;
        mCull = D3DCULL_CCW;
        mAlphaBlend = false;
        mTextureFactor = 0xffffffffu;
        mStage.fill(0);
        mStage[D3DTSS_COLOROP] = D3DTOP_MODULATE;
        mStage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        mStage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        mStage[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        mStage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        mStage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        mSampler.fill(0);
        mSampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        mSampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        mSampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        mSampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        // With format and stride at 0, DrawPrimitive refuses to draw until SetFVF and
        // SetStreamSource have been called.
        mFvf = 0;
        mStride = 0;
        mConstants.fill(0);
    }

    void drawTriangles(UINT start, UINT count)
    {
        // Declared outside the if because state keeps a pointer to it until the rasteriser
        // returns.
        d3d9sw::PixelPlane texture;
        d3d9sw::DrawState state;
        if (mTexture) {
            texture = mTexture->plane();
            state.texture = &texture;
        }
        // The magnification filter alone decides, and anything but point sampling counts as
        // bilinear. The minification filter and the address modes are stored but not passed on.
        state.bilinear = mSampler[D3DSAMP_MAGFILTER] != D3DTEXF_POINT;
        state.program = mShader ? mShader->program() : nullptr;
        state.constants = mConstants.data();
        // Only the blend this system uses is built: source alpha over inverse source alpha.
        state.blend = mAlphaBlend && mSrcBlend == D3DBLEND_SRCALPHA && mDestBlend == D3DBLEND_INVSRCALPHA;
        // The texture factor matters only when the alpha stage multiplies by it as second
        // argument, which fades a whole picture by one value.
        state.modulateAlphaByFactor =
            mStage[D3DTSS_ALPHAOP] == D3DTOP_MODULATE && mStage[D3DTSS_ALPHAARG2] == D3DTA_TFACTOR;
        // Alpha is the top byte: a factor of 0x80ffffff gives 128, about half.
        state.factorAlpha = uint8_t(mTextureFactor >> 24);
        state.cullCounterClockwise = mCull == D3DCULL_CCW;
        // The plane's row step is in pixels, so the image's bytes per line are divided by the 4
        // bytes of a pixel.
        const d3d9sw::PixelPlane target{reinterpret_cast<uint32_t*>(mBackBuffer.bits()), mBackBuffer.width(),
                                        mBackBuffer.height(), int(mBackBuffer.bytesPerLine() / 4), false};
        // The offset is added after the cast, so start counts vertices and not bytes.
        const auto* vertices = reinterpret_cast<const d3d9sw::Vertex*>(mStream->bytes().data()) + start;
        d3d9sw::drawTriangles(target, vertices, int(count), state);
    }

    HWND mWindow;
    std::unique_ptr<CD3D9Presenter> mPresenter;
    QImage mBackBuffer;
    bool mInScene = false;
    DWORD mSrcBlend = 0, mDestBlend = 0, mCull = 0, mTextureFactor = 0, mFvf = 0;
    bool mAlphaBlend = false;
    // Indexed by the enum value itself, which starts at 1; slot 0 stays unused, here and in
    // mSampler.
    std::array<DWORD, D3DTSS_ALPHAARG2 + 1> mStage{};
    std::array<DWORD, D3DSAMP_MIPFILTER + 1> mSampler{};
    CTexture* mTexture = nullptr;
    CPixelShader* mShader = nullptr;
    UINT mStride = 0;
    std::array<float, 4 * kPixelShaderRegisters> mConstants{};
};

class CDirect3D : public CRefCounted<IDirect3D9>
{
public:
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        // Only a windowed device on the default adapter can be made.
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !params || !params->windowed)
            return D3DERR_INVALIDCALL;
        if (!widgetOf(window) || takeFault(d3d9test::faults().createDevice))
            return D3DERR_NOTAVAILABLE;
        // Owned by the unique_ptr until the size is accepted, so a refused device is destroyed on
        // return and the caller's pointer stays null.
        auto created = std::make_unique<CDevice>(window, *params);
        if (!created->setBackBuffer(*params))
            return D3DERR_INVALIDCALL;
        *device = created.release();
        return D3D_OK;
    }
};

// Unchecked cast: the hooks may be given only devices made by CreateDevice here, and they test for
// null themselves.
CDevice* deviceOf(IDirect3DDevice9* device)
{
    return static_cast<CDevice*>(device);
}

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || d3d9test::faults().direct3DCreate)
        return nullptr;
    return new CDirect3D;
}

// Gives FALSE and leaves rect untouched when there is no such widget. The size is in Qt's
// device-independent pixels.
BOOL GetClientRect(HWND window, RECT* rect)
{
    QWidget* widget = widgetOf(window);
    if (!widget || !rect)
        return FALSE;
    *rect = RECT{0, 0, widget->width(), widget->height()};
    return TRUE;
}

HWND WindowOfWidgetId(uintptr_t winId)
{
    return reinterpret_cast<HWND>(winId);
}

namespace d3d9test {

// One set for the whole process, created on first use; a fault left set therefore carries over
// into the next test until clearFaults.
Faults& faults()
{
    static Faults faults;
    return faults;
}

void clearFaults()
{
    faults() = Faults{};
}

void setCooperativeLevel(IDirect3DDevice9* device, HRESULT level)
{
    if (device)
        deviceOf(device)->mLevel = level;
}

std::vector<DrawCall> drawCalls(IDirect3DDevice9* device)
{
    return device ? deviceOf(device)->mDrawCalls : std::vector<DrawCall>{};
}

std::vector<float> streamVertices(IDirect3DDevice9* device, UINT first, UINT count)
{
    std::vector<float> out;
    const CVertexBuffer* stream = device ? deviceOf(device)->mStream : nullptr;
    if (!stream)
        return out;
    const size_t floats = stream->bytes().size() / sizeof(float);
    // Widened before multiplying, so that large arguments do not wrap in 32 bits.
    const size_t begin = size_t(first) * 6;
    // Cuts the range to what the buffer holds: with 12 floats, first 1 and count 5 give floats 6
    // to 11, a single vertex. A start past the end gives an empty result.
    const size_t end = std::min(floats, begin + size_t(count) * 6);
    if (begin >= end)
        return out;
    out.resize(end - begin);
    std::memcpy(out.data(), stream->bytes().data() + begin * sizeof(float), out.size() * sizeof(float));
    return out;
}

QImage frontBuffer(IDirect3DDevice9* device)
{
    return device ? deviceOf(device)->presenter().frame() : QImage();
}

int presentCount(IDirect3DDevice9* device)
{
    return device ? deviceOf(device)->mPresents : 0;
}

int resetCount(IDirect3DDevice9* device)
{
    return device ? deviceOf(device)->mResets : 0;
}

int liveDefaultPoolResources(IDirect3DDevice9* device)
{
    return device ? deviceOf(device)->mShared->liveDefaultPool : 0;
}

int liveTextures(IDirect3DDevice9* device)
{
    return device ? deviceOf(device)->mShared->liveTextures : 0;
}

D3DSURFACE_DESC textureDesc(IDirect3DBaseTexture9* texture)
{
    D3DSURFACE_DESC desc;
    if (texture)
        static_cast<CTexture*>(texture)->GetLevelDesc(0, &desc);
    return desc;
}

} // namespace d3d9test
