#include "builtins/steam_fake_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

FakeSteam g_fake;

// Distinct interface pointers, one per field.
char g_interfaces[20];

// The address serves only as a non-null identity: the entry points below ignore the interface
// pointer they are given. The missing set is consulted on each call, so a test must fill it before
// the code under test asks for its interfaces.
void* Iface(const char* field, int index)
{
    return Fake().missing.count(field) ? nullptr : &g_interfaces[index];
}

// The text is matched whole by FakeSteam::Count, so the wording and spacing of each logged line is
// a contract with the tests that look for it.
void Log(const std::string& text)
{
    Fake().calls.push_back(text);
}

// Copies at most size - 1 characters and always terminates when there is room for anything: with
// size 4, "folder" becomes "fol" plus the terminator.
void CopyText(char* out, uint32_t size, const std::string& text)
{
    // Must come first: with size 0 the unsigned size - 1 below would wrap to 4294967295 and the
    // copy would overrun the buffer.
    if (size == 0)
        return;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

FakeSteam& Fake()
{
    return g_fake;
}

// Replacing the whole object also drops registered callbacks, pending results and undelivered
// records, and ends the life of strings whose c_str() was handed out earlier.
void FakeSteam_Reset()
{
    g_fake = FakeSteam{};
}

// Counts exact matches only, so "Overlay" does not count a logged "Overlay Friends".
int FakeSteam::Count(const std::string& call) const
{
    return int(std::count(calls.begin(), calls.end(), call));
}

// Hands out a new call handle and files it under the call's name, so a test can find it through
// lastCall or callsOf. No answer is queued here; until the test passes the handle to Answer, the
// call stays pending.
SteamCall FakeSteam::Issue(const std::string& call)
{
    // Lives outside FakeSteam, so a reset does not restart it. The first handle is 1001, and a
    // handle left over from an earlier test cannot match a later call.
    static SteamCall next = 1000;
    lastCall = ++next;
    callsOf[call].push_back(lastCall);
    return lastCall;
}

SteamApiTable FakeSteam_Table()
{
    // Value-initialised so that an entry left unassigned below is null instead of garbage. The
    // lambdas must stay captureless to convert to plain function pointers, which is why they reach
    // their state through Fake().
    SteamApiTable t{};
    t.SteamAPI_InitSafe = [] { Log("InitSafe"); return Fake().initSafe; };
    t.SteamClient = []() -> void* { return &g_interfaces[0]; };
    t.SteamAPI_GetHSteamUser = [] { return SteamUser(1); };
    t.SteamAPI_GetHSteamPipe = [] { return SteamPipe(2); };
    // Delivers the queued records in order, results to the one object registered for the call and
    // notifications to every object registered for the id.
    t.SteamAPI_RunCallbacks = [] {
        FakeSteam& f = Fake();
        std::deque<FakeSteam::Delivery> now;
        // Taking the queue away first means a record queued from inside a callback waits for the
        // next run, and the loop never walks a deque that is growing.
        now.swap(f.queued);
        for (FakeSteam::Delivery& d : now) {
            if (d.isResult) {
                auto it = f.results.find(d.call);
                // A result nobody is registered for is dropped, not kept for a later registration.
                if (it == f.results.end())
                    continue;
                SteamCallbackBase* target = it->second;
                // A call result fires once. Erasing before Run leaves the callback free to
                // register again without having its new entry removed afterwards.
                f.results.erase(it);
                target->Run(d.record.data(), d.ioFailure, d.call);
            } else {
                // The targets are copied out first because Run may register or unregister
                // callbacks, which could invalidate the iterators of the range being walked.
                std::vector<SteamCallbackBase*> targets;
                auto [a, b] = f.callbacks.equal_range(d.id);
                for (auto it = a; it != b; ++it)
                    targets.push_back(it->second);
                for (SteamCallbackBase* target : targets)
                    target->Run(d.record.data());
            }
        }
    };
    t.SteamAPI_Shutdown = [] { Log("Shutdown"); };
    // One object may be registered under several ids, and registering the same pair twice makes it
    // run twice per notification.
    t.SteamAPI_RegisterCallback = [](SteamCallbackBase* o, int32_t id) { Fake().callbacks.insert({id, o}); };
    // Removes the object under every id it was registered for. The iterator is taken from erase on
    // a match, since the erased one can no longer be advanced.
    t.SteamAPI_UnregisterCallback = [](SteamCallbackBase* o) {
        auto& cb = Fake().callbacks;
        for (auto it = cb.begin(); it != cb.end();)
            it = it->second == o ? cb.erase(it) : std::next(it);
    };
    // A second registration for the same call replaces the first.
    t.SteamAPI_RegisterCallResult = [](SteamCallbackBase* o, SteamCall call) { Fake().results[call] = o; };
    t.SteamAPI_UnregisterCallResult = [](SteamCallbackBase* o, SteamCall call) {
        // The owner is checked as well as the handle, so an object cannot remove a registration
        // that another object has since taken over.
        auto it = Fake().results.find(call);
        if (it != Fake().results.end() && it->second == o)
            Fake().results.erase(it);
    };

// The field's position in SteamInterfaces, its offset divided by the pointer size, picks the slot
// in g_interfaces: offset 24 with 8-byte pointers gives slot 3. This needs the fields before it to
// be pointer-sized. The stringised field name is what a test puts in the missing set. The version
// argument is not used.
#define FAKE_GETTER(field, getter, version)                                                   \
    t.ISteamClient_##getter = [](void*, SteamUser, SteamPipe, const char*) -> void* {         \
        return Iface(#field, offsetof(SteamInterfaces, field) / sizeof(void*));               \
    };
    FAKE_GETTER(user, GetISteamUser, "")
    FAKE_GETTER(friends, GetISteamFriends, "")
    t.ISteamClient_GetISteamUtils = [](void*, SteamPipe, const char*) -> void* { return Iface("utils", 2); };
    FAKE_GETTER(matchmaking, GetISteamMatchmaking, "")
    FAKE_GETTER(matchmakingServers, GetISteamMatchmakingServers, "")
    FAKE_GETTER(userStats, GetISteamUserStats, "")
    FAKE_GETTER(apps, GetISteamApps, "")
    FAKE_GETTER(networking, GetISteamNetworking, "")
    FAKE_GETTER(remoteStorage, GetISteamRemoteStorage, "")
    FAKE_GETTER(screenshots, GetISteamScreenshots, "")
    FAKE_GETTER(http, GetISteamHTTP, "")
    FAKE_GETTER(unifiedMessages, GetISteamUnifiedMessages, "")
    FAKE_GETTER(controller, GetISteamController, "")
    FAKE_GETTER(ugc, GetISteamUGC, "")
    FAKE_GETTER(appList, GetISteamAppList, "")
    FAKE_GETTER(music, GetISteamMusic, "")
    FAKE_GETTER(musicRemote, GetISteamMusicRemote, "")
    FAKE_GETTER(htmlSurface, GetISteamHTMLSurface, "")
    FAKE_GETTER(inventory, GetISteamInventory, "")
    FAKE_GETTER(video, GetISteamVideo, "")
#undef FAKE_GETTER
    t.ISteamClient_SetWarningMessageHook = [](void*, SteamWarningHook hook) { hook(0, "fake warning\n"); };

    t.ISteamUser_BLoggedOn = [](void*) { return Fake().loggedOn; };
    t.ISteamUser_GetSteamID = [](void*) { return Fake().steamId; };
    // The pointer is into the scripted string and stays valid only until the test changes persona
    // or resets the state.
    t.ISteamFriends_GetPersonaName = [](void*) { return Fake().persona.c_str(); };
    t.ISteamFriends_ActivateGameOverlay = [](void*, const char* d) { Log(std::string("Overlay ") + d); };
    t.ISteamFriends_ActivateGameOverlayToWebPage = [](void*, const char* u) { Log(std::string("WebPage ") + u); };
    t.ISteamFriends_ActivateGameOverlayToUser = [](void*, const char* d, uint64_t id) {
        Log(std::string("ToUser ") + d + " " + std::to_string(id));
    };
    t.ISteamFriends_ActivateGameOverlayToStore = [](void*, uint32_t app, int32_t flag) {
        Log("ToStore " + std::to_string(app) + " " + std::to_string(flag));
    };
    t.ISteamFriends_RequestUserInformation = [](void*, uint64_t, bool) { return Fake().personaPending; };
    // An id without a scripted name gives null, which is distinct from an empty name.
    t.ISteamFriends_GetFriendPersonaName = [](void*, uint64_t id) -> const char* {
        auto it = Fake().personas.find(id);
        return it == Fake().personas.end() ? nullptr : it->second.c_str();
    };
    t.ISteamUtils_IsOverlayEnabled = [](void*) { return true; };
    t.ISteamUtils_GetAppID = [](void*) { return Fake().appId; };
    t.ISteamApps_GetCurrentGameLanguage = [](void*) { return "english"; };
    t.ISteamApps_GetAvailableGameLanguages = [](void*) { return "english,german"; };

    t.ISteamUserStats_RequestCurrentStats = [](void*) { Log("RequestCurrentStats"); return true; };
    // An unknown name returns false and leaves the output untouched; the lookup uses find so that
    // asking does not create the statistic.
    t.ISteamUserStats_GetStatInt32 = [](void*, const char* n, int32_t* v) {
        auto it = Fake().statInts.find(n);
        if (it == Fake().statInts.end())
            return false;
        *v = it->second;
        return true;
    };
    t.ISteamUserStats_GetStatFloat = [](void*, const char* n, float* v) {
        auto it = Fake().statFloats.find(n);
        if (it == Fake().statFloats.end())
            return false;
        *v = it->second;
        return true;
    };
    t.ISteamUserStats_SetStatInt32 = [](void*, const char* n, int32_t v) {
        Fake().statInts[n] = v;
        return true;
    };
    t.ISteamUserStats_SetStatFloat = [](void*, const char* n, float v) {
        Fake().statFloats[n] = v;
        return true;
    };
    // Stores the plain quotient of this one call and keeps no running average: 10 over 4.0 gives
    // 2.5, whatever was stored before.
    t.ISteamUserStats_UpdateAvgRateStat = [](void*, const char* n, float c, double l) {
        Fake().statFloats[n] = float(c / l);
        return true;
    };
    // A cleared achievement is still known: it returns true with 0 in the output, while a name
    // never set returns false.
    t.ISteamUserStats_GetAchievement = [](void*, const char* n, uint8_t* v) {
        auto it = Fake().achievements.find(n);
        if (it == Fake().achievements.end())
            return false;
        *v = it->second;
        return true;
    };
    t.ISteamUserStats_SetAchievement = [](void*, const char* n) {
        Fake().achievements[n] = true;
        return true;
    };
    t.ISteamUserStats_ClearAchievement = [](void*, const char* n) {
        Fake().achievements[n] = false;
        return true;
    };
    t.ISteamUserStats_StoreStats = [](void*) { Log("StoreStats"); return Fake().storeResult; };
    t.ISteamUserStats_ResetAllStats = [](void*, bool a) { Log(a ? "ResetAll 1" : "ResetAll 0"); return true; };
    t.ISteamUserStats_FindLeaderboard = [](void*, const char* n) {
        Log(std::string("FindLeaderboard ") + n);
        return Fake().Issue("FindLeaderboard");
    };
    t.ISteamUserStats_FindOrCreateLeaderboard = [](void*, const char* n, int32_t s, int32_t d) {
        Log(std::string("FindOrCreateLeaderboard ") + n + " " + std::to_string(s) + " " + std::to_string(d));
        return Fake().Issue("FindOrCreateLeaderboard");
    };
    // Searches the name-to-handle map backwards; if two names share a handle, the alphabetically
    // first one is returned.
    t.ISteamUserStats_GetLeaderboardName = [](void*, uint64_t h) -> const char* {
        for (auto& [name, handle] : Fake().leaderboardHandles)
            if (handle == h)
                return name.c_str();
        return nullptr;
    };
    t.ISteamUserStats_UploadLeaderboardScore = [](void*, uint64_t h, int32_t m, int32_t s, const int32_t* d,
                                                  int32_t n) {
        // Handle 9, then 1, then score 50 with details 3 and 4 is logged as "Upload 9 1 50 [3 4]".
        // With n at 0 the details pointer is not read and the brackets stay empty.
        std::string line = "Upload " + std::to_string(h) + " " + std::to_string(m) + " " + std::to_string(s) + " [";
        for (int32_t i = 0; i < n; ++i)
            line += (i ? " " : "") + std::to_string(d[i]);
        Log(line + "]");
        return Fake().Issue("Upload");
    };
    t.ISteamUserStats_DownloadLeaderboardEntries = [](void*, uint64_t h, int32_t k, int32_t s, int32_t e) {
        Log("Download " + std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(s) + " " +
            std::to_string(e));
        return Fake().Issue("Download");
    };
    // The entries handle is ignored, so every download reads the same scripted list by index.
    t.ISteamUserStats_GetDownloadedLeaderboardEntry = [](void*, uint64_t, int32_t i, SteamLeaderboardEntry* e,
                                                         int32_t* d, int32_t max) {
        if (i < 0 || size_t(i) >= Fake().entries.size())
            return false;
        const FakeLeaderboardEntry& f = Fake().entries[size_t(i)];
        *e = SteamLeaderboardEntry{f.user, f.rank, f.score, int32_t(f.details.size()), 0};
        // The copy stops at the caller's max, but the entry above carries the full number of
        // details: three details with max 2 write two values and still report 3.
        for (size_t k = 0; k < f.details.size() && int32_t(k) < max; ++k)
            d[k] = f.details[k];
        return true;
    };

    t.ISteamRemoteStorage_FileWrite = [](void*, const char* n, const void* data, int32_t size) {
        // Built from pointer and length, so zero bytes inside the data are kept.
        Fake().files[n] = std::string(static_cast<const char*>(data), size_t(size));
        return true;
    };
    t.ISteamRemoteStorage_FileRead = [](void*, const char* n, void* out, int32_t size) {
        const std::string& text = Fake().files[n];
        // The return value is the number of bytes copied, so a 4-byte file read into a 10-byte
        // buffer gives 4, with no terminator added.
        const int32_t got = std::min<int32_t>(size, int32_t(text.size()));
        std::memcpy(out, text.data(), size_t(got));
        return got;
    };
    t.ISteamRemoteStorage_FileForget = [](void*, const char* n) { Log(std::string("Forget ") + n); return true; };
    // erase returns how many entries went, so deleting a file that does not exist reports false.
    t.ISteamRemoteStorage_FileDelete = [](void*, const char* n) { return Fake().files.erase(n) > 0; };
    t.ISteamRemoteStorage_FileShare = [](void*, const char* n) {
        Log(std::string("Share ") + n);
        return Fake().Issue("Share");
    };
    t.ISteamRemoteStorage_SetSyncPlatforms = [](void*, const char* n, int32_t p) {
        Log(std::string("Sync ") + n + " " + std::to_string(p));
        return true;
    };
    t.ISteamRemoteStorage_FileExists = [](void*, const char* n) { return Fake().files.count(n) > 0; };
    t.ISteamRemoteStorage_FilePersisted = [](void*, const char* n) { return Fake().files.count(n) > 0; };
    t.ISteamRemoteStorage_GetFileSize = [](void*, const char* n) {
        auto it = Fake().files.find(n);
        return it == Fake().files.end() ? 0 : int32_t(it->second.size());
    };
    t.ISteamRemoteStorage_GetQuota = [](void*, uint64_t* total, uint64_t* avail) {
        *total = Fake().quotaTotal;
        *avail = Fake().quotaFree;
        return true;
    };
    t.ISteamRemoteStorage_IsCloudEnabledForAccount = [](void*) { return true; };
    // Differs from the account answer above, so a caller that swaps the two switches gets a
    // visibly different result.
    t.ISteamRemoteStorage_IsCloudEnabledForApp = [](void*) { return false; };
    t.ISteamRemoteStorage_PublishWorkshopFile = [](void*, const char* f, const char* p, uint32_t app, const char* t,
                                                   const char* d, int32_t, const SteamStringArray*, int32_t) {
        Log(std::string("Publish ") + f + "|" + p + "|" + std::to_string(app) + "|" + t + "|" + d);
        return Fake().Issue("Publish");
    };
    t.ISteamRemoteStorage_UGCDownloadToLocation = [](void*, uint64_t c, const char* path, uint32_t) {
        Log("UGCDownload " + std::to_string(c) + " " + path);
        return Fake().Issue("UGCDownload");
    };
    t.ISteamScreenshots_HookScreenshots = [](void*, bool on) { Log(on ? "Hook 1" : "Hook 0"); };
    t.ISteamScreenshots_AddScreenshotToLibrary = [](void*, const char* f, const char*, int32_t w, int32_t h) {
        Log(std::string("Screenshot ") + f + " " + std::to_string(w) + "x" + std::to_string(h));
        return Fake().screenshotHandle;
    };

    t.ISteamUGC_GetNumSubscribedItems = [](void*) { return uint32_t(Fake().subscribed.size()); };
    t.ISteamUGC_GetSubscribedItems = [](void*, uint64_t* out, uint32_t max) {
        // Writes the smaller of max and the list size and returns that number, which may be less
        // than GetNumSubscribedItems reported.
        uint32_t n = 0;
        for (; n < max && n < Fake().subscribed.size(); ++n)
            out[n] = Fake().subscribed[n];
        return n;
    };
    // Looking up an unknown id gives 0 without inserting it; GetItemDownloadInfo relies on the
    // same map to tell known items from unknown ones.
    t.ISteamUGC_GetItemState = [](void*, uint64_t id) {
        auto it = Fake().itemStates.find(id);
        return it == Fake().itemStates.end() ? 0u : it->second;
    };
    t.ISteamUGC_GetItemInstallInfo = [](void*, uint64_t id, uint64_t* size, char* folder, uint32_t n, uint32_t* st) {
        auto it = Fake().installed.find(id);
        if (it == Fake().installed.end())
            return false;
        *size = 4096;
        *st = 1;
        // A folder longer than the caller's buffer is cut short and the call still returns true.
        CopyText(folder, n, it->second);
        return true;
    };
    t.ISteamUGC_GetItemDownloadInfo = [](void*, uint64_t id, uint64_t* done, uint64_t* total) {
        if (!Fake().itemStates.count(id))
            return false;
        *done = 10;
        *total = 20;
        return true;
    };
    t.ISteamUGC_CreateItem = [](void*, uint32_t app, int32_t type) {
        Log("CreateItem " + std::to_string(app) + " " + std::to_string(type));
        return Fake().Issue("CreateItem");
    };
    // The update handle is derived from the item id, so item 900 gives 901 and a test can tell
    // whether the handle or the id was passed on.
    t.ISteamUGC_StartItemUpdate = [](void*, uint32_t, uint64_t id) { return id + 1; };
    t.ISteamUGC_SetItemTitle = [](void*, uint64_t, const char* s) { Log(std::string("Title ") + s); return true; };
    t.ISteamUGC_SetItemDescription = [](void*, uint64_t, const char*) { return true; };
    t.ISteamUGC_SetItemVisibility = [](void*, uint64_t, int32_t) { return true; };
    // Tags are logged in array order on one line, as "Tags a b"; an empty array logs just "Tags".
    t.ISteamUGC_SetItemTags = [](void*, uint64_t, const SteamStringArray* a) {
        std::string line = "Tags";
        for (int32_t i = 0; i < a->count; ++i)
            line += std::string(" ") + a->strings[i];
        Log(line);
        return true;
    };
    t.ISteamUGC_SetItemContent = [](void*, uint64_t, const char* p) { Log(std::string("Content ") + p); return true; };
    t.ISteamUGC_SetItemPreview = [](void*, uint64_t, const char* p) { Log(std::string("Preview ") + p); return true; };
    t.ISteamUGC_SubmitItemUpdate = [](void*, uint64_t, const char*) { return Fake().Issue("Submit"); };
    t.ISteamUGC_GetItemUpdateProgress = [](void*, uint64_t, uint64_t* done, uint64_t* total) {
        *done = 5;
        *total = 9;
        return Fake().updateStatus;
    };
    t.ISteamUGC_SubscribeItem = [](void*, uint64_t) { return Fake().Issue("Subscribe"); };
    t.ISteamUGC_UnsubscribeItem = [](void*, uint64_t) { return Fake().Issue("Unsubscribe"); };
    t.ISteamUGC_CreateQueryUserUGCRequest = [](void*, uint32_t a, int32_t l, int32_t m, int32_t s, uint32_t c,
                                               uint32_t k, uint32_t p) -> uint64_t {
        Log("QueryUser " + std::to_string(a) + " " + std::to_string(l) + " " + std::to_string(m) + " " +
            std::to_string(s) + " " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(p));
        // Differs from the handle of the all-items query below, so a logged "Release 555" shows
        // which kind of query was released.
        return 555;
    };
    t.ISteamUGC_CreateQueryAllUGCRequest = [](void*, int32_t q, int32_t m, uint32_t c, uint32_t k,
                                              uint32_t p) -> uint64_t {
        Log("QueryAll " + std::to_string(q) + " " + std::to_string(m) + " " + std::to_string(c) + " " +
            std::to_string(k) + " " + std::to_string(p));
        return 556;
    };
    t.ISteamUGC_SetCloudFileNameFilter = [](void*, uint64_t, const char*) { return true; };
    t.ISteamUGC_SetMatchAnyTag = [](void*, uint64_t, bool) { return true; };
    t.ISteamUGC_SetSearchText = [](void*, uint64_t, const char*) { return true; };
    t.ISteamUGC_SetRankedByTrendDays = [](void*, uint64_t, uint32_t) { return true; };
    t.ISteamUGC_AddRequiredTag = [](void*, uint64_t, const char*) { return true; };
    // The one query option here that reports failure, which exercises the caller's path for a
    // refused setting.
    t.ISteamUGC_AddExcludedTag = [](void*, uint64_t, const char*) { return false; };
    t.ISteamUGC_SetReturnLongDescription = [](void*, uint64_t, bool) { return true; };
    t.ISteamUGC_SetReturnTotalOnly = [](void*, uint64_t, bool) { return true; };
    t.ISteamUGC_SetAllowCachedResponse = [](void*, uint64_t, uint32_t) { return true; };
    t.ISteamUGC_SendQueryUGCRequest = [](void*, uint64_t) { return Fake().Issue("SendQuery"); };
    // The query handle is ignored and the index runs over the scripted items; past the end it
    // returns false and leaves the output untouched.
    t.ISteamUGC_GetQueryUGCResult = [](void*, uint64_t, uint32_t i, SteamUgcDetails* out) {
        if (i >= Fake().queryItems.size())
            return false;
        *out = Fake().queryItems[i];
        return true;
    };
    t.ISteamUGC_ReleaseQueryUGCRequest = [](void*, uint64_t q) { Log("Release " + std::to_string(q)); return true; };
    t.ISteamUGC_RequestUGCDetails = [](void*, uint64_t, uint32_t) { return Fake().Issue("Details"); };
    return t;
}
