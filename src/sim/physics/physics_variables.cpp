// The phy_ variables of an instance with a body: read from and written to its body, with
// positions and velocities in pixels and angles in degrees.
#include "sim/physics/physics_variables.h"

#include <cmath>

#include "core/system/timing.h"
#include "script/value.h"
#include "sim/physics/physics_body.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_world.h"
#include "vm/links/builtin_globals_link.h"
#include "world/variables/builtin_globals_conventions.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace {

constexpr float kPi = 3.1415927f;

// The step rate the speed variables divide by.
float StepRate()
{
    // The newer branch follows the timer's rate, the older one the room's own speed. The getters
    // never divide by the 0 of a missing room, because the current world comes from the same room
    // and they return first.
    if (g_GameHeader.majorVersion > 1)
        return float(g_GameTimer.GetFPS());
    return g_CurrentRoom != nullptr ? float(g_CurrentRoom->speed) : 0.0f;
}

}  // namespace

// Copies one property of the instance's body into `out`, converting lengths from metres to pixels.
// `instance` must not be null. When the result is false, `out` has not been written.
bool Physics_GetVariable(int32_t variable, CInstance* instance, int32_t index, ScriptValue* out)
{
    CPhysicsObject* p = instance->i_physicsobject;
    if (p == nullptr || p->body == nullptr)
        return false;
    const b2Body* b = p->body;
    CPhysicsWorld* world = Physics_CurrentWorld();
    // Metres per pixel, so lengths are divided by it: at 0.1 a body at 5 metres reads 50. The 0
    // used without a world is never divided by, since each case that needs the scale tests
    // `scaled` first.
    const float s = world != nullptr ? world->pixelToMetre : 0.0f;
    const bool scaled = world != nullptr;
    double v = 0;
    switch (variable) {
    // The sign is the body's own, while the world's update turns it round for the image angle: a
    // quarter turn reads 90 here and sets the image to -90.
    case PHY_ROTATION: v = b->GetAngle() * 180.0f / kPi; break;
    case PHY_POSITION_X: if (!scaled) return false; v = b->GetPosition().x / s; break;
    case PHY_POSITION_Y: if (!scaled) return false; v = b->GetPosition().y / s; break;
    case PHY_ANGULAR_VELOCITY: v = b->GetAngularVelocity() * 180.0f / kPi; break;
    case PHY_LINEAR_VELOCITY_X: if (!scaled) return false; v = b->GetLinearVelocity().x / s; break;
    case PHY_LINEAR_VELOCITY_Y: if (!scaled) return false; v = b->GetLinearVelocity().y / s; break;
    // Pixels per step instead of per second: 6 metres per second at scale 0.1 and rate 60 is 60
    // pixels per second, so 1.
    case PHY_SPEED_X: if (!scaled) return false; v = b->GetLinearVelocity().x / s / StepRate(); break;
    case PHY_SPEED_Y: if (!scaled) return false; v = b->GetLinearVelocity().y / s / StepRate(); break;
    case PHY_SPEED: {
        if (!scaled) return false;
        const float x = b->GetLinearVelocity().x / s / StepRate(), y = b->GetLinearVelocity().y / s / StepRate();
        v = std::sqrt(x * x + y * y);
        break;
    }
    case PHY_ANGULAR_DAMPING: v = b->GetAngularDamping(); break;
    case PHY_LINEAR_DAMPING: v = b->GetLinearDamping(); break;
    case PHY_BULLET: v = b->IsBullet() ? 1 : 0; break;
    case PHY_FIXED_ROTATION: v = b->IsFixedRotation() ? 1 : 0; break;
    case PHY_ACTIVE: v = b->IsEnabled() ? 1 : 0; break;
    case PHY_MASS: v = b->GetMass(); break;
    case PHY_INERTIA: v = b->GetInertia(); break;   // about the body origin
    case PHY_COM_X: if (!scaled) return false; v = b->GetWorldCenter().x / s; break;
    case PHY_COM_Y: if (!scaled) return false; v = b->GetWorldCenter().y / s; break;
    case PHY_DYNAMIC: v = b->GetType() == b2_dynamicBody ? 1 : 0; break;
    case PHY_KINEMATIC: v = b->GetType() == b2_kinematicBody ? 1 : 0; break;
    case PHY_SLEEPING: v = b->IsAwake() ? 0 : 1; break;
    // Stored in metres by the world's update before its first step, so it is the place at the
    // start of the last update that was not paused.
    case PHY_POSITION_XPREVIOUS: if (!scaled) return false; v = p->previousX / s; break;
    case PHY_POSITION_YPREVIOUS: if (!scaled) return false; v = p->previousY / s; break;
    case PHY_COLLISION_POINTS:
        if (world == nullptr) return false;
        // Counts points over all manifolds of the contact being dispatched; it is 0 outside a
        // collision event or for an instance not in that contact.
        v = world->GetCollisionPointCount(instance);
        break;
    case PHY_COLLISION_X:
    case PHY_COLLISION_Y:
    case PHY_COL_NORMAL_X:
    case PHY_COL_NORMAL_Y: {
        if (world == nullptr)
            return false;
        float x = 0, y = 0;
        // `index` runs on through the manifolds: with two points in the first, index 2 is the
        // first point of the second. Points of one manifold share its normal.
        const bool normal = variable == PHY_COL_NORMAL_X || variable == PHY_COL_NORMAL_Y;
        const bool found = normal ? world->GetCollisionNormal(instance, index, &x, &y)
                                  : world->GetCollisionPoint(instance, index, &x, &y);
        // No such point: the result stays as it was.
        if (!found)
            return true;
        // No scaling here: the world has already turned points into pixels, and a normal is a
        // direction without a length unit.
        v = (variable == PHY_COLLISION_X || variable == PHY_COL_NORMAL_X) ? x : y;
        break;
    }
    default: return false;
    }
    SetReal(*out, v);
    return true;
}

