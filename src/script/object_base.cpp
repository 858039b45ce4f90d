// Script objects: life, cells and own properties.
#include "script/object_base.h"

#include <cstring>

#include "core/memory/memory.h"
#include "script/script_memory.h"
#include "script/script_ref.h"
#include "script/variable_names.h"

// Manages script objects from allocation to reuse, and the cells that hold their properties. Alloc
// takes an object from the free pool or makes one and enters it in the object table; Free runs the
// finaliser, takes the object out of the table, then pools or deletes it. A property name becomes
// a slot number, and the slot leads to a dense array entry or, through the property map, to a cell
// inside the object or from ObjectCellPool. The Add functions build on that lookup. Hooks for
// tracing, finalisers, write targets and deferred properties are tested for null before use.
ObjectCellPoolType ObjectCellPool;
QNObjectBase* g_ObjectFreePool;
uint32_t GC_Epoch;
bool g_ObjectDisposing = true;
ObjectDisposeFn g_ObjectDisposeCall;
ObjectTraceFn g_ObjectAllocTrace;
WriteTargetFn g_PushWriteTarget;
void (*g_PopWriteTarget)();
DeferredPropertyHooks g_DeferredProperties;

// -1 marks an own cell as unused; TakeCell looks for a negative number to find a free one.
static void ClearOwnSlots(QNObjectBase* object) {
    for (int32_t& slot : object->ownSlots) slot = -1;
}

// Overwrites the old pointer without freeing it, so a recycled object needs FreeAllocTrace first,
// as Alloc does.
static void RecordAllocTrace(QNObjectBase* object) {
    object->allocTrace[1] = g_ObjectAllocTrace ? g_ObjectAllocTrace() : nullptr;
}

static void FreeAllocTrace(QNObjectBase* object) {
    MemoryManager::Free(object->allocTrace[1]);
    object->allocTrace[0] = object->allocTrace[1] = nullptr;
}

QNObjectBase::QNObjectBase(uint32_t count, uint32_t kind) : slotCount(count), defaultKind(kind) {
    ClearOwnSlots(this);
    markEpoch = GC_Epoch;
    RecordAllocTrace(this);
}

// Does not touch the object table: Free takes the object out before it deletes or pools it.
// nativeFree runs after the slots and the map are gone, so it must not look for properties.
QNObjectBase::~QNObjectBase() {
    FreeContents(this);
    ReleaseNativeData();
    slotCount = 0;
    FreeAllocTrace(this);
}

void QNObjectBase::EnterObjectTable() { ObjectTable_Enter(this); }

void QNObjectBase::ReleaseNativeData() {
    if (nativeFree) nativeFree(this);
    // Cleared so that the release runs once: a pooled object passes here in Free and again in its
    // destructor.
    nativeFree = nullptr;
    nativeData[0] = nativeData[1] = nullptr;
}

// A pooled object comes back with no slots and capacity 0, because Free emptied it. With dense set
// and count 8, the pooled path allocates 8 slots and the later block is skipped; a new object gets
// its slots from that later block. Without dense, values go to the property map.
QNObjectBase* QNObjectBase::Alloc(uint32_t count, uint32_t kind, bool dense) {
    QNObjectBase* object = g_ObjectFreePool;
    bool madeSlots = false;
    if (object) {
        g_ObjectFreePool = object->poolNext;
        object->poolNext = nullptr;
        if (object->slotCapacity < count) {
            object->slotCapacity = count;
            if (dense) {
                object->slots = static_cast<ScriptValue*>(
                    ScriptRealloc(object->slots, 0, sizeof(ScriptValue) * size_t(count), __LINE__));
                if (!object->slots) MemoryManager::OnRefused();
                madeSlots = true;
            }
        }
        object->slotCount = count;
        object->defaultKind = kind;
        object->objectKind = OBJECT_PLAIN;
        // A recycled object starts as a new one would: no state of its last life.
        object->flags = OBJECT_FLAG_EXTENSIBLE;
        object->markEpoch = GC_Epoch;
        object->textStamp = 0;
        // The trace of the last life stays with the object while it is pooled and is freed only
        // here, before the new one is recorded.
        FreeAllocTrace(object);
        RecordAllocTrace(object);
    } else {
        object = new QNObjectBase(count, kind);
    }
    if (dense && !object->slots && count > 0) {
        object->slots = static_cast<ScriptValue*>(ScriptAlloc(sizeof(ScriptValue) * size_t(count), __LINE__));
        if (!object->slots) MemoryManager::OnRefused();
        object->slotCapacity = count;
        madeSlots = true;
    }
    if (madeSlots)
        for (uint32_t i = 0; i < count; ++i) object->slots[i].kind = kind;
    // The constructor does not do this, so both paths meet here to enter the table.
    object->EnterObjectTable();
    return object;
}

