// Particle types, systems, emitters and the built-in effects, driven through their operations:
// random draws per particle, the life phase's death and step particles, chances, emitter
// shapes and slots, the bounds on runaway creation, bad indices, and the effects' particles
// and speed factor.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/maths/random.h"
#include "core/system/timing.h"
#include "sim/particle_draw.h"
#include "sim/particle_effects.h"
#include "sim/particle_rooms.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/rooms/room.h"

namespace {

// Fixture for the particle tests. The generator is reseeded before the test body, so the tests
// that count random outcomes get the same draws on every run.
class Particles : public testing::Test {
protected:
    void SetUp() override
    {
        // This flag selects the rules for older games: systems report layer 0, and the effects'
        // speed factor takes its rate from the room instead of the game timer.
        g_GameHeader.version2 = false;
        Particle_Init();
        Random_SetSeed(1234);
    }
    // Initialising again at the end keeps this test's systems, types and emitters from reaching
    // the next user of the global tables.
    void TearDown() override { Particle_Init(); }

    // Neither the system lookup nor the index is checked here, so a caller must pass a live system
    // and an index below its particle count. New particles go to the end of the list, so indices
    // follow creation order until a particle dies.
    const CParticle& At(int32_t system, int32_t i) { return ParticleSystem_Get(system)->particles[i]; }
};

// Counts draws without a counter. The second value after seed 77 is noted, the seed is set again
// and one particle is made. If that took exactly one draw, the next value is the noted one; a
// different number of draws would shift the sequence and change the result for every seeded game.
TEST_F(Particles, ATypeWithEmptyRangesDrawsOneRandomNumberPerParticle)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    Random_SetSeed(77);
    // Stands in for the single draw that creating the particle is expected to take.
    Random_Next();
    const uint32_t second = Random_Next();
    Random_SetSeed(77);
    ParticleSystem_CreateParticles(sys, 5, 6, type, 1);
    EXPECT_EQ(Random_Next(), second);
    // The values below are what a type holds when nothing has been set on it: life 100, white,
    // size 1.
    const CParticle& p = At(sys, 0);
    EXPECT_EQ(p.life, 100);
    EXPECT_EQ(p.colour, 0xFFFFFF);
    EXPECT_FLOAT_EQ(p.size, 1);
    // A range whose maximum does not exceed its minimum gives the minimum.
    ParticleType_SetSize(type, 0.4f, 0.3f, 0, 0);
    // The range here is 0.4 to 0.3, so the size must be exactly 0.4 and not something between the
    // two.
    ParticleSystem_CreateParticles(sys, 0, 0, type, 1);
    EXPECT_FLOAT_EQ(At(sys, 1).size, 0.4f);
}

// The life phase walks the list while death particles are being appended to it, so the walk also
// reaches the new ones. One parent with life 0 is replaced by three children, which stand at the
// parent's position with age 1 after a single update.
TEST_F(Particles, LifeZeroDiesInItsFirstUpdateAndItsDeathParticlesAgeInThatPass)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t child = ParticleType_Create();
    // Life 5 lets the children outlast both updates in this test, so the counts of 3 and then 5
    // are not disturbed by deaths.
    ParticleType_SetLife(child, 5, 5);
    const int32_t parent = ParticleType_Create();
    ParticleType_SetLife(parent, 0, 0);
    ParticleType_SetDeath(parent, 3, child);
    ParticleSystem_CreateParticles(sys, 10, 20, parent, 1);
    ParticleSystem_Update(sys);
    ASSERT_EQ(ParticleSystem_ParticleCount(sys), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(sys, i).type, child);
        EXPECT_EQ(At(sys, i).age, 1) << "made in the life phase, aged in the same walk";
        EXPECT_FLOAT_EQ(At(sys, i).x, 10);
    }
    // Streamed particles are not aged before their first update.
    const int32_t e = ParticleEmitter_Create(sys);
    ParticleEmitter_SetRegion(sys, e, 0, 0, 0, 0, 0, 0);
    ParticleEmitter_Stream(sys, e, child, 2);
    ParticleSystem_Update(sys);
    // Three children from before plus two streamed ones.
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 5);
    // Index 4 is the last streamed particle. Its age of 0 shows that emitters stream after the
    // life phase has finished its walk.
    EXPECT_EQ(At(sys, 4).age, 0);
}

