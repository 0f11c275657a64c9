/*
 * Shortens the readers' waits by one factor taken from the environment.
 */
#include "bricks/readers/net/nettimings.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace netproto {

double netTimeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("OSTROVID_NET_TIME_SCALE").toDouble(&ok);
        return ok && v > 0 && v <= 1 ? v : 1.0;
    }();
    return scale;
}

int netMs(int ms)
{
    const double scale = netTimeScale();
    if (scale == 1.0 || ms <= 2)
        return ms;
    // With 0.02, 60000 becomes 1200, 3000 gives 60 and is raised to 250, and 100 stays 100.
    return std::max(std::min(ms, kScaledFloorMs), int(std::lround(ms * scale)));
}

} // namespace netproto