bool QNObjectBase::WantsDispose(const QNObjectBase* object) {
    return object->objectKind == OBJECT_PLAIN && !object->slots && g_ObjectDisposing && g_ObjectDisposeCall &&
           !(object->flags & OBJECT_FLAG_DISPOSED);
}

bool QNObjectBase::RunDispose(QNObjectBase* object) {
    if (!WantsDispose(object)) return false;
    // Set before the call, so a Free reached from inside the finaliser does not start it again. It
    // stays set when the hook answers false, and Free then goes on to reclaim the object.
    object->flags |= OBJECT_FLAG_DISPOSED;
    return g_ObjectDisposeCall(object);
}

bool QNObjectBase::Free(QNObjectBase* object) {
    // The finaliser may store the object somewhere reachable, so it is not
    // reclaimed now: it stays in the table and a later collection that
    // finds it unreachable again frees it without a second call.
    if (RunDispose(object)) return false;
    ObjectTable_Leave(object);
    // Function objects are a different class, CScriptRef, while Alloc hands out pooled objects as
    // plain ones, so these are deleted through the virtual destructor.
    if (object->objectKind == OBJECT_FUNCTION || object->IsGone()) {
        delete object;
        return true;
    }
    object->className = nullptr;
    object->prototype = nullptr;
    FreeContents(object);
    object->ReleaseNativeData();
    object->scopeNext = nullptr;
    object->getOwnProperty = nullptr;
    object->deleteProperty = nullptr;
    object->defineOwnProperty = nullptr;
    // Pushed on the front, so the object freed last is the first one reused. Flags, kind and trace
    // keep their old values until Alloc resets them.
    object->poolNext = g_ObjectFreePool;
    g_ObjectFreePool = object;
    return true;
}

void QNObjectBase::FreeContents(QNObjectBase* object) {
    if (object->slots) {
        for (uint32_t i = 0; i < object->slotCount; ++i) ReleaseValue(object->slots[i]);
        ScriptFree(object->slots);
        object->slots = nullptr;
    }
    // Cleared only after the loop above has used it. The zero capacity below makes Alloc provide
    // fresh storage for the next life.
    object->slotCount = 0;
    object->slotCapacity = 0;
    object->elementCapacity = 0;
    object->DropPropertyMap();
    object->prototype = nullptr;
}

bool QNObjectBase::MakePropertyMap() {
    return properties.Make(PROPERTY_MAP_INITIAL_CAPACITY);
}

// On an empty object, slots 7, 12 and 30 get ownCells[0], ownCells[1] and a pool cell in turn. A
// negative slot goes to the pool, since its number would read as the unused mark. The caller has
// to fill in the cell.
ScriptValue* QNObjectBase::TakeCell(int32_t slot) {
    if (slot >= 0)
        for (int i = 0; i < OBJECT_OWN_CELLS; ++i)
            if (ownSlots[i] < 0) {
                ownSlots[i] = slot;
                return &ownCells[i];
            }
    return static_cast<ScriptValue*>(ObjectCellPool.AllocCell(false));
}

void QNObjectBase::ReleaseCell(ScriptValue* cell) {
    ReleaseValue(*cell);
    // The object's own cells are only handed out again once the whole table is dropped.
    if (!IsOwnCell(cell)) ObjectCellPool.FreeCell(cell);
}

void QNObjectBase::DropPropertyMap() {
    // A hash of 0 marks an empty entry. Cells are released before Unmake, because the entries hold
    // the pointers to the pooled ones.
    for (int i = 0; i < properties.Capacity(); ++i)
        if (properties.EntryAt(i).hash != 0) ReleaseCell(properties.EntryAt(i).value);
    properties.Unmake();
    ClearOwnSlots(this);
    // What was deferred goes with the rest.
    flags &= uint8_t(~OBJECT_FLAG_DEFERRED);
}

bool QNObjectBase::MakeDeferredSlot(int32_t slot) const {
    // The deferred properties were the object's all along: making them changes nothing a reader
    // can tell, so a lookup that changes nothing may make them.
    return g_DeferredProperties.make && g_DeferredProperties.make(const_cast<QNObjectBase*>(this), slot);
}

bool Object_GetOwnWhileDeferred(QNObjectBase* o, const char* name, ScriptValue* out) {
    if (!o->HasDeferred()) return false;
    const int32_t slot = Variable_FindSlot(o, name);
    if (slot < 0) return false;
    // Object_MadeCell is used because FindSlotCell would make the deferred property that this read
    // is meant to leave unmade.
    if (const ScriptValue* cell = Object_MadeCell(o, slot)) {
        if (ValueKind(*cell) == VALUE_UNSET || Value_IsAccessor(*cell)) return false;
        ReleaseValue(*out);
        CopyValue(*out, *cell);
        return true;
    }
    return Object_GetDeferred(o, slot, o, out);
}

