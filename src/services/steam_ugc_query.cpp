// Steam workshop queries and item details: a query is made, narrowed and sent; its items come
// back in one event as a list of maps, and the query is released. One item's details can be
// asked for by id.
#include <string>

#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "script/value.h"
#include "services/steam_builtins.h"
#include "services/steam_internal.h"
#include "vm/calls/arg_getters.h"

namespace {

// Turns script calls into Steam workshop requests and turns the answers into event maps. A create
// call hands the script a query handle, the option calls change that query by handle, and sending
// it registers a pending call and returns a request id at once. The completion handler later posts
// a map with the same id, which is how a script matches an answer to its request. Options must be
// set before sending, and a handle serves one send, because the handler releases the query once
// its items are read. A details request takes the same pending route without a handle.
constexpr uint32_t kPageMax = 50;

void* Ugc()
{
    return g_SteamInterfaces.ugc;
}

// Fills a map the caller has already created, so both a query's items and a single details event
// get the same keys. Ids and file handles go in as 64-bit integers because a double is exact only
// up to 9007199254740992, and Steam ids are larger. The sizeof bounds work because the text fields
// are arrays inside the record; they would be wrong for pointers.
void DetailsToMap(int32_t map, const SteamUgcDetails& d)
{
    DsMap_AddInt64OrEnd(map, "published_file_id", int64_t(d.published));
    DsMap_AddRealOrEnd(map, "result", d.result);
    DsMap_AddRealOrEnd(map, "file_type", d.fileType);
    DsMap_AddRealOrEnd(map, "creator_app_id", d.creatorApp);
    DsMap_AddRealOrEnd(map, "consumer_app_id", d.consumerApp);
    DsMap_AddStringOrEnd(map, "title", Steam_Field(d.title, sizeof d.title).c_str());
    DsMap_AddStringOrEnd(map, "description", Steam_Field(d.description, sizeof d.description).c_str());
    DsMap_AddInt64OrEnd(map, "steam_id_owner", int64_t(d.owner));
    DsMap_AddRealOrEnd(map, "time_created", d.timeCreated);
    DsMap_AddRealOrEnd(map, "time_updated", d.timeUpdated);
    DsMap_AddRealOrEnd(map, "time_added_to_user_list", d.timeAdded);
    DsMap_AddRealOrEnd(map, "visibility", d.visibility);
    DsMap_AddRealOrEnd(map, "banned", d.banned ? 1 : 0);
    DsMap_AddRealOrEnd(map, "accepted_for_use", d.accepted ? 1 : 0);
    DsMap_AddRealOrEnd(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    DsMap_AddStringOrEnd(map, "tags", Steam_Field(d.tags, sizeof d.tags).c_str());
    DsMap_AddInt64OrEnd(map, "handle_file", int64_t(d.file));
    DsMap_AddInt64OrEnd(map, "handle_preview_file", int64_t(d.previewFile));
    DsMap_AddStringOrEnd(map, "filename", Steam_Field(d.fileName, sizeof d.fileName).c_str());
    DsMap_AddRealOrEnd(map, "file_size", d.fileSize);
    DsMap_AddRealOrEnd(map, "preview_file_size", d.previewSize);
    DsMap_AddStringOrEnd(map, "url", Steam_Field(d.url, sizeof d.url).c_str());
    DsMap_AddRealOrEnd(map, "votes_up", d.votesUp);
    DsMap_AddRealOrEnd(map, "votes_down", d.votesDown);
    DsMap_AddRealOrEnd(map, "score", double(d.score));
    DsMap_AddRealOrEnd(map, "num_children", d.children);
    // The low 32 bits of a Steam id are the account number: owner 76561197960265729 gives 1.
    DsMap_AddRealOrEnd(map, "account_id_owner", int32_t(uint32_t(d.owner)));
}

void OnQueryCompleted(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamUgcQueryCompleted*>(record);
    // An I/O failure is reported as result 0, which also fails the test for 1 below, so no items
    // are read.
    const int32_t result = ioFailure ? 0 : r->result;
    // Held until the function returns, so the map, its list and the items are built and posted
    // under one lock.
    DsMutexHold hold;
    // The leading 5 counts the groups of key, number and text that follow, and must change when a
    // group is added or removed. A null text leaves the number as the value.
    const int32_t map = DsMap_CreateWithPairsOrEnd(5, "id", double(p->id), nullptr, "event_type", 0.0, "ugc_query",
                                                   "result", double(result), nullptr, "num_results",
                                                   double(r->numResults), nullptr, "total_matching",
                                                   double(r->totalMatching), nullptr);
    DsMap_AddInt64OrEnd(map, "ugc_query_handle", int64_t(r->query));
    DsMap_AddRealOrEnd(map, "cached_data", r->cached ? 1 : 0);
    // The results_list key exists only for a successful query with at least one result, so a
    // script has to test for it before reading.
    if (result == 1 && r->numResults > 0) {
        const int32_t list = DsList_Create();
        DsMap_AddList(map, "results_list", list);
        // At most one page, and never more than Steam reported.
        const uint32_t n = r->numResults < kPageMax ? r->numResults : kPageMax;
        // One heap record serves the whole loop, as its text arrays make it bulky. It is reset on
        // each pass so that nothing from the previous item remains.
        auto* details = new SteamUgcDetails;
        for (uint32_t i = 0; i < n; ++i) {
            *details = SteamUgcDetails{};
            // An item Steam cannot deliver is skipped, so the list can be shorter than
            // num_results. With 3 results and a failure at index 1, the list holds items 0 and 2
            // at positions 0 and 1.
            if (!g_SteamApi.ISteamUGC_GetQueryUGCResult ||
                !g_SteamApi.ISteamUGC_GetQueryUGCResult(Ugc(), r->query, i, details))
                continue;
            const int32_t item = DsMap_CreateOrEnd();
            DetailsToMap(item, *details);
            DsList_AddMap(list, item);
        }
        delete details;
    }
    // Must follow the loop, which reads items through this handle. It runs for failed queries too,
    // so the ugc_query_handle in the event identifies the query but can no longer be used.
    if (g_SteamApi.ISteamUGC_ReleaseQueryUGCRequest && Ugc())
        g_SteamApi.ISteamUGC_ReleaseQueryUGCRequest(Ugc(), r->query);
    Steam_PostEvent(map);
    // Comes last because p->id is read above.
    SteamPending_Finish(p);
}

// Answers a details request. The item's fields go straight into the event map instead of a nested
// list, and there is no query to release.
void OnDetailsResult(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamUgcDetailsResult*>(record);
    const int32_t result = ioFailure ? 0 : r->details.result;
    DsMutexHold hold;
    const int32_t map = DsMap_CreateWithPairsOrEnd(4, "id", double(p->id), nullptr, "event_type", 0.0,
                                                   "ugc_item_details", "result", double(result), nullptr, "cached_data",
                                                   r->cached ? 1.0 : 0.0, nullptr);
    // Without success the event carries only the four pairs above, so a script should check result
    // before reading any item field.
    if (result == 1)
        DetailsToMap(map, r->details);
    Steam_PostEvent(map);
    SteamPending_Finish(p);
}

// Guards the calls that answer with a plain number. True means -1 is already stored and the caller
// should just return; false leaves result untouched, so the caller must set it.
bool Off(ScriptValue* result)
{
    if (Steam_IsInitialised() && Ugc() != nullptr)
        return false;
    SetReal(*result, -1);
    return true;
}

// The failure answer of the create calls, given as a 64-bit integer because a real handle has that
// type too.
void OffQuery(ScriptValue* result)
{
    Steam_SetInt64(result, -1);
}

// Narrows the user's 64-bit Steam id to the 32-bit account number that a user query takes.
uint32_t Account()
{
    return uint32_t(Steam_UserId());
}

// Replaces a null text with an empty one, so the Steam call receives a valid pointer.
const char* Arg(ScriptValue* args, int i)
{
    const char* text = GetArgString(args, i);
    return text ? text : "";
}

// An option with a text: 1 or 0 from Steam.
void TextOption(ScriptValue* result, ScriptValue* args, bool (*call)(void*, uint64_t, const char*))
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const char* text = Arg(args, 1);
    // A missing entry point gives 0, the same as a refusal by Steam; -1 is kept for Steam being
    // unavailable.
    SetReal(*result, call && call(Ugc(), handle, text) ? 1 : 0);
}

// Like TextOption, but any nonzero integer counts as true, so 2 sets the flag just as 1 does.
void FlagOption(ScriptValue* result, ScriptValue* args, bool (*call)(void*, uint64_t, bool))
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    const bool flag = GetArgInt32(args, 1) != 0;
    SetReal(*result, call && call(Ugc(), handle, flag) ? 1 : 0);
}

