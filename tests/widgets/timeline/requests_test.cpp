// Requests for previews and activity: queued by painting, debounced for three seconds in view,
// deduplicated by overlap, dropped when scrolled away, asked again after a minute. The clock is
// the test's; nothing sleeps.
#include "tests/widgets/timeline/timelinefixture.h"

#include <QSignalSpy>

#include <set>

using orbtimeline::RequestQueue;
using orbtimeline::SpanRequest;

namespace {

TEST(RequestQueue, OverlappingSpansAreQueuedOnce)
{
    RequestQueue q;
    EXPECT_TRUE(q.add(100, 200, 0, 10));
    EXPECT_FALSE(q.add(150, 250, 0, 11));
    EXPECT_FALSE(q.add(50, 100, 0, 11)); // touches the start: from not after 100
    EXPECT_TRUE(q.add(200, 300, 0, 11)); // starts where the first ends
    ASSERT_TRUE(q.takeReady(13).has_value());
    EXPECT_FALSE(q.add(120, 130, 0, 14)); // a sent entry still covers its span
    EXPECT_EQ(q.entries().size(), 2);
}

TEST(RequestQueue, SpansSettleForThreeSecondsBeforeTheyAreSent)
{
    RequestQueue q;
    q.add(0, 10, 4, 100);
    q.add(20, 30, 4, 101);
    EXPECT_FALSE(q.takeReady(102).has_value());
    const auto first = q.takeReady(103);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->from, 0);
    EXPECT_EQ(first->count, 4);
    EXPECT_FALSE(q.takeReady(103).has_value());
    EXPECT_EQ(q.takeReady(104)->from, 20);
    EXPECT_TRUE(q.entries()[0].sent);
    EXPECT_EQ(q.entries()[0].queuedAt, 100); // sending keeps the queue time
}

TEST(RequestQueue, PruningDropsUnsentSpansOutOfView)
{
    RequestQueue q;
    q.add(20, 30, 0, 100);
    q.add(40, 50, 0, 100);
    q.add(70, 80, 0, 100);
    q.prune(30, 60, 101); // [20, 30) ends where the view begins; 70 starts after it ends
    ASSERT_EQ(q.entries().size(), 1);
    EXPECT_EQ(q.entries()[0].from, 40);
}

TEST(RequestQueue, SentSpansOlderThanAMinuteAreReArmed)
{
    RequestQueue q;
    q.add(0, 10, 0, 100);
    q.add(40, 50, 0, 100);
    q.add(100, 110, 0, 100);
    while (q.takeReady(103))
        ;
    // Young sent entries stay whatever the view; after a minute they are queued again and then
    // pruned like any unsent entry.
    q.prune(35, 60, 160);
    EXPECT_EQ(q.entries().size(), 3);
    q.prune(35, 60, 161);
    ASSERT_EQ(q.entries().size(), 1);
    EXPECT_EQ(q.entries()[0].from, 40);
    EXPECT_FALSE(q.entries()[0].sent);
    EXPECT_EQ(q.entries()[0].queuedAt, 161);
    EXPECT_FALSE(q.takeReady(163).has_value());
    EXPECT_TRUE(q.takeReady(164).has_value());
}

TEST(RequestQueue, AnAnswerRemovesOnlySentOverlappingEntries)
{
    RequestQueue q;
    q.add(0, 10, 0, 0);
    q.add(10, 20, 0, 0);
    q.add(30, 40, 0, 5);
    q.takeReady(3);
    q.takeReady(3);
    q.answer(5, 5);   // inside the first
    q.answer(35, 36); // the third is not sent yet
    ASSERT_EQ(q.entries().size(), 2);
    EXPECT_EQ(q.entries()[0].from, 10);
    q.answer(10, 10); // a time exactly at an entry's start
    EXPECT_EQ(q.entries().size(), 1);
}

class TimelineRequests : public TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        view->setTiming(kWednesday, kWednesday + 86400, kWednesday + 43200, 3600);
    }

    std::set<std::pair<double, double>> spans(const QSignalSpy& spy) const
    {
        std::set<std::pair<double, double>> out;
        for (const QList<QVariant>& args : spy)
            out.insert({args.at(0).toDouble(), args.at(1).toDouble()});
        return out;
    }
};

