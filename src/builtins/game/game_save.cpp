// The saved game: the run globals, the globals, the cameras, every running room that holds
// state and the input block. A save is built whole in a buffer of its own before any of it
// reaches the file or the game's buffer, so a save that fails leaves them as they were. A load
// is queued and applied first thing in the next frame step, after the whole save has been
// checked, so a damaged save leaves the game untouched.
#include "builtins/game/game_save.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/game/game_save_check.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "data/buffer_stage.h"
#include "data/buffer_table.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "platform/input/virtual_keys.h"
#include "render/cameras/camera.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/value_save.h"
#include "vm/variables/variables.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/layers/layer_manager.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "sim/particle_rooms.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"

namespace {

constexpr int32_t kSaveVersion = 851;

// A queued load: a file's bytes owned here, or the index of a game buffer.
std::unique_ptr<IBuffer> s_fileLoad;
int32_t s_bufferLoad = -1;
bool s_bufferQueued = false;

// Written from the holder's own bytes: no copy that could be refused.
void WriteCaption(IValueBuffer* b, const RefCountedString* caption)
{
    b->WriteTextItem(caption && caption->text ? caption->text : "");
}

void ReadCaption(IBuffer* b, RefCountedString*& caption)
{
    char* text = b->ReadString();
    if (caption) ReleaseString(caption);
    caption = NewRefCountedString(text ? text : "");
    MemoryManager::Free(text);
}

double ReadF64(IBuffer* b)
{
    ScriptValue v;
    SetUndefined(v);
    b->Read(kBufferF64, &v);
    const double d = GetArgReal(&v, 0);
    ReleaseValue(v);
    return d;
}

void WriteF64(IValueBuffer* b, double d)
{
    ScriptValue v;
    SetReal(v, d);
    b->Write(kBufferF64, &v);
}

void WriteInput(IValueBuffer* b)
{
    std::vector<uint8_t> block;
    IO_SaveState(block);
    b->WriteRaw(block.data(), int32_t(block.size()));
}

bool ReadInput(IBuffer* b)
{
    const int64_t left = b->BytesLeft();
    size_t consumed = 0;
    if (left <= 0 || !IO_LoadState(b->data + b->position, size_t(left), &consumed)) return false;
    b->position += int32_t(consumed);
    return true;
}

// A game-flow tag (category 2) for the remote debugger, in version-2 games that allow one.
void AddGameFlowTag(const char* text)
{
    Run_DebugTag(2, text);
}

const char* kLoadQueued = "WARNING: Load game being ignored due to load game already queued\n";

// The instance values a load reads, collected from the first value read until the load ends,
// however it ends.
struct LoadedInstanceValues {
    SavedInstanceValues values;
    LoadedInstanceValues() { ValueSave_CollectInstances(&values); }
    ~LoadedInstanceValues() { ValueSave_CollectInstances(nullptr); }
    LoadedInstanceValues(const LoadedInstanceValues&) = delete;
    LoadedInstanceValues& operator=(const LoadedInstanceValues&) = delete;
};

// Every instance the load brought back by id: the current room's first, then every parked
// room's, in table order, each room's active list before its deactivated one. Where two hold
// one id the first kept wins, as the id map's entry for the current room does.
std::unordered_map<int32_t, CInstance*> LoadedInstancesById()
{
    std::unordered_map<int32_t, CInstance*> byId;
    auto enter = [&byId](CRoom* room) {
        for (CInstance* list : {room->activeHead, room->deactivatedHead})
            for (CInstance* inst = list; inst != nullptr; inst = inst->i_next)
                byId.emplace(inst->i_id, inst);
    };
    if (g_CurrentRoom)
        enter(g_CurrentRoom);
    for (int32_t i = 0; i < RunningRooms_Count(); ++i)
        if (CRoom* room = RunningRooms_Get(i); room != nullptr && room != g_CurrentRoom)
            enter(room);
    return byId;
}

// Once every room is read, each instance value read names the loaded instance with its id,
// wherever it waits: the current room or a parked persistent room, active or deactivated. An
// id no loaded instance holds (destroyed before the save) names a missing instance, as a value
// naming a destroyed one does: one retired instance of that id, shared by the values that
// named it. A game without object globals deletes an instance the moment it is destroyed, so a
// value there would outlive what it names: it stays an object value without an object.
void NameLoadedInstances(SavedInstanceValues& values)
{
    if (!g_GameHeader.objectGlobals || values.Empty())
        return;
    std::unordered_map<int32_t, CInstance*> byId = LoadedInstancesById();
    for (; !values.Empty(); values.Pop()) {
        const SavedInstanceValue v = values.Top();
        auto found = byId.find(v.id);
        if (found == byId.end()) {
            auto* gone = new CInstance(0, 0, v.id, -1, false);
            const bool kept = gone->tableIndex >= 0;   // one outside the object table is deleted
            Instance_Delete(gone);
            found = byId.emplace(v.id, kept ? gone : nullptr).first;
        }
        v.cell->obj = found->second;
    }
}

}  // namespace

