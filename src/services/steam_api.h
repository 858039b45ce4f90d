// What this runner calls in the Steam client library, declared here from what the Steam
// built-ins need of it: the library's entry points, one flat C entry point per interface call
// (the interface pointer first), the callback object the library calls back, and the records
// it hands over, laid out with the 4-byte packing the library uses on Linux. The library is
// loaded at run time (steam_library.h); every entry point is looked up by name into one table,
// which unit tests and fuzz targets may also fill themselves.
#pragma once

#include <cstdint>

using SteamCall = uint64_t;   // asynchronous call handle; 0 is none
using SteamPipe = int32_t;
using SteamUser = int32_t;

// The object the library calls back: its table of virtual functions holds, in this order,
// run with the record; run with the record, the IO-failure flag and the call handle; the
// record's size. Then a flags byte and the callback id.
class SteamCallbackBase {
public:
    // The form used for a record broadcast to an object that was bound to a callback id with
    // SteamAPI_RegisterCallback. The library picks the function by its slot in the virtual table,
    // and declaration order fixes the slot, so a swap with the next line would still compile but
    // make the library enter the wrong function.
    virtual void Run(void* record) = 0;
    // The form for the answer to one asynchronous call, bound with SteamAPI_RegisterCallResult.
    // Test ioFailure before trusting the record, because a set flag means the call brought back no
    // usable result. Although it shares its name with the function above, it has a slot of its
    // own, the second.
    virtual void Run(void* record, bool ioFailure, SteamCall call) = 0;
    // Must equal sizeof of the record that belongs to callbackId, counted with the 4-byte packing
    // below. For SteamScoreUploaded that is 28, where default alignment in a 64-bit build would
    // give 32.
    virtual int32_t GetCallbackSizeBytes() = 0;

    // Found by position, directly behind the pointer to the virtual table, which is offset 8 in a
    // 64-bit build. A field added in front would shift both this byte and the id.
    uint8_t callbackFlags = 0;
    // Lands at offset 12 in a 64-bit build, after three bytes of padding behind the flags.
    int32_t callbackId = 0;

protected:
    // Not virtual, since a virtual destructor would add entries to the function table whose slots
    // the library relies on. Being protected, it also stops code from deleting an object through
    // this base, which would skip the derived destructor.
    ~SteamCallbackBase() = default;
};

using SteamWarningHook = void (*)(int32_t severity, const char* text);

#pragma pack(push, 4)

// The records' flags are single bytes (any value not 0 is set): what the library writes into
// them is outside data, read as a byte.

// Callback and call-result ids of the records below.
enum SteamCallbackId : int32_t {
    // The numbers are part of the library's interface and must not be renumbered, and they run in
    // blocks by interface, such as 11xx for statistics and 34xx for workshop items. An id has to
    // travel with the size of its own record, as kSteamFileShared does with
    // sizeof(SteamFileShared).
    kSteamOverlayActivated = 331,
    // This id and the next two come as broadcasts: RequestCurrentStats and StoreStats return a
    // bool, so there is no call handle to wait on.
    kSteamStatsReceived = 1101,
    kSteamStatsStored = 1102,
    kSteamAchievementStored = 1103,
    // From here to 1106 each record answers a call that returned a SteamCall: finding, downloading
    // from, and uploading to a leaderboard.
    kSteamLeaderboardFound = 1104,
    kSteamScoresDownloaded = 1105,
    kSteamScoreUploaded = 1106,
    // Answers FileShare. Publishing a file with a preview waits for two of these before it goes on
    // to the next id, 1309.
    kSteamFileShared = 1307,
    kSteamFilePublished = 1309,
    // The answer to this runner's own subscribe call, as opposed to 1321, which is broadcast when
    // a subscription appears.
    kSteamItemSubscribeResult = 1313,
    kSteamItemUnsubscribeResult = 1315,
    kSteamUgcDownloaded = 1317,
    // Both 1321 and 1322 bring the item id followed by the application id, the layout of
    // SteamItemNotice. The id is what tells a new subscription from a dropped one.
    kSteamItemSubscribed = 1321,
    kSteamItemUnsubscribed = 1322,
    kSteamScreenshotRequested = 2302,
    // Answers SendQueryUGCRequest, and the items themselves are then fetched one at a time with
    // GetQueryUGCResult. The next id answers RequestUGCDetails and carries its single item inside
    // the record.
    kSteamUgcQueryCompleted = 3401,
    kSteamUgcDetailsResult = 3402,
    kSteamItemCreated = 3403,
    kSteamItemUpdateSubmitted = 3404,
    // A broadcast with no call handle behind it, so it needs a registered callback and not a call
    // result.
    kSteamItemInstalled = 3405,
};

