// Instance, room and game commands.
#include "world/run/run_commands.h"

#include <cstdio>

#include "core/system/console.h"
#include "platform/window/window_ops.h"
#include "render/images/png_save.h"
#include "vm/debug/error_report.h"
#include "world/events/instance_walk.h"
#include "world/instances/instance.h"
#include "world/layers/layer_manager.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

namespace {

// Checks the arguments of the game's commands, reports bad ones as script errors and carries out
// the rest. Creating commands check the object and the room, add the instance and pass it to
// Created, which runs its events before the caller gets it. Destroying and changing share
// DestroyAndCleanUp for the events of the old object. Room and game commands just write
// RoomChangeRequest, so a later command in the same step replaces an earlier one.
void ReportNumber(const char* message, int32_t number, bool fatal)
{
    // A longer text would be cut to fit, not overrun the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "%s%d", message, number);
    ReportScriptError(text, fatal);
}

// Reports as well as tests. Callers put it before the room check, so a missing object is reported
// even when no room runs.
bool ObjectExistsOrReport(int32_t objectIndex, const char* message)
{
    if (Object_Exists(objectIndex))
        return true;
    ReportNumber(message, objectIndex, false);
    return false;
}

// Lets null through, so callers can hand over the result of adding an instance unchecked. The
// created flag is set after both events, which therefore run before this function marks the
// instance as created.
CInstance* Created(CInstance* instance)
{
    if (instance == nullptr)
        return nullptr;
    PerformInstanceEvent(instance, instance, kEventPreCreate, 0);
    PerformInstanceEvent(instance, instance, kEventCreate, 0);
    instance->i_created = true;
    return instance;
}

// Runs the events and nothing more: setting the destroying flag and marking for removal are left
// to Command_Destroy, because Command_InstanceChange keeps the instance.
void DestroyAndCleanUp(CInstance* instance)
{
    PerformInstanceEvent(instance, instance, kEventDestroy, 0);
    PerformInstanceEvent(instance, instance, kEventCleanUp, 0);
}

// The pending room becomes the room; a room that does not exist ends the game after the
// frame with a fatal report.
void RequestRoom(int32_t room)
{
    // Stored first, then replaced by the abort code if the room is missing, so the tick does not
    // try to switch to it.
    RoomChangeRequest = room;
    g_RunGlobals.transitionKind = 0;
    if (!Room_Exists(room)) {
        ReportNumber("Unexisting room number: ", room, true);
        RoomChangeRequest = kRoomAbortGame;
    }
}

// The room before or after the current one in the room order; past the end of the order is
// a fatal error that ends the game after the frame.
void RequestNeighbour(int32_t endOfOrder, int32_t (*neighbour)(int32_t), const char* pastTheEnd)
{
    // Tested before the neighbour is looked up, since the end of the order has none. With the
    // order 4, 7, 2, going back from 4 is the error, while going on from 4 requests 7.
    if (g_RunGlobals.room == endOfOrder) {
        ReportScriptError(pastTheEnd, true);
        RoomChangeRequest = kRoomAbortGame;
        return;
    }
    RequestRoom(neighbour(g_RunGlobals.room));
}

}  // namespace

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y)
{
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ") || g_CurrentRoom == nullptr)
        return nullptr;
    return Created(g_CurrentRoom->AddInstance(x, y, objectIndex));
}

CInstance* Command_InstanceCreateMotion(int32_t objectIndex, float x, float y, float speed, float direction)
{
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ") || g_CurrentRoom == nullptr)
        return nullptr;
    CInstance* instance = g_CurrentRoom->AddInstance(x, y, objectIndex);
    if (instance != nullptr) {
        // Set ahead of Created, so a speed or direction chosen by the create event replaces these.
        instance->SetSpeed(speed);
        instance->SetDirection(direction);
    }
    return Created(instance);
}

