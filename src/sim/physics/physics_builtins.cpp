// The world, fixture and body built-ins: each reads its arguments, turns pixels into metres
// and calls one world, fixture or body operation, reporting what is missing first.
#include "sim/physics/physics_builtins.h"

#include <cmath>

#include "core/system/timing.h"
#include "script/value.h"
#include "sim/physics/physics_body.h"
#include "sim/physics/physics_debug_draw.h"
#include "sim/physics/physics_mass.h"
#include "sim/physics/physics_registration.h"
#include "sim/physics/physics_world.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"
#include "world/rooms/room.h"

namespace {

using Args = ScriptValue*;
constexpr float kPi = 3.1415927f;

int32_t I(Args a, int i) { return GetArgInt32(a, i); }
float F(Args a, int i) { return GetArgFloat(a, i); }
bool B(Args a, int i) { return GetArgBool(a, i); }

void Error(const char* message) { ReportScriptError(message, false); }

constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kCannotBind = "Cannot bind a fixture if no physics world exists for the current room";

// The room's world for the world settings, or null after the message.
CPhysicsWorld* SettingsWorld()
{
    // A missing room and a room without a world get different messages; in both cases the caller
    // sees null and has nothing more to report.
    if (g_CurrentRoom == nullptr) {
        Error(kNoRoom);
        return nullptr;
    }
    if (g_CurrentRoom->physicsWorld == nullptr)
        Error(kNoWorld);
    return g_CurrentRoom->physicsWorld;
}

// The fixture id is argument 0 for the functions that use this helper.
CPhysicsFixture* Fixture(Args a)
{
    CPhysicsFixture* f = PhysicsFixture_Find(I(a, 0));
    if (f == nullptr)
        Error(kNoFixture);
    return f;
}

// The fixture and the room's world for the shape setters that scale; null after a message.
CPhysicsWorld* ShapeWorld()
{
    // Sizes are turned into metres when a setter runs, so a world must exist before the shape is
    // given. Changing the world's scale later does not resize shapes already stored.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr)
        Error(kNoWorld);
    return w;
}

// The calling instance's physics object, or null after the message.
CPhysicsObject* Body(CInstance* self)
{
    // A physics object can outlive its body, since destroying the body only nulls the pointer.
    // Both must therefore be tested.
    CPhysicsObject* p = self != nullptr ? self->i_physicsobject : nullptr;
    if (p == nullptr || p->body == nullptr) {
        Error(kNoBody);
        return nullptr;
    }
    return p;
}

// The calling instance's object and the world, both checked in that order.
bool BodyAndWorld(CInstance* self, CPhysicsObject** p, CPhysicsWorld** w)
{
    *p = Body(self);
    // Returning here keeps it to one message when both the body and the world are missing.
    if (*p == nullptr)
        return false;
    *w = Physics_CurrentWorld();
    if (*w == nullptr) {
        Error(kNoWorld);
        return false;
    }
    return true;
}

// Instances marked or deactivated are still met by the iterator loops here, which use this test to
// pass over them.
bool Walkable(const CInstance* i) { return !i->i_marked && !i->i_deactivated; }

// Gives each built-in the one signature that the table expects, with the parameter names the other
// macros rely on.
#define BUILTIN(name) void name(ScriptValue* r, CInstance* self, CInstance* other, int argc, Args a)
#define UNUSED (void)self; (void)other; (void)argc

// ---- world ----

BUILTIN(WorldCreate)
{
    UNUSED;
    // The result is set before any test, so an early return still leaves a defined value.
    SetReal(*r, 0);
    if (g_CurrentRoom == nullptr) {
        Error(kNoRoom);
        return;
    }
    // The scale is metres per pixel. It is tested before the room is touched, so a refused scale
    // leaves an existing world as it was.
    const float scale = F(a, 0);
    if (!Physics_ScaleAcceptable(scale))
        return;
    // From major version 2 on the speed comes from the game timer; older games use the room's own
    // speed.
    const int32_t speed = g_GameHeader.majorVersion >= 2 ? int32_t(g_GameTimer.GetFPS()) : g_CurrentRoom->speed;
    // A second call in the same room adjusts the world in place, so its bodies stay; only the
    // first call makes one.
    if (CPhysicsWorld* w = g_CurrentRoom->physicsWorld) {
        w->pixelToMetre = scale;
        w->SetUpdateSpeed(speed);
    } else {
        g_CurrentRoom->physicsWorld = new CPhysicsWorld(scale, speed);
    }
}

BUILTIN(WorldGravity)
{
    UNUSED;
    SetReal(*r, 0);
    // Gravity is passed on as given, without the pixel scale.
    if (CPhysicsWorld* w = SettingsWorld())
        w->SetGravity(F(a, 0), F(a, 1));
}

BUILTIN(WorldUpdateSpeed)
{
    UNUSED;
    SetReal(*r, 0);
    if (CPhysicsWorld* w = SettingsWorld())
        w->SetUpdateSpeed(I(a, 0));
}

BUILTIN(WorldUpdateIterations)
{
    UNUSED;
    SetReal(*r, 0);
    if (CPhysicsWorld* w = SettingsWorld())
        w->iterations = I(a, 0);
}

BUILTIN(WorldDrawDebug)
{
    UNUSED;
    SetReal(*r, 0);
    if (CPhysicsWorld* w = SettingsWorld())
        Physics_DrawWorldDebug(w, GetArgUInt32(a, 0));
}

BUILTIN(PauseEnable)
{
    UNUSED;
    SetReal(*r, 0);
    // Has its own test and names the function in its message; a missing room and a missing world
    // are reported alike.
    if (g_CurrentRoom == nullptr || g_CurrentRoom->physicsWorld == nullptr) {
        Error("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    g_CurrentRoom->physicsWorld->paused = B(a, 0);
}

// ---- fixtures ----

BUILTIN(FixtureCreate)
{
    UNUSED;
    (void)a;
    // The script holds only the id; the other fixture functions look the template up by it.
    SetReal(*r, PhysicsFixture_Create()->id);
}

// The body is pasted in as a statement that can use f and the arguments a. The result is 0 whether
// or not the fixture was found. A comma in the body must stand inside parentheses, because braces
// do not shield it from the preprocessor.
#define FIXTURE_SETTER(name, body)              \
    BUILTIN(name)                               \
    {                                           \
        UNUSED;                                 \
        SetReal(*r, 0);                         \
        if (CPhysicsFixture* f = Fixture(a)) {  \
            body;                               \
        }                                       \
    }

// This setter takes no flag and can only switch kinematic on. Among the setters below, the
// collision group is narrowed to 16 bits, so 70000 would be stored as 4464. The values are stored
// untested here; binding is where they are checked.
FIXTURE_SETTER(FixtureSetKinematic, f->kinematic = true)
FIXTURE_SETTER(FixtureSetAwake, f->awake = B(a, 1))
FIXTURE_SETTER(FixtureSetDensity, f->density = F(a, 1))
FIXTURE_SETTER(FixtureSetRestitution, f->restitution = F(a, 1))
FIXTURE_SETTER(FixtureSetFriction, f->friction = F(a, 1))
FIXTURE_SETTER(FixtureSetGroup, f->group = int16_t(I(a, 1)))
FIXTURE_SETTER(FixtureSetSensor, f->sensor = B(a, 1))
FIXTURE_SETTER(FixtureSetLinearDamping, f->linearDamping = F(a, 1))
FIXTURE_SETTER(FixtureSetAngularDamping, f->angularDamping = F(a, 1))
FIXTURE_SETTER(FixtureSetPolygonShape, f->SetPolygonShape())
FIXTURE_SETTER(FixtureSetChainShape, f->SetChainShape(B(a, 1)))
FIXTURE_SETTER(FixtureSetCircleShape, if (CPhysicsWorld* w = ShapeWorld()) f->SetCircleShape(F(a, 1) * w->pixelToMetre))
FIXTURE_SETTER(FixtureSetBoxShape, if (CPhysicsWorld* w = ShapeWorld()) {
    // The arguments are half sizes in pixels: 64 and 32 at a scale of 0.1 are stored as 6.4 and
    // 3.2 metres.
    const float s = w->pixelToMetre;
    f->SetBoxShape(F(a, 1) * s, F(a, 2) * s);
})
FIXTURE_SETTER(FixtureSetEdgeShape, if (CPhysicsWorld* w = ShapeWorld()) {
    // All four numbers are coordinates, two for each end, so each one is scaled.
    const float s = w->pixelToMetre;
    f->SetEdgeShape(F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s);
})
FIXTURE_SETTER(FixtureAddPoint, if (CPhysicsWorld* w = ShapeWorld()) {
    // The point is stored in metres. One message stands for whatever reason AddPoint had to refuse
    // it.
    const float s = w->pixelToMetre;
    if (!f->AddPoint(F(a, 1) * s, F(a, 2) * s))
        Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
})

void Bind(ScriptValue* r, CInstance* self, CInstance* other, Args a, float ox, float oy)
{
    // Stays -1 if the fixture or the world is missing, so a script can tell a failed binding from
    // an id.
    SetReal(*r, -1);
    CPhysicsFixture* f = Fixture(a);
    if (f == nullptr)
        return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error(kCannotBind);
        return;
    }
    // Each instance visited overwrites the id, so the script gets the result of the last binding.
    // If that one failed the answer is -1 even though earlier instances were bound.
    int32_t id = -1;
    InstanceIterator it;
    it.Init(I(a, 1), self, other, false);
    for (CInstance* i = it.Current(); i != nullptr; i = it.Current()) {
        // The iterator moves on before the instance is used, so the loop does not depend on it
        // afterwards.
        it.Next();
        if (Walkable(i))
            id = Physics_BindFixture(w, f, i, ox, oy);
    }
    SetReal(*r, id);
}

// With no offset the body sits exactly at the instance's position.
BUILTIN(FixtureBind) { (void)argc; Bind(r, self, other, a, 0, 0); }
// The offset stays in pixels here; Physics_BindFixture turns it with the instance and scales it.
BUILTIN(FixtureBindExt) { (void)argc; Bind(r, self, other, a, F(a, 2), F(a, 3)); }

BUILTIN(FixtureDelete)
{
    UNUSED;
    // An unknown id is ignored without a message. Bodies already bound keep their fixtures,
    // because binding copied the shape and material into the library.
    PhysicsFixture_Delete(I(a, 0));
    SetReal(*r, 0);
}

// ---- bodies ----

#define BODY_CALL(name, body)                   \
    BUILTIN(name)                               \
    {                                           \
        UNUSED;                                 \
        SetReal(*r, 0);                         \
        CPhysicsObject* p = nullptr;            \
        CPhysicsWorld* w = nullptr;             \
        if (BodyAndWorld(self, &p, &w)) {       \
            const float s = w->pixelToMetre;    \
            (void)s;                            \
            body;                               \
        }                                       \
    }

BODY_CALL(ApplyForce, p->ApplyForce(F(a, 0) * s, F(a, 1) * s, F(a, 2), F(a, 3)))
BODY_CALL(ApplyImpulse, p->ApplyImpulse(F(a, 0) * s, F(a, 1) * s, F(a, 2), F(a, 3)))
BODY_CALL(ApplyLocalForce, p->ApplyLocalForce(F(a, 0) * s, F(a, 1) * s, F(a, 2), F(a, 3)))
BODY_CALL(ApplyLocalImpulse, p->ApplyLocalImpulse(F(a, 0) * s, F(a, 1) * s, F(a, 2), F(a, 3)))
BODY_CALL(ApplyAngularImpulse, p->ApplyAngularImpulse(F(a, 0)))
BODY_CALL(MassProperties, p->SetMassData(F(a, 0), F(a, 1) * s, F(a, 2) * s, F(a, 3)))

BUILTIN(ApplyTorque)
{
    // Written out rather than made with BODY_CALL, as a torque has no point to scale and so needs
    // no world.
    UNUSED;
    SetReal(*r, 0);
    if (CPhysicsObject* p = Body(self))
        p->ApplyTorque(F(a, 0));
}

BUILTIN(DrawDebug)
{
    UNUSED;
    (void)a;
    SetReal(*r, 0);
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error(kNoWorld);
        return;
    }
    // An instance without a physics object draws nothing and reports nothing. The factor is the
    // inverse of the scale, from metres back to pixels: 0.1 gives 10.
    if (self != nullptr && self->i_physicsobject != nullptr)
        Physics_DrawObjectDebug(self->i_physicsobject, 1.0f / w->pixelToMetre);
}

BUILTIN(TestOverlap)
{
    (void)argc;
    SetReal(*r, 0);
    // Body also refuses a null self, so self may be used freely from here on.
    if (Body(self) == nullptr)
        return;
    int32_t target = I(a, 3);
    // Here -1 stands for the calling instance, which is then tested at the new place against its
    // own present one.
    if (target == -1)
        target = self->i_id;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error(kNoWorld);
        return;
    }
    const float s = w->pixelToMetre;
    // Position becomes metres and the angle radians, as Physics_TestOverlap expects: 90 degrees
    // becomes about 1.5708.
    const float x = F(a, 0) * s, y = F(a, 1) * s, angle = F(a, 2) * kPi / 180.0f;
    InstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* i = it.Current(); i != nullptr; i = it.Current()) {
        it.Next();
        // One overlap settles the answer, so the remaining instances are not visited. Nothing is
        // moved by the test.
        if (Walkable(i) && Physics_TestOverlap(self, i, x, y, angle)) {
            SetReal(*r, 1);
            return;
        }
    }
}

