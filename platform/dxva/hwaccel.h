#pragma once

#include "platform/diduda/memblock.h"

#include <QVariant>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CVidDecoder;
class CVidDecoder_hwaccel;
struct CVidDecoder_context;

// What a "VRaw" block carries instead of pixels when its picture was decoded on the graphics
// card: 32 bytes after the picture header. The drawing side that owns the device calls
// `callback` with the descriptor and its own target surface while it holds the device lock; the
// callback puts the decoded surface into the target. A descriptor of an earlier opening of the
// accelerator (another generation) does nothing. It is good only for the picture it came with.
struct TDecodedSurface
{
    using Callback = void (*)(const TDecodedSurface* descriptor, void* target);

    Callback callback = nullptr;
    CVidDecoder_context* context = nullptr;
    void* surface = nullptr; // the decoded frame's fourth data pointer
    uint32_t generation = 0; // the opening that produced the surface
    uint32_t unused = 0;
};
static_assert(sizeof(TDecodedSurface) == 32, "the descriptor fills the 32 picture bytes of a block");

// A hardware accelerator of one decoder context. Created closed by its factory; `open` sets it up
// for the context (selecting the context's pixel format among those FFmpeg offered) and, when it
// succeeds for the first time, leaves the device lock held: the decoding call that caused the
// opening releases it. The decoder attaches an opened accelerator to the context and deletes it
// with the context.
class CVidDecoder_hwaccel
{
public:
    // At most one reopening of a failing accelerator per this many ms of the process clock.
    static constexpr int64_t kReopenIntervalMs = 1001;

    virtual ~CVidDecoder_hwaccel();
    virtual bool open(CVidDecoder_context& context) = 0;
    virtual void close() = 0;
    // Writes the descriptor of the frame's surface into `out` (at least 32 bytes).
    virtual void describe(const AVFrame& frame, std::span<uint8_t> out) = 0;
    // Checked before every decoding call: false while the accelerator cannot decode.
    virtual bool isValid() = 0;
    // true locks, false unlocks the device lock; nothing when no lock is known.
    virtual void lock(bool on) = 0;

    // The current opening; 0 while closed.
    uint32_t Generation() const { return mGeneration; }

    // True when the descriptor belongs to the current opening of the accelerator its context
    // holds now.
    static bool IsCurrent(const TDecodedSurface& descriptor);

    // True when a reopening may be tried at `nowMs` (then that time is taken as the last one).
    bool TakeReopenTurn(int64_t nowMs);
    // Milliseconds of a monotonic clock that starts with the process.
    static int64_t ProcessClockMs();

protected:
    // A new generation: the time of day in ms, never 0 and never the one before.
    void NewGeneration();
    void ClearGeneration() { mGeneration = 0; }
    // Writes a descriptor of this accelerator's current generation.
    void WriteDescriptor(TDecodedSurface::Callback callback, CVidDecoder_context* context, void* surface,
                         std::span<uint8_t> out) const;

private:
    uint32_t mGeneration = 0;
    uint32_t mLastGeneration = 0;
    int64_t mLastReopen = INT64_MIN / 2;
};

// One decoder of a video decoder brick (the main one, or the one for previews): FFmpeg's codec,
// its context and frames, the scaler of the software path and the accelerator of the hardware
// path, with the size and aspect of the last picture.
struct CVidDecoder_context
{
    CVidDecoder_context();
    ~CVidDecoder_context();
    CVidDecoder_context(const CVidDecoder_context&) = delete;
    CVidDecoder_context& operator=(const CVidDecoder_context&) = delete;

    // The acceleration variant; an invalid variant when there is none.
    QVariant AccelerationVariant() const { return acceleration; }

    const AVCodec* codec = nullptr;
    AVCodecContext* codecContext = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* bgraPicture = nullptr; // describes the output block's pixel bytes
    std::unique_ptr<CVidDecoder_hwaccel> accelerator;
    CVidDecoder* owner = nullptr;
    // The drawing engine's acceleration variant the decoder was given; invalid means software decoding.
    QVariant acceleration;
    std::vector<int> formats;
    int selectedFormat = -1;
    int pictureBytes = 0;
    int width = 0;
    int height = 0;
    int aspectMode = 1;
    int aspectNum = 1;
    int aspectDen = 1;
    bool decoded = false;
    uint32_t outputKind = 0;

    AVPacket* packet = nullptr; // lent the input bytes for each decoding call
    // Rows of a width whose BGRA stride is not a multiple of 64 bytes are converted here first
    // (av_malloc'd, grown only): the vector converters write whole groups of pixels.
    uint8_t* scratch = nullptr;
    size_t scratchSize = 0;
    // The scaler is remade when any of these changes.
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    // Device locks the decoding call under way holds: the one it took through the accelerator
    // attached when it began, and one for each accelerator whose first opening it caused.
    int callLocks = 0;
};
