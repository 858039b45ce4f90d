// Draw colour, circle tables and the 2D shapes.
#include "render/draw/primitives.h"

#include "core/maths/colour.h"
#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/backend/vertex_batch.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws 2D shapes by working out their corners and writing them straight into vertices reserved
// from the batch. The plain versions pass the current draw colour to the coloured ones or to a
// shared helper, while the coloured ones replace the alpha of the colours they are given with the
// draw alpha. Colour, alpha and the circle table are shared state that lasts from call to call.
// GR_InitCircleTable or GR_SetCirclePrecision has to run before round shapes are drawn, since the
// table starts as zeros and would put each edge point on a centre. When the batch gives no
// vertices, that part of a shape is skipped.
uint32_t s_drawColour = 0xFF000000u;
// Kept as a byte and repeated in the top byte of s_drawColour; the setters below update the two
// together.
int s_drawAlpha = 255;
// Segments in a full circle, a multiple of 4 from 4 to 64. The quarter arcs of rounded rectangles
// depend on that.
int s_precision = 24;
// Room for 64 steps plus a closing entry that equals the first, so loops can read index k + 1
// without wrapping.
float s_cos[65], s_sin[65];

// Moves coordinates slightly off whole numbers, where a pixel edge could fall either way.
constexpr float kShift = 0.01f;

// Drops the colour's own top byte. With a draw alpha of 128, 0x0000FF becomes 0x800000FF.
uint32_t WithAlpha(uint32_t c) { return (c & 0xFFFFFFu) | (uint32_t(s_drawAlpha) << 24); }

// Reserves n vertices, which the caller must fill completely, or returns null. The white texture
// lets untextured shapes go through the same batch call as textured ones.
ColourVertex* Colour(int kind, int n)
{
    return static_cast<ColourVertex*>(Graphics_AllocVerts(kind, GR_WhiteTexture(), kFormatColour, n));
}

TexturedVertex* Textured(int kind, int n)
{
    return static_cast<TexturedVertex*>(Graphics_AllocVerts(kind, GR_WhiteTexture(), kFormatTextured, n));
}

// The two formats order their fields differently: position first here, texture coordinates and
// colour first in the textured one. Both take their depth from the current 2D depth.
ColourVertex CV(float x, float y, uint32_t c) { return ColourVertex{x, y, g_D3D.depth2D, c}; }
TexturedVertex TV(float x, float y, uint32_t c) { return TexturedVertex{0, 0, c, x, y, g_D3D.depth2D}; }

// A whole number gets a hundredth more, so the last pixel row or column is reached.
float NudgeWhole(float v) { return std::floor(v) == v ? v + kShift : v; }

// The corners give the bounding box and may come in either order, thanks to fabs. Colours must
// already carry their alpha, as none is added here.
void EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    const int p = s_precision;
    float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    float rx = std::fabs(x1 - x2) * 0.5f, ry = std::fabs(y1 - y2) * 0.5f;
    if (outline) {
        ColourVertex* v = Colour(kPrimLineStrip, p + 1);
        if (!v) return;
        // Runs to k = p inclusive; the last point repeats the first and closes the strip.
        for (int k = 0; k <= p; k++) v[k] = CV(cx + s_cos[k] * rx, cy + s_sin[k] * ry, edge);
        return;
    }
    ColourVertex* v = Colour(kPrimTriangleList, 3 * p);
    if (!v) return;
    // One triangle per segment, from the centre to two neighbouring edge points: 24 segments take
    // 72 vertices.
    for (int k = 0; k < p; k++) {
        *v++ = CV(cx, cy, centre);
        *v++ = CV(cx + s_cos[k] * rx, cy + s_sin[k] * ry, edge);
        *v++ = CV(cx + s_cos[k + 1] * rx, cy + s_sin[k + 1] * ry, edge);
    }
}

