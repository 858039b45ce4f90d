// Instances on layers: placing them through instance elements, taking them off, following
// changes of their depth (dynamic layers) and of their activation (element order).
#include "core/system/console.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

namespace {

// Ties running instances to layers through instance elements, which the room's instanceMap finds
// by instance id. An instance on a layer carries i_onlayer and that layer's id in i_layerid, and
// its element points back at it; the methods here change both sides together. Placement goes from
// AddInstance, which picks or creates a layer, to AddInstanceToLayer, which binds the element.
// Removal runs through TakeOffLayer, which also destroys a dynamic layer left empty. A depth
// change is a removal followed by a new placement, while an activation change only moves the
// element within its layer.
CLayerInstanceElement* MappedElement(CRoom* room, int32_t instanceId)
{
    CLayerElement** found = room->instanceMap.Find(instanceId);
    return found ? static_cast<CLayerInstanceElement*>(*found) : nullptr;
}

// Moves an element to the first or last end of its layer.
void MoveToEnd(CLayerElement* e, bool last)
{
    // The element must already be linked to a layer. Only the order changes, so elementCount and
    // the structure stamp stay as they are. With A, B, C, moving B to the last end gives A, C, B.
    CLayer* layer = e->layer;
    if ((last ? layer->last : layer->first) == e)
        return;
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        layer->first = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else
        layer->last = e->prev;
    // An element not already at the wanted end has at least one neighbour, so layer->last and
    // layer->first are non-null here after the unlinking.
    if (last) {
        e->next = nullptr;
        e->prev = layer->last;
        layer->last->next = e;
        layer->last = e;
    } else {
        e->prev = nullptr;
        e->next = layer->first;
        layer->first->prev = e;
        layer->first = e;
    }
}

// Shared end of both removals. RemoveElement recycles e, so nothing may read e afterwards; the
// layer itself is still valid because no destroy event is asked for. The empty dynamic layer is
// dropped here, not by RemoveElement, which gets false for that.
void TakeOffLayer(CRoom* room, CLayer* layer, CLayerInstanceElement* e, CInstance* instance)
{
    if (instance != nullptr) {
        instance->i_onlayer = false;
        instance->i_layerid = -1;
    }
    e->instance = nullptr;   // already let go (or, by id, not touched)
    CLayerManager::RemoveElement(room, e->id, false, false);
    if (layer->dynamic && layer->elementCount == 0)
        CLayerManager::DestroyLayer(room, layer->id);
}

} // namespace

// Binds an element that is already linked to the running instance with its id. If no such instance
// exists, the element stays unbuilt and a later build can try again.
void CLayerManager::BuildInstanceElement(CRoom* room, CLayerInstanceElement* element)
{
    CInstance* instance = element->instanceId >= 0 ? Instance_Find(element->instanceId) : nullptr;
    if (instance == nullptr)
        return;
    if (instance->i_onlayer) {
        if (CLayer* held = GetLayerFromID(room, instance->i_layerid)) {
            for (CLayerElement* e = held->first; e != nullptr; e = e->next) {
                auto* other = static_cast<CLayerInstanceElement*>(e);
                if (e != element && e->type == kLayerElementInstance && other->instance == instance) {
                    // Cleared first so that UnbuildElement, called inside RemoveElement, leaves
                    // the instance's layer fields alone. The loop must stop after the removal
                    // because e has been recycled.
                    other->instance = nullptr;
                    RemoveElement(room, e->id, false, false);
                    break;
                }
            }
        }
    }
    element->instance = instance;
    instance->i_layerid = element->layer ? element->layer->id : -1;
    instance->i_onlayer = true;
    element->built = true;
}

