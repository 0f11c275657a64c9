// A source bound to a view: requests go to it, answers, events, range and position come back,
// and the view shows times in its zone.
#include "tests/widgets/timeline/timelinefixture.h"

#include "widgets/timeline/orbtimelinesource.h"

#include <QSignalSpy>

namespace {

class FakeSource : public OrbTimelineSource
{
public:
    qint64 toLocal(qint64 utc) const override { return utc + 5 * 3600; }
    void requestPreview(double from, double to) override
    {
        previews.append({from, to});
        QPixmap picture(8, 6);
        picture.fill(Qt::cyan);
        emit previewReady(from, picture);
    }
    void requestActivity(double from, double to, int counts) override
    {
        activity.append({from, to});
        emit activityReady(QList<unsigned char>(counts, 0x1E), from, to);
    }
    QList<std::pair<double, double>> previews;
    QList<std::pair<double, double>> activity;
};

class TimelineSource : public TimelineFixture
{
};

TEST_F(TimelineSource, RequestsAreAnsweredIntoTheCaches)
{
    // Wide enough for the strips around the view to stay inside the span one activity answer
    // covers (one zoom either side of the position).
    setViewport(1201, 80);
    FakeSource source;
    source.bind(view.get());
    emit source.timeRangeChanged(kWednesday, kWednesday + 86400);
    view->setZoom(3600);
    emit source.positionChanged(kWednesday + 43000);
    EXPECT_EQ(view->pos(), kWednesday + 43000);

    render();
    now += 3;
    tick();
    EXPECT_FALSE(source.previews.isEmpty());
    EXPECT_EQ(source.activity.size(), 2);
    EXPECT_EQ(data.previews.size(), source.previews.size());
    EXPECT_EQ(data.activity.size(), 2 * ((W - 1) / 2));
    EXPECT_TRUE(data.previewRequests.isEmpty());
    EXPECT_TRUE(data.activityRequests.isEmpty());
    EXPECT_FALSE(timerActive());

    // With everything cached, painting asks for nothing more.
    render();
    EXPECT_TRUE(data.previewRequests.isEmpty());
    EXPECT_TRUE(data.activityRequests.isEmpty());
}

TEST_F(TimelineSource, EventsAndTimeZoneComeFromTheSource)
{
    FakeSource source;
    source.bind(view.get());
    view->setTiming(kWednesday, kWednesday + 86400, kWednesday + 43200, 3600);
    emit source.eventsChanged({{kWednesday + 42600, 255}});
    const QImage shot = render();
    // The event lies ten minutes before the position, left of the marker band.
    const int x = time2x(kWednesday + 42600);
    EXPECT_EQ(shot.pixelColor(x, 10), QColor(Qt::red));
    // 04:00 UTC is 09:00 in the source's zone.
    time_t t = time_t(kWednesday + 4 * 3600);
    emit view->UtcToTimeZone(QString(), t);
    EXPECT_EQ(qint64(t), qint64(kWednesday) + 9 * 3600);
}

} // namespace