void RoundRectGeneral(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                      bool outline)
{
    // Each arc has q + 1 points as both ends are included. With p = 24 that is 4 * 7 = 28, plus
    // the centre and the closing point: 30, which is p + 6.
    const int p = s_precision, q = p / 4;
    TexturedVertex* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, p + 6);
    if (!v) return;
    float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // rx and ry are full widths of the corner ellipse, not radii. They are cut to the size of the
    // rectangle, so a large value ends in a plain ellipse.
    float crx = std::min(w, rx), cry = std::min(h, ry);
    // Distance from the middle to the corner centres. For a width of 100 and rx of 20 it is 50 -
    // 10 = 40, and the arc's radius of 10 then reaches the side at 50.
    float ox = w * 0.5f - crx * 0.5f, oy = h * 0.5f - cry * 0.5f;
    // The order follows the quadrants of the table: arc 0 has positive cosine and sine, arc 1
    // negative cosine, and so on. Another order would make the outline cross itself.
    const float centres[4][2] = {{cx + ox, cy + oy}, {cx - ox, cy + oy}, {cx - ox, cy - oy}, {cx + ox, cy - oy}};
    int n = 0;
    v[n++] = TV(cx, cy, centre);
    for (int arc = 0; arc < 4; arc++)
        for (int k = arc * q; k <= (arc + 1) * q; k++)
            v[n++] = TV(centres[arc][0] + s_cos[k] * crx * 0.5f, centres[arc][1] + s_sin[k] * cry * 0.5f, edge);
    // Closes the shape by repeating the first edge point.
    v[n] = v[1];
    // In a line strip the centre would draw a spoke to the edge, so it is replaced by the first
    // edge point, leaving a segment of no length.
    if (outline) v[0] = v[1];
}

}  // namespace

// Red is the lowest byte and blue the third; the top byte stays 0. Channels wrap instead of
// clamping, so 300 becomes 44.
uint32_t GR_MakeColour(int red, int green, int blue)
{
    return uint32_t(red & 0xFF) + uint32_t(green & 0xFF) * 256u + uint32_t(blue & 0xFF) * 65536u;
}

void GR_SetDrawColour(uint32_t colour) { s_drawColour = WithAlpha(colour); }

// Clamps and then truncates: 0.5 gives 127. The second test is written as a negation so that NaN
// also ends as 0 and never reaches the cast.
uint8_t GR_AlphaToByte(double alpha)
{
    if (alpha > 1.0) return 255;
    if (!(alpha >= 0.0)) return 0;
    return uint8_t(alpha * 255.0);
}

void GR_SetDrawAlpha(double alpha)
{
    s_drawAlpha = GR_AlphaToByte(alpha);
    // Puts the new alpha into the stored colour at once, so colour and alpha can be set in either
    // order.
    s_drawColour = WithAlpha(s_drawColour);
}

uint32_t GR_GetDrawColour() { return s_drawColour; }
// Returns the value after rounding down to a byte, so setting 0.5 reads back as about 0.498.
float GR_GetDrawAlpha() { return float(s_drawAlpha) / 255.0f; }
// Uses the alpha passed in, unlike WithAlpha, which takes the current draw alpha.
uint32_t GR_ColourWithAlpha(uint32_t colour, uint8_t alpha) { return (uint32_t(alpha) << 24) | (colour & 0xFFFFFFu); }
uint32_t GR_MergeColour(uint32_t a, uint32_t b, float amount) { return Colour_Merge(a, b, amount); }

// Back to opaque black; the circle precision is kept.
void GR_ResetDrawColour()
{
    s_drawAlpha = 255;
    s_drawColour = 0xFF000000u;
}

void GR_SetCirclePrecision(int n)
{
    int p = n < 4 ? 4 : n;
    // Rounds down to a multiple of 4 and stops at 64, the most the tables hold: 30 becomes 28, 100
    // becomes 64 and, from the line above, 3 becomes 4.
    p = p <= 64 ? p - p % 4 : 64;
    s_precision = p;
    for (int k = 0; k <= p; k++) {
        double a = 2.0 * M_PI * k / p;
        s_cos[k] = float(std::cos(a));
        s_sin[k] = float(std::sin(a));
    }
    // The computed sine of a full turn is not exactly 0, so the first entry is copied to make
    // closed shapes meet exactly.
    s_cos[p] = s_cos[0];
    s_sin[p] = s_sin[0];
}

int GR_GetCirclePrecision() { return s_precision; }
void GR_InitCircleTable() { GR_SetCirclePrecision(24); }

void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(x, y, s_drawColour); }