// A single byte, so 1 byte in all: nonzero when the overlay has opened and 0 when it has closed.
struct SteamOverlayActivated { uint8_t active; };
// 20 bytes: gameId at 0, result at 8, user at 12. Default 64-bit alignment would put user at 16
// and read it from the wrong bytes. A result of 1 is success, here and in the other records that
// have one.
struct SteamStatsReceived { uint64_t gameId; int32_t result; uint64_t user; };
// 12 bytes when packed; default alignment would pad it to 16 and the registered size would no
// longer match.
struct SteamStatsStored { uint64_t gameId; int32_t result; };
struct SteamAchievementStored {
    // The name fills offsets 9 to 136, three bytes of padding follow, and progress starts at 140,
    // which makes 148 bytes in all.
    uint64_t gameId; uint8_t group; char name[128]; uint32_t progress; uint32_t maxProgress;
};
// The leaderboard handle is only meaningful when found is set. It is the value that uploads,
// downloads and GetLeaderboardName take.
struct SteamLeaderboardFound { uint64_t leaderboard; uint8_t found; };
// Here entries is a handle and not a pointer. It goes to GetDownloadedLeaderboardEntry together
// with an index from 0 to count - 1.
struct SteamScoresDownloaded { uint64_t leaderboard; uint64_t entries; int32_t count; };
struct SteamScoreUploaded {
    // The handle starts at offset 4, right after the padded success byte, so score is at 12 and
    // changed at 16. The two ranks on the next line follow at 20 and 24.
    uint8_t success; uint64_t leaderboard; int32_t score; uint8_t changed;
    int32_t newRank; int32_t previousRank;
};
// 28 bytes.
struct SteamLeaderboardEntry {
    // The field details counts the extra integers stored with the score; the integers themselves
    // go into the separate array given to GetDownloadedLeaderboardEntry. Packing puts content at
    // offset 20, where default alignment would move it to 24.
    uint64_t user; int32_t globalRank; int32_t score; int32_t details; uint64_t content;
};
// The file handle sits at offset 4 and the name at 12, giving 272 bytes. The handle has a meaning
// only when result is 1.
struct SteamFileShared { int32_t result; uint64_t file; char name[260]; };
// 16 bytes: published at 4 and the flag at 12, followed by padding. The flag can be set on a
// successful publish, when the user still has to accept the workshop agreement.
struct SteamFilePublished { int32_t result; uint64_t published; uint8_t agreementRequired; };
// 12 bytes, with the item id directly behind the result at offset 4.
struct SteamItemSubscribeResult { int32_t result; uint64_t published; };
struct SteamUgcDownloaded {
    // The offsets are 4 for file, 12 for app, 16 for size, 20 for name and 280 for owner, 288
    // bytes in all. Default alignment would shift everything after result.
    int32_t result; uint64_t file; uint32_t app; int32_t size; char name[260]; uint64_t owner;
};
// The item id comes first and the application id at offset 8. Compare the next record, which has
// the two the other way round.
struct SteamItemNotice { uint64_t published; uint32_t app; };
// The application id comes first and the item id at offset 4. Both this and SteamItemNotice are 12
// bytes long, so a size check cannot reveal that one was read as the other.
struct SteamItemInstalled { uint32_t app; uint64_t published; };
// The notice carries no data. An empty struct still has size 1 in C++, so one byte stands in for
// it and the registered size stays 1.
struct SteamScreenshotRequested { uint8_t unused; };
struct SteamUgcQueryCompleted {
    // The query handle is the one given to SendQueryUGCRequest and serves GetQueryUGCResult for
    // indexes below numResults, until ReleaseQueryUGCRequest ends it. Results come in pages, so
    // totalMatching can be larger than numResults.
    uint64_t query; int32_t result; uint32_t numResults; uint32_t totalMatching; uint8_t cached;
};
struct SteamUgcDetails {
    // Has its own result, so one item can fail although the query as a whole succeeded.
    uint64_t published; int32_t result; int32_t fileType; uint32_t creatorApp; uint32_t consumerApp;
    // The title begins at 24 and the description at 153, both arrays including room for the
    // closing zero. The description ends at 8153.
    char title[129]; char description[8000];
    // Three bytes of padding bring owner to 8156. With 8-byte alignment it would be at 8160, and
    // every later field would be off.
    uint64_t owner; uint32_t timeCreated; uint32_t timeUpdated; uint32_t timeAdded;
    // The three flag bytes run from 8180 to 8182 and tags fills 8183 to 9207, so the handle on the
    // next line needs no padding.
    int32_t visibility; uint8_t banned; uint8_t accepted; uint8_t tagsTruncated; char tags[1025];
    // Both handles belong to files stored with Steam: the content at 9208 and the preview image at
    // 9216.
    uint64_t file; uint64_t previewFile; char fileName[260]; int32_t fileSize; int32_t previewSize;
    // The last field, children, is at 9760, so the record is 9764 bytes long. That total is a
    // quick check after any edit above.
    char url[256]; uint32_t votesUp; uint32_t votesDown; float score; uint32_t children;
};
// The details are embedded and not pointed to, so the record is 9764 bytes plus the flag, padded
// to 9768.
struct SteamUgcDetailsResult { SteamUgcDetails details; uint8_t cached; };
// The item id is at 4 and the flag at 12, 16 bytes in all.
struct SteamItemCreated { int32_t result; uint64_t published; uint8_t agreementRequired; };
// Also 16 bytes, but with the flag at 4 and the item id at 8, the reverse of SteamItemCreated.
// Using one for the other would give a wrong id and no error.
struct SteamItemUpdateSubmitted { int32_t result; uint8_t agreementRequired; uint64_t published; };

