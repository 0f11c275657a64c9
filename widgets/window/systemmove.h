#pragma once

class QWidget;

namespace orb {

// On Wayland a client cannot place its own top-level windows; the compositor moves a frameless
// window when asked at a press. Returns true when the compositor took the move over, false where
// the caller moves the window itself (X11 and the other platforms).
bool startSystemMove(QWidget* widget);

} // namespace orb
