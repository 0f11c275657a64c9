// Range, zoom, position and selection of the timeline, set by the owner and by the mouse.
#include "tests/widgets/timeline/timelinefixture.h"

#include <QHelpEvent>
#include <QSignalSpy>

namespace {

struct ZoomCase
{
    double asked;
    double stored;
};

class TimelineZoom : public TimelineFixture, public ::testing::WithParamInterface<ZoomCase>
{
};

// The limits are 10 s and 31622400 s, which is 366 days of 86400 s. Requests outside are clamped
// instead of refused: 5 and -1 both become 10, and 40000000 becomes the upper limit.
TEST_P(TimelineZoom, StaysBetweenTenSecondsAndALeapYear)
{
    view->setTiming(kWednesday, kWednesday + 86400, kWednesday, 3600);
    view->setZoom(GetParam().asked);
    EXPECT_EQ(view->zoom(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Limits, TimelineZoom,
                         ::testing::Values(ZoomCase{5, 10}, ZoomCase{10, 10}, ZoomCase{3600, 3600},
                                           ZoomCase{31622400, 31622400}, ZoomCase{40000000, 31622400},
                                           ZoomCase{-1, 10}),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the index is used instead of the zoom value, which
                             // can be negative.
                             return "case" + std::to_string(info.index);
                         });

class TimelineTiming : public TimelineFixture
{
protected:
    // The base class has to create the view before it can be given a timing. The tests then start
    // at noon of a one-day range with an hour in view, which makes a pixel 9 s at the default
    // width.
    void SetUp() override
    {
        TimelineFixture::SetUp();
        view->setTiming(kWednesday, kWednesday + 86400, kWednesday + 43200, 3600);
    }

    // These points lie halfway down their area, so a click does not depend on exact borders. At H
    // = 80 the middle row is 36, the previews span rows 37 to 72 and are hit at 54, and the scroll
    // bar is hit at row 76.
    QPoint scalePoint(int x) const { return QPoint(x, (scaleTop() + scaleBottom()) / 2); }
    QPoint previewPoint(int x) const { return QPoint(x, (previewTop() + previewBottom()) / 2); }
    QPoint scrollPoint(int x) const { return QPoint(x, H - 4); }
};

TEST_F(TimelineTiming, PositionStaysInTheRange)
{
    // 90000 s is an hour past the end of the day, so the position stops at the end. The second
    // call is 5 s too early and stops at the beginning.
    view->setPos(kWednesday + 90000);
    EXPECT_EQ(view->pos(), kWednesday + 86400);
    view->setPos(kWednesday - 5);
    EXPECT_EQ(view->pos(), kWednesday);
    const OrbTimelineView::timing_t t = view->timing();
    EXPECT_EQ(t.begin, kWednesday);
    EXPECT_EQ(t.end, kWednesday + 86400);
    EXPECT_EQ(t.pos, kWednesday);
    EXPECT_EQ(t.zoom, 3600);
}

TEST_F(TimelineTiming, ScaleClicksSetCompleteAndClearTheSelection)
{
    QSignalSpy selections(view.get(), &OrbTimelineView::selectionChangedUI);
    // Both times are worked out before the first click. With the position at noon, x = 300 is 101
    // pixels right of the middle, or 909 s later, and x = 100 is 99 pixels left, or 891 s earlier.
    const double t1 = x2time(300);
    const double t2 = x2time(100);

    click(scalePoint(300));
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.last().at(0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(selections.last().at(1).toDouble(), t1);
    EXPECT_EQ(view->selection().begin, 0); // one end alone is no selection yet
    EXPECT_EQ(view->selection().end, 0);

    click(scalePoint(100)); // earlier than the first: validation puts the ends in order
    EXPECT_DOUBLE_EQ(selections.last().at(0).toDouble(), t2);
    EXPECT_DOUBLE_EQ(selections.last().at(1).toDouble(), t1);
    EXPECT_DOUBLE_EQ(view->selection().begin, t2);
    EXPECT_DOUBLE_EQ(view->selection().end, t1);

    // With both ends set, another click does not start a new selection at its own place: it
    // reports 0 and 0 and leaves nothing selected.
    click(scalePoint(200));
    EXPECT_EQ(selections.last().at(0).toDouble(), 0);
    EXPECT_EQ(selections.last().at(1).toDouble(), 0);
    EXPECT_EQ(view->selection().end, 0);
    EXPECT_EQ(selections.count(), 3);
}

TEST_F(TimelineTiming, ClicksUnderASecondApartSelectNothing)
{
    view->setZoom(10); // a pixel is a fortieth of a second
    QSignalSpy selections(view.get(), &OrbTimelineView::selectionChangedUI);
    click(scalePoint(200));
    // Twenty pixels at this zoom are 20 * 10 / 400 = 0.5 s, so the second click drops the first
    // end as well and the signal carries two zeros.
    click(scalePoint(220));
    ASSERT_EQ(selections.count(), 2);
    EXPECT_EQ(selections.last().at(0).toDouble(), 0);
    EXPECT_EQ(selections.last().at(1).toDouble(), 0);
}

TEST_F(TimelineTiming, ClickingThePreviewsMovesThePosition)
{
    QSignalSpy changed(view.get(), &OrbTimelineView::positionChangedUI);
    // This has to be taken before the click, because x2time counts from the current position,
    // which the click changes. Here it is 51 pixels right of the middle, 459 s after noon.
    const double expected = x2time(250);
    click(previewPoint(250));
    EXPECT_DOUBLE_EQ(view->pos(), expected);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), expected);
}

TEST_F(TimelineTiming, ClickingTheScrollBarJumpsInTheWholeRange)
{
    QSignalSpy changed(view.get(), &OrbTimelineView::positionChangedUI);
    click(scrollPoint(100));
    // The bar's width stands for the whole range whatever the zoom is: 100 of 400 pixels is a
    // quarter of the day, 06:00.
    EXPECT_DOUBLE_EQ(view->pos(), kWednesday + 86400.0 * 100 / (W - 1));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TimelineTiming, DraggingThePreviewsHoldsOffTheOwnersUpdatesUntilRelease)
{
    QSignalSpy changing(view.get(), &OrbTimelineView::positionChangingUI);
    QSignalSpy changed(view.get(), &OrbTimelineView::positionChangedUI);
    const double start = view->pos();
    drag(previewPoint(200), previewPoint(160));
    // Dragging left brings later times into view, so the position grows: 40 pixels of 9 s each are
    // 360 s.
    const double dragged = start + 40 * 3600.0 / (W - 1);
    EXPECT_DOUBLE_EQ(view->pos(), dragged);
    ASSERT_EQ(changing.count(), 1);

    // While the button is down, neither call for the position nor the new range may show, or the
    // picture would jump under the user's hand.
    view->updatePosition(kWednesday + 1000);
    view->setPos(kWednesday + 2000);
    view->updateTimeRange(kWednesday - 3600, kWednesday + 90000);
    EXPECT_DOUBLE_EQ(view->pos(), dragged);
    EXPECT_EQ(view->timeRange().begin, kWednesday);

    mouse(QEvent::MouseButtonRelease, previewPoint(160), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), dragged);
    // The held-back range takes effect on release, but the two held-back positions do not: the
    // view stays where the user dropped it until the next update.
    EXPECT_EQ(view->timeRange().begin, kWednesday - 3600);
    EXPECT_EQ(view->timeRange().end, kWednesday + 90000);
    EXPECT_DOUBLE_EQ(view->pos(), dragged);

