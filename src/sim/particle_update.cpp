// One update of a particle system: the life phase (ageing, death and step particles, and the
// compaction of the dead), motion, appearance, and the emitters' streams.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/maths/colour.h"
#include "core/maths/random.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "vm/debug/error_report.h"

namespace {

// Advances a particle system by one step, in a fixed order of phases. Life comes first and removes
// the dead, so motion and appearance see just the living; the emitters' streams come last, so what
// they add is first aged by the next update. Particles name their type by index and the type is
// looked up again in each phase, so changes to a type reach particles already made. A particle
// whose type is gone still ages and dies but no longer moves or changes.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// True with chance 1 in |n| (n negative).
bool Chance(int32_t n) { return std::trunc(double(-int64_t(n)) * Random_Real(1)) == 0; }

// The particles a count asks for: n > 0 makes n, n < 0 one with chance 1 in |n|.
int32_t DueCount(int32_t n)
{
    if (n > 0)
        return n;
    // For n = -4 the random draw is scaled to 0..4 and truncated, giving 0 in a quarter of the
    // cases. Other counts draw no random number here.
    if (n < 0 && Chance(n))
        return 1;
    return 0;
}

void UpdateLife(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    // The count is read afresh: particles made during the walk are aged in it too.
    for (int32_t i = 0; i < ps->count; ++i) {
        CParticle& p = ps->particles[i];
        // Stopping at the maximum avoids signed overflow, which is undefined.
        if (p.age < INT32_MAX)
            p.age++;
        // Copied out before anything is made, because p refers into the array that new particles
        // are added to.
        const float x = p.x, y = p.y;
        const int32_t own = p.type;
        const CParticleType* t = ParticleType_Get(own);
        if (p.age >= p.life) {
            // The dead are just marked here, since removing them now would shift the indices of
            // the running walk.
            p.alive = false;
            if (t != nullptr) {
                const int32_t deathType = t->deathType;
                if (const int32_t n = DueCount(t->deathCount))
                    ParticleSystem_CreateParticles(system, x, y, deathType, n);
            }
        } else if (t != nullptr) {
            const int32_t stepType = t->stepType;
            if (const int32_t n = DueCount(t->stepCount)) {
                // New particles are visited by this same walk, so a type making its own kind each
                // step could keep the walk from ending.
                if (stepType == own)
                    ReportScriptError("Error: a particle cannot spawn another of the same type", false);
                else
                    ParticleSystem_CreateParticles(system, x, y, stepType, n);
            }
        }
    }
    // The living move to the front in their order.
    int32_t kept = 0;
    for (int32_t i = 0; i < ps->count; ++i) {
        if (!ps->particles[i].alive)
            continue;
        // With entries living, dead, living, living, entry 2 moves to 1 and entry 3 to 2, and the
        // count becomes 3.
        if (kept != i)
            ps->particles[kept] = ps->particles[i];
        kept++;
    }
    ps->count = kept;
}

// A triangle wave between -1 and 1 from a position t in [0, 4).
double Triangle(double t) { return (t > 2 ? 4 - t : t) - 1; }

void UpdateMotion(CParticleSystem& ps)
{
    for (int32_t i = 0; i < ps.count; ++i) {
        CParticle& p = ps.particles[i];
        const CParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr)
            continue;
        // A negative increase slows a particle to a stop and does not turn it round.
        p.speed = std::max(0.0f, p.speed + t->speedIncrease);
        p.direction += t->directionIncrease;
        p.angle += t->orientationIncrease;
        if (t->gravityAmount != 0) {
            const double g = t->gravityAmount;
            // Motion and gravity are added as vectors, with y growing downwards. Speed 3 at 0
            // degrees plus gravity 4 at 270 gives (3, 4), so speed 5 at about 306.9 degrees.
            const double vx = std::cos(p.direction * kDegToRad) * p.speed + std::cos(t->gravityDirection * kDegToRad) * g;
            const double vy = -std::sin(p.direction * kDegToRad) * p.speed - std::sin(t->gravityDirection * kDegToRad) * g;
            double a;
            if (vx == 0) {
                a = vy > 0 ? 270 : 90;
            } else {
                a = std::atan2(vy, vx) / kDegToRad;
                // atan2 works with y downwards, so its angle is turned back into the 0..360
                // direction used here, where 90 points up.
                a = a <= 0 ? -a : 360 - a;
            }
            p.direction = float(a - std::floor(a / 360) * 360);
            p.speed = float(std::sqrt(vx * vx + vy * vy));
        }
        // The sums below are done in 64 bits because an age near its maximum would overflow 32.
        const int64_t age = p.age, random = p.random;
        // The swing repeats every 24 steps, from -1 at remainder 0 to 1 at remainder 12; random
        // shifts the phase between particles. The wiggle stays out of p.direction, so it does not
        // build up.
        const double moveDirection = p.direction + Triangle(double((age + 3 * random) % 24) / 6) * t->directionWiggle;
        const double moveSpeed = p.speed + Triangle(double((age + 4 * random) % 20) / 5) * t->speedWiggle;
        p.x += float(std::cos(moveDirection * kDegToRad) * moveSpeed);
        p.y -= float(std::sin(moveDirection * kDegToRad) * moveSpeed);
    }
}

void UpdateColour(CParticle& p, const CParticleType& t)
{
    const float along = p.life < 1 ? 1.0f : float(p.age) / float(p.life);
    const uint32_t* c = reinterpret_cast<const uint32_t*>(t.colourData);
    if (t.colourMode == 1) {
        p.colour = int32_t(Colour_Merge(c[0], c[1], std::min(1.0f, along)));
    } else if (t.colourMode == 2) {
        // The life is split into two blends: at a quarter of it m is 0.5, halfway from the first
        // colour to the second, and at three quarters 1.5, halfway from the second to the third.
        const float m = std::min(2.0f, 2 * along);
        p.colour = int32_t(m < 1 ? Colour_Merge(c[0], c[1], m) : Colour_Merge(c[1], c[2], m - 1));
    }
}

void UpdateAppearance(CParticleSystem& ps)
{
    for (int32_t i = 0; i < ps.count; ++i) {
        CParticle& p = ps.particles[i];
        const CParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr)
            continue;
        p.size = std::max(0.0f, p.size + t->sizeIncrease);
        if (p.age >= 1 && p.life >= 1)
            UpdateColour(p, *t);
        const float c = p.life < 1 ? 1.0f : 2.0f * float(p.age) / float(p.life);
        // c runs from 0 to 2 over the life. At age 75 of 100 it is 1.5, which gives equal parts of
        // alpha2 and alpha3.
        p.alpha = c < 1 ? (1 - c) * t->alpha1 + c * t->alpha2 : (2 - c) * t->alpha2 + (c - 1) * t->alpha3;
    }
}

void UpdateStreams(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        const CParticleEmitter& e = ps->emitters[i];
        if (e.inUse && e.streamCount != 0)
            ParticleEmitter_Burst(system, i, e.streamType, e.streamCount);
    }
}

}  // namespace

void ParticleSystem_Update(int32_t system)
{
    if (!ParticleSystem_Exists(system))
        return;
    UpdateLife(system);
    UpdateMotion(*ParticleSystem_Get(system));
    UpdateAppearance(*ParticleSystem_Get(system));
    UpdateStreams(system);
}

void ParticleSystem_UpdateAll()
{
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        // Systems with autoUpdate off advance just when ParticleSystem_Update is called for them
        // directly.
        if (ps != nullptr && ps->autoUpdate)
            ParticleSystem_Update(i);
    }
}