bool Object_PutDeferredByName(QNObjectBase* o, const char* name, const ScriptValue* value) {
    if (!o->HasDeferred()) return false;
    const int32_t slot = Variable_FindSlot(o, name);
    // A slot that already has a cell answers false, so an ordinary stored value is never sent to a
    // deferred setter.
    return slot >= 0 && Object_MadeCell(o, slot) == nullptr && Object_PutDeferred(o, slot, o, value);
}

void QNObjectBase::FreePool() {
    while (QNObjectBase* object = g_ObjectFreePool) {
        g_ObjectFreePool = object->poolNext;
        delete object;
    }
}

ScriptValue* QNObjectBase::FindSlotCell(int32_t slot) const {
    ScriptValue* const* found = properties.Find(slot);
    // The map is searched a second time because making the properties changes it.
    if (!found && HasDeferred() && MakeDeferredSlot(slot)) found = properties.Find(slot);
    return found ? *found : nullptr;
}

// Looks in the map, then among the deferred properties, and only then adds a cell, so a deferred
// property is not hidden by an empty one. Null means that a table, cell or entry was refused.
ScriptValue* QNObjectBase::GetSlot(int32_t slot) {
    if (!propertyMap() && !MakePropertyMap()) return nullptr;
    if (ScriptValue** found = properties.Find(slot)) return *found;
    if (HasDeferred() && MakeDeferredSlot(slot))
        if (ScriptValue** found = properties.Find(slot)) return *found;
    ScriptValue* cell = TakeCell(slot);
    if (!cell) return nullptr;
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = defaultKind;
    if (!properties.InsertIntKey(slot, cell)) {
        // An own cell is given back by marking its slot number unused; the pointer difference is
        // its index, 1 for the second cell. ReleaseCell would leave that number set.
        if (IsOwnCell(cell))
            ownSlots[cell - ownCells] = -1;
        else
            ObjectCellPool.FreeCell(cell);
        return nullptr;
    }
    // Told only after the insert has succeeded, so the hook never hears of a property the map
    // lacks.
    if (HasDeferred() && g_DeferredProperties.added) g_DeferredProperties.added(this, slot);
    return cell;
}

ScriptValue* QNObjectBase::GetSlotOrEnd(int32_t slot) {
    ScriptValue* cell = GetSlot(slot);
    if (!cell) MemoryManager::OnRefused();
    return cell;
}

// The cell of a slot: the dense slot when the array covers it, else the map's.
static ScriptValue* CellOfSlot(QNObjectBase* object, int32_t slot) {
    // The cast turns a negative slot into a huge number, -1 into 4294967295, so one comparison
    // rejects both ends.
    if (object->slots && uint32_t(slot) < object->slotCount) return &object->slots[slot];
    return object->GetSlotOrEnd(slot);
}

// Null means the name has no slot number. For a known name this object lacks, the lookup still
// makes a cell of the default kind; HasOwnValue tests without adding one.
ScriptValue* QNObjectBase::FindValue(const char* name) {
    int32_t slot = Variable_FindSlot(this, name);
    return slot < 0 ? nullptr : CellOfSlot(this, slot);
}

ScriptValue* QNObjectBase::FindOrAddValue(const char* name) {
    int32_t slot = Variable_FindOrAddSlot(this, name);
    return slot < 0 ? nullptr : CellOfSlot(this, slot);
}

bool QNObjectBase::HasOwnValue(const char* name) {
    if (!propertyMap() && !HasDeferred()) return false;
    int32_t slot = Variable_FindSlot(this, name);
    if (slot < 0) return false;
    ScriptValue* cell = FindSlotCell(slot);
    // GetSlot can leave a cell that was never written, so an unset cell counts as no property.
    return cell && ValueKind(*cell) != VALUE_UNSET;
}

// The two must be different objects, since the destination's map is dropped before the source's is
// read. The extensible state is copied even when the source has no map.
void QNObjectBase::CopyProperties(QNObjectBase* destination, const QNObjectBase* source) {
    // The copy is what the game made of the source as a whole: whether it takes new properties
    // with its cells' attributes, so that freeze, seal and preventExtensions hold for it too.
    destination->flags = uint8_t((destination->flags & ~OBJECT_FLAG_EXTENSIBLE) |
                                 (source->flags & OBJECT_FLAG_EXTENSIBLE));
    // The copy takes every property the source has, the deferred ones too.
    if (source->HasDeferred()) source->MakeDeferredSlot(-1);
    const PropertyMap* from = source->propertyMap();
    if (!from) return;
    // The destination's own cells would otherwise be lost under the copies.
    destination->DropPropertyMap();
    // A copy short of some of its properties would read them as unset: a refused table, cell
    // or entry ends the run.
    if (!destination->MakePropertyMap()) MemoryManager::OnRefused();
    for (int i = 0; i < from->Capacity(); ++i) {
        const PropertyMap::Entry& e = from->EntryAt(i);
        if (e.hash == 0) continue;
        ScriptValue* cell = destination->TakeCell(e.key);
        if (!cell) MemoryManager::OnRefused();
        CopyValue(*cell, *e.value);
        // Attributes travel with the value, but VALUE_FLAG_OWNED stays behind with the source's
        // cell.
        cell->flags = e.value->flags & ~VALUE_FLAG_OWNED;
        if (!destination->properties.InsertIntKey(e.key, cell)) {
            destination->ReleaseCell(cell);
            MemoryManager::OnRefused();
        }
    }
}

