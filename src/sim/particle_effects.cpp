// The built-in effects: their systems, their types and one builder per kind.
#include "sim/particle_effects.h"

#include <cmath>

#include "core/maths/random.h"
#include "core/system/timing.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/rooms/room.h"

namespace {

// All effects share these two systems, one drawn behind and one in front. -1 means not made yet.
int32_t s_below = -1, s_above = -1;
bool s_typesMade = false;

// Type slots: explosion burst 0-2, explosion centre 3-5, then three per kind from ring on
// (firework, smoke, smokeup, star, spark, flare, cloud), rain 33, snow 34.
constexpr int kTypeCount = 35;
// Each effect writes its settings into its slot again before creating particles. Drawing looks the
// type up every time, so particles still alive from an earlier effect of the same kind and size
// take on the new settings, whichever of the two systems they are in.
int32_t s_types[kTypeCount];

// The values are the kind numbers scripts pass, 0 to 11, and TypeOf calculates with them, so the
// order must stay.
enum Kind { kExplosion, kRing, kEllipse, kFirework, kSmoke, kSmokeUp, kStar, kSpark, kFlare, kCloud, kRain, kSnow };

int32_t TypeOf(int kind, int size)
{
    // Rain and snow have one slot for all sizes, since size changes only how many particles are
    // made.
    if (kind == kRain)
        return s_types[33];
    if (kind == kSnow)
        return s_types[34];
    // A small ring gives slot 6 and a large cloud 6 + 8 * 3 + 2 = 32, the last before rain.
    // Explosions index the table themselves because they need two types.
    return s_types[6 + (kind - 1) * 3 + size];
}

// A life of n steps at 30 per second, at the factor's rate: rounded, ties to even.
int32_t L(double n, double f) { return Particle_SatInt32(std::nearbyint(n / f)); }

// Equal lower and upper bounds make every particle start at the same size.
void Fixed(int32_t t, float size, float increase) { ParticleType_SetSize(t, size, size, increase, 0); }
// Gives each particle a random starting angle; with no increase it does not turn afterwards.
void Spin(int32_t t) { ParticleType_SetOrientation(t, 0, 360, 0, 0, false); }
void AllDirections(int32_t t) { ParticleType_SetDirection(t, 0, 360, 0, 0); }

// What one Effect_Create call hands to its builder, with the size already limited to 0, 1 or 2 so
// that it can index the builders' tables.
struct Call {
    int32_t system;
    float x, y;
    int size;       // 0 small, 1 medium, 2 large
    int32_t colour;
    double f;
};

// The colour is a separate parameter because an explosion's centre does not use the caller's
// colour.
void Make(const Call& c, int32_t type, int32_t count, int32_t colour)
{
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, type, colour, count);
}

void Explosion(const Call& c)
{
    const int s = c.size;
    const double f = c.f;
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f};
    // The burst: 20 coloured particles that fly out in all directions, slow down, grow and fade
    // out.
    const int32_t burst = s_types[s];
    ParticleType_SetShape(burst, 10);
    Fixed(burst, kSize[s], float((s == 0 ? 0.05 : s == 1 ? 0.1 : 0.2) * f));
    Spin(burst);
    AllDirections(burst);
    const double speed = (s == 0 ? 2 : s == 1 ? 4 : 7) * f;
    ParticleType_SetSpeed(burst, float(speed), float(speed), float((s == 0 ? -0.1 : s == 1 ? -0.18 : -0.2) * f), 0);
    ParticleType_SetAlpha2(burst, 0.6f, 0);
    static constexpr int kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    ParticleType_SetLife(burst, L(kLife[s][0], f), L(kLife[s][1], f));
    Make(c, burst, 20, c.colour);

    // The centre is a single particle with the burst's shape and starting size that grows twice as
    // fast. Its life equals the longest life in the burst, so the two end together.
    const int32_t centre = s_types[3 + s];
    ParticleType_SetShape(centre, 10);
    Fixed(centre, kSize[s], float((s == 0 ? 0.1 : s == 1 ? 0.2 : 0.4) * f));
    Spin(centre);
    ParticleType_SetAlpha2(centre, 0.8f, 0);
    const int32_t life = L(s == 0 ? 15 : s == 1 ? 17 : 20, f);
    ParticleType_SetLife(centre, life, life);
    // Colour 0 is black, whatever colour the script asked for.
    Make(c, centre, 1, 0);
}

