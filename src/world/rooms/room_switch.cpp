// Room enter and room end, the carried persistent instances, the running-room table and the
// movement pass.
#include "world/rooms/room_switch.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/containers/open_hash_map.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/system/profiler.h"
#include "script/value.h"
#include "vm/code/code.h"
#include "platform/system/command_line.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/gamefile/loader.h"
#include "world/run/frame_step.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_table.h"

namespace {

constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
constexpr int32_t kOtherEndOfPath = 8;

std::vector<CRoom*> s_runningRooms;
// Copies of the persistent instances of the room left, waiting for the next room.
std::vector<CInstance*> s_carried;

// Frees a running room, emptying its table slot and the current room when they hold it.
void DeleteRunningRoom(CRoom* room)
{
    for (CRoom*& slot : s_runningRooms)
        if (slot == room)
            slot = nullptr;
    if (g_CurrentRoom == room)
        g_CurrentRoom = nullptr;
    room->Free();
    delete room;
}

void Call(void (*hook)(CRoom*), CRoom* room)
{
    if (hook)
        hook(room);
}

void DestroyPass()
{
    if (g_CurrentRoom != nullptr)
        g_CurrentRoom->RemoveMarkedInstances();
}

void RunCode(CCode* code, CInstance* self)
{
    ScriptValue result;
    SetReal(result, 0.0);
    Code_RunEventCode(self, self, code, &result, 0);
    ReleaseValue(result);
}

// The first instance of the room's active list with each id, then of its deactivated list, for
// the carried instances to find their own without a walk of the lists each. An instance the
// loop below adds is the only one with its id (it is added only when none had it), and a found
// one keeps its id, so the index answers as a walk of the lists would for every carried
// instance.
class RoomIds {
public:
    explicit RoomIds(CRoom* room) : m_room(room), m_ids(64)
    {
        for (CInstance* head : {room->activeHead, room->deactivatedHead})
            for (CInstance* i = head; i != nullptr && m_complete; i = i->i_next)
                if (m_ids.Find(i->i_id) == nullptr)
                    m_complete = m_ids.Insert(i->i_id, i);
    }
    CInstance* Find(int32_t id) const
    {
        if (m_complete) {
            CInstance* const* found = m_ids.Find(id);
            return found != nullptr ? *found : nullptr;
        }
        // Memory ran out while the index was made: the walk answers.
        for (CInstance* head : {m_room->activeHead, m_room->deactivatedHead})
            for (CInstance* i = head; i != nullptr; i = i->i_next)
                if (i->i_id == id)
                    return i;
        return nullptr;
    }
    void Added(CInstance* instance)
    {
        if (m_complete)
            m_complete = m_ids.Insert(instance->i_id, instance);
    }

private:
    CRoom* m_room;
    OpenHashMap<int32_t, CInstance*> m_ids;
    bool m_complete = true;
};

// The persistent instance copies enter the room: one whose id the room holds takes over that
// instance, any other becomes a new instance. Neither gets the room's creation events. The
// instance taken over may be a deactivated one (from a game saved while a parked room and the
// room it went to each held an instance under the id): it takes the carried state, active, so
// the id still names one instance.
void PlaceCarriedInstances(CRoom* room)
{
    if (s_carried.empty())
        return;
    RoomIds ids(room);
    for (CInstance* carried : s_carried) {
        CInstance* target = ids.Find(carried->i_id);
        if (target != nullptr) {
            const bool wasDeactivated = target->i_roomlist == &room->deactivatedHead;
            if (wasDeactivated) {
                room->UnlinkInstance(target);
                target->SetDeactivated(false);
            }
            if (g_GameHeader.version2) {
                target->i_depth = carried->i_depth;
                if (g_RoomWorld.removeInstance)
                    g_RoomWorld.removeInstance(room, target);
            }
            target->CopyFrom(carried, true);
            if (wasDeactivated)
                room->AddToActiveList(target);
        } else {
            // The copy enters its object's lists (CopyFrom), once.
            target = new CInstance(carried->i_x, carried->i_y, carried->i_id, carried->i_objindex, false);
            if (g_GameHeader.version2)
                target->i_depth = carried->i_depth;
            target->CopyFrom(carried, true);
            room->AddToActiveList(target);
            Instance_AddToIdMap(target);
            ids.Added(target);
        }
        target->RecreatePhysicsBody(room->physicsWorld);
        target->i_layerid = -1;
        target->i_onlayer = false;
        if (g_RoomWorld.addInstance)
            g_RoomWorld.addInstance(room, target);
        target->i_carriedover = true;
        delete carried;
    }
    s_carried.clear();
}

// The pre-create and create events and the creation codes of the instances the room record
// made, in record order.
void RunCreationEvents(CRoom* room)
{
    for (int32_t i = 0; i < room->createdCount; ++i) {
        CInstance* instance = Instance_Find(room->createdIds[i]);
        if (instance == nullptr)
            continue;
        if (instance->i_carriedover) {
            instance->i_carriedover = false;
            continue;
        }
        if (instance->i_marked)
            continue;
        PerformInstanceEvent(instance, instance, kEventPreCreate, 0);
        if (instance->i_precreatecode != nullptr)
            RunCode(instance->i_precreatecode, instance);
        PerformInstanceEvent(instance, instance, kEventCreate, 0);
        if (instance->i_creationcode != nullptr)
            RunCode(instance->i_creationcode, instance);
        instance->i_created = true;
    }
    MemoryManager::Free(room->createdIds);
    room->createdIds = nullptr;
    room->createdCount = 0;
}

void RunRoomCreationCode(CRoom* room)
{
    if (room->creationCode == nullptr)
        return;
    ScriptValue result;
    SetReal(result, 0.0);
    if (g_GameHeader.objectGlobals) {
        QNObjectBase* global = Loader_GlobalObject();
        Code_RunEventCode(global, global, room->creationCode, &result, 0);
    } else {
        CInstance* scratch = new CInstance(0, 0, 0, -1, false);
        Code_RunEventCode(scratch, scratch, room->creationCode, &result, 0);
        delete scratch;
    }
    ReleaseValue(result);
    if (g_CommandLine.headless) {
        std::fflush(stdout);
        std::exit(0);
    }
}

// A persistent instance leaving the room: its copy waits for the next room, the instance
// itself goes with the next destroy pass.
void CarryPersistentInstances(CRoom* room)
{
    s_carried.clear();
    s_carried.reserve(10);
    for (CInstance* i = room->activeHead; i != nullptr; i = i->i_next) {
        if (i->i_marked || i->i_deactivated || !i->i_persistent)
            continue;
        CInstance* copy = new CInstance(i->i_x, i->i_y, i->i_id, i->i_objindex, false);
        copy->CopyFrom(i, false);
        s_carried.push_back(copy);
        i->Mark();
    }
}

// A persistent room is parked with its instances: the active ones leave their objects and
// layers, and every one, active or deactivated, leaves the id map until the room is entered
// again. So the map holds the running room's instances only, as after a game load, and no id
// a parked instance keeps can name it beside another instance.
void ParkRoom(CRoom* room)
{
    for (CInstance* i = room->activeHead; i != nullptr; i = i->i_next) {
        if (!i->i_marked && !i->i_deactivated && !i->i_persistent) {
            if (CObjectDef* holder = Instance_ListHolder(i))
                holder->RemoveInstance(i);
            if (g_RoomWorld.removeInstance)
                g_RoomWorld.removeInstance(room, i);
        }
        Instance_RemoveFromIdMap(i);
    }
    for (CInstance* i = room->deactivatedHead; i != nullptr; i = i->i_next)
        Instance_RemoveFromIdMap(i);
    Call(g_GameLoopHooks.endLayers, room);
    if (g_GameLoopHooks.resetCollisionTree)
        g_GameLoopHooks.resetCollisionTree();
}

void ResumeRoom(CRoom* room)
{
    for (CInstance* i = room->activeHead; i != nullptr; i = i->i_next) {
        if (CObjectDef* holder = Instance_ListHolder(i))
            holder->AddInstance(i);
        Instance_AddToIdMap(i);
    }
    for (CInstance* i = room->deactivatedHead; i != nullptr; i = i->i_next)
        Instance_AddToIdMap(i);
    if (g_RoomWorld.rebuildCollisionTree)
        g_RoomWorld.rebuildCollisionTree();
}

// The ids the instances of the parked rooms keep. A room being made leaves out the definitions
// whose ids are among them: that instance lives on, waiting in its room (a persistent instance
// deactivated there and parked with it), and a second one under its id would be two instances
// for one id. Gathered only for a stored room that defines instances, once per room made (the
// collector walks the parked rooms' instances as often).
class ParkedIds {
public:
    ParkedIds(const CRoom* entered, const CRoom* stored) : m_ids(OpenHashMap<int32_t, bool>::Unmade{})
    {
        if (stored == nullptr || stored->instanceDefs == nullptr || stored->instanceDefs->count == 0)
            return;
        for (CRoom* room : s_runningRooms) {
            if (room == nullptr || room == entered)
                continue;
            for (CInstance* head : {room->activeHead, room->deactivatedHead})
                for (CInstance* i = head; i != nullptr; i = i->i_next)
                    Add(i->i_id);
        }
    }
    const OpenHashMap<int32_t, bool>* Ids() const { return m_ids.Made() ? &m_ids : nullptr; }

private:
    void Add(int32_t id)
    {
        // One left out would let the room make a second instance under it: a refused table or
        // entry ends the run.
        if (!m_ids.Make(64) || !m_ids.Insert(id, true))
            MemoryManager::OnRefused();
    }
    OpenHashMap<int32_t, bool> m_ids;
};

}  // namespace

