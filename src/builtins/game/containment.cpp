// Point and rectangle containment of the "Game.." group: a point in a rectangle, triangle or
// circle, and a rectangle against a rectangle, triangle or circle (0 apart, 1 wholly inside,
// 2 meeting), all in single precision.
#include "builtins/game/game_families.h"

#include <algorithm>
#include <cmath>

#include "core/maths/geometry.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Each built-in reads its coordinates from the argument array, computes one answer and stores it
// as a real in the result, keeping no state between calls. Point tests answer 1 or 0, while
// rectangle tests answer with the codes below. Scripts reach them by the names that
// GameFns_RegisterContainment adds when Function_Game_Init runs its table.
constexpr double kApart = 0, kInside = 1, kMeeting = 2;

void F_PointInRectangle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float px = GetArgFloat(args, 0), py = GetArgFloat(args, 1);
    const float x1 = GetArgFloat(args, 2), y1 = GetArgFloat(args, 3);
    const float x2 = GetArgFloat(args, 4), y2 = GetArgFloat(args, 5);
    // Borders count as inside. The corners are not sorted here, so x1 > x2 or y1 > y2 gives 0 for
    // every point.
    SetReal(*result, x1 <= px && px <= x2 && y1 <= py && py <= y2 ? 1.0 : 0.0);
}

void F_PointInTriangle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    float a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = GetArgFloat(args, i);
    SetReal(*result, Geometry_PointInTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]) ? 1.0 : 0.0);
}

void F_PointInCircle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float dx = GetArgFloat(args, 0) - GetArgFloat(args, 2);
    const float dy = GetArgFloat(args, 1) - GetArgFloat(args, 3);
    // The rim counts: offsets 3 and 4 give distance 5, which passes for radius 5. A negative
    // radius never passes.
    SetReal(*result, GetArgFloat(args, 4) >= std::sqrt(dx * dx + dy * dy) ? 1.0 : 0.0);
}

void F_RectangleInRectangle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    float a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = GetArgFloat(args, i);
    // Sorting each pair lets a script give either rectangle's opposite corners in any order.
    const float sx0 = std::min(a[0], a[2]), sx1 = std::max(a[0], a[2]);
    const float sy0 = std::min(a[1], a[3]), sy1 = std::max(a[1], a[3]);
    const float dx0 = std::min(a[4], a[6]), dx1 = std::max(a[4], a[6]);
    const float dy0 = std::min(a[5], a[7]), dy1 = std::max(a[5], a[7]);
    double code = kMeeting;
    // Strict comparisons make a shared edge a meeting: x spans 0..10 and 10..20 are not apart.
    if (sx1 < dx0 || sx0 > dx1 || sy1 < dy0 || sy0 > dy1)
        code = kApart;
    else if (dx0 <= sx0 && sx1 <= dx1 && dy0 <= sy0 && sy1 <= dy1)
        code = kInside;
    SetReal(*result, code);
}

// The code from how many of the four corners pass.
double CornerCode(int inside)
{
    return inside == 4 ? kInside : inside > 0 ? kMeeting : kApart;
}

void F_RectangleInTriangle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    float a[10];
    for (int i = 0; i < 10; ++i)
        a[i] = GetArgFloat(args, i);
    const float corners[4][2] = {{a[0], a[1]}, {a[2], a[1]}, {a[2], a[3]}, {a[0], a[3]}};
    int inside = 0;
    // Summing the results counts corners, so CornerCode relies on each test adding exactly 0 or 1.
    for (const auto& c : corners)
        inside += Geometry_PointInTriangle(c[0], c[1], a[4], a[5], a[6], a[7], a[8], a[9]);
    SetReal(*result, CornerCode(inside));
}

void F_RectangleInCircle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1);
    const float x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
    const float cx = GetArgFloat(args, 4), cy = GetArgFloat(args, 5), r = GetArgFloat(args, 6);
    const float rr = r * r;
    // Clamping the centre to the rectangle finds its nearest point, which needs x1 <= x2 and y1 <=
    // y2. For a rectangle 0,0..10,10 and centre 13,14 the offsets are -3 and -4; their squares sum
    // to 25, so radius 5 still meets.
    const float nx = std::min(x2, std::max(x1, cx)) - cx;
    const float ny = std::min(y2, std::max(y1, cy)) - cy;
    if (rr < nx * nx + ny * ny) {
        SetReal(*result, kApart);
        return;
    }
    const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    int inside = 0;
    for (const auto& c : corners) {
        const float dx = c[0] - cx, dy = c[1] - cy;
        inside += rr >= dx * dx + dy * dy;
    }
    // CornerCode would not do here: a circle can cross an edge, or lie within the rectangle, with
    // no corner inside it.
    SetReal(*result, inside == 4 ? kInside : kMeeting);
}

}  // namespace

void GameFns_RegisterContainment()
{
    Function_Add("point_in_rectangle", F_PointInRectangle, 6, 0);
    Function_Add("point_in_triangle", F_PointInTriangle, 8, 0);
    Function_Add("point_in_circle", F_PointInCircle, 5, 0);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, 0);
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, 0);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, 0);
}