void RingOrEllipse(const Call& c, int kind)
{
    const int s = c.size;
    const double f = c.f;
    const int32_t t = TypeOf(kind, s);
    ParticleType_SetShape(t, 6);
    static constexpr double kRingGrowth[3] = {0.15, 0.25, 0.4}, kEllipseGrowth[3] = {0.2, 0.35, 0.6};
    // Starts at size 0 and only grows. At factor 1 a small ring gains 0.15 a step, so after 10
    // steps it is about 1.5 times 64, or 96 pixels wide.
    Fixed(t, 0, float((kind == kRing ? kRingGrowth[s] : kEllipseGrowth[s]) * f));
    ParticleType_SetAlpha2(t, 1, 0);
    // Half the height turns the ring into an ellipse. Each kind has its own slots, so the rings
    // keep their scale.
    if (kind == kEllipse)
        ParticleType_SetScale(t, 1, 0.5f);
    static constexpr int kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    ParticleType_SetLife(t, L(kLife[s][0], f), L(kLife[s][1], f));
    Make(c, t, 1, c.colour);
}

void Firework(const Call& c)
{
    const int s = c.size;
    const double f = c.f;
    const int32_t t = TypeOf(kFirework, s);
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    // The wide range from slow to fast fills the inside of the burst instead of forming a single
    // ring.
    ParticleType_SetSpeed(t, float(0.5 * f), float((s == 0 ? 3 : s == 1 ? 6 : 8) * f), 0, 0);
    AllDirections(t);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    // Direction 270 is straight down, so the sparks curve toward the ground.
    ParticleType_SetGravity(t, float((s == 0 ? 0.1 : s == 1 ? 0.15 : 0.17) * f), 270);
    static constexpr int kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    ParticleType_SetLife(t, L(kLife[s][0], f), L(kLife[s][1], f));
    Make(c, t, s == 0 ? 75 : s == 1 ? 150 : 250, c.colour);
}

