// The property-name iterator behind for-in loops: an object's named properties in map order,
// then the elements of an Array or Arguments store, then the prototype chain through a child
// iterator that skips names a nearer object shadows. The named properties are those the map held
// when the iterator was made, each listed once: the loop body may add properties, which rehashes
// the map, and a name deleted before its turn is passed over.
#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"
#include "objects/js_runtime.h"
#include "script/variable_names.h"

struct CPropertyIterator {
    QNObjectBase* object;
    int32_t state;          // 0 the property map, 1 the element store, 2 finished
    int32_t position;
    int32_t mask;
    int32_t* slots;         // the map's slot numbers in map order when the walk began
    int32_t slotCount;
    bool followPrototypes;
    bool includeInternal;
    bool childDone;         // the prototype chain has been walked to its end
    QNObjectBase* start;
    CPropertyIterator* child;
};

namespace {

enum { kWalkMap = 0, kWalkElements = 1, kFinished = 2 };

// One step over the object's own properties: a name (null when the step has none) and the
// cell it names (null when none).
const ScriptValue* Step(CPropertyIterator* it, const char** name, char* digits, size_t digitsSize)
{
    *name = nullptr;
    QNObjectBase* o = it->object;
    if (it->state == kWalkMap) {
        // Each slot's cell is looked up afresh: the loop body may add or delete properties.
        while (it->position < it->slotCount) {
            const int32_t slot = it->slots[it->position++];
            const ScriptValue* cell = o->FindSlotCell(slot);
            if (cell == nullptr)
                continue;
            const bool globalNames = o == g_VariableNames.globalObject && !g_VariableNames.objectGlobals;
            const int32_t scope = globalNames ? VARIABLE_KIND_GLOBAL : VARIABLE_KIND_INSTANCE;
            *name = Variable_GetName(nullptr, scope, slot + VARIABLE_ID_USER_BASE);
            return cell;
        }
        it->state = o->slotCount >= 2 ? kWalkElements : kFinished;
        it->position = 0;
        return nullptr;
    }
    QNObjectBase* store = JS_ElementStore(o);
    if (!store || uint32_t(it->position) >= store->slotCount) {
        it->state = kFinished;
        return nullptr;
    }
    std::snprintf(digits, digitsSize, "%d", it->position);
    *name = digits;
    const ScriptValue* cell = &store->slots[it->position++];
    if (uint32_t(it->position) >= store->slotCount)
        it->state = kFinished;
    return cell;
}

bool Visible(CPropertyIterator* it, const char* name, const ScriptValue* cell)
{
    if (!name || !cell || ValueKind(*cell) == VALUE_UNSET)
        return false;
    if (!it->includeInternal && std::strlen(name) > 2 && name[0] == '[' && name[1] == '[')
        return false;
    if (it->mask != 0 && !(int32_t(cell->flags) & it->mask))
        return false;
    if (!it->start)
        return true;
    // Shadowed when an object nearer the starting object has the name, whatever it holds there
    // (an own property equal to the inherited one is still listed once).
    ScriptValue found;
    const QNObjectBase* owner = JS_FindProperty(it->start, &found, name);
    for (const QNObjectBase* o = it->start; o && o != it->object; o = o->prototype)
        if (o == owner)
            return false;
    return true;
}

} // namespace

CPropertyIterator* JS_NewPropertyIterator(QNObjectBase* object, int32_t mask, bool followPrototypes,
                                          bool includeInternal, QNObjectBase* start)
{
    auto* it = new CPropertyIterator{object, kWalkMap, 0, mask, nullptr, 0, followPrototypes, includeInternal, false,
                                     start, nullptr};
    if (object != nullptr && object->slotCount != 0)
        object->MakeDeferred();
    const PropertyMap* map = object != nullptr && object->slotCount != 0 ? object->propertyMap() : nullptr;
    if (map == nullptr) {
        it->state = kFinished;
        return it;
    }
    it->slots = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * size_t(map->Capacity() > 0 ? map->Capacity() : 1)));
    // Without room for the list the walk would skip the object's own names and give a wrong
    // answer, so the run ends with the report.
    if (it->slots == nullptr) {
        delete it;
        MemoryManager::OnRefused();
    }
    for (int32_t i = 0; i < map->Capacity(); ++i)
        if (map->EntryAt(i).hash != 0 && map->EntryAt(i).value)
            it->slots[it->slotCount++] = map->EntryAt(i).key;
    return it;
}

bool JS_PropertyIteratorNext(CPropertyIterator* it, ScriptValue* result)
{
    if (!it)
        return false;
    char digits[64];
    while (it->state != kFinished) {
        const char* name;
        const ScriptValue* cell = Step(it, &name, digits, sizeof digits);
        if (Visible(it, name, cell)) {
            SetValueString(result, name);
            return true;
        }
    }
    if (!it->followPrototypes || it->childDone)
        return false;
    if (!it->child) {
        QNObjectBase* prototype = it->object ? it->object->prototype : nullptr;
        if (!prototype) {
            it->childDone = true;
            return false;
        }
        it->child = JS_NewPropertyIterator(prototype, it->mask, true, false, it->start ? it->start : it->object);
    }
    if (JS_PropertyIteratorNext(it->child, result))
        return true;
    JS_FreePropertyIterator(it->child);
    it->child = nullptr;
    it->childDone = true;
    return false;
}

void JS_FreePropertyIterator(CPropertyIterator* it)
{
    while (it) {
        CPropertyIterator* child = it->child;
        MemoryManager::Free(it->slots);
        delete it;
        it = child;
    }
}
