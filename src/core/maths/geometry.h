// Plane geometry shared by the point tests of games and of vector sprites.
#pragma once

// Whether (px, py) lies in the triangle, by barycentric coordinates from the first vertex in
// single precision: the two edges that meet at the first vertex count as inside, the edge
// between the second and third vertex as outside; a degenerate triangle holds no point.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
