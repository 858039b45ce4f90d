// Steam workshop items: creating and updating an item, subscriptions, installed items (whose
// folders the game may then read), downloads of single content files, and the events that
// answer each call or tell of Steam's own changes.
#include <cstring>
#include <string>
#include <vector>

#include "core/system/console.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "platform/files/bundle.h"
#include "script/value.h"
#include "services/steam_builtins.h"
#include "services/steam_internal.h"
#include "vm/calls/arg_getters.h"

namespace {

// Puts Steam workshop calls behind script built-ins and turns Steam's answers into script events.
// A built-in with a later answer starts the Steam call, registers a handler for it and returns a
// request id; the handler builds a map carrying the same id, posts it and finishes the pending
// entry. Notices that Steam sends unasked come through g_ugcCallbacks, which lives from
// Steam_UGC_Init to Steam_UGC_Shutdown. Folders of installed items are whitelisted at the start,
// on an installed notice and when a script asks for the install information.
constexpr size_t kFolderSize = 1024;
constexpr size_t kInfoFolderSize = 512;
constexpr size_t kDestMax = 1023;
// More subscribed items than any player has: a count past it is taken as this many.
constexpr uint32_t kSubscribedMax = 100000;
// The state values are bits that combine: 12 is 4 + 8, an installed item that needs an update.
constexpr uint32_t kStateLegacy = 2;
constexpr uint32_t kStateInstalled = 4;
constexpr uint32_t kStateNeedsUpdate = 8;
constexpr uint32_t kStateDownloading = 16;
constexpr uint32_t kStateDownloadPending = 32;

// Kept on the heap so that the registrations begin at init and end at shutdown.
struct CUGCCallbacks {
    SteamCallback subscribed;
    SteamCallback unsubscribed;
    SteamCallback installed;
};
CUGCCallbacks* g_ugcCallbacks = nullptr;

void* Ugc()
{
    return g_SteamInterfaces.ugc;
}

// Compares whole segments between slashes of either kind: "a/../b" is caught, while "a..b" is an
// ordinary name.
bool HasDotDotSegment(const std::string& path)
{
    size_t start = 0;
    // With <= a path ending in a slash still gets its empty last segment looked at; the next start
    // is then size + 1 and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Admits an installed item's folder: absolute, not the root, no "..", ending in '/' so that
// sibling folders it prefixes stay out.
void AddFolderToWhitelist(std::string folder, bool legacy)
{
    // A legacy item's path names a single file, so the folder that holds it is the one to admit.
    if (legacy)
        folder = File_GetDirectory(folder);
    // Strips every trailing slash so that exactly one can be put back: "/w/12" and "/w/12//" both
    // end as "/w/12/". The size test keeps a lone "/" from becoming empty, and the next check
    // refuses it.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || folder[0] != '/' || folder == "/" || HasDotDotSegment(folder))
        return;
    folder += '/';
    // An item can come by several times, from the start, a notice and a script's query; a folder
    // already covered is neither added nor logged again.
    if (Whitelist_ContainsPrefix(folder.c_str()))
        return;
    DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
    Whitelist_Add(folder.c_str(), true);
}

uint32_t ItemState(uint64_t id)
{
    // Without the entry point the state is 0, so no bit is set and the item counts as not legacy.
    return STEAM_HAS(ugc, ISteamUGC_GetItemState) ? g_SteamApi.ISteamUGC_GetItemState(Ugc(), id) : 0;
}

// The install information: true when installed, with the folder read within its size.
bool InstallInfo(uint64_t id, size_t folderSize, uint64_t* size, std::string* folder)
{
    // On false the caller's folder string is left untouched.
    if (!STEAM_HAS(ugc, ISteamUGC_GetItemInstallInfo))
        return false;
    // Steam is told folderSize while the buffer has one zero byte more, so the text stays
    // terminated even when Steam fills the whole size.
    std::vector<char> buffer(folderSize + 1, 0);
    uint32_t stamp = 0;
    if (!g_SteamApi.ISteamUGC_GetItemInstallInfo(Ugc(), id, size, buffer.data(), uint32_t(folderSize), &stamp))
        return false;
    *folder = Steam_Field(buffer.data(), folderSize);
    return true;
}

void PostItemNotice(const char* type, uint64_t published)
{
    // Held from the creation of the map until it is posted, so that other holders of the lock
    // never meet a half-filled map.
    DsMutexHold hold;
    const int32_t map = DsMap_CreateWithPairsOrEnd(1, "event_type", 0.0, type);
    // Stored as a 64-bit integer because a double holds whole numbers exactly only up to 2^53:
    // 9007199254740993 would turn into 9007199254740992.
    DsMap_AddInt64OrEnd(map, "published_file_id", int64_t(published));
    Steam_PostEvent(map);
}

void OnSubscribed(void*, const void* record)
{
    const auto* r = static_cast<const SteamItemNotice*>(record);
    // Notices about items of other apps are dropped here.
    if (r->app != Steam_AppId())
        return;
    DebugConsole->Output("Steam UGC - an item was subscribed (%llu)\n", (unsigned long long)r->published);
    PostItemNotice("ugc_item_subscribed", r->published);
}

void OnUnsubscribed(void*, const void* record)
{
    const auto* r = static_cast<const SteamItemNotice*>(record);
    if (r->app != Steam_AppId())
        return;
    DebugConsole->Output("Steam UGC - an item was unsubscribed (%llu)\n", (unsigned long long)r->published);
    PostItemNotice("ugc_item_unsubscribed", r->published);
}

void OnInstalled(void*, const void* record)
{
    const auto* r = static_cast<const SteamItemInstalled*>(record);
    if (r->app != Steam_AppId())
        return;
    DebugConsole->Output("SteamUGC - an item was installed (%x)\n", uint32_t(r->published));
    // Comes before the event is posted, so the folder is already admitted when the script hears of
    // the item.
    Steam_UGC_AddToWhitelist(r->published);
    PostItemNotice("ugc_item_installed", r->published);
}

// The map every call's answer starts with.
int32_t ResultMap(const SteamPending* p, const char* type, int32_t result)
{
    // Each entry is a key, a number and a string; a null string means that the number is the
    // value. The leading 3 must match the number of entries, and the numbers are passed as
    // explicit doubles because the argument list varies in length.
    return DsMap_CreateWithPairsOrEnd(3, "id", double(p->id), nullptr, "event_type", 0.0, type, "result",
                                      double(result), nullptr);
}

void OnItemCreated(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamItemCreated*>(record);
    DsMutexHold hold;
    // An I/O failure is reported as result 0 in place of the code in the record.
    const int32_t map = ResultMap(p, "ugc_create_item", ioFailure ? 0 : r->result);
    DsMap_AddRealOrEnd(map, "legal_agreement_required", r->agreementRequired ? 1 : 0);
    DsMap_AddInt64OrEnd(map, "published_file_id", int64_t(r->published));
    Steam_PostEvent(map);
    SteamPending_Finish(p);
}

void OnItemUpdated(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamItemUpdateSubmitted*>(record);
    DsMutexHold hold;
    // This event carries no item id, so a script matches it to its update by the request id.
    const int32_t map = ResultMap(p, "ugc_update_item", ioFailure ? 0 : r->result);
    DsMap_AddRealOrEnd(map, "legal_agreement_required", r->agreementRequired ? 1 : 0);
    Steam_PostEvent(map);
    SteamPending_Finish(p);
}

// Subscribing and unsubscribing are answered with the same record layout, so the two handlers
// differ only in the event type they pass.
void PostSubscription(SteamPending* p, const void* record, bool ioFailure, const char* type)
{
    const auto* r = static_cast<const SteamItemSubscribeResult*>(record);
    DsMutexHold hold;
    const int32_t map = ResultMap(p, type, ioFailure ? 0 : r->result);
    DsMap_AddInt64OrEnd(map, "published_file_id", int64_t(r->published));
    Steam_PostEvent(map);
    SteamPending_Finish(p);
}

void OnSubscribeResult(SteamPending* p, const void* record, bool io)
{
    PostSubscription(p, record, io, "ugc_subscribe_item");
}

void OnUnsubscribeResult(SteamPending* p, const void* record, bool io)
{
    PostSubscription(p, record, io, "ugc_unsubscribe_item");
}

void OnDownloaded(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamUgcDownloaded*>(record);
    DsMutexHold hold;
    const int32_t map = ResultMap(p, "ugc_download", ioFailure ? 0 : r->result);
    DsMap_AddStringOrEnd(map, "original_filename", Steam_Field(r->name, sizeof r->name).c_str());
    // The name that F_SteamUgcDownload kept in the pending entry, relative to the save area and
    // not the full path given to Steam.
    DsMap_AddStringOrEnd(map, "dest_filename", p->text.c_str());
    DsMap_AddInt64OrEnd(map, "ugc_handle", int64_t(r->file));
    Steam_PostEvent(map);
    // Comes last, after the id and the text of the pending entry have been read for the map.
    SteamPending_Finish(p);
}

// Starts an asynchronous call's handler and gives its request id.
int32_t Track(SteamCall call, int32_t callbackId, int32_t size, SteamPendingFn fn)
{
    // The same id goes into the pending entry and back to the script, which finds it again under
    // "id" in the answering event.
    const int32_t id = Steam_TakeRequestId();
    SteamPending_Start(call, callbackId, size, fn, id);
    return id;
}

const char* Arg(ScriptValue* args, int i)
{
    const char* text = GetArgString(args, i);
    return text ? text : "";
}

// True means that the caller must stop, with the answer already written. The workshop interface is
// tested as well, since Steam can be running without having given one. The default answer is -1; a
// call whose answer is a handle passes 0.
bool Off(ScriptValue* result, double off = -1)
{
    if (Steam_IsInitialised() && g_SteamInterfaces.ugc != nullptr)
        return false;
    SetReal(*result, off);
    return true;
}

// A set-text call: 1 or 0 from Steam.
void SetText(ScriptValue* result, ScriptValue* args, bool (*call)(void*, uint64_t, const char*))
{
    if (Off(result))
        return;
    // Handles pass through scripts as signed 64-bit values; the cast restores the same bits, so
    // one with the top bit set looks negative to a script but still reaches Steam unchanged.
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const char* text = Arg(args, 1);
    // The function is a slot of g_SteamApi, null when the library lacks it; that gives 0, just as
    // a refusal by Steam does.
    SetReal(*result, call && call(Ugc(), handle, text) ? 1 : 0);
}

}  // namespace

void Steam_UGC_AddToWhitelist(uint64_t published)
{
    // Needed only for the legacy bit, which decides whether the path or its parent folder is
    // admitted.
    const uint32_t state = ItemState(published);
    uint64_t size = 0;
    std::string folder;
    // An item that is subscribed but not yet installed stops here; OnInstalled brings it back once
    // its files are there.
    if (!InstallInfo(published, kFolderSize, &size, &folder))
        return;
    AddFolderToWhitelist(folder, (state & kStateLegacy) != 0);
}

void Steam_UGC_Init()
{
    g_ugcCallbacks = new CUGCCallbacks;
    g_ugcCallbacks->subscribed.Register(kSteamItemSubscribed, sizeof(SteamItemNotice), OnSubscribed, nullptr);
    g_ugcCallbacks->unsubscribed.Register(kSteamItemUnsubscribed, sizeof(SteamItemNotice), OnUnsubscribed, nullptr);
    g_ugcCallbacks->installed.Register(kSteamItemInstalled, sizeof(SteamItemInstalled), OnInstalled, nullptr);
    if (Steam_LoggedOn())
        DebugConsole->Output("Logged in steam user id %llu\n", (unsigned long long)Steam_UserId());
    // The callbacks stay registered on this path, and Steam_UGC_Shutdown still removes them.
    if (!Ugc()) {
        DebugConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    uint32_t count =
        g_SteamApi.ISteamUGC_GetNumSubscribedItems ? g_SteamApi.ISteamUGC_GetNumSubscribedItems(Ugc()) : 0;
    DebugConsole->Output("Found %d subscribed items\n", int32_t(count));
    // Bounds the allocation below: 100000 ids of 8 bytes take 800000 bytes at most. The log line
    // above shows the count before this limit.
    if (count > kSubscribedMax)
        count = kSubscribedMax;
    if (count == 0 || !g_SteamApi.ISteamUGC_GetSubscribedItems)
        return;
    std::vector<uint64_t> ids(count);
    uint32_t got = g_SteamApi.ISteamUGC_GetSubscribedItems(Ugc(), ids.data(), count);
    // The number written is limited to the vector's size, so the loop cannot read past it.
    if (got > count)
        got = count;
    // Items installed in an earlier session need this pass, since the installed notice tells of
    // new installations.
    for (uint32_t i = 0; i < got; ++i)
        Steam_UGC_AddToWhitelist(ids[i]);
}

void Steam_UGC_Shutdown()
{
    // Makes a second shutdown, or one without an init, do nothing.
    if (!g_ugcCallbacks)
        return;
    // Unregistered before the delete, so no callback stays registered in freed memory.
    g_ugcCallbacks->subscribed.Unregister();
    g_ugcCallbacks->unsubscribed.Unregister();
    g_ugcCallbacks->installed.Unregister();
    delete g_ugcCallbacks;
    g_ugcCallbacks = nullptr;
}

STEAM_BUILTIN(F_SteamUgcCreateItem)
{
    // Off has already written -1 when it gives true; writing it again covers the case where only
    // the entry point is missing.
    if (Off(result) || !g_SteamApi.ISteamUGC_CreateItem)
        return SetReal(*result, -1);
    const uint32_t app = uint32_t(GetArgInt32(args, 0));
    const int32_t type = GetArgInt32(args, 1);
    const SteamCall call = g_SteamApi.ISteamUGC_CreateItem(Ugc(), app, type);
    // The new item's id is not known yet; it comes with the "ugc_create_item" event.
    SetReal(*result, Track(call, kSteamItemCreated, sizeof(SteamItemCreated), OnItemCreated));
}

STEAM_BUILTIN(F_SteamUgcStartItemUpdate)
{
    // The answer is an update handle, so failure is 0 here and not the -1 of the built-ins that
    // return a request id.
    if (Off(result, 0) || !g_SteamApi.ISteamUGC_StartItemUpdate)
        return SetReal(*result, 0);
    const uint32_t app = uint32_t(GetArgInt32(args, 0));
    const uint64_t published = uint64_t(GetArgInt64(args, 1));
    // Returned as a 64-bit integer, because a double could not hold every handle exactly.
    Steam_SetInt64(result, int64_t(g_SteamApi.ISteamUGC_StartItemUpdate(Ugc(), app, published)));
}

STEAM_BUILTIN(F_SteamUgcSetItemTitle) { SetText(result, args, g_SteamApi.ISteamUGC_SetItemTitle); }
STEAM_BUILTIN(F_SteamUgcSetItemDescription) { SetText(result, args, g_SteamApi.ISteamUGC_SetItemDescription); }

STEAM_BUILTIN(F_SteamUgcSetItemVisibility)
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const int32_t visibility = GetArgInt32(args, 1);
    SetReal(*result, g_SteamApi.ISteamUGC_SetItemVisibility &&
                             g_SteamApi.ISteamUGC_SetItemVisibility(Ugc(), handle, visibility)
                         ? 1
                         : 0);
}

STEAM_BUILTIN(F_SteamUgcSetItemTags)
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const ScriptValue& tags = args[1];
    // The strings of the array's first row, in order; anything else gives 0 without a call.
    std::vector<const char*> texts;
    // The kind is checked before the array pointer is used, and an array without rows is passed
    // over.
    if (ValueKind(tags) == VALUE_ARRAY && tags.arr && tags.arr->rowCount > 0) {
        const ArrayRow& row = tags.arr->rows[0];
        for (int32_t i = 0; i < row.length; ++i) {
            const ScriptValue& v = row.items[i];
            // Elements that are not strings are skipped and the others keep their order: "a", 5,
            // "b" sends "a" and "b". The pointers are borrowed from the script's strings and are
            // used only during this call.
            if (ValueKind(v) == VALUE_STRING && v.str && v.str->text)
                texts.push_back(v.str->text);
        }
    }
    // An empty list never reaches Steam, so this built-in cannot be used to remove all tags.
    if (texts.empty() || !g_SteamApi.ISteamUGC_SetItemTags)
        return SetReal(*result, 0);
    // Points into the vector, which therefore has to stay unchanged until the call returns.
    const SteamStringArray array{texts.data(), int32_t(texts.size())};
    SetReal(*result, g_SteamApi.ISteamUGC_SetItemTags(Ugc(), handle, &array) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamUgcSetItemContent)
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const char* name = Arg(args, 1);
    std::string path;
    // The save area is tried before the game's own files, so a folder of the same name there wins.
    // The path holds the candidate of the last attempt, which is the one found when the test
    // passes.
    if (!(LoadSave_SavePath(path, name) && DirectoryExists(path.c_str())) &&
        !(LoadSave_BundlePath(path, name) && DirectoryExists(path.c_str()))) {
        DebugConsole->Output("ERROR:failed to find content directory %s\n", name);
        return SetReal(*result, 0);
    }
    DebugConsole->Output("Found content directory: %s\n", path.c_str());
    // Held as an integer so that the same 1 or 0 serves the log line and the answer.
    const int32_t ok = g_SteamApi.ISteamUGC_SetItemContent &&
                       g_SteamApi.ISteamUGC_SetItemContent(Ugc(), handle, path.c_str());
    DebugConsole->Output("SetItemContent result=%d\n", ok);
    SetReal(*result, ok);
}

