// The font object: clearing, the game file's font records, the built-in debug font, glyph
// lookup with its fallback glyph, measuring, and the font's own texture.
#include "assets/font.h"

#include "assets/glyph_cache.h"
#include "render/images/builtin_images.h"
#include "render/state/graphics_frame.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "assets/game_file.h"

#include <algorithm>
#include <cstring>

// Holds a font's settings and glyph list, and finds, measures and textures its characters.
// Game-file glyphs are used in place, while the debug font keeps its own in ownedGlyphs; in both
// cases the glyphs list points at them and must be in ascending character order, because Find
// halves it. With a glyph cache, GetGlyph renders a missing glyph on first use. Both fillers call
// Clear first, so nothing of an earlier font remains.
CFontBW::CFontBW()
    : size(12), bold(false), italic(false), charset(0), antiAlias(0), first(32), last(128), sprite(-1),
      sheetWidth(0), sheetHeight(0), height(0), texture(-1), pageEntry(nullptr), scaleX(1.0f), scaleY(1.0f),
      margin(0.0f), cache(nullptr)
{
}

CFontBW::~CFontBW()
{
    Clear();
}

void CFontBW::Clear()
{
    faceName.clear();
    scaleX = scaleY = 1.0f;
    size = 12;
    bold = italic = false;
    first = 32;
    last = 128;
    margin = 0.0f;
    sprite = -1;
    charset = 0;
    antiAlias = 0;
    pageEntry = nullptr;
    sheetWidth = sheetHeight = 0;
    if (cache) {
        GlyphCache_Free(cache);   // closes the face before its file bytes go
        delete cache;
        cache = nullptr;
    }
    fontFile.clear();
    fontFile.shrink_to_fit();
    // For the debug font these pointers lead into ownedGlyphs, so they are dropped before it.
    glyphs.clear();
    ownedGlyphs.clear();
    cells.clear();
    FreeTexture();
    alphaMap.clear();
    height = 0;
}

bool CFontBW::LoadFromRecord(const uint8_t* record)
{
    Clear();
    // Offsets are followed as they stand, so the record, its glyphs and its entry must already be
    // known to lie inside the game data.
    const uint32_t entry = ReadU32(record + 28);
    pageEntry = entry ? reinterpret_cast<TexturePageEntry*>(g_GameData.base + entry) : nullptr;
    size = ReadS32(record + 8);
    bold = ReadU32(record + 12) != 0;
    italic = ReadU32(record + 16) != 0;
    // One word holds three values: 0x03010020 gives first 32 (low 16 bits), charset 1 (next byte)
    // and antiAlias 2 (top byte less one). A zero in either upper byte keeps the 0 set by Clear.
    const uint32_t packed = ReadU32(record + 20);
    first = int32_t(packed & 0xFFFF);
    if ((packed >> 16 & 0xFF) != 0) charset = int32_t(packed >> 16 & 0xFF);
    if ((packed >> 24) != 0) antiAlias = int32_t(packed >> 24) - 1;
    last = ReadS32(record + 24);
    if (pageEntry) {
        sheetWidth = pageEntry->Get(kTPE_Width);
        sheetHeight = pageEntry->Get(kTPE_Height);
    }
    float sx, sy;
    // Copied bytewise, since the record's bytes are not float objects and need not be aligned.
    std::memcpy(&sx, record + 32, 4);
    std::memcpy(&sy, record + 36, 4);
    scaleX = sx;
    scaleY = sy;
    const uint32_t count = ReadU32(record + 40);
    glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(record + 44 + 4 * i);
        if (at == 0) continue;   // an empty entry leaves the table
        auto* g = reinterpret_cast<FontGlyph*>(g_GameData.base + at);
        glyphs.push_back(g);
        // The font's height is that of its tallest glyph.
        height = std::max<int32_t>(height, g->height);
    }
    const char* face = nullptr;
    // An unreadable name does not fail the load; faceName stays empty, and CreateTexture then
    // makes nothing.
    if (GameFile_Text(ReadU32(record + 4), &face) && face) faceName = face;
    return true;
}

void CFontBW::InitDebugFont(TexturePageEntry* entry)
{
    Clear();
    faceName = "debug";
    size = 10;
    antiAlias = 3;
    first = 32;
    last = 32 + kOverlayGlyphCount - 1;
    margin = 0.5f;
    pageEntry = entry;
    ownedGlyphs.reserve(kOverlayGlyphCount);
    for (int i = 0; i < kOverlayGlyphCount; ++i) {
        const OverlayGlyph* o = BuiltinImages_OverlayGlyph(i);
        if (!o) break;
        ownedGlyphs.push_back(FontGlyph{o->code, o->x, o->y, o->width, o->height, o->shift, o->offset, 0});
        height = std::max<int32_t>(height, o->height);
    }
    // Pointers are taken only once ownedGlyphs is complete, because growth would move its
    // elements.
    for (FontGlyph& g : ownedGlyphs) glyphs.push_back(&g);
}

int CFontBW::Find(uint16_t code) const
{
    // With codes 32, 65 and 97, a search for 97 tries index 1, moves lo to 2 and finds it there.
    // An empty list starts with hi at -1 and gives -1.
    int lo = 0, hi = int(glyphs.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint16_t c = glyphs[size_t(mid)]->character;
        if (c == code) return mid;
        if (c < code) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

const FontGlyph* CFontBW::GetGlyph(uint16_t code)
{
    int i = Find(code);
    // An unknown character takes the fallback glyph; if the fallback itself was asked for, a
    // second search would be pointless.
    if (i < 0 && code != kFallbackGlyph) i = Find(kFallbackGlyph);
    if (i < 0) return nullptr;
    FontGlyph* g = glyphs[size_t(i)];
    if (cache && size_t(i) < cells.size()) {
        const uint32_t frame = GR_FrameNumber();
        // x and y both at -1 mark a glyph that has no place in the cache yet. cells runs parallel
        // to glyphs, and each use stamps the cell with the current frame; a null cell is passed
        // over.
        if (g->x == -1 && g->y == -1) cells[size_t(i)] = GlyphCache_RenderGlyph(cache, g, frame, antiAlias != 0);
        if (GlyphCacheCell* cell = cells[size_t(i)]) cell->lastUse = frame;
    }
    return g;
}

int CFontBW::GetCharShift(uint16_t code)
{
    const FontGlyph* g = GetGlyph(code);
    return g ? g->shift : 0;
}

int CFontBW::TextWidth(const uint16_t* text)
{
    if (!text) return 0;
    int width = 0;
    // Adds up shifts to the terminating zero: shifts of 8 and 7 give 15. Line breaks get no
    // special treatment, and since GetGlyph is used, measuring can also render glyphs into the
    // cache.
    for (; *text; ++text)
        if (const FontGlyph* g = GetGlyph(*text)) width += g->shift;
    return width;
}

void CFontBW::CreateTexture()
{
    FreeTexture();
    if (sprite >= 0 || faceName.empty() || alphaMap.empty()) return;
    // The alpha map needs one byte or more per sheet pixel. The product is taken in 64 bits
    // because 65536 x 65536 would wrap to 0 in 32.
    if (uint64_t(alphaMap.size()) < uint64_t(sheetWidth) * uint64_t(sheetHeight) || sheetWidth <= 0 || sheetHeight <= 0)
        return;
    texture = GR_Texture_CreateFromAlphaMap(sheetWidth, sheetHeight, alphaMap.data());
}

void CFontBW::FreeTexture()
{
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}
