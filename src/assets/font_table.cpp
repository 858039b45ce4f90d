// The font table, the FONT chunk reader and the run-time font operations.
#include "assets/font_table.h"

#include "assets/font.h"
#include "assets/font_sprite_link.h"
#include "assets/freetype_library.h"
#include "core/text/utf8.h"
#include "render/draw/texture_page_entry.h"
#include "assets/game_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Keeps the fonts in a vector of slots whose indices are the font numbers callers use. Font_Load
// checks the records before it replaces the table, so a refused chunk leaves the old fonts in
// place; Font_Add and the sprite variants append behind them. The table owns its fonts: Put,
// Font_Delete and FreeAll delete them, which ends the life of pointers got from Font_Data.
// Textures are a separate step, made by Font_InitTextures after loading and released by
// Font_Shutdown before the fonts go.
FontSpriteLink g_FontSpriteLink;

namespace {

// A null font marks an empty slot. The named flag is separate because an empty name read from the
// file still counts as a name.
struct FontSlot {
    CFontBW* font = nullptr;
    std::string name;
    bool named = false;
};

std::vector<FontSlot> s_slots;
// Points into the chunk's own bytes rather than a copy, so it is good only while they stay in
// memory.
const uint8_t* s_codeTable;   // 256 little-endian codes: the FONT chunk's last 512 bytes
bool s_smoothNew = true;
int s_pageSize = 1024;

// The fixed part of a record; its list of 4-byte glyph offsets follows directly.
constexpr uint32_t kRecordSize = 44;
constexpr uint32_t kCodeTableSize = 512;

void FreeAll()
{
    for (FontSlot& s : s_slots) delete s.font;
    s_slots.clear();
    s_slots.shrink_to_fit();
    // Without a code table SpriteCharacters falls back to plain positions until the next load.
    s_codeTable = nullptr;
}

// Every part of font record `i` at file offset `at` lies where it must.
bool CheckRecord(uint32_t i, uint32_t at)
{
    // This comes first because the reads below, up to offset 40, rely on all 44 bytes being there.
    if (!GameFile_Has(at, kRecordSize)) return GameFile_Fail("font %u: its record does not lie inside the file", i);
    const uint8_t* r = g_GameData.base + at;
    const uint32_t glyphs = ReadU32(r + 40);
    // The product is taken in 64 bits: in 32 bits a count of 0x40000001 would wrap to 4 bytes and
    // pass.
    if (!GameFile_Has(uint64_t(at) + kRecordSize, uint64_t(glyphs) * 4))
        return GameFile_Fail("font %u: its %u glyphs do not lie inside the file", i, glyphs);
    const char* text = nullptr;
    if (!GameFile_RequireText(ReadU32(r), &text, "a font's name")) return false;
    if (!GameFile_Text(ReadU32(r + 4), &text))
        return GameFile_Fail("font %u: its face name does not lie inside the file", i);
    const uint32_t entry = ReadU32(r + 28);
    // Offset 0 means the font has no glyph sheet, which is accepted.
    if (entry != 0) {
        const GameChunk* tpag = GameFile_FindChunk("TPAG");
        if (!tpag || !GameChunk_Has(*tpag, entry, kTexturePageEntrySize))
            return GameFile_Fail("font %u: its glyph sheet does not lie inside the TPAG chunk", i);
    }
    for (uint32_t g = 0; g < glyphs; ++g) {
        const uint32_t glyph = ReadU32(r + kRecordSize + 4 * g);
        if (glyph == 0) continue;
        if (!GameFile_Has(glyph, sizeof(FontGlyph)))
            return GameFile_Fail("font %u: glyph %u does not lie inside the file", i, g);
        // Byte 14 is kerningCount. Zero or a negative count claims no pairs; otherwise each takes
        // 4 bytes after the glyph.
        const int16_t kerning = int16_t(ReadU16(g_GameData.base + glyph + 14));
        if (kerning > 0 && !GameFile_Has(uint64_t(glyph) + sizeof(FontGlyph), uint64_t(kerning) * 4))
            return GameFile_Fail("font %u: glyph %u's kerning pairs do not lie inside the file", i, g);
    }
    return true;
}

// A new slot after the last one, named after its index.
int Append(CFontBW* font)
{
    FontSlot slot;
    slot.font = font;
    char name[256];
    // The size before the push is the index the font is about to get: with 3 slots filled, the new
    // one is __newfont3 at index 3.
    std::snprintf(name, sizeof name, "__newfont%d", int(s_slots.size()));
    slot.name = name;
    slot.named = true;
    if (s_slots.size() == s_slots.capacity()) s_slots.reserve(s_slots.size() + 5);
    s_slots.push_back(std::move(slot));
    return int(s_slots.size()) - 1;
}

bool Valid(int index) { return index >= 0 && size_t(index) < s_slots.size(); }

// The slot takes the new font; its name stays.
bool Put(int index, CFontBW* font)
{
    // The font is taken over either way: stored in the slot, or deleted here when the index is out
    // of range. An empty slot is accepted, since deleting null does nothing.
    if (!Valid(index)) {
        delete font;
        return false;
    }
    delete s_slots[size_t(index)].font;
    s_slots[size_t(index)].font = font;
    return true;
}

int FrameCount(int sprite)
{
    int frames = 0, w = 0, h = 0;
    if (!FontSprite_Exists(sprite) || !g_FontSpriteLink.size || !g_FontSpriteLink.size(sprite, &frames, &w, &h))
        return 0;
    // A negative count would become a huge size in SpriteCharacters, so it is turned into 0.
    return frames > 0 ? frames : 0;
}

// F characters: entry first + i of the code table, or the position itself where the table has
// no such entry (no FONT chunk, or a position outside 0..255); with `fromTable` false always
// the position.
std::string SpriteCharacters(int sprite, int first, bool fromTable)
{
    const int frames = FrameCount(sprite);
    std::string out(size_t(frames) * 3 + 1, '\0');
    char* p = out.data();
    for (int i = 0; i < frames; ++i) {
        const int at = first + i;
        unsigned code = unsigned(at);
        // Two bytes per entry: first 32 and frame 1 read entry 33, at bytes 66 and 67.
        if (fromTable && s_codeTable && at >= 0 && at < 256) code = ReadU16(s_codeTable + 2 * at);
        UTF8_PutChar(&p, code);
    }
    out.resize(size_t(p - out.data()));
    return out;
}

CFontBW* SpriteFont(int sprite, const char* characters, bool proportional, int separation)
{
    auto* f = new CFontBW;
    f->InitFromSprite(sprite, characters, proportional, separation);
    return f;
}

CFontBW* TrueTypeFont(const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    auto* f = new CFontBW;
    f->InitTrueType(fileName, size, bold, italic, first, last);
    return f;
}

} // namespace

