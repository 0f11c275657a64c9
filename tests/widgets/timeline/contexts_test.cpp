// Taking the view's contexts away and giving them back, and who destroys what.
#include "tests/widgets/timeline/timelinefixture.h"

namespace {

using orbtimeline::DataContext;
using orbtimeline::ViewContext;

TEST(TimelineContexts, DetachedDataComesBackUnchanged)
{
    OrbTimelineView view;
    view.setTiming(1000, 5000, 3000, 600);
    view.updateActivity({0x1E, 0x02}, 1000, 2000);
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    view.updatePreviewImage(1500, picture);
    view.setTZ(QStringLiteral("Asia/Yekaterinburg"));

    // Detaching leaves the view with no data context, so the zone name, which lives in it, reads
    // as empty.
    void* data = view.detachDataContext();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(view.getDataContext(), nullptr);
    EXPECT_EQ(view.TZ(), QString());
    view.createDataContext();
    // The detached context is still alive, so a new one cannot share its address.
    EXPECT_NE(view.getDataContext(), data);

    // The swap puts the old context back and returns the one it displaces, which the test must now
    // destroy.
    void* fresh = view.swapDataContext(data);
    EXPECT_EQ(view.getDataContext(), data);
    const auto* back = static_cast<const DataContext*>(view.getDataContext());
    EXPECT_EQ(back->activity.size(), 2);
    EXPECT_EQ(back->previews.size(), 1);
    EXPECT_EQ(view.TZ(), QStringLiteral("Asia/Yekaterinburg"));
    OrbTimelineView::destroyDataContext(fresh);
    OrbTimelineView::destroyDataContext(nullptr);
    // Without an argument the call destroys the context the view holds and leaves it null; the
    // form above takes a pointer the view no longer holds.
    view.destroyDataContext();
    EXPECT_EQ(view.getDataContext(), nullptr);
}

TEST(TimelineContexts, ViewContextsKeepTheirTiming)
{
    OrbTimelineView view;
    view.setTiming(1000, 5000, 3000, 600);
    void* first = view.detachViewContext();
    EXPECT_EQ(view.zoom(), 0); // no context: nothing to read
    // The value is dropped, not kept for later: once the first context returns, zoom reads 600,
    // not 900.
    view.setZoom(900);         // nor to set

    view.createViewContext();
    view.setTiming(10, 20, 15, 10);
    void* second = view.swapViewContext(first);
    EXPECT_EQ(view.timeRange().begin, 1000);
    EXPECT_EQ(view.pos(), 3000);
    EXPECT_EQ(view.zoom(), 600);

    // Now the second context is in the view, so its range end of 20 shows and the destroy below
    // frees that one, while the test still holds the first.
    EXPECT_EQ(view.swapViewContext(second), first);
    EXPECT_EQ(view.timeRange().end, 20);
    view.destroyViewContext();
    EXPECT_EQ(view.timeRange().end, 0);
    view.attachViewContext(first); // destroyed with the view
}

TEST(TimelineContexts, TheViewDestroysWhatItMadeAndNobodyElseHolds)
{
    // Runs under the leak checker: replacing and destroying views must free every context the
    // view made itself, and only those.
    OrbTimelineView view;
    // The view already has contexts from construction, so both calls replace them and the view
    // must free the old ones.
    view.createDataContext();
    view.createViewContext();
    auto* handedOut = view.getDataContext(); // now the caller's, as the owner records it
    {
        OrbTimelineView other;
        // This view only borrows the context: if its destructor freed it, the read after the scope
        // would touch dead memory.
        other.attachDataContext(handedOut);
    }
    EXPECT_EQ(static_cast<DataContext*>(handedOut)->previews.size(), 0);
    // Replacing the handed-out context must not free it, or the next line would destroy it twice.
    view.createDataContext();
    OrbTimelineView::destroyDataContext(handedOut);
}

TEST(TimelineContexts, WithoutContextsTheViewStaysQuiet)
{
    OrbTimelineView view;
    view.resize(300, 80);
    view.show();
    OrbTimelineView::destroyDataContext(view.detachDataContext());
    view.destroyViewContext();
    view.setTZ(QStringLiteral("UTC"));
    view.updateActivity({1, 2, 3}, 0, 3);
    view.updatePreviewImage(5, QPixmap(4, 4));
    view.updatePosition(10);
    view.updateTimeRange(1, 2);
    view.setEventList({{5, 1}});
    // Grabbing the viewport forces a paint, so drawing must also cope with both contexts gone.
    EXPECT_FALSE(view.viewport()->grab().isNull());
    EXPECT_EQ(view.selection().begin, 0);
}

} // namespace
