// One fuzzing input through the Steam layer: a table of entry points filled here stands in for
// the client library and answers from the input bytes (texts left unterminated, counts and
// sizes out of range, records of any content), and the input is a list of operations: a
// steam_* built-in called with arguments taken from the input, a notification or a waiting
// call's result (with or without an IO failure) delivered, a frame's update, or the posted
// events drained, each event map checked to stay bounded. The connection is started and shut
// down around each input. Shared by the libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtin_calls.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "platform/system/async_request.h"
#include "services/steam.h"
#include "services/steam_api.h"
#include "world/gamefile/header.h"

namespace steam_fuzz {

using builtin_calls::Call;
using builtin_calls::Number;
using builtin_calls::Text;

// The input, read front to back; zeros once it is used up.
struct Input {
    // Borrowed from the caller, not copied, so the bytes must outlive the run.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word()
    {
        // Little-endian whatever the host: bytes 01 02 00 00 give 0x0201, or 513. Bytes missing at
        // the end count as zeros.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    uint64_t Long() { return uint64_t(Word()) | uint64_t(Word()) << 32; }
    void Fill(void* out, size_t n)
    {
        // The bytes to copy are the smaller of n and what is left: with size 10, at 7 and n 5,
        // three bytes are copied, the last two zeroed, and at ends on 10.
        const size_t take = at < size ? (n < size - at ? n : size - at) : 0;
        if (take)
            std::memcpy(out, data + at, take);
        std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
        at += take;
    }
    bool Done() const { return at >= size; }
};

// The table's lambdas capture nothing, so they reach the input through this one shared cursor.
// Their answers and the operation list therefore come interleaved from the same bytes, and reading
// one byte more in any entry shifts all that follows.
inline Input& In()
{
    static Input input;
    return input;
}

// Texts the library hands out: input bytes, unterminated within the buffer's first 8 KB.
inline const char* TextAnswer()
{
    // At most 8192 of the 8200 bytes are filled, so a zero always remains before the buffer's end.
    // The buffer is shared: the next call overwrites the text handed out before.
    static char text[8200];
    const uint8_t length = In().Byte();
    if (length == 0xFF)
        return nullptr;
    const size_t n = length == 0xFE ? 8192 : length;
    // Clears what an earlier, longer text left behind, which would otherwise follow a shorter one.
    std::memset(text, 0, sizeof text);
    In().Fill(text, n);
    return text;
}

// What the layer has registered, held as borrowed pointers. Several objects may listen to one
// notification id, hence the multimap, while a call handle has a single waiting object.
struct Registry {
    std::multimap<int32_t, SteamCallbackBase*> callbacks;
    std::map<SteamCall, SteamCallbackBase*> results;
    // Starts at 1 because 0 means no handle. RunOne empties the maps but lets this count carry on
    // from input to input.
    SteamCall next = 1;
};
inline Registry& R()
{
    static Registry r;
    return r;
}

// Bytes whose low three bits are zero (0, 8, 16 and so on) give handle 0. A used-up input reads as
// 0, so calls issued past its end get no handle either.
inline SteamCall Issue()
{
    // Now and then no handle at all: the handler must wait quietly.
    return (In().Byte() & 7) == 0 ? 0 : R().next++;
}

inline SteamApiTable MakeTable()
{
    SteamApiTable t{};
    // Distinct non-null addresses serve as the interface pointers: the client is at 0, the
    // interfaces at 1 and the utilities at 2. The entries below ignore the pointer they are given,
    // so nothing is read through it.
    static char iface[4];
    t.SteamAPI_InitSafe = [] { return true; };
    t.SteamClient = []() -> void* { return &iface[0]; };
    t.SteamAPI_GetHSteamUser = [] { return SteamUser(1); };
    t.SteamAPI_GetHSteamPipe = [] { return SteamPipe(1); };
    t.SteamAPI_RunCallbacks = [] {};
    t.SteamAPI_Shutdown = [] {};
    t.SteamAPI_RegisterCallback = [](SteamCallbackBase* o, int32_t id) { R().callbacks.insert({id, o}); };
    t.SteamAPI_UnregisterCallback = [](SteamCallbackBase* o) {
        // One object may be registered under several ids, so the whole map is walked. erase
        // returns the following iterator, which keeps the walk valid after a removal.
        for (auto it = R().callbacks.begin(); it != R().callbacks.end();)
            it = it->second == o ? R().callbacks.erase(it) : std::next(it);
    };
    t.SteamAPI_RegisterCallResult = [](SteamCallbackBase* o, SteamCall c) { R().results[c] = o; };
    t.SteamAPI_UnregisterCallResult = [](SteamCallbackBase* o, SteamCall c) {
        // The handle is dropped only while it still belongs to this object. After Deliver has
        // taken the entry out, the search finds nothing and the call does nothing.
        auto it = R().results.find(c);
        if (it != R().results.end() && it->second == o)
            R().results.erase(it);
    };
// Only the getter's name reaches the expansion, where it is pasted into the table field's name;
// the other two arguments are dropped.
#define FUZZ_GETTER(field, getter, version) \
    t.ISteamClient_##getter = [](void*, SteamUser, SteamPipe, const char*) -> void* { return &iface[1]; };
    FUZZ_GETTER(user, GetISteamUser, "")
    FUZZ_GETTER(friends, GetISteamFriends, "")
    FUZZ_GETTER(userStats, GetISteamUserStats, "")
    FUZZ_GETTER(apps, GetISteamApps, "")
    FUZZ_GETTER(remoteStorage, GetISteamRemoteStorage, "")
    FUZZ_GETTER(screenshots, GetISteamScreenshots, "")
    FUZZ_GETTER(ugc, GetISteamUGC, "")
    FUZZ_GETTER(matchmaking, GetISteamMatchmaking, "")
    FUZZ_GETTER(matchmakingServers, GetISteamMatchmakingServers, "")
    FUZZ_GETTER(networking, GetISteamNetworking, "")
    FUZZ_GETTER(http, GetISteamHTTP, "")
    FUZZ_GETTER(unifiedMessages, GetISteamUnifiedMessages, "")
    FUZZ_GETTER(controller, GetISteamController, "")
    FUZZ_GETTER(appList, GetISteamAppList, "")
    FUZZ_GETTER(music, GetISteamMusic, "")
    FUZZ_GETTER(musicRemote, GetISteamMusicRemote, "")
    FUZZ_GETTER(htmlSurface, GetISteamHTMLSurface, "")
    FUZZ_GETTER(inventory, GetISteamInventory, "")
    FUZZ_GETTER(video, GetISteamVideo, "")
#undef FUZZ_GETTER
    t.ISteamClient_GetISteamUtils = [](void*, SteamPipe, const char*) -> void* { return &iface[2]; };
    // Three byte values in four answer yes. Past the input's end the byte is 0, so the answer
    // becomes no.
    t.ISteamUser_BLoggedOn = [](void*) { return (In().Byte() & 3) != 0; };
    t.ISteamUser_GetSteamID = [](void*) { return In().Long(); };
    t.ISteamFriends_GetPersonaName = [](void*) { return TextAnswer(); };
    t.ISteamFriends_RequestUserInformation = [](void*, uint64_t, bool) { return (In().Byte() & 1) != 0; };
    t.ISteamFriends_GetFriendPersonaName = [](void*, uint64_t) { return TextAnswer(); };
    // An odd byte answers 480, the magnitude of the id RunOne puts into the game header; an even
    // one takes the next four bytes as the id.
    t.ISteamUtils_GetAppID = [](void*) { return (In().Byte() & 1) ? 480u : In().Word(); };
    t.ISteamApps_GetCurrentGameLanguage = [](void*) { return TextAnswer(); };
    t.ISteamUserStats_StoreStats = [](void*) { return (In().Byte() & 1) != 0; };
    t.ISteamUserStats_SetStatInt32 = [](void*, const char*, int32_t) { return true; };
    t.ISteamUserStats_FindLeaderboard = [](void*, const char*) { return Issue(); };
    t.ISteamUserStats_FindOrCreateLeaderboard = [](void*, const char*, int32_t, int32_t) { return Issue(); };
    t.ISteamUserStats_GetLeaderboardName = [](void*, uint64_t) { return TextAnswer(); };
    t.ISteamUserStats_UploadLeaderboardScore = [](void*, uint64_t, int32_t, int32_t, const int32_t* d, int32_t n) {
        // volatile keeps the loop from being optimised away, so that each element is really read
        // under the sanitizer.
        volatile int32_t sum = 0;
        for (int32_t i = 0; i < n; ++i)
            sum = sum + d[i];   // the details must all be readable
        return Issue();
    };
    t.ISteamUserStats_DownloadLeaderboardEntries = [](void*, uint64_t, int32_t, int32_t, int32_t) { return Issue(); };
    t.ISteamUserStats_GetDownloadedLeaderboardEntry = [](void*, uint64_t, int32_t, SteamLeaderboardEntry* e,
                                                         int32_t* d, int32_t max) {
        // The entry and all max details are written even when the answer below is false, so the
        // caller's buffer must truly hold the max it announced.
        In().Fill(e, sizeof *e);
        In().Fill(d, size_t(max) * sizeof(int32_t));
        return (In().Byte() & 3) != 0;
    };
    t.ISteamRemoteStorage_FileExists = [](void*, const char*) { return (In().Byte() & 3) != 0; };
    t.ISteamRemoteStorage_GetFileSize = [](void*, const char*) {
        // Sizes past the bound come as they are; sizes within it stay small to keep runs quick.
        const int32_t v = int32_t(In().Word());
        // A size of 5000 becomes 904, while zero, negative sizes and those above 104857600 pass
        // unchanged.
        return v > 0 && v <= 100 * 1024 * 1024 ? v % 4096 : v;
    };
    t.ISteamRemoteStorage_FileRead = [](void*, const char*, void* out, int32_t n) {
        // One byte value in four makes a short read: for n of 9, four bytes are written and 4 is
        // returned, the rest of the caller's buffer staying untouched.
        const int32_t got = (In().Byte() & 3) ? n : n / 2;
        In().Fill(out, size_t(got));
        return got;
    };
    t.ISteamRemoteStorage_FileWrite = [](void*, const char*, const void* d, int32_t n) {
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < n; ++i)
            sum = sum + static_cast<const uint8_t*>(d)[i];
        return true;
    };
    t.ISteamRemoteStorage_FileShare = [](void*, const char*) { return Issue(); };
    t.ISteamRemoteStorage_PublishWorkshopFile = [](void*, const char*, const char*, uint32_t, const char*,
                                                   const char*, int32_t, const SteamStringArray*,
                                                   int32_t) { return Issue(); };
    t.ISteamRemoteStorage_UGCDownloadToLocation = [](void*, uint64_t, const char*, uint32_t) { return Issue(); };
    t.ISteamUGC_GetNumSubscribedItems = [](void*) {
        const uint8_t b = In().Byte();
        return b == 0xFF ? In().Word() : uint32_t(b);   // now and then a huge count
    };
    t.ISteamUGC_GetSubscribedItems = [](void*, uint64_t* out, uint32_t max) {
        // At most 16 ids are written, so a huge request stays quick: for a max of 100 the slots
        // from 16 on keep what the caller had in them.
        const uint32_t n = max < 16 ? max : 16;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = In().Long();
        return In().Word();   // a count past what was asked
    };
    t.ISteamUGC_GetItemState = [](void*, uint64_t) { return In().Word(); };
    t.ISteamUGC_GetItemInstallInfo = [](void*, uint64_t, uint64_t* size, char* folder, uint32_t n, uint32_t*) {
        *size = In().Long();
        In().Fill(folder, n);   // unterminated
        // Must follow the fill, which would overwrite it. Half the byte values thus give a folder
        // that starts like an absolute path.
        if (In().Byte() & 1)
            folder[0] = '/';
        return (In().Byte() & 3) != 0;
    };
    t.ISteamUGC_GetItemDownloadInfo = [](void*, uint64_t, uint64_t* a, uint64_t* b) {
        *a = In().Long();
        *b = In().Long();
        return (In().Byte() & 1) != 0;
    };
    t.ISteamUGC_GetItemUpdateProgress = [](void*, uint64_t, uint64_t*, uint64_t*) { return int32_t(In().Word()); };
    t.ISteamUGC_CreateItem = [](void*, uint32_t, int32_t) { return Issue(); };
    t.ISteamUGC_SubmitItemUpdate = [](void*, uint64_t, const char*) { return Issue(); };
    t.ISteamUGC_SubscribeItem = [](void*, uint64_t) { return Issue(); };
    t.ISteamUGC_UnsubscribeItem = [](void*, uint64_t) { return Issue(); };
    t.ISteamUGC_SendQueryUGCRequest = [](void*, uint64_t) { return Issue(); };
    t.ISteamUGC_RequestUGCDetails = [](void*, uint64_t, uint32_t) { return Issue(); };
    t.ISteamUGC_GetQueryUGCResult = [](void*, uint64_t, uint32_t, SteamUgcDetails* d) {
        In().Fill(d, sizeof *d);   // every text unterminated
        return (In().Byte() & 7) != 0;
    };
    t.ISteamUGC_ReleaseQueryUGCRequest = [](void*, uint64_t) { return true; };
    return t;
}

// The built-ins the input calls, with how many arguments each takes.
struct Builtin {
    const char* name;
    int args;
};
// The argument count decides how many values RunOne reads from the input, so changing a count or
// the order of entries changes what existing corpus inputs do.
constexpr Builtin kBuiltins[] = {
    {"steam_get_persona_name", 0}, {"steam_get_user_persona_name", 1}, {"steam_current_game_language", 1},
    {"steam_file_read", 1}, {"steam_file_write", 3}, {"steam_file_share", 1}, {"steam_publish_workshop_file", 4},
    {"steam_set_stat_int", 2}, {"steam_create_leaderboard", 3}, {"steam_upload_score_buffer_ext", 4},
    {"steam_download_scores", 3}, {"steam_download_friends_scores", 1}, {"steam_ugc_download", 2},
    {"steam_ugc_create_item", 2}, {"steam_ugc_submit_item_update", 2}, {"steam_ugc_subscribe_item", 1},
    {"steam_ugc_unsubscribe_item", 1}, {"steam_ugc_get_subscribed_items", 1}, {"steam_ugc_get_item_install_info", 2},
    {"steam_ugc_get_item_update_info", 2}, {"steam_ugc_get_item_update_progress", 2}, {"steam_ugc_send_query", 1},
    {"steam_ugc_request_item_details", 2}, {"steam_activate_overlay", 1}, {"steam_is_screenshot_requested", 0},
};

// Ids that Deliver chooses from. One that no object is registered for simply reaches nobody.
constexpr int32_t kNotices[] = {331, 1101, 1102, 1103, 2302, 1321, 1322, 3405};

inline void CheckMap(int32_t index)
{
    CDS_Map* map = DsMap_Get(index);
    if (!map)
        return;
    // A trap ends the process in any build type, so the fuzzer keeps the input that led here.
    if (map->Size() > 40)
        __builtin_trap();
    ScriptValue key;
    InitValueString(&key, "results_list");
    // The entry is optional. When present, its number is a list index, and an index without a list
    // is passed over.
    if (CDS_MapEntry* e = map->Find(key)) {
        CDS_List* list = DsList_Get(int32_t(e->value.real));
        if (list && list->Size() > 50)
            __builtin_trap();
    }
    ReleaseValue(key);
}

// Takes every finished event off the list, checks its map and frees it.
inline void Drain()
{
    std::vector<HTTP_REQ_CONTEXT*> done;
    {
        // Finished requests are only unlinked under this lock; their handlers run after the scope
        // has released it.
        HttpMutexHold hold;
        // Pointing at the link rather than the node makes removing the head the same as removing
        // any other. With A done, B waiting and C done, A and C are collected and the list is left
        // holding B.
        HTTP_REQ_CONTEXT** link = &g_pHttpHead;
        while (*link) {
            HTTP_REQ_CONTEXT* r = *link;
            if (r->State() == kRequestComplete) {
                *link = r->next;
                done.push_back(r);
            } else {
                link = &r->next;
            }
        }
    }
    DsMutexHold ds;
    for (HTTP_REQ_CONTEXT* r : done) {
        // Stays -1 when there is no completion handler or it makes no map, and then there is
        // nothing to check or destroy.
        int32_t map = -1;
        if (r->complete)
            r->complete(r, r->userData, &map);
        if (map >= 0) {
            CheckMap(map);
            DsMap_Destroy(map);
        }
        // Runs before the delete because it is handed the request itself.
        if (r->cleanup)
            r->cleanup(r);
        r->resultMap = -1;
        delete r;
    }
}

inline void Deliver(bool result)
{
    static uint8_t record[16384];
    // One buffer serves every record type, so it must hold the largest fill used below.
    static_assert(sizeof record >= sizeof(SteamUgcDetailsResult));
    std::memset(record, 0, sizeof record);
    // An even byte fills only the first 64 bytes and leaves the rest of the record zero. The
    // record is read before the target is chosen, so its bytes are used up even when nobody is
    // waiting.
    In().Fill(record, (In().Byte() & 1) ? sizeof(SteamUgcDetailsResult) : 64);
    if (!result) {
        const int32_t id = kNotices[In().Byte() % (sizeof kNotices / sizeof kNotices[0])];
        // The targets are copied out first, since a handler that registers or unregisters during
        // Run would change the map being walked.
        std::vector<SteamCallbackBase*> targets;
        auto [a, b] = R().callbacks.equal_range(id);
        for (auto it = a; it != b; ++it)
            targets.push_back(it->second);
        for (SteamCallbackBase* t : targets)
            t->Run(record);
        return;
    }
    // Also keeps the remainder below from dividing by zero.
    if (R().results.empty())
        return;
    auto it = R().results.begin();
    // With three calls waiting, a byte of 7 gives 7 % 3 = 1, the second lowest handle.
    std::advance(it, In().Byte() % R().results.size());
    const SteamCall call = it->first;
    SteamCallbackBase* target = it->second;
    // Erased before Run, so each result is delivered once and the handler may register a new call
    // freely. The handle and target are copied beforehand because erasing invalidates the
    // iterator.
    R().results.erase(it);
    target->Run(record, (In().Byte() & 3) == 0, call);
}

inline void RunOne(const uint8_t* data, size_t size)
{
    // Comes first, because the table's entries already answer from the input while the connection
    // starts.
    In() = Input{data, size, 0};
    // Built once and kept for the process, as the layer is given its address. Its entries hold
    // nothing belonging to a single input.
    static SteamApiTable table = MakeTable();
    SteamLib_UseTable(&table);
    g_GameHeader.steamAppId = uint32_t(-480);
    int32_t index;
    // A registered name marks that the set-up has been done: the first input registers the
    // built-ins, later ones go straight to Steam_Init.
    if (!Function_Find("steam_initialised", &index)) {
        builtin_calls::QuietErrors();
        InitSteamFunctions();
    } else {
        Steam_Init();
    }
    // Every turn takes at least the operation byte, so the loop ends however little the operation
    // itself reads.
    while (!In().Done()) {
        const uint8_t op = In().Byte();
        // Two remainders out of five call a built-in; 2 delivers a notification, 3 a call's result
        // and 4 an update. A byte of 9 gives 4.
        switch (op % 5) {
        case 0:
        case 1: {
            const Builtin& b = kBuiltins[In().Byte() % (sizeof kBuiltins / sizeof kBuiltins[0])];
            std::vector<ScriptValue> args;
            for (int i = 0; i < b.args; ++i) {
                const uint8_t kind = In().Byte();
                // An odd byte means text, its upper five bits being the length: 43 is odd and 43
                // >> 3 gives 5 characters. An even byte means a number from the next four bytes,
                // read as signed, so FF FF FF FF is -1.
                if (kind & 1) {
                    std::string text(kind >> 3, '\0');
                    In().Fill(text.data(), text.size());
                    args.push_back(Text(text.c_str()));
                } else {
                    args.push_back(Number(double(int32_t(In().Word()))));
                }
            }
            Call(b.name, std::move(args));
            break;
        }
        case 2: Deliver(false); break;
        case 3: Deliver(true); break;
        default:
            // The update goes first, so events it finishes are checked in the same step.
            Steam_Update();
            Drain();
            break;
        }
    }
    Drain();
    // The table must still be in place here, as the registrations are undone through it.
    Steam_Shutdown();
    // Drain takes completed requests only, so waiting ones can still be linked at this point.
    AsyncRequest_FreeAll();
    // Keeps pointers registered during this input from being delivered to in the next.
    R().callbacks.clear();
    R().results.clear();
    SteamLib_UseTable(nullptr);
    g_GameHeader.steamAppId = 0;
}

}  // namespace steam_fuzz
