// The pixel map of one overview camera: its entries, the angle extents and the worker thread.
#include "tests/viewer/patrolgeometry/meshfixtures.h"
#include "viewer/patrolgeometry/panoramacamera.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using meshfixtures::point;
using meshfixtures::square;

namespace {

// Left and top start at their largest values and right and bottom at 0, an inverted box, so the
// first pair of angles counted replaces all four sides.
const QRect kUntouched(QPoint(36000, 9000), QPoint(0, 0));

// The map, its capacity and its entry count stay as the last run left them, so a second makeMap()
// on one camera can show what is reused. Clearing ready makes a later true value proof of a new
// run.
void prepare(sPanoramaCamera& camera, const QVector<sCalibrationPoint>& points, int w, int h)
{
    camera.points = points;
    camera.width = w;
    camera.height = h;
    camera.ready = false;
}

// Entries lie row by row, so (55, 55) at width 120 is entry 55 × 120 + 55 = 6655. Nothing is
// range-checked here; check mapCovers() first.
std::uint32_t entry(const sPanoramaCamera& camera, int column, int row)
{
    return camera.map[size_t(row) * size_t(camera.width) + size_t(column)];
}

} // namespace

TEST(PanoramaCameraMap, EntriesAndExtents)
{
    const struct
    {
        int pan, tilt;
        // Tilt sits in the upper 16 bits and pan in the lower 16, kept modulo 65536: pan -100 is
        // stored as 0xFF9C.
        std::uint32_t entry;
        bool wrapped;
        // A pan outside the circle counts in the second box after a full turn: -100 as 35900,
        // 36100 as 100.
        QRect angles, anglesWrapped;
    } cases[] = {
        {1000, 9001, (8999u << 16) | 1000, false, QRect(QPoint(1000, 8999), QPoint(1000, 8999)), kUntouched},
        {1000, 9000, (9000u << 16) | 1000, false, QRect(QPoint(1000, 9000), QPoint(1000, 9000)), kUntouched},
        {1000, -5, 1000, false, QRect(QPoint(1000, 0), QPoint(1000, 0)), kUntouched},
        {-100, 4500, 0x1194FF9Cu, true, QRect(QPoint(0, 9000), QPoint(0, 0)),
         QRect(QPoint(35900, 4500), QPoint(35900, 4500))},
        {36100, 4500, 0x11948D04u, true, kUntouched, QRect(QPoint(100, 4500), QPoint(100, 4500))},
        {0, 0, 0, false, QRect(0, 0, 1, 1), kUntouched},
        {35999, 100, (100u << 16) | 35999, false, QRect(QPoint(35999, 100), QPoint(35999, 100)), kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " tilt " << c.tilt);
        sPanoramaCamera camera;
        camera.angles = camera.anglesWrapped = kUntouched;
        EXPECT_EQ(camera.account(c.pan, c.tilt), c.entry);
        EXPECT_EQ(camera.wrapped, c.wrapped);
        EXPECT_EQ(camera.angles, c.angles);
        EXPECT_EQ(camera.anglesWrapped, c.anglesWrapped);
    }
}

TEST(PanoramaCameraMap, SquareCameraInTheThread)
{
    sPanoramaCamera camera;
    EXPECT_EQ(camera.angles, QRect());
    EXPECT_FALSE(camera.ready);
    prepare(camera, square(), 120, 110);
    // The spy has to exist before the thread starts, or a quick finish would go unseen.
    QSignalSpy finished(&camera.thread, &QThread::finished);
    camera.thread.start(QThread::InheritPriority);
    // The count accepts a finish that came before wait() began, which wait() alone would report as
    // a timeout.
    ASSERT_TRUE(finished.wait(30000) || finished.count() == 1);
    ASSERT_TRUE(camera.ready);
    ASSERT_TRUE(camera.mapCovers(120, 110));
    // Both sizes have 13200 entries, so a comparison of the counts alone would fail here.
    EXPECT_FALSE(camera.mapCovers(110, 120));
    // Halfway between the corners: pan 1000 + 4000 × 45 / 90 = 3000, tilt 2000 + 4000 × 45 / 90 =
    // 4000.
    EXPECT_EQ(entry(camera, 55, 55), (4000u << 16) | 3000u);
    EXPECT_EQ(entry(camera, 0, 0), (2000u << 16) | 1000u);
    EXPECT_EQ(entry(camera, 119, 109), (6000u << 16) | 5000u);
    EXPECT_FALSE(camera.wrapped);
    EXPECT_EQ(camera.angles, QRect(QPoint(1000, 2000), QPoint(5000, 6000)));
    EXPECT_EQ(camera.anglesWrapped, kUntouched);

    // The same size again reuses the table; a new size gets a table of its own.
    const std::uint32_t* table = camera.map;
    prepare(camera, square(-100, 36100), 120, 110);
    camera.makeMap();
    EXPECT_EQ(camera.map, table);
    EXPECT_TRUE(camera.wrapped);
    EXPECT_EQ(camera.angles.left(), 0);
    EXPECT_EQ(entry(camera, 0, 0), 0x07D0FF9Cu);  // the nearest point: pan -100, tilt 2000
    prepare(camera, square(), 64, 48);
    camera.makeMap();
    // 3072 entries would fit in the old table of 13200, yet the capacity must follow the new size.
    EXPECT_EQ(camera.capacity, 64u * 48u);
    EXPECT_TRUE(camera.mapCovers(64, 48));
    EXPECT_FALSE(camera.mapCovers(120, 110));
}

TEST(PanoramaCameraMap, EmptyMeshZeroAndOversizedImages)
{
    sPanoramaCamera camera;
    // No zone with three points: every entry pan 0, tilt 0.
    prepare(camera, {point(1, 1, 500, 500), point(2, 2, 600, 600)}, 8, 4);
    camera.makeMap();
    ASSERT_TRUE(camera.ready);
    ASSERT_TRUE(camera.mapCovers(8, 4));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(camera.map[i], 0u);
    EXPECT_EQ(camera.angles, QRect(QPoint(0, 0), QPoint(0, 0)));

    // 65536 × 65536 is 2^32, which becomes 0 in 32-bit arithmetic. The camera still holds the 8 ×
    // 4 map at first, so its entry count must be reset as well.
    for (const QSize size : {QSize(0, 0), QSize(0, 100), QSize(-5, 10), QSize(100000, 100000), QSize(65536, 65536)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        prepare(camera, square(), size.width(), size.height());
        camera.makeMap();
        // A run without a map also ends ready, so ready alone does not permit reading entries.
        EXPECT_TRUE(camera.ready);
        EXPECT_FALSE(camera.mapCovers(size.width(), size.height()));
        EXPECT_EQ(camera.entries, 0u);
    }
}