    view->updatePosition(kWednesday + 1000);
    EXPECT_EQ(view->pos(), kWednesday + 1000);
}

TEST_F(TimelineTiming, DraggingTheScaleZooms)
{
    QSignalSpy changing(view.get(), &OrbTimelineView::zoomChangingUI);
    QSignalSpy changed(view.get(), &OrbTimelineView::zoomChangedUI);
    // Painting fills the strip cache. Without it the later check that the strips are gone after
    // the release would prove nothing.
    render();
    ASSERT_FALSE(data.strips.isEmpty());

    // A move of the scale's full width to the left doubles the zoom, half of it to the right
    // halves it.
    const int scaleWidth = W - 1;
    drag(scalePoint(scaleWidth - 1), scalePoint(-1));
    EXPECT_DOUBLE_EQ(view->zoom(), 7200);
    // Each move is measured from the previous one, not from the press. The mouse is now at -1, so
    // going to 199 is 200 pixels to the right, half of the 400, and 7200 becomes 3600.
    mouse(QEvent::MouseMove, scalePoint(scaleWidth / 2 - 1), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->zoom(), 3600);
    EXPECT_EQ(changing.count(), 2);
    // While dragging, the strips of the old zoom stay cached and are stretched.
    EXPECT_FALSE(data.strips.isEmpty());

    mouse(QEvent::MouseButtonRelease, scalePoint(scaleWidth / 2 - 1), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), view->zoom());
    // The final zoom makes the stretched strips obsolete, so the release empties the cache along
    // with its single zoomChangedUI.
    EXPECT_TRUE(data.strips.isEmpty());
}

TEST_F(TimelineTiming, OnlyALeftPressArmsTheMouse)
{
    QSignalSpy changed(view.get(), &OrbTimelineView::positionChangedUI);
    mouse(QEvent::MouseButtonPress, previewPoint(300), Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, previewPoint(300), Qt::RightButton, Qt::NoButton);
    // A left press does not count either while the right button is also held, so the release that
    // follows it must not be taken for a click.
    mouse(QEvent::MouseButtonPress, previewPoint(300), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, previewPoint(300), Qt::LeftButton, Qt::RightButton);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(view->pos(), kWednesday + 43200);
}

TEST_F(TimelineTiming, ToolTipsNameTheAreaUnderTheMouse)
{
    // The last case lies above the activity area and expects an empty text, so a tip left over
    // from the case before would fail it.
    const struct
    {
        QPoint at;
        const char* tip;
    } cases[] = {
        {QPoint(50, 8), "Activity gistoram. Drag to change position."},
        {previewPoint(50), "Preview. Click or drag to change position."},
        {scrollPoint(50), "Scrollbar. Click or drag to change position."},
        {scalePoint(50), "Timeline. Draug to change timeline scale."},
        {QPoint(50, 2), ""},
    };
    for (const auto& c : cases) {
        // The event is sent to the view itself and not to its viewport, so the point has to be
        // shifted by the frame between the two.
        const QPoint inView = view->viewport()->mapTo(view.get(), c.at);
        QHelpEvent tip(QEvent::ToolTip, inView, view->mapToGlobal(inView));
        QCoreApplication::sendEvent(view.get(), &tip);
        EXPECT_EQ(view->toolTip(), QLatin1String(c.tip)) << c.at.x() << "," << c.at.y();
    }
}

} // namespace
