// Clipping polygons cut into convex pieces and triangles cut by them (Sutherland-Hodgman).
#include "assets/skeleton/clipping.h"

#include <algorithm>
#include <cmath>

namespace {

// Twice the signed area of the triangle a, b, c: positive when c lies to the left of a -> b, 0
// when it is on the line. For a (0, 0), b (1, 0), c (0, 1) it gives 1 * 1 - 0 * 0 = 1. Ear, Convex
// and Cut all rest on this sign.
float Cross(float ax, float ay, float bx, float by, float cx, float cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Twice the signed area of a polygon of x, y pairs.
float Area(const float* p, size_t n)
{
    // j trails i and starts at the last corner, so the closing edge is counted too. The square (0,
    // 0), (1, 0), (1, 1), (0, 1) sums to 2, with the same sign convention as Cross.
    float area = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        area += p[j * 2] * p[i * 2 + 1] - p[i * 2] * p[j * 2 + 1];
    return area;
}

// Only meaningful once the winding is positive, which SkClipper_Begin sees to first. Corners in a
// straight line pass, as only a strictly negative turn fails.
bool Convex(const float* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const float* a = &p[i * 2];
        const float* b = &p[(i + 1) % n * 2];
        const float* c = &p[(i + 2) % n * 2];
        if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) < 0)
            return false;
    }
    return true;
}

void AddPiece(SkClipper* c, const float* p, size_t n)
{
    c->pieces.insert(c->pieces.end(), p, p + n * 2);
    // An end is a running count of floats, not corners: a triangle followed by a quad records 6
    // and 14.
    c->ends.push_back(uint32_t(c->pieces.size()));
}

void AddTriangle(SkClipper* c, const float* p, int32_t i, int32_t j, int32_t k)
{
    const float t[6] = {p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1], p[k * 2], p[k * 2 + 1]};
    // Drops slivers and also triangles wound backwards, which the final fan can produce. Cut keeps
    // the left of each edge, so a backward piece would keep the wrong side.
    if (Area(t, 3) > 1e-6f)
        AddPiece(c, t, 3);
}

// Whether corner `at` of the ring is an ear: convex, with no other corner inside.
bool Ear(const SkClipper* c, size_t at)
{
    const std::vector<int32_t>& r = c->ring;
    const float* p = c->polygon.data();
    const size_t n = r.size();
    const int32_t i = r[(at + n - 1) % n], j = r[at], k = r[(at + 1) % n];
    const float ax = p[i * 2], ay = p[i * 2 + 1], bx = p[j * 2], by = p[j * 2 + 1], cx = p[k * 2], cy = p[k * 2 + 1];
    if (Cross(ax, ay, bx, by, cx, cy) <= 0)
        return false;
    for (int32_t m : r) {
        if (m == i || m == j || m == k)
            continue;
        const float x = p[m * 2], y = p[m * 2 + 1];
        // A corner on the border counts as inside and blocks the ear, even one at the same
        // position as i, j or k under another index.
        if (Cross(ax, ay, bx, by, x, y) >= 0 && Cross(bx, by, cx, cy, x, y) >= 0 && Cross(cx, cy, ax, ay, x, y) >= 0)
            return false;
    }
    return true;
}

// The polygon `in` (x, y, u, v corners) cut by the line a -> b, keeping its left side.
void Cut(const std::vector<float>& in, float ax, float ay, float bx, float by, std::vector<float>* out)
{
    // `out` is emptied before `in` is read, so the two must be different vectors.
    out->clear();
    const size_t n = in.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        const float* p = &in[i * 4];
        const float* q = &in[(i + 1) % n * 4];
        const float sp = Cross(ax, ay, bx, by, p[0], p[1]), sq = Cross(ax, ay, bx, by, q[0], q[1]);
        if (sp >= 0)
            out->insert(out->end(), p, p + 4);
        if ((sp >= 0) != (sq >= 0)) {
            // The signs differ here, so sp - sq is not 0. With sp = 1 and sq = -3, t is 0.25, and
            // x, y, u and v all move a quarter of the way from p to q.
            const float t = sp / (sp - sq);
            for (int k = 0; k < 4; ++k)
                out->push_back(p[k] + (q[k] - p[k]) * t);
        }
    }
}

}  // namespace

void SkClipper_Begin(SkClipper* c, const float* polygon, size_t count)
{
    // Cleared before the checks, so a refused polygon leaves no pieces and SkClipper_Triangle then
    // appends nothing.
    c->pieces.clear();
    c->ends.clear();
    if (count < 3)
        return;
    c->polygon.assign(polygon, polygon + count * 2);
    float* p = c->polygon.data();
    const float area = Area(p, count);
    // Written as a negated test so that a NaN area is refused as well.
    if (!(std::fabs(area) > 1e-6f))
        return;
    // Reversing the corners flips the sign of the area. Each x moves with its y, and the middle
    // corner of an odd count stays put.
    if (area < 0)
        for (size_t i = 0; i < count / 2; ++i) {
            std::swap(p[i * 2], p[(count - 1 - i) * 2]);
            std::swap(p[i * 2 + 1], p[(count - 1 - i) * 2 + 1]);
        }
    if (Convex(p, count)) {
        AddPiece(c, p, count);
        return;
    }
    c->ring.resize(count);
    for (size_t i = 0; i < count; ++i)
        c->ring[i] = int32_t(i);
    // Each pass removes one corner or breaks, so the loop ends.
    while (c->ring.size() > 3) {
        size_t at = 0;
        while (at < c->ring.size() && !Ear(c, at))
            ++at;
        if (at == c->ring.size())
            break;   // no ear: the polygon crosses itself
        const size_t n = c->ring.size();
        AddTriangle(c, p, c->ring[(at + n - 1) % n], c->ring[at], c->ring[(at + 1) % n]);
        c->ring.erase(c->ring.begin() + std::ptrdiff_t(at));
    }
    // Normally three corners remain and this adds one triangle; after a break it fans all that is
    // left.
    for (size_t i = 1; i + 1 < c->ring.size(); ++i)
        AddTriangle(c, p, c->ring[0], c->ring[i], c->ring[i + 1]);
}

void SkClipper_Triangle(SkClipper* c, const float* triangle, std::vector<float>* out)
{
    uint32_t start = 0;
    for (uint32_t end : c->ends) {
        const float* piece = &c->pieces[start];
        const size_t n = (end - start) / 2;
        start = end;
        // Every piece starts again from the whole triangle, since the pieces lie side by side and
        // each contributes its own part.
        c->a.assign(triangle, triangle + 12);
        for (size_t i = 0; i < n && !c->a.empty(); ++i) {
            const float* e0 = &piece[i * 2];
            const float* e1 = &piece[(i + 1) % n * 2];
            Cut(c->a, e0[0], e0[1], e1[0], e1[1], &c->b);
            c->a.swap(c->b);
        }
        const size_t k = c->a.size() / 4;
        // A convex part of k corners makes k - 2 triangles around corner 0: four corners give 0,
        // 1, 2 and 0, 2, 3. Fewer than three give none.
        for (size_t i = 1; i + 1 < k; ++i) {
            out->insert(out->end(), &c->a[0], &c->a[4]);
            out->insert(out->end(), &c->a[i * 4], &c->a[i * 4 + 8]);
        }
    }
}
