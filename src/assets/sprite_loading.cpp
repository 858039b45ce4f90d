// Adding and replacing sprites from files and web addresses.
#include "assets/sprite_loading.h"

#include <algorithm>

#include "assets/image_file.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "core/system/console.h"
#include "data/ds_native.h"
#include "platform/system/http_get.h"

namespace {

// Bits that pack the load options into one int: StartDownload sets them and Sprite_LoadCompleted
// tests them once the data has arrived.
constexpr int32_t kLoadPrecise = 1, kLoadTransparent = 2, kLoadSmooth = 4, kLoadPreload = 8;
constexpr int32_t kSpriteTag = 5;
constexpr int32_t kAsyncImageLoaded = 60;

// What a download must remember until it ends. It holds the slot's index and not a sprite pointer,
// since the sprite may be deleted while the request runs.
struct SpriteLoadRequest {
    int32_t index, frames, xOrigin, yOrigin, flags;
};

void StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool transparent, bool smooth,
                   bool preload, int32_t xo, int32_t yo)
{
    // For example, precise and smooth without the other two give 1 | 4 = 5.
    const int32_t flags = (precise ? kLoadPrecise : 0) | (transparent ? kLoadTransparent : 0) |
                          (smooth ? kLoadSmooth : 0) | (preload ? kLoadPreload : 0);
    auto* request = new SpriteLoadRequest{index, frames, xo, yo, flags};
    // Once the request has started it owns the block, and Sprite_LoadCleanup deletes it. When the
    // start is refused, ownership stays here.
    if (!HttpGetLink_Start(url, kSpriteTag, Sprite_LoadCompleted, Sprite_LoadCleanup, request))
        delete request;   // no networking layer: the slot stays empty
}

bool IsVectorFile(const char* name) { return ImageFile_HasExtension(name, ".qns"); }

// Loads a local file into the slot's sprite, which records its name; the load's result.
bool LoadInto(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
              int32_t xo, int32_t yo, bool direct)
{
    // The callers have checked or just appended the index, so this does not return null. A slot
    // emptied earlier gets a new sprite first.
    CSprite* s = Sprite_EnsureSlot(index);
    // The vector loader takes only the name and the origin; frame count, precise, transparent,
    // smooth and direct have no effect on a ".qns" file.
    const bool loaded = IsVectorFile(name) ? s->LoadVectorFile(name, xo, yo)
                                           : s->LoadFromFile(name, frames, precise, transparent, smooth, xo, yo, direct);
    // The name is recorded only after success, so a failed add leaves no map entry for a slot that
    // is about to be removed.
    if (!loaded) return false;
    Sprite_RecordName(index);
    return true;
}


}  // namespace

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xo, int32_t yo)
{
    if (!name) return -1;
    if (ImageFile_IsURL(name)) {
        // The slot must exist before the download starts, because the completion finds its sprite
        // by this index.
        const int32_t index = Sprite_AppendSlot();
        StartDownload(index, name, frames, precise, transparent, smooth, preload, xo, yo);
        // Recorded at once, unlike for a local file: the slot is kept and its index returned
        // whatever the download brings.
        Sprite_RecordName(index);
        return index;
    }
    // Checked before appending, so a missing file leaves the table untouched.
    if (!ImageFile_Exists(name)) return -1;
    const int32_t index = Sprite_AppendSlot();
    if (!LoadInto(index, name, frames, precise, transparent, smooth, xo, yo, !transparent)) {
        // The slot was appended just above and is still the last, which Sprite_TakeBackSlot
        // requires.
        Sprite_TakeBackSlot(index);
        return -1;
    }
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xo, int32_t yo)
{
    if (index < 0 || index >= Sprite_Number() || !name) return false;
    if (ImageFile_IsURL(name)) {
        // A deleted slot needs a sprite now, since Sprite_LoadCompleted only looks one up and
        // drops the data when it finds none.
        Sprite_EnsureSlot(index);
        StartDownload(index, name, frames, precise, transparent, smooth, preload, xo, yo);
        return false;
    }
    if (!ImageFile_Exists(name)) return false;
    const bool ok = LoadInto(index, name, frames, precise, transparent, smooth, xo, yo, !transparent);
    // Instances are marked even when the load failed, not only on success.
    InvalidateSpriteInstances(index);
    return ok;
}

int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xo, int32_t yo)
{
    if (!name || ImageFile_IsURL(name) || !ImageFile_Exists(name)) return -1;
    const int32_t index = Sprite_AppendSlot();
    // Transparent, not smooth, and direct. Sprite_Add never passes transparent and direct
    // together, as it derives direct as the opposite of transparent.
    if (!LoadInto(index, name, frames, precise, true, false, xo, yo, true)) {
        Sprite_TakeBackSlot(index);
        return -1;
    }
    return index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xo,
                         int32_t yo)
{
    // The index is checked against the table's size only; an empty slot inside it is accepted and
    // filled by LoadInto.
    if (!name || ImageFile_IsURL(name) || !ImageFile_Exists(name) || index < 0 || index >= Sprite_Number())
        return false;
    const bool ok = LoadInto(index, name, frames, precise, true, false, xo, yo, true);
    InvalidateSpriteInstances(index);
    return ok;
}

int32_t Sprite_LoadCompleted(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    const auto* q = static_cast<const SpriteLoadRequest*>(userData);
    const char* url = r->url ? r->url : "";
    bool loaded = false;
    // Null when the slot was emptied during the download. The data is then ignored, but the result
    // map is still made, with status -1.
    CSprite* s = q ? Sprite_Data(q->index) : nullptr;
    if (r->httpStatus == 200 && r->received > 0 && !r->transferFailed && r->data && s) {
        // Takes the smaller of the two counts when dataSize is known: 5000 received with dataSize
        // 4096 gives 4096, while dataSize 0 gives 5000.
        const size_t size = size_t(std::min(r->received, r->dataSize > 0 ? r->dataSize : r->received));
        const bool transparent = q->flags & kLoadTransparent;
        // The same options a local file would get in Sprite_Add, including direct as the opposite
        // of transparent.
        loaded = s->LoadFromData(r->data, size, q->frames, q->flags & kLoadPrecise, transparent,
                                 q->flags & kLoadSmooth, q->xOrigin, q->yOrigin, !transparent);
        if (!loaded) DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
        Sprite_RecordName(q->index);
    }
    if (q) InvalidateSpriteInstances(q->index);
    *asyncLoad =
        DsMap_CreateWithPairsOrEnd(4, "filename", 0.0, url, "id", double(q ? q->index : -1), nullptr, "http_status",
                                   double(r->httpStatus), nullptr, "status", loaded ? 0.0 : -1.0, nullptr);
    return kAsyncImageLoaded;
}

void Sprite_LoadCleanup(HTTP_REQ_CONTEXT* r)
{
    delete static_cast<SpriteLoadRequest*>(r->userData);
    // Cleared so that a second call would delete null, which does nothing.
    r->userData = nullptr;
}
