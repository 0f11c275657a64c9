// The flat model of seconds, and the timeline's item-view side that fits it.
#include "widgets/timeline/orbtimelinemodel.h"
#include "widgets/timeline/orbtimelineview.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTime>

namespace {

TEST(OrbTimelineModel, HasOneHundredHoursOfSecondsOnceItHasASource)
{
    OrbTimelineModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasChildren());
    EXPECT_FALSE(model.index(0, 0).isValid());

    model.setSource();
    // One hundred hours of 3600 seconds each, so valid rows run from 0 to 359999.
    EXPECT_EQ(model.rowCount(), 360000);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_TRUE(model.hasChildren());
    EXPECT_TRUE(model.index(359999, 0).isValid());
    EXPECT_FALSE(model.index(360000, 0).isValid());
    EXPECT_FALSE(model.index(5, 1).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    // The list is flat: a row has neither a parent nor children.
    EXPECT_FALSE(model.parent(model.index(5, 0)).isValid());
    EXPECT_FALSE(model.hasChildren(model.index(5, 0)));
    EXPECT_EQ(model.flags(model.index(5, 0)), Qt::ItemIsEnabled);
}

TEST(OrbTimelineModel, ShowsTheTimeOfDayOfEachSecond)
{
    OrbTimelineModel model;
    model.setSource();
    EXPECT_EQ(model.data(model.index(3600, 0)).toTime(), QTime(1, 0));
    // Rows past a day wrap around: 90000 - 86400 = 3600, which is 01:00 again.
    EXPECT_EQ(model.data(model.index(90000, 0)).toTime(), QTime(1, 0));
    // 45296 = 12 * 3600 + 34 * 60 + 56.
    EXPECT_EQ(model.data(model.index(45296, 0)).toTime(), QTime(12, 34, 56));
    EXPECT_FALSE(model.data(model.index(3600, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
}

TEST(OrbTimelineModel, FitsTheViewsItemSide)
{
    OrbTimelineModel model;
    model.setSource();
    // Declared after the model, so the view is destroyed first and never outlives what it shows.
    OrbTimelineView view;
    view.resize(400, 80);
    view.setModel(&model);
    // The scroll range follows the row count, not the number of items.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 360000);
    const QModelIndex tenth = model.index(10, 0);
    const QModelIndex eleventh = model.index(11, 0);
    // Five rows share an item; the two items two apart lie two item widths apart.
    const QRect a = view.visualRect(model.index(0, 0));
    const QRect b = view.visualRect(tenth);
    // Row 0 falls in item 0 and row 10 in item 10 / 5 = 2, hence two widths between their left
    // edges.
    EXPECT_EQ(b.left() - a.left(), 2 * a.width());
    EXPECT_EQ(view.visualRect(QModelIndex()), QRect());
    // A point inside an item maps back to the item's first row.
    EXPECT_EQ(view.indexAt(QPoint(a.left() + 1, 5)).row(), 0);
    view.scrollTo(tenth);
    // Scrolling to row 10 moves the bar to the left edge of item 2, so the value counts pixels
    // here, not rows.
    EXPECT_EQ(view.horizontalScrollBar()->value(), 2 * a.width());
    (void)eleventh;
}

} // namespace
