// A room's life: construction, clearing and freeing, the record of a room made at run time,
// the copy that turns a stored room into a running one, the definitions scripts add to stored
// rooms, and the instances made inside a running room.
#include "world/rooms/room.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "script/value.h"
#include "vm/code/code.h"
#include "world/events/instance_walk.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_table.h"

// Null while no room is running. CRoom::Free points it at the dying room for a while, so code
// called from there sees that room as the current one.
CRoom* g_CurrentRoom = nullptr;

namespace {

// The record of a room made at run time: 96 bytes, speed at 16, the instance and tile list
// offsets at 48 and 52 (counted from the record itself) naming the two empty lists at 88 and 92.
constexpr size_t kOwnRecordSize = 96;
constexpr uint32_t kOwnInstanceList = 88;
// Both lists are a 4-byte count and fit exactly: 88 + 4 = 92 and 92 + 4 = 96, the record's end.
constexpr uint32_t kOwnTileList = 92;

// The caller owns the block. The fields are copied in as bytes because the record has a fixed
// layout and no struct here.
uint8_t* NewOwnRecord(int32_t speed)
{
    auto* record = static_cast<uint8_t*>(MEMORY_ALLOC_OR_END(kOwnRecordSize));
    std::memcpy(record + 16, &speed, 4);
    std::memcpy(record + 48, &kOwnInstanceList, 4);
    std::memcpy(record + 52, &kOwnTileList, 4);
    return record;
}

void ResetBackground(CRoomBackground& b)
{
    // The values are positional, so they must follow the order of the fields in CRoomBackground.
    b = CRoomBackground{false, false, -1, 0, 0, true, true, 0, 0, 1.0f, 1.0f, 0xFFFFFF, 1.0f};
}

// The surface id survives a clear; the camera goes with it.
void ResetView(CRoomView& v)
{
    const int32_t surface = v.surfaceId;
    // The camera is destroyed before its id is overwritten below; afterwards nothing in the view
    // would name it.
    if (v.cameraId != -1 && g_RoomWorld.destroyCamera)
        g_RoomWorld.destroyCamera(v.cameraId);
    v = CRoomView{false, 0, 0, 640.0f, 480.0f, 0, 0, 640, 480, 0, 32, 32, -1, -1, -1, surface, -1};
}

// A copy of a definition list with the definitions in the copy's own block, and extra zeroed
// definitions at its end.
template <typename T>
RoomDefList<T>* CopyDefList(const RoomDefList<T>* source, int32_t extra)
{
    // A null source counts as an empty list, so growing a list that was never made works.
    const int32_t count = source ? source->count : 0;
    RoomDefList<T>* list = RoomDefList_New<T>(count + extra, true);
    T* storage = RoomDefList_Storage(list);
    // With 3 source definitions and 1 extra, slots 0 to 2 are copied and slot 3 stays zeroed but
    // still gets its entry pointer.
    for (int32_t i = 0; i < count + extra; ++i) {
        if (i < count && source->entries[i] == nullptr)
            continue;   // a missing entry stays missing
        if (i < count)
            storage[i] = *source->entries[i];
        // Entries point into the copy's own storage, never into the source's, so either list can
        // be freed without harming the other.
        list->entries[i] = &storage[i];
    }
    return list;
}

// The list one definition longer; answers the new last definition.
template <typename T>
T* GrowDefList(RoomDefList<T>*& list)
{
    // The copy is made before the old list is freed. Every definition moves, so pointers into the
    // old list are invalid after this call.
    RoomDefList<T>* grown = CopyDefList(list, 1);
    MemoryManager::Free(list);
    list = grown;
    return list->entries[list->count - 1];
}

void ReplaceText(char*& field, const char* text)
{
    // The old string goes first, so the text passed in must not be the field's own string. A null
    // text just empties the field.
    MemoryManager::Free(field);
    field = text ? DuplicateString(text) : nullptr;
}

} // namespace

int32_t Room_Truncate(float value)
{
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(value == value))
        return 0;
    // As a float this limit is 2147483648, one above INT32_MAX, so whatever passes the test fits.
    // Converting a float outside the integer's range is undefined in C++, hence the clamping on
    // both sides.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // The fraction is dropped towards zero: 3.7 gives 3 and -3.7 gives -3.
    return int32_t(value);
}

CRoom::CRoom()
{
    // Clear reaches ResetView, which keeps the surface id and destroys any camera whose id is not
    // -1, so both must be set before it runs.
    for (CRoomView& v : views) {
        v.surfaceId = -1;
        v.cameraId = -1;
    }
    Clear();
}

CRoom::~CRoom() { Free(); }

