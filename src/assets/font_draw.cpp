// The four line drawers of a font: plain, transformed, four-colour and transformed
// four-colour. Sheet and TrueType glyphs go straight into the vertex batch as textured quads;
// sprite fonts draw each glyph's frame (spaces only move the pen).
#include "assets/font.h"

#include "assets/font_sprite_link.h"
#include "core/maths/colour.h"
#include "render/threed/d3d_state.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

#include <cmath>

namespace {

// Text is drawn in one pass from left to right: GetGlyph turns each code into a record, the record
// yields a quad or a sprite frame, and its shift moves the pen. The single-colour drawers build
// their own quads and send them through EmitGlyph; the four-colour ones hand sheet and cached
// glyphs to the GR_Texture_DrawGeneral calls, with corner colours from GlyphColours. A null text
// draws nothing, nor does a sprite font whose sprite no longer exists. A code for which GetGlyph
// returns null is skipped without moving the pen.
constexpr float kDegToRad = 0.017453292f;

struct Point {
    float x, y;
};

// The negated test also sends NaN to 0 instead of letting it reach the integer cast. The fraction
// is cut, not rounded: alpha 0.5 gives 127.5 and so 127.
uint32_t AlphaByte(float alpha)
{
    const float a = alpha * 255.0f;
    if (!(a > 0.0f)) return 0;
    return a >= 255.0f ? 255u : uint32_t(a);
}

// With the flag set, the lowest bits of red and blue (bits 0 and 16) give way to the corner
// number: corner 1 sets bit 0, corner 2 sets bit 16, corner 3 sets both and corner 0 neither.
uint32_t Corner(uint32_t colour, int id)
{
    if (!g_CornerIdFlag) return colour;
    return (colour & ~0x010001u) | uint32_t(id & 1) | uint32_t(id >> 1 & 1) << 16;
}

// The slot the font's glyphs are drawn from, or null.
CTexture* FontSlot(const CFontBW& f)
{
    // The page entry wins over texture, which counts only when there is no entry.
    if (f.pageEntry) return GR_Texture_Get(f.pageEntry->Texture());
    return f.texture >= 0 ? GR_Texture_Get(f.texture) : nullptr;
}

// One glyph quad: corners top-left, top-right, bottom-right, bottom-left.
void EmitGlyph(const CFontBW& f, CTexture* t, const FontGlyph& g, const Point p[4], uint32_t colour)
{
    // When no vertices are handed out the glyph is dropped, but the caller still moves its pen, so
    // the rest of the line keeps its place.
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, t->texture, kFormatTextured, 6));
    if (!v) return;
    float u0, v0, u1, v1;
    const float m = f.margin;
    if (f.pageEntry) {
        // The entry's own place on the page is added first. The margin then widens the sampled
        // area by m on each side, to match the quad that DrawScaled grows by the same m.
        const float sx = float(g.x + f.pageEntry->Get(kTPE_X)), sy = float(g.y + f.pageEntry->Get(kTPE_Y));
        u0 = (sx - m) * t->inverseWidth;
        u1 = (sx + g.width + m) * t->inverseWidth;
        v0 = (sy - m) * t->inverseHeight;
        v1 = (sy + g.height + m) * t->inverseHeight;
    } else {
        // The position is already that on the texture, so nothing is added. LoadTrueType sets
        // margin to 0, so leaving m out keeps quad and sampled area equal for TrueType fonts.
        u0 = g.x * t->inverseWidth;
        u1 = (g.x + g.width) * t->inverseWidth;
        v0 = g.y * t->inverseHeight;
        v1 = (g.y + g.height) * t->inverseHeight;
    }
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal from top-left to bottom-right.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float z = g_D3D.depth2D;
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        v[i] = TexturedVertex{us[c], vs[c], Corner(colour, c), p[c].x, p[c].y, z};
    }
}

// Plain drawing with the given scales (the plain drawer passes the font's own).
void DrawScaled(CFontBW& f, float x, float y, const uint16_t* text, float sx, float sy, float angle, uint32_t colour,
                float alpha)
{
    if (!text) return;
    float pen = x;
    if (f.sprite >= 0) {
        if (!FontSprite_Exists(f.sprite)) return;
        for (; *text; ++text) {
            const FontGlyph* g = f.GetGlyph(*text);
            if (!g) continue;
            // A space must not reach the sprite: the one InitFromSprite adds may carry a frame
            // number past the last frame.
            if (g->character != 32)
                FontSprite_Draw(f.sprite, g->width, pen + g->offset * sx, y, sx, sy, angle, colour, alpha);
            pen += g->shift * sx;
        }
        return;
    }
    CTexture* t = FontSlot(f);
    if (!t) return;
    // Whatever the caller left in the top byte is masked off before alpha goes there.
    const uint32_t c = (colour & 0xFFFFFFu) | AlphaByte(alpha) << 24;
    const float m = f.margin;
    for (; *text; ++text) {
        const FontGlyph* g = f.GetGlyph(*text);
        if (!g) continue;
        // With pen 100, offset 2, width 10, sx 2 and m 1 the quad runs from 103 to 125. The pen
        // moves by shift alone, so the margin does not change the spacing.
        const float left = pen + g->offset * sx - m, right = pen + g->offset * sx + g->width * sx + m;
        const float top = y - m, bottom = y + g->height * sy + m;
        const Point p[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        EmitGlyph(f, t, *g, p, c);
        pen += g->shift * sx;
    }
}

// The corner colours of a glyph spanning [done, done + shift] of a line `total` wide.
void GlyphColours(uint32_t out[4], int done, int shift, int total, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    // With total 40, done 10 and shift 20 the fractions are 0.25 and 0.75. The next glyph starts
    // at 0.75, so neighbours meet in the same colour. A total of 0 would divide by zero, so both
    // fractions become 0.
    const float f0 = total ? float(done) / float(total) : 0.0f;
    const float f1 = total ? float(done + shift) / float(total) : 0.0f;
    out[0] = Colour_Merge(c1, c2, f0);
    out[1] = Colour_Merge(c1, c2, f1);
    out[2] = Colour_Merge(c4, c3, f1);
    out[3] = Colour_Merge(c4, c3, f0);
}

} // namespace

