/*
 * Guards between script-supplied numbers and the rigid-body library. Physics_Check is the common
 * gate: it hands its condition back unchanged, so callers refuse bad input whether or not reports
 * are switched on, and the installed flag decides only whether the refusal is announced. The
 * polygon tests build on one another: Physics_PolygonAcceptable checks the count, then the range
 * of the points, then rehearses the library's hull construction in Physics_PolygonBuildable.
 */
#include "sim/physics/physics_check.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vm/debug/error_report.h"

namespace {

bool s_installed = false;
std::string s_context;

}  // namespace

void Physics_InitAssertHandler()
{
    s_installed = true;
    s_context.clear();
}

bool Physics_AssertHandlerInstalled() { return s_installed; }

bool Physics_Check(bool ok, const char* expression)
{
    if (!ok && s_installed) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %s", expression, s_context.c_str());
        ReportScriptError(text, false);
    }
    return ok;
}

bool Physics_Finite(float v) { return std::isfinite(v); }
bool Physics_Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool Physics_PolygonBuildable(const b2Vec2* points, int32_t count)
{
    // The upper bound also protects the fixed arrays below, which hold b2_maxPolygonVertices
    // entries.
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!Physics_Finite(points[i]))
            return false;
        // Of two points nearer than half the slop the earlier one stays: with a slop of 0.005, a
        // point 0.002 from a kept one is dropped.
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], ps[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        if (unique)
            ps[n++] = points[i];
    }
    if (n < 3)
        return false;
    int32_t i0 = 0;
    for (int32_t i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y))
            i0 = i;
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    for (int32_t ih = i0;;) {
        // Rounding could keep the wrap from returning to i0; this stops it before hull overflows.
        if (m == b2_maxPolygonVertices)
            return false;
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]], v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies outside the candidate edge. On a straight line
            // the farther point wins, so middle points never become corners.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            break;
    }
    if (m < 3)
        return false;
    float area = 0.0f;
    const b2Vec2 s = ps[hull[0]];
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 a = ps[hull[i]], b = ps[hull[(i + 1) % m]];
        if ((b - a).LengthSquared() <= b2_epsilon * b2_epsilon)
            return false;
        // Sums a triangle fan from the first corner: (1,0), (1,1), (0,0) gives 0 + 0.5 + 0 = 0.5.
        area += 0.5f * b2Cross(a - s, b - s);
    }
    return area > b2_epsilon;
}

bool Physics_PointsUsable(const std::vector<b2Vec2>& points)
{
    constexpr float kMaxExtent = 1e15f;
    for (const b2Vec2& p : points)
        if (!Physics_Finite(p) || std::fabs(p.x) > kMaxExtent || std::fabs(p.y) > kMaxExtent)
            return false;
    return true;
}

bool Physics_PolygonAcceptable(const std::vector<b2Vec2>& points)
{
    // The && chain stops at the first failure, so one bad polygon makes one report.
    return Physics_Check(points.size() >= 3 && points.size() <= b2_maxPolygonVertices,
                         "3 <= count && count <= b2_maxPolygonVertices") &&
           Physics_Check(Physics_PointsUsable(points), "b2IsValid(v)") &&
           Physics_Check(Physics_PolygonBuildable(points.data(), int32_t(points.size())), "area > b2_epsilon");
}