// A record is freed only if this room owns it; otherwise it is borrowed and the pointer is just
// dropped. ownsRecord is left as it is, so a room made at run time still counts as one after
// Clear, and CopyFrom relies on that.
void CRoom::FreeDefinitions()
{
    MemoryManager::Free(tileDefs);
    MemoryManager::Free(instanceDefs);
    tileDefs = nullptr;
    instanceDefs = nullptr;
    if (ownsRecord)
        MemoryManager::Free(record);
    record = nullptr;
    recordBase = nullptr;
}

// Puts the room back to its defaults and releases what it holds. The name, ownsRecord and the
// views' surface ids survive, which is why Free has to deal with the name and the flag itself.
void CRoom::Clear()
{
    ClearActiveList();
    ClearDeactivatedList();
    FreeTiles();
    cachedTile = -1;
    ReplaceText(caption, nullptr);
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    for (CRoomBackground& b : backgrounds)
        ResetBackground(b);
    viewsEnabled = false;
    clearWindow = false;
    clearDisplay = false;
    for (CRoomView& v : views)
        ResetView(v);
    ReplaceText(creationCodeText, nullptr);
    creationCode = nullptr;
    physicsEnabled = false;
    gravityX = gravityY = 0;
    pixelsToMetres = 0;
    // The instance lists were emptied at the top, so the world goes after the room's instances.
    // The pointer is cleared even without a destroy hook.
    if (physicsWorld != nullptr && g_RoomWorld.destroyPhysicsWorld)
        g_RoomWorld.destroyPhysicsWorld(physicsWorld);
    physicsWorld = nullptr;
    MemoryManager::Free(createdIds);
    createdIds = nullptr;
    createdCount = 0;
    FreeDefinitions();
    if (g_RoomWorld.cleanUpRoomLayers)
        g_RoomWorld.cleanUpRoomLayers(this);
}

void CRoom::Free()
{
    CRoom* previous = g_CurrentRoom;
    // Clean-up events and the hooks called by Clear run with this room as the current one; the
    // previous room is put back at the end.
    g_CurrentRoom = this;
    // The events must come before Clear, which empties the active list. Persistent, deactivated
    // and marked instances get none.
    if (g_GameHeader.version2 && g_RoomWorld.performEvent) {
        InstanceWalk_List(
            activeHead, [](const CInstance* i) { return !i->i_marked && !i->i_deactivated && !i->i_persistent; },
            [](CInstance* i) { g_RoomWorld.performEvent(i, kEventCleanUp, 0); });
    }
    Clear();
    // This has to follow Clear, because FreeDefinitions reads the flag to decide whether the
    // record is freed.
    ownsRecord = false;
    ReplaceText(name, nullptr);
    // A freed room cannot stay the running room.
    g_CurrentRoom = previous == this ? nullptr : previous;
}

void CRoom::InitNewRecord()
{
    // Runs while ownsRecord still describes the old record; setting the flag first would free a
    // borrowed one.
    FreeDefinitions();
    record = NewOwnRecord(30);
    recordBase = record;
    ownsRecord = true;
    // instanceDefs stays null here, which CopyDefList and CreateInstancesFrom both take as an
    // empty list.
    tileDefs = RoomDefList_New<CRoomTileDef>(0, false);
}

