/*
 * Holds the window pointers that the pages look up, where the frame pointer turns null by itself
 * once its window is destroyed, while the main window pointer stays as set until setMain()
 * replaces it.
 */
#include "apps/parking/pages/appwindows.h"

#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QPointer>

namespace appwindows {

namespace {
QPointer<OrbWindow> gFrame;
MainWindow* gMain = nullptr;
} // namespace

OrbWindow* frame()
{
    return gFrame.data();
}

void setFrame(OrbWindow* window)
{
    gFrame = window;
}

MainWindow* main()
{
    return gMain;
}

void setMain(MainWindow* window)
{
    gMain = window;
}

void setDeviceName(const QString& html)
{
    if (OrbWindow* w = frame())
        w->orbWindowTitle()->setDeviceName(html);
}

QObject* content()
{
    OrbWindow* w = frame();
    return w ? w->centralWidget() : nullptr;
}

} // namespace appwindows
