// TrueType fonts: the file is found in the save area or the bundle, opened from memory with
// FreeType, its Unicode map becomes the glyph table, and glyph images are rendered into the
// font's glyph cache when first drawn. A file that cannot be used leaves a font without glyphs.
#include "assets/font.h"

#include "assets/font_table.h"
#include "assets/freetype_library.h"
#include "assets/glyph_cache.h"
#include "core/memory/foreign_memory.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "vm/calls/builtin_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

enum class FontRead { kRead, kMissing, kRefused };

// The whole file from the save area, else the bundle: kMissing when neither has it (or it
// cannot be read), kRefused when the memory for its bytes cannot be had.
FontRead ReadFontFile(const char* name, std::vector<uint8_t>* out)
{
    uint8_t* data = nullptr;
    size_t size = 0;
    errno = 0;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    if (!data) return errno == ENOMEM ? FontRead::kRefused : FontRead::kMissing;
    FontRead read = FontRead::kRead;
    try {
        out->assign(data, data + size);
    } catch (const std::bad_alloc&) {
        read = FontRead::kRefused;
    }
    MEMORY_FREE(data);
    return read;
}

} // namespace

void CFontBW::InitTrueType(const char* fileName, int pointSize, bool isBold, bool isItalic, int firstChar, int lastChar)
{
    Clear();
    faceName = fileName ? fileName : "";
    size = pointSize;
    bold = isBold;
    italic = isItalic;
    first = std::max(firstChar, 0);
    last = std::min(lastChar, 255);
    charset = 0;
    antiAlias = Font_GetSmoothNew() ? 3 : 0;
    LoadTrueType();
}

bool CFontBW::LoadTrueType()
{
    const char* name = faceName.c_str();
    switch (ReadFontFile(name, &fontFile)) {
    case FontRead::kRead: break;
    case FontRead::kMissing: DebugConsole->Output("FreeType :: unable to find font file %s\n", name); return false;
    // The file is there: say what went wrong, as any built-in refused memory does.
    case FontRead::kRefused: Function_ReportRefusal(); return false;
    }
    FT_Library library = FreeType_Library();
    FT_Face face = nullptr;
    FT_Error e = library
                     ? CallForeign(FT_New_Memory_Face, library, fontFile.data(), FT_Long(fontFile.size()), 0, &face)
                     : FT_Err_Invalid_Library_Handle;
    if (e) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e), int(e), name);
        fontFile.clear();
        return false;
    }
    // From here the cache owns the face (closed with it when the font is cleared).
    cache = new GlyphCache{};
    cache->face = face;
    if ((e = CallForeign(FT_Set_Char_Size, face, 0, FT_F26Dot6(size) * 64, 96, 96)) != 0) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e), int(e));
        return false;
    }
    if ((e = CallForeign(FT_Select_Charmap, face, FT_ENCODING_UNICODE)) != 0) {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                             unsigned(e), int(e));
        return false;
    }
    size_t n = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) ++n;

    ownedGlyphs.reserve(n + 1);
    CallForeign(FT_Load_Glyph, face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT);
    ownedGlyphs.push_back(FontGlyph{32, 0, 0, 0, 0, int16_t(FT_Ceil(face->glyph->metrics.horiAdvance)), 0, 0});
    const long ascender = face->size->metrics.ascender;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && ownedGlyphs.size() < n + 1;
         c = FT_Get_Next_Char(face, c, &index)) {
        FontGlyph g{uint16_t(c), -1, -1, 0, 0, 0, 0, 0};
        if (CallForeign(FT_Load_Glyph, face, index, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g.width = int16_t(FT_Ceil(m.width));
            g.height = int16_t(FT_Ceil(m.height + ascender - m.horiBearingY));
            g.shift = int16_t(FT_Ceil(m.horiAdvance));
            g.offset = int16_t(FT_Ceil(m.horiBearingX));
        }
        ownedGlyphs.push_back(g);
    }
    // The system's space keeps entry 0 among equal codes: a lookup of 32 finds either.
    std::stable_sort(ownedGlyphs.begin(), ownedGlyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    for (FontGlyph& g : ownedGlyphs) glyphs.push_back(&g);
    height = FT_Ceil(face->size->metrics.height);

    const int count = int(glyphs.size());
    const int range = last - first >= 1 ? last - first : count;
    const int wanted = std::min(count, range + 1);
    const int advance = FT_Ceil(face->size->metrics.max_advance);
    const int side = GlyphCache_PageSide(Font_GetPageSize(), advance, height, wanted);
    if (side > kGlyphPageLimit) {
        DebugConsole->Output("FreeType :: glyphs of %s at size %d are too large for a glyph page\n", name, size);
        glyphs.clear();
        ownedGlyphs.clear();
        return false;
    }
    if (!GlyphCache_Init(cache, side, side, face, wanted)) {
        glyphs.clear();
        ownedGlyphs.clear();
        return false;
    }
    cells.assign(glyphs.size(), nullptr);
    texture = cache->slot;
    margin = 0.0f;
    return true;
}
