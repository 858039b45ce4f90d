// The game's life: its start (event lists, run globals, extensions, the first room), its end
// (room end with the game-end events, every running room freed, extensions finalised, audio
// and render state reset) and, between the two, a restart, which is an end and a start.
#pragma once

// False when an extension's initialisation failed (the game then has no room).
bool Run_GameStart();
// Set while a remote debugger is awaited at start-up: the game start leaves the first room
// and the run waits paused until the debugger resumes it.
extern bool g_RunStartWait;
// Enters the first room of the room order (the game start's last step).
void Run_EnterFirstRoom();
// False when an extension's finalisation failed (the rest of the clean-up is skipped).
bool Run_GameEnd();

// What the interpreter's error path and the loader use to end the game: the pending room
// becomes "end the game", as game_end does.
void GameEnd();
