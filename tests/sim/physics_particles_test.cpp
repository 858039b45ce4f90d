// The physics particle layer on its own, over a real library world: groups filled on a
// lattice with their values, joining and deleting (a slot freed when its group empties),
// deletion by shape, the solve pass (gravity scale, no tunnelling through a thin fixture at
// any speed, momentum handed to a dynamic body, neighbours pushed apart), the flags, and a group's transform following its rotation.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>

#include "sim/physics/physics_particles.h"

namespace {

struct World {
    b2World world{b2Vec2(0, 10)};
    PhysicsParticleSystem ps;

    b2Body* Box(b2BodyType type, b2Vec2 at, float hw, float hh)
    {
        b2BodyDef def;
        def.type = type;
        def.position = at;
        b2Body* b = world.CreateBody(&def);
        b2PolygonShape s;
        s.SetAsBox(hw, hh);
        b->CreateFixture(&s, 1.0f);
        return b;
    }
    int32_t BoxGroup(b2Vec2 at, float half, uint32_t flags = 0)
    {
        ps.def = {};
        ps.def.flags = flags;
        ps.def.position = at;
        ps.def.shape = ParticleShape::Box;
        ps.def.halfWidth = ps.def.halfHeight = half;
        return ps.EndGroup();
    }
};

TEST(PhysicsParticles, GroupsFillTheirShapeAndAnswerTheirValues)
{
    World w;
    w.ps.radius = 0.25f;
    const int32_t a = w.BoxGroup({5, 5}, 1);
    ASSERT_EQ(a, 0);
    const PhysicsParticleGroup* g = w.ps.Group(a);
    const int32_t n = g->last - g->first;
    EXPECT_GE(n, 25);
    for (int32_t i = g->first; i < g->last; ++i) {
        EXPECT_LE(std::fabs(w.ps.position[size_t(i)].x - 5), 1.0f + 1e-5f);
        EXPECT_LE(std::fabs(w.ps.position[size_t(i)].y - 5), 1.0f + 1e-5f);
    }
    EXPECT_FLOAT_EQ(w.ps.GroupMass(a), float(n) * 0.375f * 0.375f);
    EXPECT_NEAR(w.ps.GroupCentre(a).x, 5, 0.2);
    EXPECT_GT(w.ps.GroupInertia(a), 0);

    // A second group, joined into the first: its slot is free for the next group.
    const int32_t b = w.BoxGroup({10, 5}, 0.5f);
    EXPECT_EQ(b, 1);
    const int32_t total = w.ps.Count();
    w.ps.JoinGroups(a, b);
    EXPECT_EQ(w.ps.Group(b), nullptr);
    EXPECT_EQ(w.ps.Group(a)->last - w.ps.Group(a)->first, total);
    EXPECT_EQ(w.BoxGroup({20, 5}, 0.5f), 1);

    // A shape of more lattice points than memory allows makes no group.
    EXPECT_EQ(w.BoxGroup({0, 0}, 1e6f), -1);

    // Bad slots answer 0 and do nothing.
    EXPECT_EQ(w.ps.GroupMass(7), 0);
    w.ps.JoinGroups(a, 7);
    w.ps.DeleteGroup(-1);
    w.ps.DeleteGroup(a);
    EXPECT_EQ(w.ps.Group(a), nullptr);
    EXPECT_EQ(w.ps.Group(1)->first, 0);
}

// A lattice whose rows reach coordinates where the stride is below the float precision, or a
// shape thinner than the stride but very tall, must still end: each row costs at least one
// column, so the count bounds the work; the maximum count ends the fill at once.
TEST(PhysicsParticles, TallThinAndFarLatticesEndAndRespectTheLimits)
{
    World w;
    w.ps.radius = 1.0f;   // stride 1.5
    w.ps.def = {};
    w.ps.def.shape = ParticleShape::Box;
    w.ps.def.halfWidth = 0.01f;
    w.ps.def.halfHeight = 2e8f;   // 2.7e8 rows: too many lattice points
    EXPECT_EQ(w.ps.EndGroup(), -1);
    EXPECT_EQ(w.ps.Count(), 0);

    w.ps.def.halfHeight = 1e6f;   // 1.3e6 rows of two columns: filled up to the maximum
    w.ps.maxCount = 1000;
    const int32_t g = w.ps.EndGroup();
    ASSERT_GE(g, 0);
    EXPECT_EQ(w.ps.Count(), 1000);
    EXPECT_EQ(w.ps.Group(g)->last - w.ps.Group(g)->first, 1000);
}

TEST(PhysicsParticles, DeletionByShapeKeepsArraysAndGroupsInStep)
{
    World w;
    w.ps.radius = 0.25f;
    const int32_t a = w.BoxGroup({0, 0}, 1);
    const int32_t single = w.ps.CreateParticle(0, {30, 30}, {0, 0}, 0xFF0000FF, 7);
    const int32_t before = w.ps.Count();
    b2CircleShape c;
    c.m_radius = 0.5f;
    const int32_t gone = w.ps.DestroyInShape(c, b2Transform(b2Vec2(0, 0), b2Rot(0)));
    EXPECT_GT(gone, 0);
    EXPECT_EQ(w.ps.Count(), before - gone);
    EXPECT_EQ(w.ps.category.back(), 7);   // the single particle moved down, unchanged
    EXPECT_EQ(w.ps.Group(a)->last, w.ps.Count() - 1);
    (void)single;
    // Deleting the rest of the group by shape frees its slot.
    b2PolygonShape box;
    box.SetAsBox(2, 2);
    w.ps.DestroyInShape(box, b2Transform(b2Vec2(0, 0), b2Rot(0)));
    EXPECT_EQ(w.ps.Group(a), nullptr);
    EXPECT_EQ(w.ps.Count(), 1);
    // The maximum count refuses particles past it.
    w.ps.maxCount = 1;
    EXPECT_EQ(w.ps.CreateParticle(0, {0, 0}, {0, 0}, 0, 0), -1);
}

TEST(PhysicsParticles, SolveMovesWithScaledGravityAndNeverThroughAFixture)
{
    World w;
    w.ps.gravityScale = 0.5f;
    w.ps.CreateParticle(0, {0, 0}, {0, 0}, 0, 0);
    w.ps.Solve(&w.world, 0.1f);
    EXPECT_NEAR(w.ps.velocity[0].y, 0.5f, 1e-5);
    EXPECT_NEAR(w.ps.position[0].y, 0.05f, 1e-5);

    // A thin static wall at x = 5 and a particle at 1,000 m/s: it stops on the near side.
    w.Box(b2_staticBody, {5, 0}, 0.01f, 10);
    w.ps.gravityScale = 0;
    w.ps.velocity[0] = {1000, 0};
    for (int k = 0; k < 5; ++k) {
        w.ps.Solve(&w.world, 1.0f / 60);
        EXPECT_LT(w.ps.position[0].x, 4.99f);
    }
    EXPECT_NEAR(w.ps.velocity[0].x, 0, 1e-3);
}

TEST(PhysicsParticles, AParticleHittingADynamicBodyPushesIt)
{
    World w;
    w.world.SetGravity({0, 0});
    b2Body* body = w.Box(b2_dynamicBody, {2, 0}, 0.5f, 0.5f);
    w.ps.CreateParticle(0, {0, 0}, {120, 0}, 0, 0);
    w.ps.Solve(&w.world, 1.0f / 60);
    // The particle's momentum went to the body (mass 1): its mass is the density times the
    // square of the lattice spacing, (0.75 x 2 x radius 1)^2 = 2.25.
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.25f * 120, 1e-2);
    EXPECT_LT(w.ps.position[0].x, 1.5f);
}

