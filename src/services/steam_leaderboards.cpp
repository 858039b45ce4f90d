// Steam leaderboards: a table of the leaderboards looked up by name, a queue of uploads and
// downloads waiting for their leaderboard to be found, and the results turned into events.
#include <cstring>
#include <string>
#include <vector>

#include "core/digests/base64.h"
#include "core/system/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "platform/system/async_request.h"
#include "script/value.h"
#include "services/steam_builtins.h"
#include "services/steam_internal.h"
#include "vm/calls/arg_getters.h"

namespace {

// Limit in bytes for names read back from Steam, both leaderboard names and player names. Names
// passed in by scripts are not cut to it.
constexpr size_t kNameMax = 128;
constexpr int32_t kEntriesMax = 100;
constexpr int32_t kDetailsMax = 64;
// 64 details of 4 bytes each make 256 bytes, the most a score can carry.
constexpr int32_t kDetailBytesMax = kDetailsMax * 4;
constexpr int32_t kTableGrowth = 64;

struct SteamLeaderboard {
    uint64_t handle = 0;
    std::string name;
    bool found = false;
    // Set while a find-or-create call is under way, so that a second create for the name does not
    // start another. A plain find leaves it false, and a create can still be issued beside it.
    bool findPending = false;
};
std::vector<SteamLeaderboard>* g_table = nullptr;
size_t g_tableCapacity = kTableGrowth;   // a grown capacity stays for the process

// A score upload or download whose leaderboard has no handle yet. One struct serves both: upload
// decides whether postId, score and details count, or requestId and the range.
struct SteamLeaderboardRequest {
    std::string name;
    bool upload = false;
    bool force = false;
    // Steam's data request type for downloads: 0 global, 1 around the user, 2 friends.
    int32_t kind = 0;
    int32_t score = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t requestId = -1;   // downloads: the waiting script request
    int32_t postId = 0;       // uploads
    std::vector<int32_t> details;
    SteamLeaderboardRequest* next = nullptr;
};
// Requests are pushed at the head and walked from there, so those waiting for the same leaderboard
// go out in reverse order of their calls.
SteamLeaderboardRequest* g_queue = nullptr;   // newest first
int32_t g_nextPostId = 1;

// The result of one download, kept with its script request until the event is built.
struct ScoresResult {
    uint64_t leaderboard = 0;
    std::string name;
    int32_t count = 0;
    // Fixed arrays sized for the largest download. The details alone take 100 * 64 * 4 = 25600
    // bytes, so the struct belongs on the heap.
    SteamLeaderboardEntry entries[kEntriesMax];
    int32_t detailCount[kEntriesMax];
    int32_t details[kEntriesMax][kDetailsMax];
};

void* Stats()
{
    return g_SteamInterfaces.userStats;
}

// Linear search by exact name. The pointer refers into the vector, so it must not be kept across
// Append or a removal.
SteamLeaderboard* FindEntry(const std::string& name)
{
    if (!g_table)
        return nullptr;
    for (SteamLeaderboard& e : *g_table)
        if (e.name == name)
            return &e;
    return nullptr;
}

void Append(const std::string& name, bool findPending)
{
    g_table->push_back({0, name, false, findPending});
    // Grows ahead of need in steps of 64: the 64th row raises the capacity from 64 to 128. The
    // raised value is used again by Steam_Leaderboards_Init after a restart.
    if (g_table->size() >= g_tableCapacity) {
        g_tableCapacity += kTableGrowth;
        g_table->reserve(g_tableCapacity);
    }
}

std::string LeaderboardName(uint64_t handle)
{
    return STEAM_HAS(userStats, ISteamUserStats_GetLeaderboardName)
               ? Steam_Text(g_SteamApi.ISteamUserStats_GetLeaderboardName(Stats(), handle), kNameMax)
               : std::string();
}

void OnFindResult(SteamPending* p, const void* record, bool ioFailure);

// Issues the find described by the handler's own fields, so a retry can repeat it without the
// original caller. Returns 0 when the interface or the call is absent, and a 0 arms nothing.
SteamCall StartFind(SteamPending* p)
{
    if (p->create)
        return STEAM_HAS(userStats, ISteamUserStats_FindOrCreateLeaderboard)
                   ? g_SteamApi.ISteamUserStats_FindOrCreateLeaderboard(Stats(), p->text.c_str(), p->sort, p->display)
                   : 0;
    return STEAM_HAS(userStats, ISteamUserStats_FindLeaderboard)
               ? g_SteamApi.ISteamUserStats_FindLeaderboard(Stats(), p->text.c_str())
               : 0;
}

void ArmFind(const std::string& name, bool create, int32_t sort, int32_t display)
{
    // Started unarmed, because StartFind reads the name and settings from the handler. They are
    // filled in first, then the real call handle is armed.
    SteamPending* p = SteamPending_Start(0, kSteamLeaderboardFound, sizeof(SteamLeaderboardFound), OnFindResult, 0);
    p->text = name;
    p->create = create;
    p->sort = sort;
    p->display = display;
    SteamPending_Rearm(p, StartFind(p));
}

// Returns true only when the handle is ready for use. The first request for an unknown name adds a
// row and starts the lookup; later ones find the row, get false and start no second lookup, so the
// caller has to queue its request.
bool FindLeaderboard(const std::string& name, uint64_t* handle)
{
    if (SteamLeaderboard* e = FindEntry(name)) {
        *handle = e->handle;
        return e->found;
    }
    Append(name, false);
    ArmFind(name, false, 0, 0);
    return false;
}

bool FindOrCreateLeaderboard(const std::string& name, int32_t sort, int32_t display)
{
    if (SteamLeaderboard* e = FindEntry(name)) {
        // A leaderboard already found, or one with a create under way, needs no further call.
        if (e->found || e->findPending)
            return e->found;
        e->findPending = true;
    } else {
        Append(name, true);
    }
    // Reached for a new row and for one that has so far only had a plain find. The sort and
    // display settings travel with the handler and are used again on a retry.
    ArmFind(name, true, sort, display);
    return false;
}

void OnScoreUploaded(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamScoreUploaded*>(record);
    const std::string name = LeaderboardName(r->leaderboard);
    int32_t success = 0, updated = 0;
    if (ioFailure) {
        DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", r->score, name.c_str());
    } else if (r->success) {
        DebugConsole->Output(r->changed ? "uploaded score %d to lb %s - score was updated\n"
                                        : "uploaded score %d to lb %s - score was not updated\n",
                             r->score, name.c_str());
        success = 1;
        updated = r->changed ? 1 : 0;
    } else {
        DebugConsole->Output("Failed to upload score %d to \"%s\"\n", r->score, name.c_str());
    }
    // The event carries the post id that UploadScore returned to the script, which is how a script
    // matches the result to its call. success and updated are separate: an accepted score that
    // does not beat the old one gives 1 and 0.
    const int32_t map = DsMap_CreateWithPairsOrEnd(
        6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name.c_str(), "success", double(success), nullptr,
        "updated", double(updated), nullptr, "post_id", double(p->id), nullptr, "score", double(r->score), nullptr);
    Steam_PostEvent(map);
    SteamPending_Finish(p);
}

// Steam's upload methods are 1 to keep the best score and 2 to replace it regardless. The post id
// is stored in the handler's id for OnScoreUploaded.
void Upload(uint64_t handle, bool force, int32_t score, const std::vector<int32_t>& details, int32_t postId)
{
    SteamCall call = 0;
    if (STEAM_HAS(userStats, ISteamUserStats_UploadLeaderboardScore))
        call = g_SteamApi.ISteamUserStats_UploadLeaderboardScore(Stats(), handle, force ? 2 : 1, score,
                                                                 details.empty() ? nullptr : details.data(),
                                                                 int32_t(details.size()));
    SteamPending_Start(call, kSteamScoreUploaded, sizeof(SteamScoreUploaded), OnScoreUploaded, postId);
}

// Marks a download's script request done with its outcome.
HTTP_REQ_CONTEXT* DownloadRequest(int32_t requestId)
{
    // Looks the request up by id and changes nothing in it. Both callers hold the HTTP lock around
    // this call and their use of the result, and both handle null.
    return AsyncRequest_Find(requestId);
}

void OnScoresDownloaded(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamScoresDownloaded*>(record);
    // Held to the end of the function, so the request stays protected from the lookup until its
    // state is set.
    HttpMutexHold hold;
    HTTP_REQ_CONTEXT* request = DownloadRequest(p->id);
    if (!request) {
        DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        SteamPending_Finish(p);
        return;
    }
    // The buffer allocated by DownloadScores. It still belongs to the request, which frees it
    // through FreeScores.
    auto* out = static_cast<ScoresResult*>(request->userData);
    if (ioFailure) {
        // The sign of httpStatus is what ScoresToMap tests: negative builds the failure event,
        // anything else the scores event.
        request->httpStatus = -1;
        DebugConsole->Output("Download leaderboard scores: IO Failure\n");
    } else {
        request->httpStatus = 1;
        // Keeps the loop inside the fixed arrays: a count of 250 becomes 100, and -3 becomes 0.
        const int32_t n = r->count < 0 ? 0 : (r->count > kEntriesMax ? kEntriesMax : r->count);
        out->leaderboard = r->leaderboard;
        out->name = LeaderboardName(r->leaderboard);
        DebugConsole->Output("got scores for lb:%s %d entries\n", out->name.c_str(), n);
        out->count = 0;
        for (int32_t i = 0; i < n; ++i) {
            // Zeroed for every row, so a row Steam doesn't fill in reads as zeros rather than as
            // the previous row's data.
            SteamLeaderboardEntry entry{};
            int32_t details[kDetailsMax] = {};
            if (g_SteamApi.ISteamUserStats_GetDownloadedLeaderboardEntry && Stats())
                g_SteamApi.ISteamUserStats_GetDownloadedLeaderboardEntry(Stats(), r->entries, i, &entry, details,
                                                                        kDetailsMax);
            out->entries[i] = entry;
            // Clamped to what the buffer holds, since EntriesText uses this count to index the
            // details: 70 becomes 64.
            out->detailCount[i] = entry.details < 0 ? 0 : (entry.details > kDetailsMax ? kDetailsMax : entry.details);
            std::memcpy(out->details[i], details, sizeof details);
            out->count = i + 1;
        }
    }
    // Comes after the status and rows are filled in, because completing the request is what lets
    // ScoresToMap read them.
    request->SetState(kRequestComplete);
    SteamPending_Finish(p);
}

// Starts the Steam call with the script's request id stored in the handler, so OnScoresDownloaded
// can find the request again.
void Download(uint64_t handle, int32_t kind, int32_t start, int32_t end, int32_t requestId)
{
    SteamCall call = 0;
    if (STEAM_HAS(userStats, ISteamUserStats_DownloadLeaderboardEntries))
        call = g_SteamApi.ISteamUserStats_DownloadLeaderboardEntries(Stats(), handle, kind, start, end);
    SteamPending_Start(call, kSteamScoresDownloaded, sizeof(SteamScoresDownloaded), OnScoresDownloaded, requestId);
}

void Send(const SteamLeaderboardRequest& r, uint64_t handle)
{
    // Read back from Steam for the log lines only; the handle alone selects the leaderboard.
    const std::string name = LeaderboardName(handle);
    if (r.upload) {
        DebugConsole->Output("Sending queued LB post: %s, %d \n", name.c_str(), r.score);
        Upload(handle, r.force, r.score, r.details, r.postId);
    } else {
        DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), r.requestId, r.kind,
                             r.start, r.end);
        Download(handle, r.kind, r.start, r.end, r.requestId);
    }
}

