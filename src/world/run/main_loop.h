// The main loop's tick and the run globals: pacing the game to its frame rate, counting
// frames per second, one game step per tick between the renderer's frame begin and end, and
// acting on the pending room code afterwards (switch rooms, end or restart the game). The
// run globals are score, lives, health, the current room, the pending room code and the
// switches the built-in variables expose.
#pragma once

#include <cstdint>

#include "platform/window/run_flag.h"

class CInstance;
class CRoom;
struct RefCountedString;

// The pending room code: none, a room index (>= 0), or one of these.
constexpr int32_t kRoomNone = -1;
constexpr int32_t kRoomEndGame = -100;
constexpr int32_t kRoomRestartGame = -200;
constexpr int32_t kRoomAbortGame = -400;

// Set while the remote debugger holds the game: ticks then skip the step.
extern bool g_RunPaused;
// The pending room code; event code writes it, the tick acts on it after the step.
extern int32_t RoomChangeRequest;

struct RunGlobals {
    int32_t room;                   // index of the current room
    int32_t transitionKind;
    int32_t score;
    bool showScore;
    bool captionSetByAction;
    RefCountedString* scoreCaption;   // null: none
    int32_t lives;
    bool showLives;
    RefCountedString* livesCaption;
    double health;
    bool showHealth;
    RefCountedString* healthCaption;
    int32_t currentView;
    int32_t cursorSprite;           // -1 none
    int32_t frameCounter;           // steps run since the game started
    bool drawEvents;                // without it the room is neither drawn nor presented
    int32_t gameId;
    int32_t gameIdReserved[4];
};
extern RunGlobals g_RunGlobals;

// Timing of the tick, in microseconds of the monotonic clock.
struct RunTiming {
    int64_t lastFrame;
    int64_t fpsWindowStart;
    int32_t framesInWindow;
    int32_t fps;                    // frames counted in the last whole second
    int64_t stepStart;
    int64_t deltaTime;              // between the starts of the last two steps
    bool waitEnabled;               // the remote debugger may switch the wait off
    int32_t displayResetCountdown;  // 1: reset the graphics device on the next tick
};
extern RunTiming g_RunTiming;

// A tag for the remote debugger's list of the frame (category 1 user events and dialogs, 2 game
// flow, 4 graphics), in version-2 games whose header allows debugging.
void Run_DebugTag(int32_t category, const char* text);

// One main-loop tick; answers the frame rate to aim at next (the caller may ignore it).
int32_t Run_Tick();
// Starts the run before the main loop: the game's first room, the frame timing, the log.
void Run_Start();

// The frame rate the game aims at: the game speed in version-2 games (60 when none is set),
// else the current room's speed (a speed below 1 is corrected to 1 in the room), else 60.
int32_t Run_TargetRate();
// The microseconds to wait for a frame at the rate after elapsed microseconds of work:
// never negative, at most one second; 0 in version-2 games without a game speed.
int64_t Run_FrameWait(int32_t rate, int64_t elapsed);

// Start values of the run globals (subsystem start) and their release at the end of a run.
void RunGlobals_Init();
void RunGlobals_Reset();

// Whether the running room is persistent; the head of its active-instance list.
bool Run_RoomIsPersistent();
CInstance* Run_ActiveHead();
// The running room's speed, a speed below 1 corrected to 1 in the room; 60 without a room.
int32_t Run_RoomSpeed();
