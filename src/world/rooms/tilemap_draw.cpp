// Tilemaps and single tiles as batched textured quads. Only the cells that reach into the
// culling rectangle are drawn; each cell's image is cut from its tile set's texture page entry
// (a trimmed entry clips the cell to the part the page holds). Nothing here divides by a tile
// size, column count or frame count of 0, or reads past the tile set's frame table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/threed/d3d_state.h"
#include "world/layers/layer_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "world/layers/layer_links.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

namespace {

// Where a tile set's images lie on its texture.
struct TileSetTexture {
    TileSetInfo info;
    PlatformTexture* texture;
    float invWidth, invHeight;    // of the texture
    float pageX, pageY;           // page position of the image's trimmed part
    float scaleX, scaleY;         // page pixels per image pixel
    float cropX, cropY, cropW, cropH;   // the image's part the page holds, in image pixels
};

bool LoadTileSet(int32_t tileset, TileSetTexture* out)
{
    if (g_LayerAssets.tileSet == nullptr || g_LayerAssets.tileSetImage == nullptr ||
        !g_LayerAssets.tileSet(tileset, &out->info))
        return false;
    const TileSetInfo& i = out->info;
    if (i.tileWidth <= 0 || i.tileHeight <= 0 || i.columns <= 0 || i.framesPerTile <= 0 || i.tileCount <= 0)
        return false;
    const void* entryPtr = nullptr;
    int32_t slot = -1, width = 0, height = 0;
    if (!g_LayerAssets.tileSetImage(tileset, &entryPtr, &slot, &width, &height))
        return false;
    const auto* entry = static_cast<const TexturePageEntry*>(entryPtr);
    if (entry != nullptr) {
        slot = entry->Texture();
        out->pageX = entry->Get(kTPE_X);
        out->pageY = entry->Get(kTPE_Y);
        out->cropX = entry->Get(kTPE_XOffset);
        out->cropY = entry->Get(kTPE_YOffset);
        out->cropW = entry->Get(kTPE_CropWidth);
        out->cropH = entry->Get(kTPE_CropHeight);
        out->scaleX = out->cropW > 0 ? float(entry->Get(kTPE_Width)) / out->cropW : 1.0f;
        out->scaleY = out->cropH > 0 ? float(entry->Get(kTPE_Height)) / out->cropH : 1.0f;
    } else {
        out->pageX = out->pageY = out->cropX = out->cropY = 0;
        out->cropW = float(width);
        out->cropH = float(height);
        out->scaleX = out->scaleY = 1.0f;
    }
    const CTexture* texture = slot >= 0 ? GR_Texture_Get(slot) : nullptr;
    if (texture == nullptr || texture->width == 0 || texture->height == 0)
        return false;
    out->texture = GR_Texture_GetPlatformTexture(slot);
    if (out->texture == nullptr)
        return false;
    out->invWidth = texture->inverseWidth;
    out->invHeight = texture->inverseHeight;
    return true;
}

// The image cell a masked tile word shows in frame f; 0 when nothing is drawn.
uint32_t ImageCell(const TileSetInfo& i, uint32_t word, int32_t f)
{
    const uint32_t index = word & kTileIndexMask;
    if (index == 0 || int64_t(index) >= int64_t(i.tileCount))
        return 0;
    if (i.frames == nullptr)
        return index;
    uint32_t cell;
    std::memcpy(&cell, i.frames + (int64_t(index) * i.framesPerTile + f) * 4, 4);
    return cell;
}

// Six vertices of one cell at (x, y): the image cell's part the page holds, oriented by the
// word's mirror, flip and rotate bits. False when the cell shows nothing.
bool EmitCell(TexturedVertex* v, const TileSetTexture& t, uint32_t cell, uint32_t word, float x, float y, float z)
{
    const TileSetInfo& i = t.info;
    const float tw = float(i.tileWidth), th = float(i.tileHeight);
    const uint32_t columns = uint32_t(i.columns);
    const float sx = float(cell % columns) * (tw + 2.0f * float(i.borderX)) + float(i.borderX);
    const float sy = float(cell / columns) * (th + 2.0f * float(i.borderY)) + float(i.borderY);
    // The cell's source rectangle clipped to the part of the image on the page.
    const float x0 = std::max(sx, t.cropX), y0 = std::max(sy, t.cropY);
    const float x1 = std::min(sx + tw, t.cropX + t.cropW), y1 = std::min(sy + th, t.cropY + t.cropH);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const float u0 = (t.pageX + (x0 - t.cropX) * t.scaleX) * t.invWidth;
    const float u1 = (t.pageX + (x1 - t.cropX) * t.scaleX) * t.invWidth;
    const float v0 = (t.pageY + (y0 - t.cropY) * t.scaleY) * t.invHeight;
    const float v1 = (t.pageY + (y1 - t.cropY) * t.scaleY) * t.invHeight;
    // Corners in the tile's own pixels (top-left, top-right, bottom-right, bottom-left).
    const float lx[4] = {x0 - sx, x1 - sx, x1 - sx, x0 - sx};
    const float ly[4] = {y0 - sy, y0 - sy, y1 - sy, y1 - sy};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    float px[4], py[4];
    for (int k = 0; k < 4; ++k) {
        float ix = (word & kTileMirror) ? tw - lx[k] : lx[k];
        float iy = (word & kTileFlip) ? th - ly[k] : ly[k];
        if (word & kTileRotate) {   // a quarter turn clockwise: the image's top edge on the right
            const float rx = tw - iy;
            iy = ix;
            ix = rx;
        }
        px[k] = x + ix;
        py[k] = y + iy;
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) {
        const int c = order[k];
        v[k] = TexturedVertex{us[c], vs[c], 0xFFFFFFFFu, px[c], py[c], z};
    }
    return true;
}

int32_t FrameOf(int32_t f, int32_t framesPerTile)
{
    if (framesPerTile <= 0)
        return 0;
    f %= framesPerTile;
    return f < 0 ? f + framesPerTile : f;
}

} // namespace

