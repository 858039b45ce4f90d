// The path table: the game's paths by index (those of the PATH chunk and the ones scripts
// make), their names, and the PATH chunk reader. Deleted slots stay empty; new slots are only
// ever appended.
#pragma once

#include <cstdint>

class CPath;
struct GameChunk;

// Start-up: an empty table, and the world's path link installed.
void Path_Init();
// The PATH chunk: {N, N record offsets (0: empty slot)}, each record {name offset, kind,
// closed, precision, n, n points}. False with the loader's message when any count, offset,
// record or point list lies outside the file.
bool Path_Load(const GameChunk& chunk);
// Deletes every path and name.
void Path_Free();

int32_t Path_Count();                       // slots, empty ones included
bool Path_Exists(int32_t index);
CPath* Path_Get(int32_t index);             // null for no path
const char* Path_GetName(int32_t index);    // "<undefined>" for no path
int32_t Path_Find(const char* name);        // the lowest index with that name, or -1
// Appends an empty path named "__newpath<index>"; answers its index.
int32_t Path_Add();
// Appends a copy of the path; -1 (and no slot) when it does not exist.
int32_t Path_Duplicate(int32_t index);
// Copies source into destination (an empty destination slot gets a new path). False when
// either index is out of range or the source is empty; assigning a path to itself reports a
// script error and answers false.
bool Path_Assign(int32_t destination, int32_t source);
// Deletes the path and its name, leaving the slot empty; false for no path.
bool Path_Delete(int32_t index);