void GR_Draw_PointColour(float x, float y, uint32_t colour)
{
    if (ColourVertex* v = Colour(kPrimPointList, 1)) v[0] = CV(x + kShift, y + kShift, WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { GR_Draw_LineColour(x1, y1, x2, y2, s_drawColour, s_drawColour); }

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    ColourVertex* v = Colour(kPrimLineList, 2);
    if (!v) return;
    v[0] = CV(x1 + kShift, y1 + kShift, WithAlpha(c1));
    v[1] = CV(x2 + kShift, y2 + kShift, WithAlpha(c2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    GR_Draw_LineWidthColour(x1, y1, x2, y2, width, s_drawColour, s_drawColour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    float l = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A line of no length has no direction, and the next line would divide by zero.
    if (l == 0.0f) return;
    // (nx, ny) is half the width, measured across the line. From (0,0) to (10,0) with width 4 it
    // is (0, 2), so before the small shift the corners lie at y 2 and -2.
    float h = width / 2, nx = (y2 - y1) * h / l, ny = (x2 - x1) * h / l;
    x1 += kShift, y1 += kShift, x2 += kShift, y2 += kShift;
    ColourVertex* v = Colour(kPrimTriangleFan, 4);
    if (!v) return;
    uint32_t a = WithAlpha(c1), b = WithAlpha(c2);
    // The corners go round the quad so that the fan covers it; c1 colours both corners at the
    // start and c2 both at the end.
    v[0] = CV(x1 - nx, y1 + ny, a);
    v[1] = CV(x2 - nx, y2 + ny, b);
    v[2] = CV(x2 + nx, y2 - ny, b);
    v[3] = CV(x1 + nx, y1 - ny, a);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, s_drawColour, s_drawColour, s_drawColour, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline)
{
    // The outline needs a fourth vertex that returns to the first corner.
    TexturedVertex* v = Textured(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
    if (!v) return;
    v[0] = TV(x1 + kShift, y1 + kShift, WithAlpha(c1));
    v[1] = TV(x2 + kShift, y2 + kShift, WithAlpha(c2));
    v[2] = TV(x3 + kShift, y3 + kShift, WithAlpha(c3));
    if (outline) v[3] = v[0];
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    float l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
    uint32_t c = s_drawColour;
    if (outline) {
        l += kShift, t += kShift, r += kShift, b += kShift;
        if (TexturedVertex* v = Textured(kPrimLineStrip, 5)) {
            v[0] = TV(l, t, c), v[1] = TV(r, t, c), v[2] = TV(r, b, c), v[3] = TV(l, b, c), v[4] = TV(l, t, c);
        }
        // The corners are also drawn as points, through a request of their own, so they do not
        // rely on how the ends of the lines are rasterised.
        if (TexturedVertex* v = Textured(kPrimPointList, 4)) {
            v[0] = TV(l, t, c), v[1] = TV(r, t, c), v[2] = TV(r, b, c), v[3] = TV(l, b, c);
        }
        return;
    }
    TexturedVertex* v = Textured(kPrimTriangleList, 6);
    if (!v) return;
    // The right and bottom coordinates are inclusive, hence the added 1: from 10 to 19 the quad
    // spans 10 to 20 and covers ten pixels.
    v[0] = TV(l, t, c), v[1] = TV(r + 1, t, c), v[2] = TV(r + 1, b + 1, c);
    v[3] = TV(r + 1, b + 1, c), v[4] = TV(l, b + 1, c), v[5] = TV(l, t, c);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline)
{
    if (outline) {
        x1 += kShift, y1 += kShift, x2 += kShift, y2 += kShift;
    } else {
        x2 += 1, y2 += 1;
    }
    // The corners are sorted but the colours are not, so c1 is always top left, followed clockwise
    // by c2, c3 and c4.
    float l = std::min(x1, x2), r = NudgeWhole(std::max(x1, x2));
    float t = std::min(y1, y2), b = NudgeWhole(std::max(y1, y2));
    // Five vertices serve both kinds: the last closes the outline, and in the fan it only adds a
    // triangle of no area.
    TexturedVertex* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
    if (!v) return;
    c1 = WithAlpha(c1), c2 = WithAlpha(c2), c3 = WithAlpha(c3), c4 = WithAlpha(c4);
    v[0] = TV(l, t, c1), v[1] = TV(r, t, c2), v[2] = TV(r, b, c3), v[3] = TV(l, b, c4), v[4] = TV(l, t, c1);
}

void GR_Draw_Circle(float x, float y, float r, bool outline)
{
    EllipseGeneral(x - r, y - r, x + r, y + r, s_drawColour, s_drawColour, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline)
{
    EllipseGeneral(x - r, y - r, x + r, y + r, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    EllipseGeneral(x1, y1, x2, y2, s_drawColour, s_drawColour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    EllipseGeneral(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, s_drawColour, s_drawColour, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline)
{
    float l = std::min(x1, x2), t = std::min(y1, y2);
    // Only the right and bottom edges are nudged, and only when they are whole numbers: 50 becomes
    // 50.01 while 50.5 stays.
    float r = NudgeWhole(std::max(x1, x2)), b = NudgeWhole(std::max(y1, y2));
    RoundRectGeneral(l, t, r, b, rx, ry, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    float l = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (l == 0.0f) return;
    GR_Draw_Line(x1, y1, x2, y2);
    // The head is never longer than the line itself.
    float s = std::min(size, l);
    float dx = (x2 - x1) * s / l, dy = (y2 - y1) * s / l;
    TexturedVertex* v = Textured(kPrimTriangleList, 3);
    if (!v) return;
    uint32_t c = s_drawColour;
    // The base of the head lies s back from the tip and reaches s / 3 to either side. For a line
    // from (0,0) to (10,0) and size 6, its corners are near (4, 2) and (4, -2), with the tip at
    // (10, 0).
    v[0] = TV(x2 - dx - dy / 3 + kShift, y2 - dy + dx / 3 + kShift, c);
    v[1] = TV(x2 + kShift, y2 + kShift, c);
    v[2] = TV(x2 - dx + dy / 3 + kShift, y2 - dy - dx / 3 + kShift, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    uint32_t light = WithAlpha(0xFFFFFF), dark = WithAlpha(0x808080);
    // A raised button is light at the top left and dark at the bottom right; a pressed one swaps
    // the two.
    uint32_t a = up ? light : dark, b = up ? dark : light;
    TexturedVertex* v = Textured(kPrimTriangleList, 6);
    if (!v) return;
    // Two triangles split along the diagonal from top right to bottom left fill the whole button.
    // The face drawn later covers the middle and leaves their rim as the bevel.
    v[0] = TV(x1 + kShift, y1 + kShift, a), v[1] = TV(x2 + kShift, y1 + kShift, a), v[2] = TV(x1 + kShift, y2 + kShift, a);
    v[3] = TV(x1 + kShift, y2 + kShift, b), v[4] = TV(x2 + kShift, y1 + kShift, b), v[5] = TV(x2 + kShift, y2 + kShift, b);
    // The face is inset by 2 and its far edge is inclusive: from 10 to 50 it spans 12 to 49. The
    // min and max keep it in order when the button is narrower than 4.
    float l = std::min(x1 + 2, x2 - 2), r = std::max(x1 + 2, x2 - 2) + 1;
    float t = std::min(y1 + 2, y2 - 2), bt = std::max(y1 + 2, y2 - 2) + 1;
    TexturedVertex* f = Textured(kPrimTriangleList, 6);
    if (!f) return;
    uint32_t c = s_drawColour;
    f[0] = TV(l, t, c), f[1] = TV(r, t, c), f[2] = TV(r, bt, c), f[3] = TV(r, bt, c), f[4] = TV(l, bt, c), f[5] = TV(l, t, c);
}

void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min,
                       uint32_t mid, uint32_t max, int direction, bool showBack, bool showBorder)
{
    if (showBack) GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    // Colour 0 is black and takes the draw alpha in the call.
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    amount = amount < 0 ? 0 : amount > 100 ? 100 : amount;
    // An empty bar stops here with its background and border already drawn. Written this way, the
    // test also stops a NaN amount.
    if (!(amount > 0)) return;
    float dx = amount / 100 * (x2 - x1), dy = amount / 100 * (y2 - y1);
    // One edge stays fixed and the opposite one moves: 1 fills from the x2 side, 2 from y1, 3 from
    // y2, and other values from x1. At amount 25, a bar from 0 to 200 becomes 0 to 50 by default
    // and 150 to 200 for direction 1.
    switch (direction) {
    case 1: x1 = x2 - dx; break;
    case 2: y2 = y1 + dy; break;
    case 3: y1 = y2 - dy; break;
    default: x2 = x1 + dx; break;
    }
    // The colour scale has two halves: 75 asks for 0.5 between mid and max, 25 for 0.5 between min
    // and mid.
    uint32_t c = amount > 50 ? GR_MergeColour(mid, max, (amount - 50) / 50) : GR_MergeColour(min, mid, amount / 50);
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    // By now the coordinates describe the filled part, so this second border goes round that part
    // and has to follow the fill to stay visible.
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}
