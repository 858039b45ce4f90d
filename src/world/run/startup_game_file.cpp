// Finding and reading the game data file.
#include "world/run/startup_game_file.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "platform/system/command_line.h"
#include "world/gamefile/loader.h"
#include "world/run/startup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

GameFileState g_GameFile;
std::string g_LaunchDirectory;

namespace {

// A name that names an existing file as it stands is played from there.
bool FindDirect(const std::string& name, std::string& path)
{
    if (name.empty()) return false;
    std::string candidate = name[0] == '/' || g_LaunchDirectory.empty() ? name : g_LaunchDirectory + "/" + name;
    if (!PathExists(candidate.c_str()) || DirectoryExists(candidate.c_str())) return false;
    path = candidate;
    return true;
}

// Ends the run: the process for a game started from the command line, only this run for
// a game started by game switching.
void GameFileMissing(const std::string& shown)
{
    std::string message = "Unable to find game!!: " + shown;
    ShowMessage(message.c_str());
    if (!g_GameSwitch.chained) std::exit(1);
    g_RunStartFailed = true;
}

}  // namespace

void RunnerLoadGame()
{
    const std::string& given = g_CommandLine.gameFile;
    LoaderConsole->Output("RunnerLoadGame: %s\n", given.c_str());
    if (given.empty()) {
        GameFileMissing(given);
        return;
    }
    InitWorkingDirectory();
    std::string path;
    GameFileSource source = GameFileSource::SaveArea;
    if (FindDirect(given, path))
        source = GameFileSource::Direct;
    else if (LoadSave_BundleFileExists(given.c_str()) && LoadSave_BundlePath(path, given.c_str()))
        source = GameFileSource::Bundle;
    else
        LoadSave_SavePath(path, given.c_str());
    LoaderConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
    g_GameFile.name = path.empty() ? given : path;
    g_GameFile.source = source;

    FreeGameData();
    Loader_ReadCompanionFiles(g_GameFile.name.c_str());
    LoaderConsole->Output("Reading File %s\n", g_GameFile.name.c_str());
    MemoryManager::PushContext("RunnerLoadGame");
    // The bundle and save-area paths are already mapped: read them as they stand.
    errno = 0;
    g_GameFile.data = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &g_GameFile.size);
    MemoryManager::PopContext();
    // A game file that is there but could not be held is not missing: the run ends with the report.
    if (g_GameFile.data == nullptr && errno == ENOMEM) MemoryManager::OnRefused();
    if (g_GameFile.data == nullptr) {
        DebugConsole->Output("FAILED to load File %s\n", g_GameFile.name.c_str());
        GameFileMissing(g_GameFile.name);
        return;
    }
    LoaderConsole->Output("Loaded File %s(%d)\n", g_GameFile.name.c_str(), static_cast<int>(g_GameFile.size));
    if (g_GameFile.size >= 4 && (std::memcmp(g_GameFile.data, "FORM", 4) == 0 || std::memcmp(g_GameFile.data, "MROF", 4) == 0))
        LoaderConsole->Output("IFF wad found\n");
    if (g_GameFile.returnName.empty()) g_GameFile.returnName = given;
}

void FreeGameData()
{
    Loader_FreeGameData();
    MemoryManager::Free(g_GameFile.data);
    g_GameFile.data = nullptr;
    g_GameFile.size = 0;
}
