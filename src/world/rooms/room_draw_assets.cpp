// The sprite and background drawing that room drawing calls through its link.
#include "world/rooms/room_draw_assets.h"

#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "world/rooms/room_draw_link.h"
#include "world/rooms/room_table.h"

namespace {

// Turns sprite and background indices into their assets and forwards each draw call to them; an
// index whose lookup gives null draws nothing. RoomDrawAssets_Install puts these functions into
// g_RoomDrawLink, through which Room_DrawInstance and the tile drawing reach them, so it has to
// run before a room can show its sprites or tiles.
void DrawSimple(int32_t sprite, int32_t frame, float x, float y)
{
    if (CSprite* s = Sprite_Data(sprite))
        s->SpriteDrawSimple(frame, x, y);
}

void Draw(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t blend,
          float alpha)
{
    if (CSprite* s = Sprite_Data(sprite))
        s->SpriteDraw(frame, x, y, xscale, yscale, angle, blend, alpha);
}

void DrawBackgroundTiled(int32_t background, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                         float left, float top, float width, float height, uint32_t blend, float alpha)
{
    if (const CBackground* b = Background_Data(background))
        b->DrawTiled(x, y, xscale, yscale, tileH, tileV, left, top, width, height, blend, alpha);
}

void DrawBackgroundPart(int32_t background, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, uint32_t blend, float alpha)
{
    if (const CBackground* b = Background_Data(background))
        b->DrawPart(left, top, width, height, x, y, xscale, yscale, blend, alpha);
}

}  // namespace

void RoomDrawAssets_Install()
{
    // Filled entry by entry through a reference, so the particle entries, which belong to another
    // part, keep what they hold.
    RoomDrawLink& l = g_RoomDrawLink;
    l.spriteExists = Sprite_Exists;
    l.drawSpriteSimple = DrawSimple;
    l.drawSprite = Draw;
    l.drawBackgroundTiled = DrawBackgroundTiled;
    l.drawBackgroundPart = DrawBackgroundPart;
    // Kept outside the link struct, yet needed with it: tile drawing skips every tile while this
    // pointer is null.
    g_RoomBackgroundExists = Background_Exists;
}