// Crosses in the other direction, from the runner to the library, and is packed as well: 12 bytes
// in a 64-bit build. It owns nothing, so the caller must keep the strings and the pointer array
// alive during the call.
struct SteamStringArray { const char** strings; int32_t count; };

#pragma pack(pop)

// Entry points of the library itself: STEAM_ENTRY(result, name, parameters). The ones the
// start needs are marked by STEAM_NEEDED.
#define STEAM_ENTRY_POINTS(STEAM_ENTRY)                                                        \
    STEAM_ENTRY(bool, SteamAPI_InitSafe, ())                                                   \
    STEAM_ENTRY(void*, SteamClient, ())                                                        \
    STEAM_ENTRY(SteamUser, SteamAPI_GetHSteamUser, ())                                         \
    STEAM_ENTRY(SteamPipe, SteamAPI_GetHSteamPipe, ())                                         \
    STEAM_ENTRY(void, SteamAPI_RunCallbacks, ())                                               \
    STEAM_ENTRY(void, SteamAPI_Shutdown, ())                                                   \
    STEAM_ENTRY(void, SteamAPI_RegisterCallback, (SteamCallbackBase*, int32_t))                \
    STEAM_ENTRY(void, SteamAPI_UnregisterCallback, (SteamCallbackBase*))                       \
    STEAM_ENTRY(void, SteamAPI_RegisterCallResult, (SteamCallbackBase*, SteamCall))            \
    STEAM_ENTRY(void, SteamAPI_UnregisterCallResult, (SteamCallbackBase*, SteamCall))

