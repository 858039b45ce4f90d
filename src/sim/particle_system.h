// Particle systems: live particles and emitters, kept in a table of slots indexed by
// integers. A system holds its particle records in one array that grows and is reused in
// place (dead records are overwritten, never freed one by one), and an emitter table whose
// slots are reused once their emitter is destroyed.
#pragma once

#include <cstdint>

// Particles a system holds at most, dead ones awaiting compaction included: creation past it
// makes nothing. It bounds huge counts and step or death chains that feed each other.
constexpr int32_t kMaxParticlesPerSystem = 500000;

struct CParticle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float speed;          // never below 0
    float direction;
    float angle;
    int32_t colour;
    float alpha;
    float size;           // never below 0
    int32_t startFrame;
    int32_t random;       // 0 to 99999: the phase of the wiggles
};

struct CParticleEmitter {
    bool inUse;
    int32_t streamCount;  // negative n: one particle with chance 1 in |n|
    float xmin, xmax, ymin, ymax;
    int32_t distribution; // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape;        // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t streamType;
};

struct CParticleSystem {
    int32_t capacity;
    CParticle* particles;     // live particles first, oldest at index 0
    int32_t count;
    int32_t emitterCount;
    CParticleEmitter* emitters;
    bool oldToNew;
    float depth;
    float x, y;
    bool autoUpdate;
    bool autoDraw;
    int32_t elementId;        // layer games: its layer element, -1 none
    int32_t layerId;          // layer games: the layer it was put on, -1 none
    bool destroyAtRoomEnd;
};

// A new system (layer games: with its layer element, see particle_rooms.h); -1 when the layer
// cannot be found.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
bool ParticleSystem_Exists(int32_t system);
CParticleSystem* ParticleSystem_Get(int32_t system);
int32_t ParticleSystem_TableLength();
// Frees particles and emitters and resets the settings (layer games: drops the element).
void ParticleSystem_Clear(int32_t system);
void ParticleSystem_Destroy(int32_t system);
void ParticleSystem_DestroyAll();

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t system, bool on);
void ParticleSystem_SetAutoDraw(int32_t system, bool on);

// Makes count particles of the type at (x, y); the colour variant gives them that colour.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t count);
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_ParticleCount(int32_t system);

// One update: life (death and step particles), motion, appearance, streams.
void ParticleSystem_Update(int32_t system);
// The frame step's particle phase: every system with automatic update on, in table order.
void ParticleSystem_UpdateAll();

int32_t ParticleEmitter_Create(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t count);

// A value in [min, max) by the distribution (0 linear, 1 gaussian, 2 inverse gaussian); min,
// without drawing a random number, when max does not exceed min.
double Particle_RandomInRange(double min, double max, int32_t distribution);

// Subsystem start: frees every type and destroys every system (their elements are forgotten,
// not removed: the rooms of an earlier run are gone).
void Particle_Init();
// Every system forgets its layer element without touching a room.
void ParticleSystem_ForgetElements();
