// The sprite record: construction, emptying, reading a SPRT record of the game file with its
// checks, the textures and entries of run-time frames, and the per-frame accessors.
#include "assets/sprite.h"

#include <cmath>
#include <cstring>

#include "core/memory/memory.h"
#include "render/images/bitmap32.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "assets/game_file.h"
#include "render/state/render_settings.h"
#include "assets/skeleton_sprite.h"
#include "assets/vector_data.h"
#include "core/system/console.h"
#include "vm/calls/builtin_table.h"

namespace {

// With this count Sprite_WrapFrame leaves frames 0 to 0x7FFFFFFE as they are, and FrameEntry
// answers null, since a skeleton sprite's entryCount stays 0.
constexpr int32_t kSkeletonFrames = 0x7FFFFFFF;

// Frame entries of the record must lie inside the TPAG chunk: they are used in place.
bool EntryInsideTPAG(uint32_t offset)
{
    const GameChunk* tpag = GameFile_FindChunk("TPAG");
    return tpag != nullptr && GameChunk_Has(*tpag, offset, kTexturePageEntrySize);
}

// Reads `count` entry offsets at `at` into a new entry array.
bool ReadEntries(const char* who, uint32_t at, uint32_t count, TexturePageEntry*** out)
{
    // The product is taken in 64 bits: a damaged count of 0x40000000 times 4 would wrap to 0 in 32
    // bits and pass the check.
    if (!GameFile_Has(at, uint64_t(count) * 4))
        return GameFile_Fail("sprite %s: its %u frames do not lie inside the game file", who, count);
    *out = nullptr;
    // No frames means a null list, so EntriesFromFile stays false for such a sprite.
    if (count == 0)
        return true;
    auto* list = static_cast<TexturePageEntry**>(MEMORY_ALLOC(sizeof(TexturePageEntry*) * count));
    if (list == nullptr)
        return GameFile_Fail("sprite %s: out of memory for its %u frames", who, count);
    for (uint32_t f = 0; f < count; ++f) {
        const uint32_t entry = ReadU32(g_GameData.base + at + 4 * f);
        // Offset 0 marks a frame without an entry. Its slot is not written, so it reads as null
        // only because the allocation is expected to come zero-filled.
        if (entry == 0)
            continue;
        if (!EntryInsideTPAG(entry)) {
            MEMORY_FREE(list);
            return GameFile_Fail("sprite %s: frame %u's texture page entry lies outside the TPAG chunk", who, f);
        }
        // The list belongs to the sprite but the records belong to the loaded file, so the
        // pointers last no longer than that file's memory.
        list[f] = reinterpret_cast<TexturePageEntry*>(g_GameData.base + entry);
    }
    *out = list;
    return true;
}

}  // namespace

int32_t Sprite_CullRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin)
{
    // The subtractions are done in 64 bits because a large width minus a negative origin can
    // exceed an int32_t. A 32 x 32 image with origin 16, 16 gives four sums of 512, a root of
    // 22.63 and a radius of 23.
    const int64_t ox = xOrigin, oy = yOrigin, rx = int64_t(width) - xOrigin, by = int64_t(height) - yOrigin;
    const float sums[4] = {
        float(oy * oy) + float(ox * ox),
        float(oy * oy) + float(rx * rx),
        float(ox * ox) + float(by * by),
        float(rx * rx) + float(by * by),
    };
    int32_t radius = 0;
    for (float s : sums) {
        const float r = std::ceil(std::sqrt(s));
        // 2147483520 is the largest float below 2^31. Converting anything past the int32_t range
        // is undefined, so such distances become INT32_MAX.
        const int32_t whole = r < 2147483520.0f ? int32_t(r) : INT32_MAX;
        if (whole > radius)
            radius = whole;
    }
    return radius;
}

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::ForgetEntries()
{
    // Entries of the game file stay where they are; only the list of them goes.
    if (ownsEntries && entries)
        for (int32_t i = 0; i < entryCount; ++i)
            MEMORY_FREE(entries[i]);
    MEMORY_FREE(entries);
    entries = nullptr;
    entryCount = 0;
    ownsEntries = false;
}