TEST(PhysicsParticles, FlagsDecideWhatMoves)
{
    World w;
    w.world.SetGravity({0, 0});
    w.ps.radius = 0.5f;
    // Two liquid particles on one spot are pushed apart; a wall does not move; a zombie goes.
    w.ps.CreateParticle(0, {0, 0}, {0, 0}, 0, 0);
    w.ps.CreateParticle(0, {0.1f, 0}, {0, 0}, 0, 0);
    w.ps.CreateParticle(kParticleWall, {10, 0}, {3, 3}, 0, 0);
    w.ps.CreateParticle(kParticleZombie, {20, 0}, {0, 0}, 0, 0);
    for (int k = 0; k < 10; ++k)
        w.ps.Solve(&w.world, 1.0f / 60);
    ASSERT_EQ(w.ps.Count(), 3);
    EXPECT_GT(w.ps.position[1].x - w.ps.position[0].x, 0.5f);
    EXPECT_EQ(w.ps.position[2].x, 10);
    // A soft group keeps its shape when it is knocked.
    World s;
    s.world.SetGravity({0, 0});
    s.ps.radius = 0.25f;
    const int32_t g = s.BoxGroup({0, 0}, 1, 8);
    const b2Vec2 start = s.ps.position[0] - s.ps.GroupCentre(g);
    s.ps.velocity[0] = {5, 0};
    for (int k = 0; k < 120; ++k)
        s.ps.Solve(&s.world, 1.0f / 60);
    // (It may turn as a whole: its place is measured in the group's turned frame.)
    const b2Vec2 now = s.ps.position[0] - s.ps.GroupCentre(g);
    EXPECT_LT((now - b2Mul(b2Rot(s.ps.GroupAngle(g)), start)).Length(), 0.2f);
}