STEAM_BUILTIN(F_SteamUgcSetItemPreview)
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const char* name = Arg(args, 1);
    std::string path;
    // Steam opens the file itself, so it is given the path found here and not the script's name.
    if (!Steam_FindLocalFile(name, path)) {
        DebugConsole->Output("ERROR:failed to find preview file %s\n", name);
        return SetReal(*result, 0);
    }
    DebugConsole->Output("found preview file: %s\n", path.c_str());
    const int32_t ok = g_SteamApi.ISteamUGC_SetItemPreview &&
                       g_SteamApi.ISteamUGC_SetItemPreview(Ugc(), handle, path.c_str());
    DebugConsole->Output("SetItemPreview result=%d\n", ok);
    SetReal(*result, ok);
}

STEAM_BUILTIN(F_SteamUgcSubmitItemUpdate)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_SubmitItemUpdate)
        return SetReal(*result, -1);
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    // The second argument is the change note; a missing text is sent as an empty one.
    const SteamCall call = g_SteamApi.ISteamUGC_SubmitItemUpdate(Ugc(), handle, Arg(args, 1));
    SetReal(*result, Track(call, kSteamItemUpdateSubmitted, sizeof(SteamItemUpdateSubmitted), OnItemUpdated));
}

STEAM_BUILTIN(F_SteamUgcGetItemUpdateProgress)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_GetItemUpdateProgress)
        return SetReal(*result, -1);
    static const char* const kStatus[] = {"Invalid", "PreparingConfig", "PreparingContent",
                                          "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const int32_t mapIndex = GetArgInt32(args, 1);
    // Start at zero so that the map has defined numbers even if Steam writes neither.
    uint64_t processed = 0, total = 0;
    const int32_t status = g_SteamApi.ISteamUGC_GetItemUpdateProgress(Ugc(), handle, &processed, &total);
    // A negative index skips the map, and the answer is still 1.
    if (mapIndex >= 0) {
        DsMutexHold hold;
        DsMap_Clear(mapIndex);
        DsMap_AddReal(mapIndex, "status_code", status);
        // The range test guards the six-entry table: a status of 6 gives "unknown", while
        // "status_code" still holds the 6.
        DsMap_AddString(mapIndex, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        // Byte counts are stored as reals, which are exact up to 2^53.
        DsMap_AddReal(mapIndex, "bytes_processed", double(processed));
        DsMap_AddReal(mapIndex, "bytes_total", double(total));
    }
    SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamUgcSubscribeItem)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_SubscribeItem)
        return SetReal(*result, -1);
    const SteamCall call = g_SteamApi.ISteamUGC_SubscribeItem(Ugc(), uint64_t(GetArgInt64(args, 0)));
    SetReal(*result, Track(call, kSteamItemSubscribeResult, sizeof(SteamItemSubscribeResult), OnSubscribeResult));
}