void Run_RoomStart(int32_t index, bool gameStart)
{
    RoomChangeRequest = kRoomNone;
    const GameLoopHooks& h = g_GameLoopHooks;
    if (gameStart && h.clearInput)
        h.clearInput();
    if (h.clearEffects)
        h.clearEffects();
    if (index < 0)
        return;
    if (size_t(index) >= s_runningRooms.size())
        s_runningRooms.resize(size_t(index) + 1, nullptr);
    g_RunGlobals.room = index;
    CRoom* room = s_runningRooms[size_t(index)];
    const bool resumed = room != nullptr;
    if (resumed) {
        g_CurrentRoom = room;
        ResumeRoom(room);
    } else {
        room = new CRoom();
        s_runningRooms[size_t(index)] = room;
        g_CurrentRoom = room;
        const CRoom* stored = Room_Data(index);
        const ParkedIds parked(room, stored);
        room->CopyFrom(stored, false, true, parked.Ids());
    }
    if (g_RoomWorld.rebuildCollisionTree && !resumed)
        g_RoomWorld.rebuildCollisionTree();
    Call(h.roomStarted, room);

    PlaceCarriedInstances(room);
    if (!resumed)
        RunCreationEvents(room);
    DestroyPass();
    if (gameStart) {
        PerformEventAll(kEventOther, kOtherGameStart);
        DestroyPass();
    }
    if (!resumed)
        RunRoomCreationCode(room);
    PerformEventAll(kEventOther, kOtherRoomStart);
    DestroyPass();
}