TEST(PhysicsParticles, AGroupsAngleAndPositionTurnWithItsParticles)
{
    World w;
    w.world.SetGravity({0, 0});
    w.ps.radius = 0.25f;
    // Two rigid boxes joined: the joined group's position stays A's, well off its centre.
    w.ps.def = {};
    const int32_t a = w.BoxGroup({0, 0}, 1);
    const int32_t b = w.BoxGroup({6, 0}, 1);
    w.ps.Group(a)->groupFlags = kParticleGroupRigid;
    w.ps.JoinGroups(a, b);
    const b2Vec2 c0 = w.ps.GroupCentre(a);
    EXPECT_NEAR(w.ps.GroupPosition(a).x, 0, 1e-4);
    EXPECT_NEAR(w.ps.GroupPosition(a).y, 0, 1e-4);
    EXPECT_EQ(w.ps.GroupAngle(a), 0);

    // Spun at 1 rad/s about its centre for one second.
    for (int32_t i = 0; i < w.ps.Count(); ++i)
        w.ps.velocity[size_t(i)] = b2Cross(1.0f, w.ps.position[size_t(i)] - c0);
    const b2Vec2 r0 = w.ps.position[0] - c0;
    for (int k = 0; k < 60; ++k)
        w.ps.Solve(&w.world, 1.0f / 60);
    const b2Vec2 c1 = w.ps.GroupCentre(a);
    const b2Vec2 r1 = w.ps.position[0] - c1;
    const float turned = std::atan2(b2Cross(r0, r1), b2Dot(r0, r1));
    EXPECT_NEAR(turned, 1.0f, 0.1f);
    // The angle is the particles' turn; the position is carried round with them.
    EXPECT_NEAR(w.ps.GroupAngle(a), turned, 0.02f);
    const b2Vec2 p0 = -c0, p1 = w.ps.GroupPosition(a) - c1;
    EXPECT_NEAR(p1.Length(), p0.Length(), 1e-3);
    EXPECT_NEAR(std::atan2(b2Cross(p0, p1), b2Dot(p0, p1)), turned, 0.02f);
    // The rigid shape was kept while turning.
    EXPECT_NEAR(r1.Length(), r0.Length(), 0.05f);
}

}  // namespace
