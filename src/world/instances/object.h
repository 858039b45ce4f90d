// Object definitions: the game's templates for instances (sprite, mask, depth, flags,
// parent, physics settings, the fifteen event tables) and the table of all objects keyed by
// object index. Every object keeps the list of its own instances and the list of the
// instances of itself and its descendants; event lookup follows the parent chain.
#pragma once

#include <cstdint>

#include "core/containers/hash.h"
#include "core/containers/linked_list_nodes.h"
#include "world/events/event_table.h"

class CEvent;
class CInstance;
struct GameChunk;

// Object flag bits.
constexpr uint32_t kObjectSolid = 0x1;
constexpr uint32_t kObjectVisible = 0x2;
constexpr uint32_t kObjectPersistent = 0x4;
constexpr uint32_t kObjectCollisions = 0x10;
constexpr uint32_t kObjectDefaultFlags = kObjectVisible | kObjectCollisions;

// Event types 0 to 14.
constexpr int32_t kEventTypeCount = 15;
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventCollision = 4;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventDraw = 8;
constexpr int32_t kEventCleanUp = 12;
constexpr int32_t kEventPreCreate = 14;

struct ObjectShapePoint {
    float x, y;
};

// The events of one type, indexed by subtype; a null slot is no event.
struct ObjectEventTable {
    int32_t count;
    CEvent** events;
};

class CObjectDef {
public:
    explicit CObjectDef(int32_t index);
    ~CObjectDef();
    CObjectDef(const CObjectDef&) = delete;
    CObjectDef& operator=(const CObjectDef&) = delete;

    uint32_t flags = kObjectDefaultFlags;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    char* name = nullptr;
    int32_t index;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t collisionShape = 0;     // 0 circle, 1 and 2 polygon, other: no shape
    int32_t group = 0;
    float density = 0;
    float restitution = 0;
    float linearDamping = 0;
    float angularDamping = 0;
    float friction = 0;
    bool awake = false;
    bool kinematic = false;
    int32_t shapePointCount = 0;
    ObjectShapePoint* shapePoints = nullptr;
    CObjectDef* parent = nullptr;
    ObjectEventTable events[kEventTypeCount] = {};
    SLinkedList<CInstance> directInstances;   // instances of this object, in binding order
    SLinkedList<CInstance> allInstances;      // ... of this object and its descendants
    // Instances whose object pointer (or pending object) is this object; an object that
    // instances refer to is never deleted.
    int32_t instanceRefs = 0;
    // The handlers resolved along the parent chain, built on first use.
    ResolvedEventTable resolved = {};

    // Defaults back (flags, sprite, depth, parent, mask), the name freed, every event deleted
    // and both instance lists emptied. The physics fields stay.
    void Clear();
    void SetName(const char* text);
    // Keeps a memory-manager text as the name.
    void TakeName(char* text);
    // Reads one OBJT entry at a file offset; false (with the loader's error) when the entry
    // does not lie inside the file or cannot be read.
    bool LoadFromChunk(uint32_t entryOffset);
    bool CompileEvents();

    // The event of this object alone; bad arguments are a fatal script error.
    CEvent* GetEvent(int32_t type, int32_t subtype);
    // The event of this object or its nearest ancestor; a collision event for an object
    // also answers for that object's descendants.
    CEvent* GetInheritedEvent(int32_t type, int32_t subtype);
    bool HasInheritedEvent(int32_t type, int32_t subtype);
    // The entry of (type, number) along the parent chain from the resolved table, its handler
    // null when there is none; null when the table cannot answer (a collision, a bad argument,
    // a parent loop) and the caller must search. A table built at another change count is
    // built again first.
    const ResolvedEvent* ResolvedEntry(int32_t type, int32_t number)
    {
        if (resolved.generation != g_EventTableGeneration)
            EventTable_Build(this);
        return CurrentEntry(type, number);
    }
    // ResolvedEntry of a table already built at the current change count.
    const ResolvedEvent* CurrentEntry(int32_t type, int32_t number) const
    {
        if (uint32_t(type) >= uint32_t(kEventTypeCount))
            return nullptr;
        if (uint32_t(number) < uint32_t(resolved.counts[type]))
            return &resolved.items[type][number];
        return ((resolved.answers >> type) & 1) != 0 && number >= 0 ? &g_NoResolvedEvent : nullptr;
    }
    // True when index names a proper ancestor.
    bool IsDescendantOf(int32_t index);
    // The event of the slot, growing the type's table with empty events when needed; null
    // for a bad type or subtype.
    CEvent* GetOrAddEvent(int32_t type, int32_t subtype);
    // Changes the parent (index and pointer) and moves the instances listed here from the
    // old ancestors' lists to the new ones'. Refused (false) when the chain would loop. The
    // caller rebuilds the per-event lists.
    bool SetParent(int32_t newParentIndex);

    // Appends the instance to this object's lists and its ancestors' (i_listed and
    // i_objectorder follow). A list that cannot take it leaves every list as it was and ends
    // the run.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    // True when the all-instances list of the object of that index holds the instance, known
    // from its list holder's chain without a walk of the list.
    static bool ListsHold(const CInstance* instance, int32_t objectIndex);
    void ClearInstanceLists();

private:
    CEvent* OwnEvent(int32_t type, int32_t subtype) const;
    CEvent* ChainEvent(int32_t type, int32_t subtype, bool* badArgument);
    void FreeEvents();
};

// ---- the object table ----

// Objects by index (512 buckets); null before Object_Init and after Object_Free.
extern Hash<CObjectDef>* g_ObjectHash;
// One more than the highest index the game declared or Object_Add handed out.
extern int32_t g_ObjectCount;
// Set once an object entry of the game file carried the marker bit (31) of its sprite word;
// the debug overlay's banner shows an asterisk for it. Cleared with the table.
extern bool g_ObjectSpriteMarker;

void Object_Init();
// Reads the OBJT chunk: one object per non-zero offset, then the parent links. False (with
// the loader's error) for a chunk that cannot be read.
bool Object_Load(const GameChunk& chunk);
void Object_LinkParents();
// Prepares every object's events; false when one fails.
bool Object_Prepare();
bool Object_Exists(int32_t index);
CObjectDef* Object_Data(int32_t index);
// The name; "<undefined>" when there is no such object (null for one without a name).
const char* Object_Name(int32_t index);
int32_t Object_Find(const char* name);
// A new empty object "__newobject<index>" at the next index.
int32_t Object_Add();
// Deletes the object; refused (false) while instances refer to it.
bool Object_Delete(int32_t index);
void Object_ClearInstanceLists();
void Object_Free();
void Object_Finalise();
