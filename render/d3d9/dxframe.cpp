// Rendering a frame: the screen's recording becomes textured rectangles in the vertex buffer,
// drawn in batches of rectangles that share a texture.
#include "render/d3d9/dxengine.h"

#include "platform/d3d9/d3dx9shader.h"
#include "render/d3d9/dximgdata.h"
#include "render/d3d9/dxlog.h"
#include "render/image/drawimg.h"

#include <cstring>

namespace {

// Images drawn into images deeper than this are left out: a loop of images drawing each other
// would otherwise never end.
constexpr int kMaxNesting = 32;

// Null means both sides are zero: a 0 by 5 rectangle still counts as a place. `renderFrame` passes
// such a null rectangle to say that the screen has no enclosing command.
bool isNull(const QRectF& r)
{
    return r.width() == 0 && r.height() == 0;
}

} // namespace

// Works in two passes under the device lock: `prepareImage` first turns the recording into
// vertices and batches, then the batches are drawn in order and presented. A missing or unready
// device counts as success, so false comes back only when something throws.
bool cDXEngine::renderFrame()
{
    if (!mDevice)
        return true;
    const QMutexLocker lock(&mDeviceLock);
    try {
        if (!deviceReady())
            return true; // skipped; tried again with the next frame
        mVertexCount = 0;
        mBatches.clear();
        void* locked = nullptr;
        // A failed lock does not end the frame. `mBatches` is already empty by then, so the screen
        // is still cleared and presented, just with nothing drawn on it.
        const HRESULT hr = mVertexBuffer ? mVertexBuffer->Lock(0, 0, &locked, 0) : D3DERR_INVALIDCALL;
        if (FAILED(hr)) {
            DX_LOG_FAILURE("cDXEngine::endUpdate", "mVertexBuffer->Lock(0, 0, (void**)&mVertices, 0)", hr);
        } else {
            mVertices = static_cast<uint8_t*>(locked);
            // Has to run between Lock and Unlock, because `pushRect` writes straight through
            // `mVertices` and drops rectangles while it is null.
            prepareImage(mScreenImage, QPointF(0, 0), QRectF(), 0);
            mVertexBuffer->Unlock();
            mVertices = nullptr;
        }
        device().Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        device().BeginScene();
        // The stride of 24 is the six 4-byte floats that `pushVertex` writes for a vertex; the two
        // must change together.
        device().SetStreamSource(0, mVertexBuffer, 0, 24);
        device().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device().SetPixelShader(nullptr);
        // These two mirror the device state set just above, so a state is sent only when a batch
        // differs from the one before. Their starting values must match those calls, or the first
        // batch could be drawn with the wrong state.
        IDirect3DPixelShader9* shader = nullptr;
        bool blend = true;
        for (const Batch& batch : mBatches) {
            if (batch.shader) {
                // Sent for every batch with a shader, even when the shader stays the same, because
                // the next texture may have another size.
                const float size[4] = {float(batch.textureWidth), float(batch.textureHeight), 0, 0};
                device().SetPixelShaderConstantF(0, size, 1);
            }
            if (batch.shader != shader) {
                device().SetPixelShader(batch.shader);
                shader = batch.shader;
            }
            device().SetTexture(0, batch.texture);
            if (batch.blend != blend) {
                device().SetRenderState(D3DRS_ALPHABLENDENABLE, batch.blend);
                blend = batch.blend;
            }
            // Counts triangles, not vertices: a batch of three rectangles starting at the second
            // one in the buffer has first vertex 6 and 6 primitives.
            device().DrawPrimitive(D3DPT_TRIANGLELIST, UINT(batch.firstVertex), UINT(batch.primitives));
        }
        device().EndScene();
        device().Present(nullptr, nullptr, nullptr, nullptr);
        return true;
    } catch (...) {
        mVertices = nullptr;
        return false;
    }
}

