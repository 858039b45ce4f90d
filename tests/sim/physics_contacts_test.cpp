// The contact records of one update, over a real library world: one record per fixture pair
// however many steps touched, at most 8 manifolds with the ninth dropped, records taken back
// in reverse order of their first notification, and a removed fixture's records left empty.
#include <gtest/gtest.h>

#include "sim/physics/physics_world.h"

namespace {

b2Fixture* Box(CPhysicsWorld& w, b2BodyType type, b2Vec2 at, float half)
{
    b2BodyDef def;
    def.type = type;
    def.position = at;
    b2Body* b = w.world->CreateBody(&def);
    b2PolygonShape s;
    s.SetAsBox(half, half);
    b2FixtureDef fd;
    fd.shape = &s;
    fd.density = 1;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(new PhysicsFixtureData{1, 1, 0, nullptr});
    return b->CreateFixture(&fd);
}

TEST(PhysicsContacts, PairsMergeCapAndComeBackLastFirst)
{
    CPhysicsWorld w(1.0f, 60);
    // Two boxes resting on a floor, the first touching from the first step, the second
    // falling a little before it lands.
    b2BodyDef groundDef;
    groundDef.position = {0, 10};
    b2PolygonShape ground;
    ground.SetAsBox(50, 1);
    b2FixtureDef fd;
    fd.shape = &ground;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(new PhysicsFixtureData{1, 1, 0, nullptr});
    b2Fixture* floor = w.world->CreateBody(&groundDef)->CreateFixture(&fd);
    b2Fixture* first = Box(w, b2_dynamicBody, {0, 8.5f}, 0.5f);
    b2Fixture* second = Box(w, b2_dynamicBody, {10, 8.3f}, 0.5f);
    for (int step = 0; step < 12; ++step)
        w.world->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(w.contacts.Count(), 2);
    const auto other = [&](const PhysicsContactRecord* r) { return r->fixtureA == floor ? r->fixtureB : r->fixtureA; };
    const PhysicsContactRecord* last = w.contacts.Pop();
    EXPECT_EQ(other(last), second);
    EXPECT_LE(last->manifoldCount, 8);
    const PhysicsContactRecord* firstRecord = w.contacts.Pop();
    EXPECT_EQ(other(firstRecord), first);
    // Twelve steps of touching: eight manifolds kept, the rest dropped.
    EXPECT_EQ(firstRecord->manifoldCount, 8);
    EXPECT_TRUE(w.contacts.Empty());

    // A removed fixture leaves its records without it.
    w.world->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(w.contacts.Count(), 2);
    w.RemoveFixtureContacts(first);
    int withFirst = 0, emptied = 0;
    while (const PhysicsContactRecord* r = w.contacts.Pop()) {
        withFirst += r->fixtureA == first || r->fixtureB == first;
        emptied += r->fixtureA == nullptr || r->fixtureB == nullptr;
    }
    EXPECT_EQ(withFirst, 0);
    EXPECT_EQ(emptied, 1);
    (void)second;
}

}  // namespace
