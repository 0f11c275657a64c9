#pragma once

#include <QByteArray>
#include <QSize>

class CIniFile;
class OrbWindow;
class QDialogButtonBox;
class QKeyEvent;
class QWidget;

namespace vrcexport {

// An export tool's options window inside the house frame: the frame's title carries the window's
// title and the settings' version, the device name is hidden.
void dressFrame(OrbWindow& frame, QWidget& window, CIniFile& ini);

// Shows the frame where the session last left it (defaultSize the first time) and returns once
// the user closes it.
void showFrameUntilClosed(OrbWindow& frame, CIniFile& ini, const QByteArray& session, QSize defaultSize);

// Keeps the frame's placement for the session's next run; a maximised frame keeps its last
// normal rectangle.
void saveFramePlacement(const OrbWindow& frame, CIniFile& ini, const QByteArray& session);

// Return and Enter press the box's Ok button, Escape its Cancel button; false for other keys.
bool pressDialogButton(QDialogButtonBox* box, const QKeyEvent* event);

} // namespace vrcexport