void CRoom::CopyFrom(const CRoom* source, bool clearFirst, bool createInstances,
                     const OpenHashMap<int32_t, bool>* heldIds)
{
    if (clearFirst)
        Clear();
    // With clearFirst and no source the call amounts to a Clear.
    if (source == nullptr)
        return;

    ReplaceText(caption, source->caption);
    ReplaceText(creationCodeText, source->creationCodeText);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    colour = source->colour;
    showColour = source->showColour;
    creationCode = source->creationCode;
    physicsEnabled = source->physicsEnabled;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    pixelsToMetres = source->pixelsToMetres;
    // A byte copy is right only while CRoomBackground holds plain values and owns nothing.
    std::memcpy(backgrounds, source->backgrounds, sizeof backgrounds);
    viewsEnabled = source->viewsEnabled;
    clearWindow = source->clearWindow;
    clearDisplay = source->clearDisplay;
    for (int i = 0; i < kRoomSlots; ++i) {
        CRoomView& v = views[i];
        // The assignment below overwrites the whole view, so this room's own surface and camera
        // ids are saved first and put back after it.
        const int32_t surface = v.surfaceId;
        const int32_t camera = v.cameraId;
        v = source->views[i];
        v.surfaceId = surface;
        v.cameraId = camera;
        if (g_GameHeader.version2) {
            if (camera != -1 && g_RoomWorld.destroyCamera)
                g_RoomWorld.destroyCamera(camera);
            const int32_t from = source->views[i].cameraId;
            // In version-2 games the running room gets a clone, so changes to its camera do not
            // reach the stored room's. The result is -1 when the source has no camera, the hook is
            // absent or cloning fails. In other games the view keeps the camera id it had.
            v.cameraId = from != -1 && g_RoomWorld.cloneCamera ? g_RoomWorld.cloneCamera(from) : -1;
        }
    }

    // This must precede the making of instances, which get their bodies in this room's
    // physicsWorld. A source without a world leaves the present one in place.
    if (source->physicsWorld != nullptr && g_RoomWorld.copyPhysicsWorld) {
        if (physicsWorld != nullptr && g_RoomWorld.destroyPhysicsWorld)
            g_RoomWorld.destroyPhysicsWorld(physicsWorld);
        physicsWorld = g_RoomWorld.copyPhysicsWorld(source->physicsWorld);
    }
    if (g_RoomWorld.copyRoomLayers)
        g_RoomWorld.copyRoomLayers(this, source);

    // A room that owns its record gets a new one and deep copies of both definition lists, so it
    // and the source can be freed in either order.
    if (ownsRecord) {
        MemoryManager::Free(record);
        MemoryManager::Free(instanceDefs);
        MemoryManager::Free(tileDefs);
        // A stored room's speed is its record's (scripts change only running rooms' speeds).
        record = NewOwnRecord(source->speed);
        recordBase = record;
        instanceDefs = CopyDefList(source->instanceDefs, 0);
        tileDefs = CopyDefList(source->tileDefs, 0);
    } else {
        // Otherwise the record is shared, not copied, and must outlast this room's use of it. The
        // definition lists stay null, since instances and tiles are made straight from the
        // source's.
        FreeDefinitions();
        record = source->record;
        recordBase = source->recordBase;
    }

    if (createInstances && source->record != nullptr)
        CreateInstancesFrom(source, heldIds);
    else if (!createInstances && !ownsRecord)
        CopyTilesFrom(source);
    // Live instances are copied in every case, on top of those just made from definitions; a
    // source with empty lists adds none.
    CopyInstancesFrom(source);
}

// The running room's instances and runtime tiles from the stored room's definitions. An id
// names one instance: a definition whose id an instance already holds makes none (the first of
// two definitions with one id makes it; a persistent instance parked in another room keeps its
// id there).
void CRoom::CreateInstancesFrom(const CRoom* source, const OpenHashMap<int32_t, bool>* heldIds)
{
    const RoomDefList<CRoomInstanceDef>* defs = source->instanceDefs;
    if (defs != nullptr && defs->count > 0) {
        MemoryManager::Free(createdIds);
        // There is room for every definition, but skipped ones leave no gap: 5 definitions with
        // one id already held fill 4 places, and createdCount says how many are valid.
        createdIds = static_cast<int32_t*>(MEMORY_ALLOC_OR_END(sizeof(int32_t) * size_t(defs->count)));
        createdCount = 0;
        for (int32_t i = 0; i < defs->count; ++i) {
            const CRoomInstanceDef* def = defs->entries[i];
            if (def == nullptr || def->objectIndex < 0)
                continue;
            if (Instance_Find(def->id) != nullptr || (heldIds != nullptr && heldIds->Find(def->id) != nullptr))
                continue;
            auto* instance = new CInstance(float(def->x), float(def->y), def->id, def->objectIndex, true);
            instance->i_creationcode = Code_GetEntry(def->creationCode);
            instance->i_precreatecode = Code_GetEntry(def->preCreateCode);
            instance->SetImageScaleX(def->xscale);
            instance->SetImageScaleY(def->yscale);
            instance->SetImageAngle(def->angle);
            // The colour word is split: 0x80FF0000 gives blend 0xFF0000 and alpha 128/255, about
            // 0.5.
            instance->i_imageblend = int32_t(def->colour & 0xFFFFFF);
            instance->i_imagealpha = float(def->colour >> 24) / 255.0f;
            if (physicsWorld != nullptr)
                instance->CreatePhysicsBody(physicsWorld);
            if (g_RoomWorld.placeDefinedInstance)
                g_RoomWorld.placeDefinedInstance(this, instance);
            AddToActiveList(instance);
            // Entered inside the loop so that Instance_Find sees this instance when a later
            // definition repeats its id.
            Instance_AddToIdMap(instance);
            if (g_RoomWorld.addToCollisionTree)
                g_RoomWorld.addToCollisionTree(instance);
            createdIds[createdCount++] = def->id;
        }
    }

    // The tiles are replaced, not added to.
    FreeTiles();
    const RoomDefList<CRoomTileDef>* tileList = source->tileDefs;
    const int32_t count = tileList ? tileList->count : 0;
    if (count > 0) {
        tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_OR_END(sizeof(CRoomTile) * size_t(count)));
        tileCapacity = count;
    }
    for (int32_t i = 0; i < count; ++i) {
        const CRoomTileDef* def = tileList->entries[i];
        if (def == nullptr)
            continue;
        // Missing definitions are skipped, so tileCount can end below tileCapacity. The colour
        // word is split into blend and alpha as for instances.
        tiles[tileCount++] = CRoomTile{float(def->x), float(def->y), def->background, def->left, def->top,
                                       def->width, def->height, float(def->depth), def->id, def->xscale,
                                       def->yscale, int32_t(def->colour & 0xFFFFFF),
                                       float(def->colour >> 24) / 255.0f, true};
    }
}

