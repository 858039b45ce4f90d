// The achievement queue, its cache file and its per-frame processing.
#include "services/achievements.h"

#include <cerrno>
#include <cstring>
#include <list>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/system/mutex.h"
#include "platform/files/save_area.h"

namespace {

// Keeps reports in one list and mirrors it to a save file, so that a report the service has not
// taken outlives the run. Achievement_Queue appends and saves; Achievement_ProcessQueue then sends
// the front report and waits in kSent until Achievement_Answer records the result, which a later
// frame acts on. A taken report leaves the list and the file, and a failed one moves to the back
// before a pause. The functions share the single AchievementState behind S().
constexpr const char* kUserName = "player";   // this platform's fixed user name
constexpr const char* kCacheSuffix = "achievementcache.dat";

enum State { kIdle = 0, kSent = 1, kTaken = 2, kFailed = 3, kWaiting = 4 };

struct AchievementState {
    bool available = false;
    bool loaded = false;
    std::list<AchievementReport> queue;
    // Valid only while hasCurrent is true. A std::list keeps its iterators through appends, so new
    // reports can join while this one awaits its answer.
    std::list<AchievementReport>::iterator current;
    bool hasCurrent = false;
    int32_t state = kIdle;
    int32_t wait = 0;
};

AchievementState& S()
{
    static AchievementState s;
    return s;
}

CMutex& CacheMutex()
{
    static CMutex m("comsachievementcache");
    return m;
}

std::string CacheName() { return std::string(kUserName) + kCacheSuffix; }

void PutLE(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Reads four bytes without a bounds check, so the caller must have shown that they are there. Each
// byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit an
// int.
uint32_t GetLE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Append(int32_t kind, const char* name, uint32_t value)
{
    AchievementState& s = S();
    if (int32_t(s.queue.size()) >= kAchievementQueueMax)
        return;
    s.queue.push_back({kind, name ? name : "", value});
}

// The platform's reporting entry points: a line on the debug output, nothing sent.
void PostScore(const AchievementReport& r) { DebugConsole->Output("Post High Score %s\n", r.name.c_str()); }
void PostAchievement(const AchievementReport& r) { DebugConsole->Output("Post Achievement %s\n", r.name.c_str()); }

}  // namespace

void Achievement_SetAvailable(bool available) { S().available = available; }
bool Achievement_Available() { return S().available; }

void Achievement_ResetQueue()
{
    AchievementState& s = S();
    s.queue.clear();
    s.hasCurrent = false;
    s.state = kIdle;
    s.wait = 0;
    s.loaded = false;
}

std::vector<uint8_t> Achievement_Encode(const std::vector<AchievementReport>& queue)
{
    std::vector<uint8_t> out;
    // A record is kind, name, a zero byte and value, so 9 bytes plus the name: kind 1, "ab" and 5
    // give 01 00 00 00 61 62 00 05 00 00 00.
    for (const AchievementReport& r : queue) {
        PutLE(out, uint32_t(r.kind));
        out.insert(out.end(), r.name.begin(), r.name.end());
        out.push_back(0);
        PutLE(out, r.value);
    }
    return out;
}

std::vector<AchievementReport> Achievement_Decode(const uint8_t* data, size_t size)
{
    std::vector<AchievementReport> out;
    size_t at = 0;
    while (at < size && int32_t(out.size()) < kAchievementQueueMax) {
        // Here at is below size, so the unsigned subtraction cannot wrap; each later one is
        // covered by the test before it.
        if (size - at < 4)
            break;
        const int32_t kind = int32_t(GetLE(data + at));
        const uint8_t* name = data + at + 4;
        const void* end = std::memchr(name, 0, size - at - 4);
        if (end == nullptr)
            break;
        const size_t n = size_t(static_cast<const uint8_t*>(end) - name);
        if (size - at - 4 - n - 1 < 4)
            break;
        out.push_back({kind, std::string(reinterpret_cast<const char*>(name), n), GetLE(name + n + 1)});
        at += n + 9;
    }
    return out;
}

std::vector<AchievementReport> Achievement_Snapshot() { return {S().queue.begin(), S().queue.end()}; }

void Achievement_SaveCache()
{
    AchievementState& s = S();
    if (s.queue.empty())
        return;   // an existing file keeps its contents
    const std::vector<uint8_t> bytes = Achievement_Encode(Achievement_Snapshot());
    LoadSave_WriteFile(CacheName().c_str(), bytes.data(), bytes.size());
}

void Achievement_LoadCache()
{
    AchievementState& s = S();
    if (!s.queue.empty())
        return;
    // Set before the read, so a missing file is not looked for again on each report.
    s.loaded = true;
    size_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(CacheName().c_str(), &size);
    if (data == nullptr) {
        // A cache that is there but could not be held is no empty one: the next report would
        // be saved over the reports it keeps. The run ends with the report.
        if (errno == ENOMEM)
            MemoryManager::OnRefused();
        return;
    }
    for (AchievementReport& r : Achievement_Decode(data, size))
        s.queue.push_back(std::move(r));
    MemoryManager::Free(data);
    Achievement_SaveCache();
}

// A report the service took leaves the file: an emptied queue removes it, so that nothing
// already reported is sent again by the next run.
static void SaveAfterRemoval()
{
    // Achievement_SaveCache returns at once for an empty queue, which would leave the last report
    // in the file, hence the deletion.
    if (S().queue.empty())
        LoadSave_DeleteFile(CacheName().c_str());
    else
        Achievement_SaveCache();
}

void Achievement_QueueNoLoad(int32_t kind, const char* name, uint32_t value)
{
    Append(kind, name, value);
    Achievement_SaveCache();
}

void Achievement_Queue(int32_t kind, const char* name, uint32_t value)
{
    if (!S().loaded)
        Achievement_LoadCache();
    Achievement_QueueNoLoad(kind, name, value);
}

void Achievement_Answer(AchievementAnswer answer)
{
    AchievementState& s = S();
    if (s.state == kSent)
        s.state = answer == AchievementAnswer::Taken ? kTaken : kFailed;
}

void Achievement_ProcessQueue()
{
    AchievementState& s = S();
    // While the service is unavailable or the queue is empty nothing moves, the retry countdown
    // included.
    if (!s.available || s.queue.empty())
        return;
    CMutex& mutex = CacheMutex();
    mutex.Lock();
    switch (s.state) {
    case kIdle: {
        s.current = s.queue.begin();
        s.hasCurrent = true;
        s.state = kSent;
        const AchievementReport& r = *s.current;
        if (r.kind == 1) {
            PostScore(r);
        } else if (r.kind == 2 || r.kind == 3) {
            PostAchievement(r);
        } else {
            // An unknown kind has no way to be sent and would block the queue, so it is removed. r
            // refers to the erased element and must not be used after this line.
            s.queue.erase(s.current);
            s.hasCurrent = false;
            SaveAfterRemoval();
            s.wait = kAchievementRetryFrames;
            s.state = kWaiting;
        }
        break;
    }
    case kTaken:
        if (s.hasCurrent)
            s.queue.erase(s.current);
        s.hasCurrent = false;
        SaveAfterRemoval();
        s.state = kIdle;
        break;
    case kFailed:
        s.wait = kAchievementRetryFrames;
        s.state = kWaiting;
        // Relinks the failed report at the back without copying it: A, B, C becomes B, C, A, so
        // one failing report does not hold up the others.
        if (s.hasCurrent)
            s.queue.splice(s.queue.end(), s.queue, s.current);
        s.hasCurrent = false;
        Achievement_SaveCache();
        break;
    case kWaiting:
        // With wait at 600, 600 frames count down, the next one returns to kIdle and the one after
        // that sends.
        if (s.wait > 0)
            --s.wait;
        else
            s.state = kIdle;
        break;
    // kSent lands here: the report stays out until Achievement_Answer changes the state.
    default:
        break;
    }
    // Every case leaves by break rather than return, so the lock is released on each path.
    mutex.Unlock();
}
