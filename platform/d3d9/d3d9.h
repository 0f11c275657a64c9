/*
 * Declares the types, constants and abstract interfaces through which the engine drives a device.
 * Direct3DCreate9 gives the IDirect3D9 whose CreateDevice makes a device, and the device in turn
 * creates textures, vertex buffers and pixel shaders. A frame sets states and bindings, draws
 * between BeginScene and EndScene, and is shown by Present. Calls report through HRESULT, where a
 * negative value is a failure. After a device loss, resources of the default pool have to be
 * released before Reset can succeed.
 */
#pragma once

// The part of Direct3D 9 that the drawing engine uses, on a software rasteriser: a device that
// draws pre-transformed textured triangles into a back buffer and presents it into its window's
// widget. Only the calls, states and values the engine needs exist.

#include "platform/d3d9/presentparameters.h"

#include <cstdint>

using HRESULT = int32_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using ULONG = unsigned long;
using BOOL = int;
using D3DCOLOR = uint32_t;
// Declared but not defined here, so a window handle is a pointer type of its own that the compiler
// will not mix with other pointers.
struct HWND__;
using HWND = HWND__*; // a widget's native window id
using D3DPRESENT_PARAMETERS = TD3DPresentParameters;

// Right and bottom are exclusive, so the width is right - left: left 10 and right 30 cover columns
// 10 to 29.
struct RECT
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr HRESULT D3D_OK = 0;
// The failure codes have the top bit set, so the cast to a signed 32-bit value makes them
// negative; FAILED and SUCCEEDED rest on that sign.
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = HRESULT(0x8876017Cu);
inline constexpr HRESULT D3DERR_DEVICELOST = HRESULT(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = HRESULT(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = HRESULT(0x8876086Au);
inline constexpr HRESULT D3DERR_INVALIDCALL = HRESULT(0x8876086Cu);

inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;

enum D3DDEVTYPE { D3DDEVTYPE_HAL = 1 };
enum D3DSWAPEFFECT { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
// Both formats take 32 bits a pixel; in X8R8G8B8 the top byte carries no alpha.
enum D3DFORMAT { D3DFMT_UNKNOWN = 0, D3DFMT_A8R8G8B8 = 21, D3DFMT_X8R8G8B8 = 22 };
enum D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DPRIMITIVETYPE { D3DPT_TRIANGLELIST = 4 };

// The enumerators keep Direct3D's own numbers, hence the gaps. The device refuses a state that is
// not listed here with D3DERR_INVALIDCALL.
enum D3DRENDERSTATETYPE {
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_TEXTUREFACTOR = 60,
};
enum D3DBLEND { D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6 };
enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

// The device uses these values directly as array indices, so its array size and range check must
// follow if one is added beyond D3DTSS_ALPHAARG2.
enum D3DTEXTURESTAGESTATETYPE {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
};
enum D3DTEXTUREOP { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4 };
inline constexpr DWORD D3DTA_DIFFUSE = 0;
inline constexpr DWORD D3DTA_CURRENT = 1;
inline constexpr DWORD D3DTA_TEXTURE = 2;
inline constexpr DWORD D3DTA_TFACTOR = 3;

// Also used as array indices by the device, with D3DSAMP_MIPFILTER as the highest.
enum D3DSAMPLERSTATETYPE {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
};
enum D3DTEXTUREFILTERTYPE { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2, D3DTEXF_ANISOTROPIC = 3 };
enum D3DTEXTUREADDRESS { D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3 };

// DrawPrimitive accepts just the combination of these two flags: a position already in screen
// space with its rhw, followed by one texture coordinate pair.
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Pitch is the distance in bytes between the starts of two rows; step by it and not by width times
// pixel size, as rows may be padded.
struct D3DLOCKED_RECT
{
    int Pitch = 0;
    void* pBits = nullptr;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Width = 0;
    UINT Height = 0;
};

// Reference-counted like every Direct3D object: Release at zero frees it.
class IUnknown
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so that code holding an interface pointer cannot delete the object and has to go
    // through Release.
    virtual ~IUnknown() = default;
};

class IDirect3DResource9 : public IUnknown
{
};

class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9
{
public:
    // Offset and size are in bytes, unlike the vertex counts that DrawPrimitive takes.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DPixelShader9 : public IUnknown
{
};

class IDirect3DDevice9 : public IUnknown
{
public:
    // Tells whether the device can be used (D3D_OK), is lost and must wait (D3DERR_DEVICELOST), or
    // is ready for Reset (D3DERR_DEVICENOTRESET).
    virtual HRESULT TestCooperativeLevel() = 0;
    // On success the bindings are dropped and all states return to their defaults, so the caller
    // must set them again before drawing.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    // The length is in bytes; six floats a vertex make 144 bytes for the two triangles of a
    // rectangle.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared) = 0;
    // The stride is in bytes and must equal the size of the rasteriser's vertex when DrawPrimitive
    // is called.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, void* shared) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    // Counts registers of four floats each, so a count of 2 reads 8 floats from data.
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) = 0;
    // Each triangle takes three vertices of its own: startVertex 6 with primitiveCount 2 draws
    // vertices 6 to 11.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
};

class IDirect3D9 : public IUnknown
{
public:
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// Null when Direct3D cannot be had (a version other than D3D_SDK_VERSION, or a test says so).
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
// The client rectangle of the window's widget: left and top 0.
BOOL GetClientRect(HWND window, RECT* rect);
// The window of a widget, as its native id.
HWND WindowOfWidgetId(uintptr_t winId);