void CSprite::Clear()
{
    // Each store is released while its count and ownership flag still hold; the counts are reset
    // further down. The constructor also runs this, on null pointers and zero counts.
    FreeVectorData();
    delete skeleton;
    skeleton = nullptr;
    ForgetEntries();
    for (int32_t i = 0; i < bitmapCount; ++i)
        delete bitmaps[i];
    MEMORY_FREE(bitmaps);
    bitmaps = nullptr;
    // FreeTextures gives back the slots but keeps the array and textureCount, so it has to run
    // before the array is freed.
    FreeTextures();
    MEMORY_FREE(textures);
    textures = nullptr;
    bitmapCount = frameCount = textureCount = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    xOrigin = yOrigin = 0;
    FreeMasks();
    // The name is borrowed text, so the pointer is dropped without freeing it.
    name = nullptr;
    kind = kSpriteBitmap;
    vectorFromFile = false;
}

bool CSprite::LoadFromRecord(uint32_t at)
{
    Clear();
    // The fixed part is fifteen 4-byte fields, the last at offset 56.
    if (!GameFile_Has(at, 60))
        return GameFile_Fail("a sprite record at offset %u does not lie inside the game file", at);
    const uint8_t* r = g_GameData.base + at;
    const char* who = nullptr;
    if (!GameFile_Text(ReadU32(r), &who))
        return GameFile_Fail("a sprite's name at offset %u does not lie inside the game file", ReadU32(r));
    // A name can be absent without being an error; the empty text serves the messages below. The
    // name field itself is left null here for the caller to set.
    if (who == nullptr)
        who = "";
    width = ReadS32(r + 4);
    height = ReadS32(r + 8);
    // This must precede the mask size calculation, where a negative size cast to uint64_t would
    // become huge.
    if (width < 0 || height < 0)
        return GameFile_Fail("sprite %s: negative size %d x %d", who, width, height);
    // The record stores the box as left, right, bottom, top, which is not the order of the fields
    // in the class.
    bboxLeft = ReadS32(r + 12);
    bboxRight = ReadS32(r + 16);
    bboxBottom = ReadS32(r + 20);
    bboxTop = ReadS32(r + 24);
    transparent = ReadU32(r + 28) != 0;
    smooth = ReadU32(r + 32) != 0;
    preload = ReadU32(r + 36) != 0;
    bboxMode = ReadS32(r + 40);
    // One stored value sets both flags: 1 is precise, 2 the rotated box, and other values leave
    // both off.
    const int32_t collision = ReadS32(r + 44);
    precise = collision == 1;
    rotatedBox = collision == 2;
    xOrigin = ReadS32(r + 48);
    yOrigin = ReadS32(r + 52);
    // Held in 64 bits because the field is signed here, with -1 as a marker, while the version-2
    // counts read below are unsigned.
    int64_t count = ReadS32(r + 56);
    uint32_t list = at + 60;
    const bool v2 = g_RenderSettings.version2;
    if (count == -1) {
        // The block spans offsets 60 to 67, or 60 to 75 when version 2 adds the playback speed and
        // its type. The kind-specific data follow it.
        const uint32_t head = v2 ? 16 : 8;
        if (!GameFile_Has(at + 60, head))
            return GameFile_Fail("sprite %s: its special-kind block does not lie inside the game file", who);
        kind = ReadS32(r + 64);
        if (v2) {
            std::memcpy(&playbackSpeed, r + 68, 4);
            playbackSpeedType = ReadS32(r + 72);
        }
        list = at + 60 + head;
        // Replaces the -1 marker, so an older bitmap block continues below with no frames and its
        // mask count next.
        count = 0;
        if (kind == kSpriteVector) {
            vectorFromFile = true;
            if (!GameFile_Has(list, 4))
                return GameFile_Fail("sprite %s: its vector data does not lie inside the game file", who);
            uint64_t data = uint64_t(list) + 4;
            // From 8 on, the leading number is followed by a count and that many entry offsets.
            // With 3 entries the shape data start at list + 20; below 8 they start at list + 4.
            if (ReadS32(g_GameData.base + list) >= 8) {
                if (!GameFile_Has(list + 4, 4))
                    return GameFile_Fail("sprite %s: its vector data does not lie inside the game file", who);
                const uint32_t k = ReadU32(g_GameData.base + list + 4);
                // An impossible count skips ReadEntries and is reported here; otherwise
                // ReadEntries has already recorded its own reason, so plain false is returned.
                if (k > INT32_MAX || !ReadEntries(who, list + 8, k, &entries))
                    return k > INT32_MAX ? GameFile_Fail("sprite %s: %u vector entries are not possible", who, k)
                                         : false;
                entryCount = int32_t(k);
                data = uint64_t(list) + 8 + 4 * uint64_t(k);
            }
            const int32_t xo = xOrigin, yo = yOrigin;
            char why[200];
            // The offset is tested first so that size minus data cannot wrap. In that case why was
            // never filled, hence the second test when choosing the message.
            if (data > g_GameData.size ||
                !ReadVectorData(g_GameData.base + data, g_GameData.size - data, xo, yo, why, sizeof why))
                return GameFile_Fail("sprite %s: %s", who, data > g_GameData.size ? "no vector data" : why);
            return true;
        }
        if (kind == kSpriteSkeleton) {
            if (!GameFile_Has(list, 24))
                return GameFile_Fail("sprite %s: its skeleton data does not lie inside the game file", who);
            const uint8_t* s = g_GameData.base + list;
            const int32_t json = ReadS32(s + 4), atlas = ReadS32(s + 8), bytes = ReadS32(s + 12);
            // Negative lengths are refused before the sum, which is then made in 64 bits. The
            // JSON, atlas and texture bytes follow the 24-byte header.
            if (json < 0 || atlas < 0 || bytes < 0 || !GameFile_Has(uint64_t(list) + 24, uint64_t(json) + atlas + bytes))
                return GameFile_Fail("sprite %s: its skeleton data does not lie inside the game file", who);
            frameCount = kSkeletonFrames;
            // Unreadable skeleton data leave the sprite without a skeleton; the load goes on.
            skeleton = new CSkeletonSprite(s + 24, json, atlas, bytes, ReadS32(s + 16), ReadS32(s + 20));
            // The kind and frameCount still say skeleton after this, so code that goes by the kind
            // must also test the skeleton pointer for null.
            if (!skeleton->IsValid()) {
                DebugConsole->Output("sprite %s: Error: %s\n", who, skeleton->error.c_str());
                delete skeleton;
                skeleton = nullptr;
            }
            return true;
        }
        // Other kinds load successfully as a sprite with no frames; nothing after the block is
        // read.
        if (kind != kSpriteBitmap)
            return true;
        // Version-2 blocks begin the frame list with its count; older ones have no frames.
        if (v2) {
            if (!GameFile_Has(list, 4))
                return GameFile_Fail("sprite %s: its frame list does not lie inside the game file", who);
            count = ReadU32(g_GameData.base + list);
            list += 4;
        }
    } else if (count == 0 && v2) {
        // In version 2 a zero in the count field means the real count opens the frame list.
        if (!GameFile_Has(list, 4))
            return GameFile_Fail("sprite %s: its frame list does not lie inside the game file", who);
        count = ReadU32(g_GameData.base + list);
        list += 4;
    }
    // Catches unsigned counts above INT32_MAX, and negative ones other than -1 from older records.
    if (count < 0 || count > INT32_MAX)
        return GameFile_Fail("sprite %s: frame count %lld is not possible", who, (long long)count);
    if (!ReadEntries(who, list, uint32_t(count), &entries))
        return false;
    frameCount = entryCount = int32_t(count);
    const uint64_t masksAt = uint64_t(list) + 4 * uint64_t(count);
    if (!GameFile_Has(masksAt, 4))
        return GameFile_Fail("sprite %s: its mask count does not lie inside the game file", who);
    const uint32_t stored = ReadU32(g_GameData.base + masksAt);
    // Mask rows are padded to whole bytes: a 17 x 10 image takes 3 bytes a row, 30 bytes a mask.
    const uint64_t maskBytes = uint64_t(stored) * uint64_t(height) * ((uint64_t(width) + 7) / 8);
    if (!GameFile_Has(masksAt + 4, maskBytes))
        return GameFile_Fail("sprite %s: its %u masks do not lie inside the game file", who, stored);
    // An image without pixels needs no mask bytes, so any count passes the check above; this keeps
    // the cast below in range.
    if (stored > INT32_MAX)
        return GameFile_Fail("sprite %s: mask count %u is not possible", who, stored);
    // Masks of an image without pixels hold nothing, whatever their count says.
    storedMaskCount = maskBytes == 0 ? 0 : int32_t(stored);
    storedMasks = stored >= 1 ? g_GameData.base + masksAt + 4 : nullptr;
    // The packed rows only make sense at this size, so it is kept apart from width and height,
    // which can change later.
    storedMaskWidth = width;
    storedMaskHeight = height;
    ComputeCullRadius();
    return true;
}