// Does nothing for an instance already on a layer; it has to be removed first. An unbound element
// that already carries this instance id is reused instead of making a second one.
void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || instance->i_onlayer)
        return;
    CLayerInstanceElement* e = MappedElement(room, instance->i_id);
    const bool existed = e != nullptr;
    if (existed && e->instance != nullptr) {
        DebugConsole->Output("Attempting to add instance %d multiple times to a layer", instance->i_id);
        return;
    }
    if (!existed) {
        e = GetNewInstanceElement();
        if (e == nullptr)
            return;
        e->instanceId = instance->i_id;
    }
    // A reused element keeps its own layer, which wins over the one asked for. If the element sits
    // on layer 3 and the caller passes layer 5, the instance gets layer id 3 and the depth of
    // layer 3.
    CLayer* home = existed && e->layer != nullptr ? e->layer : layer;
    e->instance = instance;
    e->built = true;
    instance->i_layerid = home->id;
    instance->i_onlayer = true;
    instance->i_depth = float(home->depth);
    if (!existed) {
        LinkNewElement(room, home, e);
        // LinkNewElement puts the element first, but elements of deactivated instances belong at
        // the last end.
        if (instance->i_deactivated)
            MoveToEnd(e, true);
    } else if (instance->i_deactivated && e->layer != nullptr) {
        MoveToEnd(e, true);
    }
}

// A valid i_layerid decides the layer, whatever the depth. Otherwise only a dynamic layer of
// exactly the truncated depth will do: a non-dynamic layer at that depth is passed over and a new
// dynamic one is made.
void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    if (!g_GameHeader.version2 || room == nullptr || instance == nullptr || instance->i_onlayer)
        return;
    if (CLayer* named = GetLayerFromID(room, instance->i_layerid)) {
        AddInstanceToLayer(room, named, instance);
        return;
    }
    const int32_t depth = Room_Truncate(instance->i_depth);
    CLayer* target = nullptr;
    // Layers are sorted by rising depth, so the search can stop at the first deeper one.
    for (CLayer* layer = room->layerHead; layer != nullptr && layer->depth <= depth; layer = layer->next) {
        if (layer->dynamic && layer->depth == depth) {
            target = layer;
            break;
        }
    }
    if (target == nullptr)
        target = CreateDynamicLayer(room, depth);
    AddInstanceToLayer(room, target, instance);
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || !instance->i_onlayer)
        return;
    CLayerInstanceElement* e = MappedElement(room, instance->i_id);
    if (e == nullptr || e->layer == nullptr)
        return;
    if (e->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->i_id,
                             layer->id);
        return;
    }
    TakeOffLayer(room, layer, e, instance);
}

// Works from the id alone and touches no instance, so the layer fields of a live instance with
// this id would keep their values.
void CLayerManager::RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (room == nullptr || layer == nullptr)
        return;
    CLayerInstanceElement* e = MappedElement(room, instanceId);
    if (e == nullptr || e->layer == nullptr)
        return;
    if (e->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                             layer->id);
        return;
    }
    TakeOffLayer(room, layer, e, nullptr);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr)
        return;
    if (CLayer* layer = GetLayerFromID(room, instance->i_layerid)) {
        RemoveInstanceFromLayer(room, layer, instance);
        return;
    }
    // No layer has the recorded id, so there is no element to take off and only the instance's own
    // fields are cleared.
    instance->i_onlayer = false;
    instance->i_layerid = -1;
}

// Moves the instance once its truncated depth differs from its layer's. On a layer of depth 100,
// setting i_depth to 50 puts it on a dynamic layer of depth 50, made if needed.
void CLayerManager::UpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !instance->i_onlayer)
        return;
    CLayer* layer = GetLayerFromID(room, instance->i_layerid);
    if (layer == nullptr || layer->depth == Room_Truncate(instance->i_depth))
        return;
    RemoveInstanceFromLayer(room, layer, instance);
    // With no layer named, AddInstance has to choose by depth.
    instance->i_layerid = -1;
    AddInstance(room, instance);
}

void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* instance)
{
    if (!g_GameHeader.version2 || room == nullptr || instance == nullptr || !instance->i_onlayer)
        return;
    if (GetLayerFromID(room, instance->i_layerid) == nullptr)
        return;
    CLayerInstanceElement* e = MappedElement(room, instance->i_id);
    if (e == nullptr || e->layer == nullptr)
        return;
    // Deactivated goes to the last end, active to the first, so active elements stay ahead of the
    // deactivated ones, where the drawing walk described in layer_draw.h ends.
    MoveToEnd(e, instance->i_deactivated);
}

// Answers from the element, not from i_layerid, so it also works before the instance is bound;
// PlaceDefinedInstance relies on this.
int32_t CLayerManager::GetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    if (room == nullptr)
        return -1;
    CLayerInstanceElement* e = MappedElement(room, instanceId);
    return e != nullptr && e->layer != nullptr ? e->layer->id : -1;
}