STEAM_BUILTIN(F_SteamUgcUnsubscribeItem)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_UnsubscribeItem)
        return SetReal(*result, -1);
    const SteamCall call = g_SteamApi.ISteamUGC_UnsubscribeItem(Ugc(), uint64_t(GetArgInt64(args, 0)));
    // The callback id differs from that of subscribing, but the record type is the same.
    SetReal(*result,
            Track(call, kSteamItemUnsubscribeResult, sizeof(SteamItemSubscribeResult), OnUnsubscribeResult));
}

STEAM_BUILTIN(F_SteamUgcNumSubscribedItems)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_GetNumSubscribedItems)
        return SetReal(*result, -1);
    SetReal(*result, g_SteamApi.ISteamUGC_GetNumSubscribedItems(Ugc()));
}

STEAM_BUILTIN(F_SteamUgcGetSubscribedItems)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_GetNumSubscribedItems)
        return SetReal(*result, -1);
    const int32_t list = GetArgInt32(args, 0);
    uint32_t n = g_SteamApi.ISteamUGC_GetNumSubscribedItems(Ugc());
    // The limit used at the start holds here too, whereas F_SteamUgcNumSubscribedItems gives the
    // number without it.
    if (n > kSubscribedMax)
        n = kSubscribedMax;
    if (list < 0)
        return SetReal(*result, 0);
    DsMutexHold hold;
    DsList_Clear(list);   // a list that does not exist is reported here, once
    // The list is already cleared at this point, so an answer of 0 does not leave old ids in it.
    if (n == 0 || !g_SteamApi.ISteamUGC_GetSubscribedItems || !DsList_Get(list))
        return SetReal(*result, 0);
    std::vector<uint64_t> ids(n);
    uint32_t got = g_SteamApi.ISteamUGC_GetSubscribedItems(Ugc(), ids.data(), n);
    if (got > n)
        got = n;
    for (uint32_t i = 0; i < got; ++i)
        DsList_AddInt64(list, int64_t(ids[i]));
    // Counts the ids really added, which may be fewer than the number Steam announced.
    SetReal(*result, got);
}

