// Fixture templates and the bodies made from them: a fixture (shape and material) is kept in
// a table by id until deleted; binding it to an instance gives the instance a physics object
// (its library body, the bind offset and the fixtures bound to it by id) in the room's world.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsWorld;

enum class PhysicsShape { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    std::vector<b2Vec2> points;   // metres
    int32_t pointCapacity = 0;
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id = 0;

    PhysicsShape shape = PhysicsShape::None;
    float radius = 0;
    float halfWidth = 0, halfHeight = 0;
    float density = 0, friction = 0.2f, restitution = 0;
    bool sensor = false;
    int16_t group = 0;

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // False when the fixture refuses the point (a concave or anti-clockwise polygon point
    // ends the program first).
    bool AddPoint(float x, float y);
};

// A new fixture with the defaults, in the table.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// 1 when a fixture with that id was removed and freed, else 0.
int32_t PhysicsFixture_Delete(int32_t id);
// Every fixture freed (program end); ids go on counting.
void PhysicsFixture_Clear();

struct PhysicsBoundFixture {
    int32_t id = 0;
    std::vector<b2Fixture*> parts;   // one, or one edge per segment of a chain
};

class CPhysicsObject {
public:
    ~CPhysicsObject();

    b2Body* body = nullptr;
    float offsetX = 0, offsetY = 0;       // pixels
    float previousX = 0, previousY = 0;   // metres
    int32_t category = -1;
    int32_t nextFixtureId = 0;
    std::vector<PhysicsBoundFixture> fixtures;
    CPhysicsWorld* world = nullptr;

    int32_t AddFixture(const std::vector<b2Fixture*>& parts);
    bool RemoveFixture(int32_t id);
    b2Fixture* Fixture(int32_t id) const;

    float GetFriction(int32_t id) const;
    float GetDensity(int32_t id) const;
    float GetRestitution(int32_t id) const;
    void SetFriction(int32_t id, float value);
    void SetDensity(int32_t id, float value);
    void SetRestitution(int32_t id, float value);

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetMassData(float mass, float cx, float cy, float inertia);

    // Frees the runner's data of every library fixture and clears them from the contacts
    // (before the body goes).
    void ForgetFixtures();
};

// Binds a fixture to an instance (making its body when needed): the bound id, or -1.
int32_t Physics_BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* instance, float offsetX,
                            float offsetY);
bool Physics_TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);