void Run_RoomEnd(bool gameEnd)
{
    CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return;
    DestroyPass();
    const int32_t pending = RoomChangeRequest;
    RoomChangeRequest = kRoomNone;
    PerformEventAll(kEventOther, kOtherRoomEnd);
    DestroyPass();
    if (gameEnd) {
        room->CleanUpPersistentInstances();
        PerformEventAll(kEventOther, kOtherGameEnd);
        DestroyPass();
    }
    RoomChangeRequest = pending;
    Call(g_GameLoopHooks.roomEnding, room);
    // What the room's last events queued (activations, object and depth changes) is applied
    // while the room is still current: the instances are then listed as their flags say when
    // they are carried, parked or freed, and no change is left to reach a parked instance.
    UpdateActiveLists();

    CarryPersistentInstances(room);
    DestroyPass();

    if (room->persistent) {
        ParkRoom(room);
    } else {
        Call(g_GameLoopHooks.endLayers, room);
        DeleteRunningRoom(room);
    }
    g_ActivationChanges.Clear();
}

void SwitchRoom(int32_t index)
{
    if (g_GameLoopHooks.debugAddTag && g_CurrentRoom) {
        char tag[512];
        std::snprintf(tag, sizeof tag, "Room switch from %s to %s", Room_Name(g_RunGlobals.room), Room_Name(index));
        Run_DebugTag(2, tag);
    }
    MemoryManager::LogEvent("SwitchRoom to %s", Room_Name(index));
    Run_RoomEnd(false);
    Run_RoomStart(index, false);
}

