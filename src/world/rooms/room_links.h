// What rooms need of parts of the world built beside them: the layer manager, the collision
// tree, the physics world, cameras, background sizes and event dispatch. Each part installs its
// functions when it starts; every entry may be null, and then nothing happens (no layers, no
// tree, no physics world, no cameras, backgrounds of unknown size, no events).
#pragma once

#include <cstdint>

class CInstance;
struct CLayer;
class CPhysicsWorld;
class CRoom;
struct CRoomView;

struct RoomWorldLink {
    // Layer manager.
    void (*buildRoomLayers)(CRoom* room, const uint8_t* layerList);   // the ROOM record's layer block
    void (*copyRoomLayers)(CRoom* target, const CRoom* source);
    void (*cleanUpRoomLayers)(CRoom* room);
    // An instance made from a definition: onto the layer the room's instance element names.
    void (*placeDefinedInstance)(CRoom* room, CInstance* instance);
    // A new instance: onto the layer it names, else a dynamic layer of its depth.
    void (*addInstance)(CRoom* room, CInstance* instance);
    void (*addInstanceToLayer)(CRoom* room, CLayer* layer, CInstance* instance);
    float (*layerDepth)(const CLayer* layer);
    void (*removeInstance)(CRoom* room, CInstance* instance);

    // Collision tree: enter an instance; whether the tree is on (collision-tree mode); delete
    // and rebuild the whole tree around a large purge.
    void (*addToCollisionTree)(CInstance* instance);
    bool (*collisionTreeMode)();
    void (*deleteCollisionTree)();
    void (*rebuildCollisionTree)();

    // Physics: a world with its scale and update speed; its gravity; a copy; its end.
    CPhysicsWorld* (*createPhysicsWorld)(float pixelsToMetres, int32_t updateSpeed);
    void (*setPhysicsGravity)(CPhysicsWorld* world, float x, float y);
    CPhysicsWorld* (*copyPhysicsWorld)(const CPhysicsWorld* world);
    void (*destroyPhysicsWorld)(CPhysicsWorld* world);

    // Version-2 cameras: one made from a view; a clone; destroying one.
    int32_t (*createCameraFromView)(const CRoomView& view);
    int32_t (*cloneCamera)(int32_t cameraId);
    void (*destroyCamera)(int32_t cameraId);

    // A background resource's size; false when it does not exist.
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);

    // Performs an event (type, subtype) on an instance.
    void (*performEvent)(CInstance* instance, int32_t type, int32_t subtype);

    // The game speed in frames per second (version-2 physics worlds step at it).
    float (*gameSpeed)();
};
extern RoomWorldLink g_RoomWorld;

// Points the instances' view of "the running room" (its lists, its physics world, re-placing
// and letting go of an instance) at g_CurrentRoom.
void Room_InstallInstanceLinks();
