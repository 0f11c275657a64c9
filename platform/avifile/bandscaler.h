#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace avifile {

// A same-size pixel-format conversion split into horizontal bands converted side by side, one
// FFmpeg scaler per band. The "J" full-range formats are taken as their plain twins with the
// range set on the scaler, which keeps the scaler on its fast paths.
class cBandScaler
{
public:
    cBandScaler() = default;
    ~cBandScaler();
    cBandScaler(const cBandScaler&) = delete;
    cBandScaler& operator=(const cBandScaler&) = delete;

    // False when FFmpeg has no such conversion.
    bool init(int width, int height, int sourceFormat, int targetFormat);
    bool matches(int width, int height, int sourceFormat) const
    {
        return width == mWidth && height == mHeight && sourceFormat == mSourceFormat;
    }
    // The arrays hold one entry per plane of their format.
    void scale(const uint8_t* const source[], const int sourceStride[], uint8_t* const target[],
               const int targetStride[]) const;
    void reset();

private:
    struct TBand
    {
        SwsContext* context = nullptr;
        int top = 0;
    };

    // The bands after the first run on threads of their own, kept from one picture to the next.
    void startWorkers();
    void stopWorkers();
    void work(std::size_t band);

    std::vector<TBand> mBands;
    std::vector<std::thread> mWorkers;
    mutable std::mutex mMutex;
    mutable std::condition_variable mWake, mDone;
    mutable std::function<void(std::size_t)> mJob;
    mutable uint64_t mGeneration = 0;
    mutable int mPending = 0;
    bool mStopping = false;
    int mWidth = -1, mHeight = -1, mSourceFormat = -1;
    AVPixelFormat mSource = AV_PIX_FMT_NONE, mTarget = AV_PIX_FMT_NONE;
    int mSourcePlanes = 0, mTargetPlanes = 0;
};

} // namespace avifile
