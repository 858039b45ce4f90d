// A room's physics world: the library world with the runner's state around it (the contact
// records of one update, the 32 collision categories, the pixel-to-metre scale, the update
// speed and iterations, the pause flag, the joints' records and the debug drawer), its frame
// of simulation and the collision events it sends.
#pragma once

#include <box2d/box2d.h>

#include "sim/physics/physics_particles.h"

#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;
class CRoom;
struct CPhysicsJoint;

// What the runner keeps with each library fixture (its user data): the 32-bit category and
// mask the contact filter reads, the group, and the fixture that stands for all the edges of a
// chain in the contact records.
struct PhysicsFixtureData {
    uint32_t category = 0;
    uint32_t mask = 0;
    int16_t group = 0;
    b2Fixture* representative = nullptr;
};
PhysicsFixtureData* Physics_FixtureData(const b2Fixture* fixture);
CInstance* Physics_BodyInstance(const b2Body* body);

// One fixture pair's collisions since the last dispatch.
struct PhysicsContactRecord {
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[8];
    float worldPoints[8][6];   // normal x, y, point 1 x, y, point 2 x, y (metres)
};

class PhysicsContactStack {
public:
    void Push(b2Contact* contact);
    bool Empty() const { return count_ == 0; }
    // The last record, removed from the stack (valid until the next Push).
    PhysicsContactRecord* Pop();
    void RemoveFixture(const b2Fixture* fixture);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return int32_t(records_.size()); }

private:
    static uint64_t Key(const b2Fixture* a, const b2Fixture* b);
    // The record of a pair through an open-addressed index (kept from update to update, so
    // that a warm world allocates nothing): its slot, or the empty slot where it would go.
    struct IndexSlot {
        uint64_t key = 0;
        int32_t record = -1;
    };
    size_t Find(uint64_t key) const;
    void Grow();
    std::vector<PhysicsContactRecord> records_ = std::vector<PhysicsContactRecord>(10);
    int32_t count_ = 0;
    std::vector<IndexSlot> index_ = std::vector<IndexSlot>(32);
    std::vector<size_t> used_;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : world_(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* world_;
};

// The category and group rule over the runner's 32-bit categories.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

struct PhysicsCategory {
    int32_t objectIndex = -1;
    uint32_t bits = 0;
    uint32_t mask = 0;
};

class CPhysicsDebugRender;

// The most library steps one frame takes: a game whose update speed asks for more per frame
// gets this many, sharing the frame's time equally.
constexpr int32_t kMaxStepsPerFrame = 100;
// The most velocity and position iterations one step takes: the solver's work grows with
// them for every contact and joint, and together with the step cap this keeps a frame within
// what it can afford.
constexpr int32_t kMaxIterationsPerStep = 100;

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelToMetre, int32_t updateSpeed);
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // False (reported, the gravity kept) when it is no number, would pull a body past them, or
    // would move a body in one step further than the step's clamp can measure.
    bool SetGravity(float x, float y);
    // False (reported, the speed kept) when the world's gravity would move a body in one step of
    // the new speed further than the clamp can measure.
    bool SetUpdateSpeed(int32_t speed);
    void Update(int32_t rate, bool anyOnPath);
    void DispatchCollisions();
    void RemoveFixtureContacts(const b2Fixture* fixture);

    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

    // Bodies and fixtures (physics_bind.cpp).
    int32_t AssignCollisionCategory(int32_t objectIndex);
    void DestroyBody(CPhysicsObject* object);

    PhysicsContactStack contacts;
    PhysicsContactRecord* dispatching = nullptr;
    b2World* world = nullptr;
    CPhysicsDebugRender* debugRender = nullptr;
    CRunnerContactListener* listener = nullptr;
    CRunnerContactFilter filter;
    int32_t updateSpeed = 0;
    int32_t iterations = 10;
    float pixelToMetre = 0.1f;
    bool paused = false;
    PhysicsCategory categories[32];
    PhysicsParticleSystem particles;

private:
    void Init(float pixelToMetre, int32_t updateSpeed, b2Vec2 gravity);
    void UpdatePaths();
    bool RecordOf(const CInstance* instance) const;
};

// Every joint of the world that holds this body, deleted with its record (gears on them first).
void Physics_DeleteBodyJoints(CPhysicsWorld* world, b2Body* body);
// Every joint record of the world, deleted (at the world's end).
void Physics_DeleteWorldJoints(CPhysicsWorld* world);

// The running room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
