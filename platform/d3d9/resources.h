#pragma once

// The resources of a device: reference counting, textures with their level-0 surfaces, vertex
// buffers and pixel shaders, and the per-device counts the tests read.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9testhooks.h"
#include "platform/d3d9/rasteriser.h"

#include <memory>
#include <vector>

namespace d3d9sw {

// Sizes no device of this system needs more of; larger asks fail as an out-of-memory card would.
inline constexpr UINT kMaxSurfaceSide = 16384;
inline constexpr UINT kMaxVertexBufferBytes = 64u << 20;
inline constexpr UINT kPixelShaderRegisters = 32;

// Counts one fault down; true when the call is to fail.
inline bool takeFault(int& count)
{
    if (count <= 0)
        return false;
    --count;
    return true;
}

template <class Interface>
class CRefCounted : public Interface
{
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override
    {
        const ULONG left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ULONG mRefs = 1;
};

// What a device's resources count; it outlives the device while any resource is alive.
struct TDeviceShared
{
    int liveDefaultPool = 0;
    int liveTextures = 0;
};

class CTexture;

class CSurface : public CRefCounted<IDirect3DSurface9>
{
public:
    explicit CSurface(CTexture* texture);
    ~CSurface() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override { return D3D_OK; }

private:
    CTexture* mTexture;
};

class CTexture : public CRefCounted<IDirect3DTexture9>
{
public:
    CTexture(std::shared_ptr<TDeviceShared> shared, const D3DSURFACE_DESC& desc)
        : mShared(std::move(shared)), mDesc(desc), mPixels(size_t(desc.Width) * desc.Height)
    {
        ++mShared->liveTextures;
        if (mDesc.Pool == D3DPOOL_DEFAULT)
            ++mShared->liveDefaultPool;
    }
    ~CTexture() override
    {
        --mShared->liveTextures;
        if (mDesc.Pool == D3DPOOL_DEFAULT)
            --mShared->liveDefaultPool;
    }

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level != 0 || !desc)
            return D3DERR_INVALIDCALL;
        *desc = mDesc;
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        if (level != 0 || !surface)
            return D3DERR_INVALIDCALL;
        *surface = new CSurface(this);
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override
    {
        // Textures of the default pool live on the card: only the card writes them.
        if (level != 0 || !locked || mDesc.Pool == D3DPOOL_DEFAULT || takeFault(d3d9test::faults().lockTexture))
            return D3DERR_INVALIDCALL;
        lock(locked);
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override { return level == 0 ? D3D_OK : D3DERR_INVALIDCALL; }

    void lock(D3DLOCKED_RECT* locked)
    {
        locked->pBits = mPixels.data();
        locked->Pitch = int(mDesc.Width * 4);
    }
    const D3DSURFACE_DESC& desc() const { return mDesc; }
    d3d9sw::PixelPlane plane()
    {
        return {mPixels.data(), int(mDesc.Width), int(mDesc.Height), int(mDesc.Width),
                mDesc.Format == D3DFMT_A8R8G8B8};
    }

private:
    std::shared_ptr<TDeviceShared> mShared;
    D3DSURFACE_DESC mDesc;
    std::vector<uint32_t> mPixels;
};

inline CSurface::CSurface(CTexture* texture) : mTexture(texture)
{
    mTexture->AddRef();
}

inline CSurface::~CSurface()
{
    mTexture->Release();
}

inline HRESULT CSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    return mTexture->GetLevelDesc(0, desc);
}

inline HRESULT CSurface::LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    mTexture->lock(locked);
    return D3D_OK;
}

class CVertexBuffer : public CRefCounted<IDirect3DVertexBuffer9>
{
public:
    explicit CVertexBuffer(UINT length) : mBytes(length) {}

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override
    {
        if (size == 0 && offset <= mBytes.size())
            size = UINT(mBytes.size()) - offset;
        if (!data || offset > mBytes.size() || size > mBytes.size() - offset ||
            takeFault(d3d9test::faults().lockVertexBuffer))
            return D3DERR_INVALIDCALL;
        *data = mBytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }

    const std::vector<uint8_t>& bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

class CPixelShader : public CRefCounted<IDirect3DPixelShader9>
{
public:
    explicit CPixelShader(d3d9sw::PixelProgram program) : mProgram(program) {}
    d3d9sw::PixelProgram program() const { return mProgram; }

private:
    d3d9sw::PixelProgram mProgram;
};

// Holds a reference to `object` in `slot`, dropping the one it replaces.
template <class T>
void hold(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

} // namespace d3d9sw
