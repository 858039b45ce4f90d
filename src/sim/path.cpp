// The path class: editing control points and settings, and the computed table they give.
#include "sim/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns control points into a table of polyline entries and answers position lookups from that
// table. Edits change the points or settings and then call Compute, which rebuilds the entries,
// the length and the time together; an edit without that call would leave lookups on the old
// shape. ComputeLinear and ComputeCurve just append positions and speeds, and Compute fills in the
// distances in one pass afterwards. The transforms work on the control points, so a curve is
// subdivided anew after them.
constexpr float kPi = 3.1415927f;
const PathPoint kDefaultPoint = {0.0f, 0.0f, 1.0f};

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

// Left squared to save a root; the limit of 16 it is compared with stands for a leg of 4 units.
float SquaredLeg(const PathPoint& a, const PathPoint& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// Storage grows in small steps beyond what is needed, not by doubling.
template <typename T>
void GrowFor(std::vector<T>& v, size_t needed, size_t slack)
{
    // With 8 points in a full vector and a slack of 5, adding one reserves 14, and the push that
    // follows finds room and does not double the storage.
    if (needed > v.capacity())
        v.reserve(needed + slack);
}

}  // namespace

// ---- computing the table ----

void CPath::AppendComputed(const PathPoint& p)
{
    GrowFor(m_computed, m_computed.size() + 1, 10);
    // The distance is a placeholder until Compute sums the segments.
    m_computed.push_back({p.x, p.y, p.speed, 0.0f});
}

void CPath::ComputeLinear()
{
    if (m_points.empty())
        return;
    // Sized once for the whole table, so a long path is not copied again every ten entries.
    GrowFor(m_computed, m_points.size() + 1, 10);
    for (const PathPoint& p : m_points)
        AppendComputed(p);
    // Repeating the first point makes the closing leg part of the table, and so of the length and
    // time.
    if (m_closed)
        AppendComputed(m_points[0]);
}

// Splits a quadratic curve at its middle: m lies on the curve, and the halves are (s, Mid(s,k), m)
// and (m, Mid(k,e), e). The first half is done by recursion before m is appended and the second by
// the loop, so entries come out in path order. For s (0,0), k (8,0), e (8,8) and depth 2 or more,
// it adds (3.5,0.5), (6,2) and (7.5,4.5). The ends s and e are not added, and a depth d gives at
// most 2^d - 1 entries.
void CPath::SubdivideCurve(int32_t depth, PathPoint s, PathPoint k, PathPoint e)
{
    while (depth > 0) {
        const PathPoint m = {(s.x + 2.0f * k.x + e.x) * 0.25f, (s.y + 2.0f * k.y + e.y) * 0.25f,
                             (s.speed + 2.0f * k.speed + e.speed) * 0.25f};
        if (SquaredLeg(s, k) > 16.0f)
            SubdivideCurve(depth - 1, s, Mid(s, k), m);
        AppendComputed(m);
        // Written as a negation so that a NaN leg also ends the subdivision.
        if (!(SquaredLeg(k, e) > 16.0f))
            return;
        --depth;
        s = m;
        k = Mid(k, e);
    }
}

void CPath::ComputeCurve()
{
    const int32_t n = GetCount();
    if (n == 0)
        return;
    // A depth outside 0..8 (possible only from the game file) must not reach the subdivision.
    const int32_t depth = std::clamp(m_precision, 0, 8);
    // The curve pieces run between midpoints of legs, so an open path needs its first and last
    // control points added separately.
    if (!m_closed)
        AppendComputed(m_points[0]);
    // A closed path bends at each of its points, an open one just at its inner points: with 4
    // points, i = 0 and 1 bend at points 1 and 2. One or two open points give no pieces, just the
    // two ends.
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& k = m_points[size_t((i + 1) % n)];
        const PathPoint s = Mid(m_points[size_t(i % n)], k);
        const PathPoint e = Mid(k, m_points[size_t((i + 2) % n)]);
        SubdivideCurve(depth, s, k, e);
    }
    if (m_closed) {
        // With no curve points (precision 0) there is nothing to close the loop on: the table
        // stays empty.
        if (!m_computed.empty()) {
            const PathComputedPoint first = m_computed[0];
            AppendComputed({first.x, first.y, first.speed});
        }
    } else {
        AppendComputed(m_points[size_t(n - 1)]);
    }
}

void CPath::Compute()
{
    m_computed.clear();
    // A kind other than 1 counts as straight, which also covers an odd kind stored by
    // LoadFromChunk.
    if (m_kind == 1)
        ComputeCurve();
    else
        ComputeLinear();
    m_length = 0.0f;
    m_time = 0.0f;
    if (m_computed.empty())
        return;
    m_computed[0].distance = 0.0f;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        const float d = PathSegmentLength(a.x, a.y, b.x, b.y);
        m_length += d;
        b.distance = m_length;
        // Speeds are percentages, so a segment of 50 between speeds 100 and 50 is taken at 0.75
        // and adds about 66.7.
        m_time += d / (((a.speed + b.speed) * 0.5f) / 100.0f);
    }
}

// ---- settings and points ----

void CPath::Clear()
{
    m_points.clear();
    m_points.shrink_to_fit();
    m_computed.clear();
    m_computed.shrink_to_fit();
    // On an empty list this resets the length and time to 0.
    Compute();
}

void CPath::Assign(const CPath& source)
{
    if (&source == this)
        return;
    m_kind = source.m_kind;
    m_closed = source.m_closed;
    m_precision = source.m_precision;
    std::vector<PathPoint> points(source.m_points);
    m_points.swap(points);
    Compute();
}

