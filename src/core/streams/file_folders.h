// Folders that hold a game's files, made and kept through a power cut. A folder's entry lives
// in its parent folder, so a folder just made, or a file just renamed into one, is on disc only
// once that parent is synced; every folder made here is synced into its parent before the call
// returns, so a save that then reports success can never lose the folders it went into.
#pragma once

#include <sys/types.h>

// Makes one folder (its parent must exist) and syncs it into its parent. False with mkdir's
// errno when it could not be made (EEXIST when something of that name is there).
bool GameFiles_MakeFolder(const char* path, mode_t mode);

// Makes every missing folder of the path's folder part, outermost first, each synced into its
// parent as it is made. False with errno when one could not be made.
bool GameFiles_MakeFoldersOf(const char* path);

// Syncs the folder, so that the entries made or renamed in it last through a power cut.
void GameFiles_SyncFolder(const char* folder);

// For tests: each folder synced here or by a write is passed to `watch` after its sync, in
// order; NULL stops watching.
void GameFiles_WatchFolderSyncs(void (*watch)(const char* folder));