// Makes sure the record's texture exists and holds its picture; false when it cannot be drawn
// this frame.
bool cDXEngine::readyTexture(cDXImgData& cd)
{
    // Made before the last device reset: both objects are dropped here, and the texture is created
    // and filled again below from the picture or frame the record still holds.
    if (cd.texture && cd.resetGeneration != mResetCount) {
        cd.resetGeneration = mResetCount;
        cd.dirty = true;
        releaseShader(cd);
        releaseTexture(cd);
    }
    if (!cd.texture && cd.hasPicture()) {
        const QSize size = cd.pictureSize();
        // A frame is copied in by the device, which needs a render target, and those exist only in
        // the default pool. A picture is written by the CPU through LockRect, so it gets a managed
        // texture with alpha.
        const HRESULT hr = cd.frame ? device().CreateTexture(UINT(size.width()), UINT(size.height()), 1,
                                                             D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                                             D3DPOOL_DEFAULT, &cd.texture, nullptr)
                                    : device().CreateTexture(UINT(size.width()), UINT(size.height()), 1, 0,
                                                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cd.texture, nullptr);
        if (FAILED(hr)) {
            DX_LOG_FAILURE("cDXEngine::prepareImage",
                           "device().CreateTexture(w, h, 1, usage, format, pool, &cd.tex, 0)", hr);
            cd.texture = nullptr;
            return false;
        }
        // Direct3D 9 refuses to reset a device while default-pool resources are alive, so these
        // textures are listed for release beforehand. Managed ones survive a reset and stay off
        // the list.
        if (cd.frame)
            addAppControlledResource(&cd);
        cd.resetGeneration = mResetCount;
        cd.dirty = true;
    }
    if (!cd.texture)
        return false;
    if (cd.dirty) {
        if (cd.frame) {
            IDirect3DSurface9* surface = nullptr;
            const HRESULT hr = cd.texture->GetSurfaceLevel(0, &surface);
            if (FAILED(hr)) {
                DX_LOG_FAILURE("cDXEngine::prepareImage", "cd.tex->GetSurfaceLevel(0, &dst)", hr);
                return false;
            }
            const bool copied = cd.frame->copyTo(surface);
            surface->Release();
            if (!copied)
                return false; // stays dirty: tried again next frame
        } else {
            D3DLOCKED_RECT r;
            const HRESULT hr = cd.texture->LockRect(0, &r, nullptr, 0);
            if (FAILED(hr)) {
                DX_LOG_FAILURE("cDXEngine::prepareImage", "cd.tex->LockRect(0, &r, 0, 0)", hr);
                return false;
            }
            // Rows are copied one at a time because the texture's pitch may be wider than the
            // picture's row. Four bytes a pixel holds because pictures are stored in 32-bit
            // formats.
            const qsizetype rowBytes = qsizetype(cd.picture.width()) * 4;
            for (int y = 0; y < cd.picture.height(); ++y)
                std::memcpy(static_cast<uint8_t*>(r.pBits) + qsizetype(y) * r.Pitch, cd.picture.constScanLine(y),
                            size_t(rowBytes));
            cd.texture->UnlockRect(0);
        }
        // Reached only after a successful copy; the early returns above leave the record dirty, so
        // the next frame fills it again.
        cd.dirty = false;
    }
    // A filter that cannot be compiled does not stop the drawing: the record keeps a null shader
    // and the picture is drawn without it.
    if (!cd.shaderText.isEmpty() && !cd.shader) {
        const QByteArray a = cd.shaderText.toLocal8Bit();
        ID3DXBuffer* pCode = nullptr;
        ID3DXBuffer* pError = nullptr;
        const HRESULT hr = ::D3DXCompileShader(a.data(), UINT(a.size()), nullptr, nullptr, "main", "ps_2_0", 0,
                                               &pCode, &pError, nullptr);
        if (FAILED(hr)) {
            DX_LOG_FAILURE("cDXEngine::prepareImage",
                           "::D3DXCompileShader( a.data(), a.size(), 0, 0, \"main\", \"ps_2_0\", 0, &pCode, "
                           "&pError, 0)",
                           hr);
        } else {
            device().CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &cd.shader);
        }
        if (pCode)
            pCode->Release();
        if (pError)
            pError->Release();
        if (!cd.shader)
            cd.shaderText.clear(); // not tried again for this picture
    }
    return true;
}

