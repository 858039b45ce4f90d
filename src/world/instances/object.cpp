// One object definition: defaults, name, event tables and lookup along the parent chain,
// and the two instance lists.
#include "world/instances/object.h"

#include <cstring>

#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"
#include "world/instances/object_event.h"

CObjectDef::CObjectDef(int32_t objectIndex) : index(objectIndex)
{
    Clear();
}

CObjectDef::~CObjectDef()
{
    Clear();
    EventTable_Free(&resolved);
    MemoryManager::Free(shapePoints);
}

void CObjectDef::Clear()
{
    flags = kObjectDefaultFlags;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
    parent = nullptr;
    EventTable_Invalidate();
    MemoryManager::Free(name);
    name = nullptr;
    FreeEvents();
    InstanceWalks_Changed();
    directInstances.Clear();
    allInstances.Clear();
}

void CObjectDef::FreeEvents()
{
    for (ObjectEventTable& table : events) {
        for (int32_t s = 0; s < table.count; ++s)
            delete table.events[s];
        MemoryManager::Free(table.events);
        table.events = nullptr;
        table.count = 0;
    }
}

void CObjectDef::SetName(const char* text)
{
    MemoryManager::Free(name);
    name = (text != nullptr && text[0] != '\0') ? DuplicateString(text) : nullptr;
}

void CObjectDef::TakeName(char* text)
{
    MemoryManager::Free(name);
    name = text;
}

bool CObjectDef::CompileEvents()
{
    for (int32_t t = 0; t < kEventTypeCount; ++t) {
        for (int32_t s = 0; s < events[t].count; ++s) {
            CEvent* event = events[t].events[s];
            if (event == nullptr)
                continue;
            Current_Event_Type = t;
            Current_Event_Number = s;
            if (!CEvent::Compile(event))
                return false;
        }
    }
    return true;
}

// ---- events ----

CEvent* CObjectDef::OwnEvent(int32_t type, int32_t subtype) const
{
    if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= events[type].count)
        return nullptr;
    CEvent* event = events[type].events[subtype];
    return (event != nullptr && event->IsDefined()) ? event : nullptr;
}

CEvent* CObjectDef::GetEvent(int32_t type, int32_t subtype)
{
    if (subtype < 0 || type < 0 || type >= kEventTypeCount) {
        ReportScriptError("Invalid event argument", true);
        return nullptr;
    }
    return OwnEvent(type, subtype);
}

// The event of this object or the nearest ancestor that has it; badArgument is set when the
// arguments were refused.
CEvent* CObjectDef::ChainEvent(int32_t type, int32_t subtype, bool* badArgument)
{
    for (CObjectDef* object = this; object != nullptr; object = Object_Data(object->parentIndex)) {
        if (subtype < 0 || type < 0 || type >= kEventTypeCount) {
            ReportScriptError("Invalid event argument", true);
            *badArgument = true;
            return nullptr;
        }
        if (CEvent* event = object->OwnEvent(type, subtype))
            return event;
    }
    return nullptr;
}

CEvent* CObjectDef::GetInheritedEvent(int32_t type, int32_t subtype)
{
    bool bad = false;
    if (CEvent* event = ChainEvent(type, subtype, &bad))
        return event;
    if (bad || type != kEventCollision)
        return nullptr;
    // A handler for an ancestor of the other object answers for it too, nearest first.
    CObjectDef* other = Object_Data(subtype);
    if (other == nullptr)
        return nullptr;
    for (CObjectDef* ancestor = Object_Data(other->parentIndex); ancestor != nullptr;
         ancestor = Object_Data(ancestor->parentIndex)) {
        if (CEvent* event = ChainEvent(kEventCollision, ancestor->index, &bad))
            return event;
    }
    return nullptr;
}

bool CObjectDef::HasInheritedEvent(int32_t type, int32_t subtype)
{
    // The resolved table answers with one lookup (the draw walks ask for every instance); the
    // walk up the chain serves what it cannot answer.
    if (const ResolvedEvent* entry = ResolvedEntry(type, subtype))
        return entry->handler != nullptr;
    for (CObjectDef* object = this; object != nullptr; object = Object_Data(object->parentIndex))
        if (object->OwnEvent(type, subtype) != nullptr)
            return true;
    return false;
}