void Font_Init()
{
    FreeType_Library();
    FreeAll();
}

bool Font_Load(const GameChunk& c)
{
    if (c.length < 4) return GameFile_Fail("the FONT chunk is too short for its slot count");
    const uint32_t count = ReadU32(c.payload);
    // The chunk holds a 4-byte count, a 4-byte offset per font and the code table, so 2 fonts need
    // at least 4 + 8 + 512 = 524 bytes.
    if (uint64_t(4) + uint64_t(count) * 4 + kCodeTableSize > c.length)
        return GameFile_Fail("the FONT chunk lists %u fonts but is too short for them and its code table", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        if (at != 0 && !CheckRecord(i, at)) return false;
    }
    FreeAll();
    s_slots.resize(count);
    // Counted back from the chunk's end, because the table need not start right after the offsets.
    s_codeTable = c.payload + c.length - kCodeTableSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        // A zero offset leaves its slot empty instead of closing the gap, so later fonts keep the
        // index the file gives them.
        if (at == 0) continue;
        const uint8_t* record = g_GameData.base + at;
        auto* f = new CFontBW;
        f->LoadFromRecord(record);
        const char* name = nullptr;
        GameFile_Text(ReadU32(record), &name);
        s_slots[i].font = f;
        s_slots[i].name = name ? name : "";
        s_slots[i].named = true;
    }
    return true;
}

void Font_InitTextures()
{
    for (FontSlot& s : s_slots)
        if (s.font) s.font->CreateTexture();
}

void Font_Shutdown()
{
    for (FontSlot& s : s_slots)
        if (s.font) s.font->FreeTexture();
    FreeAll();
}

int Font_Number() { return int(s_slots.size()); }

bool Font_Exists(int index) { return Valid(index) && s_slots[size_t(index)].font != nullptr; }

const char* Font_Name(int index)
{
    if (!Font_Exists(index)) return "<undefined>";
    const FontSlot& s = s_slots[size_t(index)];
    return s.named ? s.name.c_str() : "";
}

int Font_Find(const char* name)
{
    if (!name) return -1;
    // The lowest index wins among equal names. Unnamed slots are passed over, so searching for ""
    // does not find a refilled slot that lost its name.
    for (size_t i = 0; i < s_slots.size(); ++i)
        if (s_slots[i].font && s_slots[i].named && s_slots[i].name == name) return int(i);
    return -1;
}

CFontBW* Font_Data(int index) { return Font_Exists(index) ? s_slots[size_t(index)].font : nullptr; }

int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    // A file that cannot be used still takes a slot and returns its index; the font there simply
    // has no glyphs.
    return Append(TrueTypeFont(fileName, size, bold, italic, first, last));
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation)
{
    const std::string chars = SpriteCharacters(sprite, first, true);
    return Append(SpriteFont(sprite, chars.c_str(), proportional, separation));
}

int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation)
{
    return Append(SpriteFont(sprite, characters, proportional, separation));
}

bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    // Tested before the font is made, so a bad index costs no file read. A deleted font's slot
    // passes and can be refilled.
    if (!Valid(index)) return false;
    return Put(index, TrueTypeFont(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation)
{
    if (!Valid(index)) return false;
    // Unlike Font_AddSprite, this ignores the code table and counts up from first: 65 with three
    // frames gives A, B and C.
    const std::string chars = SpriteCharacters(sprite, first, false);
    return Put(index, SpriteFont(sprite, chars.c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation)
{
    if (!Valid(index)) return false;
    return Put(index, SpriteFont(sprite, characters, proportional, separation));
}

bool Font_Delete(int index)
{
    if (!Font_Exists(index)) return false;
    FontSlot& s = s_slots[size_t(index)];
    delete s.font;
    // Null must be stored, because Put and FreeAll delete whatever the slot points to and would
    // free the font twice.
    s.font = nullptr;
    s.name.clear();
    s.named = false;
    return true;
}

// InitTrueType reads this while making a font and stores 3 or 0 in antiAlias, so it is set before
// Font_Add or Font_Replace.
void Font_SetSmoothNew(bool on) { s_smoothNew = on; }
bool Font_GetSmoothNew() { return s_smoothNew; }
// LoadTrueType passes this to GlyphCache_PageSide when it sizes a font's cache page.
void Font_SetPageSize(int size) { s_pageSize = size; }
int Font_GetPageSize() { return s_pageSize; }
