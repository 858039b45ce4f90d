// Wires the layer manager into the rooms, the frame loop, the instances and the built-in
// variables `layer` and `depth`; resets the layer system's run state.
#include "vm/links/builtin_globals_link.h"
#include "vm/run/gc.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/layers/layer_manager.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"

namespace {

void (*s_nextRoomStarted)(CRoom* room) = nullptr;

void PlaceDefinedInstance(CRoom* room, CInstance* instance)
{
    CLayer* layer = CLayerManager::GetLayerFromID(room, CLayerManager::GetInstanceLayerId(room, instance->i_id));
    CLayerManager::AddInstanceToLayer(room, layer, instance);
}

float LayerDepth(const CLayer* layer) { return float(layer->depth); }

void UpdateLayers(CRoom* room)
{
    if (g_GameHeader.version2)
        CLayerManager::UpdateLayers(room);
}

// Room start: the elements are bound and the instances placed before whatever else the
// loop's room-start entry did (cameras, window size, particle systems).
void RoomStarted(CRoom* room)
{
    CLayerManager::BuildElements(room);
    if (s_nextRoomStarted != nullptr)
        s_nextRoomStarted(room);
}

void ActivationChanged(CInstance* instance) { CLayerManager::UpdateInstanceActivation(g_CurrentRoom, instance); }

int32_t InstanceLayer(CInstance* instance)
{
    if (!instance->i_onlayer)
        return -1;
    CLayer* layer = CLayerManager::GetLayerFromID(g_CurrentRoom, instance->i_layerid);
    return layer != nullptr && !layer->dynamic ? layer->id : -1;
}

void SetInstanceLayer(CInstance* instance, int32_t layerId)
{
    CLayerManager::RemoveInstance(g_CurrentRoom, instance);
    instance->i_layerid = layerId;
    if (CLayer* layer = CLayerManager::GetLayerFromID(g_CurrentRoom, layerId))
        CLayerManager::AddInstanceToLayer(g_CurrentRoom, layer, instance);
}

void UpdateInstanceDepth(CInstance* instance) { CLayerManager::UpdateInstanceDepth(g_CurrentRoom, instance); }

void MarkLayerScriptInstance(GCMarker* marker)
{
    if (CInstance* instance = CLayerManager::LayerScriptInstance())
        GC_MarkObject(marker, instance);
}

} // namespace

void Layers_Install()
{
    g_Layers.nextElementId = 0;
    g_Layers.layerIdCounter = 0;
    g_Layers.highestFileLayerId = 0;
    g_Layers.targetRoom = -1;
    g_Layers.forceDepth = false;
    g_Layers.forcedDepth = 0;
    // The pools are made when the layer system is first needed, not here.
    g_Layers.globalTileMask = kTileDefaultMask;
    CLayerManager::RoomEnd(nullptr);   // no layer-script instance

    g_RoomWorld.buildRoomLayers = CLayerManager::BuildRoomLayers;
    g_RoomWorld.copyRoomLayers = CLayerManager::CopyRoomLayers;
    g_RoomWorld.cleanUpRoomLayers = [](CRoom* room) { room->FreeLayers(); };
    g_RoomWorld.placeDefinedInstance = PlaceDefinedInstance;
    g_RoomWorld.addInstance = CLayerManager::AddInstance;
    g_RoomWorld.addInstanceToLayer = CLayerManager::AddInstanceToLayer;
    g_RoomWorld.layerDepth = LayerDepth;
    g_RoomWorld.removeInstance = CLayerManager::RemoveInstance;

    g_GameLoopHooks.updateLayers = UpdateLayers;
    // Chained once per process: later runs find the chain already in place.
    static bool chained = false;
    if (!chained) {
        chained = true;
        s_nextRoomStarted = g_GameLoopHooks.roomStarted;
        g_GameLoopHooks.roomStarted = RoomStarted;
    }
    g_GameLoopHooks.endLayers = CLayerManager::RoomEnd;

    g_InstanceWorld.activationChanged = ActivationChanged;

    g_BuiltinVarLink.instanceLayer = InstanceLayer;
    g_BuiltinVarLink.setInstanceLayer = SetInstanceLayer;
    g_BuiltinVarLink.updateInstanceDepth = UpdateInstanceDepth;

    GC_AddRootMarker(MarkLayerScriptInstance);
}
