// The physics world's life and its frame: made with a room (or copied with one), stepping the
// library world at its update speed, copying body places back to the instances, and sending
// the collision events the contact records hold.
#include "sim/physics/physics_world.h"

#include <cmath>

#include "sim/physics/physics_body.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_debug_draw.h"
#include "sim/physics/physics_mass.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"

PhysicsFixtureData* Physics_FixtureData(const b2Fixture* fixture)
{
    return reinterpret_cast<PhysicsFixtureData*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

CInstance* Physics_BodyInstance(const b2Body* body)
{
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

CPhysicsWorld* Physics_CurrentWorld() { return g_CurrentRoom != nullptr ? g_CurrentRoom->physicsWorld : nullptr; }

CPhysicsWorld::CPhysicsWorld(float pixelToMetre, int32_t updateSpeed) { Init(pixelToMetre, updateSpeed, {0, 10}); }

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
{
    Init(source.pixelToMetre, source.updateSpeed, source.world->GetGravity());
    iterations = source.iterations;
}

void CPhysicsWorld::Init(float scale, int32_t speed, b2Vec2 gravity)
{
    world = new b2World(gravity);
    pixelToMetre = scale;
    updateSpeed = speed;
    listener = new CRunnerContactListener(this);
    world->SetContactListener(listener);
    world->SetContactFilter(&filter);
    debugRender = new CPhysicsDebugRender();
    world->SetDebugDraw(debugRender);
}

CPhysicsWorld::~CPhysicsWorld()
{
    if (world != nullptr) {
        world->SetContactListener(nullptr);
        delete listener;
        listener = nullptr;
        // Every instance with a body here loses its physics object, wherever it is listed.
        std::vector<CInstance*> owners;
        for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
            CInstance* i = Physics_BodyInstance(b);
            if (i != nullptr && i->i_physicsobject != nullptr && i->i_physicsobject->body == b)
                owners.push_back(i);
        }
        Physics_DeleteWorldJoints(this);
        for (CInstance* i : owners) {
            delete i->i_physicsobject;
            i->i_physicsobject = nullptr;
        }
        // Bodies of instances outside the room's lists lose their fixtures' data here.
        for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
            for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
                delete Physics_FixtureData(f);
        delete world;
        world = nullptr;
    }
    delete debugRender;
}

bool CPhysicsWorld::SetGravity(float x, float y)
{
    if (!Physics_Check(Physics_GravityAcceptable(*this, {x, y}), "gravity.IsValid()") ||
        !Physics_Check(Physics_StepGravityUsable({x, y}, updateSpeed), kPhysicsStepMoveCheck))
        return false;
    world->SetGravity({x, y});
    if (x == 0 && y == 0)
        return true;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody)
            b->SetAwake(true);
    return true;
}

bool CPhysicsWorld::SetUpdateSpeed(int32_t speed)
{
    if (!Physics_Check(Physics_StepGravityUsable(world->GetGravity(), speed), kPhysicsStepMoveCheck))
        return false;
    updateSpeed = speed;
    return true;
}

void CPhysicsWorld::UpdatePaths()
{
    CRoom* room = g_CurrentRoom;
    if (room == nullptr)
        return;
    // As in the movement pass without a physics world: an instance made during the pass moves
    // along its path but gets no End Of Path in it, so the walk ends.
    const int64_t pass = EventPassCounter++;
    CInstance* next = nullptr;
    for (CInstance* i = room->activeHead; i != nullptr; i = next) {
        next = i->i_next;
        if (i->i_pathindex < 0)
            continue;
        if (i->AdvancePath() && i->i_creationstamp <= pass)
            PerformInstanceEvent(i, i, 7, 8);
        CPhysicsObject* p = i->i_physicsobject;
        if (p != nullptr && p->body->GetType() != b2_dynamicBody)
            p->SetPosition(i->i_x * pixelToMetre, i->i_y * pixelToMetre);
    }
}

