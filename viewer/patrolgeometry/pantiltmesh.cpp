/*
 * Turns scattered calibration points into a pan and tilt for an image position. build gathers the
 * points into groups as their zone changes, triangulates the groups with an advancing front and an
 * empty-circle test, and records bounding segments. lookup picks a zone by those segments,
 * interpolates in a triangle that holds the pixel and otherwise takes the zone's nearest point.
 * Both paths scale pixel positions by eight, and the side tests share the codes of classify, as
 * does the separate convexHull.
 */
#include "viewer/patrolgeometry/pantiltmesh.h"

#include <cmath>
#include <limits>

namespace {

using i64 = std::int64_t;

// This bounds a cross product, so the band around a line narrows as the edge grows: for an edge of
// 800 units (100 pixels) it reaches 500 / 800, about 0.6 unit, to each side.
constexpr i64 kLineTolerance = 500;
constexpr i64 kCircleTolerance = 20;

sMeshPoint meshPoint(const sCalibrationPoint& r)
{
    return sMeshPoint(r.x * 8, r.pan, r.y * 8, r.tilt, r.zone, r.state);
}

// Before the first point whose x + y is greater; equal sums keep their arrival order.
void insertOrdered(cPanTiltMesh::Group& group, const sMeshPoint& p)
{
    // The point with the smallest x + y comes first; being extreme, it lies on the group's
    // outline, where triangulate starts.
    const i64 sum = i64(p.x) + p.y;
    auto it = group.begin();
    while (it != group.end() && i64(it->x) + it->y <= sum)
        ++it;
    group.insert(it, p);
}

bool outside(int result)
{
    // Codes near the line count as not outside, so a pixel on a shared edge belongs to both
    // triangles and no gap opens between them.
    return result == 0;
}

// An edge of the advancing front: indices into the group being triangulated.
struct Edge
{
    int first;
    int second;
};

bool crosses(const cPanTiltMesh::Group& g, const Edge& f, const Edge& n)
{
    const sMeshPoint& fa = g[size_t(f.first)];
    const sMeshPoint& fb = g[size_t(f.second)];
    const sMeshPoint& na = g[size_t(n.first)];
    const sMeshPoint& nb = g[size_t(n.second)];
    const int ca = cPanTiltMesh::classify(fa, na, nb);
    const int cb = cPanTiltMesh::classify(fb, na, nb);
    if (ca == cb)
        return false;
    for (int c : {ca, cb})
        if (c == 5 || c == 6 || c == 3 || c == 2)
            return false;
    const i64 den = i64(fb.x - fa.x) * (nb.y - na.y) - i64(fb.y - fa.y) * (nb.x - na.x);
    const i64 d1 = i64(nb.x - na.x) * (fa.y - na.y) - i64(nb.y - na.y) * (fa.x - na.x);
    const i64 d2 = i64(fb.x - fa.x) * (fa.y - na.y) - i64(fb.y - fa.y) * (fa.x - na.x);
    // d1 / den and d2 / den are the crossing's positions along f and n, compared without dividing;
    // parallel edges give den 0 and fail. For f (0,0)-(800,800) and n (0,800)-(800,0), den is
    // -1280000 and both others are -640000: halfway along each.
    if (den >= 0)
        return 0 < d1 && d1 <= den && 0 < d2 && d2 <= den;
    return den <= d1 && d1 < 0 && den <= d2 && d2 < 0;
}

bool contains(const sMeshTriangle& t, const sMeshPoint& p)
{
    return !outside(cPanTiltMesh::classify(p, t.p0, t.p1)) && !outside(cPanTiltMesh::classify(p, t.p1, t.p2)) &&
           !outside(cPanTiltMesh::classify(p, t.p2, t.p0));
}

// The plane through the triangle's three values at p, rounded half up and cut toward zero.
bool interpolate(const sMeshTriangle& t, const sMeshPoint& p, int& pan, int& tilt)
{
    const i64 dx1 = i64(t.p1.x) - t.p0.x, dy1 = i64(t.p1.y) - t.p0.y;
    const i64 dx2 = i64(t.p2.x) - t.p0.x, dy2 = i64(t.p2.y) - t.p0.y;
    const i64 d = dx1 * dy2 - dy1 * dx2;
    if (d == 0)
        return false;
    const i64 px = i64(p.x) - t.p0.x, py = i64(p.y) - t.p0.y;
    auto value = [&](i64 v0, i64 v1, i64 v2) {
        const i64 dv1 = v1 - v0, dv2 = v2 - v0;
        // With corners (0,0), (800,0), (0,800) and values 1000, 2000, 1000, the point (200,400)
        // gives d = 640000, t1 = 250 and t2 = 0, so 1250.
        const double t1 = double(px * (dy2 * dv1 - dy1 * dv2)) / double(d);
        const double t2 = double(py * (dx1 * dv2 - dx2 * dv1)) / double(d);
        return int(std::trunc((double(v0) + (t1 + t2)) + 0.5));
    };
    pan = value(t.p0.pan, t.p1.pan, t.p2.pan);
    tilt = value(t.p0.tilt, t.p1.tilt, t.p2.tilt);
    return true;
}

} // namespace

