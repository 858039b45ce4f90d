// The particle-system table, the systems' settings, particle creation, emitters and bursts.
#include "sim/particle_system.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/maths/colour.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"
#include "core/maths/random.h"
#include "sim/particle_draw.h"
#include "sim/particle_effects.h"
#include "sim/particle_rooms.h"
#include "sim/particle_types.h"

namespace {

std::vector<CParticleSystem*> s_systems;

double R() { return Random_Real(1); }

// A value in [min, max) by the linear rule; min without a draw when the range is empty.
double Linear(double min, double max)
{
    const double r = max - min;
    if (!(r > 0))
        return min;
    return min + r * R();
}

int32_t CreationColour(const CParticleType& t)
{
    const int32_t* d = t.colourData;
    switch (t.colourMode) {
    case 3: {
        const uint32_t r = uint32_t(Particle_SatInt32(Linear(d[0], d[1])));
        const uint32_t g = uint32_t(Particle_SatInt32(Linear(d[2], d[3])));
        const uint32_t b = uint32_t(Particle_SatInt32(Linear(d[4], d[5])));
        return int32_t(r | (g << 8) | (b << 16));
    }
    case 4: {
        const int32_t h = Particle_SatInt32(Linear(d[0], d[1]));
        const int32_t s = Particle_SatInt32(Linear(d[2], d[3]));
        const int32_t v = Particle_SatInt32(Linear(d[4], d[5]));
        return int32_t(Colour_FromHSV(Colour_MakeHSV(h, s, v)));
    }
    case 5:
        return int32_t(Colour_Merge(uint32_t(d[0]), uint32_t(d[1]), float(R())));
    default:
        return d[0];
    }
}

void InitParticle(CParticle& p, float x, float y, int32_t typeIndex, const CParticleType& t)
{
    p.alive = true;
    p.type = typeIndex;
    p.x = x;
    p.y = y;
    p.speed = float(Linear(t.speedMin, t.speedMax));
    p.direction = float(Linear(t.directionMin, t.directionMax));
    p.angle = float(Linear(t.orientationMin, t.orientationMax));
    p.life = Particle_SatInt32(Linear(float(t.lifeMin), float(t.lifeMax)));
    p.age = 0;
    p.colour = CreationColour(t);
    p.alpha = t.alpha1;
    p.size = float(Linear(t.sizeMin, t.sizeMax));
    p.startFrame = t.randomStart ? Random_Int(10000) : 0;
    p.random = Random_Int(100000);
}

// Room for `want` records (capped at the per-system limit); false when none could be added.
bool Reserve(CParticleSystem& ps, int64_t want)
{
    want = std::min<int64_t>(want, kMaxParticlesPerSystem);
    if (want <= ps.capacity)
        return want > ps.count;
    void* grown = MEMORY_REALLOC(ps.particles, size_t(want) * sizeof(CParticle));
    if (grown == nullptr) {
        Function_ReportRefusal();
        return false;
    }
    ps.particles = static_cast<CParticle*>(grown);
    ps.capacity = int32_t(want);
    return true;
}

// Makes up to `count` particles; answers how many were made.
int64_t MakeParticles(CParticleSystem& ps, float x, float y, int32_t typeIndex, const CParticleType& t,
                      int64_t count)
{
    int64_t made = 0;
    for (; made < count; ++made) {
        if (ps.count >= ps.capacity) {
            // Growth by half again (at least 100 records) keeps big runs of creations linear.
            const int64_t want = int64_t(ps.count) + std::max<int64_t>(100, ps.count / 2);
            if (!Reserve(ps, want))
                break;
        }
        CParticle& p = ps.particles[ps.count];
        p = CParticle{};
        ps.count++;
        InitParticle(p, x, y, typeIndex, t);
    }
    return made;
}

bool CheckForCreation(int32_t system, int32_t type, CParticleSystem** ps, CParticleType** t)
{
    *ps = ParticleSystem_Get(system);
    if (*ps == nullptr) {
        DebugConsole->Output("part_particles_create :: particle system does not exist!");
        return false;
    }
    *t = ParticleType_Get(type);
    if (*t == nullptr) {
        DebugConsole->Output("part_particles_create :: particle type does not exist!");
        return false;
    }
    return true;
}

void FreeContents(CParticleSystem& ps)
{
    MEMORY_FREE(ps.particles);
    ps.particles = nullptr;
    ps.capacity = ps.count = 0;
    MEMORY_FREE(ps.emitters);
    ps.emitters = nullptr;
    ps.emitterCount = 0;
}

void ResetSettings(CParticleSystem& ps)
{
    ps.oldToNew = true;
    ps.depth = 0;
    ps.x = ps.y = 0;
    ps.autoUpdate = ps.autoDraw = true;
}

CParticleEmitter* EmitterInUse(int32_t system, int32_t emitter)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr || emitter < 0 || emitter >= ps->emitterCount || !ps->emitters[emitter].inUse)
        return nullptr;
    return &ps->emitters[emitter];
}

}  // namespace