void SendQueuedRequests()
{
    // link points at whichever pointer leads to the current request, the head or a next field, so
    // removing the first request needs no special case.
    SteamLeaderboardRequest** link = &g_queue;
    while (*link) {
        SteamLeaderboardRequest* r = *link;
        SteamLeaderboard* e = FindEntry(r->name);
        if (e && e->found) {
            *link = r->next;
            // Sent before the delete, since Send works on the queued request by reference, details
            // included.
            Send(*r, e->handle);
            delete r;
        } else {
            // The leaderboard is still being looked up, so the request stays and the walk steps
            // past it.
            link = &r->next;
        }
    }
}

// Removes every queued request for a name Steam does not know. Requests for other names stay in
// place and in order.
void FailQueuedRequests(const std::string& name)
{
    HttpMutexHold hold;
    SteamLeaderboardRequest** link = &g_queue;
    while (*link) {
        SteamLeaderboardRequest* r = *link;
        if (r->name != name) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        // Only downloads have a script request to close. It is completed with a negative status,
        // so ScoresToMap reports the failure to the script.
        if (!r->upload) {
            if (HTTP_REQ_CONTEXT* request = DownloadRequest(r->requestId)) {
                request->httpStatus = -1;
                request->SetState(kRequestComplete);
            }
        }
        delete r;
    }
}

