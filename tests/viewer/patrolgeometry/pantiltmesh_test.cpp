// The calibration mesh: orientation test, zones, triangulation, zone boxes, lookups and outlines.
#include "tests/viewer/patrolgeometry/meshfixtures.h"
#include "viewer/patrolgeometry/pantiltmesh.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <random>
#include <set>

using meshfixtures::point;
using meshfixtures::square;

namespace {

struct Answer
{
    int column, row;
    int pan, tilt;
};

void expectLookups(const cPanTiltMesh& mesh, std::initializer_list<Answer> answers)
{
    for (const Answer& a : answers) {
        SCOPED_TRACE(testing::Message() << "pixel " << a.column << "," << a.row);
        int pan = -12345, tilt = -12345;
        ASSERT_TRUE(mesh.lookup(a.column, a.row, pan, tilt));
        EXPECT_EQ(pan, a.pan);
        EXPECT_EQ(tilt, a.tilt);
    }
}

// Three points of a zone, one pan for all of them.
QVector<sCalibrationPoint> zoneOf(int zone, int x0, int pan)
{
    return {point(x0, 0, pan, 1000, zone), point(x0 + 50, 0, pan, 1000, zone), point(x0, 50, pan, 1000, zone)};
}

QVector<sCalibrationPoint> corners(int zone, int left, int top, int right, int bottom, int pan)
{
    return {point(left, top, pan, 1000, zone), point(right, top, pan, 1000, zone),
            point(right, bottom, pan, 5000, zone), point(left, bottom, pan, 5000, zone)};
}

std::vector<int> zoneOrder(const cPanTiltMesh& mesh)
{
    std::vector<int> order;
    for (const cPanTiltMesh::Group& g : mesh.groups())
        order.push_back(g.empty() ? -1 : g.front().link);
    return order;
}

} // namespace

TEST(PanTiltMeshClassify, EveryPlaceAgainstALine)
{
    const sMeshPoint a(0, 0);
    const struct
    {
        sMeshPoint b, c;
        int result;
    } cases[] = {
        {sMeshPoint(100, 0), sMeshPoint(50, 6), 1},   // cross product 600: right of A→B (rows grow down)
        {sMeshPoint(100, 0), sMeshPoint(50, -6), 0},  // -600: left, the only "outside"
        {sMeshPoint(100, 0), sMeshPoint(50, 5), 4},   // 500 still counts as on the line
        {sMeshPoint(100, 0), sMeshPoint(50, -5), 4},
        {sMeshPoint(100, 0), sMeshPoint(150, 0), 2},  // beyond B
        {sMeshPoint(100, 0), sMeshPoint(-5, 0), 3},   // behind A
        {sMeshPoint(0, 100), sMeshPoint(0, -3), 3},   // behind A along a vertical line
        {sMeshPoint(100, 0), sMeshPoint(0, 0), 5},    // on A
        {sMeshPoint(100, 0), sMeshPoint(100, 0), 6},  // on B
        {sMeshPoint(100, 0), sMeshPoint(0, 7, 0, 0, 0, 0), 4},  // pan 7: not A itself, though at its place
        {sMeshPoint(100, 0), sMeshPoint(0, 0, 0, 0, 0, 9), 5},  // the flag is not compared
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c.x << "," << c.c.y << " pan " << c.c.pan);
        EXPECT_EQ(cPanTiltMesh::classify(c.c, a, c.b), c.result);
    }
}

