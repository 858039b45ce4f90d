/*
 * Solves for u and v, the weights of the edges to the third and second vertex, from dot products;
 * a zero denominator makes both infinite or NaN, so the final test fails.
 */
#include "core/maths/geometry.h"

bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float acx = x3 - x1, acy = y3 - y1;
    const float abx = x2 - x1, aby = y2 - y1;
    const float apx = px - x1, apy = py - y1;
    const float cc = acx * acx + acy * acy;
    const float cb = acx * abx + acy * aby;
    const float cp = acx * apx + acy * apy;
    const float bb = abx * abx + aby * aby;
    const float bp = abx * apx + aby * apy;
    const float inv = 1.0f / (cc * bb - cb * cb);
    const float u = (bb * cp - cb * bp) * inv;
    const float v = (cc * bp - cb * cp) * inv;
    return u >= 0 && v >= 0 && u + v < 1;
}
