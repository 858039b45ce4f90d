// The glyph cache page: laying out the cells, rendering one glyph through FreeType into the
// least recently used cell, and uploading just that cell.
//
// A page side below one cell and its gaps (also 0 or less, which a script can set) is raised
// to the smallest power of two that holds one, so that every font gets at least one cell;
// every write to the page is clipped to it.
#include "assets/glyph_cache.h"

#include "assets/font.h"
#include "core/memory/foreign_memory.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace {

// Keeps equal cells of one texture page in a doubly linked list and rewrites the cell at the tail
// when a glyph needs an image. GlyphCache_Init settles the page size, makes the texture and links
// the cells; GlyphCache_RenderGlyph moves the tail to the head, takes it from its former glyph,
// draws into the page's pixel copy and uploads that rectangle. Cell and glyph refer to each other:
// the cell points at the glyph, whose x and y hold the cell's position, or -1 after eviction.
constexpr uint32_t kClear = 0x00FFFFFFu;
constexpr int kGap = 2;

// Colour is white at every alpha, kClear being White(0), so filtering across a glyph's edge blends
// in no dark fringe.
uint32_t White(uint32_t alpha) { return alpha << 24 | 0xFFFFFFu; }

// The smallest power of two holding one cell with the gaps around it.
int MinimumSide(int cellWidth, int cellHeight)
{
    // A 20 x 30 cell needs 30 + 4 + 2 = 36, which gives a side of 64.
    const int need = std::max(cellWidth, cellHeight) + 2 * kGap + kGap;
    int side = 1;
    while (side < need && side < (1 << 30)) side <<= 1;
    return side;
}

// The part of the rectangle inside the page's pixel copy.
bool Clip(const PlatformTexture* page, int& x, int& y, int& w, int& h)
{
    // The far edges are taken before x and y move, so a rectangle starting off the page is cut,
    // not shifted: x = -3, w = 10 becomes x = 0, w = 7.
    const int x1 = std::min(x + w, page->width), y1 = std::min(y + h, page->height);
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = x1 - x;
    h = y1 - y;
    return w > 0 && h > 0;
}

void Fill(PlatformTexture* page, int x, int y, int w, int h, uint32_t value)
{
    if (!page->pixels || !Clip(page, x, y, w, h)) return;
    for (int r = 0; r < h; ++r) std::fill_n(page->pixels + size_t(y + r) * size_t(page->width) + x, w, value);
}

void Upload(PlatformTexture* page, int x, int y, int w, int h)
{
    if (Clip(page, x, y, w, h)) UpdateTextureRect(page, x, y, w, h);
}

// The alpha of pixel j of a bitmap row, by pixel mode.
uint32_t Coverage(const FT_Bitmap& b, const uint8_t* row, unsigned j)
{
    switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[j >> 3] >> (7 - (j & 7)) & 1) ? 255u : 0u;
    // The leftmost pixel sits in the highest bits. The factors 85 here and 17 below stretch 0..3
    // and 0..15 to 0..255.
    case FT_PIXEL_MODE_GRAY2: return uint32_t(row[j >> 2] >> (6 - 2 * (j & 3)) & 3) * 85u;
    case FT_PIXEL_MODE_GRAY4: return uint32_t(row[j >> 1] >> (4 - 4 * (j & 1)) & 15) * 17u;
    default: return row[j];
    }
}

void Blit(GlyphCache* cache, const GlyphCacheCell* cell, const FT_Bitmap& b, int top)
{
    PlatformTexture* page = cache->page;
    if (!page->pixels) return;
    for (unsigned r = 0; r < b.rows; ++r) {
        const int py = cell->y + top + int(r);
        if (py < 0 || py >= page->height) continue;
        const uint8_t* row = b.buffer + ptrdiff_t(r) * b.pitch;
        uint32_t* out = page->pixels + size_t(py) * size_t(page->width);
        for (unsigned j = 0; j < b.width; ++j) {
            const int px = cell->x + int(j);
            if (px >= 0 && px < page->width) out[px] = White(Coverage(b, row, j));
        }
    }
}

} // namespace

int GlyphCache_PageSide(int configured, int cellWidth, int cellHeight, int wanted)
{
    int64_t p = configured;
    // With 28 x 28 cells and 64 wanted, 1024 gives 1024 * 1024 / (32 * 32) = 1024 cells, above
    // 256, so it halves; 512 gives exactly 256 and stays.
    const int64_t cw = cellWidth + 4, ch = cellHeight + 4;
    while (p > 0 && p * p / (cw * ch) > int64_t(4) * wanted) p /= 2;
    const int minimum = MinimumSide(cellWidth, cellHeight);
    return p < minimum ? minimum : int(p);
}