// The interface getters of the client, in the order the interfaces are kept.
#define STEAM_INTERFACE_GETTERS(STEAM_GETTER)                                              \
    STEAM_GETTER(user, GetISteamUser, "SteamUser018")                                      \
    STEAM_GETTER(friends, GetISteamFriends, "SteamFriends015")                             \
    STEAM_GETTER(utils, GetISteamUtils, "SteamUtils007")                                   \
    STEAM_GETTER(matchmaking, GetISteamMatchmaking, "SteamMatchMaking009")                 \
    STEAM_GETTER(matchmakingServers, GetISteamMatchmakingServers, "SteamMatchMakingServers002") \
    STEAM_GETTER(userStats, GetISteamUserStats, "STEAMUSERSTATS_INTERFACE_VERSION011")     \
    STEAM_GETTER(apps, GetISteamApps, "STEAMAPPS_INTERFACE_VERSION007")                    \
    STEAM_GETTER(networking, GetISteamNetworking, "SteamNetworking005")                    \
    STEAM_GETTER(remoteStorage, GetISteamRemoteStorage, "STEAMREMOTESTORAGE_INTERFACE_VERSION013") \
    STEAM_GETTER(screenshots, GetISteamScreenshots, "STEAMSCREENSHOTS_INTERFACE_VERSION002") \
    STEAM_GETTER(http, GetISteamHTTP, "STEAMHTTP_INTERFACE_VERSION002")                    \
    STEAM_GETTER(unifiedMessages, GetISteamUnifiedMessages, "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001") \
    STEAM_GETTER(controller, GetISteamController, "SteamController003")                    \
    STEAM_GETTER(ugc, GetISteamUGC, "STEAMUGC_INTERFACE_VERSION007")                       \
    STEAM_GETTER(appList, GetISteamAppList, "STEAMAPPLIST_INTERFACE_VERSION001")           \
    STEAM_GETTER(music, GetISteamMusic, "STEAMMUSIC_INTERFACE_VERSION001")                 \
    STEAM_GETTER(musicRemote, GetISteamMusicRemote, "STEAMMUSICREMOTE_INTERFACE_VERSION001") \
    STEAM_GETTER(htmlSurface, GetISteamHTMLSurface, "STEAMHTMLSURFACE_INTERFACE_VERSION_003") \
    STEAM_GETTER(inventory, GetISteamInventory, "STEAMINVENTORY_INTERFACE_V001")           \
    STEAM_GETTER(video, GetISteamVideo, "STEAMVIDEO_INTERFACE_V001")

