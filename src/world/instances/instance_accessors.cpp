// The built-in instance variables of an object-globals game as accessor properties of every
// instance. Scripts read and write those variables through the registry, never through the
// accessors, so an instance is made without them (no accessor or function objects, no cells):
// it gets them, laid out as if they had been made with it, the first time anything could reach
// them (a lookup of one of their names through the object runtime, a walk over its properties,
// the debugger's view, a copy). A read or a write through a value or a key (`inst.x`,
// `inst["x"]`) reaches no accessor object: it runs the variable's getter or setter as the
// accessor would, and makes nothing. Until then the collector has nothing of them to mark.
#include <vector>

#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/variables/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"

namespace {

struct BuiltinAccessor {
    int32_t slot;
    BuiltinGetter getter;
    BuiltinSetter setter;
};

// The instance built-ins in registry order with their slots, for the name tables and the
// registry they were taken from.
struct AccessorTable {
    bool made = false;
    uint32_t names = 0;         // Variable_NameTablesGeneration
    int32_t registered = 0;     // g_BuiltinVariableCount
    std::vector<BuiltinAccessor> accessors;
    std::vector<int32_t> accessorOfSlot;   // index into accessors by slot, -1 for none
};
AccessorTable s_table;

// Names the built-ins as the first instance of a game made with its accessors always did, in
// registry order, so every later name gets the slot it always had.
const AccessorTable& Table(QNObjectBase* instance)
{
    AccessorTable& t = s_table;
    if (t.made && t.names == Variable_NameTablesGeneration() && t.registered == g_BuiltinVariableCount)
        return t;
    t.accessors.clear();
    t.accessorOfSlot.clear();
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const BuiltinVariable& v = g_BuiltinVariables[i];
        if (v.name == nullptr || Variable_IsGlobalBuiltIn(v.name))
            continue;
        const int32_t slot = Variable_FindOrAddSlot(instance, v.name);
        if (slot < 0)
            continue;
        if (size_t(slot) >= t.accessorOfSlot.size())
            t.accessorOfSlot.resize(size_t(slot) + 1, -1);
        t.accessorOfSlot[size_t(slot)] = int32_t(t.accessors.size());
        t.accessors.push_back({slot, v.getter, v.setter});
    }
    // Reading the registry again may name nothing new.
    t.made = true;
    t.names = Variable_NameTablesGeneration();
    t.registered = g_BuiltinVariableCount;
    return t;
}

// The built-in accessor a slot stands for, or null.
const BuiltinAccessor* AccessorOfSlot(int32_t slot)
{
    const std::vector<int32_t>& of = s_table.accessorOfSlot;
    if (slot < 0 || size_t(slot) >= of.size() || of[size_t(slot)] < 0)
        return nullptr;
    return &s_table.accessors[size_t(of[size_t(slot)])];
}

bool MakeAccessorsFor(QNObjectBase* object, int32_t slot)
{
    if (slot >= 0 && AccessorOfSlot(slot) == nullptr)
        return false;
    return static_cast<CInstance*>(object)->MakeObjectAccessors();
}

// A read or write of an accessor's slot that the instance's map does not hold yet: the making
// would put that accessor there, over this getter and setter, so they run as it would run them.
bool GetUnmade(QNObjectBase*, int32_t slot, QNObjectBase* thisObject, ScriptValue* out)
{
    const BuiltinAccessor* a = AccessorOfSlot(slot);
    if (a == nullptr)
        return false;
    JS_CallNativeGetter(thisObject, out, a->getter);
    return true;
}

bool PutUnmade(QNObjectBase*, int32_t slot, QNObjectBase* thisObject, const ScriptValue* value)
{
    const BuiltinAccessor* a = AccessorOfSlot(slot);
    if (a == nullptr)
        return false;
    JS_CallNativeSetter(thisObject, value, a->setter);
    return true;
}

void NoteGained(QNObjectBase* object, int32_t slot)
{
    std::vector<int32_t>& order = static_cast<CInstance*>(object)->i_deferredorder;
    if (order.empty())
        order.reserve(16);
    order.push_back(slot);
}

// The properties of an instance that defers its accessors, in the order making them enters them
// into its new map: the accessors in registry order (a null cell: each is made then), less those
// whose slot the instance already holds (a name it holds keeps its own property, as when an
// accessor was refused); then what it gained since, in the order it came; then anything the
// order missed. A slot may come more than once: the first time counts. Stops when add answers
// false, and answers whether it went to the end.
template <typename Add>
bool InMakingOrder(const PropertyMap& held, const std::vector<int32_t>& gained, Add add)
{
    for (const BuiltinAccessor& a : s_table.accessors)
        if (held.Find(a.slot) == nullptr && !add(a.slot, static_cast<ScriptValue*>(nullptr)))
            return false;
    for (int32_t slot : gained)
        if (ScriptValue* const* cell = held.Find(slot))
            if (!add(slot, *cell))
                return false;
    for (int i = 0; i < held.Capacity(); ++i) {
        const PropertyMap::Entry& e = held.EntryAt(i);
        if (e.hash != 0 && !add(e.key, e.value))
            return false;
    }
    return true;
}

} // namespace

