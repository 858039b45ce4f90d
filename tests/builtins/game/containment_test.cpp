// Point and rectangle containment: the triangle's edge rule, reversed corners, touching edges
// and the three codes (0 apart, 1 inside, 2 meeting).
#include "builtins/math_support.h"

namespace {

class Containment : public MathBuiltins {};

TEST_F(Containment, PointsInRectanglesTrianglesAndCircles)
{
    Check({
        {"point_in_rectangle", {R(5), R(5), R(0), R(0), R(10), R(10)}, "1"},
        {"point_in_rectangle", {R(10), R(10), R(0), R(0), R(10), R(10)}, "1"},   // edges count
        {"point_in_rectangle", {R(5), R(5), R(10), R(10), R(0), R(0)}, "0"},     // corners not reordered
        // Edges at the first vertex are inside, the edge opposite it is not.
        {"point_in_triangle", {R(5), R(5), R(0), R(0), R(10), R(0), R(0), R(10)}, "0"},
        {"point_in_triangle", {R(0), R(5), R(0), R(0), R(10), R(0), R(0), R(10)}, "1"},
        {"point_in_triangle", {R(2), R(2), R(0), R(0), R(10), R(0), R(0), R(10)}, "1"},
        {"point_in_triangle", {R(-1), R(2), R(0), R(0), R(10), R(0), R(0), R(10)}, "0"},
        {"point_in_triangle", {R(1), R(1), R(0), R(0), R(5), R(5), R(10), R(10)}, "0"},   // degenerate
        {"point_in_circle", {R(3), R(4), R(0), R(0), R(5)}, "1"},
        {"point_in_circle", {R(3), R(4.01), R(0), R(0), R(5)}, "0"},
    });
}

TEST_F(Containment, RectangleCodes)
{
    Check({
        {"rectangle_in_rectangle", {R(0), R(0), R(10), R(10), R(10), R(0), R(20), R(10)}, "2"},   // touching
        {"rectangle_in_rectangle", {R(2), R(2), R(4), R(4), R(0), R(0), R(10), R(10)}, "1"},
        {"rectangle_in_rectangle", {R(4), R(4), R(2), R(2), R(10), R(10), R(0), R(0)}, "1"},      // either order
        {"rectangle_in_rectangle", {R(0), R(0), R(10), R(10), R(2), R(2), R(4), R(4)}, "2"},
        {"rectangle_in_rectangle", {R(0), R(0), R(1), R(1), R(5), R(5), R(6), R(6)}, "0"},
        {"rectangle_in_triangle", {R(1), R(1), R(2), R(2), R(0), R(0), R(10), R(0), R(0), R(10)}, "1"},
        {"rectangle_in_triangle", {R(4), R(4), R(8), R(8), R(0), R(0), R(10), R(0), R(0), R(10)}, "2"},
        // A triangle inside the rectangle holds none of its corners.
        {"rectangle_in_triangle", {R(0), R(0), R(100), R(100), R(10), R(10), R(20), R(10), R(10), R(20)}, "0"},
        {"rectangle_in_circle", {R(0), R(0), R(10), R(10), R(5), R(5), R(100)}, "1"},
        {"rectangle_in_circle", {R(0), R(0), R(10), R(10), R(20), R(5), R(10)}, "2"},
        {"rectangle_in_circle", {R(0), R(0), R(10), R(10), R(30), R(5), R(10)}, "0"},
        {"rectangle_in_circle", {R(0), R(0), R(10), R(10), R(5), R(5), R(1)}, "2"},   // circle inside
    });
}

} // namespace
