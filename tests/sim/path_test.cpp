// Paths: computed tables and positions checked against a reference worked out here in double
// precision (straight polylines walked segment by segment; smooth pieces sampled from the
// quadratic curve's formula at the parameters the halving reaches), the table's edge shapes,
// point editing and the transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sim/path.h"

namespace {

// A point in double precision, so that the reference does not share the float rounding of the code
// under test.
struct Ref {
    double x, y, speed;
};

std::vector<Ref> Table(const CPath& p)
{
    std::vector<Ref> out;
    for (const PathComputedPoint& c : p.Computed())
        out.push_back({c.x, c.y, c.speed});
    return out;
}

// Compares the whole computed table, entry by entry. A wrong size ends this helper at once,
// because the loop would otherwise read past the shorter list; the calling test carries on.
void ExpectTable(const CPath& p, const std::vector<Ref>& want, double tolerance = 1e-3)
{
    const std::vector<Ref> got = Table(p);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "entry " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "entry " << i;
        EXPECT_NEAR(got[i].speed, want[i].speed, tolerance) << "entry " << i;
    }
}

double RefLength(const std::vector<Ref>& line)
{
    double length = 0;
    // Starts at 1, so an empty or one-point line has length 0.
    for (size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return length;
}

// The point at a fraction of a polyline, walking it segment by segment.
Ref RefPosition(const std::vector<Ref>& line, double fraction)
{
    // Fractions outside 0 to 1 mean the ends of the path. On the open test rectangle, 560 long, a
    // fraction of 0.5 is 280 pixels: 200 on the first side and 80 of 160 on the second, which
    // gives (200, 80) and a speed of 75.
    const double target = std::clamp(fraction, 0.0, 1.0) * RefLength(line);
    double walked = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        const double seg = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
        // Segments of no length are skipped, as the division below would fail on them.
        if (walked + seg >= target && seg > 0) {
            const double t = (target - walked) / seg;
            const Ref& a = line[i - 1];
            const Ref& b = line[i];
            return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.speed + (b.speed - a.speed) * t};
        }
        walked += seg;
    }
    // Reached when no segment has a length, as for a single point entered twice, or when rounding
    // leaves the target just beyond the last one. The line must not be empty.
    return line.back();
}

// A smooth piece from the midpoint of (a, k) to that of (k, e), sampled at t = j / 2^depth.
void RefPiece(const Ref& a, const Ref& k, const Ref& e, int depth, std::vector<Ref>& out)
{
    // The curve runs between the midpoints of the two legs with the middle point as control point.
    // Speed is treated as a third coordinate.
    const Ref s = {(a.x + k.x) / 2, (a.y + k.y) / 2, (a.speed + k.speed) / 2};
    const Ref f = {(k.x + e.x) / 2, (k.y + e.y) / 2, (k.speed + e.speed) / 2};
    const int n = 1 << depth;
    // Both ends are left out, so a piece adds 2^depth - 1 entries: 7 at depth 3, 1 at depth 1 and
    // none at depth 0.
    for (int j = 1; j < n; ++j) {
        // These are the weights of a quadratic Bezier curve: u squared, 2ut and t squared, which
        // add up to 1.
        const double t = double(j) / n, u = 1 - t;
        out.push_back({u * u * s.x + 2 * u * t * k.x + t * t * f.x, u * u * s.y + 2 * u * t * k.y + t * t * f.y,
                       u * u * s.speed + 2 * u * t * k.speed + t * t * f.speed});
    }
}

// Builds a path through the public setters. Kind, closed and precision are set before the points,
// and a new path's own defaults are thereby overridden.
CPath Make(const std::vector<Ref>& points, int kind, bool closed, int precision = 4)
{
    CPath p;
    p.SetKind(kind);
    p.SetClosed(closed);
    p.SetPrecision(precision);
    for (const Ref& r : points)
        p.AddPoint(float(r.x), float(r.y), float(r.speed));
    return p;
}

// A 200 by 160 rectangle with speeds that differ from corner to corner, so a mixed-up order of
// points or speeds shows in the table.
const std::vector<Ref> kSquare = {{0, 0, 100}, {200, 0, 50}, {200, 160, 100}, {0, 160, 200}};

