// The six textured 3D shapes, each built as whole pieces in the 3D primitive list with texture
// repeating switched on for their duration.
#include "render/threed/d3d_primitives.h"

#include "render/state/render_state.h"
#include "render/backend/vertex_batch.h"

#include <cmath>

namespace {

// Turns two opposite corners, a texture and repeat counts into the vertices of a box, cylinder,
// cone, ellipsoid, wall or floor. Each entry point opens a ShapeFrame, works out positions,
// normals and texture coordinates, and passes them on in pieces: begin a piece, feed its vertices,
// submit the list. The round shapes first clamp their step count and then work from an ellipse
// fitted to the x and y extent. Nothing is kept here between calls.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Flushes and turns repeating on for the shape's lifetime, then flushes and puts it back.
struct ShapeFrame {
    bool repeat;
    ShapeFrame()
    {
        Graphics_Flush();
        repeat = GR_Texture_GetRepeat();
        GR_Texture_SetRepeat(true);
    }
    // The shape's vertices must go out while repeating is still on, so the flush comes before the
    // restore. Being a destructor, it also covers the early returns of the wall and the floor.
    ~ShapeFrame()
    {
        Graphics_Flush();
        GR_Texture_SetRepeat(repeat);
    }
};

// Three steps are the fewest that enclose an area. At 128 a side strip has 2 x 129 = 258 vertices
// and a cap 130, so a piece stays well below kD3DListCapacity.
int ClampSteps(int steps) { return steps < 3 ? 3 : steps > 128 ? 128 : steps; }

// Centre and half extents: corners (0, 0) and (10, 4) give centre (5, 2) and radii 5 and 2.
struct Ellipse {
    float cx, cy, rx, ry;
    Ellipse(float x1, float y1, float x2, float y2)
        : cx((x1 + x2) / 2), cy((y1 + y2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2)
    {
    }
};

// i = steps is a full turn, so loops that run to i <= steps come back to their starting point and
// close the outline.
float Angle(int i, int steps) { return float(i) * kTwoPi / float(steps); }

// A closed end of a cylinder or cone: a fan around the centre at height z, facing nz.
void Cap(const Ellipse& e, float z, float nz, int64_t texture, float v, int steps, bool downwards)
{
    D3D_BeginPiece(kPrimTriangleFan, texture, kD3DListCapacity);
    D3D_PieceVertex(e.cx, e.cy, z, 0, 0, nz, 0, v);
    for (int k = 0; k <= steps; k++) {
        // The bottom cap walks the circle backwards, which reverses the winding of its triangles
        // so that they face down.
        const int i = downwards ? steps - k : k;
        const float a = Angle(i, steps);
        D3D_PieceVertex(e.cx + e.rx * std::cos(a), e.cy + e.ry * std::sin(a), z, 0, 0, nz, 0, v);
    }
    D3D_SubmitList();
}

// The side strip of a cylinder (apex false) or cone (apex true).
void Side(const Ellipse& e, float z1, float z2, int64_t texture, float h, float v, int steps, bool apex)
{
    D3D_BeginPiece(kPrimTriangleStrip, texture, kD3DListCapacity);
    // Each step adds a vertex at z2 and one at z1. The last pair repeats the first position but
    // with u = h instead of 0; without it the texture would run backwards across the last side.
    for (int i = 0; i <= steps; i++) {
        const float a = Angle(i, steps);
        const float c = std::cos(a), s = std::sin(a);
        const float u = h * float(i) / float(steps);
        // The tip is repeated for each step because every copy carries the u of its own side.
        if (apex) D3D_PieceVertex(e.cx, e.cy, z2, 0, 0, 1, u, v);
        else D3D_PieceVertex(e.cx + e.rx * c, e.cy + e.ry * s, z2, c, s, 0, u, v);
        D3D_PieceVertex(e.cx + e.rx * c, e.cy + e.ry * s, z1, c, s, 0, u, 0);
    }
    D3D_SubmitList();
}

void Quad(const float corners[4][3], const float normal[3], const float uv[4][2], int64_t texture)
{
    D3D_BeginPiece(kPrimTriangleFan, texture, kD3DListCapacity);
    for (int i = 0; i < 4; i++)
        D3D_PieceVertex(corners[i][0], corners[i][1], corners[i][2], normal[0], normal[1], normal[2], uv[i][0], uv[i][1]);
    D3D_SubmitList();
}

}  // namespace

void GR_D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v)
{
    ShapeFrame frame;
    struct Face {
        float n[3];
        float p[6][3];
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y2, z1}, {x2, y1, z1}, {x1, y1, z1}}},
        {{0, 0, 1}, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x2, y2, z2}, {x1, y2, z2}, {x1, y1, z2}}},
        {{0, 1, 0}, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z2}, {x2, y2, z1}, {x1, y2, z1}}},
        {{1, 0, 0}, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z2}, {x2, y1, z1}, {x2, y2, z1}}},
        {{0, -1, 0}, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z2}, {x1, y1, z1}, {x2, y1, z1}}},
        {{-1, 0, 0}, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z2}, {x1, y2, z1}, {x1, y1, z1}}},
    };
    // The texture coordinates must follow the order in which a face lists its corners. The z2 face
    // moves along x first and the z1 face along y first, so sharing one table would swap u and v
    // on one of them.
    const float bottomUV[6][2] = {{0, 0}, {0, v}, {h, v}, {h, v}, {h, 0}, {0, 0}};
    const float topUV[6][2] = {{0, 0}, {h, 0}, {h, v}, {h, v}, {0, v}, {0, 0}};
    // Six faces of six vertices make 36, far below the limit; 999 is a multiple of three, so it
    // falls between whole triangles.
    D3D_BeginPiece(kPrimTriangleList, texture, 999);
    for (int f = 0; f < 6; f++) {
        const float (*uv)[2] = f == 1 ? topUV : bottomUV;
        for (int i = 0; i < 6; i++)
            D3D_PieceVertex(faces[f].p[i][0], faces[f].p[i][1], faces[f].p[i][2], faces[f].n[0], faces[f].n[1],
                            faces[f].n[2], uv[i][0], uv[i][1]);
    }
    D3D_SubmitList();
}

