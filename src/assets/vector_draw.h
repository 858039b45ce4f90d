// Drawing one vector shape as triangles: the common core of vector frames and draw_shape,
// the fringe scale that keeps anti-aliased edges one pixel wide on the screen, the fill
// texture solid fills use under a game shader, the stencil settings of clip masks, and the
// process-wide anti-aliasing switch and level.
#pragma once

#include <cstdint>

#include "core/maths/matrix.h"

class CSprite;
struct PlatformTexture;
struct VectorItem;

// Anti-aliasing of vector sprites: off and at level 1 at start.
extern bool g_VectorAA;
extern float g_VectorAALevel;

struct VectorDraw {
    CMatrix placement;   // shape space to the world (m00, m01, m10, m11, m30, m31 used)
    CMatrix fillBase;
    float fringeScale = 1;
    bool antiAlias = false;
    bool textured = false;
    int32_t a[4], b[4], multiply[4], add[4], fringeAdd[4];
    PlatformTexture* fillTexture = nullptr;
    float u = 0, v = 0;
};

// Triangles of one shape item on the current target; the number of triangles drawn.
int Vector_DrawShape(const CSprite& sprite, const VectorItem& item, const VectorDraw& d);
// 1 / (half the larger screen length of the placement's unit vectors) x the level; 1 when
// that length is 0.
float Vector_FringeScale(const CMatrix& placement);
// The sprite's first frame entry's texture and coordinate, textured under a game shader.
void Vector_FillTexture(const CSprite& sprite, VectorDraw* d);
// The fill base matrix of every vector draw (2^-15 scale, 0.5 offset).
CMatrix Vector_FillBase();

// The six render states clip masks change: stencil reference, test, compare, pass operation,
// colour write mask and depth write, in that order.
struct VectorStencil {
    uint32_t values[6];
};
VectorStencil Vector_SaveStencil();
void Vector_RestoreStencil(const VectorStencil& s);
// Masks are drawn into the stencil (increment) or taken back out of it (decrement) without
// touching colour or depth.
void Vector_StencilMaskWrite(bool increment);
// Drawing resumes where the stencil value equals the number of active masks.
void Vector_StencilInside(int32_t activeMasks, const VectorStencil& saved);
