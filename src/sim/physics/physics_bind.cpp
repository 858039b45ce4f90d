// Binding fixtures to instances: the library shapes built from a fixture template (refused
// when the library would not take them), the body made on first binding, the collision
// categories that decide which objects' bodies touch, and a body's end.
#include <cmath>
#include <cstdio>

#include "sim/physics/physics_body.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_mass.h"
#include "sim/physics/physics_world.h"
#include "vm/debug/error_report.h"
#include "world/events/event_list.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"

namespace {

constexpr float kPi = 3.1415927f;

// The format may take one string at most, and a null name prints as nothing. Text beyond 511
// characters is cut off. The show flag picks ShowError over the script error report.
void Report(const char* format, const char* name, bool fatal, bool show)
{
    char text[512];
    std::snprintf(text, sizeof text, format, name != nullptr ? name : "");
    if (show)
        ShowError(text, fatal);
    else
        ReportScriptError(text, fatal);
}

// Twice the signed area of triangle abc: (0,0), (2,0), (0,2) gives 2 * 2 - 0 * 0 = 4 for an area
// of 2. The sign tells the winding.
float Cross(b2Vec2 a, b2Vec2 b, b2Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// A polygon the library can build: some three points span a non-zero area.
bool HasHull(const std::vector<b2Vec2>& p)
{
    // Tries each triple until one is large enough. The absolute value makes the winding
    // irrelevant, and halving turns the cross product into an area. Points on one line, such as
    // (0,0), (1,0), (2,0), give 0 for their triple and do not count.
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            for (size_t k = j + 1; k < p.size(); ++k)
                if (std::fabs(Cross(p[i], p[j], p[k])) * 0.5f > 4 * b2_epsilon + b2_linearSlop * b2_linearSlop)
                    return true;
    return false;
}

// Compares squared lengths, which needs no square root. Coincident points have distance 0 and so
// are not far apart.
bool FarApart(b2Vec2 a, b2Vec2 b) { return b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop; }

// The mass data of a solid template shape; false for shapes without mass.
bool ShapeMass(const CPhysicsFixture& f, b2MassData* m)
{
    // Builds a throwaway library shape just to weigh it. The polygon branch hands its points
    // straight to the library, so the template must have passed ShapeAcceptable first. Edges and
    // chains have no area and leave m untouched.
    if (f.shape == PhysicsShape::Circle) {
        b2CircleShape s;
        s.m_radius = f.radius;
        s.ComputeMass(m, f.density);
    } else if (f.shape == PhysicsShape::Box) {
        b2PolygonShape s;
        s.SetAsBox(std::fabs(f.halfWidth), std::fabs(f.halfHeight));
        s.ComputeMass(m, f.density);
    } else if (f.shape == PhysicsShape::Polygon) {
        b2PolygonShape s;
        s.Set(f.points.data(), int32_t(f.points.size()));
        s.ComputeMass(m, f.density);
    } else {
        return false;
    }
    return true;
}

// A solid shape's mass and inertia, alone and summed with what the body already holds, must be
// weighable by the library under the world's gravity (a huge radius overflows; a tiny shape far
// from its body's origin rounds away; a tiny mass has no inverse).
bool MassAcceptable(const CPhysicsFixture& f, const b2Body* body, b2Vec2 gravity)
{
    b2MassData m{};
    // A density of zero has nothing to weigh, and neither has an edge or a chain, so both pass.
    // The negated comparison sends a NaN density the same way; the binding refuses that one before
    // it gets here.
    if (!(f.density > 0) || !ShapeMass(f, &m))
        return true;
    return Physics_Check(Physics_BodyMassAcceptable(body, &m, gravity), "m_I > 0.0f");
}

// The shape's checks before any library call; false: refused (reported).
bool ShapeAcceptable(const CPhysicsFixture& f)
{
    switch (f.shape) {
    case PhysicsShape::Circle:
        return Physics_Check(Physics_Finite(f.radius) && f.radius >= 0, "m_radius >= 0.0f");
    case PhysicsShape::Box:
        // Four times the product of the half sizes is the full area: 0.5 by 0.25 gives 0.5. The
        // absolute value lets negative half sizes through, matching the fabs used when the box is
        // built.
        return Physics_Check(Physics_Finite(f.halfWidth) && Physics_Finite(f.halfHeight) &&
                                 4 * std::fabs(f.halfWidth * f.halfHeight) > b2_epsilon,
                             "area > b2_epsilon");
    case PhysicsShape::Edge:
        return Physics_Check(Physics_PointsUsable(f.points) && FarApart(f.points[0], f.points[1]),
                             "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    case PhysicsShape::Polygon:
        return Physics_PolygonAcceptable(f.points);
    case PhysicsShape::Chain: {
        const size_t n = f.points.size();
        // An open chain needs two points and a loop three. Counting first also ensures that the
        // indexing of n - 1 below stays in range.
        if (!Physics_Check(n >= (f.chainLoop ? 3u : 2u), "count >= 2") ||
            !Physics_Check(Physics_PointsUsable(f.points), "b2IsValid(v)"))
            return false;
        bool apart = true;
        // Only neighbouring points are compared, because each such pair becomes one edge. A loop
        // has one more edge, from the last point back to the first, tested separately.
        for (size_t i = 0; i + 1 < n; ++i)
            apart = apart && FarApart(f.points[i], f.points[i + 1]);
        if (f.chainLoop)
            apart = apart && FarApart(f.points[n - 1], f.points[0]);
        return Physics_Check(apart, "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    }
    case PhysicsShape::None:
        break;
    }
    return true;
}

// The library fixtures of the template on the body: one, or one two-sided edge per segment of
// a chain.
std::vector<b2Fixture*> CreateParts(const CPhysicsFixture& f, b2Body* body, const PhysicsCategory* category)
{
    // One definition serves all parts of the template; only its shape and user data change from
    // part to part.
    b2FixtureDef def;
    def.friction = f.friction;
    def.restitution = f.restitution;
    def.density = f.density;
    def.isSensor = f.sensor;
    // Each library fixture gets its own heap block, since the filter values and the representative
    // are stored per fixture. Without a category both the bits and the mask are 0.
    const auto data = [&]() {
        auto* d = new PhysicsFixtureData();
        d->category = category ? category->bits : 0;
        d->mask = category ? category->mask : 0;
        d->group = f.group;
        return d;
    };
    std::vector<b2Fixture*> parts;
    // The shape may live on the caller's stack because the library clones it in CreateFixture. The
    // representative is null for a first or only part; later chain edges point to the first edge,
    // which ties them together as one bound fixture.
    const auto make = [&](const b2Shape* shape, b2Fixture* representative) {
        def.shape = shape;
        PhysicsFixtureData* d = data();
        d->representative = representative;
        def.userData.pointer = reinterpret_cast<uintptr_t>(d);
        parts.push_back(body->CreateFixture(&def));
    };
    switch (f.shape) {
    case PhysicsShape::Circle: {
        b2CircleShape s;
        s.m_radius = f.radius;
        make(&s, nullptr);
        break;
    }
    case PhysicsShape::Box: {
        b2PolygonShape s;
        s.SetAsBox(std::fabs(f.halfWidth), std::fabs(f.halfHeight));
        make(&s, nullptr);
        break;
    }
    case PhysicsShape::Edge: {
        b2EdgeShape s;
        s.SetTwoSided(f.points[0], f.points[1]);
        make(&s, nullptr);
        break;
    }
    case PhysicsShape::Polygon: {
        b2PolygonShape s;
        s.Set(f.points.data(), int32_t(f.points.size()));
        make(&s, nullptr);
        break;
    }
    case PhysicsShape::Chain: {
        // A loop of 4 points makes 4 edges, the last from point 3 back to point 0 through the
        // modulo; an open chain of 4 makes 3. The subtraction relies on the point count having
        // been checked, as n is unsigned.
        const size_t n = f.points.size(), segments = f.chainLoop ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            b2EdgeShape s;
            s.SetTwoSided(f.points[i], f.points[(i + 1) % n]);
            make(&s, parts.empty() ? nullptr : parts[0]);
        }
        break;
    }
    case PhysicsShape::None:
        break;
    }
    return parts;
}

// Counts the pairs that name the object on either side and a valid index on the other. A pair of
// the object with itself counts once. AssignCollisionCategory collects its partners by the same
// rule, so the two numbers can be compared.
int32_t PairCount(int32_t object)
{
    int32_t n = 0;
    for (int32_t i = 0; i < g_CollisionPairs.count; ++i) {
        const CollisionPair& p = g_CollisionPairs.pairs[i];
        if ((p.firstIndex == object && p.secondIndex >= 0) || (p.secondIndex == object && p.firstIndex >= 0))
            n++;
    }
    return n;
}

// Climbs while the parent has exactly as many pairs as the starting object, so that a family can
// share one category. Only the counts are compared: with 3 pairs on the object, 3 on its parent
// and 2 on its grandparent, the parent is the root. The guard ends a cycle of parents.
int32_t CollisionRoot(int32_t object, int32_t partners)
{
    for (int guard = 0; guard < 10000; ++guard) {
        const CObjectDef* o = Object_Data(object);
        if (o == nullptr || o->parentIndex < 0 || !Object_Exists(o->parentIndex) || PairCount(o->parentIndex) != partners)
            break;
        object = o->parentIndex;
    }
    return object;
}

// Set when AssignCollisionCategory widens a mask, and cleared and read by Physics_BindFixture,
// which uses it to decide whether existing bodies must be filtered again.
bool s_masksChanged = false;

}  // namespace

// Finds or makes the category entry of the object's root and links it with the entries of its
// partners. Returns the entry's index, or -1 when the object has no collision pairs or the table
// is full.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    std::vector<int32_t> partners;
    for (int32_t i = 0; i < g_CollisionPairs.count; ++i) {
        const CollisionPair& p = g_CollisionPairs.pairs[i];
        if (p.firstIndex == objectIndex && p.secondIndex >= 0)
            partners.push_back(p.secondIndex);
        else if (p.secondIndex == objectIndex && p.firstIndex >= 0)
            partners.push_back(p.firstIndex);
    }
    if (partners.empty())
        return -1;
    const int32_t root = CollisionRoot(objectIndex, int32_t(partners.size()));
    int32_t k = -1;
    // An existing entry for the root is looked for first, so that a free one is taken only when
    // there is none. There are 32 entries because each owns one bit of a 32-bit mask: entry 5 gets
    // 1 << 5 = 32.
    for (int32_t e = 0; e < 32 && k < 0; ++e)
        if (categories[e].objectIndex == root)
            k = e;
    for (int32_t e = 0; e < 32 && k < 0; ++e) {
        if (categories[e].objectIndex == -1) {
            k = e;
            categories[e] = {root, 1u << e, 0};
        }
    }
    if (k < 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      Object_Name(root));
        ReportScriptError(text, false);
        return -1;
    }
    // Both masks are set together. With the root at entry 0 and a partner at entry 2, mask 0 gains
    // 4 and mask 2 gains 1. A partner that has no entry under its own index is passed over.
    for (int32_t partner : partners) {
        for (PhysicsCategory& c : categories) {
            if (c.objectIndex != partner)
                continue;
            const uint32_t rootMask = categories[k].mask, partnerMask = c.mask;
            categories[k].mask |= c.bits;
            c.mask |= categories[k].bits;
            s_masksChanged = s_masksChanged || rootMask != categories[k].mask || partnerMask != c.mask;
        }
    }
    return k;
}

int32_t Physics_BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* instance, float offsetX,
                            float offsetY)
{
    const char* name = Object_Name(instance->i_objindex);
    if (fixture->shape == PhysicsShape::Polygon && (fixture->points.size() < 3 || !HasHull(fixture->points))) {
        Report("Too few vertices in polygon shape fixture for %s", name, true, false);
        return -1;
    }
    if (fixture->shape == PhysicsShape::None) {
        Report("No fixture shape data present for %s\n", name, true, true);
        return -1;
    }
    const CPhysicsFixture& f = *fixture;
    // The tests stop at the first failure, so one refusal is reported. The mass test comes last
    // because it builds library shapes from the values just checked; for a first binding it gets
    // no body to add to.
    if (!ShapeAcceptable(f) ||
        !Physics_Check(Physics_Finite(f.density) && f.density >= 0, "b2IsValid(density) && density >= 0.0f") ||
        !Physics_Check(Physics_Finite(f.friction) && f.friction >= 0, "b2IsValid(friction) && friction >= 0.0f") ||
        !Physics_Check(Physics_Finite(f.restitution), "b2IsValid(restitution)") ||
        !MassAcceptable(f, instance->i_physicsobject ? instance->i_physicsobject->body : nullptr,
                        world->world->GetGravity()))
        return -1;

    s_masksChanged = false;
    const int32_t category = world->AssignCollisionCategory(instance->i_objindex);
    const PhysicsCategory* cat = category >= 0 ? &world->categories[category] : nullptr;
    // Density wins over the kinematic flag: 0.5 with the flag set is still dynamic. Only a
    // weightless fixture can make a kinematic or static body.
    const b2BodyType type = f.density > 0 ? b2_dynamicBody : f.kinematic ? b2_kinematicBody : b2_staticBody;

    // An instance that has a body just gains fixtures. The template's damping, awake flag and
    // offset count only on the first binding, and the type changes only if the body has no
    // fixtures left.
    if (CPhysicsObject* p = instance->i_physicsobject) {
        if (p->body->GetFixtureList() == nullptr)
            p->body->SetType(type);
        return p->AddFixture(CreateParts(f, p->body, cat));
    }

    // The library angle is the image angle in radians with its sign turned: 90 degrees becomes
    // about -1.5708.
    const float a = -instance->i_imageangle * kPi / 180.0f;
    float ox = offsetX, oy = offsetY;
    if (ox != 0 || oy != 0) {
        const float c = std::cos(a), s = std::sin(a);
        // Turns the offset with the body. At an image angle of 90 the cosine is 0 and the sine -1,
        // so an offset of (10, 0) becomes (0, -10) and the body lies 10 pixels further along y
        // than the instance.
        ox = offsetX * c - offsetY * s;
        oy = offsetX * s + offsetY * c;
    }
    b2BodyDef def;
    def.type = type;
    def.angle = a;
    def.position = {(instance->i_x - ox) * world->pixelToMetre, (instance->i_y - oy) * world->pixelToMetre};
    def.linearDamping = f.linearDamping;
    def.angularDamping = f.angularDamping;
    def.awake = f.awake;
    def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    // Checked before CreateBody, which asserts on such values itself.
    if (!Physics_Check(Physics_Finite(def.position) && Physics_Finite(def.angle), "def->position.IsValid()") ||
        !Physics_Check(Physics_Finite(f.linearDamping) && f.linearDamping >= 0 && Physics_Finite(f.angularDamping) &&
                           f.angularDamping >= 0,
                       "b2IsValid(def->linearDamping) && def->linearDamping >= 0.0f"))
        return -1;
    b2Body* body = world->world->CreateBody(&def);
    auto* p = new CPhysicsObject();
    p->body = body;
    p->world = world;
    p->offsetX = offsetX;
    p->offsetY = offsetY;
    // Starting from the body's own position avoids a false jump from (0, 0).
    p->previousX = body->GetPosition().x;
    p->previousY = body->GetPosition().y;
    p->category = category;
    instance->i_physicsobject = p;
    const int32_t id = p->AddFixture(CreateParts(f, body, cat));

    // A new link between categories also concerns bodies made earlier, whose fixtures hold copies
    // of the old masks. Each copy that differs is updated and refiltered, so the library
    // reconsiders its contacts; bodies without a category are left alone.
    if (s_masksChanged) {
        for (b2Body* b = world->world->GetBodyList(); b != nullptr; b = b->GetNext()) {
            CInstance* i = Physics_BodyInstance(b);
            if (i == nullptr || i->i_physicsobject == nullptr || i->i_physicsobject->category < 0)
                continue;
            const PhysicsCategory& c = world->categories[i->i_physicsobject->category];
            for (b2Fixture* x = b->GetFixtureList(); x != nullptr; x = x->GetNext()) {
                PhysicsFixtureData* d = Physics_FixtureData(x);
                if (d != nullptr && (d->category != c.bits || d->mask != c.mask)) {
                    d->category = c.bits;
                    d->mask = c.mask;
                    x->Refilter();
                }
            }
        }
    }
    return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object->body == nullptr)
        return;
    // The order matters: joints go while the body still exists, then the data hung on its
    // fixtures, and last the body, which takes its fixtures with it. The null pointer makes a
    // second call return at once.
    Physics_DeleteBodyJoints(this, object->body);
    object->ForgetFixtures();
    world->DestroyBody(object->body);
    object->body = nullptr;
}

bool Physics_TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle)
{
    const CPhysicsObject* a = instance->i_physicsobject;
    const CPhysicsObject* b = other->i_physicsobject;
    if (a == nullptr || b == nullptr || a->body == nullptr || b->body == nullptr ||
        a->body->GetFixtureList() == nullptr || !Physics_Finite(x) || !Physics_Finite(y) || !Physics_Finite(angle))
        return false;
    // The first instance is tried at this place, in metres and radians, without moving its body;
    // the other stays where it is.
    const b2Transform at({x, y}, b2Rot(angle));
    // Compares fixture by fixture until one pair overlaps. Child index 0 is enough because
    // CreateParts makes chains out of single edges, so each shape has one child.
    for (const b2Fixture* fa = a->body->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
        for (const b2Fixture* fb = b->body->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, b->body->GetTransform()))
                return true;
    return false;
}