// Ends a leaderboard lookup in one of three ways: retry on an IO failure, send what was waiting
// when found, or fail what was waiting and forget the name. If the row is gone, only the handler
// is cleaned up.
void OnFindResult(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamLeaderboardFound*>(record);
    SteamLeaderboard* e = FindEntry(p->text);
    if (!e) {
        DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", p->text.c_str());
    } else if (ioFailure) {
        DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", p->text.c_str());
        // The same handler is armed with a new call, so this path returns without reaching
        // SteamPending_Finish below, which would delete it while the retry is under way.
        SteamPending_Rearm(p, StartFind(p));
        return;
    } else if (r->found) {
        DebugConsole->Output("found leaderboard: %s\n", p->text.c_str());
        // Flag and handle are both set before the queue is walked, because SendQueuedRequests
        // looks the row up again and reads them.
        e->found = true;
        e->handle = r->leaderboard;
        SendQueuedRequests();
    } else {
        DebugConsole->Output("Failed to find leaderboard \"%s\"\n", p->text.c_str());
        FailQueuedRequests(p->text);
        *e = g_table->back();
        // The last row has been copied over the failed one, so dropping the last removes it
        // without shifting the others. Row order carries no meaning, and with the row gone a later
        // request for the name starts a fresh lookup.
        g_table->pop_back();
    }
    SteamPending_Finish(p);
}

