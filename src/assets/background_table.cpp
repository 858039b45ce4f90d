// The background table and its operations.
#include "assets/background_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/background.h"
#include "assets/image_file.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "data/ds_native.h"
#include "platform/system/http_get.h"
#include "vm/values/constants.h"

namespace {

// Keeps the backgrounds by index, each slot owning its object. Adding appends a slot and loads
// into it, dropping the slot again if the load fails, while deleting only empties a slot so that
// other indices stay valid. For a web address the slot is made at once and a request carries its
// index; Background_LoadCompleted looks that index up again when the data arrive, and
// Background_LoadCleanup frees the request.
struct Slot {
    CBackground* background;
    std::string name;
};

// Slots hold raw pointers, so FreeSlot must run before one is removed or overwritten. Growing the
// vector moves the slots but not the backgrounds: a CBackground pointer survives an add, a Slot
// reference may not.
std::vector<Slot> s_slots;

// Flags of a download's user data.
constexpr int32_t kLoadTransparent = 1, kLoadSmooth = 2, kLoadPreload = 4;
constexpr int32_t kBackgroundTag = 7;
constexpr int32_t kAsyncImageLoaded = 60;

// Holds an index rather than a pointer, so a background deleted during the download is found
// missing instead of being written to.
struct BackgroundLoadRequest {
    int32_t index;
    int32_t flags;
};

bool InRange(int32_t index) { return index >= 0 && index < int32_t(s_slots.size()); }

std::string NewName(int32_t index)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "__newbackground%d", index);
    return buffer;
}

void FreeSlot(Slot& slot)
{
    delete slot.background;
    slot.background = nullptr;
    slot.name.clear();
}

// A slot that holds nothing gets an empty background.
CBackground* Ensure(int32_t index)
{
    // The index must already be in range. No name is set here, so a slot emptied by FreeSlot stays
    // nameless.
    if (!s_slots[size_t(index)].background) s_slots[size_t(index)].background = new CBackground();
    return s_slots[size_t(index)].background;
}

// Drops the last slot again (an add that did not load).
void TakeBackLast()
{
    FreeSlot(s_slots.back());
    s_slots.pop_back();
}

void StartDownload(int32_t index, const char* url, bool transparent, bool smooth, bool preload)
{
    // The flags are combined as bits: transparent with preload gives 1 + 4 = 5.
    auto* request = new BackgroundLoadRequest{
        index, (transparent ? kLoadTransparent : 0) | (smooth ? kLoadSmooth : 0) | (preload ? kLoadPreload : 0)};
    // Once started, the request is freed by Background_LoadCleanup; if the start fails it is still
    // owned here.
    if (!HttpGetLink_Start(url, kBackgroundTag, Background_LoadCompleted, Background_LoadCleanup, request))
        delete request;   // no networking layer: the slot stays empty
}

}  // namespace

void Background_Free()
{
    for (Slot& slot : s_slots) FreeSlot(slot);
    s_slots.clear();
    s_slots.shrink_to_fit();
}

void Background_Shutdown() { Background_Free(); }

void Background_SetCount(int32_t n)
{
    Background_Free();
    s_slots.resize(size_t(n > 0 ? n : 0), Slot{nullptr, {}});
}

void Background_Put(int32_t index, CBackground* background, const char* name)
{
    // The table takes ownership in either case, so the caller must not use or delete the
    // background after a refused index.
    if (!InRange(index)) {
        delete background;
        return;
    }
    // The old background is deleted before the new one is stored, so the two must not be the same
    // object.
    FreeSlot(s_slots[size_t(index)]);
    s_slots[size_t(index)] = {background, name ? name : ""};
}

void Background_InitTextures()
{
    for (Slot& slot : s_slots)
        if (slot.background) {
            // The texture comes first because the entry records its slot. Game-file entries are
            // left as they are by BuildFrameEntry.
            slot.background->CreateTexture();
            slot.background->BuildFrameEntry();
        }
}

int32_t Background_Number() { return int32_t(s_slots.size()); }

bool Background_Exists(int32_t index) { return InRange(index) && s_slots[size_t(index)].background; }

const char* Background_Name(int32_t index)
{
    // The text belongs to the slot: the pointer holds only until the slot is changed or the table
    // grows.
    return Background_Exists(index) ? s_slots[size_t(index)].name.c_str() : "<undefined>";
}

int32_t Background_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < s_slots.size(); i++)
        if (s_slots[i].background && s_slots[i].name == name) return int32_t(i);
    return -1;
}

CBackground* Background_Data(int32_t index) { return InRange(index) ? s_slots[size_t(index)].background : nullptr; }

