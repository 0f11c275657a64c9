/*
 * Copies the drawing engine's record, takes its device lock and tries to open a decoder, which
 * ends in failOpen() with the lock released and no format selected. isValid() retries this at
 * limited intervals, and the drawing side comes back through FillSurfaceCallback() with a
 * descriptor that describe() wrote. Calls to lock() nest, so each lock(true) needs its own
 * lock(false).
 */
#include "platform/dxva/dxva.h"

#include "platform/gantry/debuglog.h"

#include <QRecursiveMutex>

#include <algorithm>

void* Dxva2CreateVideoService()
{
    static const bool logged = [] {
        cDebugLog::Write_to_log(
            "VidDecoder: DXVA2 is not available on this platform; video is decoded in software");
        return true;
    }();
    (void)logged;
    return nullptr;
}

CVidDecoder_DXVA::CVidDecoder_DXVA() = default;

CVidDecoder_DXVA::~CVidDecoder_DXVA()
{
    close();
}

std::unique_ptr<CVidDecoder_hwaccel> CVidDecoder_DXVA::Create()
{
    return std::make_unique<CVidDecoder_DXVA>();
}

bool CVidDecoder_DXVA::open(CVidDecoder_context& context)
{
    RegisterDxEngineCtx();
    const QVariant variant = context.AccelerationVariant();
    const dxengine_ctx* engine = DxEngineCtxOf(variant);
    if (!engine) {
        mEngineContext = {};
        return false;
    }
    // The record is copied before lock(true), since lock() finds the mutex in it.
    mEngineContext = *engine;
    mContext = &context;
    lock(true);
    context.selectedFormat = -1;
    const auto& offered = context.formats;
    if (std::find(offered.begin(), offered.end(), int(AV_PIX_FMT_DXVA2_VLD)) != offered.end())
        context.selectedFormat = AV_PIX_FMT_DXVA2_VLD;
    if (!Dxva2CreateVideoService() || context.selectedFormat < 0)
        return failOpen();
    // With the library the decoder and processor services, the decoder and its surfaces would be
    // made here; nothing of them exists on this platform.
    return failOpen();
}

bool CVidDecoder_DXVA::failOpen()
{
    // Releases the lock open() took; close() then takes and releases its own.
    lock(false);
    close();
    if (mContext)
        mContext->selectedFormat = -1;
    return false;
}

void CVidDecoder_DXVA::close()
{
    lock(true);
    mDecoderReady = false;
    // With generation 0, descriptors handed out earlier fail IsCurrent() and draw nothing.
    ClearGeneration();
    lock(false);
}

void CVidDecoder_DXVA::describe(const AVFrame& frame, std::span<uint8_t> out)
{
    WriteDescriptor(&CVidDecoder_DXVA::FillSurfaceCallback, mContext, frame.data[3], out);
}

bool CVidDecoder_DXVA::isValid()
{
    // Only H.264 depends on the accelerator here; another codec, or no context yet, counts as
    // valid.
    if (!mContext || !mContext->codecContext || mContext->codecContext->codec_id != AV_CODEC_ID_H264)
        return true;
    lock(true);
    bool valid = mDecoderReady;
    // close() and open() lock again inside this lock, which is why the mutex must be recursive.
    // Without a turn the call returns false and tries nothing.
    if (!valid && TakeReopenTurn(ProcessClockMs())) {
        close();
        valid = open(*mContext);
    }
    lock(false);
    return valid;
}

void CVidDecoder_DXVA::lock(bool on)
{
    if (!mEngineContext.lock)
        return;
    if (on)
        mEngineContext.lock->lock();
    else
        mEngineContext.lock->unlock();
}

void CVidDecoder_DXVA::FillSurfaceCallback(const TDecodedSurface* descriptor, void* target)
{
    // Checked first, because the accelerator is reached through the descriptor's context and may
    // have been closed or reopened since.
    if (!descriptor || !CVidDecoder_hwaccel::IsCurrent(*descriptor))
        return;
    auto* accelerator = dynamic_cast<CVidDecoder_DXVA*>(descriptor->context->accelerator.get());
    if (accelerator)
        accelerator->fillSurface(descriptor->surface, target);
}

bool CVidDecoder_DXVA::fillSurface(void*, void*)
{
    // No video processor exists without the library.
    return mDecoderReady && Generation() != 0;
}