TEST_F(TimelineRequests, PaintingQueuesEachMissingSpanOnceAndWaitsThreeSeconds)
{
    QSignalSpy previews(view.get(), &OrbTimelineView::requestPreview);
    QSignalSpy activity(view.get(), &OrbTimelineView::requestActivity);
    render();
    const qsizetype frames = data.previewRequests.entries().size();
    EXPECT_GE(frames, 5);
    EXPECT_EQ(data.activityRequests.entries().size(), 2);
    EXPECT_TRUE(timerActive());

    now += 2;
    render();
    tick();
    EXPECT_EQ(data.previewRequests.entries().size(), frames);
    EXPECT_EQ(previews.count(), 0);
    EXPECT_EQ(activity.count(), 0);

    now += 1;
    tick();
    EXPECT_EQ(previews.count(), frames);
    EXPECT_EQ(spans(previews).size(), size_t(frames));
    // Activity is asked for one zoom before and one after the position, two samples a column.
    ASSERT_EQ(activity.count(), 2);
    const double pos = view->pos();
    EXPECT_EQ(activity.at(0).at(0).toDouble(), pos - 3600);
    EXPECT_EQ(activity.at(0).at(1).toDouble(), pos);
    EXPECT_EQ(activity.at(1).at(0).toDouble(), pos);
    EXPECT_EQ(activity.at(1).at(1).toDouble(), pos + 3600);
    EXPECT_EQ(activity.at(0).at(2).toInt(), (W - 1) / 2);

    // Asked once: later ticks and paints ask for nothing more while the answers are out.
    now += 5;
    render();
    tick();
    EXPECT_EQ(previews.count(), frames);
    EXPECT_EQ(activity.count(), 2);
    EXPECT_TRUE(timerActive());
}

TEST_F(TimelineRequests, SpansScrolledAwayBeforeTheyAreSentAreDropped)
{
    QSignalSpy previews(view.get(), &OrbTimelineView::requestPreview);
    QSignalSpy activity(view.get(), &OrbTimelineView::requestActivity);
    render();
    view->setPos(kWednesday + 80000);
    now += 3;
    tick();
    EXPECT_EQ(previews.count(), 0);
    EXPECT_EQ(activity.count(), 0);
    EXPECT_TRUE(data.previewRequests.isEmpty());
    EXPECT_TRUE(data.activityRequests.isEmpty());
    EXPECT_FALSE(timerActive());
}

TEST_F(TimelineRequests, AnswersEndRequestsAndUnansweredOnesAreAskedAgainAfterAMinute)
{
    QSignalSpy previews(view.get(), &OrbTimelineView::requestPreview);
    render();
    now += 3;
    tick();
    const qsizetype frames = previews.count();
    ASSERT_GT(frames, 1);

    // Answer all but the first span; a picture for a time nobody asked for is cached too.
    for (qsizetype i = 1; i < frames; ++i) {
        QPixmap picture(16, 12);
        picture.fill(Qt::green);
        view->updatePreviewImage(previews.at(i).at(0).toDouble(), picture);
    }
    QPixmap stray(16, 12);
    stray.fill(Qt::blue);
    view->updatePreviewImage(kWednesday + 5, stray);
    EXPECT_EQ(data.previewRequests.entries().size(), 1);
    EXPECT_EQ(data.previews.size(), frames);

    now += 57; // a minute after it was queued
    tick();
    EXPECT_EQ(previews.count(), frames);
    now += 1; // past the minute: queued again, to be sent after three more seconds in view
    tick();
    EXPECT_EQ(previews.count(), frames);
    now += 3;
    tick();
    ASSERT_EQ(previews.count(), frames + 1);
    EXPECT_EQ(previews.last().at(0), previews.first().at(0));
}

TEST_F(TimelineRequests, TheTimerStopsWithoutAContext)
{
    render();
    ASSERT_TRUE(timerActive());
    view->detachDataContext();
    tick();
    EXPECT_FALSE(timerActive());
    view->attachDataContext(&data);
}

TEST_F(TimelineRequests, AnEmptyRangePaintsNothingAndAsksForNothing)
{
    view->setTimeRange(kWednesday, kWednesday);
    const QImage shot = render();
    EXPECT_TRUE(data.previewRequests.isEmpty());
    EXPECT_TRUE(data.activityRequests.isEmpty());
    EXPECT_FALSE(timerActive());
    // Only the background tile: the same colours repeat every 16 pixels.
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x + 16 < W; x += 13)
            ASSERT_EQ(shot.pixel(x, y), shot.pixel(x + 16, y)) << x << "," << y;
}

} // namespace
