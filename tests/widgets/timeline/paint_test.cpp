// What the timeline paints: the scale's steps and labels, the day/night and weekday band,
// activity bars, event markers, preview frames and the position line.
#include "tests/widgets/timeline/timelinefixture.h"

#include "widgets/timeline/timescale.h"

#include <QPainter>

#include <cmath>
#include <set>

using orbtimeline::bandBrushIndex;
using orbtimeline::scaleStepsFor;
using orbtimeline::tickLabel;

namespace {

// ---- the scale's steps and labels ----

struct StepCase
{
    double zoom;
    double label;
    double tick;
};

class ScaleSteps : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(ScaleSteps, ComeFromTheLastRowAtOrBelowTheZoom)
{
    const auto steps = scaleStepsFor(GetParam().zoom);
    EXPECT_EQ(steps.label, GetParam().label);
    EXPECT_EQ(steps.tick, GetParam().tick);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleSteps,
                         ::testing::Values(StepCase{10, 1, 1}, StepCase{11, 1, 1}, StepCase{12, 10, 1},
                                           StepCase{3599, 600, 60}, StepCase{3600, 1800, 600},
                                           StepCase{86400, 43200, 3600}, StepCase{604800, 172800, 43200},
                                           StepCase{31622400, 3628800, 604800}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                             return "zoom" + std::to_string(qint64(info.param.zoom));
                         });

TEST(TickLabel, ShowsSecondsMinutesOrTheDate)
{
    const qint64 day = 1718150400; // 2024-06-12 00:00
    EXPECT_EQ(tickLabel(day + 10 * 3600 + 30 * 60), QStringLiteral("10:30"));
    EXPECT_EQ(tickLabel(day + 10 * 3600 + 30 * 60 + 15), QStringLiteral("10:30:15"));
    EXPECT_EQ(tickLabel(day), QStringLiteral("12/06/2024"));
    EXPECT_EQ(tickLabel(day + 3600), QStringLiteral("01:00"));
}

struct BandCase
{
    const char* what;
    qint64 local;
    int brush;
};

// Painted cases lie well inside their hour: a column spans half a minute at zoom 3600.
const BandCase kBandCases[] = {
    {"Saturday 12:00", 1718150400 + 3 * 86400 + 12 * 3600, 0},
    {"Wednesday 03:00", 1718150400 + 3 * 3600, 5},
    {"Wednesday 12:00", 1718150400 + 12 * 3600, 3},
    {"Saturday 20:00", 1718150400 + 3 * 86400 + 20 * 3600, 2},
};

TEST(BandBrush, FollowsWeekdayAndNight)
{
    for (const BandCase& c : kBandCases)
        EXPECT_EQ(bandBrushIndex(c.local), c.brush) << c.what;
    const qint64 wednesday = 1718150400;
    EXPECT_EQ(bandBrushIndex(wednesday + 6 * 3600 - 1), 5);
    EXPECT_EQ(bandBrushIndex(wednesday + 6 * 3600), 3);
    EXPECT_EQ(bandBrushIndex(wednesday + 18 * 3600 - 1), 3);
    EXPECT_EQ(bandBrushIndex(wednesday + 18 * 3600), 5);
    EXPECT_EQ(bandBrushIndex(wednesday + 4 * 86400 + 5 * 3600), 2);  // Sunday night
    EXPECT_EQ(bandBrushIndex(wednesday + 5 * 86400 + 12 * 3600), 3); // Monday
}

QColor bandColor(int brush)
{
    return pictureColor("timecode.png", (brush % 3) * 2, (brush / 3) * 2);
}

class TimelinePaint : public TimelineFixture
{
protected:
    // Labelled ticks start four rows below the scale's top, the others ten; a label's glyphs
    // may cover a few of those rows.
    bool isLabelledTick(const QImage& shot, int x) const
    {
        for (int y = scaleTop() + 4; y < scaleTop() + 9; ++y)
            if (shot.pixelColor(x, y) == QColor(Qt::darkGray))
                return true;
        return false;
    }