// Appends the escaped name: quote and backslash get a backslash, control bytes \u00XX.
void AppendName(std::string& out, const std::string& name)
{
    for (unsigned char c : name) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
}

// Builds the JSON text by hand. A row without details looks like { "name":"abc" , "score":50 ,
// "rank":1 }, and one with details adds a "data" field in base64. No rows gives an empty array.
std::string EntriesText(const ScoresResult& r)
{
    std::string out = "{\n\"entries\": [\n";
    for (int32_t i = 0; i < r.count; ++i) {
        const SteamLeaderboardEntry& e = r.entries[i];
        const std::string name = STEAM_HAS(friends, ISteamFriends_GetFriendPersonaName)
                                     ? Steam_Text(g_SteamApi.ISteamFriends_GetFriendPersonaName(
                                                      g_SteamInterfaces.friends, e.user),
                                                  kNameMax)
                                     : std::string();
        out += "{ \"name\":\"";
        AppendName(out, name);
        char number[96];
        // Begins with the quote that closes the name. Two 32-bit numbers take at most 11
        // characters each, so the text fits well within 96 bytes.
        std::snprintf(number, sizeof number, "\" , \"score\":%d , \"rank\":%d", e.score, e.globalRank);
        out += number;
        if (r.detailCount[i] > 0) {
            uint8_t bytes[kDetailBytesMax];
            // Writes each detail low byte first on any machine: 0x01020304 becomes 04 03 02 01.
            // UploadScore packs buffer bytes by plain copy, so on a little-endian machine the
            // script gets back the bytes it uploaded.
            for (int32_t d = 0; d < r.detailCount[i]; ++d)
                for (int b = 0; b < 4; ++b)
                    bytes[d * 4 + b] = uint8_t(uint32_t(r.details[i][d]) >> (8 * b));
            std::string base64(Base64_EncodedSize(size_t(r.detailCount[i]) * 4), '\0');
            Base64Encode(bytes, size_t(r.detailCount[i]) * 4, base64.data());
            out += ", \"data\":\"";
            // Taken as a C string, so zero bytes left at the end of the sized buffer do not get
            // into the JSON.
            out += base64.c_str();
            out += "\" }";
        } else {
            out += " }";
        }
        // The comma goes between rows only, since JSON allows none after the last.
        out += i + 1 < r.count ? ",\n" : "\n";
    }
    out += "]}";
    return out;
}

