// Script objects: the collected object base shared by plain objects, function
// objects and instances. Values live in a dense slot array or, for nearly every
// object, in a property map from slot number to a pooled 16-byte cell.
#pragma once

#include <cstdint>

#include "script/property_map.h"
#include "script/value.h"

class QNObjectBase;

using GetOwnPropertyFn = void (*)(QNObjectBase* object, ScriptValue* out, const char* name);
using DeletePropertyFn = void (*)(QNObjectBase* object, ScriptValue* out, const char* name, bool strict);
using DefineOwnPropertyFn = int (*)(QNObjectBase* object, const char* name, const ScriptValue* descriptor,
                                    bool throwFlag);
// Releases an object's class data (nativeData); set by the class that stores it.
using NativeDataFreeFn = void (*)(QNObjectBase* object);

enum ObjectKind : int32_t {
    OBJECT_PLAIN = 0,
    OBJECT_INSTANCE = 1,
    OBJECT_ACCESSOR = 2,
    OBJECT_FUNCTION = 3,
};

// Property cells held inside every object before the pool supplies them.
constexpr int OBJECT_OWN_CELLS = 2;

constexpr uint8_t OBJECT_FLAG_EXTENSIBLE = 0x1;
// The object's "dispose" finaliser has run; the next collection reclaims it.
constexpr uint8_t OBJECT_FLAG_DISPOSED = 0x2;
// An instance its room has let go, kept (without variables) only while a value may still name
// it: reads and writes through such a value go to the live instance holding its id, if any, and
// the collector frees it once nothing reaches it.
constexpr uint8_t OBJECT_FLAG_GONE = 0x4;
// Some of the object's properties are not made yet (an object-globals instance's built-in
// accessors): the hooks below make them, laid out as if they had been there from the start, the
// first time anything could reach them (a lookup of one of their slots, a walk over the map).
constexpr uint8_t OBJECT_FLAG_DEFERRED = 0x8;

// Declares the virtual operations every script object answers.
class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual ScriptValue* GetSlot(int32_t slot) = 0;
};

class QNObjectBase : public CInstanceBase {
public:
    QNObjectBase* poolNext = nullptr;      // next on the free pool while pooled
    QNObjectBase* scopeNext = nullptr;     // next object of a scope chain
    void* allocTrace[2] = {nullptr, nullptr};   // native trace (unused), call-stack text
    QNObjectBase* prototype = nullptr;
    void* nativeData[2] = {nullptr, nullptr};
    uint8_t flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t slotCapacity = 0;
    uint32_t markEpoch = 0;            // the collector's alone
    // An Array's element store: the capacity its element operations count, which may differ
    // from the cells allocated (slotCapacity). A longer length leaves the cells below it as
    // holes and makes those at or above it undefined. Unused by other objects.
    uint32_t elementCapacity = 0;
    const char* className = nullptr;
    // The value-to-text conversion's visit stamp: how it knows an object it has already printed
    // in one conversion, and one it is inside. Its own word, so that a conversion never touches
    // what the collector reads; 64 bits, so that its counter never wraps.
    int64_t textStamp = 0;
    int32_t tableIndex = -1;
    int32_t objectKind = OBJECT_PLAIN;
    GetOwnPropertyFn getOwnProperty = nullptr;
    DeletePropertyFn deleteProperty = nullptr;
    DefineOwnPropertyFn defineOwnProperty = nullptr;
    NativeDataFreeFn nativeFree = nullptr;
    // What a variable lookup reads comes last, next to what a derived instance's frame step
    // reads: the property table, the dense array's length and the array, then the cells of the first
    // properties made, held in the object with their slot numbers (-1 while unused), so that
    // finding one of them reads nothing outside the object. Every other property's cell comes
    // from ObjectCellPool; the table (in the object too) maps every slot, own cells included,
    // to its cell. A cell never moves while the object lives (an array records its owning
    // cell).
    PropertyMap properties{PropertyMap::Unmade{}}; // without a table until the first property
    uint32_t slotCount = 0;
    uint32_t defaultKind = VALUE_UNSET;
    ScriptValue* slots = nullptr;          // dense array, or null
    int32_t ownSlots[OBJECT_OWN_CELLS];
    ScriptValue ownCells[OBJECT_OWN_CELLS];

    // The property table once it has one, else null.
    PropertyMap* propertyMap() { return properties.Made() ? &properties : nullptr; }
    const PropertyMap* propertyMap() const { return properties.Made() ? &properties : nullptr; }

    QNObjectBase(uint32_t slotCount, uint32_t defaultKind);
    ~QNObjectBase() override;
    QNObjectBase(const QNObjectBase&) = delete;
    QNObjectBase& operator=(const QNObjectBase&) = delete;

