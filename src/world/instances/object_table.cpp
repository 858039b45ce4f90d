// The table of object definitions: lookup, parent links, preparation, run-time additions
// and deletions, and shut-down.
#include "world/instances/object.h"

#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"
#include "core/system/console.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"
#include "world/instances/object_event.h"

Hash<CObjectDef>* g_ObjectHash = nullptr;
int32_t g_ObjectCount = 0;
bool g_ObjectSpriteMarker = false;

namespace {

constexpr int kObjectBuckets = 512;
// Parent indices beyond this never name an object.
constexpr int32_t kMaxParentIndex = 99999;

// Calls visit for every object in table order (bucket by bucket, each in insertion order)
// until it answers false.
template <typename Visit>
void ForEachObject(Visit visit)
{
    if (g_ObjectHash == nullptr)
        return;
    for (int b = 0; b < g_ObjectHash->BucketCount(); ++b)
        for (auto* node = g_ObjectHash->First(b); node != nullptr; node = node->next)
            if (node->value != nullptr && !visit(node->value))
                return;
}

// Instances that still point at objects about to be freed are unbound from them.
void UnbindInstancesFromObjects()
{
    if (g_InstanceIdMap == nullptr)
        return;
    for (int b = 0; b < g_InstanceIdMap->BucketCount(); ++b) {
        for (auto* node = g_InstanceIdMap->First(b); node != nullptr; node = node->next) {
            CInstance* instance = node->value;
            instance->i_object = nullptr;
            instance->i_pendingobject = nullptr;
        }
    }
}

} // namespace

void Object_Init()
{
    delete g_ObjectHash;
    g_ObjectHash = new Hash<CObjectDef>(kObjectBuckets);
    g_ObjectCount = 0;
    g_ObjectSpriteMarker = false;
    EventTable_Invalidate();
    InstanceIterator_InstallLinks();
}

CObjectDef* Object_Data(int32_t index)
{
    return g_ObjectHash != nullptr ? g_ObjectHash->Find(index) : nullptr;
}

bool Object_Exists(int32_t index)
{
    return Object_Data(index) != nullptr;
}

const char* Object_Name(int32_t index)
{
    CObjectDef* object = Object_Data(index);
    return object != nullptr ? object->name : "<undefined>";
}

int32_t Object_Find(const char* name)
{
    int32_t found = -1;
    if (name == nullptr)
        return found;
    ForEachObject([&](CObjectDef* object) {
        if (object->name != nullptr && std::strcmp(object->name, name) == 0) {
            found = object->index;
            return false;
        }
        return true;
    });
    return found;
}

void Object_LinkParents()
{
    ForEachObject([](CObjectDef* object) {
        if (object->parentIndex >= 0 && object->parentIndex <= kMaxParentIndex)
            if (CObjectDef* parent = Object_Data(object->parentIndex))
                object->parent = parent;
        return true;
    });
    EventTable_Invalidate();
}

bool Object_Prepare()
{
    LoaderConsole->Output("Preparing %d objects:\n", g_ObjectCount);
    bool ok = true;
    ForEachObject([&](CObjectDef* object) {
        LoaderConsole->Output("\tObjects %d: %s\n", object->index, object->name ? object->name : "(null)");
        Current_Event_Object = object->index;
        ok = object->CompileEvents();
        return ok;
    });
    if (!ok)
        return false;
    Object_LinkParents();
    return true;
}

int32_t Object_Add()
{
    if (g_ObjectHash == nullptr)
        Object_Init();
    const int32_t index = g_ObjectCount;
    auto* object = new CObjectDef(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    object->SetName(name);
    // An object left out of the table could not be found by its index.
    if (!g_ObjectHash->Insert(index, object)) {
        delete object;
        MemoryManager::OnRefused();
    }
    ++g_ObjectCount;
    EventTable_Invalidate();
    return index;
}

bool Object_Delete(int32_t index)
{
    CObjectDef* object = Object_Data(index);
    if (object == nullptr)
        return false;
    // An object that instances still use (bound, listed or waiting for a change) stays.
    if (object->instanceRefs > 0 || object->allInstances.Count() > 0)
        return false;
    // Children keep their parent index, which now names nothing: they have no parent.
    ForEachObject([object](CObjectDef* child) {
        if (child->parent == object)
            child->parent = nullptr;
        return true;
    });
    g_ObjectHash->Delete(index);
    EventTable_Invalidate();
    return true;
}

void Object_ClearInstanceLists()
{
    ForEachObject([](CObjectDef* object) {
        object->ClearInstanceLists();
        return true;
    });
}

void Object_Free()
{
    UnbindInstancesFromObjects();
    delete g_ObjectHash;
    g_ObjectHash = nullptr;
    g_ObjectCount = 0;
    g_ObjectSpriteMarker = false;
    EventTable_Invalidate();
}

void Object_Finalise() {}
