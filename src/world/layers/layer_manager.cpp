// Layer manager: lookups, the depth order of layers, and adding, removing and moving elements.
#include "world/layers/layer_manager.h"

#include <strings.h>

#include "core/memory/memory.h"
#include "script/value.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/layers/layer_pools.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"
#include "world/run/run_commands.h"

// Maintains each room's layers as a doubly linked list sorted by rising depth, each layer with its
// own linked list of elements, plus maps that find layers, elements and instance elements by id.
// New objects come from pools, get an id, are linked and then indexed; removal takes them out of
// the maps and lists, resets them and gives them back to their pool. Building binds instance
// elements to running instances at room start, and RoomEnd undoes it while the elements stay in
// place. Unlinking raises structureStamp, which tells a walk that ran game code to check its saved
// next pointer.
LayerGlobals g_Layers = {0, 0, 0, false, -1, false, 0, kTileDefaultMask, 0};

namespace {

CInstance* s_layerScriptInstance = nullptr;

void DropLayerScriptInstance()
{
    Instance_Delete(s_layerScriptInstance);
    s_layerScriptInstance = nullptr;
}

// element->layer keeps its old value, so the caller must relink or recycle the element. The stamp
// goes up because a walk may hold a pointer to this element.
void UnlinkFromLayer(CLayerElement* element)
{
    CLayer* layer = element->layer;
    if (layer == nullptr)
        return;
    if (element->prev != nullptr)
        element->prev->next = element->next;
    else
        layer->first = element->next;
    if (element->next != nullptr)
        element->next->prev = element->prev;
    else
        layer->last = element->prev;
    element->next = element->prev = nullptr;
    --layer->elementCount;
    ++g_Layers.structureStamp;
}

// New and moved elements enter at the first end. The stamp is not raised, since adding an element
// leaves saved pointers valid.
void LinkFirst(CLayer* layer, CLayerElement* element)
{
    element->prev = nullptr;
    element->next = layer->first;
    if (layer->first != nullptr)
        layer->first->prev = element;
    else
        layer->last = element;
    layer->first = element;
    element->layer = layer;
    ++layer->elementCount;
}

// A null before appends at the tail. The caller picks the position and answers for the depth
// order.
void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    layer->next = before;
    // Must be read before before->prev is overwritten below.
    layer->prev = before ? before->prev : room->layerTail;
    if (layer->prev != nullptr)
        layer->prev->next = layer;
    else
        room->layerHead = layer;
    if (before != nullptr)
        before->prev = layer;
    else
        room->layerTail = layer;
}

// Only the list changes; layerMap and layerCount are left to RecycleLayer, because SetLayerDepth
// unlinks a layer just to link it elsewhere.
void UnlinkLayer(CRoom* room, CLayer* layer)
{
    if (layer->prev != nullptr)
        layer->prev->next = layer->next;
    else
        room->layerHead = layer->next;
    if (layer->next != nullptr)
        layer->next->prev = layer->prev;
    else
        room->layerTail = layer->prev;
    layer->next = layer->prev = nullptr;
    ++g_Layers.structureStamp;
}

CLayer* NewLayerWithId(int32_t depth)
{
    CLayer* layer = CLayerManager::GetNewLayer();
    if (layer == nullptr)
        return nullptr;
    // The new id lies above both ids handed out earlier and ids from the game file. With a counter
    // of 3 and a highest file id of 10, the layer gets 11 and the next one 12.
    const int32_t base = g_Layers.layerIdCounter > g_Layers.highestFileLayerId ? g_Layers.layerIdCounter
                                                                                 : g_Layers.highestFileLayerId;
    layer->id = base + 1;
    g_Layers.layerIdCounter = layer->id;
    layer->depth = depth;
    return layer;
}

// Frees what an element owns and returns it to its pool.
void RecycleElement(CLayerElement* element)
{
    // A name without ownsName belongs to someone else and must not be freed.
    if (element->ownsName)
        MemoryManager::Free(const_cast<char*>(element->name));
    switch (element->type) {
    case kLayerElementBackground:
        MemoryManager::Free(static_cast<CLayerBackgroundElement*>(element)->record);
        break;
    case kLayerElementTilemap: {
        uint32_t* data = static_cast<CLayerTilemapElement*>(element)->data;
        // Tile data for which IsWadPointer answers true is not the element's own allocation, so it
        // must never reach Free.
        if (data != nullptr && !IsWadPointer(data))
            MemoryManager::Free(data);
        break;
    }
    default:
        break;
    }
    // The type selects the pool, so it is saved before the reset and used after it.
    const int32_t type = element->type;
    ResetElement(element, type);
    LayerPools_Give(type, element);
}

} // namespace