// Writes one property; the index is ignored. Variables that can only be read, such as mass, total
// speed and the collision values, fall to the default and give false.
bool Physics_SetVariable(int32_t variable, CInstance* instance, int32_t, const ScriptValue* value)
{
    CPhysicsObject* p = instance->i_physicsobject;
    if (p == nullptr || p->body == nullptr)
        return false;
    b2Body* b = p->body;
    CPhysicsWorld* world = Physics_CurrentWorld();
    // Without a world the scale is 1, so lengths pass through unchanged.
    const float s = world != nullptr ? world->pixelToMetre : 1.0f;
    const float n = VarFloat(value);
    // Both are read up front because the setters take x and y together; writing one axis must hand
    // back the other as it was.
    const b2Vec2 pos = b->GetPosition(), vel = b->GetLinearVelocity();
    switch (variable) {
    case PHY_ROTATION: p->SetRotation(n); break;
    case PHY_POSITION_X: p->SetPosition(n * s, pos.y); break;
    case PHY_POSITION_Y: p->SetPosition(pos.x, n * s); break;
    case PHY_ANGULAR_VELOCITY: p->SetAngularVelocity(n); break;
    case PHY_LINEAR_VELOCITY_X: p->SetLinearVelocity(n * s, vel.y); break;
    case PHY_LINEAR_VELOCITY_Y: p->SetLinearVelocity(vel.x, n * s); break;
    // The reverse of the getter: 2 pixels per step at scale 0.1 and rate 60 becomes 12 metres per
    // second.
    case PHY_SPEED_X: p->SetLinearVelocity(n * s * StepRate(), vel.y); break;
    case PHY_SPEED_Y: p->SetLinearVelocity(vel.x, n * s * StepRate()); break;
    case PHY_ANGULAR_DAMPING:
        // NaN, infinite and negative values leave the damping as it was, though the call still
        // returns true because the variable itself is known.
        if (Physics_Check(Physics_Finite(n) && n >= 0, "b2IsValid(angularDamping) && angularDamping >= 0.0f"))
            b->SetAngularDamping(n);
        break;
    case PHY_LINEAR_DAMPING:
        if (Physics_Check(Physics_Finite(n) && n >= 0, "b2IsValid(linearDamping) && linearDamping >= 0.0f"))
            b->SetLinearDamping(n);
        break;
    // Switches turn on strictly above one half, so 0.5 is off and 1 is on.
    case PHY_BULLET: b->SetBullet(n > 0.5f); break;
    case PHY_FIXED_ROTATION: b->SetFixedRotation(n > 0.5f); break;
    case PHY_ACTIVE: b->SetEnabled(n > 0.5f); break;
    default: return false;
    }
    return true;
}
