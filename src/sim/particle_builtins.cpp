// The particle built-ins: each reads its arguments and calls one particle operation.
#include "sim/particle_builtins.h"

#include "script/value.h"
#include "sim/particle_draw.h"
#include "sim/particle_effects.h"
#include "sim/particle_rooms.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/header.h"
#include "world/layers/layer_manager.h"

namespace {

using Args = ScriptValue*;

// These three short forms keep a built-in on one line. The index counts from 0 and is not compared
// with the argument count here, so a built-in may only read places its table entry promises.
int32_t I(Args a, int i) { return GetArgInt32(a, i); }
float F(Args a, int i) { return GetArgFloat(a, i); }
bool B(Args a, int i) { return GetArgBool(a, i); }

// A layer named by a string (ignoring case) or by id, in the target room of the layer
// functions; null when it is not there.
CLayer* LayerOf(Args a, int i)
{
    // Without a target room there is nothing to search, so both kinds of lookup are skipped.
    CRoom* room = CLayerManager::GetTargetRoom();
    if (room == nullptr)
        return nullptr;
    // The kind of the value picks the lookup. It has to be tested first, because a name read as a
    // number would not give the layer's id.
    if (ValueKind(a[i]) == VALUE_STRING)
        return CLayerManager::GetLayerFromName(room, GetArgString(a, i));
    return CLayerManager::GetLayerFromID(room, GetArgInt32(a, i));
}

// Gives each built-in the signature the table expects. The two instance parameters have no name,
// so a body cannot depend on which instance called it; it sees only the result r, the count argc
// and the arguments a. The macro is undefined after the last built-in.
#define BUILTIN(name) void name(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)

// ---- types ----
BUILTIN(TypeCreate) { SetReal(*r, ParticleType_Create()); }
// The type number goes on as the script gave it. Neither this nor the setters below test whether
// the type exists; that is left to the particle operations.
BUILTIN(TypeDestroy) { ParticleType_Destroy(I(a, 0)); }
// The bool is turned into 1 or 0 because the result is a real number.
BUILTIN(TypeExists) { SetReal(*r, ParticleType_Exists(I(a, 0)) ? 1 : 0); }
BUILTIN(TypeClear) { ParticleType_Clear(I(a, 0)); }
// The shape is a number from 0 to 13 that indexes the tables in particle_draw.cpp. It is not
// limited here; drawing skips a type whose shape lies outside that range and that has no sprite.
BUILTIN(TypeShape) { ParticleType_SetShape(I(a, 0), I(a, 1)); }
BUILTIN(TypeSprite) { ParticleType_SetSprite(I(a, 0), I(a, 1), B(a, 2), B(a, 3), B(a, 4)); }
BUILTIN(TypeSize) { ParticleType_SetSize(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(TypeScale) { ParticleType_SetScale(I(a, 0), F(a, 1), F(a, 2)); }
// Life is read as whole steps, while sizes, speeds and angles are read as floats.
BUILTIN(TypeLife) { ParticleType_SetLife(I(a, 0), I(a, 1), I(a, 2)); }
BUILTIN(TypeStep) { ParticleType_SetStep(I(a, 0), I(a, 1), I(a, 2)); }
BUILTIN(TypeDeath) { ParticleType_SetDeath(I(a, 0), I(a, 1), I(a, 2)); }
BUILTIN(TypeSpeed) { ParticleType_SetSpeed(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(TypeDirection) { ParticleType_SetDirection(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(TypeOrientation)
{
   
    ParticleType_SetOrientation(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), B(a, 5));
}
BUILTIN(TypeGravity) { ParticleType_SetGravity(I(a, 0), F(a, 1), F(a, 2)); }
BUILTIN(TypeColourMix) { ParticleType_SetColourMix(I(a, 0), I(a, 1), I(a, 2)); }
BUILTIN(TypeColourRGB)
{
   
    // The setter takes its six numbers as one array. A braced list is evaluated left to right, so
    // arguments 1 to 6 are read in that order and land in places 0 to 5.
    const int32_t v[6] = {I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6)};
    ParticleType_SetColourRGB(I(a, 0), v);
}
BUILTIN(TypeColourHSV)
{
   
    // Packed just as for RGB; the difference lies only in the setter that receives the array.
    const int32_t v[6] = {I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6)};
    ParticleType_SetColourHSV(I(a, 0), v);
}
BUILTIN(TypeColour1) { ParticleType_SetColour1(I(a, 0), I(a, 1)); }
BUILTIN(TypeColour2) { ParticleType_SetColour2(I(a, 0), I(a, 1), I(a, 2)); }
// Serves four script names: the color3 and colour3 forms and the two without a digit. A change
// here reaches them all.
BUILTIN(TypeColour3) { ParticleType_SetColour3(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
BUILTIN(TypeAlpha1) { ParticleType_SetAlpha1(I(a, 0), F(a, 1)); }
BUILTIN(TypeAlpha2) { ParticleType_SetAlpha2(I(a, 0), F(a, 1), F(a, 2)); }
// Also registered as part_type_alpha, so the name without a digit takes three alphas after the
// type.
BUILTIN(TypeAlpha3) { ParticleType_SetAlpha3(I(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
BUILTIN(TypeBlend) { ParticleType_SetBlend(I(a, 0), B(a, 1)); }

// ---- systems ----
BUILTIN(SystemCreate) { SetReal(*r, ParticleSystem_Create(-1, true)); }
BUILTIN(SystemDestroy) { ParticleSystem_Destroy(I(a, 0)); }
BUILTIN(SystemExists) { SetReal(*r, ParticleSystem_Exists(I(a, 0)) ? 1 : 0); }
// Calls a different operation from ParticlesClear further down, which goes through
// ParticleSystem_ClearParticles. The two are not interchangeable.
BUILTIN(SystemClear) { ParticleSystem_Clear(I(a, 0)); }
BUILTIN(SystemDrawOrder) { ParticleSystem_SetDrawOrder(I(a, 0), B(a, 1)); }
BUILTIN(SystemDepth) { ParticleSystem_SetDepth(I(a, 0), F(a, 1)); }
BUILTIN(SystemPosition) { ParticleSystem_SetPosition(I(a, 0), F(a, 1), F(a, 2)); }
BUILTIN(SystemAutoUpdate) { ParticleSystem_SetAutoUpdate(I(a, 0), B(a, 1)); }
BUILTIN(SystemAutoDraw) { ParticleSystem_SetAutoDraw(I(a, 0), B(a, 1)); }
BUILTIN(SystemUpdate) { ParticleSystem_Update(I(a, 0)); }
BUILTIN(SystemDrawIt) { ParticleSystem_Draw(I(a, 0)); }
BUILTIN(SystemCreateLayer)
{
    // The answer is set to -1 first and replaced only when the layer is found, so a script can
    // recognise the failure.
    SetReal(*r, -1);
    CLayer* layer = LayerOf(a, 0);
    // The count is tested before argument 1 is read, so a call with the layer alone never touches
    // a value that was not passed. The flag then counts as false, whereas SystemCreate passes true
    // in its place.
    if (layer != nullptr)
        SetReal(*r, ParticleSystem_Create(layer->id, argc >= 2 && B(a, 1)));
}
BUILTIN(SystemGetLayer) { SetReal(*r, ParticleSystem_GetLayer(I(a, 0))); }
// The system comes first and the layer second here. When no layer matches, the system stays where
// it was.
BUILTIN(SystemLayer)
{
   
    SetReal(*r, -1);
    if (CLayer* layer = LayerOf(a, 1))
        ParticleSystem_SetLayer(I(a, 0), layer->id);
}

// ---- particles ----
BUILTIN(ParticlesCreate) { ParticleSystem_CreateParticles(I(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4)); }
BUILTIN(ParticlesCreateColour)
{
   
    // The order after the position is type, colour, count, as the effect builders pass it. The
    // colour therefore takes the place where the plain form above has its last number.
    ParticleSystem_CreateParticlesColour(I(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4), I(a, 5));
}
BUILTIN(ParticlesClear) { ParticleSystem_ClearParticles(I(a, 0)); }
BUILTIN(ParticlesCount) { SetReal(*r, ParticleSystem_ParticleCount(I(a, 0))); }

// ---- emitters ----
BUILTIN(EmitterCreate) { SetReal(*r, ParticleEmitter_Create(I(a, 0))); }
// An emitter is addressed by two numbers, its system and its own index, so the emitter built-ins
// that work on a single emitter read both.
BUILTIN(EmitterDestroy) { ParticleEmitter_Destroy(I(a, 0), I(a, 1)); }
BUILTIN(EmitterDestroyAll) { ParticleEmitter_DestroyAll(I(a, 0)); }
BUILTIN(EmitterExists) { SetReal(*r, ParticleEmitter_Exists(I(a, 0), I(a, 1)) ? 1 : 0); }
BUILTIN(EmitterClear) { ParticleEmitter_Clear(I(a, 0), I(a, 1)); }
BUILTIN(EmitterRegion)
{
   
    // Arguments 2 to 5 are the region's four float bounds, and the last two are whole numbers that
    // select how it is used.
    ParticleEmitter_SetRegion(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7));
}
BUILTIN(EmitterBurst) { ParticleEmitter_Burst(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
BUILTIN(EmitterStream) { ParticleEmitter_Stream(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }

// ---- effects ----
BUILTIN(EffectBelow) { Effect_Create(true, I(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4)); }
// The first value picks the system: true for the one below, false for the one above. A kind
// outside 0 to 11 creates no particles, and a size other than 0 or 2 counts as medium.
BUILTIN(EffectAbove) { Effect_Create(false, I(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4)); }
// Empties both effect systems of particles; the systems and their types stay for the next effect.
BUILTIN(EffectClear) { Effect_Clear(); }

#undef BUILTIN

// One row of a registration table: the script name, the function behind it and the number of
// arguments it takes.
struct Entry {
    const char* name;
    BuiltinFn fn;
    // Must cover the highest index the function reads. TypeColourRGB reads 0 to 6, so its rows say
    // 7.
    int32_t args;
};

// The color and colour spellings are separate rows that point to the same functions. A new colour
// built-in needs both rows, or one spelling will be unknown to scripts.
const Entry kTypes[] = {
    {"part_type_create", TypeCreate, 0},       {"part_type_destroy", TypeDestroy, 1},
    {"part_type_exists", TypeExists, 1},       {"part_type_clear", TypeClear, 1},
    {"part_type_shape", TypeShape, 2},         {"part_type_sprite", TypeSprite, 5},
    {"part_type_size", TypeSize, 5},           {"part_type_scale", TypeScale, 3},
    {"part_type_life", TypeLife, 3},           {"part_type_step", TypeStep, 3},
    {"part_type_death", TypeDeath, 3},         {"part_type_speed", TypeSpeed, 5},
    {"part_type_direction", TypeDirection, 5}, {"part_type_orientation", TypeOrientation, 6},
    {"part_type_gravity", TypeGravity, 3},
    {"part_type_color_mix", TypeColourMix, 3}, {"part_type_color_rgb", TypeColourRGB, 7},
    {"part_type_color_hsv", TypeColourHSV, 7}, {"part_type_color1", TypeColour1, 2},
    {"part_type_color2", TypeColour2, 3},      {"part_type_color3", TypeColour3, 4},
    {"part_type_color", TypeColour3, 4},
    {"part_type_colour_mix", TypeColourMix, 3}, {"part_type_colour_rgb", TypeColourRGB, 7},
    {"part_type_colour_hsv", TypeColourHSV, 7}, {"part_type_colour1", TypeColour1, 2},
    {"part_type_colour2", TypeColour2, 3},      {"part_type_colour3", TypeColour3, 4},
    {"part_type_colour", TypeColour3, 4},
    {"part_type_alpha1", TypeAlpha1, 2},       {"part_type_alpha2", TypeAlpha2, 3},
    {"part_type_alpha3", TypeAlpha3, 4},       {"part_type_alpha", TypeAlpha3, 4},
    {"part_type_blend", TypeBlend, 2},
};

const Entry kSystems[] = {
    {"part_system_create", SystemCreate, 0},           {"part_system_destroy", SystemDestroy, 1},
    {"part_system_exists", SystemExists, 1},           {"part_system_clear", SystemClear, 1},
    {"part_system_draw_order", SystemDrawOrder, 2},    {"part_system_depth", SystemDepth, 2},
    {"part_system_position", SystemPosition, 3},       {"part_system_automatic_update", SystemAutoUpdate, 2},
    {"part_system_automatic_draw", SystemAutoDraw, 2}, {"part_system_update", SystemUpdate, 1},
    {"part_system_drawit", SystemDrawIt, 1},
};

// Kept as a table of its own because it is registered only under a condition; rows added here are
// not available to games without layers.
const Entry kLayerSystems[] = {
    {"part_system_create_layer", SystemCreateLayer, 2},
    {"part_system_get_layer", SystemGetLayer, 1},
    {"part_system_layer", SystemLayer, 2},
};

// Particles, emitters and effects, registered for every game.
const Entry kRest[] = {
    {"part_particles_create", ParticlesCreate, 5},
    {"part_particles_create_color", ParticlesCreateColour, 6},
    {"part_particles_create_colour", ParticlesCreateColour, 6},
    {"part_particles_clear", ParticlesClear, 1},
    {"part_particles_count", ParticlesCount, 1},
    {"part_emitter_create", EmitterCreate, 1},
    {"part_emitter_destroy", EmitterDestroy, 2},
    {"part_emitter_destroy_all", EmitterDestroyAll, 1},
    {"part_emitter_exists", EmitterExists, 2},
    {"part_emitter_clear", EmitterClear, 2},
    {"part_emitter_region", EmitterRegion, 8},
    {"part_emitter_burst", EmitterBurst, 4},
    {"part_emitter_stream", EmitterStream, 4},
    {"effect_create_below", EffectBelow, 5},
    {"effect_create_above", EffectAbove, 5},
    {"effect_clear", EffectClear, 0},
};

// N is deduced from the array, so a row added to a table is registered without a count to keep in
// step. A pointer to entries would not compile here.
template <size_t N>
void Register(const Entry (&entries)[N])
{
    for (const Entry& e : entries)
        Function_Add(e.name, e.fn, e.args, 1);
}

}  // namespace

void Function_Particle_Init()
{
    Register(kTypes);
    Register(kSystems);
    // The header flag must already hold the loaded game's value when this runs, since it is read
    // once here to decide on the layer names.
    if (g_GameHeader.version2)
        Register(kLayerSystems);
    Register(kRest);
}