TEST(PanTiltMeshBuild, ZonesPointsAndTriangles)
{
    cPanTiltMesh mesh;
    // Two points only: a group without triangles or box, and no answers.
    mesh.build({point(10, 10, 100, 100), point(20, 20, 200, 200)});
    ASSERT_EQ(mesh.groups().size(), 1u);
    EXPECT_EQ(mesh.groups()[0].size(), 2u);
    EXPECT_TRUE(mesh.triangles().isEmpty());
    EXPECT_TRUE(mesh.segments().isEmpty());
    int pan = 7, tilt = 8;
    EXPECT_FALSE(mesh.lookup(15, 15, pan, tilt));
    EXPECT_EQ(pan, 7);
    EXPECT_EQ(tilt, 8);

    // The uncalibrated lead point is never taken; the four corners make two triangles.
    mesh.build(square());
    ASSERT_EQ(mesh.groups().size(), 1u);
    EXPECT_EQ(mesh.groups()[0].size(), 4u);
    ASSERT_EQ(mesh.triangles().size(), 2);
    // The corners lie on one circle, so both diagonals pass: the first candidate, (10, 100), is
    // taken against the first edge from (100, 10) to (10, 10).
    const sMeshTriangle& firstTriangle = mesh.triangles()[0];
    EXPECT_EQ(firstTriangle.p0, sMeshPoint(80, 1000, 80, 2000, 1, 1));
    EXPECT_EQ(firstTriangle.p1, sMeshPoint(800, 5000, 80, 2000, 1, 1));
    EXPECT_EQ(firstTriangle.p2, sMeshPoint(80, 1000, 800, 6000, 1, 1));
    ASSERT_EQ(mesh.segments().size(), 1);
    EXPECT_EQ(mesh.segments()[0].topLeft, sMeshPoint(80, 1000, 80, 2000, 1, 1));
    EXPECT_EQ(mesh.segments()[0].bottomRight, sMeshPoint(800, 5000, 800, 6000, 1, 1));

    // A first point of state 2 is taken, a later one is not.
    mesh.build({point(10, 10, 1000, 2000, 1, 2), point(100, 10, 5000, 2000), point(100, 100, 5000, 6000, 1, 2),
                point(10, 100, 1000, 6000)});
    EXPECT_EQ(mesh.groups()[0].size(), 3u);
    EXPECT_EQ(mesh.triangles().size(), 1);

    // A new zone goes directly after the first one.
    mesh.build(zoneOf(1, 0, 100) + zoneOf(2, 100, 200) + zoneOf(3, 200, 300));
    EXPECT_EQ(zoneOrder(mesh), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(mesh.triangles().size(), 3);
    EXPECT_EQ(mesh.segments().size(), 3);
    // Points of a zone met again join its group; each group stays ordered by x + y.
    mesh.build(zoneOf(1, 0, 100) + zoneOf(2, 100, 200) + QVector<sCalibrationPoint>{point(1, 1, 100, 1000, 1)});
    ASSERT_EQ(zoneOrder(mesh), (std::vector<int>{1, 2}));
    const cPanTiltMesh::Group& first = mesh.groups()[0];
    ASSERT_EQ(first.size(), 4u);
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_LE(first[i - 1].x + first[i - 1].y, first[i].x + first[i].y);

    // Fewer than two records or nothing calibrated: nothing at all.
    for (const QVector<sCalibrationPoint>& none :
         {QVector<sCalibrationPoint>{}, QVector<sCalibrationPoint>{point(1, 1, 1, 1)},
          QVector<sCalibrationPoint>{point(1, 1, 1, 1, 1, 0), point(9, 9, 1, 1, 1, 0), point(5, 1, 1, 1)}}) {
        mesh.build(square());
        mesh.build(none);
        EXPECT_TRUE(mesh.triangles().isEmpty());
        EXPECT_TRUE(mesh.segments().isEmpty());
        EXPECT_FALSE(mesh.lookup(50, 50, pan, tilt));
    }
}

TEST(PanTiltMeshBuild, TriangleCountOfTheWholeMeshStopsALaterZone)
{
    // Ten points of which three make the outline: many more triangles than 2 × 4.
    const QVector<sCalibrationPoint> crowded{
        point(0, 0, 100, 100, 1),     point(400, 0, 100, 100, 1),   point(200, 400, 100, 100, 1),
        point(200, 100, 100, 100, 1), point(150, 150, 100, 100, 1), point(250, 150, 100, 100, 1),
        point(200, 210, 100, 100, 1), point(120, 60, 100, 100, 1),  point(280, 60, 100, 100, 1),
        point(200, 300, 100, 100, 1)};
    const QVector<sCalibrationPoint> four = corners(2, 1000, 0, 1100, 100, 9000);
    cPanTiltMesh mesh;
    mesh.build(crowded);
    const qsizetype crowdedTriangles = mesh.triangles().size();
    ASSERT_GT(crowdedTriangles, 8);
    mesh.build(four);
    EXPECT_EQ(mesh.triangles().size(), 2);
    mesh.build(crowded + four);
    EXPECT_EQ(mesh.triangles().size(), crowdedTriangles + 1);
}

TEST(PanTiltMeshBuild, CircleValues)
{
    // The square's corners lie on one circle: the fourth corner is on it, not inside.
    const sMeshTriangle t{sMeshPoint(0, 0), sMeshPoint(800, 0), sMeshPoint(800, 800)};
    EXPECT_EQ(cPanTiltMesh::circleValue(t, sMeshPoint(0, 800)), 0);
    EXPECT_LT(cPanTiltMesh::circleValue(t, sMeshPoint(400, 400)), -20);
    EXPECT_GT(cPanTiltMesh::circleValue(t, sMeshPoint(2000, 2000)), 0);
    // Triangles without a proper circle.
    for (const sMeshTriangle& flat :
         {sMeshTriangle{sMeshPoint(0, 0), sMeshPoint(800, 0), sMeshPoint(0, 0)},
          sMeshTriangle{sMeshPoint(0, 0), sMeshPoint(800, 0), sMeshPoint(1600, 0)},
          sMeshTriangle{sMeshPoint(0, 0), sMeshPoint(800, 0), sMeshPoint(-800, 0)},
          sMeshTriangle{sMeshPoint(0, 0), sMeshPoint(800, 0), sMeshPoint(400, 0)}})
        EXPECT_EQ(cPanTiltMesh::circleValue(flat, sMeshPoint(50, 50)), -21);
}

TEST(PanTiltMeshLookup, SquareZone)
{
    cPanTiltMesh mesh;
    mesh.build(square());
    expectLookups(mesh, {
                            {55, 55, 3000, 4000},   // the middle: interpolated
                            {10, 10, 1000, 2000},   // a corner
                            {100, 100, 5000, 6000},
                            {32, 10, 1978, 2000},   // 1000 + 4000 × 22 / 90 = 1977.8, rounded
                            {0, 0, 1000, 2000},     // outside every triangle: the nearest point
                            {300, 20, 5000, 2000},
                            {55, 500, 1000, 6000},  // equally near two points: the first of them
                        });
}

TEST(PanTiltMeshLookup, RoundingAndAPanOfZero)
{
    cPanTiltMesh mesh;
    mesh.build(square(-1000, 1000));
    expectLookups(mesh, {
                            // The plane gives 0 here: a pan of 0 is an answer like any other.
                            {55, 55, 0, 4000},
                            // -555.6 + 0.5 is cut toward zero.
                            {30, 55, -555, 4000},
                        });
}

TEST(PanTiltMeshLookup, TheZoneWhoseBoxReachesDeeperWins)
{
    cPanTiltMesh mesh;
    mesh.build(corners(1, 10, 10, 100, 100, 1000) + corners(2, 80, 10, 200, 100, 9000));
    ASSERT_EQ(mesh.segments().size(), 2);
    expectLookups(mesh, {
                            {95, 55, 9000, 3000},  // 5 px inside the first box, 15 px inside the second
                            {85, 55, 1000, 3000},  // 15 px inside the first, 5 px inside the second
                            {5, 50, 1000, 1000},   // left of both: the first, by its nearest point
                            {260, 50, 9000, 1000},
                        });
}

TEST(ConvexHull, SquareAndInnerPoints)
{
    const QVector<sMeshPoint> square{sMeshPoint(0, 0), sMeshPoint(800, 0), sMeshPoint(800, 800), sMeshPoint(0, 800)};
    const QVector<sMeshPoint> closed = square + QVector<sMeshPoint>{sMeshPoint(0, 0)};
    EXPECT_EQ(convexHull(square), closed);
    QVector<sMeshPoint> withInner = square;
    withInner.insert(2, sMeshPoint(400, 300));
    withInner.append(sMeshPoint(100, 700));
    EXPECT_EQ(convexHull(withInner), closed);
    EXPECT_TRUE(convexHull({}).isEmpty());
    // A single point: the walk closes at once, one unit below and back.
    EXPECT_EQ(convexHull({sMeshPoint(5, 5)}), (QVector<sMeshPoint>{sMeshPoint(5, 5), sMeshPoint(5, 6), sMeshPoint(5, 5)}));
}

TEST(ConvexHull, RandomPointsEndAndAreEnclosed)
{
    std::mt19937 random(2604);
    std::uniform_int_distribution<int> coordinate(0, 8000);
    for (int trial = 0; trial < 200; ++trial) {
        QVector<sMeshPoint> points;
        const int n = 3 + trial % 30;
        for (int i = 0; i < n; ++i)
            points.append(sMeshPoint(coordinate(random), coordinate(random)));
        const QVector<sMeshPoint> hull = convexHull(points);
        SCOPED_TRACE(trial);
        ASSERT_LE(hull.size(), n + 3);
        ASSERT_EQ(hull.front(), hull.back());
        for (qsizetype i = 1; i < hull.size(); ++i) {
            if (hull[i - 1] == hull[i])
                continue;
            for (const sMeshPoint& q : points)
                EXPECT_NE(cPanTiltMesh::classify(q, hull[i - 1], hull[i]), 0)
                    << q.x << "," << q.y << " outside " << hull[i - 1].x << "," << hull[i - 1].y << " -> "
                    << hull[i].x << "," << hull[i].y;
        }
    }
}

// A check against an independent tool: every outline point qhull's qconvex finds for a random
// pixel set is on ours, and the points ours has beyond those lie on one of its edges within the
// orientation test's tolerance (500 units of the cross product).
TEST(ConvexHull, AgreesWithQconvex)
{
    const QString qconvex = QStandardPaths::findExecutable(QStringLiteral("qconvex"));
    if (qconvex.isEmpty())
        GTEST_SKIP() << "qconvex (qhull-bin) is not installed";
    std::mt19937 random(1408);
    std::uniform_int_distribution<int> coordinate(0, 704);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        QVector<sMeshPoint> points;
        QByteArray input = "2\n" + QByteArray::number(12 + trial) + "\n";
        for (int i = 0; i < 12 + trial; ++i) {
            const sMeshPoint p(coordinate(random), coordinate(random));
            points.append(p);
            input += QByteArray::number(p.x) + ' ' + QByteArray::number(p.y) + '\n';
        }
        QProcess tool;
        tool.start(qconvex, {QStringLiteral("Fx")});
        ASSERT_TRUE(tool.waitForStarted());
        tool.write(input);
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(30000));
        // The extreme points, in order round the outline.
        QVector<sMeshPoint> outline;
        const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                outline.append(points[lines[i].trimmed().toInt()]);
        ASSERT_GE(outline.size(), 3);
        const QVector<sMeshPoint> ours = convexHull(points);
        for (const sMeshPoint& p : outline)
            EXPECT_TRUE(ours.contains(p)) << p.x << "," << p.y << " missing";
        for (const sMeshPoint& p : ours) {
            if (outline.contains(p))
                continue;
            std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
            for (qsizetype i = 0; i < outline.size(); ++i) {
                const sMeshPoint& a = outline[i];
                const sMeshPoint& b = outline[(i + 1) % outline.size()];
                const std::int64_t cross = std::int64_t(b.x - a.x) * (p.y - a.y) - std::int64_t(b.y - a.y) * (p.x - a.x);
                nearest = std::min(nearest, std::abs(cross));
            }
            EXPECT_LE(nearest, 500) << p.x << "," << p.y << " is no outline point";
        }
    }
}
