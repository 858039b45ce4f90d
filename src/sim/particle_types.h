// Particle types: the templates particles are made from (shape or sprite, size, motion,
// colour and alpha over the life, life length, and the particles a particle makes every step
// and at its death), kept in a table of slots indexed by integers.
#pragma once

#include <cstdint>

constexpr int32_t kParticleShapeCount = 14;

struct CParticleType {
    int32_t sprite;
    bool animate;
    bool stretch;
    bool randomStart;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncrease, sizeWiggle;
    float xscale, yscale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathCount;
    int32_t stepType, stepCount;
    float speedMin, speedMax, speedIncrease, speedWiggle;
    float directionMin, directionMax, directionIncrease, directionWiggle;
    float gravityAmount, gravityDirection;
    float orientationMin, orientationMax, orientationIncrease, orientationWiggle;
    bool orientationRelative;
    int32_t colourMode;        // 0 one colour ... 5 mix, see the colour setters
    int32_t colourData[6];
    float alpha1, alpha2, alpha3;
    bool additive;
};

// Index of a new type with the defaults; -1 when memory ran out.
int32_t ParticleType_Create();
bool ParticleType_Exists(int32_t type);
// The type's record, or null for a bad index.
CParticleType* ParticleType_Get(int32_t type);
// Back to the defaults, except the additive flag and the last three colour entries.
void ParticleType_Clear(int32_t type);
void ParticleType_Destroy(int32_t type);
// Frees every type and the table.
void ParticleTypes_ClearAll();
int32_t ParticleType_Count();

void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomStart);
void ParticleType_SetSize(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetScale(int32_t type, float xscale, float yscale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t count, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t count, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
// Colour setters: each stores its values from the first colour entry on and sets the mode.
void ParticleType_SetColour1(int32_t type, int32_t c1);
void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourRGB(int32_t type, const int32_t ranges[6]);
void ParticleType_SetColourHSV(int32_t type, const int32_t ranges[6]);
void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetAlpha1(int32_t type, float a);
void ParticleType_SetAlpha2(int32_t type, float a, float b);
void ParticleType_SetAlpha3(int32_t type, float a, float b, float c);
void ParticleType_SetBlend(int32_t type, bool additive);

// Saturating conversion for counts, lives and colours: NaN gives 0, values outside int32 its
// nearest end.
int32_t Particle_SatInt32(double value);