// Interface calls: STEAM_CALL(result, interface, call, parameters after the interface). The
// exported name is "SteamAPI_<interface>_<call>".
#define STEAM_INTERFACE_CALLS(STEAM_CALL)                                                      \
    STEAM_CALL(void*, ISteamClient, GetISteamUser, (SteamUser, SteamPipe, const char*))        \
    STEAM_CALL(void*, ISteamClient, GetISteamFriends, (SteamUser, SteamPipe, const char*))     \
    STEAM_CALL(void*, ISteamClient, GetISteamUtils, (SteamPipe, const char*))                  \
    STEAM_CALL(void*, ISteamClient, GetISteamMatchmaking, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamMatchmakingServers, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamUserStats, (SteamUser, SteamPipe, const char*))   \
    STEAM_CALL(void*, ISteamClient, GetISteamApps, (SteamUser, SteamPipe, const char*))        \
    STEAM_CALL(void*, ISteamClient, GetISteamNetworking, (SteamUser, SteamPipe, const char*))  \
    STEAM_CALL(void*, ISteamClient, GetISteamRemoteStorage, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamScreenshots, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamHTTP, (SteamUser, SteamPipe, const char*))        \
    STEAM_CALL(void*, ISteamClient, GetISteamUnifiedMessages, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamController, (SteamUser, SteamPipe, const char*))  \
    STEAM_CALL(void*, ISteamClient, GetISteamUGC, (SteamUser, SteamPipe, const char*))         \
    STEAM_CALL(void*, ISteamClient, GetISteamAppList, (SteamUser, SteamPipe, const char*))     \
    STEAM_CALL(void*, ISteamClient, GetISteamMusic, (SteamUser, SteamPipe, const char*))       \
    STEAM_CALL(void*, ISteamClient, GetISteamMusicRemote, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamHTMLSurface, (SteamUser, SteamPipe, const char*)) \
    STEAM_CALL(void*, ISteamClient, GetISteamInventory, (SteamUser, SteamPipe, const char*))   \
    STEAM_CALL(void*, ISteamClient, GetISteamVideo, (SteamUser, SteamPipe, const char*))       \
    STEAM_CALL(void, ISteamClient, SetWarningMessageHook, (SteamWarningHook))                  \
    STEAM_CALL(bool, ISteamUser, BLoggedOn, ())                                                \
    STEAM_CALL(uint64_t, ISteamUser, GetSteamID, ())                                           \
    STEAM_CALL(const char*, ISteamFriends, GetPersonaName, ())                                 \
    STEAM_CALL(void, ISteamFriends, ActivateGameOverlay, (const char*))                        \
    STEAM_CALL(void, ISteamFriends, ActivateGameOverlayToWebPage, (const char*))               \
    STEAM_CALL(void, ISteamFriends, ActivateGameOverlayToUser, (const char*, uint64_t))        \
    STEAM_CALL(void, ISteamFriends, ActivateGameOverlayToStore, (uint32_t, int32_t))           \
    STEAM_CALL(bool, ISteamFriends, RequestUserInformation, (uint64_t, bool))                  \
    STEAM_CALL(const char*, ISteamFriends, GetFriendPersonaName, (uint64_t))                   \
    STEAM_CALL(bool, ISteamUtils, IsOverlayEnabled, ())                                        \
    STEAM_CALL(uint32_t, ISteamUtils, GetAppID, ())                                            \
    STEAM_CALL(const char*, ISteamApps, GetCurrentGameLanguage, ())                            \
    STEAM_CALL(const char*, ISteamApps, GetAvailableGameLanguages, ())                         \
    STEAM_CALL(bool, ISteamUserStats, RequestCurrentStats, ())                                 \
    STEAM_CALL(bool, ISteamUserStats, GetStatInt32, (const char*, int32_t*))                   \
    STEAM_CALL(bool, ISteamUserStats, GetStatFloat, (const char*, float*))                     \
    STEAM_CALL(bool, ISteamUserStats, SetStatInt32, (const char*, int32_t))                    \
    STEAM_CALL(bool, ISteamUserStats, SetStatFloat, (const char*, float))                      \
    STEAM_CALL(bool, ISteamUserStats, UpdateAvgRateStat, (const char*, float, double))         \
    STEAM_CALL(bool, ISteamUserStats, GetAchievement, (const char*, uint8_t*))                    \
    STEAM_CALL(bool, ISteamUserStats, SetAchievement, (const char*))                           \
    STEAM_CALL(bool, ISteamUserStats, ClearAchievement, (const char*))                         \
    STEAM_CALL(bool, ISteamUserStats, StoreStats, ())                                          \
    STEAM_CALL(bool, ISteamUserStats, ResetAllStats, (bool))                                   \
    STEAM_CALL(SteamCall, ISteamUserStats, FindLeaderboard, (const char*))                     \
    STEAM_CALL(SteamCall, ISteamUserStats, FindOrCreateLeaderboard, (const char*, int32_t, int32_t)) \
    STEAM_CALL(const char*, ISteamUserStats, GetLeaderboardName, (uint64_t))                   \
    STEAM_CALL(SteamCall, ISteamUserStats, UploadLeaderboardScore,                             \
               (uint64_t, int32_t, int32_t, const int32_t*, int32_t))                          \
    STEAM_CALL(SteamCall, ISteamUserStats, DownloadLeaderboardEntries,                         \
               (uint64_t, int32_t, int32_t, int32_t))                                          \
    STEAM_CALL(bool, ISteamUserStats, GetDownloadedLeaderboardEntry,                           \
               (uint64_t, int32_t, SteamLeaderboardEntry*, int32_t*, int32_t))                 \
    STEAM_CALL(bool, ISteamRemoteStorage, FileWrite, (const char*, const void*, int32_t))      \
    STEAM_CALL(int32_t, ISteamRemoteStorage, FileRead, (const char*, void*, int32_t))          \
    STEAM_CALL(bool, ISteamRemoteStorage, FileForget, (const char*))                           \
    STEAM_CALL(bool, ISteamRemoteStorage, FileDelete, (const char*))                           \
    STEAM_CALL(SteamCall, ISteamRemoteStorage, FileShare, (const char*))                       \
    STEAM_CALL(bool, ISteamRemoteStorage, SetSyncPlatforms, (const char*, int32_t))            \
    STEAM_CALL(bool, ISteamRemoteStorage, FileExists, (const char*))                           \
    STEAM_CALL(bool, ISteamRemoteStorage, FilePersisted, (const char*))                        \
    STEAM_CALL(int32_t, ISteamRemoteStorage, GetFileSize, (const char*))                       \
    STEAM_CALL(bool, ISteamRemoteStorage, GetQuota, (uint64_t*, uint64_t*))                    \
    STEAM_CALL(bool, ISteamRemoteStorage, IsCloudEnabledForAccount, ())                        \
    STEAM_CALL(bool, ISteamRemoteStorage, IsCloudEnabledForApp, ())                            \
    STEAM_CALL(SteamCall, ISteamRemoteStorage, PublishWorkshopFile,                            \
               (const char*, const char*, uint32_t, const char*, const char*, int32_t,         \
                const SteamStringArray*, int32_t))                                             \
    STEAM_CALL(SteamCall, ISteamRemoteStorage, UGCDownloadToLocation, (uint64_t, const char*, uint32_t)) \
    STEAM_CALL(void, ISteamScreenshots, HookScreenshots, (bool))                               \
    STEAM_CALL(uint32_t, ISteamScreenshots, AddScreenshotToLibrary,                            \
               (const char*, const char*, int32_t, int32_t))                                   \
    STEAM_CALL(uint32_t, ISteamUGC, GetNumSubscribedItems, ())                                 \
    STEAM_CALL(uint32_t, ISteamUGC, GetSubscribedItems, (uint64_t*, uint32_t))                 \
    STEAM_CALL(uint32_t, ISteamUGC, GetItemState, (uint64_t))                                  \
    STEAM_CALL(bool, ISteamUGC, GetItemInstallInfo, (uint64_t, uint64_t*, char*, uint32_t, uint32_t*)) \
    STEAM_CALL(bool, ISteamUGC, GetItemDownloadInfo, (uint64_t, uint64_t*, uint64_t*))         \
    STEAM_CALL(SteamCall, ISteamUGC, CreateItem, (uint32_t, int32_t))                          \
    STEAM_CALL(uint64_t, ISteamUGC, StartItemUpdate, (uint32_t, uint64_t))                     \
    STEAM_CALL(bool, ISteamUGC, SetItemTitle, (uint64_t, const char*))                         \
    STEAM_CALL(bool, ISteamUGC, SetItemDescription, (uint64_t, const char*))                   \
    STEAM_CALL(bool, ISteamUGC, SetItemVisibility, (uint64_t, int32_t))                        \
    STEAM_CALL(bool, ISteamUGC, SetItemTags, (uint64_t, const SteamStringArray*))              \
    STEAM_CALL(bool, ISteamUGC, SetItemContent, (uint64_t, const char*))                       \
    STEAM_CALL(bool, ISteamUGC, SetItemPreview, (uint64_t, const char*))                       \
    STEAM_CALL(SteamCall, ISteamUGC, SubmitItemUpdate, (uint64_t, const char*))                \
    STEAM_CALL(int32_t, ISteamUGC, GetItemUpdateProgress, (uint64_t, uint64_t*, uint64_t*))    \
    STEAM_CALL(SteamCall, ISteamUGC, SubscribeItem, (uint64_t))                                \
    STEAM_CALL(SteamCall, ISteamUGC, UnsubscribeItem, (uint64_t))                              \
    STEAM_CALL(uint64_t, ISteamUGC, CreateQueryUserUGCRequest,                                 \
               (uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t))            \
    STEAM_CALL(uint64_t, ISteamUGC, CreateQueryAllUGCRequest,                                  \
               (int32_t, int32_t, uint32_t, uint32_t, uint32_t))                               \
    STEAM_CALL(bool, ISteamUGC, SetCloudFileNameFilter, (uint64_t, const char*))               \
    STEAM_CALL(bool, ISteamUGC, SetMatchAnyTag, (uint64_t, bool))                              \
    STEAM_CALL(bool, ISteamUGC, SetSearchText, (uint64_t, const char*))                        \
    STEAM_CALL(bool, ISteamUGC, SetRankedByTrendDays, (uint64_t, uint32_t))                    \
    STEAM_CALL(bool, ISteamUGC, AddRequiredTag, (uint64_t, const char*))                       \
    STEAM_CALL(bool, ISteamUGC, AddExcludedTag, (uint64_t, const char*))                       \
    STEAM_CALL(bool, ISteamUGC, SetReturnLongDescription, (uint64_t, bool))                    \
    STEAM_CALL(bool, ISteamUGC, SetReturnTotalOnly, (uint64_t, bool))                          \
    STEAM_CALL(bool, ISteamUGC, SetAllowCachedResponse, (uint64_t, uint32_t))                  \
    STEAM_CALL(SteamCall, ISteamUGC, SendQueryUGCRequest, (uint64_t))                          \
    STEAM_CALL(bool, ISteamUGC, GetQueryUGCResult, (uint64_t, uint32_t, SteamUgcDetails*))     \
    STEAM_CALL(bool, ISteamUGC, ReleaseQueryUGCRequest, (uint64_t))                            \
    STEAM_CALL(SteamCall, ISteamUGC, RequestUGCDetails, (uint64_t, uint32_t))

