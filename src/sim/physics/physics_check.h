// Guards in front of the rigid-body library: a value that would trip one of the library's own
// checks (which end the process) is refused here instead, and reported the way the library's
// assertion hook reports once debugging is on.
#pragma once

#include <box2d/box2d.h>

#include <vector>

// Switches the reports on ("-debug", options.ini "Debug") and empties the context text.
void Physics_InitAssertHandler();
// True when the reports are on.
bool Physics_AssertHandlerInstalled();
// Answers ok; when it is false and the reports are on, the expression is reported as a
// non-fatal script error.
bool Physics_Check(bool ok, const char* expression);

// Helpers for the checks.
bool Physics_Finite(float v);
bool Physics_Finite(b2Vec2 v);

// True when the library can make a polygon of these points: it welds points closer than half
// its slop, wraps a hull round the rest from the rightmost one and needs that hull, measured in
// floats from its first corner, to have edges and an area. The same steps are taken here, so a
// polygon whose area rounds away (a tiny triangle beside a far point) is refused, not fatal.
bool Physics_PolygonBuildable(const b2Vec2* points, int32_t count);
// Points the library can sum areas and moments of without overflowing (a polygon's centroid
// from overflowed sums would fail its area check): finite and within 1e15 metres.
bool Physics_PointsUsable(const std::vector<b2Vec2>& points);
// The checks a polygon passes before the library builds it, each reported as the library's
// would be: 3 to 8 points, all usable, whose hull the library can build.
bool Physics_PolygonAcceptable(const std::vector<b2Vec2>& points);
