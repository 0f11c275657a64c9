#pragma once

#include <QRect>

namespace vrcexport {

// A saved window rectangle as it may be shown: kept when its title strip can be reached on one of
// the screens, else moved onto the primary screen (a stored position from a screen that is gone
// would put the window where nobody can see or move it).
QRect reachableGeometry(const QRect& saved);

} // namespace vrcexport