cPanTiltMesh::cPanTiltMesh() : mGroups(1) {}

cPanTiltMesh::~cPanTiltMesh() = default;

i64 cPanTiltMesh::squaredDistance(const sMeshPoint& a, const sMeshPoint& b)
{
    const i64 dx = i64(a.x) - b.x;
    const i64 dy = i64(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Tells where c lies as seen from a to b: 0 or 1 when clear of the line, otherwise 3 behind a, 2
// beyond b, 5 on a, 6 on b, 4 between. With a (0,0) and b (800,0), c (400,-8) gives g = -6400 and
// code 0, (400,0) gives 4 and (1600,0) gives 2. If a and b coincide, a point elsewhere gets 2.
int cPanTiltMesh::classify(const sMeshPoint& c, const sMeshPoint& a, const sMeshPoint& b)
{
    const i64 bax = i64(b.x) - a.x, bay = i64(b.y) - a.y;
    const i64 cax = i64(c.x) - a.x, cay = i64(c.y) - a.y;
    const i64 g = bax * cay - bay * cax;
    if (g < -kLineTolerance)
        return 0;
    if (g > kLineTolerance)
        return 1;
    if (cax * bax < 0 || bay * cay < 0)
        return 3;
    if (squaredDistance(a, b) < squaredDistance(a, c))
        return 2;
    if (c == a)
        return 5;
    if (c == b)
        return 6;
    return 4;
}

i64 cPanTiltMesh::circleValue(const sMeshTriangle& t, const sMeshPoint& q)
{
    const sMeshPoint& p0 = t.p0;
    const sMeshPoint& p1 = t.p1;
    const sMeshPoint& p2 = t.p2;
    // One below what triangulate tolerates, so a triangle without a circle reads as having a point
    // inside it and is refused.
    constexpr i64 kNoCircle = -kCircleTolerance - 1;
    if (p2 == p0 || p2 == p1 || p0 == p1)
        return kNoCircle;
    const int side = classify(p2, p0, p1);
    if (side == 2 || side == 3)
        return kNoCircle;
    const i64 x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const i64 b2 = 2 * (x1 - x0), a2 = 2 * (y1 - y0);
    const i64 c1 = -((x0 + x1) * (x1 - x0) + (y0 + y1) * (y1 - y0));
    const i64 f2 = 2 * (x2 - x1), e2 = 2 * (y2 - y1);
    const i64 c2 = -((x1 + x2) * (x2 - x1) + (y1 + y2) * (y2 - y1));
    const i64 det = e2 * b2 - f2 * a2;
    // Three points on one line have no circle (they fall in the tolerance band as "between").
    if (det == 0)
        return kNoCircle;
    // Cramer's rule on the bisectors of p0p1 and p1p2, with the centre cut to whole units. Corners
    // (0,0), (800,0), (0,800) give the centre (400,400). The result is negative inside the circle:
    // q (400,400) yields -320000, and q (800,800), on the circle, yields 0.
    const i64 cx = (c2 * a2 - e2 * c1) / det;
    const i64 cy = (f2 * c1 - c2 * b2) / det;
    auto sq = [](i64 dx, i64 dy) { return dx * dx + dy * dy; };
    return sq(cx - q.x, cy - q.y) - sq(cx - x0, cy - y0);
}

void cPanTiltMesh::build(const QVector<sCalibrationPoint>& r)
{
    mTriangles.clear();
    mSegments.clear();
    mGroups.assign(1, Group());
    size_t current = 0;
    for (qsizetype k = 0; k + 1 < r.size(); ++k) {
        Group& first = mGroups.front();
        // The first point with a nonzero state opens group 0, and points before it are passed
        // over; later points need a state of exactly 1.
        if (first.empty() && r[k].state != 0) {
            first.push_back(meshPoint(r[k]));
            current = 0;
        }
        if (r[k + 1].state != 1 || mGroups.front().empty())
            continue;
        const sMeshPoint p = meshPoint(r[k + 1]);
        if (r[k + 1].zone == r[k].zone) {
            insertOrdered(mGroups[current], p);
            continue;
        }
        size_t found = mGroups.size();
        for (size_t i = 0; i < mGroups.size(); ++i)
            if (!mGroups[i].empty() && mGroups[i].front().link == p.link) {
                found = i;
                break;
            }
        if (found < mGroups.size()) {
            insertOrdered(mGroups[found], p);
            current = found;
        } else {
            // New groups go in right behind group 0 and shift the others, so `current` is set
            // anew: zones 1, 2, 3 end up in the order 1, 3, 2.
            mGroups.insert(mGroups.begin() + 1, Group{p});
            current = 1;
        }
    }
    for (const Group& g : mGroups) {
        if (g.empty())
            break;
        triangulate(g);
    }
    makeSegments();
}

void cPanTiltMesh::triangulate(const Group& group)
{
    const Group g = group;
    const int m = int(g.size());
    if (m < 3)
        return;
    sMeshPoint a0 = g[0];
    sMeshPoint b0 = g[1];
    // Swings the edge from a0 until no point lies outside it; code 4 takes the nearer of points on
    // one line, so the edge passes over none.
    for (int i = 2; i < m; ++i) {
        const int c = classify(g[size_t(i)], a0, b0);
        if (c == 0 || c == 4)
            b0 = g[size_t(i)];
    }
    int firstIndex = 0;
    while (!(g[size_t(firstIndex)] == b0))
        ++firstIndex;
    // Stored reversed, from b0 to a0, so the rest of the group falls on its outside, where accepts
    // looks for a third corner.
    QVector<Edge> front{Edge{firstIndex, 0}};
    auto pt = [&g](int i) -> const sMeshPoint& { return g[size_t(i)]; };
    auto sameEdge = [&](const Edge& e, const Edge& f) {
        return (pt(e.first) == pt(f.first) && pt(e.second) == pt(f.second)) ||
               (pt(e.first) == pt(f.second) && pt(e.second) == pt(f.first));
    };

    // Adds the triangle over edge a to b with corner k if k lies on the open side, no other point
    // is clearly within its circle and its new edges cross no front edge. The winding b, a, k
    // gives inner points code 1, as contains needs.
    auto accepts = [&](int k, int a, int b) {
        if (!outside(classify(pt(k), pt(a), pt(b))))
            return false;
        const sMeshTriangle t{pt(b), pt(a), pt(k)};
        for (const sMeshPoint& q : g) {
            if (q == t.p0 || q == t.p1 || q == t.p2)
                continue;
            if (circleValue(t, q) < -kCircleTolerance)
                return false;
        }
        const Edge e1{k, b}, e2{a, k};
        for (const Edge& f : front)
            if (crosses(g, f, e1) || crosses(g, f, e2))
                return false;
        mTriangles.append(t);
        for (const Edge& e : {e1, e2}) {
            // A new edge already on the front now has triangles on both sides and is closed;
            // otherwise it stays open for a later pass.
            qsizetype same = -1;
            for (qsizetype i = 0; i < front.size(); ++i)
                if (sameEdge(front[i], e)) {
                    same = i;
                    break;
                }
            if (same >= 0)
                front.remove(same);
            else
                front.append(e);
        }
        return true;
    };

    while (!front.isEmpty()) {
        const Edge e = front.front();
        const int a = e.first, b = e.second;
        bool made = false;
        for (int k = a; k < b && !made; ++k)
            made = accepts(k, a, b);
        for (int k = b; k < m && !made; ++k)
            made = accepts(k, a, b);
        for (int k = 0; k < a && !made; ++k)
            made = accepts(k, a, b);
        // The edge taken is still the first one: a new triangle's edges never repeat it.
        front.removeFirst();
        // A plane triangulation of m points has at most 2m - 5 triangles, so going past 2m means
        // overlaps, and the loop must be cut off.
        if (mTriangles.size() > 2 * qsizetype(m))
            break;
    }
}

void cPanTiltMesh::makeSegments()
{
    for (const Group& g : mGroups) {
        if (g.empty())
            break;
        if (g.size() < 3)
            continue;
        size_t minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (size_t i = 1; i < g.size(); ++i) {
            if (g[i].x < g[minX].x)
                minX = i;
            if (g[i].y < g[minY].y)
                minY = i;
            if (g[i].x > g[maxX].x)
                maxX = i;
            if (g[i].y > g[maxY].y)
                maxY = i;
        }
        const sMeshPoint& head = g.front();
        // The corners combine extremes of different points: the left side carries the leftmost
        // point's pan, the top side the topmost point's tilt.
        mSegments.append(sMeshSegment{
            sMeshPoint(g[minX].x, g[minX].pan, g[minY].y, g[minY].tilt, head.link, head.flag),
            sMeshPoint(g[maxX].x, g[maxX].pan, g[maxY].y, g[maxY].tilt, head.link, head.flag)});
    }
}

bool cPanTiltMesh::lookup(int column, int row, int& pan, int& tilt) const
{
    if (mSegments.isEmpty())
        return false;
    sMeshPoint p(column * 8, row * 8);
    i64 best = std::numeric_limits<i64>::max();
    int zone = 0;
    for (const sMeshSegment& s : mSegments) {
        const sMeshPoint& tl = s.topLeft;
        const sMeshPoint& br = s.bottomRight;
        const sMeshPoint tr(br.x, tl.y);
        const sMeshPoint bl(tl.x, br.y);
        const i64 dTL = squaredDistance(p, tl), dBR = squaredDistance(p, br);
        const i64 dTR = squaredDistance(p, tr), dBL = squaredDistance(p, bl);
        i64 d;
        // Inside a rectangle the edge branches give zero or less, so a segment holding the pixel
        // beats one that does not: in (0,0)-(800,800), p (400,80) gets -80.
        if (dTL < dBR && dTR < dBL) // nearest the top edge
            d = p.x < tl.x ? dTL : p.x > tr.x ? dTR : i64(tl.y) - p.y;
        else if (dTL < dBR) // the left edge
            d = p.y < tl.y ? dTL : p.y > bl.y ? dBL : i64(tl.x) - p.x;
        else if (dTR < dBL) // the right edge
            d = p.y > br.y ? dBR : p.y < tr.y ? dTR : i64(p.x) - br.x;
        else // the bottom edge
            d = p.x > br.x ? dBR : p.x < bl.x ? dBL : i64(p.y) - br.y;
        if (d < best) {
            best = d;
            zone = br.link;
        }
    }
    p.link = zone;
    for (const sMeshTriangle& t : mTriangles) {
        if (t.p0.link != zone || !contains(t, p))
            continue;
        // Any value the plane gives is an answer, a pan of 0 as well.
        if (interpolate(t, p, pan, tilt))
            return true;
    }
    for (const Group& g : mGroups) {
        if (g.empty() || g.front().link != zone)
            continue;
        const sMeshPoint* nearest = &g.front();
        i64 nearestDistance = std::numeric_limits<i64>::max();
        for (const sMeshPoint& q : g) {
            if (q.link != zone)
                continue;
            const i64 d = squaredDistance(p, q);
            if (d < nearestDistance) {
                nearestDistance = d;
                nearest = &q;
            }
        }
        pan = nearest->pan;
        tilt = nearest->tilt;
        return true;
    }
    return true;
}

QVector<sMeshPoint> convexHull(const QVector<sMeshPoint>& points)
{
    QVector<sMeshPoint> hull;
    if (points.isEmpty())
        return hull;
    sMeshPoint s = points.front();
    sMeshPoint t = points.front();
    i64 boundX = 100000, boundY = 100000000;
    for (const sMeshPoint& p : points) {
        if (p.x < boundX) {
            boundX = p.x;
            s = p;
        }
        if (p.y < boundY) {
            boundY = p.y;
            t = p;
        }
    }
    // One point can be both leftmost and topmost; the shift gives the edge a direction, since a
    // zero-length edge would not select another point.
    if (s == t)
        t.y += 1;
    for (const sMeshPoint& q : points) {
        if (q == s || q == t)
            continue;
        const int c = cPanTiltMesh::classify(q, s, t);
        if (c == 0 || c == 4)
            t = q;
    }
    hull = {s, t};
    // Bounds the walk in case it does not come back to its first point; when it does, that point
    // stands at both ends of the list.
    const qsizetype steps = points.size() + 2;
    for (qsizetype step = 0; step < steps && !(hull.front() == hull.back()); ++step) {
        const sMeshPoint from = hull.back();
        sMeshPoint to = hull.front();
        if (to.y == from.y)
            to.y += 1;
        for (const sMeshPoint& q : points) {
            const int c = cPanTiltMesh::classify(q, from, to);
            if (c == 0 || c == 4)
                to = q;
        }
        hull.append(to);
    }
    return hull;
}