// Turns a completed download into the script's event map and returns the event subtype. The script
// sees status -1 for a failure and 0 for success, not the raw httpStatus.
int32_t ScoresToMap(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const auto* r = static_cast<const ScoresResult*>(userData);
    if (request->httpStatus < 0) {
        *asyncLoad = DsMap_CreateWithPairsOrEnd(6, "event_type", 0.0, "leaderboard_download", "id", double(request->id),
                                                nullptr, "status", -1.0, nullptr, "lb_name", 0.0, nullptr,
                                                "num_entries", 0.0, nullptr, "entries", 0.0, nullptr);
    } else {
        const std::string entries = EntriesText(*r);
        *asyncLoad = DsMap_CreateWithPairsOrEnd(
            6, "event_type", 0.0, "leaderboard_download", "id", double(request->id), nullptr, "status", 0.0, nullptr,
            "lb_name", 0.0, r->name.c_str(), "num_entries", double(r->count), nullptr, "entries", 0.0, entries.c_str());
    }
    return kEvSteam;
}

// Frees the buffer that DownloadScores gave the request. Clearing the pointer makes a second call
// harmless.
void FreeScores(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<ScoresResult*>(request->userData);
    request->userData = nullptr;
}

// Returns a post id, or -1 when not logged on. The id is the same whether the score goes out now
// or waits for its leaderboard, and it comes back as post_id in the upload event. A negative
// bufferIndex means no details.
int32_t UploadScore(const std::string& name, int32_t score, int32_t bufferIndex, bool force)
{
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    std::vector<int32_t> details;
    if (bufferIndex >= 0) {
        IBuffer* buffer = Buffer_Get(bufferIndex);
        if (!buffer) {
            DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        } else {
            // The write position marks how much the script has put in the buffer, so that much is
            // sent, limited by the buffer's size and then by 256 bytes.
            int32_t n = buffer->position;
            if (n > buffer->size)
                n = buffer->size;
            if (n > kDetailBytesMax) {
                DebugConsole->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", n);
                n = kDetailBytesMax;
            }
            if (n > 0 && buffer->data) {
                // Zeroed so that the last detail is padded when the length is not a multiple of 4.
                // For 10 bytes, (10 + 3) / 4 gives 3 details, and the 12 bytes copied end in two
                // zeros.
                uint8_t block[kDetailBytesMax] = {};
                std::memcpy(block, buffer->data, size_t(n));
                details.resize(size_t(n + 3) / 4);
                std::memcpy(details.data(), block, details.size() * 4);
            }
        }
    }
    // Taken after the logged-on test, so a refused upload uses up no id. The count starts at 1 and
    // is not reset by a Steam restart.
    const int32_t postId = g_nextPostId++;
    uint64_t handle = 0;
    if (FindLeaderboard(name, &handle)) {
        Upload(handle, force, score, details, postId);
    } else {
        // FindLeaderboard has a lookup under way for this name; OnFindResult will send this
        // request or drop it.
        auto* r = new SteamLeaderboardRequest;
        r->name = name;
        r->upload = true;
        r->force = force;
        r->score = score;
        r->postId = postId;
        r->details = std::move(details);
        r->next = g_queue;
        g_queue = r;
    }
    return postId;
}

// Returns the id of a new script request, or -1 when not logged on. The scores arrive later in an
// event with that id, whether the download starts now or is queued behind the leaderboard lookup.
int32_t DownloadScores(const std::string& name, int32_t kind, int32_t start, int32_t end)
{
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    auto* scores = new ScoresResult{};
    // The request takes over scores: ScoresToMap reads it to build the event and FreeScores
    // deletes it.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, ScoresToMap, FreeScores, scores, false);
    request->SetState(kRequestRunning);
    const int32_t requestId = request->id;
    uint64_t handle = 0;
    if (FindLeaderboard(name, &handle)) {
        Download(handle, kind, start, end, requestId);
    } else {
        auto* r = new SteamLeaderboardRequest;
        r->name = name;
        r->kind = kind;
        r->start = start;
        r->end = end;
        r->requestId = requestId;
        r->next = g_queue;
        g_queue = r;
    }
    return requestId;
}