void Smoke(const Call& c, int kind)
{
    const int s = c.size;
    const double f = c.f;
    const int32_t t = TypeOf(kind, s);
    ParticleType_SetShape(t, 10);
    static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
    ParticleType_SetSize(t, kSize[s][0], kSize[s][1], float(-0.01 * f), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    const int32_t life = L(s == 0 ? 25 : s == 1 ? 30 : 50, f);
    ParticleType_SetLife(t, life, life);
    // Plain smoke stays in place; only the rising kind gets a speed, and its direction of 90 is
    // straight up.
    if (kind == kSmokeUp) {
        static constexpr double kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
        ParticleType_SetSpeed(t, float(kSpeed[s][0] * f), float(kSpeed[s][1] * f), 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t h = s == 0 ? 5 : s == 1 ? 15 : 30;
    const int32_t count = s == 0 ? 6 : s == 1 ? 11 : 16;
    // Particles are created one by one because each has its own place in a square of side 2 * h
    // around the effect. Drawing x before y in separate statements keeps the order in which random
    // numbers are used fixed.
    for (int32_t i = 0; i < count; ++i) {
        const float x = c.x - float(h) + float(Random_Int(2 * h));
        const float y = c.y - float(h) + float(Random_Int(2 * h));
        ParticleSystem_CreateParticlesColour(c.system, x, y, t, c.colour, 1);
    }
}

// Star, spark and flare: one turning particle that shrinks.
void Shrinking(const Call& c, int kind)
{
    const int s = c.size;
    const double f = c.f;
    const int32_t t = TypeOf(kind, s);
    ParticleType_SetShape(t, kind == kStar ? 4 : kind == kSpark ? 9 : 8);
    // The shrink rate is matched to the life below: 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30
    // * 0.04 all come to 0. The particle thus vanishes as its life ends, and a change to one
    // number needs the other changed too.
    const double increase = (s == 0 ? -0.02 : s == 1 ? -0.03 : -0.04) * f;
    if (kind == kStar && s == 0)
        ParticleType_SetSize(t, 0.4f, 0.3f, float(increase), 0);
    else
        Fixed(t, s == 0 ? 0.4f : s == 1 ? 0.75f : 1.2f, float(increase));
    Spin(t);
    const int32_t life = L(s == 0 ? 20 : s == 1 ? 25 : 30, f);
    ParticleType_SetLife(t, life, life);
    Make(c, t, 1, c.colour);
}

void Cloud(const Call& c)
{
    const int s = c.size;
    const int32_t t = TypeOf(kCloud, s);
    ParticleType_SetShape(t, 10);
    Fixed(t, s == 0 ? 2 : s == 1 ? 4 : 8, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Three alphas let the cloud fade in from nothing and out again over its 100 steps.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    const int32_t life = L(100, c.f);
    ParticleType_SetLife(t, life, life);
    Make(c, t, 1, c.colour);
}

// The caller's position is not used; particles start along the top of the whole room, so the
// room's size sets both spread and life.
void Weather(const Call& c, int kind)
{
    const int s = c.size;
    const double f = c.f;
    const int32_t t = TypeOf(kind, s);
    const double width = g_CurrentRoom ? g_CurrentRoom->width : 0;
    const double height = g_CurrentRoom ? g_CurrentRoom->height : 0;
    int32_t life;
    if (kind == kRain) {
        ParticleType_SetShape(t, 3);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        // The orientation follows the direction, so the line shape slants along its fall.
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, float(7 * f), float(7 * f), 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        // Long enough to cross the room: with a height of 480 and factor 1 the life is 96 steps,
        // and at speed 7 that is 672 pixels.
        life = Particle_SatInt32(std::nearbyint(height * 0.2 / f));
    } else {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        Spin(t);
        ParticleType_SetSpeed(t, float(2.5 * f), float(3 * f), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        // Snow is slower and lives longer: for the same height 240 steps, at least 600 pixels at
        // speed 2.5.
        life = Particle_SatInt32(std::nearbyint(height * 0.5 / f));
    }
    ParticleType_SetLife(t, life, life);
    const int32_t count = kind == kRain ? (s == 0 ? 2 : s == 1 ? 5 : 9) : (s == 0 ? 1 : s == 1 ? 3 : 7);
    for (int32_t i = 0; i < count; ++i) {
        const double r = Random_Real(1);
        const double r20 = Random_Real(20);
        // In a room 640 wide, rain starts between 0 and 768, because direction 260 carries it to
        // the left and the right edge would otherwise stay dry. Snow drifts both ways, so its
        // range is shifted to between -60 and 708.
        const double x = kind == kRain ? width * r * 1.2 : width * r * 1.2 - 60;
        // The start lies 10 to 30 pixels above the top edge, so particles are not seen appearing.
        ParticleSystem_CreateParticlesColour(c.system, float(x), float(r20 - 30), t, c.colour, 1);
    }
}

}  // namespace

double Effect_SpeedFactor()
{
    const int32_t rate = g_GameHeader.version2 ? Particle_SatInt32(std::trunc(g_GameTimer.GetFPS()))
                                               : (g_CurrentRoom ? g_CurrentRoom->speed : 30);
    const int32_t fps = g_RunTiming.fps;
    // Rates up to 30 use the effects' own numbers unchanged. This also keeps zero out of the
    // divisions below.
    if (rate < 31 || fps < 31)
        return 1;
    // At rate 60 and fps 60 the factor is 30 / 60 = 0.5. At rate 60 and fps 40 the ratio is 1.5,
    // so the fps value is used instead and gives 0.75, which keeps effects from slowing down with
    // the game.
    return double(rate) / double(fps) < 1.2 ? 30.0 / rate : 30.0 / fps;
}

void Effect_EnsureSystems()
{
    const bool layers = g_GameHeader.version2;
    // Tests the system itself and not just the number, so a system that has since been destroyed
    // is made again.
    if (!ParticleSystem_Exists(s_below)) {
        s_below = ParticleSystem_Create(-1, true);
        // Greater depths are drawn first, so the large value lies behind and the negative one in
        // front. Games with layers get values of their own.
        ParticleSystem_SetDepth(s_below, layers ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(s_above)) {
        s_above = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(s_above, layers ? -15000.0f : -100000.0f);
    }
    if (!s_typesMade) {
        for (int32_t& t : s_types)
            t = ParticleType_Create();
        s_typesMade = true;
    }
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
{
    // Comes before the test of the kind, so even a call with an unknown kind leaves the systems
    // and types ready.
    Effect_EnsureSystems();
    if (kind < 0 || kind > 11)
        return;
    // A size other than 0 or 2 becomes medium. The speed factor is taken once per effect;
    // particles already made do not follow later changes of rate.
    Call c{below ? s_below : s_above, x, y, size == 0 ? 0 : size == 2 ? 2 : 1, colour, Effect_SpeedFactor()};
    switch (kind) {
    case kExplosion: Explosion(c); break;
    case kRing:
    case kEllipse: RingOrEllipse(c, kind); break;
    case kFirework: Firework(c); break;
    case kSmoke:
    case kSmokeUp: Smoke(c, kind); break;
    case kStar:
    case kSpark:
    case kFlare: Shrinking(c, kind); break;
    case kCloud: Cloud(c); break;
    // Only rain and snow can arrive here, since the kind was limited to 0 to 11 above.
    default: Weather(c, kind); break;
    }
}

void Effect_Clear()
{
    // Before the first effect both numbers are still -1 and are passed on as they are.
    ParticleSystem_ClearParticles(s_below);
    ParticleSystem_ClearParticles(s_above);
}

void Effect_Reset()
{
    // Only forgets the numbers and destroys nothing, so it belongs with the clearing of the system
    // and type tables. The next effect then makes new systems and types.
    s_below = s_above = -1;
    s_typesMade = false;
}

// Answers -1 until Effect_EnsureSystems has run, as does the function for the system above.
int32_t Effect_BelowSystem() { return s_below; }
int32_t Effect_AboveSystem() { return s_above; }
