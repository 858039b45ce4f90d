// The particle actions: one private particle system and 16 numbered slots for particle types
// and 16 for emitters, each created on first use.
#include "builtins/actions/action_families.h"

#include "script/value.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Turns the slot numbers that scripts pass into engine ids and hands the remaining arguments on to
// the particle system, type and emitter functions. The state sits in g_Particles, where a negative
// id means that nothing has been made yet. Handlers that define a type get their id from
// EnsureType, while the emitter handlers check the slot, call EnsureSystem and then use the id
// stored there. F_SystemCreate marks the type and emitter slots empty, so a script has to define
// its types and emitters after that call, not before it.
constexpr int32_t kSlots = 16;

struct ActionParticles {
    int32_t system = -1;
    int32_t types[kSlots] = {};
    int32_t emitters[kSlots] = {};
};
ActionParticles g_Particles;

// Guards each script-supplied index into the two arrays: 0 and 15 pass, -1 and 16 do not.
bool InRange(int32_t slot) { return slot >= 0 && slot < kSlots; }

void EnsureSystem()
{
    // Repeated calls cost only this test, so a handler can call it without knowing whether a
    // system exists.
    if (g_Particles.system < 0)
        g_Particles.system = ParticleSystem_Create(-1, true);
}

// The type in the slot, made when the slot is empty; -1 for a slot outside 0..15.
int32_t EnsureType(int32_t slot)
{
    // The check comes before EnsureSystem, so a bad slot neither indexes the array nor brings a
    // system into being.
    if (!InRange(slot))
        return -1;
    EnsureSystem();
    // A second call for the same slot returns the same id. That lets a script build one type in
    // steps, for example shape first, then life, then speed, with each action naming slot 3.
    if (g_Particles.types[slot] < 0)
        g_Particles.types[slot] = ParticleType_Create();
    return g_Particles.types[slot];
}

// The slot's type as it is (a negative one included); -1 outside 0..15.
int32_t TypeIn(int32_t slot) { return InRange(slot) ? g_Particles.types[slot] : -1; }

// Reuses the system when there is one: it is cleared and given the depth from argument 0, and its
// id stays the same.
void F_SystemCreate(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    EnsureSystem();
    ParticleSystem_Clear(g_Particles.system);
    ParticleSystem_SetDepth(g_Particles.system, GetArgFloat(args, 0));
    // With -1 in both arrays, the next EnsureType or F_EmitterCreate on a slot asks the engine for
    // a new id instead of reusing the one held before.
    for (int32_t i = 0; i < kSlots; ++i)
        g_Particles.types[i] = g_Particles.emitters[i] = -1;
}

void F_SystemDestroy(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    if (g_Particles.system < 0)
        return;
    ParticleSystem_Destroy(g_Particles.system);
    // The negative id makes the next EnsureSystem build a new system and turns a second destroy
    // into a no-op.
    g_Particles.system = -1;
}

void F_SystemClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    // Without a system there is nothing to clear, and none is created for the purpose. The ids
    // held in the slots stay as they are.
    if (g_Particles.system >= 0)
        ParticleSystem_ClearParticles(g_Particles.system);
}

void F_TypeCreateOld(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type < 0)
        return;
    ParticleType_SetShape(type, GetArgInt32(args, 1));
    // This form has only two size arguments and passes 0 for the last two values, whereas
    // F_TypeCreate fills the first of those from its argument 5.
    ParticleType_SetSize(type, GetArgFloat(args, 2), GetArgFloat(args, 3), 0, 0);
    ParticleType_SetColour2(type, GetArgInt32(args, 4), GetArgInt32(args, 5));
}

void F_TypeCreate(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type < 0)
        return;
    ParticleType_SetShape(type, GetArgInt32(args, 1));
    ParticleType_SetSprite(type, GetArgInt32(args, 2), true, false, false);
    ParticleType_SetSize(type, GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5), 0);
}

void F_TypeColour(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type < 0)
        return;
    const int32_t c1 = GetArgInt32(args, 2), c2 = GetArgInt32(args, 3);
    // The same two colours serve both modes; a nonzero argument 1 picks ParticleType_SetColour2
    // and zero picks ParticleType_SetColourMix.
    if (GetArgInt32(args, 1) != 0)
        ParticleType_SetColour2(type, c1, c2);
    else
        ParticleType_SetColourMix(type, c1, c2);
    ParticleType_SetAlpha2(type, GetArgFloat(args, 4), GetArgFloat(args, 5));
}

