// What sprite fonts need of the sprite table: whether a sprite exists, its frames' sizes and
// bounds, and drawing one frame. The sprite layer fills the link; until it does, no sprite
// exists and sprite fonts stay empty.
#pragma once

#include <cstdint>

struct FontSpriteLink {
    bool (*exists)(int sprite);
    // Frame count and size; false when the sprite does not exist.
    bool (*size)(int sprite, int* frames, int* width, int* height);
    // Left and right of a frame's image within the sprite's width (its drawn columns).
    void (*frameBounds)(int sprite, int frame, int* left, int* right);
    void (*draw)(int sprite, int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha);
    // Four corner colours (top-left, top-right, bottom-right, bottom-left); angle in degrees.
    void (*drawGeneral)(int sprite, int frame, float x, float y, float xscale, float yscale, float angle,
                        const uint32_t colours[4], float alpha);
};
extern FontSpriteLink g_FontSpriteLink;

inline bool FontSprite_Exists(int sprite) { return g_FontSpriteLink.exists && g_FontSpriteLink.exists(sprite); }
inline void FontSprite_Draw(int sprite, int frame, float x, float y, float sx, float sy, float angle, uint32_t colour,
                            float alpha)
{
    if (g_FontSpriteLink.draw) g_FontSpriteLink.draw(sprite, frame, x, y, sx, sy, angle, colour, alpha);
}
inline void FontSprite_DrawGeneral(int sprite, int frame, float x, float y, float sx, float sy, float angle,
                                   const uint32_t colours[4], float alpha)
{
    if (g_FontSpriteLink.drawGeneral) g_FontSpriteLink.drawGeneral(sprite, frame, x, y, sx, sy, angle, colours, alpha);
}
