// Joints between the bodies of a physics world: their records by id (from 1, never reused),
// the creators of each kind, motors, their values by field code, and deletion (a gear goes
// before the joints it turns).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;
class CPhysicsObject;

// Kinds as the field codes test them (the library's numbering; a rope is kind 10 although the
// library holds it as a distance joint with a maximum length).
constexpr int32_t kJointRevolute = 1, kJointPrismatic = 2, kJointDistance = 3, kJointPulley = 4, kJointGear = 6,
                  kJointWheel = 7, kJointWeld = 8, kJointFriction = 9, kJointRope = 10;

struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    float frequency = 0, dampingRatio = 0;   // distance, wheel and weld springs

    void EnableMotor(bool on);
    float GetValue(int32_t field) const;
    void SetValue(int32_t field, float value);
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// 1 when the joint was deleted, else 0.
int32_t Physics_DeleteJoint(CPhysicsWorld* world, int32_t id);

// The creators: the new joint's id, or -1 when refused. Positions in pixels.
int32_t Physics_CreateDistanceJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float ax, float ay, float bx, float by,
                                    bool collide);
int32_t Physics_CreateRopeJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float ax, float ay, float bx, float by,
                                float maxLength, bool collide);
int32_t Physics_CreateRevoluteJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float lower, float upper,
                                    bool limit, float maxTorque, float speed, bool motor, bool collide);
int32_t Physics_CreatePrismaticJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float axisX,
                                     float axisY, float lower, float upper, bool limit, float maxForce, float speed,
                                     bool motor, bool collide);
int32_t Physics_CreatePulleyJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float gax, float gay, float gbx, float gby,
                                  float lax, float lay, float lbx, float lby, float ratio, bool collide);
int32_t Physics_CreateWheelJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float axisX, float axisY,
                                 bool motor, float maxTorque, float speed, float frequency, float ratio, bool collide);
int32_t Physics_CreateWeldJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float angle,
                                float frequency, float ratio, bool collide);
int32_t Physics_CreateFrictionJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float maxForce,
                                    float maxTorque, bool collide);
int32_t Physics_CreateGearJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, CPhysicsJoint* j1, CPhysicsJoint* j2,
                                float ratio);

// The joint's lines for one of its bodies (an instance's debug drawing).
void Physics_DrawJointDebug(b2Joint* joint, const b2Body* body, float scale);