// Compares the tables of the four combinations of straight or smooth and open or closed with the
// reference, and for the smooth ones also the positions along the path.
TEST(PathTable, StraightAndSmoothTablesMatchTheReference)
{
    {
        SCOPED_TRACE("straight open and closed");
        ExpectTable(Make(kSquare, 0, false), kSquare);
        std::vector<Ref> loop = kSquare;
        // A closed straight path ends with its first point again, which makes the length the full
        // perimeter: 2 x (200 + 160) = 720.
        loop.push_back(kSquare[0]);
        const CPath closed = Make(kSquare, 0, true);
        ExpectTable(closed, loop);
        EXPECT_NEAR(closed.GetLength(), 720.0, 1e-3);
        // Segments at speed factors (100, 50), (50, 100), (100, 200), (200, 100).
        EXPECT_NEAR(closed.GetTime(), 200 / 0.75 + 160 / 0.75 + 200 / 1.5 + 160 / 1.5, 1e-2);
    }
    for (int closed = 0; closed <= 1; ++closed) {
        SCOPED_TRACE(closed ? "smooth closed" : "smooth open");
        // Legs of 50 pixels and more: every halving down to depth 3 happens.
        std::vector<Ref> want;
        const int n = int(kSquare.size());
        if (!closed)
            want.push_back(kSquare[0]);
        // Four points give four pieces when closed, the indices wrapping round, and two when open,
        // since the first and last points are not control points. That makes 4 x 7 + 1 = 29
        // entries closed and 2 + 2 x 7 = 16 open.
        const int last = closed ? n - 1 : n - 3;
        for (int i = 0; i <= last; ++i)
            RefPiece(kSquare[size_t(i % n)], kSquare[size_t((i + 1) % n)], kSquare[size_t((i + 2) % n)], 3, want);
        // An open path ends on its real last point. A closed one returns to its first computed
        // entry, which is a point on the curve and not a corner.
        want.push_back(closed ? want[0] : kSquare.back());
        const CPath p = Make(kSquare, 1, closed, 3);
        ExpectTable(p, want);
        EXPECT_NEAR(p.GetLength(), RefLength(want), 1e-2);
        // Includes fractions below 0 and above 1, which must give the two ends.
        for (double f : {-0.5, 0.0, 0.13, 0.5, 0.77, 0.999, 1.0, 2.0}) {
            float x, y, s;
            p.GetPosition(float(f), &x, &y, &s);
            const Ref r = RefPosition(want, f);
            EXPECT_NEAR(x, r.x, 2e-3) << "fraction " << f;
            EXPECT_NEAR(y, r.y, 2e-3) << "fraction " << f;
            EXPECT_NEAR(s, r.speed, 2e-3) << "fraction " << f;
        }
    }
}

