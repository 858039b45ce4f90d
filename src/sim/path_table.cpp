// The path table and the PATH chunk reader.
#include "sim/path_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/path.h"
#include "vm/debug/error_report.h"
#include "assets/game_file.h"
#include "world/run/path_link.h"

namespace {

// A null path marks an empty slot, and a slot's place in the vector is the path's index. The
// pointer is owned, but a Slot copies like plain data, so only FreeSlot may delete it.
struct Slot {
    CPath* path;
    std::string name;
};
std::vector<Slot> s_slots;

// Empties the slot but leaves it in the vector, so later indices do not shift. Deleting a null
// path does nothing, so an empty slot may be passed too.
void FreeSlot(Slot& slot)
{
    delete slot.path;
    slot.path = nullptr;
    slot.name.clear();
    slot.name.shrink_to_fit();
}

int32_t AppendSlot(CPath* path)
{
    // Read before the push, so the name carries the new slot's own index: with three slots present
    // the path becomes __newpath3 at index 3.
    const int32_t index = Path_Count();
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    s_slots.push_back(Slot{path, name});
    return index;
}

// Record layout: name offset, kind, closed, precision, point count, then the points.
constexpr uint32_t kRecordBytes = 20;

bool LoadRecord(uint32_t i, uint32_t record)
{
    if (!GameFile_Has(record, kRecordBytes))
        return GameFile_Fail("path %u: its record does not lie inside the game file", i);
    const uint8_t* r = g_GameData.base + record;
    const int32_t count = ReadS32(r + 16);
    // A negative count is refused before the cast, and the product is taken in 64 bits so that a
    // huge count cannot wrap round and pass the check.
    if (count < 0 || !GameFile_Has(uint64_t(record) + kRecordBytes, uint64_t(count) * sizeof(PathPoint)))
        return GameFile_Fail("path %u: its %d points do not lie inside the game file", i, count);
    const char* name = nullptr;
    if (!GameFile_Text(ReadU32(r), &name))
        return GameFile_Fail("path %u: its name does not lie inside the game file", i);
    auto* path = new CPath();
    path->LoadFromChunk(ReadS32(r + 4), ReadU32(r + 8) != 0, ReadS32(r + 12), r + kRecordBytes, count);
    s_slots[i] = Slot{path, name ? name : ""};
    return true;
}

// ---- the world's link ----

float LinkLength(int32_t index)
{
    const CPath* p = Path_Get(index);
    return p ? p->GetLength() : -1.0f;
}

void LinkPosition(int32_t index, float fraction, float* x, float* y, float* speed)
{
    if (const CPath* p = Path_Get(index))
        p->GetPosition(fraction, x, y, speed);
    else
        *x = *y = 0.0f, *speed = 100.0f;
}

}  // namespace

void Path_Init()
{
    Path_Free();
    g_PathLink = {LinkLength, LinkPosition, Path_Load, Path_Free};
}

bool Path_Load(const GameChunk& chunk)
{
    uint32_t count = 0;
    if (!GameChunk_CountedTable(chunk, 1, &count))
        return false;
    if (count > 0x7FFFFFFFu)
        return GameFile_Fail("the PATH chunk counts %u paths", count);
    // The old table goes only once the new count has passed. A record that fails later leaves the
    // slots before it loaded and the rest empty.
    Path_Free();
    s_slots.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the four-byte count, so entry 2 sits at byte 12. A zero offset skips
        // the record but keeps its index taken.
        const uint32_t record = ReadU32(chunk.payload + 4 + 4 * i);
        if (record != 0 && !LoadRecord(i, record))
            return false;
    }
    return true;
}

void Path_Free()
{
    for (Slot& slot : s_slots)
        FreeSlot(slot);
    s_slots.clear();
    s_slots.shrink_to_fit();
}

int32_t Path_Count() { return int32_t(s_slots.size()); }

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

CPath* Path_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_slots.size() ? s_slots[size_t(index)].path : nullptr;
}

const char* Path_GetName(int32_t index)
{
    // The pointer is into the slot's own string, so freeing the slot or growing the table can
    // invalidate it.
    return Path_Exists(index) ? s_slots[size_t(index)].name.c_str() : "<undefined>";
}

int32_t Path_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    // Empty slots are passed over; otherwise a search for an empty name would find a deleted path.
    for (size_t i = 0; i < s_slots.size(); ++i)
        if (s_slots[i].path != nullptr && s_slots[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t Path_Add() { return AppendSlot(new CPath()); }

int32_t Path_Duplicate(int32_t index)
{
    const CPath* source = Path_Get(index);
    if (source == nullptr)
        return -1;
    auto* copy = new CPath();
    copy->Assign(*source);
    return AppendSlot(copy);
}

bool Path_Assign(int32_t destination, int32_t source)
{
    const CPath* from = Path_Get(source);
    if (from == nullptr || destination < 0 || destination >= Path_Count())
        return false;
    if (destination == source) {
        ReportScriptError("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    // Only the path is replaced: the slot keeps its name, which is empty if the slot was.
    Slot& slot = s_slots[size_t(destination)];
    if (slot.path == nullptr)
        slot.path = new CPath();
    slot.path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index))
        return false;
    FreeSlot(s_slots[size_t(index)]);
    return true;
}