void CPhysicsWorld::Update(int32_t rate, bool anyOnPath)
{
    if (rate <= 0)
        return;
    if (anyOnPath)
        UpdatePaths();
    if (paused)
        return;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* i = Physics_BodyInstance(b);
        if (i != nullptr && i->i_physicsobject != nullptr) {
            i->i_physicsobject->previousX = b->GetPosition().x;
            i->i_physicsobject->previousY = b->GetPosition().y;
        }
    }
    // Whole steps of 1 / update speed, then the rest of the frame's 1 / rate seconds as one
    // shorter step. The steps are counted in an integer (a float counting down stops changing
    // past 2^24) and capped: past the cap the capped steps share the frame's time equally, so a
    // huge update speed keeps the world's pace at the cap's accuracy instead of freezing the
    // game. The iterations are capped too. A world whose update speed is not positive takes no
    // step; its bodies' places are still copied back and its pending collisions sent.
    const float n = updateSpeed > 0 ? float(updateSpeed) / float(rate) : 0.0f;
    const bool capped = n > float(kMaxStepsPerFrame);
    const int32_t whole = capped ? kMaxStepsPerFrame : n >= 1 ? int32_t(n) : 0;
    const float rest = capped ? 0.0f : n - float(whole);
    const float perSecond = capped ? float(rate) * float(kMaxStepsPerFrame) : float(updateSpeed);
    const int32_t passes = iterations < kMaxIterationsPerStep ? iterations : kMaxIterationsPerStep;
    for (int32_t k = 0; n > 0 && k <= whole; ++k) {
        const float dt = k < whole ? 1.0f / perSecond : rest / float(updateSpeed);
        if (!(dt > 0))
            break;
        particles.Solve(world, dt);
        world->Step(dt, passes, passes);
    }
    world->ClearForces();
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* i = Physics_BodyInstance(b);
        if (i == nullptr || i->i_physicsobject == nullptr)
            continue;
        const CPhysicsObject& p = *i->i_physicsobject;
        const float a = b->GetAngle();
        float ox = p.offsetX, oy = p.offsetY;
        if (ox != 0 || oy != 0) {
            const float c = std::cos(a), s = std::sin(a);
            const float tx = ox * c - oy * s, ty = oy * c + ox * s;
            ox = tx;
            oy = ty;
        }
        i->i_x = b->GetPosition().x / pixelToMetre + ox;
        i->i_y = b->GetPosition().y / pixelToMetre + oy;
        i->SetImageAngle(a * -180.0f / 3.1415927f);
        i->i_bboxdirty = true;
        Collision_MarkDirty(i);
    }
    DispatchCollisions();
}

void CPhysicsWorld::RemoveFixtureContacts(const b2Fixture* fixture)
{
    contacts.RemoveFixture(fixture);
    if (dispatching != nullptr) {
        if (dispatching->fixtureA == fixture)
            dispatching->fixtureA = nullptr;
        if (dispatching->fixtureB == fixture)
            dispatching->fixtureB = nullptr;
    }
}

namespace {

// The two instances of a record, or false when it is to be skipped.
bool Instances(const PhysicsContactRecord& r, CInstance** a, CInstance** b)
{
    if (r.fixtureA == nullptr || r.fixtureB == nullptr || r.fixtureA->GetBody() == nullptr ||
        r.fixtureB->GetBody() == nullptr)
        return false;
    *a = Physics_BodyInstance(r.fixtureA->GetBody());
    *b = Physics_BodyInstance(r.fixtureB->GetBody());
    return *a != nullptr && *b != nullptr;
}

}  // namespace

void CPhysicsWorld::DispatchCollisions()
{
    while (!contacts.Empty()) {
        PhysicsContactRecord* r = contacts.Pop();
        CInstance *a = nullptr, *b = nullptr;
        if (!Instances(*r, &a, &b))
            continue;
        dispatching = r;
        PerformEvent(a, b, a->i_objindex, kEventCollision, b->i_objindex);
        // The first event may have taken a body away (instance_change): the record says so.
        if (Instances(*r, &a, &b))
            PerformEvent(b, a, b->i_objindex, kEventCollision, a->i_objindex);
        dispatching = nullptr;
    }
}

bool CPhysicsWorld::RecordOf(const CInstance* instance) const
{
    const PhysicsContactRecord* r = dispatching;
    if (r == nullptr || instance == nullptr)
        return false;
    for (const b2Fixture* f : {r->fixtureA, r->fixtureB})
        if (f != nullptr && f->GetBody() != nullptr && Physics_BodyInstance(f->GetBody()) == instance)
            return true;
    return false;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    if (!RecordOf(instance))
        return 0;
    int32_t n = 0;
    for (int32_t m = 0; m < dispatching->manifoldCount; ++m)
        n += dispatching->manifolds[m].pointCount;
    return n;
}

namespace {

// The manifold and its point holding point index across the record; false beyond them.
bool Locate(const PhysicsContactRecord& r, int32_t index, int32_t* manifold, int32_t* point)
{
    if (index < 0)
        return false;
    for (int32_t m = 0; m < r.manifoldCount; ++m) {
        if (index < r.manifolds[m].pointCount) {
            *manifold = m;
            *point = index;
            return true;
        }
        index -= r.manifolds[m].pointCount;
    }
    return false;
}

}  // namespace

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t m = 0, k = 0;
    if (!RecordOf(instance) || !Locate(*dispatching, index, &m, &k))
        return false;
    *x = dispatching->worldPoints[m][2 + 2 * k] / pixelToMetre;
    *y = dispatching->worldPoints[m][3 + 2 * k] / pixelToMetre;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t m = 0, k = 0;
    if (!RecordOf(instance) || !Locate(*dispatching, index, &m, &k))
        return false;
    *x = dispatching->worldPoints[m][0];
    *y = dispatching->worldPoints[m][1];
    return true;
}
