// The twelve textured-quad drawers.
#include "render/draw/texture_draw.h"

#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "render/state/render_settings.h"

#include <algorithm>
#include <cmath>

// Turns texture slots and texture page entries into textured triangles in the vertex batch. The
// single-quad drawers look up their slot, find four corners and the matching texture coordinates,
// put alpha into the top byte of the colour and pass the lot to Emit; GR_Texture_DrawQuad skips
// the lookup and takes a back-end texture and finished colours. The two tiled drawers write their
// vertices themselves. Entry variants first correct for the trimmed margins, and the part variants
// also clip through ClipPart. Depth is read from g_D3D.depth2D when vertices are written, so it
// must be set before the call.
bool g_CornerIdFlag;
bool (*g_TiledCameraNot2D)();

namespace {

constexpr int kTriangleList = 4;
constexpr int kTriangleFan = 6;
constexpr uint32_t kWhite = 0xFFFFFF;
// At most this many tiles per call: one-pixel steps over a 4096 x 4096 area.
constexpr int64_t kMaxTiles = int64_t(4096) * 4096;

// Rounds down, so 0.5 (127.5) gives 127. The negated test also sends NaN to 0, which could not be
// converted to an integer.
uint32_t AlphaTrunc(float alpha)
{
    const float a = alpha * 255.0f;
    if (!(a > 0.0f)) return 0;
    return a >= 255.0f ? 255u : uint32_t(a);
}

// Rounds to nearest, so 0.5 (127.5) gives 128, one level above AlphaTrunc. Which of the two a
// drawer uses shows in its pixels, so they are not interchangeable.
uint32_t AlphaNearest(float alpha)
{
    float a = alpha * 255.0f;
    if (!(a > 0.0f)) return 0;
    if (a > 255.0f) a = 255.0f;
    return uint32_t(std::nearbyint(a));
}

// Alpha must already be 0 to 255: the shift would drop higher bits, turning 256 into 0. The
// colour's own top byte is discarded.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFFu) | alpha << 24; }

// The two target bits are cleared first so that none of the colour's own low bits mix with the id.
// White at full alpha with id 2 goes 0xFFFFFFFF, 0xFFFEFFFE, then 0xFFFFFFFE: bit 1 of the id
// lands in bit 16 and bit 0 stays clear.
uint32_t WithId(uint32_t colour, int id)
{
    if (!g_CornerIdFlag) return colour;
    return (colour & ~0x010001u) | uint32_t(id & 1) | uint32_t(id >> 1 & 1) << 16;
}

// Arrays of four run top-left, top-right, bottom-right, bottom-left. Emit pairs them by index with
// texture coordinates and colours, so a different order would twist the image.
struct Corner {
    float x, y;
};

// Corners of a local rectangle about an anchor, rotated when |angle| passes the threshold.
void Place(Corner out[4], float x, float y, float l, float t, float r, float b, float angle, float threshold)
{
    const Corner local[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    // Below the threshold sine and cosine are skipped, so corners stay exactly axis-aligned.
    // Callers that never rotate pass angle 0 with threshold 1 and always take this branch.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; i++) out[i] = {x + local[i].x, y + local[i].y};
        return;
    }
    // With y growing downwards a positive angle turns counter-clockwise: at a quarter turn the
    // local corner (10, 0) lands at (x, y - 10). ClipPart moves its anchor with the same signs, so
    // the two must change together.
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; i++)
        out[i] = {x + local[i].x * c + local[i].y * s, y - local[i].x * s + local[i].y * c};
}

// Six vertices in the order top-left, top-right, bottom-right, bottom-right, bottom-left,
// top-left (corner indices 0 1 2 2 3 0), or the order given.
bool Emit(PlatformTexture* tex, const Corner p[4], float u0, float v0, float u1, float v1, const uint32_t colour[4],
          bool ids, const int order[6] = nullptr)
{
    static const int kDefault[6] = {0, 1, 2, 2, 3, 0};
    const int* o = order ? order : kDefault;
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kTriangleList, tex, kFormatTextured, 6));
    // False means no vertices were handed out. The drawers ignore this and still answer 1, because
    // the texture itself was valid.
    if (!v) return false;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; i++) {
        // Everything is picked by corner index, not by vertex index, so a corner shared by both
        // triangles carries the same position, colour and id in each.
        const int c = o[i];
        v[i] = TexturedVertex{us[c], vs[c], ids ? WithId(colour[c], c) : colour[c], p[c].x, p[c].y, g_D3D.depth2D};
    }
    return true;
}