// A count of -4 means one particle with chance 1 in 4, for death particles as well as for bursts.
// With 4000 tries about 1000 are expected, with a standard deviation of sqrt(4000 x 0.25 x 0.75),
// about 27. The bounds of 850 and 1150 therefore lie more than five deviations away.
TEST_F(Particles, NegativeCountsAreOneParticleWithChanceOneInN)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t child = ParticleType_Create();
    const int32_t dying = ParticleType_Create();
    // Life 1 makes all 4000 die in the one update that follows, so the particles left over are
    // exactly the children.
    ParticleType_SetLife(dying, 1, 1);
    ParticleType_SetDeath(dying, -4, child);
    ParticleSystem_CreateParticles(sys, 0, 0, dying, 4000);
    ParticleSystem_Update(sys);
    const int32_t deaths = ParticleSystem_ParticleCount(sys);
    EXPECT_GT(deaths, 850);
    EXPECT_LT(deaths, 1150);

    ParticleSystem_ClearParticles(sys);
    const int32_t e = ParticleEmitter_Create(sys);
    int made = 0;
    for (int i = 0; i < 4000; ++i) {
        const int32_t before = ParticleSystem_ParticleCount(sys);
        ParticleEmitter_Burst(sys, e, child, -4);
        // No update runs in this loop, so the particles pile up; the difference in count tells
        // whether this burst made one.
        made += ParticleSystem_ParticleCount(sys) - before;
    }
    EXPECT_GT(made, 850);
    EXPECT_LT(made, 1150);
    // The most negative count is taken in 64 bits: a chance, never a crash.
    ParticleEmitter_Burst(sys, e, child, INT32_MIN);
}

// Checks where burst particles land for the region shapes, then how emitter slots are handed out.
// The positions are random, so the checks are on bounds that hold for whatever is drawn.
TEST_F(Particles, EmitterShapesAndSlots)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    const int32_t e = ParticleEmitter_Create(sys);
    struct Case {
        int32_t shape, distribution;
    };
    // Shape 3 is the line from (10, 20) to (110, 220), tried with the three distributions. A
    // distribution may change how far along the line a particle lies but may not move it off the
    // line.
    for (Case c : {Case{3, 0}, Case{3, 1}, Case{3, 2}}) {
        ParticleSystem_ClearParticles(sys);
        ParticleEmitter_SetRegion(sys, e, 10, 110, 20, 220, c.shape, c.distribution);
        ParticleEmitter_Burst(sys, e, type, 50);
        ASSERT_EQ(ParticleSystem_ParticleCount(sys), 50);
        for (int i = 0; i < 50; ++i) {
            const CParticle& p = At(sys, i);
            // The fraction covered in x must equal that in y: at x = 60 both are 0.5, so y is 120.
            EXPECT_NEAR((p.y - 20) / 200, (p.x - 10) / 100, 1e-4) << "line, distribution " << c.distribution;
        }
    }
    for (Case c : {Case{1, 0}, Case{2, 2}, Case{0, 1}}) {
        ParticleSystem_ClearParticles(sys);
        ParticleEmitter_SetRegion(sys, e, 0, 100, 0, 100, c.shape, c.distribution);
        ParticleEmitter_Burst(sys, e, type, 200);
        ASSERT_EQ(ParticleSystem_ParticleCount(sys), 200);
        for (int i = 0; i < 200; ++i) {
            // Offsets from the centre of the 100 by 100 region.
            const double dx = At(sys, i).x - 50, dy = At(sys, i).y - 50;
            if (c.shape == 1) {
                // Shape 1 is an ellipse, here a circle of radius 50, hence 50 squared. The small
                // allowance covers float rounding.
                EXPECT_LE(dx * dx + dy * dy, 2500 + 1e-3);
            } else if (c.shape == 2) {
                // Shape 2 is a diamond: the two distances from the centre add up to at most 50,
                // half the region's width.
                EXPECT_LE(std::fabs(dx) + std::fabs(dy), 50 + 1e-3);
            }
            // The region's own box bounds all three shapes, and for shape 0, the rectangle, it is
            // the whole check.
            EXPECT_TRUE(dx >= -50 && dx <= 50 && dy >= -50 && dy <= 50);
        }
    }
    // Slots: a destroyed emitter's slot is reused, the table keeps its length.
    const int32_t e1 = ParticleEmitter_Create(sys), e2 = ParticleEmitter_Create(sys);
    EXPECT_EQ(e1, 1);
    EXPECT_EQ(e2, 2);
    ParticleEmitter_Destroy(sys, 1);
    EXPECT_FALSE(ParticleEmitter_Exists(sys, 1));
    EXPECT_EQ(ParticleEmitter_Create(sys), 1);
    EXPECT_EQ(ParticleSystem_Get(sys)->emitterCount, 3);
    // An emitter cannot be made in a system that does not exist; the answer is -1, not a slot
    // number.
    EXPECT_EQ(ParticleEmitter_Create(99), -1);
}