    // Makes a plain object, reusing a pooled one when there is one; it is
    // always entered in the object table.
    static QNObjectBase* Alloc(uint32_t slotCount, uint32_t defaultKind, bool dense);
    // Releases an object (a function object or a gone instance is deleted). Returns false when
    // the object was kept alive because its "dispose" finaliser just ran (it is reclaimed by a
    // later call).
    static bool Free(QNObjectBase* object);
    // Whether Free would call the object's "dispose" finaliser first (a plain object without
    // dense slots whose finaliser has not run, while finalisers are on).
    static bool WantsDispose(const QNObjectBase* object);
    // When WantsDispose: marks the finaliser as run and calls it; true when one ran.
    static bool RunDispose(QNObjectBase* object);
    static void FreeContents(QNObjectBase* object);
    // Deletes every pooled object.
    static void FreePool();
    // Gives destination a copy of every property of source with its attributes, and source's
    // extensible state (a source without properties leaves destination's own in place).
    static void CopyProperties(QNObjectBase* destination, const QNObjectBase* source);

    // The cell of a slot, made (default kind, zero payload) on first use.
    ScriptValue* GetSlot(int32_t slot) override;
    // GetSlot for a cell the caller cannot go on without: a refused table, cell or entry ends
    // the run (off the main thread it throws std::bad_alloc) instead of answering null.
    ScriptValue* GetSlotOrEnd(int32_t slot);
    // The cell of a slot when the property map has one; never makes it.
    ScriptValue* FindSlotCell(int32_t slot) const;
    // The slot's cell when it is one of the object's own, else null (its cell may still be in
    // the table); reads nothing outside the object.
    ScriptValue* OwnCellOf(int32_t slot) {
        if (slot >= 0)
            for (int i = 0; i < OBJECT_OWN_CELLS; ++i)
                if (ownSlots[i] == slot) return &ownCells[i];
        return nullptr;
    }
    bool IsOwnCell(const ScriptValue* cell) const { return cell >= ownCells && cell < ownCells + OBJECT_OWN_CELLS; }

    ScriptValue* FindValue(const char* name);
    ScriptValue* FindOrAddValue(const char* name);
    bool HasOwnValue(const char* name);
    bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }
    bool IsFunction() const { return objectKind == OBJECT_FUNCTION; }
    bool IsGone() const { return (flags & OBJECT_FLAG_GONE) != 0; }
    bool HasDeferred() const { return (flags & OBJECT_FLAG_DEFERRED) != 0; }
    // Makes every deferred property now: before anything walks the property map or must see
    // all of the object's properties.
    void MakeDeferred() { if (HasDeferred()) MakeDeferredSlot(-1); }

    void AddObject(const char* name, QNObjectBase* value, uint32_t attributes);
    void AddBool(const char* name, bool value, uint32_t attributes);
    void AddInt(const char* name, int32_t value, uint32_t attributes);
    void AddReal(const char* name, double value, uint32_t attributes);
    void AddInt64(const char* name, int64_t value, uint32_t attributes);
    void AddString(const char* name, const char* value, uint32_t attributes);
    void AddPointer(const char* name, void* value, uint32_t attributes);
    void AddNull(const char* name, uint32_t attributes);
    void AddValue(const char* name, const ScriptValue* value, uint32_t attributes);

protected:
    // Enters the object in the object table.
    void EnterObjectTable();

private:
    // Makes the deferred properties when slot is one of them (-1: always); true when it did.
    bool MakeDeferredSlot(int32_t slot) const;
    // Gives the property table its first table; false when memory ran out.
    bool MakePropertyMap();
    // Releases every property cell and frees the table (the object keeps no map).
    void DropPropertyMap();
    // A fresh cell for a new property of the slot: one of the object's own while any is left,
    // else pooled.
    ScriptValue* TakeCell(int32_t slot);
    // Releases a property cell's value and gives the cell back where it came from.
    void ReleaseCell(ScriptValue* cell);
    ScriptValue* CellForAdd(const char* name);
    void StoreAdded(const char* name, uint32_t kind, int64_t payload, uint32_t attributes);
    void ReleaseNativeData();
};

// The cell holding slot's value on o, in its dense array or its property map; never made.
inline ScriptValue* Object_StoredCell(QNObjectBase* o, int32_t slot)
{
    if (o->slots && uint32_t(slot) < o->slotCount)
        return &o->slots[slot];
    return o->FindSlotCell(slot);
}