STEAM_BUILTIN(F_SteamUgcGetItemInstallInfo)
{
    if (Off(result))
        return;
    const uint64_t id = uint64_t(GetArgInt64(args, 0));
    const int32_t mapIndex = GetArgInt32(args, 1);
    const uint32_t state = ItemState(id);
    uint64_t size = 0;
    std::string folder;
    // Read before the lock is taken, so the ds lock is not held during the call into Steam.
    const bool installed = InstallInfo(id, kInfoFolderSize, &size, &folder);
    if (mapIndex >= 0) {
        DsMutexHold hold;
        // Cleared even when the item is not installed, so an earlier item's entries cannot be
        // taken for this one's.
        DsMap_Clear(mapIndex);
        if (installed) {
            DsMap_AddReal(mapIndex, "size_on_disk", double(size));
            DsMap_AddReal(mapIndex, "legacy_item", (state & kStateLegacy) ? 1 : 0);
            DsMap_AddString(mapIndex, "folder", folder.c_str());
        }
    }
    // Runs after the lock is released, and also when the script gave no map.
    if (installed)
        AddFolderToWhitelist(folder, (state & kStateLegacy) != 0);
    SetReal(*result, installed ? 1 : 0);
}

STEAM_BUILTIN(F_SteamUgcGetItemUpdateInfo)
{
    if (Off(result))
        return;
    const uint64_t id = uint64_t(GetArgInt64(args, 0));
    const int32_t mapIndex = GetArgInt32(args, 1);
    uint64_t downloaded = 0, total = 0;
    // Decides both the answer and whether the map is filled; the flags themselves come from the
    // item's state.
    const bool known = g_SteamApi.ISteamUGC_GetItemDownloadInfo &&
                       g_SteamApi.ISteamUGC_GetItemDownloadInfo(Ugc(), id, &downloaded, &total);
    const uint32_t state = ItemState(id);
    if (mapIndex >= 0) {
        DsMutexHold hold;
        DsMap_Clear(mapIndex);
        if (known) {
            // Each flag is one bit of the state: 28 is 4 + 8 + 16, so the item is installed, needs
            // an update and is downloading, while the legacy and pending entries are 0.
            DsMap_AddReal(mapIndex, "needs_update", (state & kStateNeedsUpdate) ? 1 : 0);
            DsMap_AddReal(mapIndex, "is_downloading", (state & kStateDownloading) ? 1 : 0);
            DsMap_AddReal(mapIndex, "bytes_downloaded", double(downloaded));
            DsMap_AddReal(mapIndex, "bytes_total", double(total));
            DsMap_AddReal(mapIndex, "is_legacy", (state & kStateLegacy) ? 1 : 0);
            DsMap_AddReal(mapIndex, "is_download_pending", (state & kStateDownloadPending) ? 1 : 0);
            DsMap_AddReal(mapIndex, "is_installed", (state & kStateInstalled) ? 1 : 0);
        }
    }
    SetReal(*result, known ? 1 : 0);
}