double Particle_RandomInRange(double min, double max, int32_t distribution)
{
    const double r = max - min;
    if (!(r > 0))
        return min;
    if (distribution == 1 || distribution == 2) {
        double c;
        do {
            c = (R() - 0.5) * 6;
        } while (!(std::exp(-0.5 * c * c) > R()));
        if (distribution == 1)
            return min + r * (c + 3) / 6;
        return min + r * (c < 0 ? c + 6 : c) / 6;
    }
    return min + r * R();
}

// ---- the table ----

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    size_t index = 0;
    while (index < s_systems.size() && s_systems[index] != nullptr)
        index++;
    ParticlePlacement place = ParticleRooms_PlaceNew(int32_t(index), layerId);
    if (!place.ok)
        return -1;
    auto* ps = static_cast<CParticleSystem*>(MEMORY_ALLOC(sizeof(CParticleSystem)));
    if (ps == nullptr) {
        Function_ReportRefusal();
        ParticleRooms_DropElement(place.elementId);
        return -1;
    }
    ResetSettings(*ps);
    ps->elementId = place.elementId;
    ps->layerId = place.layerId;
    ps->destroyAtRoomEnd = place.layerGame && !persistent;
    if (place.hasDepth)
        ps->depth = place.depth;
    if (index == s_systems.size())
        s_systems.push_back(ps);
    else
        s_systems[index] = ps;
    return int32_t(index);
}

CParticleSystem* ParticleSystem_Get(int32_t system)
{
    if (system < 0 || size_t(system) >= s_systems.size())
        return nullptr;
    return s_systems[size_t(system)];
}

bool ParticleSystem_Exists(int32_t system) { return ParticleSystem_Get(system) != nullptr; }

int32_t ParticleSystem_TableLength() { return int32_t(s_systems.size()); }

void ParticleSystem_Clear(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr)
        return;
    FreeContents(*ps);
    ResetSettings(*ps);
    ParticleRooms_Detach(*ps);
}

void ParticleSystem_Destroy(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr)
        return;
    ParticleSystem_Clear(system);
    MEMORY_FREE(ps);
    s_systems[size_t(system)] = nullptr;
}

void ParticleSystem_DestroyAll()
{
    for (size_t i = 0; i < s_systems.size(); ++i)
        ParticleSystem_Destroy(int32_t(i));
    s_systems.clear();
    s_systems.shrink_to_fit();
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system))
        ps->oldToNew = oldToNew;
}

void ParticleSystem_SetDepth(int32_t system, float depth)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system)) {
        ps->depth = depth;
        ParticleRooms_MoveToDepth(system, *ps);
    }
}

void ParticleSystem_SetPosition(int32_t system, float x, float y)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system)) {
        ps->x = x;
        ps->y = y;
    }
}

void ParticleSystem_SetAutoUpdate(int32_t system, bool on)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system))
        ps->autoUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t system, bool on)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system))
        ps->autoDraw = on;
}

// ---- particles ----

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count)
{
    CParticleSystem* ps;
    CParticleType* t;
    if (CheckForCreation(system, type, &ps, &t))
        MakeParticles(*ps, x, y, type, *t, count);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t count)
{
    CParticleSystem* ps;
    CParticleType* t;
    if (!CheckForCreation(system, type, &ps, &t))
        return;
    const int32_t first = ps->count;
    MakeParticles(*ps, x, y, type, *t, count);
    for (int32_t i = first; i < ps->count; ++i)
        ps->particles[i].colour = colour;
}