void NumberOption(ScriptValue* result, ScriptValue* args, bool (*call)(void*, uint64_t, uint32_t))
{
    if (Off(result))
        return;
    const uint64_t handle = uint64_t(GetArgInt64(args, 0));
    // The cast wraps negative numbers: -1 reaches Steam as 4294967295.
    const uint32_t value = uint32_t(GetArgInt32(args, 1));
    SetReal(*result, call && call(Ugc(), handle, value) ? 1 : 0);
}

}  // namespace

STEAM_BUILTIN(F_SteamUgcCreateQueryUser)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(ugc, ISteamUGC_CreateQueryUserUGCRequest))
        return OffQuery(result);
    const int32_t list = GetArgInt32(args, 0), match = GetArgInt32(args, 1), sort = GetArgInt32(args, 2);
    const uint32_t page = uint32_t(GetArgInt32(args, 3));
    // Lists the current user's items, with creator app 0 and this game as the consumer app.
    Steam_SetInt64(result, int64_t(g_SteamApi.ISteamUGC_CreateQueryUserUGCRequest(Ugc(), Account(), list, match, sort,
                                                                                 0, Steam_AppId(), page)));
}

// Lets the script choose the account and both apps. The page stays at argument 3, as in the short
// form, though Steam takes it last.
STEAM_BUILTIN(F_SteamUgcCreateQueryUserEx)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(ugc, ISteamUGC_CreateQueryUserUGCRequest))
        return OffQuery(result);
    const int32_t list = GetArgInt32(args, 0), match = GetArgInt32(args, 1), sort = GetArgInt32(args, 2);
    const uint32_t page = uint32_t(GetArgInt32(args, 3));
    const uint32_t account = uint32_t(GetArgInt32(args, 4));
    const uint32_t creator = uint32_t(GetArgInt32(args, 5));
    const uint32_t consumer = uint32_t(GetArgInt32(args, 6));
    Steam_SetInt64(result, int64_t(g_SteamApi.ISteamUGC_CreateQueryUserUGCRequest(Ugc(), account, list, match, sort,
                                                                                 creator, consumer, page)));
}

