/*
 * Asks the platform window for a compositor move on Wayland; a widget whose window has no handle
 * yet yields false.
 */
#include "widgets/window/systemmove.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace orb {

bool startSystemMove(QWidget* widget)
{
    if (!widget || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QWindow* handle = widget->window()->windowHandle();
    return handle && handle->startSystemMove();
}

} // namespace orb