CInstance* Command_InstanceCreateQuiet(int32_t objectIndex, float x, float y)
{
    // Same steps as Command_InstanceCreate, but with the plain existence test, which keeps it
    // silent.
    if (!Object_Exists(objectIndex) || g_CurrentRoom == nullptr)
        return nullptr;
    return Created(g_CurrentRoom->AddInstance(x, y, objectIndex));
}

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth)
{
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ") || g_CurrentRoom == nullptr)
        return nullptr;
    return Created(g_CurrentRoom->AddInstanceAtDepth(x, y, depth, objectIndex));
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId)
{
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ") || g_CurrentRoom == nullptr)
        return nullptr;
    // Looked up before anything is added, so an unknown layer leaves no half-made instance in the
    // room.
    CLayer* layer = CLayerManager::GetLayerFromID(g_CurrentRoom, layerId);
    if (layer == nullptr) {
        DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return Created(g_CurrentRoom->AddInstanceOnLayer(x, y, layer, objectIndex));
}

CInstance* Command_InstanceCreateLayerName(int32_t objectIndex, float x, float y, const char* layerName)
{
    if (!ObjectExistsOrReport(objectIndex, "Creating instance for non-existing object: ") || g_CurrentRoom == nullptr)
        return nullptr;
    CLayer* layer = CLayerManager::GetLayerFromName(g_CurrentRoom, layerName);
    if (layer == nullptr) {
        char text[512];
        // A null name is shown as an empty one, and a very long name is cut to fit the buffer.
        std::snprintf(text, sizeof text, "instance_create_layer :: specified layer \"%s\" does not exist",
                      layerName ? layerName : "");
        ReportScriptError(text, true);
        return nullptr;
    }
    return Created(g_CurrentRoom->AddInstanceOnLayer(x, y, layer, objectIndex));
}

void Command_Destroy(CInstance* instance)
{
    // The flag stops recursion: a destroy event that destroys its own instance comes back here and
    // returns at once.
    if (instance == nullptr || instance->i_destroying)
        return;
    // Must be set before the events run, or the test above would not stop a nested call.
    instance->i_destroying = true;
    DestroyAndCleanUp(instance);
    // Marked last, so the destroy and clean-up events run before this call marks the instance for
    // removal.
    instance->Mark();
}

void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool perform)
{
    if (!ObjectExistsOrReport(objectIndex, "Asking to change into non-existing object: "))
        return;
    // Changing to the object it already has does nothing, even with perform: no events run.
    if (instance == nullptr || objectIndex == instance->i_objindex)
        return;
    if (!perform) {
        // A plain rebind, without events of the old or the new object.
        instance->ChangeObject(objectIndex);
        return;
    }
    // An instance already being destroyed has had these events started by Command_Destroy, so they
    // are not run a second time; the create events below still run.
    if (!instance->i_destroying)
        DestroyAndCleanUp(instance);
    // The rebind sits between the two pairs of events: destroy and clean-up run as the old object,
    // pre-create and create as the new one.
    instance->ChangeObject(objectIndex);
    PerformInstanceEvent(instance, instance, kEventPreCreate, 0);
    PerformInstanceEvent(instance, instance, kEventCreate, 0);
}

// The destroy and create events these run may make instances at the point: the walk ends all
// the same (instance_walk.h).
void Command_PositionDestroy(float x, float y)
{
    if (g_CurrentRoom == nullptr)
        return;
    // Instances already being destroyed are filtered out, though Command_Destroy would ignore them
    // as well.
    InstanceWalk_List(
        g_CurrentRoom->activeHead, [=](CInstance* i) { return !i->i_destroying && i->Collision_Point(x, y, true); },
        [](CInstance* i) { Command_Destroy(i); });
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform)
{
    if (!ObjectExistsOrReport(objectIndex, "Asking to change into non-existing object: ") || g_CurrentRoom == nullptr)
        return;
    // Unlike the destroy walk, this one also takes instances that are being destroyed. Those
    // already of the target object match too, but Command_InstanceChange returns early for them.
    InstanceWalk_List(
        g_CurrentRoom->activeHead, [=](CInstance* i) { return i->Collision_Point(x, y, true); },
        [=](CInstance* i) { Command_InstanceChange(i, objectIndex, perform); });
}

void Command_InstanceSprite(CInstance* instance, int32_t spriteIndex)
{
    SpriteCollisionInfo info;
    // The lookup serves as the existence test; what it puts in info is not read. A missing sprite
    // leaves the instance with the one it has.
    if (!Sprite_CollisionInfo(spriteIndex, &info)) {
        ReportNumber("Setting instance to non-existing sprite: ", spriteIndex, false);
        return;
    }
    if (instance != nullptr)
        instance->SetSpriteIndex(spriteIndex);
}

void Command_RoomGoto(int32_t room) { RequestRoom(room); }

void Command_RoomGotoPrevious()
{
    // The current room is compared with the first in the order, so in that room this is a fatal
    // report and not a wrap to the last.
    RequestNeighbour(Room_First(), Room_Previous, "Moving to previous room before the first room.");
}

void Command_RoomGotoNext() { RequestNeighbour(Room_Last(), Room_Next, "Moving to next room after the last room."); }

// Requests the current index like any other room; the tick does not compare it with the running
// room.
void Command_RoomRestart() { RequestRoom(g_RunGlobals.room); }

// The rest of the step still runs; ActOnRoomRequest then clears the run flag.
void Command_GameEnd() { RoomChangeRequest = kRoomEndGame; }

void Command_GameRestart()
{
    RoomChangeRequest = kRoomRestartGame;
    Run_DebugTag(2, "Game restarted");
}

void Command_ScreenSave(const char* fileName)
{
    // Null is tested first, so the first character is read only from a real string.
    if (fileName == nullptr || fileName[0] == '\0') {
        ReportScriptError("Trying to save screen to empty image file name.", false);
        return;
    }
    // The rectangle starts at the window's corner and takes its size at the time of the call.
    GR_SaveScreenRect(fileName, 0, 0, Window_GetWidth(), Window_GetHeight());
}