// ---- textures and frame entries ----

bool CSprite::CreateTextures()
{
    FreeTextures();
    if (EntriesFromFile())
        return true;
    if (textureCount < bitmapCount) {
        // The result goes to a temporary so that a refusal leaves the old array and its
        // textureCount matching, with its slots already freed and set to -1.
        auto* grown = static_cast<int32_t*>(MEMORY_REALLOC(textures, sizeof(int32_t) * size_t(bitmapCount)));
        if (grown == nullptr) {
            Function_ReportRefusal();
            return false;
        }
        textures = grown;
    }
    // Set before the loop, which has no early exit, so each new slot is written before
    // FreeTextures can read it.
    textureCount = bitmapCount;
    bool whole = true;
    for (int32_t i = 0; i < bitmapCount; ++i) {
        textures[i] = GR_Texture_CreateFromBitmap(bitmaps[i]);
        // A frame with pixels and no texture was refused one (said).
        if (textures[i] < 0 && bitmaps[i]->GetData())
            whole = false;
        if (preload && textures[i] >= 0)
            GR_Texture_Preload(textures[i]);
    }
    return whole;
}

bool CSprite::BuildFrameEntries()
{
    if (EntriesFromFile())
        return true;
    ForgetEntries();
    if (bitmapCount <= 0)
        return true;
    entries = static_cast<TexturePageEntry**>(MEMORY_ALLOC(sizeof(TexturePageEntry*) * size_t(bitmapCount)));
    if (entries == nullptr) {
        Function_ReportRefusal();
        return false;
    }
    // Ownership and count are recorded before the entries exist, so after a refusal partway
    // ForgetEntries can still free those already made.
    ownsEntries = true;
    entryCount = bitmapCount;
    for (int32_t i = 0; i < bitmapCount; ++i) {
        auto* e = static_cast<TexturePageEntry*>(MEMORY_ALLOC(sizeof(TexturePageEntry)));
        if (e == nullptr) {
            Function_ReportRefusal();
            return false;
        }
        const int w = bitmaps[i]->GetWidth(), h = bitmaps[i]->GetHeight();
        e->Set(kTPE_Width, w);
        e->Set(kTPE_Height, h);
        e->Set(kTPE_CropWidth, w);
        e->Set(kTPE_CropHeight, h);
        e->Set(kTPE_FrameWidth, w);
        e->Set(kTPE_FrameHeight, h);
        // The slot is stored in 16 bits, so -1 becomes 0xFFFF, the same value given to a frame
        // past the texture list.
        e->Set(kTPE_Texture, i < textureCount ? textures[i] & 0xFFFF : 0xFFFF);
        entries[i] = e;
    }
    return true;
}