// ---- pools and global state ----

void CLayerManager::Init()
{
    // Runs each time a layer or element is taken, so the pools are made on first use. Each run
    // also resets the global tile mask and drops the layer-script instance, so a pointer to that
    // instance must not be kept across the making of a layer or element.
    if (!g_Layers.poolsMade) {
        LayerPools_MakeFirstBatches();
        g_Layers.poolsMade = true;
    }
    g_Layers.globalTileMask = kTileDefaultMask;
    DropLayerScriptInstance();
}

CLayer* CLayerManager::GetNewLayer()
{
    Init();
    // Pool 0 holds layers; elements use their type number as the pool index.
    auto* layer = static_cast<CLayer*>(LayerPools_Take(0));
    if (layer != nullptr) {
        ResetLayer(layer);
        layer->madeStamp = EventPassCounter;
    }
    return layer;
}

namespace {
// T must be the struct that belongs to type, because the pool's memory is cast without a check.
// Returns null when the pool yields nothing.
template <typename T>
T* NewElement(int32_t type)
{
    CLayerManager::Init();
    auto* element = static_cast<T*>(LayerPools_Take(type));
    if (element != nullptr)
        ResetElement(element, type);
    return element;
}
} // namespace

CLayerBackgroundElement* CLayerManager::GetNewBackgroundElement()
{
    return NewElement<CLayerBackgroundElement>(kLayerElementBackground);
}
CLayerInstanceElement* CLayerManager::GetNewInstanceElement()
{
    return NewElement<CLayerInstanceElement>(kLayerElementInstance);
}
CLayerSpriteElement* CLayerManager::GetNewSpriteElement()
{
    return NewElement<CLayerSpriteElement>(kLayerElementSprite);
}
CLayerTilemapElement* CLayerManager::GetNewTilemapElement()
{
    return NewElement<CLayerTilemapElement>(kLayerElementTilemap);
}
CLayerParticleElement* CLayerManager::GetNewParticleSystemElement()
{
    return NewElement<CLayerParticleElement>(kLayerElementParticleSystem);
}
CLayerTileElement* CLayerManager::GetNewTileElement() { return NewElement<CLayerTileElement>(kLayerElementTile); }

// Null until EnsureLayerScriptInstance has run, and again after Init or RoomEnd. While it exists,
// the root marker registered in Layers_Install marks it for the garbage collector.
CInstance* CLayerManager::LayerScriptInstance() { return s_layerScriptInstance; }

void CLayerManager::EnsureLayerScriptInstance()
{
    if (s_layerScriptInstance == nullptr)
        s_layerScriptInstance = new CInstance(0, 0, 0, -1, false);
}

// ---- lookups ----

bool Layer_NameEquals(const char* a, const char* b)
{
    // A null name matches nothing, not even another null; case is ignored.
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id)
{
    if (room == nullptr)
        return nullptr;
    CLayer** found = room->layerMap.Find(id);
    return found ? *found : nullptr;
}

CLayerElement* CLayerManager::GetElementFromID(CRoom* room, int32_t id)
{
    if (room == nullptr)
        return nullptr;
    // Remembers the last element found, which helps repeated lookups of one id. RemoveElement must
    // clear it before the element is recycled, or a stale pointer would be returned.
    if (room->elementCache != nullptr && room->elementCache->id == id)
        return room->elementCache;
    CLayerElement** found = room->elementMap.Find(id);
    if (found == nullptr)
        return nullptr;
    room->elementCache = *found;
    return *found;
}

// When several layers share a name, the one with the lowest depth is found, since the walk starts
// at the head.
CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr)
        return nullptr;
    for (CLayer* layer = room->layerHead; layer != nullptr; layer = layer->next)
        if (Layer_NameEquals(layer->name, name))
            return layer;
    return nullptr;
}

CRoom* CLayerManager::GetTargetRoom()
{
    // -1 means no target is set. A target without room data also falls back to the current room.
    if (g_Layers.targetRoom != -1) {
        if (CRoom* stored = Room_Data(g_Layers.targetRoom))
            return stored;
    }
    return g_CurrentRoom;
}