void ParticleSystem_ClearParticles(int32_t system)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system)) {
        MEMORY_FREE(ps->particles);
        ps->particles = nullptr;
        ps->capacity = ps->count = 0;
    }
}

int32_t ParticleSystem_ParticleCount(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    return ps ? ps->count : 0;
}

// ---- emitters ----

int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr)
        return -1;
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        if (!ps->emitters[i].inUse) {
            ps->emitters[i] = CParticleEmitter{};
            ps->emitters[i].inUse = true;
            return i;
        }
    }
    void* grown = MEMORY_REALLOC(ps->emitters, size_t(ps->emitterCount + 1) * sizeof(CParticleEmitter));
    if (grown == nullptr)
        return -1;
    ps->emitters = static_cast<CParticleEmitter*>(grown);
    ps->emitters[ps->emitterCount] = CParticleEmitter{};
    ps->emitters[ps->emitterCount].inUse = true;
    return ps->emitterCount++;
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return EmitterInUse(system, emitter) != nullptr; }

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* e = EmitterInUse(system, emitter))
        e->inUse = false;
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    if (CParticleSystem* ps = ParticleSystem_Get(system)) {
        MEMORY_FREE(ps->emitters);
        ps->emitters = nullptr;
        ps->emitterCount = 0;
    }
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* e = EmitterInUse(system, emitter)) {
        *e = CParticleEmitter{};
        e->inUse = true;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution)
{
    if (CParticleEmitter* e = EmitterInUse(system, emitter)) {
        e->xmin = xmin;
        e->xmax = xmax;
        e->ymin = ymin;
        e->ymax = ymax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t count)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr) {
        DebugConsole->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    if (emitter < 0 || emitter >= ps->emitterCount) {
        DebugConsole->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    ps->emitters[emitter].streamType = type;
    ps->emitters[emitter].streamCount = count;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count)
{
    CParticleEmitter* found = EmitterInUse(system, emitter);
    if (found == nullptr || count == 0)
        return;
    int64_t n = count;
    if (n < 0) {
        if (Random_Int(count) != 0)
            return;
        n = 1;
    }
    CParticleSystem* ps;
    CParticleType* t;
    // A bad type is reported once for the whole burst (not once per point).
    if (!CheckForCreation(system, type, &ps, &t))
        return;
    const CParticleEmitter e = *found;
    if (ps->capacity <= int64_t(ps->count) + n)
        Reserve(*ps, int64_t(ps->count) + n);
    for (int64_t i = 0; i < n && ps->count < kMaxParticlesPerSystem; ++i) {
        double d, f;
        for (;;) {
            d = Particle_RandomInRange(0, 1, e.distribution);
            f = Particle_RandomInRange(0, 1, e.distribution);
            if (e.distribution == 2 && e.shape != 3) {
                const double r1 = R(), r2 = R();
                (r1 < 0.5 ? d : f) = r2;
            }
            if (e.shape == 1 && (d - 0.5) * (d - 0.5) + (f - 0.5) * (f - 0.5) > 0.25)
                continue;
            if (e.shape == 2 && std::fabs(d - 0.5) + std::fabs(f - 0.5) > 0.5)
                continue;
            break;
        }
        const double x = e.xmin + (double(e.xmax) - e.xmin) * d;
        const double y = e.ymin + (double(e.ymax) - e.ymin) * (e.shape == 3 ? d : f);
        if (MakeParticles(*ps, float(x), float(y), type, *t, 1) == 0)
            break;
    }
}

void ParticleSystem_ForgetElements()
{
    for (CParticleSystem* ps : s_systems)
        if (ps != nullptr)
            ps->elementId = -1;
}

void Particle_Init()
{
    ParticleSystem_ForgetElements();
    Particle_ForgetShapeImages();
    ParticleTypes_ClearAll();
    ParticleSystem_DestroyAll();
    Effect_Reset();
}
