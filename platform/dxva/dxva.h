#pragma once

#include "platform/dxva/dxenginectx.h"
#include "platform/dxva/hwaccel.h"

#include <memory>

// The DXVA2 accelerator of H.264 decoding on the Direct3D 9 drawing engine's device. The DXVA2
// library is not part of this platform, so an opening always fails after the engine's record has
// been read: the decoder then keeps to its software path. Everything around it (the record, the
// device lock, the generations and the reopening rule) works as it would with the library.
class CVidDecoder_DXVA : public CVidDecoder_hwaccel
{
public:
    CVidDecoder_DXVA();
    ~CVidDecoder_DXVA() override;

    // The factory the video decoder tries: a new, closed accelerator.
    static std::unique_ptr<CVidDecoder_hwaccel> Create();

    bool open(CVidDecoder_context& context) override;
    void close() override;
    void describe(const AVFrame& frame, std::span<uint8_t> out) override;
    bool isValid() override;
    void lock(bool on) override;

    const dxengine_ctx& EngineContext() const { return mEngineContext; }

private:
    // Run by the drawing side through a descriptor.
    static void FillSurfaceCallback(const TDecodedSurface* descriptor, void* target);
    bool fillSurface(void* surface, void* target);
    bool failOpen();

    dxengine_ctx mEngineContext;
    CVidDecoder_context* mContext = nullptr;
    bool mDecoderReady = false; // a DXVA2 decoder exists for the context
};

// The DXVA2 library's entry that creates the video services, or null where the library is not
// available (always on this platform). The first call that finds no library writes one line to
// the debug log.
void* Dxva2CreateVideoService();