// Checks a next pointer saved before game code ran; nextId and stamp must have been saved at the
// same time. With an unchanged stamp nothing was unlinked and next still holds. Otherwise next is
// not dereferenced until the map confirms it: if the code removed it, its old id is gone even when
// the pool reused the memory, and the walk ends. An element moved to another layer ends it too.
CLayerElement* Layer_NextAfterCode(CRoom* room, CLayer* layer, CLayerElement* next, int32_t nextId, uint32_t stamp)
{
    if (stamp == g_Layers.structureStamp || next == nullptr)
        return next;
    CLayerElement** found = room->elementMap.Find(nextId);
    return found != nullptr && *found == next && next->layer == layer ? next : nullptr;
}

// A layer that only changed depth also raises the stamp but is still in the map, so the walk goes
// on from its new place.
CLayer* Layer_NextLayerAfterCode(CRoom* room, CLayer* next, int32_t nextId, uint32_t stamp)
{
    if (stamp == g_Layers.structureStamp || next == nullptr)
        return next;
    CLayer** found = room->layerMap.Find(nextId);
    return found != nullptr && *found == next ? next : nullptr;
}

// ---- layers ----

void CLayerManager::InsertLayer(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr)
        return;
    // Goes behind layers of equal depth. With depths 0, 100, 100 and 200, a new layer of depth 100
    // lands just before the 200.
    CLayer* before = room->layerHead;
    while (before != nullptr && before->depth <= layer->depth)
        before = before->next;
    LinkLayerBefore(room, layer, before);
    // A layer left out of the map could not be found by its id.
    if (!room->layerMap.Insert(layer->id, layer))
        MemoryManager::OnRefused();
    ++room->layerCount;
}

CLayer* CLayerManager::CreateLayer(CRoom* room, int32_t depth, const char* name)
{
    CLayer* layer = NewLayerWithId(depth);
    if (layer == nullptr)
        return nullptr;
    if (name != nullptr) {
        // The layer keeps its own copy, which RecycleLayer frees because of ownsName.
        layer->name = DuplicateString(name);
        layer->ownsName = true;
    }
    InsertLayer(room, layer);
    return layer;
}

// A dynamic layer has no name and lives only as long as it is needed: TakeOffLayer, or
// RemoveElement with dropEmptyDynamic, destroys it once its last element is gone.
CLayer* CLayerManager::CreateDynamicLayer(CRoom* room, int32_t depth)
{
    CLayer* layer = NewLayerWithId(depth);
    if (layer == nullptr)
        return nullptr;
    layer->dynamic = true;
    InsertLayer(room, layer);
    return layer;
}

namespace {

// The layer must be empty by now, as its elements are not looked at. Id and name are used before
// ResetLayer clears the layer.
void RecycleLayer(CRoom* room, CLayer* layer)
{
    UnlinkLayer(room, layer);
    room->layerMap.Remove(layer->id);
    --room->layerCount;
    if (layer->ownsName)
        MemoryManager::Free(const_cast<char*>(layer->name));
    ResetLayer(layer);
    LayerPools_Give(0, layer);
}

} // namespace

void CLayerManager::DestroyLayer(CRoom* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    if (layer == nullptr || layer->beingDestroyed)
        return;
    // Removing the elements can lead back here for the same layer, for example when it is dynamic
    // and becomes empty. The flag makes that inner call return, so the layer is recycled once.
    layer->beingDestroyed = true;
    // Destroy events may add or remove elements anywhere: the elements present now are
    // removed by id, then whatever the events put on this layer is taken off quietly.
    const int32_t count = layer->elementCount;
    // At least one entry is allocated, so an empty layer does not ask for zero bytes.
    auto* ids = static_cast<int32_t*>(MEMORY_ALLOC_OR_END(sizeof(int32_t) * size_t(count > 0 ? count : 1)));
    int32_t n = 0;
    for (CLayerElement* e = layer->first; e != nullptr && n < count; e = e->next)
        ids[n++] = e->id;
    for (int32_t i = 0; i < n; ++i) {
        // Looked up afresh each time, since an earlier destroy event may have removed this element
        // or moved it to another layer.
        CLayerElement* e = GetElementFromID(room, ids[i]);
        if (e != nullptr && e->layer == layer)
            RemoveElement(room, ids[i], false, true);
    }
    MemoryManager::Free(ids);
    while (layer->first != nullptr)
        RemoveElement(room, layer->first->id, false, false);
    RecycleLayer(room, layer);
}

