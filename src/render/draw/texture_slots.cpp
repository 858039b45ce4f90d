// The texture slot table, the texture values handed to scripts, and the loader hooks.
#include "render/draw/texture_slots.h"

#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"
#include "render/images/bitmap32.h"
#include "render/backend/device.h"
#include "render/images/image_decode.h"
#include "render/draw/texture_page_entry.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Maps small integers to textures, and separate 64-bit values to texture page entries. The create
// functions make a back-end texture and pass it to Fill, which puts it into a slot found by
// FindSlot; later access goes through GR_Texture_Get, which hides slots not in use. A freed slot
// keeps its record and is reused, so an index can come to name another texture.
// TextureValue_Resolve accepts both kinds of number, and deleting the slot table also clears the
// entry values.
CTexture** s_slots;
// Counts allocated slot records, including those freed and waiting for reuse.
int s_count;
// An index into the slots, -1 for none; freeing that slot or deleting the table clears it.
int s_white = -1;

// A forgotten entry leaves a null here, so the handles after it keep their positions.
std::vector<const TexturePageEntry*> s_entries;                    // handle - base -> entry
std::unordered_map<const TexturePageEntry*, int64_t> s_entryHandles;

int FindSlot()
{
    // The lowest free slot wins. It is not marked in use here, so the caller must fill it before
    // the next search, which would otherwise return the same index.
    for (int i = 0; i < s_count; i++)
        if (!s_slots[i]->inUse) return i;
    // A refused slot gives the caller's failure answer (no texture), named on its line.
    auto** grown = static_cast<CTexture**>(MEMORY_REALLOC(s_slots, sizeof(CTexture*) * size_t(s_count + 1)));
    if (!grown) {
        Function_ReportRefusal();
        return -1;
    }
    // Stored before the next allocation can fail, since the old array may have moved. s_count is
    // raised only once the record exists, so a failure leaves just one spare pointer. Growth moves
    // the pointers, not the records, so CTexture pointers stay valid.
    s_slots = grown;
    auto* slot = static_cast<CTexture*>(MEMORY_ALLOC(sizeof(CTexture)));
    if (!slot) {
        Function_ReportRefusal();
        return -1;
    }
    std::memset(slot, 0, sizeof(CTexture));
    s_slots[s_count] = slot;
    return s_count++;
}

// Clamps to what 16 bits hold: 70000 becomes 65535 instead of wrapping to 4464.
uint16_t Side(int v) { return uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }
float Inverse(int v) { return v > 0 ? 1.0f / float(v) : 1.0f; }

// Fills a found slot; the inverses come from the back-end texture's size.
int Fill(PlatformTexture* t, int width, int height, int gpuWidth, int gpuHeight)
{
    const int i = FindSlot();
    if (i < 0) {
        // Fill owns the texture from the moment it is called, so without a slot it must release it
        // or it would leak.
        FreeTexture(t);
        return -1;
    }
    *s_slots[i] = CTexture{t, Side(width), Side(height), Inverse(gpuWidth), Inverse(gpuHeight), true};
    return i;
}

} // namespace

int GR_Texture_Create(int width, int height, bool renderTarget, int extraFlags, int formatKind)
{
    const int format = formatKind == 1 ? 12 : formatKind == 2 ? 13 : 6;
    // Only the window-order bit of the extra flags gets through, and only for render targets.
    const int flags = renderTarget ? kAllocRenderTarget | (extraFlags & kAllocWindowOrder) : 0;
    PlatformTexture* t = AllocTexture(width, height, flags, format);
    // A failed allocation still takes a slot, with a null texture and inverses of 1. A valid index
    // therefore does not prove there is a back-end texture.
    if (!t) return Fill(nullptr, width, height, 1, 1);
    return Fill(t, width, height, t->width, t->height);
}

int GR_Texture_CreateFromFileData(const uint8_t* data, size_t size, bool scale)
{
    TextureInfo info{};
    PlatformTexture* t = CreateTextureFromData(data, size > INT32_MAX ? INT32_MAX : int(size), &info, 6, scale);
    return Fill(t, info.width, info.height, info.width, info.height);
}