bool Same4(uint32_t out[4], uint32_t c)
{
    out[0] = out[1] = out[2] = out[3] = c;
    return true;
}

// The slot of an entry, or null; a stored crop size of 0 becomes 1.
CTexture* EntrySlot(TexturePageEntry* e, bool fixCrop)
{
    if (!e) return nullptr;
    if (fixCrop) {
        // The 1 is written into the entry itself, not a copy, so it stays for later calls and for
        // other users of that entry.
        if (e->Get(kTPE_CropWidth) == 0) e->Set(kTPE_CropWidth, 1);
        if (e->Get(kTPE_CropHeight) == 0) e->Set(kTPE_CropHeight, 1);
    }
    return GR_Texture_Get(e->Texture());
}

} // namespace

int GR_Texture_Draw(int texture, float x, float y)
{
    CTexture* t = GR_Texture_Get(texture);
    if (!t) return 0;
    uint32_t c[4];
    Same4(c, WithAlpha(kWhite, AlphaTrunc(GR_GetDrawAlpha())));
    Corner p[4];
    Place(p, x, y, 0, 0, t->width, t->height, 0, 1);
    // The end coordinates cover only the used part of the back-end texture: an image 100 wide in a
    // texture 128 wide ends at u = 100 / 128 = 0.78125.
    Emit(t->texture, p, 0, 0, t->width * t->inverseWidth, t->height * t->inverseHeight, c, true);
    return 1;
}

int GR_Texture_DrawTPE(TexturePageEntry* e, float x, float y)
{
    CTexture* t = EntrySlot(e, true);
    if (!t) return 0;
    uint32_t c[4];
    Same4(c, WithAlpha(kWhite, AlphaTrunc(GR_GetDrawAlpha())));
    Corner p[4];
    const float left = x + e->Get(kTPE_XOffset), top = y + e->Get(kTPE_YOffset);
    // The quad has the crop size while the source rectangle has the stored size, so an image
    // stored at 50 pixels with a crop width of 100 is drawn twice as wide as it is stored.
    Place(p, left, top, 0, 0, e->Get(kTPE_CropWidth), e->Get(kTPE_CropHeight), 0, 1);
    const float ex = e->Get(kTPE_X), ey = e->Get(kTPE_Y);
    Emit(t->texture, p, ex * t->inverseWidth, ey * t->inverseHeight, (ex + e->Get(kTPE_Width)) * t->inverseWidth,
         (ey + e->Get(kTPE_Height)) * t->inverseHeight, c, true);
    return 1;
}

int GR_Texture_DrawExt(int texture, float ox, float oy, float x, float y, float sx, float sy, float angle,
                       uint32_t colour, float alpha)
{
    CTexture* t = GR_Texture_Get(texture);
    if (!t) return 0;
    // An empty slot is changed for good to 8 x 8. With inverses of 0.125 the end coordinates
    // become 8 * 0.125 = 1, so the whole texture is shown.
    if (t->width == 0 || t->height == 0) {
        t->width = t->height = 8;
        t->inverseWidth = t->inverseHeight = 0.125f;
    }
    // Extents on either side of the origin, already scaled: width 10, origin 4 and scale 2 give l
    // = 8 and r = 20 - 8 = 12, so the quad runs from -8 to 12 around x and rotates about the
    // origin.
    const float l = ox * sx, tp = oy * sy, r = t->width * sx - l, b = t->height * sy - tp;
    Corner p[4];
    Place(p, x, y, -l, -tp, r, b, angle, 0.001f);
    uint32_t c[4];
    Same4(c, WithAlpha(colour, AlphaTrunc(alpha)));
    Emit(t->texture, p, 0, 0, t->width * t->inverseWidth, t->height * t->inverseHeight, c, false);
    return 1;
}

