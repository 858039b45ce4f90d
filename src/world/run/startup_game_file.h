// Finding and reading the game data file at the start of a run: a "-game" name that names
// an existing file (absolute, or relative to the directory the runner was started from) is
// read from there; any other name is looked up in the bundle, then through the save area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the game file was found; its companion files (options.ini, the debug information)
// are looked for in the same place.
enum class GameFileSource { Direct, Bundle, SaveArea };

struct GameFileState {
    std::string name;           // the "-game" name, then the path actually read
    GameFileSource source = GameFileSource::SaveArea;
    uint8_t* data = nullptr;    // the whole file (a memory-manager block), kept for the run
    size_t size = 0;
    std::string returnName;     // the first game file loaded in this process
};
extern GameFileState g_GameFile;

// The directory the runner was started from, before it moved to its own directory.
extern std::string g_LaunchDirectory;

// Finds and reads the game file named by the command line. When it cannot be read, shows
// "Unable to find game!!: %s" and ends the process with status 1, or, for a game started
// by game switching, ends that run (g_RunStartFailed) so that its return game can follow.
void RunnerLoadGame();

// Releases the loaded game file at shutdown.
void FreeGameData();
