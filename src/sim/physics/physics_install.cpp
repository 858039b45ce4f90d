/*
 * Connects the physics code to the rest of the runner, which reaches it through tables of function
 * pointers. Physics_Install fills the links for rooms, instances, the game loop, the loader and
 * the built-in variables with the small adapters defined here. Physics_Register and
 * Function_Physics_Init separately enter the script functions. An instance with a described
 * fixture goes through BindDescribed, which runs it through the same template and binding calls
 * that the fixture table offers.
 */
#include "sim/physics/physics_install.h"

#include "sim/physics/physics_body.h"
#include "sim/physics/physics_builtins.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_mass.h"
#include "sim/physics/physics_registration.h"
#include "sim/physics/physics_variables.h"
#include "sim/physics/physics_world.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/run/running_event.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/object.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"

namespace {

// A room's world; a scale the world cannot work with gives none.
CPhysicsWorld* CreateWorld(float scale, int32_t updateSpeed)
{
    // Null here means the room goes without a physics world, a case Step allows for.
    if (!Physics_ScaleAcceptable(scale))
        return nullptr;
    return new CPhysicsWorld(scale, updateSpeed);
}

void SetGravity(CPhysicsWorld* world, float x, float y) { world->SetGravity(x, y); }

// The copy is a separate heap object that has to be released through DestroyWorld in its turn.
CPhysicsWorld* CopyWorld(const CPhysicsWorld* world) { return new CPhysicsWorld(*world); }
void DestroyWorld(CPhysicsWorld* world) { delete world; }

float Scale(CPhysicsWorld* world) { return world->pixelToMetre; }

// An object's fixture, made as a template, bound and forgotten again. Outside any event (the
// instances a room starts with, those a room switch carries in) the body belongs to the
// instance being created, so what binding reports names that object's create event, not
// whatever event was prepared or ran last.
void BindDescribed(CPhysicsWorld* world, CInstance* instance, const PhysicsFixtureDesc& d)
{
    const bool outside = Event_Depth == 0;
    // Built before the fixture so that it covers both creating and binding. Inside an event the
    // current values are passed straight back in, which leaves the event as it was.
    const CurrentEventScope event(outside ? instance->i_objindex : Current_Event_Object,
                                  outside ? kEventCreate : Current_Event_Type,
                                  outside ? 0 : Current_Event_Number);
    CPhysicsFixture* f = PhysicsFixture_Create();
    if (d.shape == kPhysicsShapeCircle) {
        f->SetCircleShape(d.radius);
    } else if (d.shape == kPhysicsShapePolygon) {
        f->SetPolygonShape();
        // Coordinates lie in pairs, so point 2 is read from entries 4 and 5. They go directly into
        // the list and do not pass through AddPoint.
        for (int32_t k = 0; k < d.pointCount; ++k)
            f->points.push_back({d.points[2 * k], d.points[2 * k + 1]});
    }
    f->linearDamping = d.linearDamping;
    f->angularDamping = d.angularDamping;
    f->sensor = d.sensor;
    // The library's group index is 16 bits wide, hence the narrowing.
    f->group = int16_t(d.group);
    f->density = d.density;
    f->restitution = d.restitution;
    f->friction = d.friction;
    f->awake = d.awake;
    // The flag is only ever raised; a description that isn't kinematic leaves the template's own
    // default.
    if (d.kinematic)
        f->kinematic = true;
    Physics_BindFixture(world, f, instance, d.offsetX, d.offsetY);
    // The template was needed only for this one binding; removing it keeps the table from growing
    // with every instance created.
    PhysicsFixture_Delete(f->id);
}

// The body goes with its physics object.
void DestroyBody(CPhysicsWorld*, CPhysicsObject* object) { delete object; }
void DeleteObject(CPhysicsObject* object) { delete object; }

void Step(CRoom* room, int32_t rate, bool anyOnPath)
{
    // Rooms without a physics world are simply skipped.
    if (room->physicsWorld != nullptr)
        room->physicsWorld->Update(rate, anyOnPath);
}

}  // namespace

// Reads exactly count entries, so the caller's count must match its array.
void Physics_Register(const PhysicsBuiltin* entries, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        Function_Add(entries[k].name, entries[k].fn, entries[k].args, 1);
}

void Function_Physics_Init()
{
    Physics_RegisterWorldBuiltins();
    Physics_RegisterJointBuiltins();
    Physics_RegisterParticleBuiltins();
}

// Has to run before anything calls through these links. The assignments are plain, so a second
// call stores the same pointers again.
void Physics_Install()
{
    g_RoomWorld.createPhysicsWorld = CreateWorld;
    g_RoomWorld.setPhysicsGravity = SetGravity;
    g_RoomWorld.copyPhysicsWorld = CopyWorld;
    g_RoomWorld.destroyPhysicsWorld = DestroyWorld;
    g_InstanceWorld.physicsScale = Scale;
    g_InstanceWorld.bindFixture = BindDescribed;
    g_InstanceWorld.destroyBody = DestroyBody;
    g_InstanceWorld.deletePhysicsObject = DeleteObject;
    g_GameLoopHooks.physicsStep = Step;
    // Gives the loader its own way to turn reports on. If the command line has done so already,
    // the second call changes nothing but to empty the context text again.
    g_LoaderHooks.installPhysicsAssertions = Physics_InitAssertHandler;
    g_BuiltinVarLink.physicsGet = Physics_GetVariable;
    g_BuiltinVarLink.physicsSet = Physics_SetVariable;
    if (g_CommandLine.debug)
        Physics_InitAssertHandler();
}