bool GlyphCache_Init(GlyphCache* cache, int width, int height, FT_FaceRec_* face, int wanted)
{
    *cache = GlyphCache{};
    cache->slot = -1;
    cache->gapX = cache->gapY = kGap;
    // Stored before the first failing return, so GlyphCache_Free can release the face even when
    // this answers false. The face needs its size set already, as the cell is measured from it.
    cache->face = face;
    cache->cellWidth = std::max(FT_Ceil(face->size->metrics.max_advance), 1);
    cache->cellHeight = std::max(FT_Ceil(face->size->metrics.height), 1);
    cache->ascender = FT_Ceil(face->size->metrics.ascender);
    const int minimum = MinimumSide(cache->cellWidth, cache->cellHeight);
    width = std::max(width, minimum);
    height = std::max(height, minimum);
    if (width > kGlyphPageLimit || height > kGlyphPageLimit) return false;
    cache->pageWidth = width;
    cache->pageHeight = height;
    // The 4 is one gap at each edge: a 128-pixel width with 28-pixel cells gives 124 / 30 = 4
    // across. The floor of 1 below covers a `wanted` of 0 or less, since head and tail need a
    // cell.
    const int across = (width - 4) / (cache->cellWidth + kGap), down = (height - 4) / (cache->cellHeight + kGap);
    cache->cellCount = std::max(1, std::min(wanted, across * down));

    cache->slot = GR_Texture_Create(width, height, false, 0, 4);
    cache->page = GR_Texture_GetPlatformTexture(cache->slot);
    if (!cache->page) {
        if (cache->slot >= 0) GR_Texture_Free(cache->slot);
        cache->slot = -1;
        return false;
    }
    Fill(cache->page, 0, 0, cache->page->width, cache->page->height, kClear);

    cache->cellBlock = new GlyphCacheCell[size_t(cache->cellCount)]();
    int x = kGap, y = kGap;
    for (int i = 0; i < cache->cellCount; ++i) {
        GlyphCacheCell& c = cache->cellBlock[i];
        c.x = x;
        c.y = y;
        c.lastUse = ~0u;
        c.previous = i > 0 ? &cache->cellBlock[i - 1] : nullptr;
        c.next = i + 1 < cache->cellCount ? &cache->cellBlock[i + 1] : nullptr;
        x += cache->cellWidth + kGap;
        if (width - cache->cellWidth < x) {
            x = kGap;
            y += cache->cellHeight + kGap;
        }
    }
    cache->head = &cache->cellBlock[0];
    cache->tail = &cache->cellBlock[cache->cellCount - 1];
    return true;
}

GlyphCacheCell* GlyphCache_RenderGlyph(GlyphCache* cache, FontGlyph* glyph, uint32_t frame, bool smooth)
{
    GlyphCacheCell* cell = cache->tail;
    if (!cell) return nullptr;
    // A single cell is both head and tail; it has no previous cell to become the tail, so the
    // links stay.
    if (cell != cache->head) {
        cache->tail = cell->previous;
        cache->tail->next = nullptr;
        cell->previous = nullptr;
        cell->next = cache->head;
        cache->head->previous = cell;
        cache->head = cell;
    }
    if (cell->glyph) {
        if (cell->lastUse == frame) {
            // Vertices of this frame may still sample the old image.
            Graphics_Flush();
            ++cache->flushes;
        }
        // The former glyph must stop pointing at a cell that is about to show another image.
        cell->glyph->x = cell->glyph->y = -1;
        ++cache->evictions;
    }
    cell->glyph = glyph;
    glyph->x = int16_t(cell->x);
    glyph->y = int16_t(cell->y);
    // Cleared first, so a glyph that fails to load or has no rows leaves an empty cell and not the
    // former image; the upload below runs either way.
    Fill(cache->page, cell->x, cell->y, cache->cellWidth, cache->cellHeight, kClear);

    FT_Face face = cache->face;
    const FT_UInt index = FT_Get_Char_Index(face, glyph->character);
    if (CallForeign(FT_Load_Glyph, face, index, FT_LOAD_DEFAULT) == 0 &&
        CallForeign(FT_Render_Glyph, face->glyph, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0 &&
        face->glyph->bitmap.rows > 0) {
        // In 26.6 units, an ascender of 768 and a bearing of 600 leave 168, so the image starts 3
        // rows down. A glyph rising above the ascender starts at row 0.
        const int top = std::max(0, FT_Ceil(face->size->metrics.ascender - face->glyph->metrics.horiBearingY));
        Blit(cache, cell, face->glyph->bitmap, top);
    }
    Upload(cache->page, cell->x, cell->y, cache->cellWidth, cache->cellHeight);
    return cell;
}

void GlyphCache_Free(GlyphCache* cache)
{
    // The cache owns the face. Nulling the pointers makes a second call harmless, and a null tail
    // makes GlyphCache_RenderGlyph return null.
    if (cache->face) CallForeign(FT_Done_Face, cache->face);
    cache->face = nullptr;
    delete[] cache->cellBlock;
    cache->cellBlock = nullptr;
    cache->head = cache->tail = nullptr;
    cache->cellCount = 0;
}