// Needs no account, since it searches across users; the apps are fixed as in the short user query.
STEAM_BUILTIN(F_SteamUgcCreateQueryAll)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(ugc, ISteamUGC_CreateQueryAllUGCRequest))
        return OffQuery(result);
    const int32_t type = GetArgInt32(args, 0), match = GetArgInt32(args, 1);
    const uint32_t page = uint32_t(GetArgInt32(args, 2));
    Steam_SetInt64(result,
                   int64_t(g_SteamApi.ISteamUGC_CreateQueryAllUGCRequest(Ugc(), type, match, 0, Steam_AppId(), page)));
}

STEAM_BUILTIN(F_SteamUgcCreateQueryAllEx)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(ugc, ISteamUGC_CreateQueryAllUGCRequest))
        return OffQuery(result);
    const int32_t type = GetArgInt32(args, 0), match = GetArgInt32(args, 1);
    const uint32_t page = uint32_t(GetArgInt32(args, 2));
    const uint32_t creator = uint32_t(GetArgInt32(args, 3));
    const uint32_t consumer = uint32_t(GetArgInt32(args, 4));
    Steam_SetInt64(result,
                   int64_t(g_SteamApi.ISteamUGC_CreateQueryAllUGCRequest(Ugc(), type, match, creator, consumer, page)));
}

STEAM_BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter)
{
    // The entry point may be null here; the helper tests it before calling.
    TextOption(result, args, g_SteamApi.ISteamUGC_SetCloudFileNameFilter);
}
STEAM_BUILTIN(F_SteamUgcQuerySetSearchText) { TextOption(result, args, g_SteamApi.ISteamUGC_SetSearchText); }
STEAM_BUILTIN(F_SteamUgcQueryAddRequiredTag) { TextOption(result, args, g_SteamApi.ISteamUGC_AddRequiredTag); }
STEAM_BUILTIN(F_SteamUgcQueryAddExcludedTag) { TextOption(result, args, g_SteamApi.ISteamUGC_AddExcludedTag); }
STEAM_BUILTIN(F_SteamUgcQuerySetMatchAnyTag) { FlagOption(result, args, g_SteamApi.ISteamUGC_SetMatchAnyTag); }
STEAM_BUILTIN(F_SteamUgcQuerySetReturnLongDescription)
{
    FlagOption(result, args, g_SteamApi.ISteamUGC_SetReturnLongDescription);
}
STEAM_BUILTIN(F_SteamUgcQuerySetReturnTotalOnly)
{
    FlagOption(result, args, g_SteamApi.ISteamUGC_SetReturnTotalOnly);
}
STEAM_BUILTIN(F_SteamUgcQuerySetRankedByTrendDays)
{
    NumberOption(result, args, g_SteamApi.ISteamUGC_SetRankedByTrendDays);
}
STEAM_BUILTIN(F_SteamUgcQuerySetAllowCachedResponse)
{
    NumberOption(result, args, g_SteamApi.ISteamUGC_SetAllowCachedResponse);
}

STEAM_BUILTIN(F_SteamUgcSendQuery)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_SendQueryUGCRequest)
        return SetReal(*result, -1);
    const SteamCall call = g_SteamApi.ISteamUGC_SendQueryUGCRequest(Ugc(), uint64_t(GetArgInt64(args, 0)));
    const int32_t id = Steam_TakeRequestId();
    // The record id, its size and the handler belong together: the handler casts the raw record to
    // this same type.
    SteamPending_Start(call, kSteamUgcQueryCompleted, sizeof(SteamUgcQueryCompleted), OnQueryCompleted, id);
    SetReal(*result, id);
}

// Asks for one item by its published id and returns a request id at once; OnDetailsResult posts
// the answer under that id.
STEAM_BUILTIN(F_SteamUgcRequestItemDetails)
{
    if (Off(result) || !g_SteamApi.ISteamUGC_RequestUGCDetails)
        return SetReal(*result, -1);
    const uint64_t published = uint64_t(GetArgInt64(args, 0));
    const uint32_t maxAge = uint32_t(GetArgInt32(args, 1));
    const SteamCall call = g_SteamApi.ISteamUGC_RequestUGCDetails(Ugc(), published, maxAge);
    const int32_t id = Steam_TakeRequestId();
    SteamPending_Start(call, kSteamUgcDetailsResult, sizeof(SteamUgcDetailsResult), OnDetailsResult, id);
    SetReal(*result, id);
}
