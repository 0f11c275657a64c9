// The data context's caches: previews, activity samples and levels, strips, and their trimming
// against the recorded range.
#include "widgets/timeline/timelinecontext.h"

#include <gtest/gtest.h>

#include <QPixmap>

using namespace orbtimeline;

namespace {

QPixmap tinted(const QColor& c)
{
    QPixmap p(8, 6);
    p.fill(c);
    return p;
}

QList<double> previewTimes(const DataContext& d)
{
    QList<double> out;
    for (const PreviewEntry& e : d.previews)
        out.append(e.time);
    return out;
}

TEST(PreviewCache, KeepsTimeOrderAndReplacesAnEqualTime)
{
    DataContext d;
    for (double t : {30.0, 10.0, 20.0, 40.0})
        d.insertPreview(t, tinted(Qt::red));
    d.insertPreview(20, tinted(Qt::green));
    EXPECT_EQ(previewTimes(d), (QList<double>{10, 20, 30, 40}));
    EXPECT_EQ(d.previews[1].picture.toImage().pixelColor(0, 0), QColor(Qt::green));
}

TEST(PreviewCache, FindsTheFirstPreviewOfAFrame)
{
    DataContext d;
    d.insertPreview(100, tinted(Qt::red));
    d.insertPreview(110, tinted(Qt::green));
    // The frame [99.5, 105) takes the picture at 100 (at or after floor(99.5) = 99).
    ASSERT_NE(d.previewFor(99.5, 105), nullptr);
    EXPECT_EQ(d.previewFor(99.5, 105)->time, 100);
    // A preview exactly at the frame's floor counts; one at its end does not.
    EXPECT_EQ(d.previewFor(100.7, 101)->time, 100);
    EXPECT_EQ(d.previewFor(101, 110), nullptr);
    EXPECT_EQ(d.previewFor(111, 120), nullptr);
}

TEST(PreviewCache, TrimsTheFarthestOutsideTheRangeFirst)
{
    DataContext d;
    const double begin = 1000, end = 2000;
    for (int i = 0; i < 98; ++i)
        d.insertPreview(begin + 10 * i, tinted(Qt::red));
    d.insertPreview(900, tinted(Qt::red));  // 100 before the range
    d.insertPreview(2150, tinted(Qt::red)); // 150 after it
    d.trimPreviews(begin, end);
    EXPECT_EQ(d.previews.size(), 100);

    // The 101st entry makes the one farthest outside go.
    d.insertPreview(950, tinted(Qt::red));
    d.trimPreviews(begin, end);
    EXPECT_EQ(d.previews.size(), 100);
    EXPECT_FALSE(previewTimes(d).contains(2150));
    EXPECT_TRUE(previewTimes(d).contains(900));
}

TEST(PreviewCache, OnEqualDistanceTheEarliestGoesAndInsideEntriesStay)
{
    DataContext d;
    for (int i = 0; i < 99; ++i)
        d.insertPreview(1000 + i, tinted(Qt::red));
    d.insertPreview(900, tinted(Qt::red));  // 100 before the range
    d.insertPreview(1198, tinted(Qt::red)); // 100 after a range ending at 1098
    d.trimPreviews(1000, 1098);
    EXPECT_EQ(d.previews.size(), 100);
    EXPECT_FALSE(previewTimes(d).contains(900));
    EXPECT_TRUE(previewTimes(d).contains(1198));
    // Nothing lies outside a wider range: the cache may stay above its limit.
    d.insertPreview(1050.5, tinted(Qt::red));
    d.insertPreview(1060.5, tinted(Qt::red));
    d.trimPreviews(900, 1300);
    EXPECT_EQ(d.previews.size(), 102);
}

TEST(ActivityCache, AnAnswerSpreadsItsValuesAndReplacesTheSpan)
{
    DataContext d;
    d.replaceActivity({9, 9, 9, 9}, 0, 400);
    d.replaceActivity({1, 1}, 400, 600);
    QList<unsigned char> values;
    for (int i = 0; i < 100; ++i)
        values.append(static_cast<unsigned char>(i));
    d.replaceActivity(values, 100, 400);
    // 0 stays (before the span), 100..397 are new, 400 and 500 stay (at and after the end).
    ASSERT_EQ(d.activity.size(), 1 + 100 + 2);
    EXPECT_EQ(d.activity[0].time, 0);
    EXPECT_EQ(d.activity[0].value, 9);
    EXPECT_EQ(d.activity[1].time, 100);
    EXPECT_EQ(d.activity[2].time, 103);
    EXPECT_EQ(d.activity[100].time, 397);
    EXPECT_EQ(d.activity[100].value, 99);
    EXPECT_EQ(d.activity[101].time, 400);
    EXPECT_EQ(d.activity[101].value, 1);
}

TEST(ActivityCache, AnEmptySpanStillStoresItsSample)
{
    DataContext d;
    d.replaceActivity({5}, 100, 200);
    d.replaceActivity({7, 8}, 100, 100);
    ASSERT_EQ(d.activity.size(), 1);
    EXPECT_EQ(d.activity[0].value, 8);
}

struct LevelCase
{
    int value;
    int level;
};

class ActivityLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(ActivityLevel, ComesFromBitsOneToFour)
{
    EXPECT_EQ(activityLevelOf(GetParam().value), GetParam().level);
    DataContext d;
    d.replaceActivity({static_cast<unsigned char>(GetParam().value), 0, 0}, 0, 30);
    EXPECT_EQ(d.activityLevel(0, 10), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Values, ActivityLevel,
                         ::testing::Values(LevelCase{0x0F, 46}, LevelCase{0x1E, 100}, LevelCase{0xFF, 100},
                                           LevelCase{0x01, 0}, LevelCase{0x02, 6}, LevelCase{0x16, 73},
                                           LevelCase{0x18, 80}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return "value" + std::to_string(info.param.value);
                         });

TEST(ActivityLevel, IsTheHighestSampleUpToTheFirstAfterTheColumn)
{
    DataContext d;
    d.replaceActivity({0x02, 0x04, 0x1E, 0x06}, 0, 40);       // samples at 0, 10, 20, 30
    EXPECT_EQ(d.activityLevel(0, 10), activityLevelOf(0x04)); // samples 0 and 10
    EXPECT_EQ(d.activityLevel(1, 11), activityLevelOf(0x1E)); // samples 10 and 20
    EXPECT_EQ(d.activityLevel(25, 29), -1);                   // sample 30 on both ends: no data
}

TEST(ActivityLevel, WithoutSamplesAroundTheColumnThereIsNoData)
{
    DataContext d;
    EXPECT_EQ(d.activityLevel(0, 10), -1);
    d.replaceActivity({0x1E, 0x1E}, 0, 20); // samples at 0 and 10
    EXPECT_EQ(d.activityLevel(11, 15), -1); // nothing at or after 11
    EXPECT_EQ(d.activityLevel(5, 9), -1);   // both ends find the sample at 10
    EXPECT_EQ(d.activityLevel(0, 5), 100);
}

TEST(ActivityCache, TrimsToItsLimitAgainstTheRange)
{
    DataContext d;
    QList<unsigned char> values(10040, 0x10);
    d.replaceActivity(values, 0, 10040); // one sample a second
    d.trimActivity(20, 10010);           // 20 before, 29 after the range
    ASSERT_EQ(d.activity.size(), 10000);
    // The farthest go first from either side, the earlier one on equal distance: nine from
    // the end alone, then one from each side in turn, the start first.
    EXPECT_EQ(d.activity.first().time, 16);
    EXPECT_EQ(d.activity.last().time, 10015);
}

TEST(StripCache, KeepsElevenAndFindsTheLastMatch)
{
    DataContext d;
    for (int i = 0; i < 12; ++i)
        d.storeStrip(StripEntry{i * 10.0, i * 10.0 + 10, tinted(Qt::red)});
    EXPECT_EQ(d.strips.size(), 11);
    EXPECT_EQ(d.strips.first().from, 10);
    d.storeStrip(StripEntry{55, 65, tinted(Qt::green)});
    ASSERT_NE(d.findStrip(60), nullptr);
    EXPECT_EQ(d.findStrip(60)->from, 55);
    EXPECT_EQ(d.findStrip(50)->from, 50);
    EXPECT_EQ(d.findStrip(5), nullptr); // dropped
    EXPECT_EQ(d.findStrip(120), nullptr);
}

TEST(ViewContextValidation, BoundsPositionZoomAndSelection)
{
    ViewContext v{100, 200, 5, 250, 300, 50};
    v.validate();
    EXPECT_EQ(v.pos, 200);
    EXPECT_EQ(v.zoom, kMinZoom);
    EXPECT_EQ(v.selectionBegin, 100);
    EXPECT_EQ(v.selectionEnd, 200);

    ViewContext w{100, 200, 4e7, 50, 0, 150};
    w.validate();
    EXPECT_EQ(w.pos, 100);
    EXPECT_EQ(w.zoom, kMaxZoom);
    EXPECT_EQ(w.selectionBegin, 0); // an unset end stays unset
    EXPECT_EQ(w.selectionEnd, 150);
}

} // namespace
