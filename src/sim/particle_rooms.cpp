// The layer elements of particle systems in layer games, and the systems' room start and end.
#include "sim/particle_rooms.h"

#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "world/gamefile/header.h"
#include "world/layers/layer_manager.h"
#include "world/layers/layer_pools.h"
#include "world/rooms/room.h"

namespace {

bool LayerGame() { return g_GameHeader.version2; }

// A pooled element that was not added goes back to its pool.
void GiveBack(CLayerParticleElement* e)
{
    ResetElement(e, kLayerElementParticleSystem);
    LayerPools_Give(kLayerElementParticleSystem, e);
}

CLayerParticleElement* NewElement(int32_t system)
{
    CLayerParticleElement* e = CLayerManager::GetNewParticleSystemElement();
    if (e != nullptr)
        e->system = system;
    return e;
}

// Adds the element to the layer (null: at the depth on a dynamic layer) of the current room;
// answers its id, or -1 (the element back in its pool) without a room or when adding failed.
int32_t Add(CLayerParticleElement* e, CLayer* layer, int32_t depth)
{
    CRoom* room = g_CurrentRoom;
    int32_t id = -1;
    if (room != nullptr)
        id = layer ? CLayerManager::AddElement(room, layer, e, true)
                   : CLayerManager::AddElementAtDepth(room, depth, e, true, true);
    if (id == -1)
        GiveBack(e);
    return id;
}

void RemoveFrom(CRoom* room, CParticleSystem& ps)
{
    if (room != nullptr && ps.elementId != -1)
        CLayerManager::RemoveElement(room, ps.elementId, true, false);
    ps.elementId = -1;
}

// Places a system without an element: on its layer when the current room has it, else at its
// depth.
void Place(int32_t system, CParticleSystem& ps)
{
    CLayerParticleElement* e = NewElement(system);
    if (e == nullptr)
        return;
    CLayer* layer = nullptr;
    if (ps.layerId != -1 && g_CurrentRoom != nullptr)
        layer = CLayerManager::GetLayerFromID(g_CurrentRoom, ps.layerId);
    ps.elementId = Add(e, layer, ParticleRooms_DepthOf(ps.depth));
}

}  // namespace

int32_t ParticleRooms_DepthOf(float depth) { return Particle_SatInt32(depth); }

ParticlePlacement ParticleRooms_PlaceNew(int32_t system, int32_t layerId)
{
    ParticlePlacement place{};
    place.ok = true;
    if (!LayerGame())
        return place;   // element and layer 0
    place.layerGame = true;
    place.elementId = place.layerId = -1;
    CLayer* layer = nullptr;
    CRoom* target = nullptr;
    if (layerId != -1) {
        target = CLayerManager::GetTargetRoom();
        layer = target ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
        if (layer == nullptr) {
            place.ok = false;
            return place;
        }
        place.layerId = layerId;
        place.hasDepth = true;
        place.depth = float(layer->depth);
    }
    CLayerParticleElement* e = NewElement(system);
    if (e == nullptr)
        return place;
    const bool onLayer = layer != nullptr && target == g_CurrentRoom;
    place.elementId = Add(e, onLayer ? layer : nullptr, 0);
    if (place.elementId == -1 && onLayer)
        place.ok = false;
    return place;
}

void ParticleRooms_DropElement(int32_t elementId)
{
    if (LayerGame() && elementId != -1 && g_CurrentRoom != nullptr)
        CLayerManager::RemoveElement(g_CurrentRoom, elementId, true, false);
}

void ParticleRooms_Detach(CParticleSystem& ps)
{
    if (!LayerGame())
        return;
    RemoveFrom(g_CurrentRoom, ps);
    ps.layerId = -1;
    ps.destroyAtRoomEnd = false;
}

void ParticleRooms_MoveToDepth(int32_t system, CParticleSystem& ps)
{
    if (!LayerGame())
        return;
    RemoveFrom(g_CurrentRoom, ps);
    ps.layerId = -1;
    if (CLayerParticleElement* e = NewElement(system))
        ps.elementId = Add(e, nullptr, ParticleRooms_DepthOf(ps.depth));
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr || !LayerGame())
        return;
    RemoveFrom(g_CurrentRoom, *ps);
    ps->layerId = layerId;
    CRoom* target = CLayerManager::GetTargetRoom();
    if (target == nullptr)
        return;
    CLayer* layer = CLayerManager::GetLayerFromID(target, layerId);
    if (CLayerParticleElement* e = NewElement(system))
        ps->elementId = Add(e, layer != nullptr && target == g_CurrentRoom ? layer : nullptr,
                            ParticleRooms_DepthOf(ps->depth));
}

int32_t ParticleSystem_GetLayer(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    return ps ? ps->layerId : -1;
}

void ParticleSystem_RoomStart()
{
    if (!LayerGame())
        return;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps != nullptr && ps->elementId == -1)
            Place(i, *ps);
    }
}

void ParticleSystem_RoomEnd(CRoom* room)
{
    if (!LayerGame())
        return;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps == nullptr)
            continue;
        RemoveFrom(room, *ps);
        if (ps->destroyAtRoomEnd)
            ParticleSystem_Destroy(i);
    }
}

void ParticleSystem_PlaceAfterLoad()
{
    if (!LayerGame() || g_CurrentRoom == nullptr)
        return;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps == nullptr)
            continue;
        CLayerElement* e = ps->elementId == -1 ? nullptr
                                               : CLayerManager::GetElementFromID(g_CurrentRoom, ps->elementId);
        const bool ours = e != nullptr && e->type == kLayerElementParticleSystem &&
                          static_cast<CLayerParticleElement*>(e)->system == i;
        if (!ours) {
            ps->elementId = -1;
            Place(i, *ps);
        }
    }
}
