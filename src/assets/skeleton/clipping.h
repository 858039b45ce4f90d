// Clipping drawn triangles to a skeleton's clipping polygon. The polygon is turned to one
// winding and cut into convex pieces once (itself when already convex, else ear-clipped
// triangles); each triangle drawn under it is then cut by every piece, one half-plane per
// edge, and the parts fanned back into triangles with their texture coordinates interpolated.
// A polygon that crosses itself still ends: what the ears do not cover is fanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SkClipper {
    std::vector<float> pieces;       // convex polygons: x, y pairs
    std::vector<uint32_t> ends;      // where each piece's floats end in `pieces`
    std::vector<float> polygon, a, b;   // working space
    std::vector<int32_t> ring;
};

// Takes the world polygon (`count` x, y pairs) to clip by; one of fewer than three corners or
// no area lets nothing through.
void SkClipper_Begin(SkClipper* c, const float* polygon, size_t count);
// Appends the parts of one triangle (three corners of x, y, u, v) inside the polygon to `out`,
// as triangles of the same layout.
void SkClipper_Triangle(SkClipper* c, const float* triangle, std::vector<float>* out);