std::string NameArg(ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    return name ? name : "";
}

// Guard at the top of each built-in. When Steam or the table is not there it writes -1 as the
// result and returns true, and the built-in returns at once without reading its arguments.
bool Off(ScriptValue* result)
{
    if (Steam_IsInitialised() && g_table)
        return false;
    SetReal(*result, -1);
    return true;
}

}  // namespace

void Steam_Leaderboards_Init()
{
    // Drops a table left from an earlier start, so the new one begins empty. Handles are looked up
    // again for each start.
    delete g_table;
    g_table = new std::vector<SteamLeaderboard>;
    g_table->reserve(g_tableCapacity);
}

void Steam_Leaderboards_Shutdown()
{
    delete g_table;
    // Nulled so that FindEntry finds nothing and Off turns the built-ins away until the next
    // start.
    g_table = nullptr;
    while (g_queue) {
        // Read before the delete, since the link is part of the request being freed.
        SteamLeaderboardRequest* next = g_queue->next;
        delete g_queue;
        g_queue = next;
    }
}

STEAM_BUILTIN(F_SteamCreateLeaderboard)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    const int32_t sort = GetArgInt32(args, 1);
    const int32_t display = GetArgInt32(args, 2);
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return SetReal(*result, 0);
    }
    // The result is not passed on. The 1 given to the script means the request was accepted, not
    // that the leaderboard exists; 0 means not logged on.
    FindOrCreateLeaderboard(name, sort, display);
    SetReal(*result, 1);
}

STEAM_BUILTIN(F_SteamUploadScore)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    // No buffer and no forcing, so Steam keeps the better of the old and new scores.
    SetReal(*result, UploadScore(name, GetArgInt32(args, 1), -1, false));
}

STEAM_BUILTIN(F_SteamUploadScoreExt)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    const int32_t score = GetArgInt32(args, 1);
    // The third argument is the force flag, which makes Steam replace the stored score even when
    // the new one is worse.
    SetReal(*result, UploadScore(name, score, -1, GetArgBool(args, 2)));
}

STEAM_BUILTIN(F_SteamUploadScoreBuffer)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    const int32_t score = GetArgInt32(args, 1);
    // The third argument here is a buffer index, while in F_SteamUploadScoreExt it is the force
    // flag.
    SetReal(*result, UploadScore(name, score, GetArgInt32(args, 2), false));
}

STEAM_BUILTIN(F_SteamUploadScoreBufferExt)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    const int32_t score = GetArgInt32(args, 1);
    const int32_t buffer = GetArgInt32(args, 2);
    SetReal(*result, UploadScore(name, score, buffer, GetArgBool(args, 3)));
}

STEAM_BUILTIN(F_SteamDownloadScores)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    const int32_t first = GetArgInt32(args, 1);
    // Global ranks, from the first argument's rank to the second's. At most 100 rows reach the
    // script, however wide the range.
    SetReal(*result, DownloadScores(name, 0, first, GetArgInt32(args, 2)));
}

STEAM_BUILTIN(F_SteamDownloadScoresAroundUser)
{
    if (Off(result))
        return;
    const std::string name = NameArg(args);
    const int32_t start = GetArgInt32(args, 1);
    // The bounds are offsets from the player's own rank, so they may be negative: -2 and 2 ask for
    // up to five rows.
    SetReal(*result, DownloadScores(name, 1, start, GetArgInt32(args, 2)));
}

STEAM_BUILTIN(F_SteamDownloadFriendsScores)
{
    if (Off(result))
        return;
    // Steam ignores the range for a friends request, so zeros are passed.
    SetReal(*result, DownloadScores(NameArg(args), 2, 0, 0));
}