bool CSprite::RemakeFrames(bool masks)
{
    // The order matters: BuildFrameEntries copies slot numbers that CreateTextures has just
    // assigned.
    if (CreateTextures() && BuildFrameEntries() && (!masks || BuildMasks()))
        return true;
    const char* keep = name;
    Clear();
    name = keep;
    return false;
}

void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureCount; ++i) {
        if (textures[i] >= 0)
            GR_Texture_Free(textures[i]);
        // Marking the slot empty makes a second call harmless to a slot that may since have been
        // reused.
        textures[i] = -1;
    }
}

TexturePageEntry* CSprite::FrameEntry(int32_t frame) const
{
    // Frame numbers wrap, so -1 of 4 frames gives the last, 3. The list can still hold null for a
    // frame.
    if (entries == nullptr || frameCount < 1 || frameCount > entryCount)
        return nullptr;
    return entries[Sprite_WrapFrame(frame, frameCount)];
}

int64_t CSprite::GetTexture(int32_t frame) const
{
    // A vector sprite read from the file can hold an entry list too, but not one per frame, so its
    // kind is tested first.
    if (kind == kSpriteVector || frameCount < 1)
        return -1;
    const int32_t f = Sprite_WrapFrame(frame, frameCount);
    if (EntriesFromFile()) {
        const TexturePageEntry* e = f < entryCount ? entries[f] : nullptr;
        return e ? TextureValue_FromEntry(e) : -1;
    }
    return f < textureCount ? textures[f] : -1;
}