BUILTIN(RemoveFixture)
{
    (void)argc;
    // Remains -1 if no instance with a body is met. Otherwise the last one visited decides: 1 if
    // it had the fixture to remove, 0 if not.
    SetReal(*r, -1);
    if (Physics_CurrentWorld() == nullptr) {
        Error(kCannotBind);
        return;
    }
    // This is the id that binding returned, not the id of the fixture template, and it comes after
    // the instance in the arguments.
    const int32_t id = I(a, 1);
    InstanceIterator it;
    it.Init(I(a, 0), self, other, false);
    for (CInstance* i = it.Current(); i != nullptr; i = it.Current()) {
        it.Next();
        if (Walkable(i) && i->i_physicsobject != nullptr && i->i_physicsobject->body != nullptr)
            SetReal(*r, i->i_physicsobject->RemoveFixture(id) ? 1 : 0);
    }
}

// Reads one material value of the fixture bound under the id in argument 0. Without a body the
// answer is -1, after the message.
#define MATERIAL_GET(name, getter)                               \
    BUILTIN(name)                                                \
    {                                                            \
        UNUSED;                                                  \
        CPhysicsObject* p = Body(self);                          \
        SetReal(*r, p != nullptr ? p->getter(I(a, 0)) : -1.0);   \
    }