// Adds the interface pointer in front of a parameter list: (a, b) -> (void*, a, b).
#define STEAM_SELF_FIRST(...) (void* __VA_OPT__(, ) __VA_ARGS__)

// The table of entry points (null when the library lacks one).
struct SteamApiTable {
// Turns each row into a function pointer, for example bool(*SteamAPI_InitSafe) (). The members
// have no initialiser, so a table must be value-initialised for its unfilled entries to be null.
#define STEAM_TABLE_ENTRY(result, name, params) result(*name) params;
    // These members are named exactly like the exported symbols. Those made from the interface
    // calls below lack the prefix: ISteamRemoteStorage_FileExists stands for
    // "SteamAPI_ISteamRemoteStorage_FileExists" and takes (void*, const char*), the interface
    // pointer having been put in front.
    STEAM_ENTRY_POINTS(STEAM_TABLE_ENTRY)
#undef STEAM_TABLE_ENTRY
#define STEAM_TABLE_CALL(result, iface, call, params) result(*iface##_##call) STEAM_SELF_FIRST params;
    STEAM_INTERFACE_CALLS(STEAM_TABLE_CALL)
#undef STEAM_TABLE_CALL
};

// The interfaces the client gave, in the order of STEAM_INTERFACE_GETTERS.
struct SteamInterfaces {
// Uses only the first column of each row; the getter name and version string matter to the code
// that fills the fields. The pointers belong to the library and must not be freed.
#define STEAM_INTERFACE_FIELD(field, getter, version) void* field;
    // A field can be null while others are set, so code tests the interface it needs as well as
    // the entry point. Since all fields are void*, passing the wrong one to a call compiles
    // without a warning.
    STEAM_INTERFACE_GETTERS(STEAM_INTERFACE_FIELD)
#undef STEAM_INTERFACE_FIELD
};
