// Sprites made from other sprites: copies (sharing game-file frames or copying bitmaps),
// game-file frames read back from their texture pages into bitmaps of their own, and alpha
// taken from another sprite's frames.
#include "assets/sprite.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory.h"
#include "render/images/bitmap32.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

// Both sprites must hold bitmaps of their own; otherwise a script error is reported and nothing
// changes. A source without frames is passed over silently, before those checks.
void CSprite::SetAlphaFromSprite(const CSprite* source)
{
    if (source->frameCount < 1)
        return;
    if (bitmapCount < 1 || EntriesFromFile()) {
        ReportScriptError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                          false);
        return;
    }
    if (source->bitmapCount < 1 || source->EntriesFromFile()) {
        ReportScriptError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    for (int32_t f = 0; f < bitmapCount; ++f) {
        const int32_t from = Sprite_WrapFrame(f, source->frameCount);
        // The wrapped index is bounded by frameCount, which need not equal bitmapCount, so it is
        // checked again. A frame without a partner keeps its alpha.
        if (from < source->bitmapCount)
            bitmaps[f]->SetAlphaFromBitmap(source->bitmaps[from]);
    }
    // The frames were made from the old pixels and have to be made again after the bitmaps change.
    RemakeFrames(false);
}

// Answers true when there is nothing to copy, leaving this sprite untouched. False means that a
// bitmap could not be copied or the frames could not be remade.
bool CSprite::CopyFrom(const CSprite* source)
{
    // The self test must come before Clear, which would otherwise empty the source as well.
    if (source == nullptr || source == this || source->kind != kSpriteBitmap)
        return true;
    Clear();
    width = source->width;
    height = source->height;
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    precise = source->precise;
    xOrigin = source->xOrigin;
    yOrigin = source->yOrigin;
    frameCount = source->frameCount;
    cullRadius = source->cullRadius;
    if (source->EntriesFromFile() && source->entryCount > 0) {
        // The same entries of the game file, listed anew: each sprite frees its own list.
        entries = static_cast<TexturePageEntry**>(MEMORY_ALLOC_OR_END(sizeof(TexturePageEntry*) * size_t(source->entryCount)));
        if (entries) {
            std::memcpy(entries, source->entries, sizeof(TexturePageEntry*) * size_t(source->entryCount));
            // Set only once the list exists, so the count never promises entries that are not
            // there.
            entryCount = source->entryCount;
        }
        storedMaskCount = source->storedMaskCount;
        storedMasks = source->storedMasks;
        storedMaskWidth = source->storedMaskWidth;
        storedMaskHeight = source->storedMaskHeight;
    }
    if (source->bitmapCount > 0) {
        bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * size_t(source->bitmapCount)));
        if (bitmaps == nullptr) {
            Function_ReportRefusal();
            Clear();
            return false;
        }
        for (int32_t i = 0; i < source->bitmapCount; ++i) {
            // A deep copy: the pixels belong to this sprite, so later edits do not reach the
            // source.
            bitmaps[bitmapCount] = CBitmap32_Checked(new (std::nothrow) CBitmap32(*source->bitmaps[i]));
            if (bitmaps[bitmapCount] == nullptr) {
                Clear();
                return false;
            }
            // Raised only after a copy succeeds, so a Clear on failure never meets an unfilled
            // slot.
            ++bitmapCount;
        }
    }
    // Game-file entries stay shared (BuildFrameEntries leaves them); bitmaps get their own.
    return RemakeFrames(true);
}

// How many times smaller than drawn an entry's page stores its image (1, or 2 or 4 for pages
// stored at reduced size); a source width of 0 or a ratio below 1 counts as 1.
int32_t Sprite_PageRatio(const TexturePageEntry* e)
{
    const int source = e->Get(kTPE_Width);
    if (source <= 0)
        return 1;
    // The division is cut to a whole number: a crop width of 64 stored 32 wide gives 2, stored 30
    // wide still 2, and 20 stored 32 wide gives 0, raised to 1.
    return std::max(1, int32_t(float(e->Get(kTPE_CropWidth)) / float(source)));
}

// Builds the complete new list before touching the old one, so any failure leaves the sprite as it
// was. Entries and textures are not changed here.
bool CSprite::CreateBitmapsFromTextures()
{
    // A frameCount above entryCount would make the loop read past the end of the entry list.
    if (kind != kSpriteBitmap || entries == nullptr || frameCount < 1 || frameCount > entryCount)
        return false;
    auto* made = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * size_t(frameCount)));
    if (made == nullptr) {
        Function_ReportRefusal();
        return false;
    }
    int32_t count = 0;
    bool ok = true;
    for (int32_t f = 0; f < frameCount && ok; ++f) {
        const TexturePageEntry* e = entries[f];
        // A null entry or a missing page leaves block null below, which abandons the whole
        // conversion.
        PlatformTexture* page = e ? GR_Texture_GetPlatformTexture(e->Texture()) : nullptr;
        const int sw = e ? e->Get(kTPE_Width) : 0, sh = e ? e->Get(kTPE_Height) : 0;
        uint32_t* block = page && sw > 0 && sh > 0
                              ? Graphics_GrabTexturePixels(page, e->Get(kTPE_X), e->Get(kTPE_Y), sw, sh)
                              : nullptr;
        if (block == nullptr) {
            ok = false;
            break;
        }
        const int32_t s = Sprite_PageRatio(e);
        // Sizes and offsets are brought down to the page's stored scale: with a ratio of 2, a
        // frame 128 wide becomes 64 and an offset of 10 becomes 5. The max keeps tiny frames at
        // one pixel.
        const int bw = std::max(1, e->Get(kTPE_FrameWidth) / s), bh = std::max(1, e->Get(kTPE_FrameHeight) / s);
        const int ox = e->Get(kTPE_XOffset) / s, oy = e->Get(kTPE_YOffset) / s;
        CBitmap32* bitmap = CBitmap32_Checked(new (std::nothrow) CBitmap32(bw, bh, 0u));
        if (bitmap == nullptr) {
            // The grabbed block belongs to this function and must be released on this way out too.
            delete[] block;
            ok = false;
            break;
        }
        // Size and offset are rounded down separately, so the image can stick out. A frame 7 wide
        // at ratio 2 becomes 3; with offset 1 and 3 stored pixels, the last would land in column
        // 3, outside, and is dropped.
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                if (ox + x >= 0 && ox + x < bw && oy + y >= 0 && oy + y < bh)
                    bitmap->GetData()[size_t(oy + y) * size_t(bw) + size_t(ox + x)] = block[size_t(y) * size_t(sw) + size_t(x)];
        delete[] block;
        made[count++] = bitmap;
    }
    if (!ok) {
        // Only the first count slots were filled; the rest of the list is uninitialised.
        for (int32_t i = 0; i < count; ++i)
            delete made[i];
        MEMORY_FREE(made);
        return false;
    }
    // The old bitmaps go only now, when every frame has its replacement.
    for (int32_t i = 0; i < bitmapCount; ++i)
        delete bitmaps[i];
    MEMORY_FREE(bitmaps);
    bitmaps = made;
    bitmapCount = count;
    return true;
}