int GR_Texture_DrawExtTPE(TexturePageEntry* e, float ox, float oy, float x, float y, float sx, float sy, float angle,
                          uint32_t colour, float alpha)
{
    CTexture* t = EntrySlot(e, true);
    if (!t) return 0;
    // The origin is given in frame coordinates; taking off the trim offset makes it relative to
    // the stored image. Origin 16 with offset 6 lies 10 pixels into the crop, so rotation still
    // turns about the same frame point.
    const float l = (ox - e->Get(kTPE_XOffset)) * sx, tp = (oy - e->Get(kTPE_YOffset)) * sy;
    const float r = e->Get(kTPE_CropWidth) * sx - l, b = e->Get(kTPE_CropHeight) * sy - tp;
    Corner p[4];
    Place(p, x, y, -l, -tp, r, b, angle, 0.001f);
    uint32_t c[4];
    Same4(c, WithAlpha(colour, AlphaTrunc(alpha)));
    const float ex = e->Get(kTPE_X), ey = e->Get(kTPE_Y);
    Emit(t->texture, p, ex * t->inverseWidth, ey * t->inverseHeight, (ex + e->Get(kTPE_Width)) * t->inverseWidth,
         (ey + e->Get(kTPE_Height)) * t->inverseHeight, c, true);
    return 1;
}

int GR_Texture_DrawPart(int texture, float left, float top, float w, float h, float x, float y, float sx, float sy,
                        float angle, uint32_t colour, float alpha)
{
    CTexture* t = GR_Texture_Get(texture);
    if (!t) return 0;
    Corner p[4];
    // The anchor is the top-left corner of the part, so rotation turns about that corner. The part
    // is not clipped to the texture here.
    Place(p, x, y, 0, 0, w * sx, h * sy, angle, 0.001f);
    uint32_t c[4];
    Same4(c, WithAlpha(colour, AlphaTrunc(alpha)));
    Emit(t->texture, p, left * t->inverseWidth, top * t->inverseHeight, (left + w) * t->inverseWidth,
         (top + h) * t->inverseHeight, c, false);
    return 1;
}

namespace {

// Clips a part requested in frame coordinates to the stored image: moves the anchor along the
// rotated axes by whole pixels. False when nothing is left.
bool ClipPart(const TexturePageEntry* e, float& left, float& top, float& w, float& h, float& x, float& y, float sx,
              float sy, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    const float xo = e->Get(kTPE_XOffset), yo = e->Get(kTPE_YOffset);
    if (left < xo) {
        // The part begins in the trimmed margin, so the empty strip is cut off and the anchor
        // moves past it. With left 0, offset 5, w 20 and no rotation, w becomes 15 and x grows by
        // 5 * sx; at scale 1.5 that is 7, since the fraction is dropped.
        const float d = xo - left;
        w -= d;
        x += std::trunc(c * d * sx);
        y -= std::trunc(s * d * sx);
        left = 0;
    } else {
        left -= xo;
    }
    if (top < yo) {
        const float d = yo - top;
        // The same for the top edge, moving along the rotated vertical axis, which is why sine and
        // cosine change places.
        h -= d;
        x += std::trunc(s * d * sy);
        y += std::trunc(c * d * sy);
        top = 0;
    } else {
        top -= yo;
    }
    // By now left and top count from the stored image, so they compare directly with the crop
    // size. A part starting beyond the crop gets a negative size here and fails the final test.
    if (left + w > e->Get(kTPE_CropWidth)) w = e->Get(kTPE_CropWidth) - left;
    if (top + h > e->Get(kTPE_CropHeight)) h = e->Get(kTPE_CropHeight) - top;
    return w > 0 && h > 0;
}

} // namespace