int GR_Texture_CreateFromStream(const uint8_t* data, size_t size)
{
    return GR_Texture_CreateFromFileData(data, size, false);
}

int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* data, size_t size)
{
    // Data of exactly four bytes per pixel counts as raw pixels, so 16 x 16 needs 1024 bytes;
    // other sizes are handed on to be decoded as an image. The product is taken in 64 bits so that
    // large sides cannot wrap.
    if (width > 0 && height > 0 && uint64_t(size) == uint64_t(width) * uint64_t(height) * 4) {
        // The pixels may come at any alignment: handed over through an aligned copy when they
        // are not aligned already. A refused block is the caller's failure answer (no texture).
        const bool aligned = reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0;
        void* copy = aligned ? nullptr : ::operator new(size, std::nothrow);
        if (!aligned && copy) std::memcpy(copy, data, size);
        const auto* pixels = static_cast<const uint32_t*>(aligned ? static_cast<const void*>(data) : copy);
        TextureInfo info{};
        PlatformTexture* t = pixels ? CreateTextureFromPixels(pixels, width, height, &info) : nullptr;
        ::operator delete(copy);
        if (!t) {
            Function_ReportRefusal();
            return -1;
        }
        return Fill(t, width, height, info.width, info.height);
    }
    TextureInfo info{};
    PlatformTexture* t = CreateTextureFromData(data, size > INT32_MAX ? INT32_MAX : int(size), &info, 6, false);
    // The size is the caller's but the inverses come from the decoded image: a stated width of 100
    // for an image 200 wide gives an end coordinate of 0.5.
    return Fill(t, width, height, info.width, info.height);
}

int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (!bitmap || !bitmap->IsValid() || !bitmap->GetData()) return -1;
    return GR_Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(),
                                       reinterpret_cast<const uint8_t*>(bitmap->GetData()),
                                       size_t(bitmap->GetByteCount()));
}

int GR_Texture_CreateFromAlphaMap(int width, int height, const uint8_t* alpha)
{
    // The limit is 2^26 pixels, for example 8192 x 8192, or 256 MB for the temporary buffer.
    if (width <= 0 || height <= 0 || !alpha || int64_t(width) * height > (int64_t(1) << 26)) return -1;
    const size_t n = size_t(width) * size_t(height);
    auto* pixels = static_cast<uint32_t*>(::operator new(n * 4));
    // White pixels with the map as alpha, so the drawing colour alone tints them: 0x80 becomes
    // 0x80FFFFFF.
    for (size_t i = 0; i < n; i++) pixels[i] = 0x00FFFFFFu | uint32_t(alpha[i]) << 24;
    const int slot = GR_Texture_Create(width, height, false, 0, 4);
    PlatformTexture* t = GR_Texture_GetPlatformTexture(slot);
    // The slot may exist without a texture, so the texture and its pixels are checked before the
    // upload. On failure the slot is given back; freeing index -1 does nothing.
    const bool ok = t && t->pixels && UpdateTexture(t, width, height, pixels);
    ::operator delete(pixels);
    if (!ok) {
        GR_Texture_Free(slot);
        return -1;
    }
    return slot;
}

int GR_Texture_AddPlatformTexture(PlatformTexture* texture, int width, int height)
{
    const int i = FindSlot();
    // Unlike Fill, this leaves the texture with the caller on failure. Once stored, it is released
    // along with its slot.
    if (i < 0) return -1;
    *s_slots[i] = CTexture{texture, Side(width), Side(height), Inverse(texture ? texture->width : 0),
                           Inverse(texture ? texture->height : 0), true};
    return i;
}

CTexture* GR_Texture_Free(int index)
{
    if (index < 0 || index >= s_count) return nullptr;
    CTexture* slot = s_slots[index];
    // The test makes a second free of the same index harmless. The record is returned even when it
    // was already free.
    if (slot->inUse) {
        FreeTexture(slot->texture);
        slot->texture = nullptr;
        slot->inUse = false;
        if (index == s_white) s_white = -1;
    }
    return slot;
}

CTexture* GR_Texture_Get(int index)
{
    return index >= 0 && index < s_count && s_slots[index]->inUse ? s_slots[index] : nullptr;
}

bool GR_Texture_Exists(int index) { return GR_Texture_Get(index) != nullptr; }