// Checks how speed, size, colour and alpha change with age, how gravity bends the motion, and what
// the automatic update switch does.
TEST_F(Particles, MotionAndAppearance)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    // A change of -3 per step takes speed 1 below zero in the first update, and -2 does the same
    // to size 0.5, so both must be held at 0.
    ParticleType_SetSpeed(type, 1, 1, -3, 0);
    ParticleType_SetSize(type, 0.5f, 0.5f, -2, 0);
    ParticleType_SetLife(type, 10, 10);
    ParticleType_SetColour2(type, 0x0000FF, 0xFF0000);
    ParticleType_SetAlpha3(type, 1, 0, 1);
    ParticleSystem_CreateParticles(sys, 0, 0, type, 1);
    // Five updates out of a life of 10 put the particle exactly at mid-life, where the two-colour
    // blend is half done and the three-value alpha stands on its middle value.
    for (int i = 0; i < 5; ++i) ParticleSystem_Update(sys);
    const CParticle& p = At(sys, 0);
    EXPECT_EQ(p.speed, 0) << "never negative";
    EXPECT_EQ(p.size, 0) << "never negative";
    // Red is the low byte of a colour. Half of 255 is 127.5, which comes out as 128, or 0x80, in
    // both the red and the blue byte.
    EXPECT_EQ(p.colour, 0x800080) << "half way from red to blue";
    EXPECT_FLOAT_EQ(p.alpha, 0) << "mid-life alpha";

    // Gravity turns the motion: speed 2 right plus gravity 2 down gives 315 degrees.
    const int32_t falling = ParticleType_Create();
    ParticleType_SetSpeed(falling, 2, 2, 0, 0);
    ParticleType_SetGravity(falling, 2, 270);
    ParticleSystem_CreateParticles(sys, 0, 0, falling, 1);
    ParticleSystem_Update(sys);
    const CParticle& q = At(sys, 1);
    // Angles run counter-clockwise while y grows downwards, so 270 is down and right plus down is
    // 315. The speed is sqrt(2 x 2 + 2 x 2), and the position moves by the motion after gravity
    // was added, giving (2, 2) in the first step.
    EXPECT_NEAR(q.direction, 315, 1e-3);
    EXPECT_NEAR(q.speed, std::sqrt(8.0), 1e-4);
    EXPECT_NEAR(q.x, 2, 1e-4);
    EXPECT_NEAR(q.y, 2, 1e-4);

    // With automatic update off the frame step leaves the system alone.
    ParticleSystem_SetAutoUpdate(sys, false);
    // The particle was updated once by hand, so age 1 here means it was skipped and age 2 below
    // means it was stepped again.
    ParticleSystem_UpdateAll();
    EXPECT_EQ(At(sys, 1).age, 1);
    ParticleSystem_SetAutoUpdate(sys, true);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(At(sys, 1).age, 2);
}

