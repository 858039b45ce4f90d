// The audio-group table, the loads on their loader threads and the per-tick state changes.
#include "sound/audio_groups.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/engine/sound.h"
#include "audio/ogg/ogg_player.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/system/thread.h"
#include "data/ds_native.h"
#include "platform/system/async_request.h"
#include "platform/files/files.h"
#include "sound/sound_resources.h"
#include "sound/sound_text.h"
#include "sound/sync_groups.h"
#include "vm/calls/builtin_table.h"
#include "world/run/startup_game_file.h"

namespace {

// Moves each audio group round a four-state cycle whose steps are split between calls and a tick.
// AudioGroup_StartLoad takes an unloaded group to loading and AudioGroup_Unload takes a loaded one
// to unloading; AudioGroup_Tick completes both changes once the background work or the playback
// has ended. AudioGroup_AssignSounds must run before a load, since a group with no counted sounds
// refuses to load. The loader thread reports back through atomic counters, while the state is
// changed here only by those three functions. Group 0 stays outside the cycle and is answered as
// loaded throughout.
enum GroupState : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
// Indexed by GroupState in SetState, so the order must follow the enum's values.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
constexpr int32_t kAudioGroupLoadEvent = 72;

struct CAudioGroup {
    int32_t state = kUnloaded;
    int32_t id = 0;
    int32_t soundCount = 0;
    std::atomic<int32_t> prepared{0};
    // A percentage written during preparation and read by AudioGroup_GetLoadProgress on another
    // thread, hence atomic.
    std::atomic<int32_t> progress{0};
    uint8_t* fileData = nullptr;   // memory-manager block
    size_t fileSize = 0;
    char* name = nullptr;
    // Made by the first load and reused by later ones; it is deleted only in AudioGroups_Free.
    CThread* thread = nullptr;
    std::vector<int32_t> sounds;   // sound ids of the group
};

std::vector<CAudioGroup*> g_Groups;

CAudioGroup* Get(int32_t id)
{
    return id >= 0 && id < int32_t(g_Groups.size()) ? g_Groups[size_t(id)] : nullptr;
}

void SetState(CAudioGroup* g, int32_t state)
{
    if (g->state == state)
        return;
    g->state = state;
    DebugConsole->Output("Audio group %d -> %s\n", g->id, kStateNames[state]);
}

int LoaderThread(CThread* thread)
{
    auto* g = static_cast<CAudioGroup*>(thread->GetUserData());
    Audio_PrepareGroup(g->id);
    return 0;
}

// Where the group files lie: beside the game file, like options.ini.
std::string GroupPath(int32_t id)
{
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", id);
    const std::string& game = g_GameFile.name;
    const size_t slash = game.rfind('/');
    // Keeps the slash: "data/game.bin" and id 2 give "data/audiogroup2.dat", and a name without a
    // slash gives the bare file name.
    return slash == std::string::npos ? std::string(name) : game.substr(0, slash + 1) + name;
}

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    // Copied byte by byte because p need not be aligned for a 32-bit read.
    std::memcpy(&v, p, 4);
    return v;
}

// Releases the group's sounds, and its file once none of their AL buffers is left: a buffer a
// source still holds plays from the file, which then stays until a later tick finds it free.
bool ReleaseData(CAudioGroup* g)
{
    bool released = true;
    // The release call stands before the && so that it runs for every sound, even after an earlier
    // one has answered false.
    for (int32_t id : g->sounds)
        released = Sound_ReleaseBuffer(id) && released;
    if (!released)
        return false;
    MemoryManager::Free(g->fileData);
    g->fileData = nullptr;
    g->fileSize = 0;
    return true;
}

} // namespace

void AudioGroups_Create(int32_t count)
{
    AudioGroups_Free();
    for (int32_t i = 0; i < count; ++i) {
        auto* g = new CAudioGroup;
        g->id = i;
        g_Groups.push_back(g);
    }
}

void AudioGroup_SetName(int32_t id, const char* name)
{
    if (CAudioGroup* g = Get(id)) {
        MemoryManager::Free(g->name);
        g->name = Sound_CopyText(name);
    }
}

int32_t AudioGroups_Count() { return int32_t(g_Groups.size()); }

void AudioGroups_Free()
{
    for (CAudioGroup* g : g_Groups) {
        // The loader thread holds a pointer to the group, so it must have ended before the group's
        // blocks and record are freed.
        if (g->thread)
            g->thread->Join();
        delete g->thread;
        MemoryManager::Free(g->fileData);
        MemoryManager::Free(g->name);
        delete g;
    }
    g_Groups.clear();
}

void AudioGroup_AssignSounds()
{
    for (CAudioGroup* g : g_Groups) {
        g->sounds.clear();
        g->soundCount = 0;
    }
    // Get leaves out a sound whose group number lies outside the table. The count made here is the
    // divisor for the load progress.
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i])
            if (CAudioGroup* g = Get(g_Sounds[i]->audioGroup))
                ++g->soundCount;
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i])
            if (CAudioGroup* g = Get(g_Sounds[i]->audioGroup))
                g->sounds.push_back(int32_t(i));
}

