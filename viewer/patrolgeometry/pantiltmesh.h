#pragma once

#include "platform/intake/calibrationpoint.h"

#include <QVector>

#include <cstdint>
#include <vector>

// One vertex of the calibration mesh. Image coordinates are held multiplied by 8 (one pixel is
// 8 units); pan and tilt in hundredths of a degree. `link` is the zone, `flag` the calibration
// record's state. Two points are equal when x, y, pan, tilt and link are; flag is not compared.
struct sMeshPoint
{
    std::int32_t x = 0;
    std::int32_t pan = 0;
    std::int32_t y = 0;
    std::int32_t tilt = 0;
    std::int32_t link = 0;
    std::int32_t flag = 0;

    sMeshPoint() = default;
    sMeshPoint(std::int32_t x, std::int32_t y) : x(x), y(y) {}
    sMeshPoint(std::int32_t x, std::int32_t pan, std::int32_t y, std::int32_t tilt, std::int32_t link,
               std::int32_t flag)
        : x(x), pan(pan), y(y), tilt(tilt), link(link), flag(flag)
    {
    }

    friend bool operator==(const sMeshPoint& a, const sMeshPoint& b)
    {
        return a.x == b.x && a.y == b.y && a.pan == b.pan && a.tilt == b.tilt && a.link == b.link;
    }
};

// A triangle of one zone; the zone is the link of p0.
struct sMeshTriangle
{
    sMeshPoint p0, p1, p2;
};

// The box of one zone: smallest and largest x and y of its points, with the pan of the points
// giving the x bounds and the tilt of those giving the y bounds.
struct sMeshSegment
{
    sMeshPoint topLeft;
    sMeshPoint bottomRight;
};

// Turns a list of calibration points into a function from any overview pixel to a pan and tilt:
// the points are split into zones, each zone is triangulated, and a pixel is answered by linear
// interpolation inside the triangle of its zone that holds it, or by the zone's nearest point.
// All products and squared distances are exact 64-bit integers.
class cPanTiltMesh
{
public:
    using Group = std::vector<sMeshPoint>;

    cPanTiltMesh();
    ~cPanTiltMesh();

    // Replaces the whole content by the mesh of `points`.
    void build(const QVector<sCalibrationPoint>& points);
    // False (outputs untouched) while the mesh has no zone box; otherwise true with pan and tilt
    // set for the pixel (column, row).
    bool lookup(int column, int row, int& pan, int& tilt) const;

    // Where C lies against the line A→B: 0 left of it, 1 right of it (beyond a tolerance of 500);
    // within the tolerance 3 behind A, 2 beyond B, 5 on A, 6 on B, 4 between them.
    static int classify(const sMeshPoint& c, const sMeshPoint& a, const sMeshPoint& b);
    static std::int64_t squaredDistance(const sMeshPoint& a, const sMeshPoint& b);

    // The zone groups: the first group, then the newest zone, ..., the oldest further zone.
    const std::vector<Group>& groups() const { return mGroups; }
    const QVector<sMeshTriangle>& triangles() const { return mTriangles; }
    const QVector<sMeshSegment>& segments() const { return mSegments; }

    // How far the point q lies outside the circle through t's points (negative inside); -21 for
    // a triangle without a proper circle.
    static std::int64_t circleValue(const sMeshTriangle& t, const sMeshPoint& q);

private:
    void triangulate(const Group& group);
    void makeSegments();

    std::vector<Group> mGroups;
    QVector<sMeshTriangle> mTriangles;
    QVector<sMeshSegment> mSegments;
};

// The outline of a point list, walked from its leftmost point and ending with that point again.
// Coordinates are taken as given. The walk is bounded by the number of points, so a list that the
// tolerant orientation test cannot close still ends.
QVector<sMeshPoint> convexHull(const QVector<sMeshPoint>& points);