// Copies of the source's live instances: the active ones by depth and registered with their
// objects, the deactivated ones at the tail of the deactivated list.
void CRoom::CopyInstancesFrom(const CRoom* source)
{
    for (CInstance* from = source->activeHead; from != nullptr; from = from->i_next) {
        // The copy takes over the original's id; no new one is drawn from Room_NextInstanceId.
        auto* copy = new CInstance(from->i_x, from->i_y, from->i_id, from->i_objindex, false);
        copy->CopyFrom(from, true);
        AddToActiveList(copy);
        Instance_AddToIdMap(copy);
    }
    for (CInstance* from = source->deactivatedHead; from != nullptr; from = from->i_next) {
        auto* copy = new CInstance(from->i_x, from->i_y, from->i_id, from->i_objindex, false);
        copy->CopyFrom(from, false);
        AppendDeactivated(copy);
        Instance_AddToIdMap(copy);
    }
}

// ---- definitions of a stored room ----

int32_t CRoom::AddInstanceDef(float x, float y, int32_t objectIndex)
{
    // This changes the stored definitions alone; a live instance appears when the room is next
    // copied with createInstances. The pointer is good until the list grows again.
    CRoomInstanceDef* def = GrowDefList(instanceDefs);
    const int32_t id = Room_NextInstanceId();
    // A definition added at run time has no creation code of its own.
    *def = CRoomInstanceDef{Room_Truncate(x), Room_Truncate(y), objectIndex, id, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0, -1};
    return id;
}

int32_t CRoom::AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                       int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour)
{
    // Like AddInstanceDef this adds a definition, not a live tile. The position is already whole,
    // so nothing is truncated.
    CRoomTileDef* def = GrowDefList(tileDefs);
    const int32_t id = Room_NextTileId();
    *def = CRoomTileDef{x, y, background, left, top, width, height, depth, id, xscale, yscale, colour};
    return id;
}

void CRoom::ClearTileDefs()
{
    MemoryManager::Free(tileDefs);
    // An empty list takes the old one's place, not null. Instance definitions and the live tiles
    // are untouched.
    tileDefs = RoomDefList_New<CRoomTileDef>(0, false);
}

// ---- live instances of a running room ----

CInstance* CRoom::NewInstance(float x, float y, int32_t objectIndex, const float* depth, CLayer* layer)
{
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    // The depth must be set before AddToActiveList, which places the instance by depth. Without
    // one, the depth from construction stands.
    if (depth != nullptr)
        instance->i_depth = *depth;
    if (physicsWorld != nullptr)
        instance->CreatePhysicsBody(physicsWorld);
    AddToActiveList(instance);
    Instance_AddToIdMap(instance);
    // One of the two hooks places the instance, never both: the given layer when there is one,
    // otherwise the world's own choice in addInstance.
    if (layer != nullptr) {
        if (g_RoomWorld.addInstanceToLayer)
            g_RoomWorld.addInstanceToLayer(this, layer, instance);
    } else if (g_RoomWorld.addInstance) {
        g_RoomWorld.addInstance(this, instance);
    }
    if (g_RoomWorld.addToCollisionTree)
        g_RoomWorld.addToCollisionTree(instance);
    return instance;
}

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex)
{
    return NewInstance(x, y, objectIndex, nullptr, nullptr);
}

CInstance* CRoom::AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex)
{
    // NewInstance takes a pointer so that null can mean no depth given; it copies the value, so a
    // local is enough. Depths beyond 16777216 either way may be rounded by the float.
    const float at = float(depth);
    return NewInstance(x, y, objectIndex, &at, nullptr);
}

CInstance* CRoom::AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex)
{
    // No layer means no instance, so callers must expect null.
    if (layer == nullptr)
        return nullptr;
    // Without the depth hook the instance still joins the layer but keeps the depth it was
    // constructed with.
    if (g_RoomWorld.layerDepth == nullptr)
        return NewInstance(x, y, objectIndex, nullptr, layer);
    const float at = g_RoomWorld.layerDepth(layer);
    return NewInstance(x, y, objectIndex, &at, layer);
}