int32_t Background_AddEmpty()
{
    const int32_t index = int32_t(s_slots.size());
    s_slots.push_back({new CBackground(), NewName(index)});
    return index;
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload)
{
    if (!name) return -1;
    if (ImageFile_IsURL(name)) {
        const int32_t index = Background_AddEmpty();
        StartDownload(index, name, transparent, smooth, preload);
        return index;
    }
    if (!ImageFile_Exists(name)) return -1;
    const int32_t index = Background_AddEmpty();
    // The last argument is the opposite of transparent, whereas Background_AddAlpha passes true
    // for both.
    if (!s_slots.back().background->LoadFromFile(name, transparent, smooth, preload, !transparent)) {
        TakeBackLast();
        return -1;
    }
    return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload)
{
    if (!InRange(index) || !name) return false;
    if (ImageFile_IsURL(name)) {
        Ensure(index);
        StartDownload(index, name, transparent, smooth, preload);
        // A web address answers false whether or not the request starts; the outcome comes later
        // through Background_LoadCompleted.
        return false;
    }
    // A missing file is caught before Ensure, so the present background stays untouched.
    if (!ImageFile_Exists(name)) return false;
    return Ensure(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
}

int32_t Background_AddAlpha(const char* name, bool preload)
{
    if (!name || ImageFile_IsURL(name) || !ImageFile_Exists(name)) return -1;
    const int32_t index = Background_AddEmpty();
    if (!s_slots.back().background->LoadFromFile(name, true, false, preload, true)) {
        TakeBackLast();
        return -1;
    }
    return index;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload)
{
    if (!name || ImageFile_IsURL(name) || !ImageFile_Exists(name) || !InRange(index)) return false;
    return Ensure(index)->LoadFromFile(name, true, false, preload, true);
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index)) return false;
    // The slot itself remains: Background_Number does not change and the index can be filled again
    // by a replace or an assign.
    FreeSlot(s_slots[size_t(index)]);
    return true;
}

int32_t Background_Duplicate(int32_t index)
{
    if (!Background_Exists(index)) return -1;
    const int32_t copy = Background_AddEmpty();
    // Both backgrounds are fetched after the add, which may have moved the slots.
    CBackground* b = s_slots[size_t(copy)].background;
    // Cleared so that ENOMEM found below can only come from this copy.
    errno = 0;
    // A shared page image is read back so that the copy gets its own bitmap. A false result is
    // normal when CopyFrom already copied one, so errno decides about failure instead.
    if (b->CopyFrom(s_slots[size_t(index)].background)) b->CreateBitmapFromTexture();
    // A copy that memory refused on the way (said) is no background of the game's.
    if (errno == ENOMEM) {
        TakeBackLast();
        return -1;
    }
    return copy;
}

void Background_TakeBack(int32_t index)
{
    // Only the last slot can go without shifting other indices. In an empty table the last index
    // works out as -1, which the first test rules out.
    if (index >= 0 && index == Background_Number() - 1) TakeBackLast();
}

bool Background_Assign(int32_t destination, int32_t source)
{
    if (!InRange(destination) || !InRange(source) || !s_slots[size_t(source)].background) return false;
    // Unlike Background_Duplicate there is no read-back, so a game-file image stays shared with
    // the source.
    return Ensure(destination)->CopyFrom(s_slots[size_t(source)].background);
}

int32_t Background_LoadCompleted(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    const auto* request = static_cast<const BackgroundLoadRequest*>(userData);
    const char* url = r->url ? r->url : "";
    // The map says "status" 0 only when the image decoded into the slot.
    bool loaded = false;
    CBackground* b = request ? Background_Data(request->index) : nullptr;
    if (r->httpStatus == 200 && r->received > 0 && !r->transferFailed && r->data && b) {
        int w = 0, h = 0;
        // Decodes no more than either count allows: 900 received of a 1000 byte buffer gives 900.
        // A dataSize of 0 or less is ignored and received is used alone.
        const size_t size = size_t(std::min(r->received, r->dataSize > 0 ? r->dataSize : r->received));
        uint32_t* pixels = ImageData_Decode(r->data, size, &w, &h);
        const bool transparent = request->flags & kLoadTransparent;
        loaded = pixels && b->LoadFromPixels(pixels, w, h, transparent, request->flags & kLoadSmooth,
                                             request->flags & kLoadPreload, !transparent);
        MEMORY_FREE(pixels);
        if (!loaded) DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
    }
    *asyncLoad = DsMap_CreateWithPairsOrEnd(4, "filename", 0.0, url, "id", double(request ? request->index : -1),
                                            nullptr, "http_status", double(r->httpStatus), nullptr, "status",
                                            loaded ? 0.0 : -1.0, nullptr);
    // Failures return the same subtype and also get a map, with "status" -1, so the game hears of
    // each completed request.
    return kAsyncImageLoaded;
}

void Background_LoadCleanup(HTTP_REQ_CONTEXT* r)
{
    delete static_cast<BackgroundLoadRequest*>(r->userData);
    // Nulled so that a second clean-up would delete nothing.
    r->userData = nullptr;
}

void Backgrounds_Install() { g_ConstantResourceFind[RESOURCE_BACKGROUND] = Background_Find; }
