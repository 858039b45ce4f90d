// The glyph cache of a TrueType font: one square texture page cut into equal cells that take
// rendered glyph images on demand, the least recently used cell first. A cell used in the
// current frame is only overwritten after the vertex batch has been flushed.
#pragma once

#include <cstdint>

struct FontGlyph;
struct PlatformTexture;
struct FT_FaceRec_;

struct GlyphCacheCell {
    GlyphCacheCell* next;
    GlyphCacheCell* previous;
    FontGlyph* glyph;        // null: empty
    int32_t x, y;            // top-left pixel on the page
    uint32_t lastUse;        // frame number of the last lookup
};

struct GlyphCache {
    GlyphCacheCell* head;    // most recently used
    GlyphCacheCell* tail;    // next to be reused
    PlatformTexture* page;
    int32_t slot;            // texture slot of the page; the font's own texture
    int32_t cellCount;
    FT_FaceRec_* face;
    int32_t cellWidth, cellHeight;
    int32_t pageWidth, pageHeight;
    int32_t gapX, gapY;
    int32_t ascender;        // the size's ascender in whole pixels (rounded up)
    GlyphCacheCell* cellBlock;
    // What the cache did since its counters were last read (benchmarks).
    uint32_t evictions, flushes;
};

// 26.6 fixed point rounded up to whole pixels (also for negative values).
inline int32_t FT_Ceil(long v) { return int32_t((v + 63) >> 6); }

// Cuts a W x H page (at least one cell; see the note in glyph_cache.cpp) into up to `wanted`
// cells. False when the page texture cannot be made.
bool GlyphCache_Init(GlyphCache* cache, int width, int height, FT_FaceRec_* face, int wanted);
// Renders the glyph into the least recently used cell and returns it.
GlyphCacheCell* GlyphCache_RenderGlyph(GlyphCache* cache, FontGlyph* glyph, uint32_t frame, bool smooth);
// Frees the cells (the page texture is the font's own texture, freed with it).
void GlyphCache_Free(GlyphCache* cache);
// The page side a font asks for: the configured size halved while it holds more than four
// times the wanted cells, and never below one cell with its gaps. Above kGlyphPageLimit the
// font gets no page (its glyphs are too large to cache) and draws nothing.
int GlyphCache_PageSide(int configured, int cellWidth, int cellHeight, int wanted);
constexpr int kGlyphPageLimit = 4096;