void AudioGroup_CountPrepared(int32_t id)
{
    CAudioGroup* g = Get(id);
    if (!g || g->soundCount <= 0)
        return;
    // Integer percentage: with 8 sounds the third gives 3 * 100 / 8 = 37, and the eighth gives
    // 100.
    const int32_t done = ++g->prepared;
    g->progress.store(done * 100 / g->soundCount);
}

// All checks come before the group's own record changes, so a failed load leaves it unloaded and
// can be tried again. The chunk length is added to 16 in 64 bits, so a huge value cannot wrap past
// the size test: a 116-byte file allows a length of at most 100.
bool AudioGroup_StartLoad(int32_t id)
{
    CAudioGroup* g = Get(id);
    if (id <= 0 || !g || g->soundCount <= 0 || g->state != kUnloaded)
        return false;
    const std::string path = GroupPath(id);
    const char* name = path.c_str() + (path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    size_t size = 0;
    // Cleared first, so that an ENOMEM seen below does not stem from an earlier call.
    errno = 0;
    uint8_t* data = LoadSave_ReadWholeFile(path.c_str(), &size);
    if (!data && errno == ENOMEM) {
        // The file is there but its block was refused: the load's failure answer, said as such.
        Function_ReportRefusal();
        return false;
    }
    if (!data) {
        DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    // The file's first chunk must be AUDO, inside the file, with every entry inside too.
    bool ok = size >= 16 && std::memcmp(data + 8, "AUDO", 4) == 0 && Word(data + 12) != 0 &&
              16 + uint64_t(Word(data + 12)) <= size;
    SoundFileImage image{data, size};
    if (ok) {
        // The sounds keep their old data until the entries are known to be sound.
        ok = Audio_WAVs(data + 16, Word(data + 12), image, id, nullptr);
    }
    if (!ok) {
        DebugConsole->Output("Format error loading %s\n", name);
        MemoryManager::Free(data);
        return false;
    }
    // The group owns the block from here on; until this point each failure path has to free it.
    g->fileData = data;
    g->fileSize = size;
    SetState(g, kLoading);
    // Reset before the thread starts, or a reload would count on from the last one: after 8 of 8
    // sounds the next would be the ninth and show 112.
    g->prepared.store(0);
    g->progress.store(0);
    if (!g->thread)
        g->thread = new CThread;
    // Finishes off the thread of an earlier load before the same object is started again.
    g->thread->Join();
    if (!g->thread->Start(LoaderThread, g))
        Audio_PrepareGroup(id);   // no thread: prepared here, marked loaded by the next tick
    return true;
}

bool AudioGroup_Unload(int32_t id)
{
    CAudioGroup* g = Get(id);
    if (id <= 0 || !g || g->state != kLoaded)
        return false;
    SetState(g, kUnloading);
    // Only asks the voices to stop; the file data stays in place until AudioGroup_Tick finds it
    // unused.
    Audio_GroupStopAll(id);
    return true;
}

bool AudioGroup_IsLoaded(int32_t id)
{
    if (id == 0)
        return true;
    CAudioGroup* g = Get(id);
    return g && g->state == kLoaded;
}

double AudioGroup_GetLoadProgress(int32_t id)
{
    if (id == 0)
        return 100.0;
    CAudioGroup* g = Get(id);
    if (!g)
        return 0.0;
    if (g->state == kLoaded)
        return 100.0;
    // This can reach 100 while AudioGroup_IsLoaded still answers false, because the state changes
    // only at the next tick.
    if (g->state == kLoading)
        return g->thread ? double(g->progress.load()) : 0.0;
    return 0.0;
}

const char* AudioGroup_GetName(int32_t id)
{
    CAudioGroup* g = Get(id);
    return g && g->name ? g->name : "<undefined>";
}

void AudioGroup_Tick()
{
    for (size_t i = 1; i < g_Groups.size(); ++i) {
        CAudioGroup* g = g_Groups[i];
        if (g->state == kLoading && (!g->thread || !g->thread->IsRunning())) {
            if (g->thread)
                g->thread->Join();
            // Set before the event is posted, so the group already counts as loaded when the event
            // goes out.
            SetState(g, kLoaded);
            const int32_t map =
                DsMap_CreateWithPairsOrEnd(2, "type", 0.0, "audiogroup_load", "group_id", double(g->id), nullptr);
            PostAsyncEvent(map, kAudioGroupLoadEvent);
        } else if (g->state == kUnloading && Audio_GroupIsSilent(g->id) && !OggPlayer_ReadsGroup(g->id) &&
                   !SyncGroups_HoldGroup(g->id) && ReleaseData(g)) {
            // ReleaseData comes last in the condition because it has effects and may run only
            // after the tests before it pass. If it answers false, the group stays unloading and
            // the next tick tries again.
            SetState(g, kUnloaded);
        }
    }
}
