/*
 * Keeps the last presented frame and takes over the widget's paint events to draw it.
 */
#include "platform/d3d9/presenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

CD3D9Presenter::CD3D9Presenter(QWidget* widget) : mWidget(widget)
{
    if (mWidget)
        mWidget->installEventFilter(this);
}

CD3D9Presenter::~CD3D9Presenter()
{
    if (mWidget)
        mWidget->removeEventFilter(this);
}

void CD3D9Presenter::present(const QImage& frame)
{
    mFrame = frame;
    if (mWidget && !mDelivering)
        mWidget->update();
}

bool CD3D9Presenter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mWidget || event->type() != QEvent::Paint || mDelivering)
        return false;
    // The event sent below comes back through this same filter; the flag lets it pass on to the
    // widget and makes present() store a frame without asking for another paint.
    mDelivering = true;
    QCoreApplication::sendEvent(mWidget, event);
    mDelivering = false;
    // The pointer is tested again because the widget's own handler may have destroyed it.
    if (mWidget && !mFrame.isNull()) {
        QPainter painter(mWidget);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // As on a device, the back buffer is stretched over the whole client area.
        painter.drawImage(mWidget->rect(), mFrame);
    }
    return true;
}