void F_TypeLife(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type >= 0)
        ParticleType_SetLife(type, GetArgInt32(args, 1), GetArgInt32(args, 2));
}

void F_TypeSpeed(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type < 0)
        return;
    // Argument 5 changes sign on the way, so a script's 0.5 arrives as -0.5. It belongs to the
    // speed call although it follows the two direction arguments.
    ParticleType_SetSpeed(type, GetArgFloat(args, 1), GetArgFloat(args, 2), -GetArgFloat(args, 5), 0);
    ParticleType_SetDirection(type, GetArgFloat(args, 3), GetArgFloat(args, 4), 0, 0);
}

void F_TypeGravity(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type >= 0)
        ParticleType_SetGravity(type, GetArgFloat(args, 1), GetArgFloat(args, 2));
}

void F_TypeSecondary(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = EnsureType(GetArgInt32(args, 0));
    if (type < 0)
        return;
    // Scripts give the slot before the number, but the engine call takes the number first. TypeIn
    // is used instead of EnsureType so that naming an empty slot passes on its negative id and
    // does not create a type as a side effect.
    ParticleType_SetStep(type, GetArgInt32(args, 2), TypeIn(GetArgInt32(args, 1)));
    ParticleType_SetDeath(type, GetArgInt32(args, 4), TypeIn(GetArgInt32(args, 3)));
}

void F_EmitterCreate(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t slot = GetArgInt32(args, 0);
    if (!InRange(slot))
        return;
    EnsureSystem();
    // An occupied slot keeps its emitter, so calling the action again only gives that emitter a
    // new region.
    if (g_Particles.emitters[slot] < 0)
        g_Particles.emitters[slot] = ParticleEmitter_Create(g_Particles.system);
    ParticleEmitter_SetRegion(g_Particles.system, g_Particles.emitters[slot], GetArgFloat(args, 2),
                              GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5),
                              GetArgInt32(args, 1), 0);
}

void F_EmitterDestroy(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t slot = GetArgInt32(args, 0);
    if (!InRange(slot))
        return;
    EnsureSystem();
    if (g_Particles.emitters[slot] >= 0)
        ParticleEmitter_Destroy(g_Particles.system, g_Particles.emitters[slot]);
}

// The engine function is a template argument, so burst and stream share these checks while each
// instantiation still has the plain signature that Function_Add takes.
template <void (*Emit)(int32_t, int32_t, int32_t, int32_t)>
void F_Emit(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t slot = GetArgInt32(args, 0), typeSlot = GetArgInt32(args, 1);
    if (!InRange(slot) || !InRange(typeSlot))
        return;
    EnsureSystem();
    // Only a missing emitter is reported; a slot number out of range has already returned
    // silently. The type's id is passed on as stored, without EnsureType.
    if (g_Particles.emitters[slot] < 0) {
        ReportScriptError("The particle emitter must first be created.", false);
        return;
    }
    Emit(g_Particles.system, g_Particles.emitters[slot], g_Particles.types[typeSlot], GetArgInt32(args, 2));
}

}  // namespace

void ActionFns_RegisterParticles()
{
    // Puts the table back to its member defaults, so ids from an earlier registration are not
    // carried over.
    g_Particles = ActionParticles{};
    Function_Add("action_partsyst_create", F_SystemCreate, 1, 0);
    Function_Add("action_partsyst_destroy", F_SystemDestroy, 0, 0);
    Function_Add("action_partsyst_clear", F_SystemClear, 0, 0);
    Function_Add("action_parttype_create_old", F_TypeCreateOld, 6, 0);
    Function_Add("action_parttype_create", F_TypeCreate, 6, 0);
    Function_Add("action_parttype_color", F_TypeColour, 6, 0);
    Function_Add("action_parttype_colour", F_TypeColour, 6, 0);
    Function_Add("action_parttype_life", F_TypeLife, 3, 0);
    Function_Add("action_parttype_speed", F_TypeSpeed, 6, 0);
    Function_Add("action_parttype_gravity", F_TypeGravity, 3, 0);
    Function_Add("action_parttype_secondary", F_TypeSecondary, 5, 0);
    Function_Add("action_partemit_create", F_EmitterCreate, 6, 0);
    Function_Add("action_partemit_destroy", F_EmitterDestroy, 1, 0);
    Function_Add("action_partemit_burst", F_Emit<ParticleEmitter_Burst>, 3, 0);
    Function_Add("action_partemit_stream", F_Emit<ParticleEmitter_Stream>, 3, 0);
}