// Small or degenerate point lists, where the table has a special form. For each one the length and
// the position half way must also agree with the expected table.
TEST(PathTable, EdgeShapes)
{
    const Ref a = {10, 20, 100}, b = {110, 20, 50}, c = {110, 120, 100};
    struct Case {
        const char* what;
        std::vector<Ref> points;
        int kind;
        bool closed;
        int precision;
        std::vector<Ref> table;
    };
    // The curve's middle from the midpoints of (a, b) and (b, c) with b as the control point.
    const Ref mid = {(a.x + 6 * b.x + c.x) / 8, (a.y + 6 * b.y + c.y) / 8, (a.speed + 6 * b.speed + c.speed) / 8};
    // A single point is entered twice, so the table has a start and an end. At precision 0 no
    // curve entries are made: an open path keeps its two ends and a closed one, having none, has
    // an empty table. Legs of 4 pixels are too short to be halved, so a depth of 8 still adds just
    // the middle.
    const Case cases[] = {
        {"empty", {}, 0, true, 4, {}},
        {"straight closed, one point", {a}, 0, true, 4, {a, a}},
        {"smooth open, one point", {a}, 1, false, 4, {a, a}},
        {"smooth open, two points", {a, b}, 1, false, 4, {a, b}},
        {"smooth closed, one point", {a}, 1, true, 4, {a, a}},
        {"smooth open, precision 0", {a, b, c}, 1, false, 0, {a, c}},
        {"smooth closed, precision 0", {a, b, c}, 1, true, 0, {}},
        {"smooth, legs of 4 pixels", {{0, 0, 100}, {4, 0, 100}, {8, 0, 100}}, 1, false, 8,
         {{0, 0, 100}, {4, 0, 100}, {8, 0, 100}}},
        {"smooth, depth 1", {a, b, c}, 1, false, 1, {a, mid, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const CPath p = Make(k.points, k.kind, k.closed, k.precision);
        ExpectTable(p, k.table);
        EXPECT_NEAR(p.GetLength(), RefLength(k.table), 1e-3);
        float x, y, s;
        p.GetPosition(0.5f, &x, &y, &s);
        // A path with an empty table answers (0, 0) at speed 100.
        const Ref want = k.table.empty() ? Ref{0, 0, 100} : RefPosition(k.table, 0.5);
        EXPECT_NEAR(x, want.x, 1e-3);
        EXPECT_NEAR(y, want.y, 1e-3);
        EXPECT_NEAR(s, want.speed, 1e-3);
    }
    // A new path is closed: two points make a loop back to the start.
    CPath p;
    p.AddPoint(0, 0, 100);
    p.AddPoint(100, 0, 100);
    ExpectTable(p, {{0, 0, 100}, {100, 0, 100}, {0, 0, 100}});
    EXPECT_FLOAT_EQ(p.GetLength(), 200.0f);
    // The loop is 200 long, so 0.25 is 50 pixels out and 0.75 is 50 pixels into the way back; both
    // are at x = 50.
    EXPECT_FLOAT_EQ(p.GetX(0.25f), 50.0f);
    EXPECT_FLOAT_EQ(p.GetX(0.75f), 50.0f);
}

// A depth taken from the game file outside 0..8 is stored but never reaches the subdivision.
TEST(PathTable, LoadedPrecisionIsStoredAsGivenButClampedForTheCurve)
{
    // Three points as x, y and speed, laid out as 32-bit floats the way the loader finds them in
    // the chunk.
    const float points[] = {0, 0, 100, 200, 0, 100, 200, 200, 100};
    CPath negative, huge, eight;
    negative.LoadFromChunk(1, false, -5, reinterpret_cast<const uint8_t*>(points), 3);
    huge.LoadFromChunk(1, false, 1000, reinterpret_cast<const uint8_t*>(points), 3);
    eight.LoadFromChunk(1, false, 8, reinterpret_cast<const uint8_t*>(points), 3);
    EXPECT_EQ(negative.GetPrecision(), -5);
    EXPECT_EQ(huge.GetPrecision(), 1000);
    // A depth of -5 works as 0, which leaves the two ends of an open path.
    EXPECT_EQ(negative.Computed().size(), 2u);
    // A depth of 1000 works as 8. Left as it is, the halving would be bounded by the length of the
    // legs alone.
    EXPECT_EQ(huge.Computed().size(), eight.Computed().size());
    CPath kind;
    kind.LoadFromChunk(7, true, 4, reinterpret_cast<const uint8_t*>(points), 3);
    EXPECT_EQ(kind.GetKind(), 7);
    // The three points and the first one again, as the path was loaded closed.
    EXPECT_EQ(kind.Computed().size(), 4u) << "a kind other than 1 computes as straight";
}

// Follows one path through the editing calls. Indices outside the list must change nothing, and
// the precision is clamped to 0 to 8, while an unknown kind is ignored and leaves the old one.
TEST(PathEditing, SettingsAndPointsOutsideTheListChangeNothing)
{
    CPath p;
    p.SetPrecision(12);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);
    p.SetKind(5);
    EXPECT_EQ(p.GetKind(), 0);
    p.SetKind(-1);
    EXPECT_EQ(p.GetKind(), 0);
    p.SetClosed(false);
    EXPECT_EQ(p.AddPoint(1, 1, 100), 0);
    EXPECT_EQ(p.AddPoint(3, 3, 100), 1);
    p.InsertPoint(2, 5, 5, 100);            // the count: appends
    p.InsertPoint(4, 9, 9, 100);            // beyond: nothing
    p.InsertPoint(-1, 9, 9, 100);
    // Inserting at 0 moves the others up. The list is now (0, 0), (1, 1), (3, 3), (5, 5), the
    // first with speed 50.
    p.InsertPoint(0, 0, 0, 50);
    p.ChangePoint(4, 9, 9, 9);
    p.DeletePoint(4);
    p.DeletePoint(-1);
    ASSERT_EQ(p.GetCount(), 4);
    EXPECT_EQ(p.GetPoint(0).speed, 50.0f);
    EXPECT_EQ(p.GetPoint(3).x, 5.0f);
    p.ChangePoint(3, 7, 7, 100);
    // Removes (1, 1), leaving (0, 0), (3, 3) and (7, 7). These lie on one diagonal, so the open
    // path is 7 x sqrt(2) long.
    p.DeletePoint(1);
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetPoint(1).x, 3.0f);
    EXPECT_EQ(p.GetPoint(2).x, 7.0f);
    EXPECT_EQ(p.GetPoint(-1).x, 0.0f);
    EXPECT_EQ(p.GetPoint(-1).speed, 1.0f);
    EXPECT_EQ(p.GetPoint(3).speed, 1.0f);
    EXPECT_NEAR(p.GetLength(), 7 * std::sqrt(2.0), 1e-4);

    CPath other;
    other.AddPoint(100, 0, 100);
    p.Append(&other);
    p.Append(nullptr);
    CPath none;
    p.Append(&none);
    // One point came from the other path; the null pointer and the empty path added nothing.
    EXPECT_EQ(p.GetCount(), 4);
    EXPECT_FALSE(p.GetClosed()) << "append keeps the destination's settings";
    // Source and destination are the same list, which grows while it is being read. The copy must
    // stop at the original four points, giving eight.
    p.Append(&p);
    EXPECT_EQ(p.GetCount(), 8);

    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetLength(), 0.0f);
    EXPECT_EQ(p.GetTime(), 0.0f);
    EXPECT_EQ(p.GetPrecision(), 0) << "clearing keeps the settings";
    float x, y, s;
    p.GetPosition(0.3f, &x, &y, &s);
    // With no points left the position falls back to (0, 0) at speed 100.
    EXPECT_EQ(std::vector<float>({x, y, s}), std::vector<float>({0, 0, 100}));
}

