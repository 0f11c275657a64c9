#pragma once

// Starts a private X server (Xvfb) on a free display for this process and points DISPLAY,
// QT_QPA_PLATFORM (xcb) and LIBGL_ALWAYS_SOFTWARE (Mesa's software OpenGL) at it. Call it before
// the application object exists. The server ends with the process. False when it did not come up.
bool startPrivateXServer();
