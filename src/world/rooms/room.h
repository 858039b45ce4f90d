// Rooms: the unit of play. A stored room is read from the game file (or made by a script) and
// is never run; a running room is a copy of a stored room made when the room is entered. Both
// are a CRoom: its settings, eight legacy backgrounds, eight views, physics settings, the
// instance and tile definitions of a stored room, and, while it runs, its live instances on
// two lists (active, ordered by depth; deactivated) and its runtime legacy tiles.
#pragma once

#include <cstdint>

#include "core/memory/memory.h"
#include "core/containers/open_hash_map.h"

class CCode;
class CInstance;
struct CLayer;
struct CLayerElement;
class CPhysicsWorld;
class IValueBuffer;

constexpr int32_t kRoomSlots = 8;   // legacy backgrounds and views per room

// One legacy background slot.
struct CRoomBackground {
    bool visible;
    bool foreground;
    int32_t index;          // background resource, -1 none
    float x, y;
    bool tileH, tileV;
    float hspeed, vspeed;
    float xscale, yscale;
    int32_t blend;          // 0xBBGGRR
    float alpha;
};

// One view and its port.
struct CRoomView {
    bool visible;
    float viewX, viewY, viewW, viewH;
    int32_t portX, portY, portW, portH;
    float angle;
    int32_t hborder, vborder;
    int32_t hspeed, vspeed;  // -1: unlimited
    int32_t follow;          // followed object, -1 none
    int32_t surfaceId;       // -1: the application surface
    int32_t cameraId;        // -1 none
};

// An instance placed in the room by the game's author: 40 bytes, as in the game file. The two
// code fields hold code-table indices once the room is loaded (-1: none).
struct CRoomInstanceDef {
    int32_t x, y;
    int32_t objectIndex;     // negative: skipped
    int32_t id;
    int32_t creationCode;
    float xscale, yscale;
    uint32_t colour;         // blend in the low 24 bits, alpha x 255 in the top byte
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(CRoomInstanceDef) == 40, "instance definitions are 40-byte file records");

// A legacy tile placed by the game's author: 48 bytes, as in the game file.
struct CRoomTileDef {
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(CRoomTileDef) == 48, "tile definitions are 48-byte file records");

// A legacy tile of a running room.
struct CRoomTile {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    bool visible;
};

// A list of definitions: a count and one pointer per entry. Entries point into the loaded game
// file, or into the list's own block when the room copied or added them.
template <typename T>
struct RoomDefList {
    int32_t count;
    T** entries;
};

// A list of count null entries in one block; with storage, room for count definitions
// follows the entries (entries[i] may then point at storage(list)[i]).
template <typename T>
RoomDefList<T>* RoomDefList_New(int32_t count, bool withStorage)
{
    const size_t n = size_t(count > 0 ? count : 0);
    auto* list = static_cast<RoomDefList<T>*>(
        MEMORY_ALLOC_OR_END(sizeof(RoomDefList<T>) + n * sizeof(T*) + (withStorage ? n * sizeof(T) : 0)));
    list->count = int32_t(n);
    list->entries = reinterpret_cast<T**>(list + 1);
    return list;
}
template <typename T>
T* RoomDefList_Storage(RoomDefList<T>* list)
{
    return reinterpret_cast<T*>(list->entries + list->count);
}

class CRoom {
public:
    CRoom();
    ~CRoom();   // frees what the room still owns
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    int32_t cachedTile = -1;
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool showColour = true;
    CRoomBackground backgrounds[kRoomSlots];
    bool viewsEnabled = false;
    bool clearWindow = false;      // clear the window before drawing the views
    bool clearDisplay = false;
    CRoomView views[kRoomSlots];
    char* creationCodeText = nullptr;
    CCode* creationCode = nullptr;          // held by the code table
    bool physicsEnabled = false;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;

    // The live instances (see room_lists.cpp).
    CInstance* activeHead = nullptr;
    CInstance* activeTail = nullptr;
    int32_t activeCount = 0;
    CInstance* deactivatedHead = nullptr;
    CInstance* deactivatedTail = nullptr;
    int32_t deactivatedCount = 0;

    // Ids of the instances CopyFrom made from the definitions, in definition order; room enter
    // runs their creation events and frees the list.
    int32_t* createdIds = nullptr;
    int32_t createdCount = 0;

    // The room's record in the game file (or its own 96-byte record), and where the record's
    // offsets count from. A running room shares its stored room's and never reads through it.
    uint8_t* record = nullptr;
    uint8_t* recordBase = nullptr;
    bool ownsRecord = false;

    CPhysicsWorld* physicsWorld = nullptr;   // owned

    // Runtime legacy tiles (see room_tiles.cpp).
    int32_t tileCount = 0;
    int32_t tileCapacity = 0;
    CRoomTile* tiles = nullptr;

    // Definitions of a stored room, owned (a running room reads them from its stored room
    // while it is made and keeps none).
    RoomDefList<CRoomTileDef>* tileDefs = nullptr;
    RoomDefList<CRoomInstanceDef>* instanceDefs = nullptr;

    char* name = nullptr;

    // Layers of version-2 games; the layer manager fills and frees them.
    CLayer* layerHead = nullptr;
    CLayer* layerTail = nullptr;
    int32_t layerCount = 0;
    // Layer id -> layer, element id -> element, instance id -> its instance element.
    OpenHashMap<int32_t, CLayer*> layerMap{128};
    OpenHashMap<int32_t, CLayerElement*> elementMap{128};
    OpenHashMap<int32_t, CLayerElement*> instanceMap{128};
    CLayerElement* elementCache = nullptr;   // the element last found by id

