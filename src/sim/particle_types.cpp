// The particle-type table and the setters of a type's fields.
#include "sim/particle_types.h"

#include <cmath>
#include <vector>

#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"

namespace {

// Holds the types as owned pointers, and a position in this table is the integer callers use as a
// handle. A destroyed type leaves a null slot, so the other handles keep their meaning, and a
// later create fills that slot again. The setters pass through With, which makes a bad or
// destroyed index do nothing, and they store their values as given, without range checks.
std::vector<CParticleType*> s_types;

// The kept fields are read before the reset because the assignment below overwrites the whole
// record.
void SetDefaults(CParticleType& t, bool keepSome)
{
    const bool additive = t.additive;
    const int32_t kept[3] = {t.colourData[3], t.colourData[4], t.colourData[5]};
    // This zeroes every field, so only the defaults other than zero need a line below.
    t = CParticleType{};
    t.sprite = -1;
    t.animate = true;
    t.sizeMin = t.sizeMax = 1;
    t.xscale = t.yscale = 1;
    t.lifeMin = t.lifeMax = 100;
    // 270 degrees moves a particle towards larger y, but the gravity amount stays 0, so this has
    // no effect until an amount is set.
    t.gravityDirection = 270;
    t.colourData[0] = t.colourData[1] = t.colourData[2] = 0xFFFFFF;
    t.alpha1 = t.alpha2 = t.alpha3 = 1;
    if (keepSome) {
        t.additive = additive;
        for (int i = 0; i < 3; ++i)
            t.colourData[3 + i] = kept[i];
    }
}

// Runs the setter on the type when the index names one.
template <typename F>
void With(int32_t type, F set)
{
    if (CParticleType* t = ParticleType_Get(type))
        set(*t);
}

}  // namespace

int32_t Particle_SatInt32(double value)
{
    // NaN compares false with both limits, so without this test it would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(value);
}

int32_t ParticleType_Create()
{
    // The record comes from MEMORY_ALLOC, so it must go back through MEMORY_FREE, not delete.
    auto* t = static_cast<CParticleType*>(MEMORY_ALLOC(sizeof(CParticleType)));
    if (t == nullptr) {
        Function_ReportRefusal();
        return -1;
    }
    SetDefaults(*t, false);
    // The lowest empty slot is taken first. With types 0, 1 and 2 and 1 destroyed, the next two
    // creates return 1 and then 3. An old index kept elsewhere then names the new type.
    for (size_t i = 0; i < s_types.size(); ++i) {
        if (s_types[i] == nullptr) {
            s_types[i] = t;
            return int32_t(i);
        }
    }
    s_types.push_back(t);
    return int32_t(s_types.size() - 1);
}

CParticleType* ParticleType_Get(int32_t type)
{
    if (type < 0 || size_t(type) >= s_types.size())
        return nullptr;
    // A slot inside the table can still be null after a destroy, so callers must test the result.
    return s_types[size_t(type)];
}

bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }

// Counts slots, empty ones included: it bounds the valid indices and is not the number of live
// types.
int32_t ParticleType_Count() { return int32_t(s_types.size()); }

void ParticleType_Clear(int32_t type)
{
    With(type, [](CParticleType& t) { SetDefaults(t, true); });
}

void ParticleType_Destroy(int32_t type)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        MEMORY_FREE(t);
        // Without the null, lookups would return freed memory and ParticleTypes_ClearAll would
        // free the record a second time.
        s_types[size_t(type)] = nullptr;
    }
}

void ParticleTypes_ClearAll()
{
    for (CParticleType* t : s_types)
        if (t != nullptr)
            MEMORY_FREE(t);
    s_types.clear();
    s_types.shrink_to_fit();
}

void ParticleType_SetShape(int32_t type, int32_t shape)
{
    With(type, [&](CParticleType& t) {
        t.shape = shape;
        // Setting a shape drops the sprite, whereas ParticleType_SetSprite leaves the shape as it
        // was.
        t.sprite = -1;
    });
}

void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomStart)
{
    With(type, [&](CParticleType& t) {
        t.sprite = sprite;
        t.animate = animate;
        t.stretch = stretch;
        t.randomStart = randomStart;
    });
}

