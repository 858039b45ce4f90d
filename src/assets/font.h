// One font of the game: a table of glyphs sorted by character code and the drawers of one line
// of 16-bit characters. A font's glyphs come from a glyph sheet on a texture page (the game
// file's fonts and the built-in debug font), from a TrueType file rendered on demand into a
// glyph cache, or from the frames of a sprite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TexturePageEntry;
struct GlyphCache;
struct GlyphCacheCell;

// The glyph record: also the game file's layout (little-endian, used in place at any
// alignment). Kerning pairs follow it in the file; nothing applies them.
struct __attribute__((packed)) FontGlyph {
    uint16_t character;
    int16_t x, y;            // on the glyph sheet (relative to the entry) or the cache page; -1 uncached
    int16_t width, height;   // sprite fonts: width holds the frame index
    int16_t shift;           // pen advance
    int16_t offset;          // image offset from the pen
    int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16);

// The stand-in for characters a font lacks.
constexpr uint16_t kFallbackGlyph = 0x25AF;

// The 16-bit code a character is looked up by: a code point above U+FFFF, which no glyph table
// can hold, is looked up as the stand-in, so it draws as any character the font lacks.
inline uint16_t Font_GlyphCode(uint32_t codePoint)
{
    return codePoint > 0xFFFF ? kFallbackGlyph : uint16_t(codePoint);
}

class CFontBW {
public:
    CFontBW();
    virtual ~CFontBW();
    CFontBW(const CFontBW&) = delete;
    CFontBW& operator=(const CFontBW&) = delete;

    // Fills a cleared font from a FONT record at `record` (checked by the reader).
    bool LoadFromRecord(const uint8_t* record);
    // The built-in debug font on the page entry it is given (which it keeps, not owns).
    void InitDebugFont(TexturePageEntry* entry);
    // A TrueType font from a file of the save area or the bundle (font_truetype.cpp).
    void InitTrueType(const char* fileName, int size, bool bold, bool italic, int first, int last);
    // A sprite font (font_sprite.cpp).
    void InitFromSprite(int sprite, const char* characters, bool proportional, int separation);

    const FontGlyph* GetGlyph(uint16_t code);
    int GetCharShift(uint16_t code);
    int TextWidth(const uint16_t* text);
    int TextHeight(const uint16_t*) const { return height; }

    // One line each (font_draw.cpp). Colours are 0x00BBGGRR, alpha 0..1, angles in degrees.
    void DrawText(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
    void DrawTextTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
    void DrawTextColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha);
    void DrawTextTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    const char* GetName() const { return faceName.c_str(); }
    int GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int GetFirst() const { return first; }
    int GetLast() const { return last; }

    void Clear();
    void CreateTexture();
    void FreeTexture();

    std::string faceName;
    int32_t size;
    bool bold, italic;
    int32_t charset;
    int32_t antiAlias;
    int32_t first, last;
    int32_t sprite;
    int32_t sheetWidth, sheetHeight;
    int32_t height;
    std::vector<uint8_t> alphaMap;
    int32_t texture;
    TexturePageEntry* pageEntry;
    std::vector<FontGlyph*> glyphs;       // ascending by character
    std::vector<FontGlyph> ownedGlyphs;   // the records of fonts not read from the game file
    float scaleX, scaleY;
    float margin;
    std::vector<uint8_t> fontFile;        // a TrueType file, alive while its face is open
    GlyphCache* cache;                    // TrueType fonts only
    std::vector<GlyphCacheCell*> cells;   // per glyph: the cell that last received it

private:
    int Find(uint16_t code) const;
    bool LoadTrueType();
};
