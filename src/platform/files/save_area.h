// The per-user save area ($HOME/.config/<game name>/): its prefix, the mapping of game file
// names into it, the whitelist of outside folders a game may name directly (workshop
// items), and the whole-file operations on mapped names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The game's project name from its header: the directory name of the save area, reduced
// by SaveArea_SafeDirectoryName. Setting it does not change a prefix already made.
void SaveArea_SetGameName(const char* name);
// A name reduced to one safe path component: '/', '\' and control bytes become '_', and
// "." and ".." become underscores.
std::string SaveArea_SafeDirectoryName(const char* name);

// The save-area prefix, ending in "/": made on the first call that has both HOME and a game
// name (the directory is created, "SavePrePend %s"), then kept for the process. An empty text
// while either is missing; the next call tries again.
const std::string& GetSavePrePend();

// Maps a game file name into the save area, first match wins: a name that starts with the
// working-directory text or with the save prefix keeps its rest (lower-cased) after the
// prefix; a whitelisted name is used unchanged; any other name is lower-cased after the
// prefix. Backslashes become '/'. A null name, a name with a ".." segment, or an absolute
// name that is neither under the save prefix nor whitelisted gives an empty path and false.
bool LoadSave_SavePath(std::string& out, const char* name);

// The whole mapped file in a new memory-manager block, or null (with errno ENOMEM when the file
// is there but its bytes' memory was refused: see LoadSave_ReadWholeFile).
uint8_t* LoadSave_ReadSaveFile(const char* name, size_t* outSize);

// Writes the whole mapped file, creating its directories; the old file is replaced only
// once the new one is complete. False (and a message on the debug output) on failure.
bool LoadSave_WriteFile(const char* name, const void* data, size_t length);

// True when the mapped save-area path exists (a file or a directory).
bool LoadSave_SaveFileExists(const char* name);

// Removes the mapped save-area file; true when it was removed.
bool LoadSave_DeleteFile(const char* name);

// Links the core's readers and writers (streams, INI files, CSV) to the save area and the
// bundle, so that they reach a game's files like every other file a game names.
void SaveArea_LinkGameFiles();

// True when the name exists in the save area, else whether it exists in the bundle.
bool File_Exists(const char* name);

// Whitelist of locations outside the save area. A prefix entry matches every path that
// begins with it (case-sensitive); another entry matches the whole path ignoring the case
// of ASCII letters. Entries live for the whole process.
void Whitelist_Add(const char* path, bool prefix);
bool Whitelist_Contains(const char* path);
bool Whitelist_ContainsPrefix(const char* path);