bool CObjectDef::IsDescendantOf(int32_t ancestorIndex)
{
    for (CObjectDef* object = Object_Data(parentIndex); object != nullptr;
         object = Object_Data(object->parentIndex))
        if (object->index == ancestorIndex)
            return true;
    return false;
}

CEvent* CObjectDef::GetOrAddEvent(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype == INT32_MAX)
        return nullptr;
    ObjectEventTable& table = events[type];
    if (subtype >= table.count) {
        void* block = MemoryManager::Realloc(table.events, sizeof(CEvent*) * size_t(subtype + 1), __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        table.events = static_cast<CEvent**>(block);
        for (int32_t s = table.count; s <= subtype; ++s)
            table.events[s] = new CEvent();
        table.count = subtype + 1;
    }
    if (table.events[subtype] == nullptr)
        table.events[subtype] = new CEvent();
    EventTable_Invalidate();
    return table.events[subtype];
}

// ---- instance lists ----

namespace {

// Every entry into the lists takes the next key. An instance enters all the lists of its
// object's chain at once and leaves them at once, and each list appends, so each list's order
// is the order of its instances' keys.
uint64_t s_lastListOrder = 0;

} // namespace

void CObjectDef::AddInstance(CInstance* instance)
{
    InstanceWalks_Changed();
    // An instance missing from a list would be missed by instance_number, instance_find and
    // with: a refused node takes back the nodes added so far and ends the run.
    if (!directInstances.Add(instance))
        MemoryManager::OnRefused();
    for (CObjectDef* object = this; object != nullptr; object = object->parent) {
        if (object->allInstances.Add(instance))
            continue;
        for (CObjectDef* listed = this; listed != object; listed = listed->parent)
            listed->allInstances.RemoveLast();
        directInstances.RemoveLast();
        MemoryManager::OnRefused();
    }
    ++instance->i_listed;
    instance->i_objectorder = ++s_lastListOrder;
}

bool CObjectDef::ListsHold(const CInstance* instance, int32_t objectIndex)
{
    if (instance->i_objectorder == 0)
        return false;
    const CObjectDef* holder = Instance_ListHolder(instance);
    for (int32_t steps = 0; holder != nullptr && steps <= g_ObjectCount; ++steps, holder = holder->parent)
        if (holder->index == objectIndex)
            return true;
    return false;
}

void CObjectDef::RemoveInstance(CInstance* instance)
{
    // Never entered, or taken out as often as entered: no list holds it (a carried copy, a
    // deactivated or parked instance), and the searches would each run to the list's end.
    if (instance->i_listed <= 0)
        return;
    InstanceWalks_Changed();
    if (directInstances.Remove(instance) && --instance->i_listed == 0)
        instance->i_objectorder = 0;
    for (CObjectDef* object = this; object != nullptr; object = object->parent)
        object->allInstances.Remove(instance);
}

void CObjectDef::ClearInstanceLists()
{
    InstanceWalks_Changed();
    directInstances.Clear();
    allInstances.Clear();
}

bool CObjectDef::SetParent(int32_t newParentIndex)
{
    CObjectDef* newParent = Object_Data(newParentIndex);
    if (newParent == this || (newParent != nullptr && newParent->IsDescendantOf(index)))
        return false;
    // The instances listed here are listed along the old chain too: take them out along it
    // and enter them again along the new one, so that no old ancestor keeps them.
    const int32_t count = allInstances.Count();
    CInstance** moved = count > 0 ? static_cast<CInstance**>(MEMORY_ALLOC(sizeof(CInstance*) * size_t(count))) : nullptr;
    if (count > 0 && moved == nullptr)
        return false;
    int32_t n = 0;
    for (auto* node = allInstances.First(); node != nullptr; node = node->next)
        moved[n++] = node->item;
    for (int32_t i = 0; i < n; ++i)
        if (CObjectDef* holder = Instance_ListHolder(moved[i]))
            holder->RemoveInstance(moved[i]);
    parentIndex = newParentIndex;
    parent = newParent;
    EventTable_Invalidate();
    for (int32_t i = 0; i < n; ++i)
        if (CObjectDef* holder = Instance_ListHolder(moved[i]))
            holder->AddInstance(moved[i]);
    MemoryManager::Free(moved);
    return true;
}