void Game_WriteSave(IValueBuffer* b)
{
    const RunGlobals& g = g_RunGlobals;
    WriteS32(b, kSaveVersion);
    WriteS32(b, g.gameId);
    WriteS32(b, g.room);
    WriteS32(b, RoomChangeRequest);
    WriteS32(b, g.transitionKind);
    WriteS32(b, g.score);
    WriteS32(b, g.showScore);
    WriteS32(b, g.captionSetByAction);
    WriteCaption(b, g.scoreCaption);
    WriteS32(b, g.lives);
    WriteS32(b, g.showLives);
    WriteCaption(b, g.livesCaption);
    WriteF64(b, g.health);
    WriteS32(b, g.showHealth);
    WriteCaption(b, g.healthCaption);
    WriteS32(b, g.cursorSprite);
    WriteS32(b, g.frameCounter);
    WriteS32(b, g.drawEvents);
    Variable_SaveGlobals(b);
    CCameraManager::WriteState(b);
    const int32_t slots = RunningRooms_Count();
    WriteS32(b, slots);
    WriteS32(b, g_RoomLastInstanceId);
    WriteS32(b, g_RoomLastTileId);
    for (int32_t i = 0; i < slots; ++i) {
        CRoom* room = RunningRooms_Get(i);
        WriteS32(b, room != nullptr);
        if (room) room->Serialise(b);
    }
    WriteInput(b);
    AddGameFlowTag("Save game");
}

namespace {

void SaveFailed(const char* why)
{
    DebugConsole->Output("WARNING: Game save failed, %s\n", why);
}

// Writes the save into the stage; false, with the reason on the console, for a save that would
// not load back the game as it was: a value that could not be written as it is (an array that
// holds itself, or one nested past the bound), or memory refused while the save was built (a
// growth of the stage, the walk of a value), which would leave a hole the next load calls
// damaged.
bool WriteWholeSave(BufferStage* b)
{
    if (!b->Valid()) {
        SaveFailed(kSaveRefusedMemory);
        return false;
    }
    ValueSave_ClearRefusal();
    b->ClearRefused();
    Game_WriteSave(b);
    const char* refusal = ValueSave_Refusal();
    ValueSave_ClearRefusal();
    if (refusal == nullptr && b->Refused())
        refusal = kSaveRefusedMemory;
    if (refusal == nullptr) return true;
    SaveFailed(refusal);
    return false;
}

}  // namespace

bool Game_SaveToBuffer(int32_t index)
{
    IBuffer* target = Buffer_Get(index);
    if (target == nullptr) return false;
    // A fast buffer takes no typed data: no save can be written there.
    if (target->type == eBuffer_Fast) return false;
    // The save is built in a stage that stands for the game's buffer from its position on, so
    // that its bytes (those skipped to align keep what they held) and the size a grow buffer
    // reaches are those the writes would have given the buffer, which takes it whole or not at
    // all: a save that passes the end of a buffer that does not grow is not written (cut, or
    // wrapped over a wrap buffer's start, no load could read it).
    BufferStage save(*target);
    if (!WriteWholeSave(&save)) return false;
    if (!save.Commit(target)) {
        if (target->refused) SaveFailed(kSaveRefusedMemory);
        return false;
    }
    return true;
}

void Command_SaveGame(const char* name)
{
    BufferStage save;
    // Nothing is written to the file unless the whole save is: the previous one stays.
    if (!WriteWholeSave(&save)) return;
    if (!LoadSave_WriteFile(name ? name : "", save.Bytes(), size_t(save.Length())))
        DebugConsole->Output("WARNING: Game save failed, could not write %s\n", name ? name : "");
}

bool Game_QueueLoadBuffer(int32_t index)
{
    if (s_fileLoad) {
        DebugConsole->Output(kLoadQueued);
        return false;
    }
    if (Buffer_Get(index) == nullptr) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    s_bufferLoad = index;
    s_bufferQueued = true;
    AddGameFlowTag("Load game");
    return true;
}