void GR_D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                         float v, bool closed, int steps)
{
    ShapeFrame frame;
    steps = ClampSteps(steps);
    const Ellipse e(x1, y1, x2, y2);
    if (closed) Cap(e, z2, 1, texture, v, steps, false);
    Side(e, z1, z2, texture, h, v, steps, false);
    if (closed) Cap(e, z1, -1, texture, 0, steps, true);
}

void GR_D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                     bool closed, int steps)
{
    ShapeFrame frame;
    steps = ClampSteps(steps);
    const Ellipse e(x1, y1, x2, y2);
    Side(e, z1, z2, texture, h, v, steps, true);
    if (closed) Cap(e, z1, -1, texture, 0, steps, true);
}

void GR_D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                          float v, int steps)
{
    ShapeFrame frame;
    steps = ClampSteps(steps);
    // The bands cover half a turn, hence half the steps, rounded up: 24 steps give 12 bands of 15
    // degrees, 5 steps give 3 bands.
    const int bands = (steps + 1) / 2;
    const Ellipse e(x1, y1, x2, y2);
    const float cz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
    for (int j = 0; j < bands; j++) {
        D3D_BeginPiece(kPrimTriangleStrip, texture, kD3DListCapacity);
        for (int i = 0; i <= steps; i++) {
            const float a = Angle(i, steps);
            const float ca = std::cos(a), sa = std::sin(a);
            // b runs from 0 at z2 to pi at z1. Neighbouring bands compute their common edge from
            // the same k, so no gap opens between them.
            for (int k = j; k <= j + 1; k++) {
                const float b = float(k) * kPi / float(bands);
                const float sb = std::sin(b), cb = std::cos(b);
                D3D_PieceVertex(e.cx + e.rx * ca * sb, e.cy + e.ry * sa * sb, cz + rz * cb, ca * sb, sa * sb, cb,
                                h * float(i) / float(steps), v * float(k) / float(bands));
            }
        }
        D3D_SubmitList();
    }
}

void GR_D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v)
{
    ShapeFrame frame;
    const float dx = x2 - x1, dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Without length in x and y there is no direction to take a normal from, and the division
    // below would be by zero.
    if (len == 0.0f) return;
    const float corners[4][3] = {{x1, y1, z1}, {x2, y2, z1}, {x2, y2, z2}, {x1, y1, z2}};
    // The wall's direction turned by a quarter: dx = 3, dy = 4 gives length 5 and the normal (0.8,
    // -0.6, 0).
    const float normal[3] = {dy / len, -dx / len, 0};
    const float uv[4][2] = {{0, 0}, {h, 0}, {h, v}, {0, v}};
    Quad(corners, normal, uv, texture);
}

void GR_D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v)
{
    ShapeFrame frame;
    const float dx = x2 - x1, dz = z2 - z1;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len == 0.0f) return;
    const float corners[4][3] = {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z2}, {x2, y1, z2}};
    // The floor slopes along x only: dx = 4, dz = 3 gives (-0.6, 0, 0.8), and a level floor with
    // x2 > x1 gives (0, 0, 1).
    const float normal[3] = {-dz / len, 0, dx / len};
    const float uv[4][2] = {{0, 0}, {0, v}, {h, v}, {h, 0}};
    Quad(corners, normal, uv, texture);
}