// Each transform is applied to a fresh path from (0, 0) to (10, 0), whose centre is (5, 0). The
// different speeds, 70 and 30, show whether a transform moved positions or reordered the points.
TEST(PathEditing, TransformsAboutTheCentre)
{
    using Points = std::vector<std::pair<float, float>>;
    auto points = [](const CPath& p) {
        Points out;
        for (int32_t i = 0; i < p.GetCount(); ++i)
            out.emplace_back(p.GetPoint(i).x, p.GetPoint(i).y);
        return out;
    };
    struct Case {
        const char* what;
        void (*apply)(CPath&);
        Points want;
        double length;   // of the closed loop through both points
    };
    // Rotating by 90 is counter-clockwise on the screen: the left point, 5 from the centre, goes
    // to (5, 5), which is below it. Rescaling by 2 doubles the distances from the centre, so x = 0
    // becomes 5 - 10 = -5. The length counts both ways of the closed loop, hence 20 for 10 pixels.
    const Case cases[] = {
        {"mirror", [](CPath& p) { p.Mirror(); }, {{10, 0}, {0, 0}}, 20},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 0}, {10, 0}}, 20},
        {"rotate 90", [](CPath& p) { p.Rotate(90); }, {{5, 5}, {5, -5}}, 20},
        {"rescale 2, 1", [](CPath& p) { p.Rescale(2, 1); }, {{-5, 0}, {15, 0}}, 40},
        {"shift", [](CPath& p) { p.Shift(3, -4); }, {{3, -4}, {13, -4}}, 20},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{10, 0}, {0, 0}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPath p;
        p.AddPoint(0, 0, 70);
        p.AddPoint(10, 0, 30);
        c.apply(p);
        const Points got = points(p);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.want[i].first, 1e-5);
            EXPECT_NEAR(got[i].second, c.want[i].second, 1e-5);
        }
        // Mirror and reverse give the same positions for this path; the speed of the first point
        // is what tells them apart.
        if (std::string(c.what) != "reverse")
            EXPECT_EQ(p.GetPoint(0).speed, 70.0f) << "speeds are not transformed";
        else
            EXPECT_EQ(p.GetPoint(0).speed, 30.0f) << "reversing takes the speeds along";
        EXPECT_NEAR(p.GetLength(), c.length, 1e-4);
    }
    // Reversing swaps pairs inwards, the middle of an odd count staying.
    CPath odd;
    for (float x : {1.0f, 2.0f, 3.0f})
        odd.AddPoint(x, 0, 100);
    odd.Reverse();
    EXPECT_EQ(odd.GetPoint(0).x, 3.0f);
    EXPECT_EQ(odd.GetPoint(1).x, 2.0f);
    EXPECT_EQ(odd.GetPoint(2).x, 1.0f);
    CPath empty;
    // With no points there is no centre to turn about; the call must leave the path empty.
    empty.Rotate(45);
    EXPECT_EQ(empty.GetCount(), 0);
}

}  // namespace
