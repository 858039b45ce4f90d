// One run of the runner, brought up and taken down in a fixed order: the subsystems' static
// state, the start-up sequence (game file, first pass, window, input, debugger), the game's
// preparation, the shutdown, and game switching, which turns a request to play another
// game file into the command line of the next run.
#pragma once

#include <string>

// Set when this run's start failed (game file missing for a switched-to game, load or
// preparation failed): the run ends without its main loop, and a process whose last run
// failed exits with status 1.
extern bool g_RunStartFailed;

// Start-up and shut-down steps of the layers built above the game world (the built-in
// functions and the simulation). The runner's executable fills the installs before its first
// run; the simulation's install fills its own steps. Null: nothing to do.
struct StartupHooks {
    void (*createParticleTextures)();   // the start-up step "Part Create Textures"
    void (*shutdownParticles)();        // before the textures go
    void (*installBuiltins)();   // the built-in function groups, before the built-in variables
    void (*installSim)();        // paths, motion planning and particles, after rendering
    void (*installAudio)();      // the audio engine's tick and stop-all, after the simulation
    void (*closeFiles)();        // the files games left open, written back at shutdown
    void (*shutdownSim)();       // the motion-planning grids, after the paths
    void (*startDebugServices)(bool version2);   // the "VM Init" step: profiler (and debugger)
    void (*endDebugServices)();                  // their reports and tables, first at shutdown
    void (*shutdownPlatform)();  // the HTTP layer, just before the buffers go
    void (*shutdownPlatformServices)();   // the achievement cache, after the data structures
    void (*shutdownSteam)();     // the Steam connection, before the high scores are saved
};
extern StartupHooks g_StartupHooks;

// Starts the static state of every subsystem; true.
bool Subsystems_Init();

// The start-up sequence; every step's name goes to the start-up log ("-debugoutput").
// A failed step ends it early, leaving the main loop's running flag clear.
void Runner_StartUp();

// The second pass over the game file, the preparation steps and the start of the run.
bool PrepareGame();

// Frees every subsystem's state at the end of a run; copes with a start-up that ended early.
void Runner_Shutdown();

// Shows a message: a modal message box while the game window exists, else the line
// "ShowMessage: %s" on the debug output.
bool ShowMessage(const char* text);

// Shows the error form of a script error ("Abort", and "Ignore" when allowed). True when
// the game is to end: "Abort" was pressed, or ignoring was not allowed.
bool Runner_ShowErrorForm(const char* text, bool allowIgnore);

// Game switching.
struct GameSwitchState {
    std::string pending;     // the game file to play next; empty when none
    std::string returnGame;  // the game file to go back to after that one
    bool chained = false;    // this run was started by game switching
    bool firstRun = true;    // cleared when the process's first run ends
};
extern GameSwitchState g_GameSwitch;

// At the end of a run: turns a pending switch into the next command line ("-game \"%s\"",
// with " -exit \"%s\"" when a return game is set) and answers true (start another run).
// A name holding a double quote cannot be carried safely and drops the switch.
bool GameSwitch_BuildCommandLine();
