/*
 * Tests whether enough of a window's top strip lies on a single screen, and otherwise centres the
 * window on the primary one.
 */
#include "apps/export/common/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vrcexport {

namespace {

// Enough of the top edge to grab the title bar with the mouse.
constexpr int kGrabWidth = 40;
constexpr int kGrabHeight = 20;

} // namespace

QRect reachableGeometry(const QRect& saved)
{
    const QRect grab(saved.left(), saved.top(), std::min(saved.width(), kGrabWidth * 4), kGrabHeight);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(grab);
        // An 800 wide window at left -100 shows 60 of its strip's 160 pixels on a screen starting
        // at 0 and stays; at -130 it shows 30 and is moved.
        if (common.width() >= std::min(kGrabWidth, grab.width()) && common.height() >= kGrabHeight / 2)
            return saved;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return saved;
    const QRect area = primary->availableGeometry();
    QRect moved(QPoint(), saved.size().boundedTo(area.size()));
    moved.moveCenter(area.center());
    return moved;
}

} // namespace vrcexport