    // ---- life (room.cpp) ----

    // Every setting back to its default; the live instances, runtime tiles and created ids
    // freed; the caption, code text, record and definitions forgotten (Free releases them).
    void Clear();
    // Releases everything the room owns; the room is then empty and may be deleted.
    void Free();
    // Fills a stored room from its ROOM record (checked beforehand, room_chunk.cpp).
    bool LoadFromChunk(uint8_t* record, uint8_t* recordBase);
    // Gives a room made at run time a record and empty definition lists of its own.
    void InitNewRecord();
    // Makes this room a copy of source. createInstances: make live instances and runtime
    // tiles from the source's definitions (a running room). A definition makes no instance
    // when its id already names one: in the id map (an earlier definition of the room), or in
    // heldIds (the ids the parked rooms' instances keep).
    void CopyFrom(const CRoom* source, bool clearFirst, bool createInstances,
                  const OpenHashMap<int32_t, bool>* heldIds = nullptr);

    // ---- the save record (room_save.cpp) ----

    // Appends the room's save record.
    void Serialise(IValueBuffer* buffer);
    // Reads a save record into a newly made room; each instance goes to the list its
    // deactivated flag names, and the current room's instances also enter the instance-id map
    // and their layers. The record must have been checked beforehand.
    void Deserialise(IValueBuffer* buffer, bool isCurrentRoom);

    // ---- definitions of a stored room ----

    // room_instance_add: a new definition with a new instance id (answered), no creation code.
    int32_t AddInstanceDef(float x, float y, int32_t objectIndex);
    // room_tile_add / room_tile_add_ext: a new definition with a new tile id (answered).
    int32_t AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                    int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileDefs();
    void ClearInstanceDefs() {}   // room_instance_clear leaves the definitions as they are

    // ---- live instances of a running room ----

    // A new instance with the next instance id, on the active list by depth, in the id map, on
    // a layer and in the collision tree.
    CInstance* AddInstance(float x, float y, int32_t objectIndex);
    CInstance* AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    CInstance* AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);

    // ---- the instance lists (room_lists.cpp) ----

    // Places the instance on the active list: after the last listed instance whose list depth
    // is not above its depth, else at the head; its list depth becomes its depth.
    void AddToActiveList(CInstance* instance);
    // Re-places changed instances by their depths, in list order, with the rule above; the
    // deactivated ones are left alone. The result equals placing them one by one, at the
    // cost of a sort instead of a walk per instance.
    void ApplyDepthChanges(CInstance* const* instances, int32_t count);
    // Re-places one instance of the active list by its depth (nothing for any other).
    void ReplaceByDepth(CInstance* instance);
    // Moves instances between the two lists by their deactivated flags.
    void UpdateActivation();
    // Deletes every marked instance of the active list.
    void RemoveMarkedInstances();
    // Takes the instance off its layer, out of the id map and off its list, and deletes it.
    void RemoveInstance(CInstance* instance);
    // Takes the instance off whichever list of this room holds it; nothing else changes.
    void UnlinkInstance(CInstance* instance);
    void ClearActiveList();
    void ClearDeactivatedList();
    // Performs the clean-up event on every persistent active instance.
    void CleanUpPersistentInstances();
    // Moves the eight legacy backgrounds by their speeds.
    void ScrollBackgrounds();
    // Version 2: layer scrolling and element animation, once per frame.
    void UpdateLayers();
    // Removes every layer and element; pooled items go back to their pools.
    void FreeLayers();

    // ---- runtime tiles (room_tiles.cpp) ----

    // Appends a copy with a new tile id; answers its index.
    int32_t InsertTile(const CRoomTile& tile);
    int32_t FindTile(int32_t id);
    void DeleteTile(int32_t index);
    // Orders the tiles deepest first (stable), only when they are out of order.
    void SortTiles();
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void DeleteTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    // The tile of that depth under the point whose centre is nearest, or -1.
    int32_t FindTileInLayer(float depth, float x, float y);
    void DeleteTileInLayer(float depth, float x, float y);
    void SetTileLayerDepth(float depth, float newDepth);

private:
    void LinkActiveAfter(CInstance* instance, CInstance* after);
    void UnlinkActive(CInstance* instance);
    void UnlinkDeactivated(CInstance* instance);
    void AppendDeactivated(CInstance* instance);
    // 1 active list, 2 deactivated list, 0 neither.
    int32_t ListHolding(const CInstance* instance) const;
    void DeleteInstance(CInstance* instance, int32_t list, bool leavePending);
    void CreateInstancesFrom(const CRoom* source, const OpenHashMap<int32_t, bool>* heldIds);
    void CopyInstancesFrom(const CRoom* source);
    CInstance* NewInstance(float x, float y, int32_t objectIndex, const float* depth, CLayer* layer);
    void FreeTiles();
    void CopyTilesFrom(const CRoom* source);
    void FreeDefinitions();
    void RemoveTilesIf(bool (*match)(const CRoomTile&, const void*), const void* context);
};

// The running room the frame step works on; null when none.
extern CRoom* g_CurrentRoom;

// The instance at the index (0-based) of the current room's active list, or null. Ascending
// indices cost one step each: the last answer's place is kept while nothing changed the
// lists (the walk stamp of instance.h) and the room is the same.
CInstance* Room_ActiveInstanceAt(int32_t index);

// A float truncated toward zero into an int32 (0 for NaN, clamped at the int32 range).
int32_t Room_Truncate(float value);

// How many instances were marked for destruction since the last purge, with every marked
// instance linked into an active list since then counted again: while it is 0 the current
// room's active list holds no marked instance.
extern int32_t g_MarkedInstanceCount;