void CInstance::DeferObjectAccessors()
{
    if (g_InstanceWorld.newNativeAccessor == nullptr)
        return;
    if (Table(this).accessors.empty())
        return;
    g_DeferredProperties = {MakeAccessorsFor, NoteGained, GetUnmade, PutUnmade};
    flags |= OBJECT_FLAG_DEFERRED;
}

bool CInstance::DefersAccessorAt(int32_t slot) const
{
    return HasDeferred() && AccessorOfSlot(slot) != nullptr && properties.Find(slot) == nullptr;
}

bool CInstance::MakeObjectAccessors()
{
    if (!HasDeferred())
        return false;
    // The new map is built beside the one the instance has, which it keeps until the new one is
    // whole: a refusal leaves the instance as it was, its variables kept and its accessors still
    // deferred (a later lookup tries again).
    PropertyMap gained{PropertyMap::Unmade{}};
    gained.Swap(properties);
    flags &= uint8_t(~OBJECT_FLAG_DEFERRED);
    // The map as the accessors made with the instance left it, then what came after them; the
    // cells stay where they are.
    const bool whole = InMakingOrder(gained, i_deferredorder, [this](int32_t slot, ScriptValue* held) {
        if (held != nullptr)
            return properties.Find(slot) != nullptr || properties.InsertIntKey(slot, held);
        const BuiltinAccessor* a = AccessorOfSlot(slot);
        QNObjectBase* accessor = g_InstanceWorld.newNativeAccessor(a->getter, a->setter);
        if (accessor == nullptr)
            return true;
        ScriptValue* cell = GetSlot(slot);
        if (cell == nullptr)
            return false;
        cell->obj = accessor;
        cell->flags = PROP_ENUMERABLE;
        cell->kind = VALUE_OBJECT;
        return true;
    });
    if (!whole) {
        // Give back the accessors' cells (the accessors go to the collector); the rest are the
        // old map's.
        for (int i = 0; i < properties.Capacity(); ++i) {
            const PropertyMap::Entry& e = properties.EntryAt(i);
            if (e.hash == 0 || gained.Find(e.key) != nullptr)
                continue;
            if (IsOwnCell(e.value))
                ownSlots[e.value - ownCells] = -1;
            else
                ObjectCellPool.FreeCell(e.value);
        }
        properties.Swap(gained);
        flags |= OBJECT_FLAG_DEFERRED;
        return false;
    }
    std::vector<int32_t>().swap(i_deferredorder);
    return true;
}

void CInstance::VisitPropertiesAsMade(void (*visit)(void* context, int32_t slot, const ScriptValue* cell),
                                      void* context)
{
    const PropertyMap* map = propertyMap();
    if (HasDeferred()) {
        // The map making would give, laid out by the same insertions into a table of its own.
        PropertyMap layout{PropertyMap::Unmade{}};
        InMakingOrder(properties, i_deferredorder, [&layout](int32_t slot, ScriptValue* held) {
            if (!layout.Made() && !layout.Make(PROPERTY_MAP_INITIAL_CAPACITY))
                MemoryManager::OnRefused();
            if (layout.Find(slot) == nullptr && !layout.InsertIntKey(slot, held))
                MemoryManager::OnRefused();
            return true;
        });
        for (int i = 0; i < layout.Capacity(); ++i)
            if (layout.EntryAt(i).hash != 0)
                visit(context, layout.EntryAt(i).key, layout.EntryAt(i).value);
        return;
    }
    for (int i = 0; map != nullptr && i < map->Capacity(); ++i)
        if (map->EntryAt(i).hash != 0)
            visit(context, map->EntryAt(i).key, map->EntryAt(i).value);
}

namespace {

// Each built-in's field slot on an object that is no instance (-1 for one whose value is the
// game's: it reads no instance), by registry index, for the name tables and the registry they
// were taken from.
struct FieldSlots {
    bool made = false;
    uint32_t names = 0;
    int32_t registered = 0;
    std::vector<int32_t> slots;
};
FieldSlots s_fieldSlots;

} // namespace

int32_t Instance_BuiltinFieldSlot(QNObjectBase* object, int32_t builtinIndex)
{
    FieldSlots& f = s_fieldSlots;
    if (!f.made || f.names != Variable_NameTablesGeneration() || f.registered != g_BuiltinVariableCount) {
        // The accessors' table names every accessor's name in its order; a field's slot is its
        // name's. Which built-ins read an instance is the registry's to say: the name list the
        // accessors follow leaves out some whose value is the game's (working_directory,
        // event_data...).
        Table(object);
        f.slots.assign(size_t(g_BuiltinVariableCount), -1);
        for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
            const char* name = g_BuiltinVariables[i].name;
            if (name != nullptr && Variable_BuiltInReadsInstance(i))
                f.slots[size_t(i)] = Variable_FindSlot(object, name);
        }
        f.made = true;
        f.names = Variable_NameTablesGeneration();
        f.registered = g_BuiltinVariableCount;
    }
    return builtinIndex >= 0 && builtinIndex < int32_t(f.slots.size()) ? f.slots[size_t(builtinIndex)] : -1;
}