// Changes the bound fixture on the calling instance's body only; the template and other instances
// keep their values.
#define MATERIAL_SET(name, setter)           \
    BUILTIN(name)                            \
    {                                        \
        UNUSED;                              \
        SetReal(*r, 0);                      \
        if (CPhysicsObject* p = Body(self))  \
            p->setter(I(a, 0), F(a, 1));     \
    }

// The first name is the built-in and the second the method it calls on the physics object; both
// happen to be spelt alike.
MATERIAL_GET(GetFriction, GetFriction)
MATERIAL_GET(GetDensity, GetDensity)
MATERIAL_GET(GetRestitution, GetRestitution)
MATERIAL_SET(SetFriction, SetFriction)
MATERIAL_SET(SetDensity, SetDensity)
MATERIAL_SET(SetRestitution, SetRestitution)

const PhysicsBuiltin kBuiltins[] = {
    {"physics_world_create", WorldCreate, 1},
    {"physics_world_gravity", WorldGravity, 2},
    {"physics_world_update_speed", WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", WorldUpdateIterations, 1},
    {"physics_world_draw_debug", WorldDrawDebug, 1},
    {"physics_pause_enable", PauseEnable, 1},
    {"physics_fixture_create", FixtureCreate, 0},
    {"physics_fixture_set_kinematic", FixtureSetKinematic, 1},
    {"physics_fixture_set_awake", FixtureSetAwake, 2},
    {"physics_fixture_set_density", FixtureSetDensity, 2},
    {"physics_fixture_set_restitution", FixtureSetRestitution, 2},
    {"physics_fixture_set_friction", FixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", FixtureSetGroup, 2},
    {"physics_fixture_set_sensor", FixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", FixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", FixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", FixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", FixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", FixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", FixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", FixtureSetChainShape, 2},
    {"physics_fixture_add_point", FixtureAddPoint, 3},
    {"physics_fixture_bind", FixtureBind, 2},
    {"physics_fixture_bind_ext", FixtureBindExt, 4},
    {"physics_fixture_delete", FixtureDelete, 1},
    {"physics_apply_force", ApplyForce, 4},
    {"physics_apply_impulse", ApplyImpulse, 4},
    {"physics_apply_local_force", ApplyLocalForce, 4},
    {"physics_apply_local_impulse", ApplyLocalImpulse, 4},
    {"physics_apply_torque", ApplyTorque, 1},
    {"physics_apply_angular_impulse", ApplyAngularImpulse, 1},
    {"physics_mass_properties", MassProperties, 4},
    {"physics_draw_debug", DrawDebug, 0},
    {"physics_test_overlap", TestOverlap, 4},
    {"physics_remove_fixture", RemoveFixture, 2},
    {"physics_get_friction", GetFriction, 1},
    {"physics_get_density", GetDensity, 1},
    {"physics_get_restitution", GetRestitution, 1},
    {"physics_set_friction", SetFriction, 2},
    {"physics_set_density", SetDensity, 2},
    {"physics_set_restitution", SetRestitution, 2},
};

}  // namespace

// The count comes from the array itself, so a new row needs no other change here. The number in
// each row has to agree with the arguments its function reads, since the functions ignore argc.
void Physics_RegisterWorldBuiltins() { Physics_Register(kBuiltins, sizeof kBuiltins / sizeof kBuiltins[0]); }
