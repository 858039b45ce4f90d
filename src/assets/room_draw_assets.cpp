// The sprite and background drawing that room drawing calls through its link.
#include "assets/room_draw_assets.h"

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "world/room_draw_link.h"

namespace {

// Fills the global link of room drawing with three functions, so that it reaches sprites by number
// through pointers. The two drawing adapters look the sprite up on each call and draw nothing when
// Sprite_Data gives null.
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

}  // namespace

void RoomDrawAssets_Install()
{
    RoomDrawLink& l = g_RoomDrawLink;
    l.spriteExists = Sprite_Exists;
    l.drawSpriteSimple = DrawSimple;
    l.drawSprite = Draw;
}