void Command_LoadGame(const char* name)
{
    if (name == nullptr) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    std::string path;
    if (LoadSave_SaveFileExists(name))
        LoadSave_SavePath(path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_BundlePath(path, name);
    size_t size = 0;
    errno = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
    if (bytes == nullptr && errno == ENOMEM) {
        // The file is there but its bytes could not be held. The game cannot tell a load that
        // did not happen from one of a missing file: it would play on from where it is and save
        // that over the player's game. The run ends instead.
        Function_EndRefusal();
        return;
    }
    if (bytes == nullptr) {
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    if (s_fileLoad) {
        // The new file is dropped at once; the first queued load stays.
        MemoryManager::Free(bytes);
        DebugConsole->Output(kLoadQueued);
        return;
    }
    // The buffer takes the file's block; a file beyond the buffer's reach reads as empty.
    auto buffer = std::make_unique<IBuffer>(bytes, size <= size_t(INT32_MAX) ? int32_t(size) : 0, eBuffer_Fixed, 1, true);
    s_fileLoad = std::move(buffer);
    s_bufferQueued = false;
    AddGameFlowTag("Load game");
}

bool Game_ReadHeader(IBuffer* b)
{
    if (ReadS32(b) != kSaveVersion) return false;
    RunGlobals& g = g_RunGlobals;
    g.gameId = ReadS32(b);
    g.room = ReadS32(b);
    RoomChangeRequest = ReadS32(b);
    g.transitionKind = ReadS32(b);
    g.score = ReadS32(b);
    g.showScore = ReadS32AsBool(b);
    g.captionSetByAction = ReadS32AsBool(b);
    ReadCaption(b, g.scoreCaption);
    g.lives = ReadS32(b);
    g.showLives = ReadS32AsBool(b);
    ReadCaption(b, g.livesCaption);
    g.health = ReadF64(b);
    g.showHealth = ReadS32AsBool(b);
    ReadCaption(b, g.healthCaption);
    g.cursorSprite = ReadS32(b);
    g.frameCounter = ReadS32(b);
    g.drawEvents = ReadS32AsBool(b);
    return true;
}

void Game_ClearPendingLoad()
{
    s_fileLoad.reset();
    s_bufferQueued = false;
    s_bufferLoad = -1;
}

bool Game_ApplyPendingLoad()
{
    std::unique_ptr<IBuffer> owned = std::move(s_fileLoad);
    IBuffer* b = owned.get();
    if (b == nullptr && s_bufferQueued) {
        s_bufferQueued = false;
        b = Buffer_Get(s_bufferLoad);
        if (b == nullptr) {
            DebugConsole->Output("WARNING: No buffer available for %d\n", s_bufferLoad);
            return false;
        }
    }
    if (b == nullptr) return false;
    if (!Game_CheckSave(b)) {
        DebugConsole->Output("WARNING: Game load failed, saved game is damaged\n");
        return false;
    }
    LoadedInstanceValues loadedInstances;
    Game_ReadHeader(b);
    Variable_LoadGlobals(b);
    CCameraManager::ReadState(b);

    if (g_CurrentRoom) {
        g_CurrentRoom->ClearActiveList();
        g_CurrentRoom->ClearDeactivatedList();
    }
    Object_ClearInstanceLists();
    // The cameras just read stay: no view of a freed room names them any more.
    for (int32_t i = 0; i < RunningRooms_Count(); ++i)
        if (CRoom* room = RunningRooms_Get(i))
            for (CRoomView& v : room->views) v.cameraId = -1;
    if (g_CurrentRoom)
        for (CRoomView& v : g_CurrentRoom->views) v.cameraId = -1;
    const int32_t slots = ReadS32(b);
    const int32_t lastInstance = ReadS32(b);
    const int32_t lastTile = ReadS32(b);
    // Parked rooms go with their instances; whatever the map still holds goes after them.
    RunningRooms_Reset(slots);
    Instance_FreeAll();
    Room_SetLastInstanceID(lastInstance);
    Room_SetLastTileID(lastTile);
    for (int32_t i = 0; i < slots; ++i) {
        if (!ReadS32AsBool(b)) continue;
        auto* room = new CRoom();
        RunningRooms_Set(i, room);
        room->Deserialise(b, i == g_RunGlobals.room);
    }
    g_CurrentRoom = RunningRooms_Get(g_RunGlobals.room);
    // The window takes the loaded room's size, as on entering a room.
    Room_UpdateWindowSize(g_CurrentRoom);
    if (g_CurrentRoom) {
        for (CInstance* inst = g_CurrentRoom->activeHead; inst != nullptr; inst = inst->i_next) {
            if (Instance_Find(inst->i_id) == nullptr) {
                Instance_AddToIdMap(inst);
                CLayerManager::AddInstance(g_CurrentRoom, inst);
            }
        }
    }
    // Saved games hold no particle-system elements: the systems go back on the loaded room.
    ParticleSystem_PlaceAfterLoad();
    NameLoadedInstances(loadedInstances.values);
    return ReadInput(b);
}