void CFontBW::DrawText(float x, float y, const uint16_t* text, uint32_t colour, float alpha)
{
    DrawScaled(*this, x, y, text, scaleX, scaleY, 0.0f, colour, alpha);
}

void CFontBW::DrawTextTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                  uint32_t colour, float alpha)
{
    // Only angles next to 0 take the unrotated path; 360 still goes through the sine and cosine
    // below.
    if (std::fabs(angle) < 0.001f) {
        DrawScaled(*this, x, y, text, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (!text) return;
    // The pen moves along (c, -s) because y grows downwards, so a positive angle turns the line
    // counter-clockwise. At 90 degrees a shift of 10 at scale 1 moves the pen 10 up.
    const float t = angle * kDegToRad, s = std::sin(t), c = std::cos(t);
    Point pen{x, y};
    const bool spriteFont = sprite >= 0;
    if (spriteFont && !FontSprite_Exists(sprite)) return;
    CTexture* tex = spriteFont ? nullptr : FontSlot(*this);
    if (!spriteFont && !tex) return;
    const uint32_t col = (colour & 0xFFFFFFu) | AlphaByte(alpha) << 24;
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        const Point o{pen.x + c * xscale * g->offset, pen.y - s * xscale * g->offset};
        if (spriteFont) {
            if (g->character != 32) FontSprite_Draw(sprite, g->width, o.x, o.y, xscale, yscale, angle, colour, alpha);
        } else {
            const float w = g->width * xscale, h = g->height * yscale, m = margin;
            Point p[4];
            p[0] = o;
            // Width runs along the baseline and height at right angles to it. At 90 degrees, w 8
            // and h 12 put corner 1 at 8 above o and corner 3 at 12 to its right.
            p[1] = {o.x + w * c, o.y - w * s};
            p[2] = {p[1].x + h * s, p[1].y + h * c};
            p[3] = {o.x + h * s, o.y + h * c};
            p[0].x -= m, p[0].y -= m, p[1].x -= m, p[1].y -= m;
            p[2].x += m, p[2].y += m, p[3].x += m, p[3].y += m;
            EmitGlyph(*this, tex, *g, p, col);
        }
        pen.x += g->shift * xscale * c;
        pen.y -= g->shift * xscale * s;
    }
}

void CFontBW::DrawTextColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             float alpha)
{
    if (!text) return;
    // The whole line is measured before the first glyph, since each corner colour depends on the
    // glyph's share of the total.
    const int total = TextWidth(text);
    int done = 0;
    float pen = x;
    const bool spriteFont = sprite >= 0;
    if (spriteFont && !FontSprite_Exists(sprite)) return;
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        uint32_t k[4];
        GlyphColours(k, done, g->shift, total, c1, c2, c3, c4);
        if (spriteFont) {
            if (g->character != 32)
                FontSprite_DrawGeneral(sprite, g->width, pen + g->offset * scaleX, y, scaleX, scaleY, 0.0f, k, alpha);
            pen += g->shift * scaleX;
        } else {
            if (pageEntry)
                GR_Texture_DrawGeneralTPE(pageEntry, g->x, g->y, g->width, g->height, pen + g->offset, y, scaleX,
                                          scaleY, 0.0f, k[0], k[1], k[2], k[3], alpha);
            else
                GR_Texture_DrawGeneral(texture, g->x, g->y, g->width, g->height, pen + g->offset, y, 1.0f, 1.0f, 0.0f,
                                       k[0], k[1], k[2], k[3], alpha);
            pen += g->shift;
        }
        done += g->shift;
    }
}

void CFontBW::DrawTextTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale,
                                        float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (!text) return;
    // Neither total nor done includes xscale, so stretching the line leaves its colour fractions
    // unchanged.
    const int total = TextWidth(text);
    int done = 0;
    const float t = angle * kDegToRad, s = std::sin(t), c = std::cos(t);
    Point pen{x, y};
    const bool spriteFont = sprite >= 0;
    if (spriteFont && !FontSprite_Exists(sprite)) return;
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        uint32_t k[4];
        GlyphColours(k, done, g->shift, total, c1, c2, c3, c4);
        const Point o{pen.x + c * xscale * g->offset, pen.y - s * xscale * g->offset};
        if (spriteFont) {
            // The sprite link takes the angle in degrees, while the texture calls below are handed
            // t, the same angle in radians.
            if (g->character != 32) FontSprite_DrawGeneral(sprite, g->width, o.x, o.y, xscale, yscale, angle, k, alpha);
        } else if (pageEntry) {
            GR_Texture_DrawGeneralTPE(pageEntry, g->x, g->y, g->width, g->height, o.x, o.y, xscale, yscale, t, k[0],
                                      k[1], k[2], k[3], alpha);
        } else {
            GR_Texture_DrawGeneral(texture, g->x, g->y, g->width, g->height, o.x, o.y, xscale, yscale, t, k[0], k[1],
                                   k[2], k[3], alpha);
        }
        done += g->shift;
        pen.x += g->shift * xscale * c;
        pen.y -= g->shift * xscale * s;
    }
}