// ---- own properties ----

ScriptValue* QNObjectBase::CellForAdd(const char* name) {
    // On an object that is not extensible the add is silently ignored, even for a name it already
    // has.
    if (!IsExtensible()) return nullptr;
    ScriptValue* cell = FindOrAddValue(name);
    if (cell) ReleaseValue(*cell);
    return cell;
}

// Writes the payload as raw bits over a cell whose old value CellForAdd has released; the kind
// must match how those bits are to be read.
void QNObjectBase::StoreAdded(const char* name, uint32_t kind, int64_t payload, uint32_t attributes) {
    if (ScriptValue* cell = CellForAdd(name)) {
        cell->i64 = payload;
        cell->flags = attributes;
        cell->kind = kind;
    }
}

static int64_t Bits(double d) {
    int64_t bits;
    // Copies the bytes, since a cast would convert the number: 1.0 gives 0x3FF0000000000000, not
    // 1.
    memcpy(&bits, &d, sizeof bits);
    return bits;
}

void QNObjectBase::AddObject(const char* name, QNObjectBase* value, uint32_t attributes) {
    StoreAdded(name, VALUE_OBJECT, int64_t(reinterpret_cast<intptr_t>(value)), attributes);
}

void QNObjectBase::AddBool(const char* name, bool value, uint32_t attributes) {
    // Booleans are stored as a double, the same form JS_Boolean_Call gives its result.
    StoreAdded(name, VALUE_BOOL, Bits(value ? 1.0 : 0.0), attributes);
}

void QNObjectBase::AddInt(const char* name, int32_t value, uint32_t attributes) {
    // A double holds every int32_t exactly, so nothing is lost, but the property's kind is
    // VALUE_REAL.
    AddReal(name, double(value), attributes);
}

void QNObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
    StoreAdded(name, VALUE_REAL, Bits(value), attributes);
}

void QNObjectBase::AddInt64(const char* name, int64_t value, uint32_t attributes) {
    // Kept as an integer because a double is exact only up to 2^53: 9007199254740993 would become
    // 9007199254740992.
    StoreAdded(name, VALUE_INT64, value, attributes);
}

void QNObjectBase::AddString(const char* name, const char* value, uint32_t attributes) {
    if (!IsExtensible()) return;
    // Copy first: value may be the text of the string the cell is about to drop.
    RefCountedString* holder = NewRefCountedString(value);
    if (ScriptValue* cell = CellForAdd(name)) {
        // The cell takes over the holder's reference; without a cell it is released below, so it
        // does not leak.
        cell->str = holder;
        cell->flags = attributes;
        cell->kind = VALUE_STRING;
    } else {
        ReleaseString(holder);
    }
}

void QNObjectBase::AddPointer(const char* name, void* value, uint32_t attributes) {
    StoreAdded(name, VALUE_PTR, int64_t(reinterpret_cast<intptr_t>(value)), attributes);
}

void QNObjectBase::AddNull(const char* name, uint32_t attributes) { StoreAdded(name, VALUE_NULL, 0, attributes); }

void QNObjectBase::AddValue(const char* name, const ScriptValue* value, uint32_t attributes) {
    if (!IsExtensible()) return;
    // CellForAdd is not used, as it would release the old value before AssignCopy reads the new
    // one, which may be the same cell. Both early returns come before the push, so push and pop
    // stay paired.
    ScriptValue* cell = FindOrAddValue(name);
    if (!cell) return;
    if (g_PushWriteTarget) g_PushWriteTarget(this);
    AssignCopy(*cell, *value);
    cell->flags = attributes;
    if (g_PopWriteTarget) g_PopWriteTarget();
}

// ---- object values ----

QNObjectBase* InitValueObject(ScriptValue* v) {
    // The old content of v is overwritten without a release, so v must hold nothing that needs
    // one.
    QNObjectBase* object = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
    v->obj = object;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
    return object;
}

CScriptRef* InitValueScriptRef(ScriptValue* v) {
    // Made with new, never from the pool, which matches Free deleting function objects. As above,
    // v is not released first.
    auto* function = new CScriptRef(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET);
    v->obj = function;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
    return function;
}