float GR_Texture_GetWidth(int index)
{
    const CTexture* t = GR_Texture_Get(index);
    // The used fraction of the back-end texture, not pixels: 100 in a texture 128 wide gives
    // 0.78125.
    return t ? float(t->width) * t->inverseWidth : 1.0f;
}

float GR_Texture_GetHeight(int index)
{
    const CTexture* t = GR_Texture_Get(index);
    return t ? float(t->height) * t->inverseHeight : 1.0f;
}

PlatformTexture* GR_Texture_GetPlatformTexture(int index)
{
    const CTexture* t = GR_Texture_Get(index);
    return t ? t->texture : nullptr;
}

void GR_Texture_SetStage0(int index)
{
    SetTexture(g_BaseTextureStage > 0 ? g_BaseTextureStage : 0, GR_Texture_GetPlatformTexture(index));
}

// This back end keeps no texture priorities and uploads at first use: both do nothing.
void GR_Texture_Preload(int) {}
void GR_Texture_SetPriority(int, int) {}

void GR_Texture_FlushAll(bool all) { Texture_FlushAll(all); }

void GR_Texture_DeleteAll()
{
    // Frees only the slot records. The back-end textures are not released here, so
    // GR_Texture_FreeAll does that first, while the records still hold their pointers.
    for (int i = 0; i < s_count; i++) MEMORY_FREE(s_slots[i]);
    MEMORY_FREE(s_slots);
    s_slots = nullptr;
    s_count = 0;
    s_white = -1;
    TextureValues_Reset();
}

void GR_Texture_FreeAll()
{
    for (int i = 0; i < s_count; i++)
        if (s_slots[i]->inUse) FreeTexture(s_slots[i]->texture);
    GR_Texture_DeleteAll();
}

int GR_Texture_SlotCount() { return s_count; }
int GR_Texture_White() { return s_white; }
void GR_Texture_SetWhite(int index) { s_white = index; }

int64_t TextureValue_FromEntry(const TexturePageEntry* entry)
{
    if (!entry) return -1;
    // Entries are recognised by address, so asking again gives the same handle. An entry must be
    // forgotten before its memory is reused, or a new entry there would inherit the old handle.
    auto found = s_entryHandles.find(entry);
    if (found != s_entryHandles.end()) return found->second;
    const int64_t handle = kTextureHandleBase + int64_t(s_entries.size());
    s_entries.push_back(entry);
    s_entryHandles.emplace(entry, handle);
    return handle;
}

bool TextureValue_Resolve(int64_t value, int* slot, const TexturePageEntry** entry)
{
    *entry = nullptr;
    *slot = -1;
    // Slots are tried first, so the handle base has to stay above any slot count.
    if (value >= 0 && value < s_count) {
        if (!s_slots[value]->inUse) return false;
        *slot = int(value);
        return true;
    }
    const int64_t i = value - kTextureHandleBase;
    // Also rejects the handle of a forgotten entry, whose place holds null.
    if (i < 0 || i >= int64_t(s_entries.size()) || !s_entries[size_t(i)]) return false;
    *entry = s_entries[size_t(i)];
    *slot = (*entry)->Texture();
    return true;
}

PlatformTexture* TextureValue_Platform(int64_t value)
{
    int slot = -1;
    const TexturePageEntry* entry = nullptr;
    // For an entry, resolving only reads its slot number; whether that slot is in use is checked
    // here.
    if (!TextureValue_Resolve(value, &slot, &entry) || !GR_Texture_Exists(slot)) return nullptr;
    return GR_Texture_GetPlatformTexture(slot);
}

void TextureValue_Forget(const TexturePageEntry* entry)
{
    auto found = s_entryHandles.find(entry);
    if (found == s_entryHandles.end()) return;
    // Nulled rather than erased, since removal would shift later entries: the third of three must
    // stay at base + 2.
    s_entries[size_t(found->second - kTextureHandleBase)] = nullptr;
    s_entryHandles.erase(found);
}

void TextureValues_Reset()
{
    // Numbering starts again at the base, so handles given out earlier must not be used after
    // this.
    s_entries.clear();
    s_entryHandles.clear();
}

