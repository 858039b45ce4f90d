// Texture slots: the numbered records (texture index) that everything the front end draws
// from names: a back-end texture, the size of the image it shows and the reciprocal of the
// GPU texture's size. Freed slots are handed out again before the table grows. Also the
// texture values scripts hold: a slot index, or a handle for a texture page entry.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformTexture;
struct TexturePageEntry;
class CBitmap32;

struct CTexture {
    PlatformTexture* texture;
    uint16_t width, height;
    float inverseWidth, inverseHeight;
    bool inUse;
};

// extraFlags: kAllocWindowOrder for a render target stored in the window's channel order; other
// bits are ignored.
int GR_Texture_Create(int width, int height, bool renderTarget, int extraFlags, int formatKind);
// A texture page from image data kept by the caller (decoded at first use).
int GR_Texture_CreateFromFileData(const uint8_t* data, size_t size, bool scale);
int GR_Texture_CreateFromStream(const uint8_t* data, size_t size);
// width x height x 4 bytes are pixels; any other count is image-file data. The slot, or -1
// when the pixels' texture or its slot cannot be had for want of memory (said with the
// built-in's "out of memory" line).
int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* data, size_t size);
// The same for a bitmap's pixels; -1 for an invalid bitmap too.
int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
int GR_Texture_CreateFromAlphaMap(int width, int height, const uint8_t* alpha);
int GR_Texture_AddPlatformTexture(PlatformTexture* texture, int width, int height);
// Frees the slot's back-end texture and marks the slot free; null out of range.
CTexture* GR_Texture_Free(int index);
bool GR_Texture_Exists(int index);
// The slot when index names one in use, else null.
CTexture* GR_Texture_Get(int index);
float GR_Texture_GetWidth(int index);
float GR_Texture_GetHeight(int index);
PlatformTexture* GR_Texture_GetPlatformTexture(int index);
void GR_Texture_SetStage0(int index);
void GR_Texture_Preload(int index);
void GR_Texture_SetPriority(int index, int priority);
void GR_Texture_FlushAll(bool all);
void GR_Texture_DeleteAll();
void GR_Texture_FreeAll();
int GR_Texture_SlotCount();
// Slot 0 after graphics start-up: the opaque white texture plain drawing uses.
int GR_Texture_White();
void GR_Texture_SetWhite(int index);

// Texture values (what the texture getters return): a slot index, or a handle numbered above
// any slot index for a texture page entry. Anything else resolves to nothing.
constexpr int64_t kTextureHandleBase = int64_t(1) << 24;
int64_t TextureValue_FromEntry(const TexturePageEntry* entry);
// True for a slot in use (*slot set, *entry null) or a handed-out entry (*entry set, *slot
// its page's slot index).
bool TextureValue_Resolve(int64_t value, int* slot, const TexturePageEntry** entry);
// The back-end texture a texture value names: a slot in use, or a handed-out entry whose page
// slot is in use; null for anything else (drawn untextured).
PlatformTexture* TextureValue_Platform(int64_t value);
// Forgets an entry that is about to be freed, or every entry (the game file goes).
void TextureValue_Forget(const TexturePageEntry* entry);
void TextureValues_Reset();

