// Game start and game end.
#include "world/run/game_flow.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/window/window_ops.h"
#include "vm/debug/error_report.h"
#include "world/events/event_list.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object_event.h"
#include "world/gamefile/options.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"
#include "world/events/timeline.h"

namespace {

void Call(void (*hook)())
{
    if (hook)
        hook();
}

void RequestRoom(int32_t code) { RoomChangeRequest = code; }

void CurrentEvent(int32_t* type, int32_t* object, int32_t* number)
{
    *type = Current_Event_Type;
    *object = Current_Event_Object;
    *number = Current_Event_Number;
}

void PerformRoomEvent(CInstance* instance, int32_t type, int32_t subtype)
{
    PerformInstanceEvent(instance, instance, type, subtype);
}

// Lets error reports and rooms reach the events and the pending room.
void InstallLinks()
{
    g_ScriptErrorLink.currentEvent = CurrentEvent;
    g_ScriptErrorLink.eventName = Event_GetName;
    g_ScriptErrorLink.requestRoom = RequestRoom;
    g_RoomWorld.performEvent = PerformRoomEvent;
    Room_InstallInstanceLinks();
    TimeLine_InstallLinks();
}

}  // namespace

bool Run_GameStart()
{
    InstallLinks();
    Object_BuildEventLists();
    RunGlobals& g = g_RunGlobals;
    g.score = 0;
    g.lives = -1;
    g.cursorSprite = -1;
    g.frameCounter = 0;
    g.transitionKind = 0;
    if (g_GameLoopHooks.extensionsInitialize && !g_GameLoopHooks.extensionsInitialize())
        return false;
    Window_SetCursor(g_GameOptions.Has(option_bit::ShowCursor) ? 0 : -1);
    Call(g_GameLoopHooks.gameStartGraphics);
    RunningRooms_Reset(Room_Number());

    const int32_t first = Room_First();
    if (!Room_Exists(first)) {
        // Nothing to play: the game ends after its first (empty) step.
        DebugConsole->Output("The game has no room to start in\n");
        RoomChangeRequest = kRoomEndGame;
        return true;
    }
    // A debugger asked to be waited for: it lets the first room in when it resumes the game.
    if (g_RunStartWait) {
        DebugConsole->Output("...Waiting for debugger to connect...\n");
        return true;
    }
    Run_EnterFirstRoom();
    MemoryManager::DumpMemory();
    return true;
}

bool g_RunStartWait = false;

void Run_EnterFirstRoom()
{
    const int32_t first = Room_First();
    if (!Room_Exists(first)) {
        RoomChangeRequest = kRoomEndGame;
        return;
    }
    // The game has loaded: the memory switches of tests refuse from its first room's creation on.
    MemoryManager::ArmTestSwitches();
    RoomChangeRequest = first;
    Run_RoomStart(first, true);
    if (RoomChangeRequest >= 0)
        SwitchRoom(RoomChangeRequest);
}

bool Run_GameEnd()
{
    Run_RoomEnd(true);
    RunningRooms_FreeAll();
    if (g_GameLoopHooks.extensionsFinalize && !g_GameLoopHooks.extensionsFinalize())
        return false;
    Window_SetCursor(0);
    Call(g_GameLoopHooks.stopAllAudio);
    Call(g_GameLoopHooks.resetDrawState);
    if (g_RoomWorld.deleteCollisionTree)
        g_RoomWorld.deleteCollisionTree();
    Call(g_GameLoopHooks.collectGarbage);
    return true;
}

void GameEnd() { RoomChangeRequest = kRoomEndGame; }