int GR_Texture_DrawPartTPE(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float sx,
                           float sy, float angle, uint32_t colour, float alpha)
{
    CTexture* t = EntrySlot(e, false);
    if (!t) return 0;
    // A part lying wholly in the trimmed margin is a valid call with nothing to draw, hence 1. A
    // crop size of 0, left alone by EntrySlot here, also ends at this point.
    if (!ClipPart(e, left, top, w, h, x, y, sx, sy, angle)) return 1;
    Corner p[4];
    Place(p, x, y, 0, 0, w * sx, h * sy, angle, 0.001f);
    uint32_t c[4];
    Same4(c, WithAlpha(colour, AlphaTrunc(alpha)));
    const float cw = e->Get(kTPE_CropWidth), ch = e->Get(kTPE_CropHeight);
    // Ratio of stored pixels to crop pixels. A width of 50 stored for a crop of 100 gives 0.5, so
    // left 20 and w 40 read page columns ex + 10 to ex + 30.
    const float rx = cw != 0 ? e->Get(kTPE_Width) / cw : 0, ry = ch != 0 ? e->Get(kTPE_Height) / ch : 0;
    const float ex = e->Get(kTPE_X), ey = e->Get(kTPE_Y);
    // These triangles share the diagonal from top-right to bottom-left, while Emit's default order
    // shares the one from top-left to bottom-right.
    static const int kOrder[6] = {0, 1, 3, 1, 2, 3};
    Emit(t->texture, p, (ex + left * rx) * t->inverseWidth, (ey + top * ry) * t->inverseHeight,
         (ex + left * rx + w * rx) * t->inverseWidth, (ey + top * ry + h * ry) * t->inverseHeight, c, true, kOrder);
    return 1;
}

int GR_Texture_DrawGeneral(int texture, float left, float top, float w, float h, float x, float y, float sx, float sy,
                           float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    CTexture* t = GR_Texture_Get(texture);
    if (!t) return 0;
    Corner p[4];
    Place(p, x, y, 0, 0, w * sx, h * sy, angle, 0.0001f);
    const uint32_t a = AlphaTrunc(alpha);
    // The four colours go clockwise from the top-left corner, and one alpha replaces the top byte
    // of each.
    const uint32_t c[4] = {WithAlpha(c1, a), WithAlpha(c2, a), WithAlpha(c3, a), WithAlpha(c4, a)};
    Emit(t->texture, p, left * t->inverseWidth, top * t->inverseHeight, (left + w) * t->inverseWidth,
         (top + h) * t->inverseHeight, c, false);
    return 1;
}

int GR_Texture_DrawGeneralTPE(TexturePageEntry* e, float left, float top, float w, float h, float x, float y,
                              float sx, float sy, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha)
{
    CTexture* t = EntrySlot(e, false);
    if (!t) return 0;
    if (!ClipPart(e, left, top, w, h, x, y, sx, sy, angle)) return 1;
    Corner p[4];
    Place(p, x, y, 0, 0, w * sx, h * sy, angle, 0.0001f);
    const uint32_t a = AlphaNearest(alpha);
    const uint32_t c[4] = {WithAlpha(c1, a), WithAlpha(c2, a), WithAlpha(c3, a), WithAlpha(c4, a)};
    const float ex = e->Get(kTPE_X), ey = e->Get(kTPE_Y);
    Emit(t->texture, p, (ex + left) * t->inverseWidth, (ey + top) * t->inverseHeight, (ex + left + w) * t->inverseWidth,
         (ey + top + h) * t->inverseHeight, c, true);
    return 1;
}

int GR_Texture_DrawPosTPE(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, uint32_t colour, float alpha)
{
    CTexture* t = EntrySlot(e, false);
    if (!t) return 0;
    // The corners are used as given, clockwise from top-left, so the stored image is stretched
    // over them and the trim offsets play no part.
    const Corner p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    uint32_t c[4];
    Same4(c, WithAlpha(colour, AlphaTrunc(alpha)));
    const float ex = e->Get(kTPE_X), ey = e->Get(kTPE_Y);
    Emit(t->texture, p, ex * t->inverseWidth, ey * t->inverseHeight, (ex + e->Get(kTPE_Width)) * t->inverseWidth,
         (ey + e->Get(kTPE_Height)) * t->inverseHeight, c, true);
    return 1;
}

