/*
 * Builds the shown view that the timeline tests work on, drives it with synthetic events and
 * converts between times and pixels. The fixture's methods work through view, so SetUp has to run
 * first. Grabs, ticks and mouse events are handled before the helper returns, so a test can check
 * the result at once. The view reads its clock through a lambda over now, so assigning now is
 * enough to move time.
 */
#include "tests/widgets/timeline/timelinefixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

void TimelineFixture::SetUp()
{
    view = std::make_unique<OrbTimelineView>();
    view->attachDataContext(&data);
    view->setClock([this] { return now; });
    view->show();
    setViewport(W, H);
}

void TimelineFixture::TearDown()
{
    // The data member is declared after view and would be destroyed before it, so the view is
    // detached and destroyed here while its context still exists.
    view->detachDataContext();
    view.reset();
}

void TimelineFixture::setViewport(int width, int height)
{
    W = width;
    H = height;
    const QSize frame = view->size() - view->viewport()->size();
    view->resize(QSize(width, height) + frame);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->viewport()->size(), QSize(width, height));
}

QImage TimelineFixture::render()
{
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void TimelineFixture::tick()
{
    QMetaObject::invokeMethod(view.get(), "onTimer", Qt::DirectConnection);
}

bool TimelineFixture::timerActive() const
{
    const auto timers = view->findChildren<QTimer*>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
}

int TimelineFixture::time2x(double t) const
{
    // At W = 401 and zoom 3600 the middle is 199 and a pixel is 9 s, so a time 909 s after the
    // position lands on x = 300.
    return int((t - view->pos()) * previewWidth() / view->zoom() + std::floor(previewMiddle()));
}

double TimelineFixture::x2time(int x) const
{
    return view->pos() + (x - std::floor(previewMiddle())) * view->zoom() / previewWidth();
}

int TimelineFixture::textHeight() const
{
    return QFontMetrics(view->font()).boundingRect(QStringLiteral("000:000:000")).height();
}

void TimelineFixture::mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), button, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &e);
}

void TimelineFixture::click(QPoint at)
{
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void TimelineFixture::drag(QPoint from, QPoint to)
{
    // The button stays down afterwards, so the caller can check the state in mid-drag and sends
    // the release itself.
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}

QColor pictureColor(const char* name, int x, int y)
{
    const QImage picture(QStringLiteral(":/timeline/Resources/timeline/") + QLatin1String(name));
    return picture.pixelColor(x, y);
}

int distance(const QColor& a, const QColor& b)
{
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}
