// The layer manager: the operations over a room that create, find, order, fill and empty its
// layers, keep its three id maps, place instances on layers, and carry layers through the
// room's life (stored room, running copy, start, end, clean-up). Items come from LIFO pools
// that are made once and never given back.
#pragma once

#include <cstdint>

#include "world/layers/layer.h"

class CInstance;
class CRoom;
class IValueBuffer;

class CLayerManager {
public:
    // Makes the pools once; resets the global tile mask and drops the layer-script instance.
    static void Init();

    // ---- lookups ----
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    static CLayerElement* GetElementFromID(CRoom* room, int32_t id);
    // First layer in depth order whose name equals the text ignoring case.
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    // The room the layer built-ins act on: the target room's stored room, else the running one.
    static CRoom* GetTargetRoom();

    // ---- layers ----
    static void InsertLayer(CRoom* room, CLayer* layer);
    static CLayer* CreateLayer(CRoom* room, int32_t depth, const char* name);
    static CLayer* CreateDynamicLayer(CRoom* room, int32_t depth);
    static void DestroyLayer(CRoom* room, int32_t layerId);
    static void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth);

    // ---- elements ----
    static int32_t AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build);
    static int32_t AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool dynamic);
    static void RemoveElement(CRoom* room, int32_t elementId, bool dropEmptyDynamic, bool destroyInstance);
    static void MoveElement(CRoom* room, CLayerElement* element, CLayer* target);
    static void BuildElement(CRoom* room, CLayerElement* element);
    static void UnbuildElement(CLayerElement* element);

    // Fresh elements from their pools (type-specific defaults, no id yet).
    static CLayerBackgroundElement* GetNewBackgroundElement();
    static CLayerInstanceElement* GetNewInstanceElement();
    static CLayerSpriteElement* GetNewSpriteElement();
    static CLayerTilemapElement* GetNewTilemapElement();
    static CLayerParticleElement* GetNewParticleSystemElement();
    static CLayerTileElement* GetNewTileElement();
    static CLayer* GetNewLayer();
    // Gives the element the next element id, puts it at the first end of the layer and into
    // the room's maps, without building it.
    static int32_t LinkNewElement(CRoom* room, CLayer* layer, CLayerElement* element);
    // Puts the element into the room's maps (an instance element into the instance map too).
    // A map that cannot grow ends the run: an element left out could not be found by its id.
    static void IndexElement(CRoom* room, CLayerElement* element);

    // ---- instances on layers ----
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void AddInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
    static void UpdateInstanceDepth(CRoom* room, CInstance* instance);
    static void UpdateInstanceActivation(CRoom* room, CInstance* instance);
    static int32_t GetInstanceLayerId(CRoom* room, int32_t instanceId);
    static void BuildInstanceElement(CRoom* room, CLayerInstanceElement* element);

    // ---- saved games (layer_save.cpp) ----
    static void WriteLayer(IValueBuffer* buffer, const CLayer* layer);
    // Reads a checked layer record into the room: the layer keeps its id, elements get new ids.
    static void ReadLayer(CRoom* room, IValueBuffer* buffer);

    // ---- room life ----
    // A stored room's layers from the ROOM record's layer block (checked beforehand).
    static void BuildRoomLayers(CRoom* room, const uint8_t* layerList);
    static void CopyRoomLayers(CRoom* target, const CRoom* source);
    static void BuildElements(CRoom* room);
    static void RoomEnd(CRoom* room);
    static void CleanUpRoomLayers(CRoom* room);
    // Per frame: layer scrolling and element animation.
    static void UpdateLayers(CRoom* room);

    // The instance that runs layer scripts (null: none); made on demand.
    static CInstance* LayerScriptInstance();
    static void EnsureLayerScriptInstance();
};

// Global state of the layer system.
struct LayerGlobals {
    int32_t nextElementId;
    int32_t layerIdCounter;
    int32_t highestFileLayerId;
    bool poolsMade;
    int32_t targetRoom;           // -1 none
    bool forceDepth;
    int32_t forcedDepth;
    uint32_t globalTileMask;
    // Bumped whenever an element or layer leaves its list: walks that ran game code check it
    // before following a link they saved.
    uint32_t structureStamp;
};
extern LayerGlobals g_Layers;

// Items each pool has made so far (for tests and benchmarks): index by element type, 0 for
// layers.
int32_t LayerPools_Made(int32_t kind);

// Case-insensitive text equality of two names (null equals nothing).
bool Layer_NameEquals(const char* a, const char* b);

// After game code ran inside a walk: the element that followed, when it is still the same
// element on the same layer; null otherwise (the walk of that layer ends).
CLayerElement* Layer_NextAfterCode(CRoom* room, CLayer* layer, CLayerElement* next, int32_t nextId,
                                   uint32_t stamp);
// The same for the next layer of a walk over a room's layers.
CLayer* Layer_NextLayerAfterCode(CRoom* room, CLayer* next, int32_t nextId, uint32_t stamp);

// Installs the layer manager's entries in the room, loop and built-in variable links.
void Layers_Install();