void CLayerManager::SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth)
{
    if (room == nullptr || layer == nullptr || layer->depth == depth)
        return;
    // The layer keeps its id, map entry and elements. A lowered layer goes before others of its
    // new depth, a raised one behind them: with 0, 100, 200 and 300, changing 300 to 100 places it
    // between 0 and the old 100.
    const bool lower = depth < layer->depth;
    layer->depth = depth;
    if (lower) {
        // The new neighbour is searched for before unlinking, because UnlinkLayer clears the
        // layer's own links.
        CLayer* after = layer->prev;
        while (after != nullptr && after->depth >= depth)
            after = after->prev;
        UnlinkLayer(room, layer);
        // after->next is read once the layer is out of the list, so it cannot be the layer itself.
        LinkLayerBefore(room, layer, after ? after->next : room->layerHead);
    } else {
        CLayer* before = layer->next;
        while (before != nullptr && before->depth <= depth)
            before = before->next;
        UnlinkLayer(room, layer);
        LinkLayerBefore(room, layer, before);
    }
}

// ---- elements ----

int32_t CLayerManager::LinkNewElement(CRoom* room, CLayer* layer, CLayerElement* element)
{
    // Ids only count up, so an old id cannot come to mean a newer element until Layers_Install
    // resets the counter. Nothing is built here; AddInstanceToLayer calls this with an element it
    // has already bound.
    element->id = g_Layers.nextElementId++;
    LinkFirst(layer, element);
    IndexElement(room, element);
    return element->id;
}

void CLayerManager::IndexElement(CRoom* room, CLayerElement* element)
{
    bool indexed = room->elementMap.Insert(element->id, element);
    // The insert stands before the && so that the instance is mapped even when the first insert
    // failed.
    if (element->type == kLayerElementInstance)
        indexed = room->instanceMap.Insert(static_cast<CLayerInstanceElement*>(element)->instanceId, element) &&
                  indexed;
    // An element missing from elementMap could not be removed by id, and the loops that empty a
    // layer by removing its first element would never end.
    if (!indexed)
        MemoryManager::OnRefused();
}

// Returns the new element's id, or -1 on a null argument, in which case the element is neither
// linked nor recycled.
int32_t CLayerManager::AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return -1;
    const int32_t id = LinkNewElement(room, layer, element);
    if (build && !element->built)
        BuildElement(room, element);
    return id;
}

int32_t CLayerManager::AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build,
                                         bool dynamic)
{
    if (room == nullptr || element == nullptr)
        return -1;
    CLayer* found = nullptr;
    for (CLayer* layer = room->layerHead; layer != nullptr && layer->depth <= depth; layer = layer->next) {
        // With dynamic set, only a dynamic layer matches and a missing one is created. Without it,
        // whichever layer of that depth comes first is taken, and if there is none the result is
        // -1 and the element remains unlinked.
        if (layer->depth == depth && (!dynamic || layer->dynamic)) {
            found = layer;
            break;
        }
    }
    if (found == nullptr) {
        if (!dynamic)
            return -1;
        found = CreateDynamicLayer(room, depth);
    }
    return AddElement(room, found, element, build);
}

void CLayerManager::BuildElement(CRoom* room, CLayerElement* element)
{
    // An instance element counts as built only if its instance was found, so BuildInstanceElement
    // sets the flag itself.
    if (element->type == kLayerElementInstance)
        BuildInstanceElement(room, static_cast<CLayerInstanceElement*>(element));
    else
        element->built = true;
}

void CLayerManager::UnbuildElement(CLayerElement* element)
{
    if (element->type == kLayerElementInstance) {
        // Only the live instance this element holds lets go of its layer: an unbuilt element
        // of a stored room shares its id with an instance of the running room.
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (e->instance != nullptr && e->instanceId >= 0 && Instance_Find(e->instanceId) == e->instance) {
            e->instance->i_onlayer = false;
            e->instance->i_layerid = -1;
        }
        e->instance = nullptr;
    }
    // Lets BuildElements bind the element again at the next room start.
    element->built = false;
}

