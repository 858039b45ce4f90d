// The background table: the game file's backgrounds (the BGND chunk) and those made at run
// time, by index, with their names; adding, replacing, copying and deleting backgrounds, and
// the completion of background downloads.
#pragma once

#include <cstdint>

class CBackground;
class HTTP_REQ_CONTEXT;
struct GameChunk;

// The BGND reader: one slot per listed record, every record checked against the file (names,
// page entries inside the TPAG chunk, tile sets and their frames, no negative sizes).
bool Background_Load(const GameChunk& chunk);
// Makes the textures and entries of run-time images (once the graphics device is up).
void Background_InitTextures();
// Deletes every background and name; count 0 (before a load, and for the loader's fuzzing).
void Background_Free();
void Background_Shutdown();
// For the reader: the table emptied to n empty slots, and a background with its name (copied)
// put into a slot (a background already there is deleted).
void Background_SetCount(int32_t n);
void Background_Put(int32_t index, CBackground* background, const char* name);

int32_t Background_Number();
bool Background_Exists(int32_t index);
const char* Background_Name(int32_t index);          // "<undefined>" when it does not exist
int32_t Background_Find(const char* name);           // the lowest index of that name, or -1
CBackground* Background_Data(int32_t index);         // null out of range or for an empty slot

// A new slot "__newbackground<index>" holding an empty background; its index.
int32_t Background_AddEmpty();
// From a file (save area, then bundle) or a web address. A file that is missing or does not
// decode gives -1 (the slot is not kept); a web address gives the new slot's index at once and
// loads when its request completes.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
// Local files only, keeping the file's alpha.
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Delete(int32_t index);
// Drops a slot Background_AddEmpty made while it is the last one (a creation that memory
// refused).
void Background_TakeBack(int32_t index);
// A new slot holding a copy; -1 when the source does not exist, or when memory is refused for
// the copy (said, no slot kept).
int32_t Background_Duplicate(int32_t index);
// False also when memory is refused for the copy (said; the destination is then empty).
bool Background_Assign(int32_t destination, int32_t source);

// Download callbacks: the result map ("filename", "id", "http_status", "status") and event
// subtype 60; the clean-up frees the request's user data.
int32_t Background_LoadCompleted(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Background_LoadCleanup(HTTP_REQ_CONTEXT* request);

// Puts the table's finder into the asset look-ups.
void Backgrounds_Install();
