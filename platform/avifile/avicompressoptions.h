#pragma once

#include <QString>

#include <cstdint>

namespace avifile {

enum class eAviCodec
{
    FullFrames, // 32-bit bottom-up bitmaps, no compression
    Mjpeg,
    Mpeg4Part2
};

// What the compressor dialog hands back for a video stream.
struct TAviCompressOptions
{
    eAviCodec codec = eAviCodec::FullFrames;
    bool keyFrames = true;
    int keyFrameEvery = 25;   // pictures between key frames, with keyFrames
    bool dataRateLimit = false;
    int dataRateKBps = 1000;  // kilobytes a second, with dataRateLimit
    int quality = 75;         // 0 (smallest) to 100 (best), without a data rate
};

QString codecTitle(eAviCodec codec);

} // namespace avifile
