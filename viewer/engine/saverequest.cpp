/*
 * Turns the viewer's save parameters into a fragment request, refusing unusable ones with a
 * reason; the request is filled only after the checks have passed.
 */
#include "viewer/engine/saverequest.h"

#include "platform/gantry/videosavingparams.h"

#include <QFileInfo>

#include <algorithm>

namespace saverequest {

bool fromParams(const VideoSaving::Params& params, uint32_t camera, TSaveRequest& request, QString& error)
{
    const QDateTime& from = params.range.first;
    const QDateTime& to = params.range.second;
    // Both times are stored unsigned, so the start must not be negative; the end then cannot be
    // either, as it lies later.
    if (!from.isValid() || !to.isValid() || from.toMSecsSinceEpoch() < 0 || to <= from) {
        error = QStringLiteral("the fragment's time range is empty or reversed");
        return false;
    }
    if (params.fileSize <= 0) {
        error = QStringLiteral("no size of the output files was given");
        return false;
    }
    const QString suffix = QFileInfo(params.fileName).suffix().toLower();
    if (params.fileName.isEmpty() || (suffix != QLatin1String("avi") && suffix != QLatin1String("vrc3"))) {
        error = QStringLiteral("the target file \"%1\" must end in .avi or .vrc3").arg(params.fileName);
        return false;
    }
    request.startMs = uint64_t(from.toMSecsSinceEpoch());
    request.endMs = uint64_t(to.toMSecsSinceEpoch());
    // Capped at 4095 MB, which is 4293918720 bytes; 4096 MB would wrap to 0 in 32 bits.
    request.partBytes = uint32_t(std::min(params.fileSize, kMaxPartMb)) * 1024u * 1024u;
    request.camera = camera;
    request.deleteIntermediate = params.deleteTemporaryFiles;
    request.path = params.fileName;
    return true;
}

} // namespace saverequest
