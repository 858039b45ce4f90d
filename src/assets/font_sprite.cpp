// Sprite fonts: one glyph per sprite frame, named by a UTF-8 string of characters in frame
// order, with a space added (as wide as the widest glyph) when the string has none.
#include "assets/font.h"

#include "assets/font_sprite_link.h"
#include "core/text/utf8.h"

#include <algorithm>

// Builds a glyph table from a sprite: the string is decoded to codes, each code is paired with the
// frame at its position, and the records are sorted for lookup. Clearing comes first, so a sprite
// that cannot be measured leaves a cleared font. The glyphs list points into ownedGlyphs, which
// must not be resized or reordered afterwards.
void CFontBW::InitFromSprite(int spriteIndex, const char* characters, bool proportional, int separation)
{
    Clear();
    int frames = 0, width = 0, spriteHeight = 0;
    if (!FontSprite_Exists(spriteIndex) || !g_FontSpriteLink.size ||
        !g_FontSpriteLink.size(spriteIndex, &frames, &width, &spriteHeight))
        return;
    sprite = spriteIndex;
    frames = std::max(frames, 0);

    std::vector<uint16_t> codes;
    bool hasSpace = false;
    for (const char* p = characters ? characters : ""; *p;) {
        const uint16_t code = Font_GlyphCode(UTF8_GetChar(&p));
        if (code == 0) break;
        hasSpace |= code == 32;
        codes.push_back(code);
    }
    // The shorter side decides: 5 characters over 3 frames make 3 glyphs.
    int count = std::min(frames, int(codes.size()));
    codes.resize(size_t(count));
    if (!hasSpace) {
        codes.push_back(32);
        ++count;
    }

    ownedGlyphs.resize(size_t(count));
    int widest = -999;
    for (int i = 0; i < count; ++i) {
        int left = 0, right = width;
        if (proportional && i < frames && g_FontSpriteLink.frameBounds)
            g_FontSpriteLink.frameBounds(spriteIndex, i, &left, &right);
        FontGlyph& g = ownedGlyphs[size_t(i)];
        // With separation 2 and bounds 3 to 11 the shift is 10 and the offset -3, which puts the
        // first drawn column on the pen.
        g = FontGlyph{codes[size_t(i)], 0, 0, int16_t(i), int16_t(spriteHeight), int16_t(separation + right - left),
                      int16_t(-left), 0};
        height = std::max(height, spriteHeight);
        if (g.character != 32) widest = std::max(widest, int(g.shift));
    }
    // This must precede the sort, as the added space is last only until then.
    if (!hasSpace) ownedGlyphs.back().shift = int16_t(widest);
    std::stable_sort(ownedGlyphs.begin(), ownedGlyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    for (FontGlyph& g : ownedGlyphs) glyphs.push_back(&g);
    first = count ? ownedGlyphs.front().character : 0;
    last = first + count;
}
