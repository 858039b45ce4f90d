// The joint built-ins: the two instances found and checked for bodies and a world, the
// arguments read in order, and one creator of the world called; motors, values and deletion
// by joint id.
#include <cstdio>

#include "script/value.h"
#include "sim/physics/physics_body.h"
#include "sim/physics/physics_joint.h"
#include "sim/physics/physics_registration.h"
#include "sim/physics/physics_world.h"
#include "vm/calls/arg_getters.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"

namespace {

using Args = ScriptValue*;
// Turns the revolute limits from degrees to radians: a limit of 90 becomes 90 * kPi / 180, about
// 1.5708. The other creators' arguments are passed on as they are read.
constexpr float kPi = 3.1415927f;

// Short readers for one argument by its zero-based index. Each creator below holds its script
// signature as a run of these calls, so an index there is the argument's position in the script
// call.
int32_t I(Args a, int i) { return GetArgInt32(a, i); }
float F(Args a, int i) { return GetArgFloat(a, i); }
bool B(Args a, int i) { return GetArgBool(a, i); }
void Error(const char* message) { ReportScriptError(message, false); }

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

// An instance argument: self, other, an instance id, or an object's first instance.
CInstance* Resolve(int32_t value, CInstance* self, CInstance* other)
{
    // The two special values are tested before the general refusal of negatives below, which would
    // otherwise swallow them.
    if (value == -1)
        return self;
    if (value == -2)
        return other;
    // Any other negative, such as -5, gives null here without reaching the iterator; the caller
    // reports it.
    if (value < 0)
        return nullptr;
    InstanceIterator it;
    // An id or object index can match several instances, but the iterator is never advanced, so
    // only its first match is used.
    it.Init(value, self, other, false);
    return it.Current();
}

// The two bodies and the world for a creator, or false after its message.
bool Pair(Args a, CInstance* self, CInstance* other, const char* message, b2Body** bodyA, b2Body** bodyB,
          CPhysicsWorld** world)
{
    CInstance* inst[2] = {};
    // Both instances are looked up before either is checked for a body, so a missing second
    // instance is reported ahead of a first one without a body.
    for (int k = 0; k < 2; ++k) {
        inst[k] = Resolve(I(a, k), self, other);
        if (inst[k] == nullptr) {
            char text[256];
            // Prints the number the script passed: an unmatched -5 reads "Unable to find instance:
            // -5".
            std::snprintf(text, sizeof text, "Unable to find instance: %d", I(a, k));
            Error(text);
            return false;
        }
    }
    *world = Physics_CurrentWorld();
    // An instance can lack the physics object, or have one that holds no body yet; both count as
    // no representation. Without a current world that is the message given instead, as the more
    // basic cause.
    for (CInstance* i : inst) {
        if (i->i_physicsobject == nullptr || i->i_physicsobject->body == nullptr) {
            Error(*world != nullptr ? message : kNoWorld);
            return false;
        }
    }
    // Reached only when both instances do have bodies, so the world needs its own check.
    if (*world == nullptr) {
        Error(kNoWorld);
        return false;
    }
    *bodyA = inst[0]->i_physicsobject->body;
    *bodyB = inst[1]->i_physicsobject->body;
    // The body outputs are written only on this path; a caller must not use them after false.
    return true;
}

// Defines one built-in. The result is set to -1 first, so a failed Pair leaves the script with the
// same value as a creator's refusal. The call is pasted as text inside the if, so its arguments
// are read only after Pair succeeds, and it relies on the local names a, w, A and Bd. The second
// body is Bd because a local named B would hide the reader B(a, i) used in those calls.
#define CREATOR(name, message, call)                                           \
    void name(ScriptValue* r, CInstance* self, CInstance* other, int, Args a) \
    {                                                                          \
        SetReal(*r, -1);                                                       \
        b2Body *A = nullptr, *Bd = nullptr;                                    \
        CPhysicsWorld* w = nullptr;                                            \
        if (Pair(a, self, other, message, &A, &Bd, &w))                        \
            SetReal(*r, call);                                                 \
    }

// Arguments 0 and 1 are the instances Pair has already read, so each creator's own start at 2. The
// last index must stay one below the count in kBuiltins: here 6 against 7.
CREATOR(DistanceCreate, "physics_joint_distance_create: An instance does not have an associated physics representation",
        Physics_CreateDistanceJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6)))
CREATOR(RopeCreate, "physics_rope_distance_create: An instance does not have an associated physics representation",
        Physics_CreateRopeJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), B(a, 7)))
CREATOR(RevoluteCreate,
        "physics_joint_revolute_create: An instance does not have an associated physics representation",
        Physics_CreateRevoluteJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4) * kPi / 180.0f, F(a, 5) * kPi / 180.0f,
                                    B(a, 6), F(a, 7), F(a, 8), B(a, 9), B(a, 10)))
CREATOR(PrismaticCreate,
        "physics_joint_prismatic_create: An instance does not have an associated physics representation",
        Physics_CreatePrismaticJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), B(a, 8),
                                     F(a, 9), F(a, 10), B(a, 11), B(a, 12)))
CREATOR(PulleyCreate, "physics_joint_pulley_create: An instance does not have an associated physics representation",
        Physics_CreatePulleyJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                                  F(a, 10), B(a, 11)))
