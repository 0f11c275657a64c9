#pragma once

#include "platform/diduda/decoderbrick.h"
#include "platform/diduda/workerthread.h"
#include "platform/dxva/hwaccel.h"
#include "bricks/messages/catalogue/blocks.h"

#include <functional>
#include <memory>
#include <vector>


// The video decoder brick: compressed frames ("SCDV") and previews ("CPrv") of one channel in,
// 32-bit BGRA pictures ("VRaw", "RPrv") out, decoded with FFmpeg (H.264, MJPEG, MPEG-4 part 2).
// The main decoder may be hardware-accelerated: its pictures then carry a surface descriptor
// instead of pixels. The brick's queues are served by a worker thread of its own, started at
// creation; its owner ends it with Destroy, never with a plain delete or a "Kill".
class CVidDecoder : public CDecoderBrick, public cWorkerThread
{
public:
    using AccelFactory = std::function<std::unique_ptr<CVidDecoder_hwaccel>()>;
    // The accelerator types, tried in order; the DXVA2 one from the start.
    static std::vector<AccelFactory> mAccels;

    CVidDecoder();
    ~CVidDecoder() override;

    bool IsKnownInput(const TContentDescriptor& content) const override;
    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;
    // Ends the worker thread, waits for it and deletes the brick.
    void Destroy() override;

    virtual bool CreateDecoder(CVidDecoder_context& context, uint32_t outputKind);
    virtual bool DestroyDecoder(CVidDecoder_context& context);
    // Decodes one picture from the bytes (which lie in the frame block being decoded or in the
    // brick's input buffer, followed by zero padding); returns the bytes consumed and sets the
    // context's `decoded`.
    virtual int Decompress(CVidDecoder_context& context, const uint8_t* bytes, int length);

    // Decodes one frame block in the context and sends its picture; true when one was sent.
    bool DecodeFrame(CVidDecoder_context& context, const cMemBlock& frame);

    // The aspect fields of a picture whose sample aspect ratio is `sar`: mode 15 with the ratio,
    // or mode 1 for square or unknown samples.
    static void SetAspect(CVidDecoder_context& context, AVRational sar);

    CVidDecoder_context& Main() { return mMain; }
    CVidDecoder_context& Preview() { return mPreview; }
    const cMemBlock& AccelContext() const { return mAccelContext; }
    size_t InputCapacity() const { return mInput ? mInput->size : 0; }
    // How often the input buffer had to be allocated (it is reused otherwise).
    int InputAllocations() const { return mInputAllocations; }

protected:
    void OnThreadStart() override;

private:
    static AVPixelFormat NegotiateFormat(AVCodecContext* codecContext, const AVPixelFormat* offered);
    // The decoder of the codec that an accelerator can open, or null.
    const AVCodec* ProbeAcceleratedCodec(CVidDecoder_context& context, AVCodecID id);
    // The frame's bytes, followed by the decoder library's zero padding: in place when the block
    // carries the padding (a stream brick's frames do), else copied into the input buffer. Null
    // when no memory could be had.
    const uint8_t* TakeInput(const cMemBlock& frame, const uint8_t* bytes, int length);
    bool CopyInput(const uint8_t* bytes, int length);
    // The buffer reference that the bytes lie in, for FFmpeg to hold instead of copying them.
    AVBufferRef* BufferHolding(const uint8_t* bytes, int length) const;
    bool UpdateScaler(CVidDecoder_context& context, const AVFrame& picture);
    bool ConvertPicture(CVidDecoder_context& context, uint8_t* pixels);
    void StopThread();

    TBrickConfig mThreadConfig;
    CVidDecoder_context mMain;
    CVidDecoder_context mPreview;
    AVBufferRef* mInput = nullptr; // the current frame's bytes and zero padding; grown, never shrunk
    int mInputSize = 0;
    AVBufferRef* mSpareInput = nullptr;
    int mInputAllocations = 0;
    // The frame block being decoded, lent to FFmpeg: the reference keeps the block alive for as
    // long as FFmpeg holds the packet. Null between frames and for frames that were copied.
    AVBufferRef* mLent = nullptr;
    cMemBlock mAccelContext; // "HWac"
};
