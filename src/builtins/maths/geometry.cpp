// Geometry built-ins: distances, directions (degrees, counter-clockwise with y pointing down),
// vector components, dot products and angle differences, mostly in single precision.
#include "builtins/maths/math_families.h"

#include <cmath>

#include "core/maths/angles.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Below this fraction a component is its integer part.
constexpr float kComponentSnap = 0.0001f;

// The whole sum is in single precision, which holds whole numbers exactly only up to 16777216, so
// small differences between very large coordinates are lost. From (0, 0) to (3, 4) gives sqrtf(16
// + 9) = 5.
void F_PointDistance(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1);
    const float x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    SetReal(*result, sqrtf(dy * dy + dx * dx));
}

void F_PointDistance3D(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1), z1 = GetArgFloat(args, 2);
    const float x2 = GetArgFloat(args, 3), y2 = GetArgFloat(args, 4), z2 = GetArgFloat(args, 5);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float dz = z2 - z1;
    // In single precision the order of the additions can change the last bit, so the grouping is
    // part of the result.
    SetReal(*result, sqrtf(dz * dz + (dy * dy + dx * dx)));
}

void F_PointDirection(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1);
    const float x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical directions are answered exactly instead of through atan2f and its rounding. A
    // larger y is lower on the screen, hence 270 for down and 90 for up; two equal points give 0.
    if (dx == 0.0f) {
        SetReal(*result, dy > 0 ? 270.0 : (dy < 0 ? 90.0 : 0.0));
        return;
    }
    const float e = atan2f(dy, dx) * 180.0f / kPiFloat;
    // atan2f gives -180 to 180 with y growing downwards, so the sign is turned round. A step of
    // (1, -1) has e = -45 and yields 45; a step of (1, 1) has e = 45 and yields 315.
    SetReal(*result, e <= 0 ? -e : 360.0f - e);
}

// A tiny excess over an integer is dropped; a shortfall is kept.
float SnapComponent(float r)
{
    float whole;
    // modff cuts toward zero and the fraction keeps the sign, hence the fabs. 3.00005 becomes 3
    // and -2.00003 becomes -2, but 2.99997 has a fraction of 0.99997 and is returned unchanged.
    // This also removes the residue of cosf near 90 degrees.
    const float fraction = modff(r, &whole);
    return std::fabs(fraction) < kComponentSnap ? whole : r;
}

void F_LengthDirX(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float length = GetArgFloat(args, 0);
    const float direction = GetArgFloat(args, 1);
    SetReal(*result, SnapComponent(length * cosf(DegToRadFloat(direction))));
}

void F_LengthDirY(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float length = GetArgFloat(args, 0);
    const float direction = GetArgFloat(args, 1);
    // Negated because y points down: length 10 at 90 degrees gives -10, which is upwards. The
    // negation comes before the snap, so both components are trimmed in the same way.
    SetReal(*result, SnapComponent(-(length * sinf(DegToRadFloat(direction)))));
}

void F_DotProduct(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The plain dot products read and compute in double, unlike the normalised ones below, so the
    // two can differ slightly for the same vectors.
    const double x1 = GetArgReal(args, 0), y1 = GetArgReal(args, 1);
    const double x2 = GetArgReal(args, 2), y2 = GetArgReal(args, 3);
    SetReal(*result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double x1 = GetArgReal(args, 0), y1 = GetArgReal(args, 1), z1 = GetArgReal(args, 2);
    const double x2 = GetArgReal(args, 3), y2 = GetArgReal(args, 4), z2 = GetArgReal(args, 5);
    SetReal(*result, (x1 * x2 + y1 * y2) + z1 * z2);
}

void F_DotProductNormalised(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1);
    const float x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
    const float dot = x1 * x2 + y1 * y2;
    // (3, 4) with (4, 3) gives 24 / (5 * 5) = 0.96. A zero-length vector makes this 0 / 0, which
    // is NaN and is stored as such.
    SetReal(*result, dot / (sqrtf(x1 * x1 + y1 * y1) * sqrtf(x2 * x2 + y2 * y2)));
}

void F_DotProduct3DNormalised(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1), z1 = GetArgFloat(args, 2);
    const float x2 = GetArgFloat(args, 3), y2 = GetArgFloat(args, 4), z2 = GetArgFloat(args, 5);
    const float dot = x1 * x2 + y1 * y2 + z1 * z2;
    const float l1 = sqrtf(z1 * z1 + (x1 * x1 + y1 * y1));
    const float l2 = sqrtf(z2 * z2 + (x2 * x2 + y2 * y2));
    SetReal(*result, dot / (l1 * l2));
}

void F_AngleDifference(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float a = GetArgFloat(args, 0);
    const float b = GetArgFloat(args, 1);
    // Wraps the difference into -180 up to but not including 180. fmodf keeps the sign of its
    // operand, so 540 (360 + 180) is added to make the value positive before the second fmodf. For
    // 10 and 350: -340 + 540 = 200, less 180 is 20. A difference of exactly 180 comes out as -180.
    SetReal(*result, fmodf(fmodf(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

}  // namespace

// The handlers ignore the argument count they are given and read fixed positions, so each count
// here must cover the highest index its handler reads. The two spellings of the normalised
// products share one handler, so a change to it reaches both names.
void MathFns_RegisterGeometry()
{
    Function_Add("point_distance", F_PointDistance, 4, 0);
    Function_Add("point_distance_3d", F_PointDistance3D, 6, 0);
    Function_Add("point_direction", F_PointDirection, 4, 0);
    Function_Add("lengthdir_x", F_LengthDirX, 2, 0);
    Function_Add("lengthdir_y", F_LengthDirY, 2, 0);
    Function_Add("dot_product", F_DotProduct, 4, 0);
    Function_Add("dot_product_3d", F_DotProduct3D, 6, 0);
    Function_Add("dot_product_normalised", F_DotProductNormalised, 4, 0);
    Function_Add("dot_product_normalized", F_DotProductNormalised, 4, 0);
    Function_Add("dot_product_3d_normalised", F_DotProduct3DNormalised, 6, 0);
    Function_Add("dot_product_3d_normalized", F_DotProduct3DNormalised, 6, 0);
    Function_Add("angle_difference", F_AngleDifference, 2, 0);
}