BitmapBounds* CSprite::GetFrameBounds(int32_t frame) const
{
    auto* b = static_cast<BitmapBounds*>(MEMORY_ALLOC(sizeof(BitmapBounds)));
    // Frames are not wrapped here. An outside frame gets the record just as allocated; null means
    // the allocation failed.
    if (b == nullptr || frame < 0 || frame >= frameCount)
        return b;
    if (kind == kSpriteVector) {
        if (vector && size_t(frame) < vector->timeline.frames.size()) {
            const float* f = vector->timeline.frames[size_t(frame)].bounds;
            // Converting NaN, infinity or a value beyond int32_t is undefined, so those become 0.
            // Others drop their fraction: -3.7 gives -3.
            auto whole = [](float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? int32_t(v) : 0; };
            // The stored bounds run left, right, top, bottom, hence the crossed indices.
            b->left = whole(f[0]);
            b->top = whole(f[2]);
            b->right = whole(f[1]);
            b->bottom = whole(f[3]);
        }
        return b;
    }
    if (entries && frame < entryCount && entries[frame]) {
        const TexturePageEntry* e = entries[frame];
        // Right and bottom lie one past the last pixel, unlike the sprite's inclusive box: offset
        // 4 and width 20 give right 24.
        b->left = e->Get(kTPE_XOffset);
        b->top = e->Get(kTPE_YOffset);
        b->right = b->left + e->Get(kTPE_Width);
        b->bottom = b->top + e->Get(kTPE_Height);
    } else if (frame < bitmapCount) {
        *b = bitmaps[frame]->GetBoundingBox();
    }
    return b;
}

IBitmap* CSprite::GetBitmap(int32_t frame) const
{
    // Game-file frames have no bitmap until one is made for them, so they end here through
    // bitmapCount.
    if (frame < 0 || frame >= frameCount || frame >= bitmapCount || kind != kSpriteBitmap)
        return nullptr;
    return bitmaps[frame]->CreateBitmap32();
}