void ParticleType_SetSize(int32_t type, float min, float max, float increase, float wiggle)
{
    With(type, [&](CParticleType& t) {
        t.sizeMin = min;
        t.sizeMax = max;
        t.sizeIncrease = increase;
        t.sizeWiggle = wiggle;
    });
}

void ParticleType_SetScale(int32_t type, float xscale, float yscale)
{
    With(type, [&](CParticleType& t) {
        t.xscale = xscale;
        t.yscale = yscale;
    });
}

void ParticleType_SetLife(int32_t type, int32_t min, int32_t max)
{
    With(type, [&](CParticleType& t) {
        t.lifeMin = min;
        t.lifeMax = max;
    });
}

// A positive count makes that many particles a step, a negative one makes a single particle with
// chance 1 in |count|, and zero makes none.
void ParticleType_SetStep(int32_t type, int32_t count, int32_t stepType)
{
    With(type, [&](CParticleType& t) {
        t.stepCount = count;
        t.stepType = stepType;
    });
}

void ParticleType_SetDeath(int32_t type, int32_t count, int32_t deathType)
{
    With(type, [&](CParticleType& t) {
        t.deathCount = count;
        t.deathType = deathType;
    });
}

void ParticleType_SetSpeed(int32_t type, float min, float max, float increase, float wiggle)
{
    With(type, [&](CParticleType& t) {
        t.speedMin = min;
        t.speedMax = max;
        t.speedIncrease = increase;
        t.speedWiggle = wiggle;
    });
}

void ParticleType_SetDirection(int32_t type, float min, float max, float increase, float wiggle)
{
    With(type, [&](CParticleType& t) {
        t.directionMin = min;
        t.directionMax = max;
        t.directionIncrease = increase;
        t.directionWiggle = wiggle;
    });
}

void ParticleType_SetOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative)
{
    With(type, [&](CParticleType& t) {
        t.orientationMin = min;
        t.orientationMax = max;
        t.orientationIncrease = increase;
        t.orientationWiggle = wiggle;
        t.orientationRelative = relative;
    });
}

void ParticleType_SetGravity(int32_t type, float amount, float direction)
{
    With(type, [&](CParticleType& t) {
        t.gravityAmount = amount;
        t.gravityDirection = direction;
    });
}

namespace {
// Entries from n on keep their earlier values, so n may be at most 6. The mode tells readers how
// to take the entries.
void SetColours(int32_t type, int32_t mode, const int32_t* values, int n)
{
    With(type, [&](CParticleType& t) {
        t.colourMode = mode;
        for (int i = 0; i < n; ++i)
            t.colourData[i] = values[i];
    });
}
}  // namespace

void ParticleType_SetColour1(int32_t type, int32_t c1) { SetColours(type, 0, &c1, 1); }

void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2)
{
    const int32_t v[2] = {c1, c2};
    SetColours(type, 1, v, 2);
}

void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3)
{
    const int32_t v[3] = {c1, c2, c3};
    SetColours(type, 2, v, 3);
}

void ParticleType_SetColourRGB(int32_t type, const int32_t ranges[6]) { SetColours(type, 3, ranges, 6); }

void ParticleType_SetColourHSV(int32_t type, const int32_t ranges[6]) { SetColours(type, 4, ranges, 6); }

void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2)
{
    const int32_t v[2] = {c1, c2};
    SetColours(type, 5, v, 2);
}

void ParticleType_SetAlpha1(int32_t type, float a) { ParticleType_SetAlpha3(type, a, a, a); }

// The midpoint turns the two halves of the three-value fade into one straight line: 1 and 0 are
// stored as 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t type, float a, float b) { ParticleType_SetAlpha3(type, a, (a + b) * 0.5f, b); }

void ParticleType_SetAlpha3(int32_t type, float a, float b, float c)
{
    With(type, [&](CParticleType& t) {
        t.alpha1 = a;
        t.alpha2 = b;
        t.alpha3 = c;
    });
}

void ParticleType_SetBlend(int32_t type, bool additive)
{
    With(type, [&](CParticleType& t) { t.additive = additive; });
}
