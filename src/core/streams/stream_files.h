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

// The file from the save area, else from the bundle; NULL when neither has it. NULL with errno
// ENOMEM when a file is there but the memory for its bytes was refused (a save file refused so
// is not replaced by the bundle's).
void* GameFiles_Read(const char* name, int64_t* size);
// Writes a file into the save area; false when it could not be written whole.
bool GameFiles_WriteSave(const char* name, const void* data, int64_t length);

// Plain-path file access, also usable by the platform layer's mapping once it has turned a name
// into a path. ReadWholeFile reads a regular file only, and never waits in the open (a pipe nobody
// writes is refused at once); when the memory for the file's bytes is refused it answers null
// with errno ENOMEM. WriteWholeFile creates the directories on the way (each synced into
// its parent), then writes the new contents to a file in the target's folder that has no name until
// it is complete and synced (a folder whose file system cannot make such files takes a private
// named one from the start), names it "<target>.tmp<pid>.<serial>" (a long target name cut to keep
// within the folder's name limit), renames it over the target and syncs the folder, so a failed or
// interrupted write never replaces a good file, and no other file of the folder is looked at. It
// refuses, and keeps the file, where a plain open of the existing file for writing would be refused
// (a read-only file for a user other than root, a pipe nobody reads); a file it replaces keeps its
// mode and, where the process may give it, its owner, which the new one takes before it is named; a
// new file gets 0666 less the umask the process started with; a link keeps linking to the new file,
// and a link to nothing yet gets its target made where it points (its folder must exist). Two files
// are written in place, as a plain open writes them, not whole: one that is not a regular file (a
// pipe, a device), and one the process may write in a folder where it may not make a file. Every
// failure is reported on the debug output as "Unable to write file <path>: <reason>".
void* GameFiles_ReadWholeFile(const char* path, int64_t* size);
bool GameFiles_WriteWholeFile(const char* path, const void* data, int64_t length);

// For tests: every folder takes named temporary files, as one whose file system cannot make
// unnamed ones does.
void GameFiles_UseNamedTemporaries(bool named);

// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG ("File too
// large"), which every writer reports and survives, instead of ending the process: SIGXFSZ is
// caught, on every thread, by a handler that does nothing. Caught rather than ignored, so that
// a program the process starts gets the default back at exec. Called once at start-up.
void GameFiles_CatchFileSizeSignal();