// Whether a property cell holds an accessor (its getter and setter) rather than a value.
inline bool Value_IsAccessor(const ScriptValue& cell)
{
    return ValueKind(cell) == VALUE_OBJECT && cell.obj && cell.obj->objectKind == OBJECT_ACCESSOR;
}

// ---- the object table and the free pool ----

struct ObjectTable {
    QNObjectBase** items;
    int32_t capacity;
    int32_t count;      // live entries
    int32_t freeHint;
};
extern ObjectTable g_ObjectTable;
extern QNObjectBase* g_ObjectFreePool;

// Takes an entry for object (growing the table by half when full).
void ObjectTable_Enter(QNObjectBase* object);
// Clears object's entry (hint lowered, live count down, tableIndex -1).
void ObjectTable_Leave(QNObjectBase* object);
// Frees the table's storage at exit.
void ObjectTable_Shutdown();

// ---- hooks set by the object runtime and the interpreter ----

// Collector epoch: raised at the start of every collection; new objects are
// stamped with it.
extern uint32_t GC_Epoch;
// "dispose" finalisers run only while this is set (cleared during shut-down).
extern bool g_ObjectDisposing;
// Calls the object's "dispose" function when its prototype chain supplies a
// callable one, answering whether it did; installed by the object runtime.
using ObjectDisposeFn = bool (*)(QNObjectBase* object);
extern ObjectDisposeFn g_ObjectDisposeCall;
// Returns the script call stack as a memory-manager text while VM tracing is
// on, or null; new objects record it.
using ObjectTraceFn = char* (*)();
extern ObjectTraceFn g_ObjectAllocTrace;
// Deferred properties (OBJECT_FLAG_DEFERRED), installed by whoever defers them: make makes
// them when slot is one of them (-1: always) and answers whether it did; added hears of every
// property the object gains meanwhile, in the order they come. get and put answer a read and a
// write of a slot the object's map does not hold, when it is one of them, as the made property
// would (its getter or setter run with thisObject as this) without making it, and say whether
// it was one. An object that defers reads its own properties from its map alone.
struct DeferredPropertyHooks {
    bool (*make)(QNObjectBase* object, int32_t slot);
    void (*added)(QNObjectBase* object, int32_t slot);
    bool (*get)(QNObjectBase* object, int32_t slot, QNObjectBase* thisObject, ScriptValue* out);
    bool (*put)(QNObjectBase* object, int32_t slot, QNObjectBase* thisObject, const ScriptValue* value);
};
extern DeferredPropertyHooks g_DeferredProperties;

// The cell holding slot's value on o as Object_StoredCell finds it, without making a deferred
// property: null for a slot o holds no cell of, deferred or not.
inline ScriptValue* Object_MadeCell(QNObjectBase* o, int32_t slot)
{
    if (o->slots && uint32_t(slot) < o->slotCount)
        return &o->slots[slot];
    ScriptValue* const* found = o->properties.Find(slot);
    return found ? *found : nullptr;
}

// A read of a slot o holds no cell of (Object_MadeCell null), answered as o's deferred property
// of that slot would answer it, its getter run for thisObject into out, without making it; false
// (out untouched) when the slot is none of o's deferred properties.
inline bool Object_GetDeferred(QNObjectBase* o, int32_t slot, QNObjectBase* thisObject, ScriptValue* out)
{
    return o->HasDeferred() && g_DeferredProperties.get && g_DeferredProperties.get(o, slot, thisObject, out);
}

// The same for a write: the deferred property's setter run for thisObject with value (none:
// the write is ignored, as the made accessor ignores it).
inline bool Object_PutDeferred(QNObjectBase* o, int32_t slot, QNObjectBase* thisObject, const ScriptValue* value)
{
    return o->HasDeferred() && g_DeferredProperties.put && g_DeferredProperties.put(o, slot, thisObject, value);
}

// A read by name of o's own property while o defers some, answered as the object runtime's get
// answers it, with one lookup of the name: a stored value is copied into out (released first),
// a deferred property answers through its getter (o as this) without being made. False, out
// untouched, when o defers nothing or the read is the runtime's to answer (o holds no value of
// the name, or an accessor).
bool Object_GetOwnWhileDeferred(QNObjectBase* o, const char* name, ScriptValue* out);
// A write by name of o's deferred property (a name whose slot o holds no cell of) through its
// setter, o as this, without making it; false when the name is none of them.
bool Object_PutDeferredByName(QNObjectBase* o, const char* name, const ScriptValue* value);
// Brackets a store into an object's cells (the collector's write-target stack).
using WriteTargetFn = void (*)(QNObjectBase* object);
extern WriteTargetFn g_PushWriteTarget;
extern void (*g_PopWriteTarget)();
