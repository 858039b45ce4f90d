// What room drawing needs of the parts that draw single things: sprites, backgrounds, the
// automatically drawn particle systems. Each part installs its entries when it starts; a null
// entry draws nothing (no sprite, no background, no particle system).
#pragma once

#include <cstdint>

class CRoom;

struct RoomDrawLink {
    // ---- sprites ----
    bool (*spriteExists)(int32_t sprite);
    // Frame at (x, y), unscaled, unturned, white, opaque.
    void (*drawSpriteSimple)(int32_t sprite, int32_t frame, float x, float y);
    void (*drawSprite)(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t blend, float alpha);

    // ---- backgrounds (whether one exists: g_RoomBackgroundExists) ----
    // Tiled from (x, y) over the area (left, top, width, height) of the room.
    void (*drawBackgroundTiled)(int32_t background, float x, float y, float xscale, float yscale, bool tileH,
                                bool tileV, float left, float top, float width, float height, uint32_t blend,
                                float alpha);
    // The part (left, top, width, height) of the image at (x, y).
    void (*drawBackgroundPart)(int32_t background, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, uint32_t blend, float alpha);

    // ---- particle systems drawn automatically, by depth ----
    // The largest depth among them; -1e9 when there is none.
    float (*particleMaxDepth)();
    // The largest depth below the given one; -1e9 when there is none.
    float (*particleDepthBelow)(float depth);
    // Draws every such system within 0.01 of the depth.
    void (*particleDrawAtDepth)(float depth);

};
extern RoomDrawLink g_RoomDrawLink;
