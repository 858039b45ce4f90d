// How the core's file readers and writers (streams, INI files, CSV) reach a game's files.
// The platform layer installs its save-area and bundle mapping at start-up; until it does,
// a name is used as a plain path for the save area and there is no bundle.
#pragma once

#include <cstdint>

struct GameFileAccess
{
    // A new memory-manager block holding the whole file and its size (an empty file gives a
    // 1-byte block and size 0), or NULL when the file cannot be read.
    void* (*readSaveFile)(const char* name, int64_t* size);
    void* (*readBundleFile)(const char* name, int64_t* size);   // may be NULL: no bundle
    // Writes the whole data to the file in the save area, its directory created first;
    // true only when every byte reached the file.
    bool (*writeSaveFile)(const char* name, const void* data, int64_t length);
};

// Installs the mapping (copied). Fields left NULL keep the plain-path behaviour, except
// the bundle reader, which is then absent.
void GameFiles_Install(const GameFileAccess& access);
// Puts the plain-path behaviour back.
void GameFiles_Reset();

// The file from the save area, else from the bundle; NULL when neither has it.
void* GameFiles_Read(const char* name, int64_t* size);
// Writes a file into the save area; false when it could not be written whole.
bool GameFiles_WriteSave(const char* name, const void* data, int64_t length);

// Plain-path file access, also usable by the platform layer's mapping once it has turned a
// name into a path. WriteWholeFile creates the directories on the way, then writes to a
// temporary file beside the target, syncs it and renames it over the target (and syncs the
// directory), so a failed or interrupted write never replaces a good file. It refuses, and
// keeps the file, where a plain open of the existing file for writing would be refused (a
// read-only file for a user other than root); a file it replaces keeps its mode and, where
// the process may give it, its owner; a link keeps linking to the new file. Every failure
// is reported on the debug output as "Unable to write file <path>: <reason>".
void* GameFiles_ReadWholeFile(const char* path, int64_t* size);
bool GameFiles_WriteWholeFile(const char* path, const void* data, int64_t length);

// The temporary files of writes: "<name>.tmp<pid>.<serial>". True for a name of that shape,
// which no listing of a game's files shows.
bool GameFiles_IsTemporaryName(const char* name);
// Removes from the directory the temporary files that processes which have ended left
// behind (killed during a write); a running process's stay. Each directory is swept once per
// process: here, or at the first write into it.
void GameFiles_SweepTemporaries(const char* directory);
