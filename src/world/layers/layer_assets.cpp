// The sprite and background facts and drawing that layer elements use: frame counts for
// animation, tile sets for tilemaps, and sprite frames drawn whole, tiled or in part.
#include "world/layers/layer_assets.h"

#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "render/draw/texture_slots.h"
#include "world/collision/bbox_sprite.h"
#include "world/layers/layer_links.h"

namespace {

// Answers -1 for a missing sprite, which keeps it apart from a real frame count. A skeleton sprite
// counts as 1 frame whatever its frameCount holds.
int32_t SpriteFrames(int32_t index)
{
    const CSprite* s = Sprite_Data(index);
    if (s == nullptr)
        return -1;
    return s->kind == kSpriteSkeleton ? 1 : s->frameCount;
}

// On false the two sizes are left unwritten. DrawBackground takes false as "no sprite to show" and
// fills the target with the background's colour instead.
bool SpriteSize(int32_t index, int32_t* width, int32_t* height)
{
    const CSprite* s = Sprite_Data(index);
    if (s == nullptr)
        return false;
    *width = s->width;
    *height = s->height;
    return true;
}

void DrawSprite(int32_t index, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t blend, float alpha)
{
    if (CSprite* s = Sprite_Data(index))
        s->SpriteDraw(frame, x, y, xscale, yscale, angle, blend, alpha);
}

// Tiled from the layer's offset with the sprite's origin taken as (0, 0) meanwhile.
void DrawSpriteTiled(int32_t index, int32_t frame, float x, float y, float xscale, float yscale, bool htiled,
                     bool vtiled, float left, float top, float width, float height, uint32_t blend, float alpha)
{
    CSprite* s = Sprite_Data(index);
    if (s == nullptr)
        return;
    const int32_t ox = s->xOrigin, oy = s->yOrigin;
    // The origin is a field of the shared sprite, not an argument of the draw, so it is saved,
    // zeroed for this one call and put back. Without the restore, later draws of the same sprite
    // would be shifted.
    s->xOrigin = s->yOrigin = 0;
    s->DrawTiled(frame, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, blend, alpha);
    s->xOrigin = ox;
    s->yOrigin = oy;
}

void DrawSpritePart(int32_t index, int32_t frame, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                    float y, float xscale, float yscale, uint32_t blend, float alpha)
{
    if (CSprite* s = Sprite_Data(index))
        s->DrawPart(frame, float(left), float(top), float(width), float(height), x, y, xscale, yscale, blend, alpha);
}

// The values are filled in by position, so their order here has to follow the order of the fields
// in TileSetInfo.
bool TileSet(int32_t index, TileSetInfo* out)
{
    const CBackground* b = Background_Data(index);
    if (b == nullptr)
        return false;
    *out = TileSetInfo{b->tileWidth, b->tileHeight, b->tileBorderX, b->tileBorderY, b->tileColumns,
                       b->framesPerTile, b->tileCount, b->frameTime, b->tileFrames};
    return true;
}

// Gives a texture entry or a texture slot, not both: with an entry the slot is -1, without one the
// entry is null and the slot is the background's texture.
bool TileSetImage(int32_t index, const void** entry, int32_t* slot, int32_t* width, int32_t* height)
{
    const CBackground* b = Background_Data(index);
    if (b == nullptr)
        return false;
    *entry = b->entry;
    *slot = b->entry != nullptr ? -1 : b->texture;
    *width = b->width;
    *height = b->height;
    return true;
}

}  // namespace

// The element drawing tests these pointers before it calls them: while they are null, a visible
// background becomes a plain colour fill, and sprite and tile elements draw nothing.
void LayerAssets_Install()
{
    LayerAssetLink& l = g_LayerAssets;
    l.spriteFrames = SpriteFrames;
    l.tileSet = TileSet;
    l.spriteSize = SpriteSize;
    l.drawSprite = DrawSprite;
    l.drawSpriteTiled = DrawSpriteTiled;
    l.drawSpritePart = DrawSpritePart;
    l.tileSetImage = TileSetImage;
}