STEAM_BUILTIN(F_SteamUgcDownload)
{
    // This call goes through remote storage, so that interface is tested in place of the workshop
    // one that Off looks at.
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_UGCDownloadToLocation))
        return SetReal(*result, -1);
    const uint64_t content = uint64_t(GetArgInt64(args, 0));
    std::string name = Arg(args, 1);
    // The name stays inside the save area: no absolute path, no step up.
    if ((!name.empty() && (name[0] == '/' || name[0] == '\\')) || HasDotDotSegment(name)) {
        DebugConsole->Output("steam_ugc_download: refused destination %s\n", name.c_str());
        return SetReal(*result, -1);
    }
    if (name.size() > kDestMax)
        name.resize(kDestMax);
    // Taken by hand instead of through Track, because the pending entry itself is needed below to
    // hold the name.
    const int32_t id = Steam_TakeRequestId();
    const std::string path = GetSavePrePend() + name;
    const SteamCall call =
        g_SteamApi.ISteamRemoteStorage_UGCDownloadToLocation(g_SteamInterfaces.remoteStorage, content, path.c_str(), 0);
    SteamPending* p = SteamPending_Start(call, kSteamUgcDownloaded, sizeof(SteamUgcDownloaded), OnDownloaded, id);
    // OnDownloaded reads this back as "dest_filename", so it has to be set before the answer is
    // handled.
    p->text = name;
    SetReal(*result, id);
}