// Creation stops at kMaxParticlesPerSystem whichever way it is asked for: directly, by an emitter,
// or by particles that make particles. Without the limit the type pairs below would keep an update
// walking a list that grows as fast as it is read.
TEST_F(Particles, RunawayCreationStopsAtTheSystemLimit)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    ParticleSystem_CreateParticles(sys, 0, 0, type, INT32_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), kMaxParticlesPerSystem);
    ParticleSystem_ClearParticles(sys);
    // A negative count given directly makes nothing. The reading as a chance applies to emitters
    // and to the death settings.
    ParticleSystem_CreateParticles(sys, 0, 0, type, -5);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
    const int32_t e = ParticleEmitter_Create(sys);
    ParticleEmitter_Burst(sys, e, type, INT32_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), kMaxParticlesPerSystem);
    ParticleSystem_ClearParticles(sys);

    // Types that make each other every step, and a life-0 type whose death particles are
    // itself: each update ends, at the limit.
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_SetStep(a, 1, b);
    ParticleType_SetStep(b, 1, a);
    ParticleSystem_CreateParticles(sys, 0, 0, a, 1);
    // One particle of type a adds a b, which the same walk reaches and which adds an a, and so on;
    // a single update fills the system from one particle.
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), kMaxParticlesPerSystem);
    ParticleSystem_ClearParticles(sys);
    const int32_t loop = ParticleType_Create();
    ParticleType_SetLife(loop, 0, 0);
    ParticleType_SetDeath(loop, 2, loop);
    ParticleSystem_CreateParticles(sys, 0, 0, loop, 1);
    // Every death adds two more particles that die in turn. Once the limit stops new ones, the
    // walk can reach the end, and none is left alive.
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0) << "all died in the walk";
    ParticleSystem_Update(sys);
}

// Extreme numbers must be held within range, and indices that name nothing must be ignored or
// answered with a fixed value.
TEST_F(Particles, BadValuesAndIndicesAreAnsweredNeverACrash)
{
    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ParticleType_SetSize(type, -1, -1, 0, 0);
    ParticleSystem_CreateParticles(sys, 0, 0, type, 1);
    const int32_t huge = ParticleType_Create();
    ParticleType_SetSize(huge, 1e30f, 1e30f, 1e30f, 0);
    // A life of INT32_MAX for both ends of the range checks that drawing and storing it does not
    // overflow.
    ParticleType_SetLife(huge, INT32_MAX, INT32_MAX);
    ParticleSystem_CreateParticles(sys, 0, 0, huge, 1);
    ParticleSystem_Update(sys);
    EXPECT_EQ(At(sys, 0).size, 0);
    // Size 1e30 grows by 1e30 in the one update and is not capped from above, while the negative
    // size of the other particle became 0.
    EXPECT_EQ(At(sys, 1).size, 2e30f);
    EXPECT_EQ(At(sys, 1).life, INT32_MAX);
    ParticleSystem_SetDepth(sys, nan);
    ParticleSystem_SetDepth(sys, 1e30f);
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the conversion
    // has to handle these itself: NaN gives 0 and the rest stop at the nearest end of the range.
    EXPECT_EQ(ParticleRooms_DepthOf(nan), 0);
    EXPECT_EQ(ParticleRooms_DepthOf(1e30f), INT32_MAX);
    EXPECT_EQ(Particle_SatInt32(-1e30), INT32_MIN);

    // A destroyed type's particles keep ageing and die without death particles.
    const int32_t child = ParticleType_Create();
    const int32_t gone = ParticleType_Create();
    ParticleType_SetLife(gone, 2, 2);
    ParticleType_SetDeath(gone, 5, child);
    ParticleType_SetSpeed(gone, 3, 3, 0, 0);
    ParticleSystem_ClearParticles(sys);
    ParticleSystem_CreateParticles(sys, 0, 0, gone, 1);
    // The particle is still alive here and keeps the index of a type that no longer exists, so the
    // update has to cope with a failed type lookup.
    ParticleType_Destroy(gone);
    ParticleSystem_Update(sys);
    EXPECT_EQ(At(sys, 0).age, 1);
    EXPECT_EQ(At(sys, 0).x, 0) << "it does not move";
    ParticleSystem_Update(sys);
    // The life of 2 was stored in the particle at creation, so it ends on time; the five children
    // set on the type do not appear.
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);

    // One below the range, one above it, and both ends of int32_t, where careless index arithmetic
    // would overflow.
    const int32_t bad[] = {-1, 99, INT32_MIN, INT32_MAX};
    for (int32_t i : bad) {
        ParticleSystem_Update(i);
        ParticleSystem_Clear(i);
        ParticleSystem_Destroy(i);
        ParticleSystem_SetDepth(i, 5);
        ParticleSystem_CreateParticles(i, 0, 0, child, 1);
        // A good system with a bad type, the reverse of the call above. The emitter calls below
        // likewise pair the good system with a bad emitter.
        ParticleSystem_CreateParticles(sys, 0, 0, i, 1);
        EXPECT_EQ(ParticleSystem_ParticleCount(i), 0);
        EXPECT_EQ(ParticleSystem_GetLayer(i), -1);
        EXPECT_FALSE(ParticleType_Exists(i));
        ParticleType_SetLife(i, 1, 1);
        ParticleEmitter_Burst(sys, i, child, 3);
        ParticleEmitter_Stream(sys, i, child, 3);
        ParticleEmitter_SetRegion(sys, i, 0, 0, 0, 0, 0, 0);
        EXPECT_FALSE(ParticleEmitter_Exists(sys, i));
    }
    // None of the calls in the loop made a particle in the valid system.
    EXPECT_EQ(ParticleSystem_ParticleCount(sys), 0);
    // Older games: systems have layer 0.
    EXPECT_EQ(ParticleSystem_GetLayer(sys), 0);
}