bool HandleInstanceMovement(bool anyOnPath)
{
    CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return false;
    const GameLoopHooks& h = g_GameLoopHooks;
    if (room->physicsWorld != nullptr) {
        if (h.physicsStep) {
            const ProfileScope section(kProfileSection, kSectionPhysicsWorldUpdate);
            h.physicsStep(room, Run_TargetRate(), anyOnPath);
        }
        return true;
    }
    const int64_t pass = EventPassCounter++;
    CInstance* next = nullptr;
    for (CInstance* i = room->activeHead; i != nullptr; i = next) {
        next = i->i_next;
        if (h.applyFrictionGravity)
            h.applyFrictionGravity(i);
        const bool ended = h.advancePath != nullptr && h.advancePath(i);
        if (ended && i->i_creationstamp <= pass)
            PerformInstanceEvent(i, i, kEventOther, kOtherEndOfPath);
        i->SetPosition(i->i_x + i->i_hspeed, i->i_y + i->i_vspeed);
    }
    return false;
}

void RunningRooms_Reset(int32_t count)
{
    RunningRooms_FreeAll();
    s_runningRooms.assign(size_t(count > 0 ? count : 0), nullptr);
    CarriedInstances_Free();
}

void RunningRooms_FreeAll()
{
    for (CRoom* room : s_runningRooms)
        if (room != nullptr)
            DeleteRunningRoom(room);
    // A room that is running without a slot (the table was reset under it).
    if (g_CurrentRoom != nullptr)
        DeleteRunningRoom(g_CurrentRoom);
    s_runningRooms.clear();
}

int32_t RunningRooms_Count() { return int32_t(s_runningRooms.size()); }

void RunningRooms_Set(int32_t index, CRoom* room)
{
    if (index >= 0 && size_t(index) < s_runningRooms.size())
        s_runningRooms[size_t(index)] = room;
}

CRoom* RunningRooms_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_runningRooms.size() ? s_runningRooms[size_t(index)] : nullptr;
}

void CarriedInstances_Free()
{
    for (CInstance* carried : s_carried)
        delete carried;
    s_carried.clear();
}

bool Run_RoomIsPersistent() { return g_CurrentRoom != nullptr && g_CurrentRoom->persistent; }

CInstance* Run_ActiveHead() { return g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr; }

int32_t Run_RoomSpeed()
{
    if (g_CurrentRoom == nullptr)
        return 60;
    if (g_CurrentRoom->speed < 1)
        g_CurrentRoom->speed = 1;
    return g_CurrentRoom->speed;
}

void Room_UpdateLayersOfCurrent()
{
    if (g_CurrentRoom != nullptr)
        Call(g_GameLoopHooks.updateLayers, g_CurrentRoom);
}

void Room_RemoveMarkedOfCurrent()
{
    // Nothing marked and no marked instance linked in since the last pass: the walk would
    // find nothing.
    if (g_MarkedInstanceCount > 0)
        DestroyPass();
}

void Room_ScrollBackgroundsOfCurrent()
{
    if (g_CurrentRoom != nullptr)
        g_CurrentRoom->ScrollBackgrounds();
}

void Room_UpdateActivationOfCurrent()
{
    if (g_CurrentRoom != nullptr)
        g_CurrentRoom->UpdateActivation();
}

void Room_ApplyDepthChanges(CInstance* const* instances, int32_t count)
{
    if (g_CurrentRoom != nullptr)
        g_CurrentRoom->ApplyDepthChanges(instances, count);
}