void CPath::LoadFromChunk(int32_t kind, bool closed, int32_t precision, const uint8_t* points, int32_t count)
{
    m_kind = kind;
    m_closed = closed;
    m_precision = precision;
    // A negative count is treated as an empty path.
    m_points.assign(size_t(count > 0 ? count : 0), PathPoint{});
    if (count > 0)
        std::memcpy(m_points.data(), points, size_t(count) * sizeof(PathPoint));
    Compute();
}

void CPath::SetKind(int32_t kind)
{
    // The unsigned cast turns negative kinds into large numbers, so one comparison rejects them as
    // well.
    m_kind = uint32_t(kind) <= 1u ? kind : 0;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, 8);
    Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    GrowFor(m_points, m_points.size() + 1, 5);
    m_points.push_back({x, y, speed});
    // The whole table is rebuilt for each added point; AssignOpenLine sets many points for one
    // rebuild.
    Compute();
    return GetCount() - 1;
}

// The points must not lie in this path's own storage, which GrowFor may move and assign
// overwrites.
void CPath::AssignOpenLine(const PathPoint* points, int32_t count)
{
    m_kind = 0;
    m_closed = false;
    const size_t n = size_t(count > 0 ? count : 0);
    GrowFor(m_points, n, 5);
    m_points.assign(points, points + n);
    Compute();
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    // An index equal to the count is allowed and adds the point at the end.
    if (index < 0 || index > GetCount())
        return;
    GrowFor(m_points, m_points.size() + 1, 5);
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= GetCount())
        return;
    m_points[size_t(index)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_points.erase(m_points.begin() + index);
    Compute();
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->m_points.empty())
        return;
    // A path appended to itself copies its points as they were before the append.
    const std::vector<PathPoint> extra(other->m_points);
    if (m_points.size() + extra.size() > m_points.capacity())
        m_points.reserve(m_points.size() + extra.size());
    m_points.insert(m_points.end(), extra.begin(), extra.end());
    Compute();
}

// ---- transforms ----

void CPath::Centre(float* cx, float* cy) const
{
    // An empty list leaves the start values, whose sums cancel to a centre of (0, 0).
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *cx = (minX + maxX) * 0.5f;
    *cy = (minY + maxY) * 0.5f;
}

void CPath::Reverse()
{
    const int32_t n = GetCount();
    if (n < 2)
        return;
    // An odd count swaps the middle point with itself, which is harmless: 5 points swap 0 with 4,
    // 1 with 3 and 2 with 2.
    for (int32_t i = 0; i <= (n - 1) / 2; ++i)
        std::swap(m_points[size_t(i)], m_points[size_t(n - 1 - i)]);
    Compute();
}

void CPath::Mirror()
{
    float cx, cy;
    Centre(&cx, &cy);
    // Reflecting about the box centre keeps the path in place: with the centre at 5, x = 2 becomes
    // 8.
    for (PathPoint& p : m_points)
        p.x = cx - (p.x - cx);
    Compute();
}

void CPath::Flip()
{
    float cx, cy;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points)
        p.y = cy - (p.y - cy);
    Compute();
}

void CPath::Rotate(float degrees)
{
    float cx, cy;
    Centre(&cx, &cy);
    const float a = degrees * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    for (PathPoint& p : m_points) {
        const float x = p.x - cx, y = p.y - cy;
        // As y grows downwards, positive degrees turn counterclockwise on screen: at 90, an offset
        // of (1, 0) becomes (0, -1).
        p.x = x * c + y * s + cx;
        p.y = y * c - x * s + cy;
    }
    Compute();
}

void CPath::Rescale(float xscale, float yscale)
{
    float cx, cy;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) {
        // A negative factor mirrors the path as well as scaling it.
        p.x = (p.x - cx) * xscale + cx;
        p.y = (p.y - cy) * yscale + cy;
    }
    Compute();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

// ---- queries ----

const PathPoint& CPath::GetPoint(int32_t index) const
{
    // The reference points into the list, so it must not be kept across an edit.
    return index >= 0 && index < GetCount() ? m_points[size_t(index)] : kDefaultPoint;
}

void CPath::GetPosition(float fraction, float* x, float* y, float* speed) const
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    const size_t n = m_computed.size();
    if (n == 0)
        return;
    // NaN compares false both ways and ends as the start.
    const float f = fraction > 1.0f ? 1.0f : (fraction > 0.0f ? fraction : 0.0f);
    const PathComputedPoint* p = &m_computed[0];
    if (n > 1 && m_length != 0.0f && f == 1.0f)
        p = &m_computed[n - 1];
    // These cases must leave before the search: with a single entry n - 2 would wrap round, as it
    // is unsigned.
    if (n == 1 || m_length == 0.0f || f == 0.0f || f == 1.0f) {
        *x = p->x;
        *y = p->y;
        *speed = p->speed;
        return;
    }
    const float target = f * m_length;
    size_t j = 0;
    // Finds the segment holding the target. For distances 0, 10, 30 and fraction 0.5 the target is
    // 15, j stops at 1, and the result lies a quarter of the way along the second segment. The
    // bound n - 2 keeps j + 1 inside the table.
    while (j < n - 2 && !(m_computed[j + 1].distance > target))
        ++j;
    const PathComputedPoint& a = m_computed[j];
    const PathComputedPoint& b = m_computed[j + 1];
    const float seg = b.distance - a.distance;
    // Coinciding entries give a segment of length 0, which must not become a divisor.
    if (seg == 0.0f) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    const float along = target - a.distance;
    *x = a.x + (b.x - a.x) * along / seg;
    *y = a.y + (b.y - a.y) * along / seg;
    *speed = a.speed + (b.speed - a.speed) * along / seg;
}

// Does a full lookup and drops the rest, so a caller needing several values should call
// GetPosition once.
float CPath::GetX(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return x;
}

float CPath::GetY(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return s;
}
