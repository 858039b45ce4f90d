// A background: one image resource. Game-file backgrounds draw a rectangle of a texture page
// used in place; backgrounds made or changed at run time keep one bitmap, one texture and an
// owned page entry describing that texture. Version-2 game files add a tile set, which the
// tile map layers read.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitmap32;
class IBitmap;
struct TexturePageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t texture = -1;                  // texture slot of a run-time image, -1 = none
    CBitmap32* bitmap = nullptr;           // run-time image, owned
    TexturePageEntry* entry = nullptr;     // in the game file, or owned
    bool ownsEntry = false;
    // Tile set (version-2 game files).
    int32_t tileWidth = 0, tileHeight = 0, tileBorderX = 0, tileBorderY = 0;
    int32_t tileColumns = 0, framesPerTile = 0, tileCount = 0;
    int64_t frameTime = 0;                 // microseconds per tile animation frame
    const uint8_t* tileFrames = nullptr;   // tileCount x framesPerTile int32 words, in the file

    // Bitmap, entry, texture, size, flags and tile set back to empty.
    void Empty();

    // The file (save area, then bundle) decoded into the image; false when it cannot be read
    // or its data do not decode (the background is then left empty). The builders below
    // answer false too when memory is refused on the way (said with the built-in's "out of
    // memory" line): the background is then emptied, never left half-made.
    bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool direct);
    // Decodes PNG, JPEG or GIF data; false (with the message naming `name`, the background
    // emptied) when they do not.
    bool LoadFromData(const char* name, const uint8_t* data, size_t size, bool transparent, bool smooth,
                      bool preload, bool direct);
    // Decoded pixels as the image.
    bool LoadFromPixels(const uint32_t* pixels, int width, int height, bool transparent, bool smooth, bool preload,
                        bool direct);
    // The bitmap as the image (none: an empty background, true).
    bool CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload, bool direct);
    bool CreateColour(int width, int height, uint32_t colour, bool preload);
    bool CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind, bool preload);
    void SetAlphaFromBackground(const CBackground* other);
    bool CopyFrom(const CBackground* other);
    // A game-file image read back from its page into a bitmap of its own; false when there is
    // already a bitmap, no entry, or the page cannot be read (or memory is refused, said).
    bool CreateBitmapFromTexture();

    // The texture of a run-time image; false when a bitmap with pixels gets none (refused, said).
    bool CreateTexture();
    // The owned entry of a run-time image (a game-file entry stays); false when refused (said).
    bool BuildFrameEntry();
    void FreeTexture();

    // The page entry as a texture value when there is one, else the texture slot.
    int64_t GetTexture() const;
    // The texture slot the image draws from (its page for a page entry), -1 for none.
    int32_t TextureSlot() const;

    void Draw(float x, float y) const;
    void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const;
    void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
    void DrawTiled(float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

private:
    void FreeEntry();
    // The texture and entry of a bitmap that was made; false, the background emptied, when it
    // was not (made false) or they are refused.
    bool Finish(bool made);
};