namespace {

// The first tile position at or before the area's start, on the grid through `at`.
float FirstTile(float at, float areaStart, float step, bool tile)
{
    float c = std::nearbyint(at);
    if (!tile) return c;
    // fmod keeps the sign of its first argument, so positive remainders are moved back one step,
    // and the loop then skips tiles that end before the area. For at 70, step 32 and area start
    // 100: 6, then -26, then forward through 6 and 38 to 70, whose tile reaches 102.
    c = std::fmod(c, step);
    if (c >= 1) c -= step;
    while (areaStart > c + step) c += step;
    return c;
}

} // namespace

int GR_Texture_DrawTiled(int texture, float ox, float oy, float x, float y, float sx, float sy, bool htile,
                         bool vtile, float L, float T, float W, float H, uint32_t colour, float alpha)
{
    CTexture* t = GR_Texture_Get(texture);
    if (!t) return 0;
    const float tw = std::trunc(t->width * sx), th = std::trunc(t->height * sy);
    // A step that truncates to 0, such as 8 * 0.1, would never advance the loops below. The
    // negated tests refuse NaN and negative scales as well.
    if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return 0;
    // An infinite position or area could keep the loops from ending. One non-finite term makes the
    // whole sum non-finite, so a single test covers all four area values.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(L + W + T + H)) return 0;
    const uint32_t c = WithAlpha(colour, AlphaNearest(alpha));
    const float u1 = t->width * t->inverseWidth, v1 = t->height * t->inverseHeight;
    // Quads keep the fractional size while the step is whole: width 10 at scale 1.25 steps by 12
    // but draws 12.5, so neighbours overlap slightly instead of leaving gaps.
    const float qw = t->width * sx, qh = t->height * sy;
    int64_t tiles = 0;
    for (float cx = FirstTile(x, L, tw, htile); L + W > cx && tiles < kMaxTiles; cx += tw) {
        for (float cy = FirstTile(y, T, th, vtile); T + H > cy && tiles < kMaxTiles; cy += th) {
            auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kTriangleFan, t->texture, kFormatTextured, 4));
            // Drawing stops, but the tiles already appended stay in the batch.
            if (!v) return 1;
            const float l = cx - ox * sx, tp = cy - oy * sy, z = g_D3D.depth2D;
            v[0] = {0, 0, c, l, tp, z};
            v[1] = {u1, 0, c, l + qw, tp, z};
            v[2] = {u1, v1, c, l + qw, tp + qh, z};
            v[3] = {0, v1, c, l, tp + qh, z};
            tiles++;
            // Without tiling on an axis one position is drawn, and only if it lies before the far
            // edge of the area.
            if (!vtile) break;
        }
        if (!htile) break;
    }
    return 1;
}