CREATOR(WheelCreate, "physics_joint_wheel_create: An instance does not have an associated physics representation",
        Physics_CreateWheelJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6), F(a, 7), F(a, 8), F(a, 9),
                                 F(a, 10), B(a, 11)))
CREATOR(WeldCreate, "physics_joint_weld_create: An instance does not have an associated physics representation",
        Physics_CreateWeldJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), B(a, 7)))
CREATOR(FrictionCreate,
        "physics_joint_friction_create: An instance does not have an associated physics representation",
        Physics_CreateFrictionJoint(w, A, Bd, F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6)))

void GearCreate(ScriptValue* r, CInstance* self, CInstance* other, int, Args a)
{
    SetReal(*r, -1);
    b2Body *A = nullptr, *Bd = nullptr;
    CPhysicsWorld* w = nullptr;
    // The world is checked after the joints here.
    CInstance* inst[2] = {};
    // The same lookup as in Pair, written out because the joint check has to come between the body
    // and world checks.
    for (int k = 0; k < 2; ++k) {
        inst[k] = Resolve(I(a, k), self, other);
        if (inst[k] == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", I(a, k));
            Error(text);
            return;
        }
    }
    w = Physics_CurrentWorld();
    // A missing body still yields the no-world message when there is no world, so only instances
    // with bodies get as far as the joint check.
    for (CInstance* i : inst) {
        if (i->i_physicsobject == nullptr || i->i_physicsobject->body == nullptr) {
            Error(w != nullptr ? "physics_joint_gear_create: An instance does not have an associated physics "
                                 "representation"
                               : kNoWorld);
            return;
        }
    }
    CPhysicsJoint* j1 = PhysicsJoint_Find(I(a, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(I(a, 3));
    // Both joints must exist, since the creator is handed their records and not their ids. With no
    // world either, this is the error the script sees.
    if (j1 == nullptr || j2 == nullptr) {
        Error(kNoJoint);
        return;
    }
    if (w == nullptr) {
        Error(kNoWorld);
        return;
    }
    // The loop above returned unless both physics objects and their bodies were non-null.
    A = inst[0]->i_physicsobject->body;
    Bd = inst[1]->i_physicsobject->body;
    SetReal(*r, Physics_CreateGearJoint(w, A, Bd, j1, j2, F(a, 4)));
}

// Looks up the joint id in argument 0 and reports a missing one itself, so the callers only have
// to skip their work on null.
CPhysicsJoint* Joint(Args a)
{
    CPhysicsJoint* j = PhysicsJoint_Find(I(a, 0));
    if (j == nullptr)
        Error(kNoJoint);
    return j;
}

void EnableMotor(ScriptValue* r, CInstance*, CInstance*, int, Args a)
{
    SetReal(*r, 0);
    if (CPhysicsJoint* j = Joint(a))
        j->EnableMotor(B(a, 1));
}

void GetValue(ScriptValue* r, CInstance*, CInstance*, int, Args a)
{
    // The default for a missing joint, so a script cannot tell that case from a stored value of 0
    // by the result alone.
    SetReal(*r, 0);
    if (CPhysicsJoint* j = Joint(a))
        SetReal(*r, j->GetValue(I(a, 1)));
}

void SetValue(ScriptValue* r, CInstance*, CInstance*, int, Args a)
{
    SetReal(*r, 0);
    // Argument 1 is the field code and argument 2 the new value; the result stays 0 either way.
    if (CPhysicsJoint* j = Joint(a))
        j->SetValue(I(a, 1), F(a, 2));
}

void Delete(ScriptValue* r, CInstance*, CInstance*, int, Args a)
{
    SetReal(*r, 0);
    // Deletion needs the current world, unlike the three built-ins above, which go by joint id
    // alone.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error(kNoWorld);
        return;
    }
    // The returned 1 or 0 is not passed on: the script gets 0 in both cases.
    Physics_DeleteJoint(w, I(a, 0));
}

// Script name, handler and argument count. The handlers ignore their int parameter and read by
// fixed index, so a count must cover the highest index read: RevoluteCreate reads up to 10, hence
// 11. Change both together.
const PhysicsBuiltin kBuiltins[] = {
    {"physics_joint_distance_create", DistanceCreate, 7},
    {"physics_joint_rope_create", RopeCreate, 8},
    {"physics_joint_revolute_create", RevoluteCreate, 11},
    {"physics_joint_prismatic_create", PrismaticCreate, 13},
    {"physics_joint_pulley_create", PulleyCreate, 12},
    {"physics_joint_wheel_create", WheelCreate, 12},
    {"physics_joint_weld_create", WeldCreate, 8},
    {"physics_joint_friction_create", FrictionCreate, 7},
    {"physics_joint_gear_create", GearCreate, 5},
    {"physics_joint_enable_motor", EnableMotor, 2},
    {"physics_joint_get_value", GetValue, 2},
    {"physics_joint_set_value", SetValue, 3},
    {"physics_joint_delete", Delete, 1},
};

}  // namespace

// The entry count comes from the array's size, so a new row needs no change here. This function
// sits outside the unnamed namespace so that other files can call it.
void Physics_RegisterJointBuiltins() { Physics_Register(kBuiltins, sizeof kBuiltins / sizeof kBuiltins[0]); }
