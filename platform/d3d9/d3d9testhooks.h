#pragma once

// What tests may do to the Direct3D 9 layer: make its calls fail, lose a device, and look at
// what a device drew and presented.

#include "platform/d3d9/d3d9.h"

#include <QImage>

#include <vector>

namespace d3d9test {

// Failures of the next calls, process-wide; every count runs down as calls fail.
struct Faults
{
    bool direct3DCreate = false;          // Direct3DCreate9 returns null
    int createDevice = 0;                 // CreateDevice fails with D3DERR_NOTAVAILABLE
    int reset = 0;                        // Reset fails with D3DERR_DEVICELOST
    int createVertexBuffer = 0;           // fails with D3DERR_OUTOFVIDEOMEMORY
    int lockVertexBuffer = 0;             // fails with D3DERR_INVALIDCALL
    int createTexture = 0;                // fails with D3DERR_OUTOFVIDEOMEMORY
    int lockTexture = 0;                  // fails with D3DERR_INVALIDCALL
};
Faults& faults();
// Clears every fault.
void clearFaults();

// What TestCooperativeLevel answers from now on: D3DERR_DEVICELOST (the device is lost and
// cannot be reset yet), D3DERR_DEVICENOTRESET (it can be reset) or D3D_OK. A successful Reset
// makes it D3D_OK again.
void setCooperativeLevel(IDirect3DDevice9* device, HRESULT level);

struct DrawCall
{
    UINT startVertex;
    UINT primitiveCount;
    IDirect3DBaseTexture9* texture;
    IDirect3DPixelShader9* shader;
    bool blend;
    float constants[4]; // c0
};
// The DrawPrimitive calls since the last BeginScene.
std::vector<DrawCall> drawCalls(IDirect3DDevice9* device);
// The vertices of stream 0 as six floats each (x, y, z, rhw, u, v), `count` from `first`.
std::vector<float> streamVertices(IDirect3DDevice9* device, UINT first, UINT count);
// The last presented frame (null before the first Present) and the number of Presents.
QImage frontBuffer(IDirect3DDevice9* device);
int presentCount(IDirect3DDevice9* device);
int resetCount(IDirect3DDevice9* device);
// Textures and surfaces of the default pool that are still referenced.
int liveDefaultPoolResources(IDirect3DDevice9* device);
// Textures of any pool still referenced.
int liveTextures(IDirect3DDevice9* device);
// The size and format of a texture's level 0; (0, 0) for null.
D3DSURFACE_DESC textureDesc(IDirect3DBaseTexture9* texture);

} // namespace d3d9test