// Asking for the greatest depth and then repeatedly for the next one below gives 10, then -5, then
// -1e9, which marks the end. The same -1e9 is the answer when there is no system at all.
TEST_F(Particles, DepthOrderOfAutomaticallyDrawnSystems)
{
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), -1e9f);
    const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true);
    const int32_t c = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(a, 10);
    ParticleSystem_SetDepth(b, -5);
    ParticleSystem_SetDepth(c, 40);
    // At 40 this system would be the deepest; with automatic drawing off it must not appear in the
    // order.
    ParticleSystem_SetAutoDraw(c, false);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 10);
    // The comparison is strict: the system at depth 10 is not returned for 10 itself.
    EXPECT_EQ(ParticleSystem_GetDepthBelow(10), -5);
    EXPECT_EQ(ParticleSystem_GetDepthBelow(-5), -1e9f);
    // Destroyed slots are reused.
    ParticleSystem_Destroy(b);
    EXPECT_EQ(ParticleSystem_Create(-1, true), b);
}

// Adds the current room and frame rate that the built-in effects read. Both are globals, so they
// are set after the base set-up and taken back before the base tear-down.
class Effects : public Particles {
protected:
    void SetUp() override
    {
        Particles::SetUp();
        m_room.width = 400;
        m_room.height = 300;
        m_room.speed = 30;
        g_CurrentRoom = &m_room;
        // A room speed of 30 with 30 measured frames gives a speed factor of 1, so lives and sizes
        // in these tests are the unscaled values.
        g_RunTiming.fps = 30;
    }
    void TearDown() override
    {
        // The room is a member of the fixture and is destroyed with it, so the global pointer must
        // not outlive the test.
        g_CurrentRoom = nullptr;
        g_RunTiming.fps = 0;
        Particles::TearDown();
    }
    CRoom m_room;
};

