/*
 * Holds what accelerators share: the generation that ties a descriptor to one opening, and the
 * clock and interval that limit reopening.
 */
#include "platform/dxva/hwaccel.h"

#include <QElapsedTimer>
#include <QTime>

#include <cstring>

CVidDecoder_hwaccel::~CVidDecoder_hwaccel() = default;

bool CVidDecoder_hwaccel::IsCurrent(const TDecodedSurface& descriptor)
{
    const CVidDecoder_context* context = descriptor.context;
    return context && context->accelerator && descriptor.generation != 0 &&
           context->accelerator->Generation() == descriptor.generation;
}

bool CVidDecoder_hwaccel::TakeReopenTurn(int64_t nowMs)
{
    // After a turn at 5000 ms, 6000 is refused and 6001 allowed; the far negative starting value
    // lets the first call through without overflow.
    if (nowMs - mLastReopen < kReopenIntervalMs)
        return false;
    mLastReopen = nowMs;
    return true;
}

int64_t CVidDecoder_hwaccel::ProcessClockMs()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

void CVidDecoder_hwaccel::NewGeneration()
{
    // Adding 1 keeps midnight from giving 0, which means closed. Two openings in that same
    // millisecond get 1 and then 2.
    uint32_t generation = uint32_t(QTime::currentTime().msecsSinceStartOfDay()) + 1;
    if (generation == mLastGeneration)
        ++generation;
    mGeneration = mLastGeneration = generation;
}

void CVidDecoder_hwaccel::WriteDescriptor(TDecodedSurface::Callback callback, CVidDecoder_context* context,
                                          void* surface, std::span<uint8_t> out) const
{
    if (out.size() < sizeof(TDecodedSurface))
        return;
    TDecodedSurface d;
    d.callback = callback;
    d.context = context;
    d.surface = surface;
    d.generation = mGeneration;
    // Copied as bytes, since the output span need not be aligned for the struct.
    std::memcpy(out.data(), &d, sizeof d);
}

CVidDecoder_context::CVidDecoder_context() = default;
CVidDecoder_context::~CVidDecoder_context() = default;