int GR_Texture_DrawTiledTPE(TexturePageEntry* e, float ox, float oy, float x, float y, float sx, float sy,
                            bool htile, bool vtile, uint32_t colour, float alpha)
{
    if (!(sx >= 0.0001f) || !(sy >= 0.0001f)) return 0;
    CTexture* t = EntrySlot(e, true);
    if (!t) return 0;
    if (g_RenderSettings.version2 && g_TiledCameraNot2D && g_TiledCameraNot2D()) htile = vtile = false;
    if (!htile && !vtile) return GR_Texture_DrawExtTPE(e, ox, oy, x, y, sx, sy, 0, colour, alpha);
    // Copies are spaced by the frame size but drawn at the crop size and offset, so trimmed
    // margins remain as gaps. With frame 64, crop 40 and offset 10 at scale 1, copies cover 10 to
    // 50, 74 to 114 and so on.
    const float tw = e->Get(kTPE_FrameWidth) * sx, th = e->Get(kTPE_FrameHeight) * sy;
    if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th) || !std::isfinite(x) || !std::isfinite(y))
        return 1;
    const CullRect& cull = g_GraphicsFrame.viewCull;
    float spanX = tw, spanY = th;
    if (htile) {
        const float L = float(cull.left), R = float(cull.right);
        // Starts up to two steps before the left edge of the view, whatever the sign of the
        // remainder: with L = 0 and a step of 32, x = 70 becomes -26 and x = -10 becomes -42.
        x = L + std::fmod(x - L, tw) - tw;
        // The two extra steps make up for the early start. A view 100 wide with step 32 gives
        // trunc(131 / 32 + 2) = 6 columns, which from -42 reach 150.
        spanX = std::trunc((tw - 1 + R - L) / tw + 2) * tw;
    }
    if (vtile) {
        const float T = float(cull.top), B = float(cull.bottom);
        y = T + std::fmod(y - T, th) - th;
        spanY = std::trunc((th - 1 + B - T) / th + 2) * th;
    }
    // Steps below a pixel draw no more tiles than one-pixel steps over the view would.
    int64_t rows = int64_t(std::fmin(std::trunc(spanY / th), 1e9f));
    // The cap of 1e9 keeps the conversion to an integer in range, and rows * cols below still fits
    // in 64 bits.
    int64_t cols = int64_t(std::fmin(std::trunc(spanX / tw), 1e9f));
    if (htile) cols = std::min<int64_t>(cols, int64_t(cull.right) - cull.left + 3);
    if (vtile) rows = std::min<int64_t>(rows, int64_t(cull.bottom) - cull.top + 3);
    if (rows <= 0 || cols <= 0) return 1;
    const uint32_t c = WithAlpha(colour, AlphaTrunc(alpha));
    const float ex = e->Get(kTPE_X), ey = e->Get(kTPE_Y);
    const float u0 = ex * t->inverseWidth, v0 = ey * t->inverseHeight;
    const float u1 = (ex + e->Get(kTPE_Width)) * t->inverseWidth, v1 = (ey + e->Get(kTPE_Height)) * t->inverseHeight;
    const float cw = e->Get(kTPE_CropWidth) * sx, ch = e->Get(kTPE_CropHeight) * sy;
    const float xo = e->Get(kTPE_XOffset) * sx, yo = e->Get(kTPE_YOffset) * sy;
    // Vertex order bottom-left, top-left, top-right, top-right, bottom-right, bottom-left with
    // ids 0, 1, 2, 2, 3, 0.
    const uint32_t cBL = WithId(c, 0), cTL = WithId(c, 1), cTR = WithId(c, 2), cBR = WithId(c, 3);
    const int64_t total = std::min<int64_t>(rows * cols, kMaxTiles);
    int64_t done = 0;
    while (done < total) {
        // Rounded down to whole quads, so a request never exceeds kBatchMaxVertices and no tile is
        // split between two requests.
        const int64_t capacity = kBatchMaxVertices / 6;
        const int64_t n = std::min<int64_t>(capacity, total - done);
        auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kTriangleList, t->texture, kFormatTextured, int(n * 6)));
        if (!v) return 1;
        for (int64_t k = 0; k < n; k++, done++) {
            // The running count gives row and column, so a new request carries on where the last
            // one stopped: with 6 columns, tile 8 is row 1, column 2.
            const int64_t i = done / cols, j = done % cols;
            const float l = x + float(j) * tw + xo, tp = y + float(i) * th + yo, r = l + cw, b = tp + ch;
            const float z = g_D3D.depth2D;
            v[0] = {u0, v1, cBL, l, b, z};
            v[1] = {u0, v0, cTL, l, tp, z};
            v[2] = {u1, v0, cTR, r, tp, z};
            v[3] = {u1, v0, cTR, r, tp, z};
            v[4] = {u1, v1, cBR, r, b, z};
            v[5] = {u0, v1, cBL, l, b, z};
            v += 6;
        }
    }
    return 1;
}

int GR_Texture_DrawQuad(PlatformTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4)
{
    const Corner p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    const uint32_t c[4] = {c1, c2, c3, c4};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    // Colours pass through with their own alpha and without corner ids, whatever g_CornerIdFlag
    // says.
    Emit(texture, p, u0, v0, u1, v1, c, false, kOrder);
    return 1;
}