// dropEmptyDynamic also destroys a dynamic layer that this removal empties; destroyInstance also
// destroys the instance behind an instance element. The element is recycled here, so pointers to
// it are dead on return.
void CLayerManager::RemoveElement(CRoom* room, int32_t elementId, bool dropEmptyDynamic, bool destroyInstance)
{
    CLayerElement* element = GetElementFromID(room, elementId);
    if (element == nullptr)
        return;
    room->elementMap.Remove(elementId);
    if (room->elementCache == element)
        room->elementCache = nullptr;
    UnbuildElement(element);
    // Saved now, because recycling resets the element while the layer is still needed below.
    CLayer* layer = element->layer;
    int32_t destroyId = -1;
    if (element->type == kLayerElementInstance) {
        const int32_t instanceId = static_cast<CLayerInstanceElement*>(element)->instanceId;
        CLayerElement** mapped = room->instanceMap.Find(instanceId);
        // Another element may have taken over this instance id in the map; its entry has to stay.
        if (mapped != nullptr && *mapped == element)
            room->instanceMap.Remove(instanceId);
        if (destroyInstance && instanceId != -14)
            destroyId = instanceId;
    }
    UnlinkFromLayer(element);
    RecycleElement(element);
    // The destroy event runs once the element is gone, so that it sees a consistent layer.
    if (destroyId != -1)
        Command_Destroy(Instance_Find(destroyId));
    // The destroy event may already have destroyed this layer, so the map must still hold this
    // very layer under its id.
    if (dropEmptyDynamic && layer != nullptr && layer->dynamic && layer->elementCount == 0 &&
        GetLayerFromID(room, layer->id) == layer)
        DestroyLayer(room, layer->id);
}

// The element keeps its id and map entries; only its links, its layer and the layer fields of a
// bound instance change.
void CLayerManager::MoveElement(CRoom* room, CLayerElement* element, CLayer* target)
{
    if (room == nullptr || element == nullptr || target == nullptr || element->layer == target)
        return;
    UnlinkFromLayer(element);
    if (element->type == kLayerElementInstance) {
        if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance) {
            instance->i_layerid = target->id;
            instance->i_onlayer = true;
        }
    }
    LinkFirst(target, element);
    // LinkFirst put the element at the first end, so a deactivated instance's element is sent back
    // to the last end. This needs i_layerid and i_onlayer as set above.
    if (element->type == kLayerElementInstance) {
        if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance)
            UpdateInstanceActivation(room, instance);
    }
}

// ---- room life ----

void CLayerManager::CleanUpRoomLayers(CRoom* room)
{
    if (room == nullptr)
        return;
    // Takes the head anew each time, as every round recycles it. The elements go without
    // destroying their instances, so no destroy event runs during the clean-up.
    while (CLayer* layer = room->layerHead) {
        while (layer->first != nullptr)
            RemoveElement(room, layer->first->id, false, false);
        RecycleLayer(room, layer);
    }
    room->layerCount = 0;
    room->elementCache = nullptr;
    // The maps are reset last because RemoveElement finds elements through them.
    room->layerMap.Reset();
    room->elementMap.Reset();
    room->instanceMap.Reset();
}

// Elements stay linked and indexed, only unbound from their instances. Layers_Install passes null
// just to drop the layer-script instance.
void CLayerManager::RoomEnd(CRoom* room)
{
    if (room != nullptr) {
        for (CLayer* layer = room->layerHead; layer != nullptr; layer = layer->next)
            for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
                UnbuildElement(e);
    }
    DropLayerScriptInstance();
}

void CLayerManager::BuildElements(CRoom* room)
{
    if (room == nullptr || !g_GameHeader.version2)
        return;
    for (CLayer* layer = room->layerHead; layer != nullptr; layer = layer->next)
        for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
            if (!e->built)
                BuildElement(room, e);
    // Instances bound by the loop above are already on a layer and return at once from
    // AddInstance; the others are given one here.
    for (CInstance* i = room->activeHead; i != nullptr; i = i->i_next)
        AddInstance(room, i);
    for (CInstance* i = room->deactivatedHead; i != nullptr; i = i->i_next)
        AddInstance(room, i);
    // The elements of deactivated instances gather at the last end of each layer.
    for (CLayer* layer = room->layerHead; layer != nullptr; layer = layer->next) {
        CLayerElement* e = layer->last;
        // The count taken at the start limits the walk to the elements present then.
        int32_t left = layer->elementCount;
        while (e != nullptr && left-- > 0) {
            // Saved before relinking, since e->prev is about to change. With A, B, C, D where B
            // and D are deactivated, D stays, B moves behind it and the walk goes on at A, giving
            // A, C, D, B.
            CLayerElement* prev = e->prev;
            if (e->type == kLayerElementInstance) {
                CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
                if (instance != nullptr && instance->i_deactivated && e != layer->last) {
                    UnlinkFromLayer(e);
                    e->prev = layer->last;
                    e->next = nullptr;
                    layer->last->next = e;
                    layer->last = e;
                    // Makes up for the decrement in UnlinkFromLayer, as the element never really
                    // left the layer.
                    ++layer->elementCount;
                }
            }
            e = prev;
        }
    }
}

// The cleanUpRoomLayers hook set in Layers_Install calls this member.
void CRoom::FreeLayers() { CLayerManager::CleanUpRoomLayers(this); }