// Walks the recording depth first, so later commands land on top. `offset` moves an image's
// commands to where it was drawn: a command at (5, 5) in an image placed at (100, 50) ends up at
// (105, 55). `rect` is the whole area given to the image by the command that drew it.
void cDXEngine::prepareImage(cDrawImg* img, const QPointF& offset, const QRectF& rect, int depth)
{
    cDXImgData* own = dataOf(img);
    if (!own || depth > kMaxNesting)
        return;
    // Copied: a hardware frame's copy function may not change the list, but nothing here relies
    // on it.
    const std::vector<cDXCommand> commands = own->commands;
    for (const cDXCommand& command : commands) {
        cDXImgData* cd = dataOf(command.source);
        if (!cd)
            continue;
        // A source with its own recording is expanded in place; one without, such as a colour
        // pixel or a font atlas, is drawn as a plain texture. A command naming the image itself
        // stands for its own picture and must not be expanded, or it would recurse into itself.
        if (!cd->commands.empty() && command.source != img) {
            const QPointF at(command.destination.left() + offset.x(), command.destination.top() + offset.y());
            prepareImage(command.source, at, QRectF(at, command.destination.size()), depth + 1);
            continue;
        }
        if (!readyTexture(*cd))
            continue;
        // Inside another image, the image's own picture fills the area it was given: recorded at
        // 720 by 576 but drawn into a 360 by 288 area, it shrinks to that. On the screen itself
        // the recorded destination stands.
        const QRectF destination = command.source == img && !isNull(rect) ? rect
                                                                          : command.destination.translated(offset);
        pushRect(destination, command.sourceRect, QSizeF(cd->pictureSize()), *cd);
    }
}

void cDXEngine::pushVertex(float x, float y, float u, float v)
{
    // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves; moving the
    // corner by half a pixel lines them up, so unscaled pictures stay sharp.
    const float vertex[6] = {x - 0.5f, y - 0.5f, 0.0f, 1.0f, u, v};
    std::memcpy(mVertices + size_t(mVertexCount) * sizeof vertex, vertex, sizeof vertex);
    ++mVertexCount;
}

void cDXEngine::pushRect(const QRectF& dst, const QRectF& src, const QSizeF& textureSize, const cDXImgData& cd)
{
    // Rectangles beyond the buffer's 10,000 are left out whole, so a batch never ends in half a
    // rectangle.
    if (!mVertices || mVertexCount + 6 > kMaxVertices)
        return;
    const float x = float(dst.x()), y = float(dst.y()), w = float(dst.width()), h = float(dst.height());
    const float tw = float(textureSize.width()), th = float(textureSize.height());
    // Texels become fractions of the texture: a source from 32 to 72 in a texture 256 wide gives
    // 0.125 to 0.28125.
    const float u0 = float(src.x()) / tw, v0 = float(src.y()) / th;
    const float u1 = float(src.x() + src.width()) / tw, v1 = float(src.y() + src.height()) / th;
    const int first = mVertexCount;
    // Two triangles sharing the diagonal from top left to bottom right, both clockwise, which
    // Direct3D's default culling keeps.
    pushVertex(x, y, u0, v0);
    pushVertex(x + w, y, u1, v0);
    pushVertex(x + w, y + h, u1, v1);
    pushVertex(x, y, u0, v0);
    pushVertex(x + w, y + h, u1, v1);
    pushVertex(x, y + h, u0, v1);
    // Only the last batch may grow, since joining an earlier one would change what covers what.
    // Ten letters in a row from one atlas become one batch of 20 triangles.
    if (!mBatches.empty() && mBatches.back().texture == cd.texture) {
        mBatches.back().primitives += 2;
        return;
    }
    mBatches.push_back({first, 2, textureSize.width(), textureSize.height(), cd.texture, cd.shader, cd.blend});
}
