// Room, game-flow and transition built-ins of the "Game.." group. None of them switches at
// once: they set the pending room code that the main loop acts on after the frame.
#include "builtins/game/game_families.h"

#include "builtins/game/game_save.h"
#include "world/run/main_loop_hooks.h"

#include "core/system/clock.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/rooms/room_table.h"
#include "world/run/run_commands.h"

namespace {

void F_RoomGoto(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Command_RoomGoto(GetArgInt32(args, 0));
}

void F_RoomGotoPrevious(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomGotoPrevious(); }

void F_RoomGotoNext(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomGotoNext(); }

void F_RoomPrevious(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t room = GetArgInt32(args, 0);
    // Room_Exists is asked first, so the neighbour is looked up only for a known room that is not
    // the first. The first room and an unknown index both give -1.
    SetReal(*result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t room = GetArgInt32(args, 0);
    // The mirror of room_previous: the last room and an unknown index give -1, and Room_Next is
    // not called for them.
    SetReal(*result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_RoomRestart(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomRestart(); }

void F_GameEnd(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_GameEnd(); }

void F_GameRestart(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_GameRestart(); }

// No transition effects exist on this platform.
void F_NoTransition(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*result, -1); }

void F_Sleep(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The wait is computed in 32 bits, as games have always seen it.
    const int32_t micros = int32_t(uint32_t(GetArgInt32(args, 0)) * 1000u);
    // The product is made unsigned because signed overflow would be undefined. Up to 2147483
    // milliseconds it fits; 2147484 gives 2147484000, which as a signed value becomes -2147483296.
    Timing_WaitMicroseconds(micros);
}

void F_GameSave(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The file forms of save and load write no result, so a script learns nothing here of a
    // failure; the buffer forms below give 1 or 0.
    Command_SaveGame(GetArgString(args, 0));
}

void F_GameLoad(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Command_LoadGame(GetArgString(args, 0));
}

void F_GameSaveBuffer(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The argument is the index of a buffer, not a file name, and the result is 1 only when
    // Game_SaveToBuffer reports success.
    SetReal(*result, Game_SaveToBuffer(GetArgInt32(args, 0)) ? 1 : 0);
}

void F_GameLoadBuffer(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The 1 tells that the request was accepted, not that the game has been loaded. The running
    // script goes on after this call, with the load still pending.
    SetReal(*result, Game_QueueLoadBuffer(GetArgInt32(args, 0)) ? 1 : 0);
}

// The function the main loop reaches through its hook, so that the loop can carry out a pending
// load without naming the save code itself.
void ApplyPendingLoad() { Game_ApplyPendingLoad(); }

}  // namespace

void GameFns_RegisterRoomFlow()
{
    Function_Add("room_goto", F_RoomGoto, 1, 0);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, 0);
    Function_Add("room_goto_next", F_RoomGotoNext, 0, 0);
    Function_Add("room_previous", F_RoomPrevious, 1, 0);
    Function_Add("room_next", F_RoomNext, 1, 0);
    Function_Add("room_restart", F_RoomRestart, 0, 0);
    Function_Add("game_end", F_GameEnd, 0, 0);
    Function_Add("game_restart", F_GameRestart, 0, 0);
    Function_Add("game_load", F_GameLoad, 1, 0);
    Function_Add("game_save", F_GameSave, 1, 0);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1, 0);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1, 0);
    // This assignment is part of the registration because the load built-ins depend on it: a
    // pending load is carried out through this hook, so dropping the line would cut the loop off
    // from Game_ApplyPendingLoad.
    g_GameLoopHooks.applyPendingLoad = ApplyPendingLoad;
    // Both transition names share one function that ignores its arguments. They stay registered so
    // that a script that calls them still finds them and gets -1.
    Function_Add("transition_define", F_NoTransition, 2, 0);
    Function_Add("transition_exists", F_NoTransition, 1, 0);
    Function_Add("sleep", F_Sleep, 1, 0);
}
