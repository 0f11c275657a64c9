#pragma once

#include <cstdint>

// The small rules of a fragment save, kept apart from the brick so they read (and test) on their own.
namespace VideoSaving {

// Whether records of channel c are kept when saving camera `camera`: the camera itself, its
// companion channel (camera + 128), both sound channels, their companions and the service
// channels 250 to 255.
constexpr bool channelPasses(uint32_t c, uint32_t camera)
{
    if (c == camera || c == uint64_t(camera) + 128)
        return true;
    return c == 16 || c == 17 || c == 144 || c == 145 || (c >= 250 && c <= 255);
}

// The end of a chunk: its start plus its length rounded to whole seconds. A finish before the start
// counts as an empty chunk.
constexpr uint64_t chunkEnd(uint64_t chunkStart, uint64_t finish)
{
    const uint64_t d = finish > chunkStart ? finish - chunkStart : 0;
    return chunkStart + (d + 500) / 1000 * 1000;
}

// Percent of the range [start, end) that lies before `time`, within 0 to 100; an empty range is done.
constexpr int32_t progressPercent(uint64_t time, uint64_t start, uint64_t end)
{
    if (end <= start || time >= end)
        return 100;
    if (time <= start)
        return 0;
    return int32_t((unsigned __int128)(time - start) * 100 / (end - start));
}

} // namespace VideoSaving
