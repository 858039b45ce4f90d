// Reading the OBJT chunk: the object entries with their physics settings by bytecode
// version and their event tables. The file is untrusted: every entry, list and record is
// checked against the file before it is read, and an entry that cannot be read refuses the
// file with the reason.
#include <cmath>
#include <cstring>

#include "core/memory/memory.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"

namespace {

// Subtypes of the non-collision event types lie below this (the range of the per-event
// object lists); collision subtypes name an object.
constexpr int32_t kMaxEventSubtype = 255;

float ReadF32(const uint8_t* p)
{
    // The bits are copied rather than the pointer cast, which keeps clear of alignment and
    // aliasing rules.
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The sprite word: with bits 28 to 30 clear, bit 31 is the marker and not part of the index.
int32_t SpriteFromWord(uint32_t word)
{
    // A word such as 0xFFFFFFFF has these bits set and passes through whole, so it stays -1 and
    // does not set the marker.
    if ((word & 0x70000000u) != 0)
        return int32_t(word);
    if ((word & 0x80000000u) != 0)
        g_ObjectSpriteMarker = true;
    // 0x80000005 gives sprite 5 with the marker set.
    return int32_t(word & 0x7FFFFFFFu);
}

// Reads the event block at offset into the object's tables.
bool LoadEvents(CObjectDef* object, uint32_t offset)
{
    if (!GameFile_Has(offset, 4))
        return GameFile_Fail("object %d: its event block lies outside the game file", object->index);
    uint32_t types = ReadU32(g_GameData.base + offset);
    // Only the first fifteen lists belong to event types.
    if (types > uint32_t(kEventTypeCount))
        types = kEventTypeCount;
    // The sums are made in 64 bits here and below, so a huge offset or count cannot wrap round and
    // pass the check.
    if (!GameFile_Has(uint64_t(offset) + 4, uint64_t(types) * 4))
        return GameFile_Fail("object %d: its event block lies outside the game file", object->index);
    for (uint32_t t = 0; t < types; ++t) {
        const uint32_t list = ReadU32(g_GameData.base + offset + 4 + 4 * t);
        // A zero offset stands for a type without events; its table stays empty.
        if (list == 0)
            continue;
        if (!GameFile_Has(list, 4))
            return GameFile_Fail("object %d: its event list of type %u lies outside the game file", object->index, t);
        const uint32_t count = ReadU32(g_GameData.base + list);
        if (!GameFile_Has(uint64_t(list) + 4, uint64_t(count) * 4))
            return GameFile_Fail("object %d: its event list of type %u counts %u events, more than the file holds",
                                 object->index, t, count);
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t entry = ReadU32(g_GameData.base + list + 4 + 4 * e);
            if (entry == 0)
                continue;
            if (!GameFile_Has(entry, 8))
                return GameFile_Fail("object %d: an event entry of type %u lies outside the game file", object->index, t);
            const int32_t subtype = ReadS32(g_GameData.base + entry);
            // Collision subtypes are bounded by g_ObjectCount, so Object_Load must set it before
            // any entry is read. With 10 objects the highest is 9.
            const int32_t highest = int32_t(t) == kEventCollision ? g_ObjectCount - 1 : kMaxEventSubtype;
            if (subtype < 0 || subtype > highest)
                return GameFile_Fail("object %d: event type %u has the subtype %d, outside 0 to %d", object->index, t,
                                     subtype, highest);
            ObjectEventTable& table = object->events[t];
            // The table grows to the highest subtype seen: with 3 slots, subtype 7 adds slots 3 to
            // 7 and makes the count 8. New slots are null, which lookup takes as no event. The
            // count rises only once they are set, because FreeEvents deletes whatever lies below
            // it.
            if (subtype >= table.count) {
                void* block = MemoryManager::Realloc(table.events, sizeof(CEvent*) * size_t(subtype + 1), __FILE__,
                                                     __LINE__, true);
                if (block == nullptr)
                    return GameFile_Fail("object %d: no memory for its events", object->index);
                table.events = static_cast<CEvent**>(block);
                for (int32_t s = table.count; s <= subtype; ++s)
                    table.events[s] = nullptr;
                table.count = subtype + 1;
            }
            // A subtype listed again reuses its event, and the later code replaces the earlier.
            if (table.events[subtype] == nullptr)
                table.events[subtype] = new CEvent();
            // The word after the subtype starts the action list. LoadFromData has already reported
            // the reason when it returns false.
            if (!CEvent::LoadFromData(table.events[subtype], entry + 4))
                return false;
        }
    }
    return true;
}

// True when following the parent links from some object comes back to it.
bool ParentsLoop(int32_t* looping)
{
    // Follows the parent pointers, not the indices, so Object_LinkParents must have run.
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObjectDef* object = Object_Data(i);
        if (object == nullptr)
            continue;
        int32_t steps = 0;
        for (CObjectDef* a = object->parent; a != nullptr; a = a->parent) {
            // The step limit catches a chain that runs into a loop its start is not part of, such
            // as 3 to 1 to 2 to 1. A chain without repeats cannot hold more than g_ObjectCount
            // objects.
            if (a == object || ++steps > g_ObjectCount) {
                *looping = i;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Reads the fixed fields, then the shape points, then the event block, whose place depends on the
// two before it. A failure leaves the object half filled, and Object_Load deletes it.
bool CObjectDef::LoadFromChunk(uint32_t entry)
{
    Clear();
    const uint32_t version = g_GameHeader.bytecodeVersion;
    // The fixed part is 8, 17 or 20 words by version. One check of it here covers the reads
    // through p up to the shape points.
    const uint32_t fixedSize = version < 6 ? 32 : (version < 9 ? 68 : 80);
    if (!GameFile_Has(entry, fixedSize))
        return GameFile_Fail("object %d: its entry at offset %u lies outside the game file", index, entry);
    const uint8_t* p = g_GameData.base + entry;

    spriteIndex = SpriteFromWord(ReadU32(p + 4));
    // Only the three flags the entry carries are cleared; the collision flag keeps its default
    // from Clear.
    flags &= ~(kObjectSolid | kObjectVisible | kObjectPersistent);
    if (ReadU32(p + 12) != 0)
        flags |= kObjectSolid;
    if (ReadU32(p + 8) != 0)
        flags |= kObjectVisible;
    if (ReadU32(p + 20) != 0)
        flags |= kObjectPersistent;
    depth = ReadS32(p + 16);
    // Only the index is known here, as the parent may not be loaded yet; Object_LinkParents sets
    // the pointer.
    parentIndex = ReadS32(p + 24);
    maskIndex = ReadS32(p + 28);

    // Clear leaves the physics fields alone, so the old points are dropped here. The pointer is
    // nulled because the destructor frees it too, even after a failure below.
    usesPhysics = false;
    shapePointCount = 0;
    MemoryManager::Free(shapePoints);
    shapePoints = nullptr;
    uint32_t events = entry + 32;
    if (version >= 6) {
        usesPhysics = ReadU32(p + 32) != 0;
        sensor = ReadU32(p + 36) != 0;
        collisionShape = ReadS32(p + 40);
        density = ReadF32(p + 44);
        restitution = ReadF32(p + 48);
        group = ReadS32(p + 52);
        linearDamping = ReadF32(p + 56);
        angularDamping = ReadF32(p + 60);
        const int32_t points = ReadS32(p + 64);
        uint32_t pointsAt = 68;
        if (version >= 9) {
            friction = ReadF32(p + 68);
            awake = ReadU32(p + 72) != 0;
            kinematic = ReadU32(p + 76) != 0;
            pointsAt = 80;
        } else {
            // Versions 6 to 8 do not store these three, so they get fixed values.
            friction = 0.2f;
            awake = true;
            kinematic = false;
        }
        // Physics numbers go to the rigid-body library, which takes only finite ones.
        if (!std::isfinite(density) || !std::isfinite(restitution) || !std::isfinite(linearDamping) ||
            !std::isfinite(angularDamping) || !std::isfinite(friction))
            return GameFile_Fail("object %d: its physics settings are not all numbers", index);
        // The negative test comes first, since a negative count would turn into a huge unsigned
        // one. Each point takes 8 bytes, two floats.
        if (points < 0 || !GameFile_Has(uint64_t(entry) + pointsAt, uint64_t(points) * 8))
            return GameFile_Fail("object %d: its %d shape points do not lie inside the game file", index, points);
        // A physics circle is read from its first two points.
        if (usesPhysics && collisionShape == 0 && points < 2)
            return GameFile_Fail("object %d: its circle shape has %d points, it needs 2", index, points);
        if (points > 0) {
            shapePoints = static_cast<ObjectShapePoint*>(MEMORY_ALLOC(sizeof(ObjectShapePoint) * size_t(points)));
            if (shapePoints == nullptr)
                return GameFile_Fail("object %d: no memory for its shape points", index);
            for (int32_t k = 0; k < points; ++k) {
                shapePoints[k].x = ReadF32(p + pointsAt + 8 * k);
                shapePoints[k].y = ReadF32(p + pointsAt + 8 * k + 4);
                if (!std::isfinite(shapePoints[k].x) || !std::isfinite(shapePoints[k].y))
                    return GameFile_Fail("object %d: its shape point %d is not a number", index, k);
            }
        }
        // Set only after every point has been read and checked, so a failed load keeps the count
        // at 0.
        shapePointCount = points;
        // The event block follows the last point: a version 9 entry at 1000 with 4 points has it
        // at 1000 + 80 + 32 = 1112.
        events = entry + pointsAt + 8 * uint32_t(points);
    }
    return LoadEvents(this, events);
}

// Loads all objects first, then links parents, then checks the chains; each stage needs the one
// before it finished.
bool Object_Load(const GameChunk& chunk)
{
    if (g_ObjectHash == nullptr)
        Object_Init();
    uint32_t count = 0;
    if (!GameChunk_CountedTable(chunk, 1, &count))
        return false;
    // Indices and g_ObjectCount are int32, so a larger count could not be held.
    if (count > 0x7FFFFFFFu)
        return GameFile_Fail("the OBJT chunk counts %u objects", count);
    g_ObjectCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk.payload + 4 + 4 * i);
        // An unused index is skipped but still counted, so later objects keep their own index.
        if (offset == 0)
            continue;
        auto* object = new CObjectDef(int32_t(i));
        if (!object->LoadFromChunk(offset)) {
            delete object;
            return false;
        }
        const char* name = nullptr;
        // The name offset is the entry's first word. Reading it relies on LoadFromChunk having
        // checked that the entry lies inside the file.
        if (!GameFile_Text(ReadU32(g_GameData.base + offset), &name)) {
            delete object;
            return GameFile_Fail("object %u: its name does not lie inside the game file", i);
        }
        object->SetName(name);
        // An object left out of the table could not be found by its index.
        if (!g_ObjectHash->Insert(int32_t(i), object)) {
            // The table did not take the object, so it is still owned here.
            delete object;
            MemoryManager::OnRefused();
        }
    }
    // Waits until the loop is done because a parent may have a higher index than its child.
    Object_LinkParents();
    int32_t looping = -1;
    // Event lookup and the instance lists walk up until the parent is null, so a loop would keep
    // them from ending.
    if (ParentsLoop(&looping))
        return GameFile_Fail("object %d: its chain of parents comes back to it", looping);
    return true;
}
