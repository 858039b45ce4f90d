// The room table: the stored rooms by room index with a parallel table of names, the room
// order that fixes the first room and what follows what, the id counters of instances and
// tiles made at run time, and the room built-ins' back ends (add, duplicate, assign).
#pragma once

#include <cstdint>

class CRoom;
struct GameChunk;

struct RoomTable {
    CRoom** rooms;       // null: an empty slot
    char** names;        // parallel to rooms; null for an empty slot
    int32_t count;
    int32_t capacity;
    int32_t* order;      // room indices, from the game header
    int32_t orderCount;
};
extern RoomTable g_RoomTable;

// The ids the editor used last; every instance or tile made at run time takes the next one.
extern int32_t g_RoomLastInstanceId;
extern int32_t g_RoomLastTileId;
inline int32_t Room_NextInstanceId() { return ++g_RoomLastInstanceId; }
inline int32_t Room_NextTileId() { return ++g_RoomLastTileId; }
inline void Room_SetLastInstanceID(int32_t id) { g_RoomLastInstanceId = id; }
inline void Room_SetLastTileID(int32_t id) { g_RoomLastTileId = id; }

// The ROOM chunk (second pass): checks every room record, then builds the table and the names.
// False (with the loader's error) for a record that cannot be read; nothing is built then.
bool Room_Load(const GameChunk& chunk);
// For the ROOM reader: count empty slots (the rooms held before are freed).
void Room_ResizeTable(int32_t count);
// Copies the room order from the game header.
bool Room_LoadOrder();

int32_t Room_Number();
bool Room_Exists(int32_t index);
CRoom* Room_Data(int32_t index);
// The room's name; "<undefined>" when there is no such room.
const char* Room_Name(int32_t index);
// The first existing room whose name equals the text exactly; -1 when none.
int32_t Room_Find(const char* name);
// The first and last rooms of the order; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
// The room before / after the room in the order; -1 with fewer than two rooms in the order. A
// room the order does not hold answers the order's second-last / second room.
int32_t Room_Previous(int32_t index);
int32_t Room_Next(int32_t index);

// room_add: a new empty room "__newroom<index>" at the next index (not in the order).
int32_t Room_Add();
// room_duplicate: a copy of the room, with its own definitions, at the next index; -1 for a
// room that does not exist.
int32_t Room_Duplicate(int32_t index);
// room_assign: the room at index becomes a copy of the source room's settings and definitions
// (no live instances); the room it replaces is freed. False when either room does not exist.
bool Room_Assign(int32_t index, int32_t source);
bool Room_Prepare();

// Whether a background resource has the index, for the tiles a script adds to a room. The
// backgrounds install it; until then no background exists.
extern bool (*g_RoomBackgroundExists)(int32_t index);
// Frees the rooms, the names and the order, and clears the current room.
void Room_Free();
