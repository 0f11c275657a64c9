#pragma once

#include <QString>

#include <cstdint>

namespace VideoSaving {
struct Params;
}

// One fragment save as a source's chain carries it out: one camera of a time range of the source's
// archive, written as archive parts of at most `partBytes` each to `path` (an ".avi" target has
// each part converted). Kept apart from both the viewer's request and the saver brick's record,
// so that neither has to be known where the other is.
struct TSaveRequest
{
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    uint32_t partBytes = 0;
    uint32_t camera = 0; // the archive channel (0..15)
    bool deleteIntermediate = false;
    QString path;
};

namespace saverequest {

// The largest part the saver can count (its part size is 32 bits), MB.
inline constexpr int kMaxPartMb = 4095;

// The viewer's request for the camera `camera`; false with a clear `error` when it cannot be
// saved: an empty or reversed range, no part size, or a target that is neither ".avi" nor ".vrc3".
bool fromParams(const VideoSaving::Params& params, uint32_t camera, TSaveRequest& request, QString& error);

} // namespace saverequest