    // Shows the week so that time t lies at viewport column x.
    void place(double t, int x, double zoom)
    {
        const double pos = t - (x - std::floor(previewMiddle())) * zoom / previewWidth();
        view->setTiming(kWednesday, kWednesday + 7 * 86400, pos, zoom);
    }
};

TEST_F(TimelinePaint, BandShowsDayNightAndWeekday)
{
    for (const BandCase& c : kBandCases) {
        data.strips.clear();
        place(double(c.local), 40, 3600);
        const QImage shot = render();
        EXPECT_LE(distance(shot.pixelColor(40, 2), bandColor(c.brush)), 2) << c.what;
    }
}

TEST_F(TimelinePaint, BandFollowsTheSourcesTimeZone)
{
    // The owner answers for a zone three hours east of UTC.
    QObject::connect(view.get(), &OrbTimelineView::UtcToTimeZone, view.get(),
                     [](const QString&, time_t& t) { t += 3 * 3600; });
    view->setTZ(QStringLiteral("Europe/Moscow"));
    EXPECT_EQ(view->TZ(), QStringLiteral("Europe/Moscow"));
    // Wednesday 04:00 UTC is 07:00 in the zone: a weekday day, no longer night.
    place(kWednesday + 4 * 3600, 40, 3600);
    EXPECT_LE(distance(render().pixelColor(40, 2), bandColor(3)), 2);
}

TEST_F(TimelinePaint, ScaleTicksEveryTenMinutesAndLabelsEveryHalfHourAtZoom3600)
{
    const QColor tickColour(Qt::darkGray);
    place(kWednesday + 10 * 3600, 100, 3600); // no midnight in view
    const QImage shot = render();
    const int markerLeft = (W - 1) / 2 - 24;
    const auto ticksInRow = [&](int y) {
        std::vector<int> xs;
        for (int x = 0; x < W - 1; ++x)
            if ((x < markerLeft - 1 || x > markerLeft + 49) && shot.pixelColor(x, y) == tickColour)
                xs.push_back(x);
        return xs;
    };
    // Every tick reaches the scale's bottom; only labelled ticks reach up to its top + 4.
    const std::vector<int> all = ticksInRow(scaleBottom());
    std::vector<int> labelled;
    for (int x : all)
        if (isLabelledTick(shot, x))
            labelled.push_back(x);
    ASSERT_GE(all.size(), 4u);
    ASSERT_GE(labelled.size(), 1u);
    const double twoPixels = 2 * 3600.0 / (W - 1);
    for (int x : all) {
        const double offTick = std::fmod(x2time(x) - kWednesday, 600);
        EXPECT_TRUE(offTick < twoPixels || offTick > 600 - twoPixels) << x;
    }
    for (int x : labelled) {
        const double offLabel = std::fmod(x2time(x) - kWednesday, 1800);
        EXPECT_TRUE(offLabel < twoPixels || offLabel > 1800 - twoPixels) << x;
    }
    EXPECT_GT(all.size(), 2 * labelled.size());
}

TEST_F(TimelinePaint, LabelsFallOnLocalDaysInAZoneOffUTC)
{
    // At a week's zoom ticks are half a day apart and labels two days apart; in a zone three
    // hours east of UTC they must still land on local midnights, not on UTC ones.
    setViewport(1201, 80);
    QObject::connect(view.get(), &OrbTimelineView::UtcToTimeZone, view.get(),
                     [](const QString&, time_t& t) { t += 3 * 3600; });
    view->setTiming(kWednesday - 14 * 86400, kWednesday + 14 * 86400, kWednesday + 12345, 604800);
    const QImage shot = render();
    const int markerLeft = (W - 1) / 2 - 24;
    const double twoPixels = 2 * 604800.0 / (W - 1);
    int labelled = 0;
    for (int x = 0; x < W - 1; ++x) {
        if (x >= markerLeft - 1 && x <= markerLeft + 49)
            continue;
        if (!isLabelledTick(shot, x))
            continue;
        ++labelled;
        const double local = x2time(x) + 3 * 3600;
        const double off = std::fmod(local, 172800);
        EXPECT_TRUE(off < twoPixels || off > 172800 - twoPixels) << x;
    }
    EXPECT_GE(labelled, 2);
}

TEST_F(TimelinePaint, ActivityBarsFillTheirLevelWithTheLevelsBrush)
{
    place(kWednesday + 43200, 200, 3600);
    const double from = view->pos() - 3600;
    view->updateActivity(QList<unsigned char>(400, 0x1E), from, view->pos() + 3600);
    QImage shot = render();
    // Level 100: the bar fills the activity row to its top, in the level-3 brush.
    const int y = 6;
    EXPECT_LE(distance(shot.pixelColor(50, y), pictureColor("activity3.png", 0, y % 16)), 2);

    view->updateActivity(QList<unsigned char>(400, 0x0F), from, view->pos() + 3600);
    shot = render();
    // Level 46 (level-1 brush) fills 46 % of the column rectangle from its bottom; the rectangle
    // reaches five rows past the strip, so its top rows show the activity background.
    const int rectBottom = 5 + (activityBottom() + 1) - 1;
    const int barTop = rectBottom - (activityBottom() + 1) * 46 / 100 + 1;
    EXPECT_LE(distance(shot.pixelColor(50, activityBottom()),
                       pictureColor("activity1.png", 0, activityBottom() % 16)),
              2);
    EXPECT_LE(distance(shot.pixelColor(50, barTop), pictureColor("activity1.png", 0, barTop % 16)), 2);
    EXPECT_LE(distance(shot.pixelColor(50, barTop - 1), pictureColor("activitybk.png", 0, (barTop - 1) % 16)),
              2);
}

TEST_F(TimelinePaint, ColumnsWithoutActivityAreHatchedAndAskForIt)
{
    place(kWednesday + 43200, 200, 3600);
    const QImage shot = render();
    const QColor hatch = shot.pixelColor(50, 10);
    EXPECT_TRUE(distance(hatch, QColor(48, 48, 56)) <= 2 || distance(hatch, QColor(26, 26, 30)) <= 2)
        << qPrintable(hatch.name());
    ASSERT_EQ(data.activityRequests.entries().size(), 2);
    EXPECT_EQ(data.activityRequests.entries()[0].count, (W - 1) / 2);
}

TEST_F(TimelinePaint, EventsAreColouredByIdAndKeptOutOfTheStripCache)
{
    // Three strips wide; the range's start lies at column 0, so strips start there.
    setViewport(1201, 80);
    place(kWednesday, 0, 3600);
    const double strip = 100 * 4 * 3600.0 / (W - 1);
    view->setEventList({{kWednesday + 2 * strip, 255}, {kWednesday, 7}, {kWednesday + strip, 254}});
    const QImage shot = render();
    const int y = 10;
    EXPECT_EQ(shot.pixelColor(time2x(kWednesday), y), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(time2x(kWednesday + strip), y), QColor(Qt::yellow));
    EXPECT_EQ(shot.pixelColor(time2x(kWednesday + 2 * strip), y), QColor(Qt::red));
    // Each strip starts at its event: the marker column is the strip's left edge.
    EXPECT_EQ(time2x(kWednesday), 0);

    ASSERT_FALSE(data.strips.isEmpty());
    for (const orbtimeline::StripEntry& s : data.strips) {
        const QImage picture = s.picture.toImage();
        for (QColor c : {QColor(Qt::white), QColor(Qt::yellow), QColor(Qt::red)})
            EXPECT_NE(picture.pixelColor(0, y), c);
    }
}

TEST_F(TimelinePaint, FramesShowAPlaceholderUntilTheirPreviewArrives)
{
    place(kWednesday, 0, 3600); // the first frame starts at column 0
    QImage shot = render();
    const double exactWidth = (previewBottom() - previewTop() + 1) * 4 / 3.0;
    const int frameWidth = int(exactWidth);
    ASSERT_FALSE(data.previewRequests.isEmpty());
    const orbtimeline::SpanRequest first = data.previewRequests.entries().first();
    EXPECT_EQ(first.from, kWednesday);
    EXPECT_DOUBLE_EQ(first.to, kWednesday + exactWidth * 3600 / (W - 1));
    EXPECT_EQ(first.count, 0);
    const QColor placeholder = shot.pixelColor(frameWidth / 2, (previewTop() + previewBottom()) / 2);
    EXPECT_LT(placeholder.lightness(), 60);

    QPixmap picture(64, 48);
    picture.fill(QColor(0, 200, 0));
    view->updatePreviewImage(kWednesday + 1, picture);
    shot = render();
    const QColor green(0, 200, 0);
    EXPECT_LE(distance(shot.pixelColor(1, previewTop() + 2), green), 8);
    EXPECT_LE(distance(shot.pixelColor(frameWidth - 2, previewBottom() - 2), green), 8);
    EXPECT_GT(distance(shot.pixelColor(0, previewTop() + 2), green), 60);
    EXPECT_GT(distance(shot.pixelColor(1, previewTop() + 1), green), 60);
    EXPECT_GT(distance(shot.pixelColor(frameWidth - 1, previewTop() + 4), green), 60);
    // The next frame is still waiting for its own picture.
    EXPECT_GT(distance(shot.pixelColor(frameWidth + frameWidth / 2, previewTop() + 10), green), 60);
}

// Frames and strips run to their row's edge, past the end of the range; only the clip hides them.
// Their previews and activity are still asked for.
TEST_F(TimelinePaint, FramesAndStripsReachTheRowsEdgePastTheRangeEnd)
{
    view->setTiming(kWednesday, kWednesday + 600, kWednesday + 300, 3600);
    render();
    double previewsTo = 0;
    for (const orbtimeline::SpanRequest& r : data.previewRequests.entries())
        previewsTo = std::max(previewsTo, r.to);
    EXPECT_GT(previewsTo, kWednesday + 1800);
    double activityTo = 0;
    for (const orbtimeline::SpanRequest& r : data.activityRequests.entries())
        activityTo = std::max(activityTo, r.to);
    EXPECT_GT(activityTo, kWednesday + 1800);
}

TEST_F(TimelinePaint, PreviewsAreMadeOpaque)
{
    view->setTiming(kWednesday, kWednesday + 86400, kWednesday + 1800, 3600);
    QPixmap clear(32, 24);
    clear.fill(QColor(200, 0, 0, 0));
    view->updatePreviewImage(kWednesday + 1, clear);
    ASSERT_EQ(data.previews.size(), 1);
    EXPECT_FALSE(data.previews.first().picture.hasAlphaChannel());
}

TEST_F(TimelinePaint, PositionLineAndSelectionAreDrawnOverEverything)
{
    view->setTiming(kWednesday, kWednesday + 86400, kWednesday + 43200, 3600);
    const int centre = (W - 1) / 2;
    const QImage shot = render();
    for (int y : {previewTop() + 3, H - 10}) {
        const QColor c = shot.pixelColor(centre, y);
        EXPECT_TRUE(c == QColor(Qt::black) || c == QColor(Qt::white)) << y;
    }
}

} // namespace
