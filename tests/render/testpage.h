#pragma once

#include <QSize>

class cDrawImg;

// A page as the viewer draws one, for any engine: four windows of video pictures, fills,
// outlines and atlas text, the last window an off-screen panel (gradient and text) drawn in.
// The panel is made with the engine current when `drawEnginePage` is called.
void drawEnginePage(cDrawImg& screen, const QSize& size);