void LayerDraw_Tilemap(const CullRect& cull, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                       float depth)
{
    TileSetTexture t;
    if (map == nullptr || map->data == nullptr || !LoadTileSet(map->tileset, &t))
        return;
    float ox = x, oy = y, z = depth;
    if (layer != nullptr) {
        ox = layer->x + map->x;
        oy = layer->y + map->y;
        z = g_D3D.depth2D;
    }
    const int32_t tw = t.info.tileWidth, th = t.info.tileHeight;
    const int64_t ix = std::isfinite(ox) ? int64_t(ox) : 0, iy = std::isfinite(oy) ? int64_t(oy) : 0;
    const int64_t c0 = std::max<int64_t>(0, (int64_t(cull.left) - ix) / tw);
    const int64_t c1 = std::min<int64_t>(map->width, (int64_t(tw) + cull.right - ix) / tw);
    const int64_t r0 = std::max<int64_t>(0, (int64_t(cull.top) - iy) / th);
    const int64_t r1 = std::min<int64_t>(map->height, (int64_t(th) + cull.bottom - iy) / th);
    if (c1 <= c0 || r1 <= r0)
        return;
    const uint32_t mask = map->mask & g_Layers.globalTileMask;
    const int32_t f = FrameOf(Room_Truncate(map->frame), t.info.framesPerTile);
    const int64_t maxQuads = kBatchMaxVertices / 6;
    int64_t left = (c1 - c0) * (r1 - r0);
    TexturedVertex* block = nullptr;
    int64_t room = 0;
    for (int64_t r = r0; r < r1; ++r) {
        const uint32_t* row = map->data + r * int64_t(map->width);
        for (int64_t c = c0; c < c1; ++c, --left) {
            const uint32_t word = row[c] & mask;
            const uint32_t cell = ImageCell(t.info, word, f);
            if (cell == 0)
                continue;
            if (room == 0) {
                const int64_t n = std::min(maxQuads, left);
                block = static_cast<TexturedVertex*>(
                    Graphics_AllocVerts(kPrimTriangleList, t.texture, kFormatTextured, int(n * 6)));
                if (block == nullptr)
                    return;
                room = n;
            }
            if (EmitCell(block, t, cell, word, ox + float(c * tw), oy + float(r * th), z)) {
                block += 6;
                --room;
            }
        }
    }
    if (room > 0)
        Graphics_UnallocVerts(int(room * 6));
}

void LayerDraw_Tile(int32_t tileset, uint32_t word, int32_t frame, float x, float y, float depth)
{
    TileSetTexture t;
    if (!LoadTileSet(tileset, &t))
        return;
    word &= g_Layers.globalTileMask;
    const uint32_t cell = ImageCell(t.info, word, FrameOf(frame, t.info.framesPerTile));
    if (cell == 0)
        return;
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, t.texture, kFormatTextured, 6));
    if (v != nullptr && !EmitCell(v, t, cell, word, x, y, depth))
        Graphics_UnallocVerts(6);
}
