// The room table, its names and the room order.
#include "world/rooms/room_table.h"

#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"
#include "script/value.h"
#include "world/gamefile/header.h"
#include "world/rooms/room.h"

// Holds the stored rooms and their names in two parallel arrays that share one count and capacity,
// so an index is valid in both or in neither. Adding and duplicating go through AppendNewRoom,
// which doubles the arrays when full, while the loader's path sizes them once through
// Room_ResizeTable. Lookups go through Room_Data, whose null answer covers both an index out of
// range and an empty slot. The room order is a separate array of indices with its own lifetime:
// FreeRooms leaves it alone, and only Room_LoadOrder and Room_Free release it.
RoomTable g_RoomTable = {};
int32_t g_RoomLastInstanceId = 0;
int32_t g_RoomLastTileId = 0;
bool (*g_RoomBackgroundExists)(int32_t index) = nullptr;

namespace {

// Appends a slot with a new room and the name "__newroom<index>"; answers the index.
int32_t AppendNewRoom(CRoom* room)
{
    RoomTable& t = g_RoomTable;
    // A table sized to exactly 5 rooms is full at once and grows to 10; an empty one starts at 8.
    if (t.count == t.capacity) {
        const int32_t capacity = t.capacity > 0 ? t.capacity * 2 : 8;
        t.rooms = static_cast<CRoom**>(MEMORY_REALLOC_OR_END(t.rooms, sizeof(CRoom*) * size_t(capacity)));
        t.names = static_cast<char**>(MEMORY_REALLOC_OR_END(t.names, sizeof(char*) * size_t(capacity)));
        t.capacity = capacity;
    }
    const int32_t index = t.count++;
    char name[128];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    t.names[index] = DuplicateString(name);
    t.rooms[index] = room;
    return index;
}

void FreeRooms()
{
    RoomTable& t = g_RoomTable;
    for (int32_t i = 0; i < t.count; ++i) {
        delete t.rooms[i];
        MemoryManager::Free(t.names[i]);
    }
    MemoryManager::Free(t.rooms);
    MemoryManager::Free(t.names);
    t.rooms = nullptr;
    t.names = nullptr;
    // Zeroing both numbers with the pointers lets AppendNewRoom start again from an empty table.
    t.count = t.capacity = 0;
}

} // namespace

void Room_ResizeTable(int32_t count)
{
    FreeRooms();
    RoomTable& t = g_RoomTable;
    if (count <= 0)
        return;
    t.rooms = static_cast<CRoom**>(MEMORY_ALLOC_OR_END(sizeof(CRoom*) * size_t(count)));
    t.names = static_cast<char**>(MEMORY_ALLOC_OR_END(sizeof(char*) * size_t(count)));
    t.count = t.capacity = count;
}

bool Room_LoadOrder()
{
    RoomTable& t = g_RoomTable;
    MemoryManager::Free(t.order);
    t.order = nullptr;
    t.orderCount = 0;
    const uint32_t count = g_GameHeader.roomOrderCount;
    if (count == 0)
        return true;
    t.order = static_cast<int32_t*>(MEMORY_ALLOC_OR_END(sizeof(int32_t) * count));
    for (uint32_t i = 0; i < count; ++i)
        t.order[i] = Header_RoomOrder(i);
    t.orderCount = int32_t(count);
    return true;
}

// Counts slots, empty ones included, so an index below this number can still fail Room_Exists.
int32_t Room_Number() { return g_RoomTable.count; }

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

CRoom* Room_Data(int32_t index)
{
    return index >= 0 && index < g_RoomTable.count ? g_RoomTable.rooms[index] : nullptr;
}

const char* Room_Name(int32_t index)
{
    if (!Room_Exists(index) || g_RoomTable.names[index] == nullptr)
        return "<undefined>";
    return g_RoomTable.names[index];
}

int32_t Room_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < g_RoomTable.count; ++i)
        if (g_RoomTable.rooms[i] != nullptr && g_RoomTable.names[i] != nullptr &&
            std::strcmp(g_RoomTable.names[i], name) == 0)
            return i;
    return -1;
}

int32_t Room_First() { return g_RoomTable.orderCount > 0 ? g_RoomTable.order[0] : -1; }

int32_t Room_Last()
{
    return g_RoomTable.orderCount > 0 ? g_RoomTable.order[g_RoomTable.orderCount - 1] : -1;
}

// With the order 4, 7, 2, the room before 2 is 7. The scan only looks at positions after the
// first, so the first room, 4, finds no match and gets the fallback, also 7.
int32_t Room_Previous(int32_t index)
{
    const RoomTable& t = g_RoomTable;
    if (t.orderCount < 2)
        return -1;
    for (int32_t i = 0; i + 1 < t.orderCount; ++i)
        if (t.order[i + 1] == index)
            return t.order[i];
    return t.order[t.orderCount - 2];
}

// Scans from the back, so a room listed twice answers by its later place that has a successor. The
// last room of the order matches nothing and gets the second entry.
int32_t Room_Next(int32_t index)
{
    const RoomTable& t = g_RoomTable;
    if (t.orderCount < 2)
        return -1;
    for (int32_t i = t.orderCount - 2; i >= 0; --i)
        if (t.order[i] == index)
            return t.order[i + 1];
    return t.order[1];
}

int32_t Room_Add()
{
    auto* room = new CRoom();
    room->InitNewRecord();
    return AppendNewRoom(room);
}

int32_t Room_Duplicate(int32_t index)
{
    const CRoom* source = Room_Data(index);
    if (source == nullptr)
        return -1;
    auto* room = new CRoom();
    // Appending may move the pointer array, but source points at the room itself and stays valid.
    const int32_t copy = AppendNewRoom(room);
    room->ownsRecord = true;
    room->CopyFrom(source, false, false);
    return copy;
}

// The copy takes definitions of its own, so freeing the room it replaces (which may be the
// source itself) takes nothing from it.
bool Room_Assign(int32_t index, int32_t source)
{
    const CRoom* from = Room_Data(source);
    CRoom* replaced = Room_Data(index);
    if (from == nullptr || replaced == nullptr)
        return false;
    auto* room = new CRoom();
    room->ownsRecord = true;
    room->CopyFrom(from, false, false);
    // The slot takes the new room before the old one is deleted, so it never holds a freed
    // pointer. The entry in the names table stays as it was.
    g_RoomTable.rooms[index] = room;
    delete replaced;
    return true;
}

bool Room_Prepare() { return true; }

void Room_Free()
{
    // Cleared before the rooms go, so it cannot be left pointing at a deleted one.
    g_CurrentRoom = nullptr;
    FreeRooms();
    MemoryManager::Free(g_RoomTable.order);
    g_RoomTable.order = nullptr;
    g_RoomTable.orderCount = 0;
}
