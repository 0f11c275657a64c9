/*
 * Converts pictures from one pixel format to another at the same size by cutting them into
 * horizontal bands and scaling the bands in parallel. init must succeed before scale has any
 * effect: it builds one FFmpeg context per band and starts a thread for every band but the first.
 * scale then publishes a job under the mutex, converts the first band on the calling thread and
 * blocks until the workers have counted themselves out. reset joins the threads and frees the
 * contexts, and both init and the destructor go through it.
 */
#include "platform/avifile/bandscaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <thread>

namespace avifile {

namespace {

constexpr int kMaxBands = 4;
// The band count is height / kMinBandRows, limited by the cores and kMaxBands: 200 rows give 2
// bands, and fewer than 96 rows still give 1.
constexpr int kMinBandRows = 96;

AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange)
{
    fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    default:
        fullRange = false;
        return format;
    }
}

// Rows of plane `plane` above row `y` of the picture.
int planeRow(AVPixelFormat format, int plane, int y)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return (plane == 1 || plane == 2) && d ? y >> d->log2_chroma_h : y;
}

} // namespace

cBandScaler::~cBandScaler()
{
    reset();
}

void cBandScaler::reset()
{
    // The workers use the contexts, so they must be joined before the contexts are freed.
    stopWorkers();
    for (TBand& b : mBands)
        sws_freeContext(b.context);
    mBands.clear();
    mWidth = mHeight = mSourceFormat = -1;
}

bool cBandScaler::init(int width, int height, int sourceFormat, int targetFormat)
{
    reset();
    bool sourceFull = false, targetFull = false;
    mSource = plainFormat(AVPixelFormat(sourceFormat), sourceFull);
    mTarget = plainFormat(AVPixelFormat(targetFormat), targetFull);
    mSourcePlanes = std::clamp(av_pix_fmt_count_planes(mSource), 0, 4);
    mTargetPlanes = std::clamp(av_pix_fmt_count_planes(mTarget), 0, 4);
    // av_pix_fmt_count_planes answers a negative error for an unknown format, which the clamp
    // turns into 0 and this check refuses.
    if (mSourcePlanes == 0 || mTargetPlanes == 0)
        return false;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(std::min(cores, height / kMinBandRows), 1, kMaxBands);
    // For 1080 rows in 4 bands, 270 is rounded down to 256; the bands start at 0, 256, 512 and
    // 768, and the last one takes the remaining 312 rows.
    const int rows = (height / bands) & ~15; // whole chroma rows in every band
    const int* table = sws_getCoefficients(SWS_CS_DEFAULT);
    for (int i = 0; i < bands; ++i) {
        const int top = i * rows;
        const int h = i + 1 == bands ? height - top : rows;
        SwsContext* c =
            sws_getContext(width, h, mSource, width, h, mTarget, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!c) {
            reset();
            return false;
        }
        sws_setColorspaceDetails(c, table, sourceFull ? 1 : 0, table, targetFull ? 1 : 0, 0, 1 << 16, 1 << 16);
        mBands.push_back({c, top});
    }
    mWidth = width;
    mHeight = height;
    mSourceFormat = sourceFormat;
    startWorkers();
    return true;
}

void cBandScaler::startWorkers()
{
    mStopping = false;
    for (std::size_t i = 1; i < mBands.size(); ++i)
        mWorkers.emplace_back([this, i] { work(i); });
}

void cBandScaler::stopWorkers()
{
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& t : mWorkers)
        t.join();
    mWorkers.clear();
}

void cBandScaler::work(std::size_t band)
{
    uint64_t seen = 0;
    std::unique_lock lock(mMutex);
    while (true) {
        mWake.wait(lock, [&] { return mStopping || mGeneration != seen; });
        if (mStopping)
            return;
        seen = mGeneration;
        auto job = mJob;
        lock.unlock();
        // Runs without the mutex; holding it here would make the bands take turns.
        job(band);
        lock.lock();
        if (--mPending == 0)
            mDone.notify_one();
    }
}

void cBandScaler::scale(const uint8_t* const source[], const int sourceStride[], uint8_t* const target[],
                        const int targetStride[]) const
{
    auto run = [&](std::size_t i) {
        const TBand& b = mBands[i];
        const int bottom = i + 1 == mBands.size() ? mHeight : mBands[i + 1].top;
        // The scaler reads four planes and strides; the callers' arrays hold the format's own.
        const uint8_t* src[4] = {};
        uint8_t* dst[4] = {};
        int srcStride[4] = {}, dstStride[4] = {};
        for (int p = 0; p < mSourcePlanes; ++p) {
            srcStride[p] = sourceStride[p];
            // A band starting at row 256 reads 4:2:0 chroma from row 128, as those planes have
            // half the rows.
            src[p] = source[p] + std::ptrdiff_t(planeRow(mSource, p, b.top)) * sourceStride[p];
        }
        for (int p = 0; p < mTargetPlanes; ++p) {
            dstStride[p] = targetStride[p];
            dst[p] = target[p] + std::ptrdiff_t(planeRow(mTarget, p, b.top)) * targetStride[p];
        }
        // Each context was made for its band's height, so the pointers are moved to the band and
        // the slice starts at row 0.
        sws_scale(b.context, src, srcStride, 0, bottom - b.top, dst, dstStride);
    };
    if (mBands.empty())
        return;
    {
        std::lock_guard lock(mMutex);
        mJob = run;
        mPending = int(mWorkers.size());
        ++mGeneration;
    }
    mWake.notify_all();
    run(0);
    std::unique_lock lock(mMutex);
    // The job refers to this call's lambda and the caller's arrays, so returning before the last
    // worker is done would leave it with dangling references.
    mDone.wait(lock, [&] { return mPending == 0; });
}

} // namespace avifile
