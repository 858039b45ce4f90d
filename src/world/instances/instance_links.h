// What instances need of parts of the world built on top of them: the collision tree and
// its queues, the running room's two instance lists, the layers, the physics world and the
// script runtime's accessor objects. Each of those parts installs its functions when it
// starts; every entry may be null, and then nothing happens (no tree, no room, no bodies).
#pragma once

#include <cstdint>

#include "vm/variables/builtin_variables.h"

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;
class QNObjectBase;
struct BoundingBox;

// The fixture an instance's body gets: the shape already scaled into the world's units.
struct PhysicsFixtureDesc {
    int32_t shape;            // kPhysicsShapeCircle, kPhysicsShapePolygon or kPhysicsShapeNone
    int32_t pointCount;       // polygon points (x, y pairs) in the order they are added
    const float* points;
    float radius;             // circle
    float offsetX, offsetY;   // where the body sits relative to the instance
    float linearDamping, angularDamping;
    bool sensor;
    int32_t group;
    float density, restitution, friction;
    bool awake;
    bool kinematic;           // sets the fixture's kinematic flag; false leaves it alone
};
constexpr int32_t kPhysicsShapeNone = -1;
constexpr int32_t kPhysicsShapeCircle = 0;
constexpr int32_t kPhysicsShapePolygon = 1;

struct InstanceWorldLink {
    // Collision tree: queue for re-entry and the next pass; move the tree entry from the old
    // box; leave the tree and both queues.
    void (*markDirty)(CInstance* instance);
    void (*moveInTree)(CInstance* instance, const BoundingBox& oldBox);
    void (*removeFromCollision)(CInstance* instance);

    // The running room: heads of its active and deactivated lists (null without a room);
    // re-placing an active instance by its depth; letting go of an instance.
    CInstance* (*activeHead)();
    CInstance* (*deactivatedHead)();
    void (*replaceInActiveList)(CInstance* instance);
    void (*unlinkFromRoom)(CInstance* instance);
    CPhysicsWorld* (*physicsWorld)();

    // Version-2 layers: the instance's activation changed.
    void (*activationChanged)(CInstance* instance);

    // Physics: the world's pixels-to-metres scale; a fixture made from desc, bound to the
    // instance's body (made when needed); the body destroyed in the world; a body's
    // physics object deleted (with its joints).
    float (*physicsScale)(CPhysicsWorld* world);
    void (*bindFixture)(CPhysicsWorld* world, CInstance* instance, const PhysicsFixtureDesc& desc);
    void (*destroyBody)(CPhysicsWorld* world, CPhysicsObject* body);
    void (*deletePhysicsObject)(CPhysicsObject* body);

    // Object-globals games: an accessor object over a built-in variable's getter and setter.
    QNObjectBase* (*newNativeAccessor)(BuiltinGetter getter, BuiltinSetter setter);
};
extern InstanceWorldLink g_InstanceWorld;