// The first argument picks the system below or above the instances, and kind 0 is the explosion.
// All 21 particles must land in the lower system, the black centre last.
TEST_F(Effects, ExplosionMakesTwentyAndOneBlackCentreBelow)
{
    Effect_Create(true, 0, 50, 60, 1, 0x00FF00);
    const int32_t below = Effect_BelowSystem();
    ASSERT_EQ(ParticleSystem_ParticleCount(below), 21);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
    EXPECT_EQ(ParticleSystem_Get(below)->depth, 100000);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(At(below, i).colour, 0x00FF00);
    EXPECT_EQ(At(below, 20).colour, 0);
    EXPECT_FLOAT_EQ(At(below, 20).size, 0.3f);

    // Kinds outside 0 to 11 make the systems but no particles; effect_clear empties them.
    Effect_Clear();
    // Clearing removes the particles but keeps both systems, so the index held in below stays
    // usable.
    Effect_Create(false, 12, 0, 0, 0, 0);
    Effect_Create(false, -1, 0, 0, 0, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(below) + ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
    // A small star has size 0.4 (its range 0.4 to 0.3 has no width).
    Effect_Create(false, 6, 0, 0, 0, 0);
    // The upper system was empty until now, so the star is at index 0.
    EXPECT_FLOAT_EQ(At(Effect_AboveSystem(), 0).size, 0.4f);
}

// Both effects ignore the position given, here -999. At size 2 rain makes 9 particles and snow 7,
// in that order, so the first nine indices are rain and the rest snow.
TEST_F(Effects, RainAndSnowStartAboveTheRoomWhateverThePosition)
{
    Effect_Create(false, 10, -999, -999, 2, 0xFFFFFF);
    Effect_Create(false, 11, -999, -999, 2, 0xFFFFFF);
    const int32_t above = Effect_AboveSystem();
    ASSERT_EQ(ParticleSystem_ParticleCount(above), 9 + 7);
    for (int i = 0; i < 16; ++i) {
        const CParticle& p = At(above, i);
        // The strip is 1.2 times the room width, 480 for a width of 400. Rain starts at 0 and snow
        // at -60.
        const double left = i < 9 ? 0 : -60;
        EXPECT_GE(p.x, left);
        EXPECT_LT(p.x, left + 480);
        EXPECT_GE(p.y, -30);
        EXPECT_LT(p.y, -10);
        // With a room height of 300 and a factor of 1, rain lives 300 x 0.2 = 60 steps and snow
        // 300 x 0.5 = 150.
        EXPECT_EQ(p.life, i < 9 ? 60 : 150) << "room height x 0.2 and x 0.5";
    }
}

// The factor is 30 divided by the frame rate and never above 1, so effects look alike at higher
// rates.
TEST_F(Effects, SpeedFactorFollowsTheRateAndTheMeasuredFrames)
{
    struct Case {
        int32_t speed, fps;
        double f;
    };
    // The set rate is used while the measured one is near it: 110 frames at speed 120 still give
    // 30 / 120 = 0.25. At 100 frames the measured value takes over and gives 30 / 100 = 0.3. With
    // 20 frames 30 / 20 would be 1.5 and is held at 1, and with nothing measured yet the answer is
    // also 1.
    const Case cases[] = {{30, 30, 1}, {60, 60, 0.5}, {60, 45, 30.0 / 45}, {60, 20, 1}, {60, 0, 1}, {120, 110, 0.25}, {120, 100, 0.3}};
    for (const Case& c : cases) {
        m_room.speed = c.speed;
        g_RunTiming.fps = c.fps;
        EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), c.f) << c.speed << " " << c.fps;
    }
    // Layer games take the rate from the game speed.
    g_GameHeader.version2 = true;
    g_GameTimer.SetFPS(60.5);
    m_room.speed = 30;
    g_RunTiming.fps = 60;
    // Exactly 0.5, not the 0.4959 that 30 / 60.5 would give.
    EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), 0.5);
    g_GameTimer.SetFPS(30);
    // The room speed and the measured 60 frames are unchanged; the game speed of 30 alone brings
    // the factor to 1.
    EXPECT_DOUBLE_EQ(Effect_SpeedFactor(), 1);
    // The fixture's tear-down does not touch the game timer, so it is put back here.
    g_GameTimer.SetFPS(0);
    g_GameHeader.version2 = false;
    // Lives follow the factor: a ring at half the factor lives twice as long.
    m_room.speed = 60;
    g_RunTiming.fps = 60;
    Effect_Create(true, 1, 0, 0, 0, 0);
    const CParticle& p = At(Effect_BelowSystem(), 0);
    // At a factor of 1 a ring lives 10 to 12 steps; divided by 0.5 that is 20 to 24.
    EXPECT_GE(p.life, 20);
    EXPECT_LE(p.life, 24);
}

}  // namespace
