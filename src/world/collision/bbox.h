// Instance bounding boxes: how an instance's box of whole pixels follows from its collision
// sprite, position, scale and rotation, the two rules that turn positions into pixels, and
// the rotated box with the separating-axis tests used before any per-pixel test.
#pragma once

#include <cstdint>

// Collision-tree mode (the options' switch, always on in version-2 mode).
bool Collision_TreeMode();
// Positions become pixels by truncation when collision-tree mode is on and the bounding-box
// switch is off; otherwise they are rounded to the nearest integer, ties to even.
bool BBox_TruncationMode();

// Conversions to int32 that saturate at the ends of the range (NaN gives 0).
int32_t BBox_Round(double v);      // nearest, ties to even
int32_t BBox_Truncate(double v);   // toward zero
int32_t BBox_Convert(double v);    // the mode's rule

// A rotated box is four corners (x0, y0, x1, y1, x2, y2, x3, y3) in order around it.
// The boxes are apart when some edge normal separates their projections (touching counts
// as apart).
bool Collision_QuadsOverlap(const double a[8], const double b[8]);
// The same for a box and the segment (x1, y1)-(x2, y2).
bool Collision_QuadSegmentOverlap(const double box[8], double x1, double y1, double x2, double y2);
