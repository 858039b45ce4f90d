// What layers need of the parts built above the game world: sprite and background facts for
// element animation, the tilemap built-ins and drawing. Each part installs its entries
// when it starts; a null entry answers "no such sprite / tile set" or does nothing.
#pragma once

#include <cstdint>

// A background as a tile set.
struct TileSetInfo {
    int32_t tileWidth, tileHeight;
    int32_t borderX, borderY;
    int32_t columns;
    int32_t framesPerTile;
    int32_t tileCount;
    int64_t frameTime;            // microseconds per animation frame
    const uint8_t* frames;        // tileCount x framesPerTile little-endian image cells (null: none)
};

struct LayerAssetLink {
    // Frames of the sprite for animation wrapping: 1 for a skeleton sprite, the frame count
    // otherwise; -1 when no sprite has the index.
    int32_t (*spriteFrames)(int32_t sprite);
    // The background's tile-set fields; false when no background has the index.
    bool (*tileSet)(int32_t background, TileSetInfo* out);

    // ---- drawing (null: nothing drawn); colours are 0xBBGGRR ----
    bool (*spriteSize)(int32_t sprite, int32_t* width, int32_t* height);
    void (*drawSprite)(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t blend, float alpha);
    // The frame repeated over the area from (x, y) in the selected directions, the sprite's
    // origin taken as (0, 0).
    void (*drawSpriteTiled)(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, bool htiled,
                            bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                            uint32_t blend, float alpha);
    // The part (left, top, width, height) of the frame at (x, y).
    void (*drawSpritePart)(int32_t sprite, int32_t frame, int32_t left, int32_t top, int32_t width, int32_t height,
                           float x, float y, float xscale, float yscale, uint32_t blend, float alpha);
    // A tile set's image: its texture page entry (a TexturePageEntry, may be null) or its
    // texture slot (-1: none), and the image's size; false without a background.
    bool (*tileSetImage)(int32_t background, const void** entry, int32_t* textureSlot, int32_t* width,
                         int32_t* height);
};
extern LayerAssetLink g_LayerAssets;
