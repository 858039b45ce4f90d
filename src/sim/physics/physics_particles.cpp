// Particles and groups of the particle system: creation, deletion (the arrays stay packed and
// the groups stay runs of neighbouring indices), lattice fill, joining and group values.
#include "sim/physics/physics_particles.h"

#include <algorithm>
#include <cmath>

#include "sim/physics/physics_check.h"

namespace {

// In diameters, so with radius 1 the lattice step is 1.5 and neighbours start inside one diameter
// of each other. ParticleMass and EndGroup both build their stride from it and must stay in step.
constexpr float kStride = 0.75f;   // lattice spacing in particle diameters
constexpr double kMaxLatticePoints = 4e6;

}  // namespace

// The group table holds owning raw pointers, which the vector would not free by itself.
PhysicsParticleSystem::~PhysicsParticleSystem() { Clear(); }

// The mass is that of one lattice cell, so a filled shape weighs about density times its area:
// radius 1 and density 1 give 1.5 * 1.5 = 2.25. It is worked out on each call, so a new radius or
// density reweighs existing particles too.
float PhysicsParticleSystem::ParticleMass() const
{
    const float stride = kStride * 2 * radius;
    return density * stride * stride;
}

// Appends one entry to each parallel array, which must stay equally long. The returned index holds
// only until a removal or reorder. The group's range is not touched here; EndGroup sets it after
// its last particle.
int32_t PhysicsParticleSystem::CreateParticle(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat, int32_t g)
{
    if (maxCount > 0 && Count() >= maxCount)
        return -1;
    flags.push_back(f);
    position.push_back(p);
    velocity.push_back(v);
    rest.push_back({0, 0});
    colour.push_back(c);
    category.push_back(cat);
    group.push_back(g);
    return Count() - 1;
}

// Rebuilds the ranges from the `group` array, relying on each group being one unbroken run: {-1,
// 0, 0, 1} gives slot 0 [1, 3) and slot 1 [3, 4). It may delete groups, so a group pointer held
// across Remove or Reorder can dangle.
void PhysicsParticleSystem::UpdateRanges()
{
    for (PhysicsParticleGroup* g : groups)
        if (g != nullptr)
            g->first = g->last = 0;
    // A separate mark is needed because 0 is a valid first index and cannot mean "not met yet".
    std::vector<bool> seen(groups.size(), false);
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t s = group[size_t(i)];
        if (s < 0 || size_t(s) >= groups.size() || groups[size_t(s)] == nullptr)
            continue;
        PhysicsParticleGroup* g = groups[size_t(s)];
        if (!seen[size_t(s)]) {
            seen[size_t(s)] = true;
            g->first = i;
        }
        g->last = i + 1;
    }
    // A group left without particles frees its slot.
    for (size_t s = 0; s < groups.size(); ++s) {
        // The slot is nulled rather than erased, so the other groups keep their slot numbers.
        if (groups[s] != nullptr && !seen[s]) {
            delete groups[s];
            groups[s] = nullptr;
        }
    }
}

// Packs the survivors downwards in their old order, which keeps the groups as runs. `doomed` needs
// one entry per particle. With index 1 of 4 doomed, 2 and 3 become 1 and 2.
void PhysicsParticleSystem::Remove(const std::vector<bool>& doomed)
{
    size_t out = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (doomed[i])
            continue;
        // `out` never passes `i`, so no entry is overwritten before it has been read.
        flags[out] = flags[i];
        position[out] = position[i];
        velocity[out] = velocity[i];
        rest[out] = rest[i];
        colour[out] = colour[i];
        category[out] = category[i];
        group[out] = group[i];
        out++;
    }
    flags.resize(out);
    position.resize(out);
    velocity.resize(out);
    rest.resize(out);
    colour.resize(out);
    category.resize(out);
    group.resize(out);
    UpdateRanges();
}

// `order[k]` is the old index of the particle that goes to k. It must name every particle exactly
// once, or some would be lost and others doubled.
void PhysicsParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    const auto apply = [&](auto& v) {
        // Reads come from a copy because v[k] may already hold a moved value.
        auto copy = v;
        for (size_t k = 0; k < order.size(); ++k)
            v[k] = copy[size_t(order[k])];
    };
    apply(flags);
    apply(position);
    apply(velocity);
    apply(rest);
    apply(colour);
    apply(category);
    apply(group);
    UpdateRanges();
}

void PhysicsParticleSystem::DestroyParticle(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    std::vector<bool> doomed(flags.size(), false);
    doomed[size_t(index)] = true;
    Remove(doomed);
}

// Marks first and removes once afterwards, since each removal would shift the indices still to be
// tested.
int32_t PhysicsParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& xf)
{
    std::vector<bool> doomed(flags.size(), false);
    int32_t n = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (shape.TestPoint(xf, position[i])) {
            doomed[i] = true;
            n++;
        }
    }
    if (n > 0)
        Remove(doomed);
    return n;
}

// Parameters and the pending definition survive; only particles and groups go.
void PhysicsParticleSystem::Clear()
{
    for (PhysicsParticleGroup*& g : groups) {
        delete g;
        g = nullptr;
    }
    groups.clear();
    flags.clear();
    position.clear();
    velocity.clear();
    rest.clear();
    colour.clear();
    category.clear();
    group.clear();
}

// Fills the shape described by `def` and leaves `def` unchanged. New particles go at the end of
// the arrays, so the group starts as one run.
int32_t PhysicsParticleSystem::EndGroup()
{
    // Both shapes live at function scope because `shape` points at one of them until the fill is
    // done.
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape* shape = nullptr;
    switch (def.shape) {
    case ParticleShape::Circle:
        circle.m_radius = def.radius;
        shape = &circle;
        break;
    case ParticleShape::Box:
        polygon.SetAsBox(def.halfWidth, def.halfHeight);
        shape = &polygon;
        break;
    case ParticleShape::Polygon: {
        if (!Physics_PolygonBuildable(def.points.data(), int32_t(def.points.size())))
            return -1;
        polygon.Set(def.points.data(), int32_t(def.points.size()));
        shape = &polygon;
        break;
    }
    case ParticleShape::None:
        return -1;
    }
    // The lattice rows and columns over the shape's box, counted from whole multiples of the
    // stride so that a thin shape still costs one column per row. A lattice far larger than
    // memory allows makes no group.
    b2AABB box;
    // The box is taken unturned at the origin, so the lattice follows the shape's own axes and
    // turns with the group.
    shape->ComputeAABB(&box, b2Transform(b2Vec2_zero, b2Rot(0)), 0);
    const float stride = kStride * 2 * radius;
    const double column0 = std::floor(double(box.lowerBound.x) / stride);
    const double row0 = std::floor(double(box.lowerBound.y) / stride);
    // With radius 1 and a circle of radius 2, column0 is -2 and columns is 4, giving x = -3, -1.5,
    // 0 and 1.5. Five lattice points then pass the circle test.
    const double columns = std::ceil(double(box.upperBound.x) / stride) - column0;
    const double rows = std::ceil(double(box.upperBound.y) / stride) - row0;
    // Written as negations so that NaN, which fails every comparison, is refused as well. A zero
    // radius ends here through its division by zero. The separate sign tests matter because two
    // negative counts have a positive product.
    if (!(columns * rows <= kMaxLatticePoints) || !(columns >= 0) || !(rows >= 0))
        return -1;
    // The slot: the first free one, or the first after growing the table.
    size_t slot = 0;
    while (slot < groups.size() && groups[slot] != nullptr)
        slot++;
    // The table grows from 0 to 1, 3, 6, then 10 slots; the new ones are null, so `slot` is the
    // first of them.
    if (slot == groups.size())
        groups.resize((groups.size() * 3 + 3) / 2, nullptr);
    auto* g = new PhysicsParticleGroup();
    g->groupFlags = def.groupFlags;
    g->strength = def.strength;
    g->angle = g->restAngle = def.angle;
    groups[slot] = g;

    const b2Transform xf(def.position, b2Rot(def.angle));
    const int32_t start = Count();
    b2Vec2 centre(0, 0);
    // Each point is worked out from its indices: adding the stride to a large coordinate
    // would stop moving it once the stride is below the coordinate's precision.
    bool full = false;
    for (int64_t j = 0; j < int64_t(rows) && !full; ++j) {
        const float y = float((row0 + double(j)) * stride);
        for (int64_t i = 0; i < int64_t(columns); ++i) {
            const float x = float((column0 + double(i)) * stride);
            if (!shape->TestPoint(b2Transform(b2Vec2_zero, b2Rot(0)), {x, y}))
                continue;
            const b2Vec2 p = b2Mul(xf, b2Vec2(x, y));
            // The spin is taken about the definition's position, not about the centre of mass,
            // which is not known yet.
            const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
            if (CreateParticle(def.flags, p, v, def.colour, def.category, int32_t(slot)) < 0) {
                // At the particle limit the group keeps what it has so far; the flag stops the
                // outer loop, which the break alone would not.
                full = true;
                break;
            }
            centre += p;
        }
    }
    const int32_t n = Count() - start;
    if (n == 0) {
        delete g;
        groups[slot] = nullptr;
        return -1;
    }
    centre *= 1.0f / float(n);
    // Rest places are measured from the centre with the starting angle already applied, which is
    // why restAngle starts equal to angle.
    for (int32_t i = start; i < Count(); ++i)
        rest[size_t(i)] = position[size_t(i)] - centre;
    g->offset = def.position - centre;
    g->first = start;
    g->last = Count();
    return int32_t(slot);
}

PhysicsParticleGroup* PhysicsParticleSystem::Group(int32_t slot) const
{
    return slot >= 0 && size_t(slot) < groups.size() ? groups[size_t(slot)] : nullptr;
}

// Order matters: build the index list while B's tags still stand, retag, note A's position, then
// reorder. With A [0, 2), C [2, 3) and B [3, 5) the list is {0, 1, 3, 4, 2}, leaving A [0, 4) and
// C [4, 5). A's flags and strength are kept.
void PhysicsParticleSystem::JoinGroups(int32_t a, int32_t b)
{
    PhysicsParticleGroup* ga = Group(a);
    PhysicsParticleGroup* gb = Group(b);
    if (ga == nullptr || gb == nullptr || a == b)
        return;
    // B's particles move to just after A's, and take A's slot.
    std::vector<int32_t> order;
    order.reserve(flags.size());
    for (int32_t i = 0; i < Count(); ++i) {
        if (group[size_t(i)] == b)
            continue;
        order.push_back(i);
        if (i == ga->last - 1)
            for (int32_t k = gb->first; k < gb->last; ++k)
                order.push_back(k);
    }
    for (int32_t k = gb->first; k < gb->last; ++k)
        group[size_t(k)] = a;
    // The joined group keeps A's transform; its shape is taken afresh at that angle.
    const b2Vec2 at = GroupPosition(a);
    // No particle carries B's slot any more, so this deletes B's group and `gb` must not be used
    // afterwards.
    Reorder(order);
    const b2Vec2 c = GroupCentre(a);
    for (int32_t i = ga->first; i < ga->last; ++i)
        rest[size_t(i)] = position[size_t(i)] - c;
    // With restAngle reset, GroupPosition gives `at` again, so the join does not make the position
    // jump.
    ga->offset = at - c;
    ga->restAngle = ga->angle;
}

void PhysicsParticleSystem::DeleteGroup(int32_t slot)
{
    PhysicsParticleGroup* g = Group(slot);
    if (g == nullptr)
        return;
    std::vector<bool> doomed(flags.size(), false);
    for (int32_t i = g->first; i < g->last; ++i)
        doomed[size_t(i)] = true;
    Remove(doomed);
    // Remove has already freed the emptied group and nulled its slot, so `g` dangles; going
    // through the slot makes this a delete of null.
    delete groups[size_t(slot)];
    groups[size_t(slot)] = nullptr;
}

float PhysicsParticleSystem::GroupMass(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    return g != nullptr ? float(g->last - g->first) * ParticleMass() : 0;
}

// Particles weigh the same, so the plain mean is the centre of mass. The range test also keeps the
// division from zero.
b2Vec2 PhysicsParticleSystem::GroupCentre(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    if (g == nullptr || g->last <= g->first)
        return {0, 0};
    b2Vec2 c(0, 0);
    for (int32_t i = g->first; i < g->last; ++i)
        c += position[size_t(i)];
    return (1.0f / float(g->last - g->first)) * c;
}

b2Vec2 PhysicsParticleSystem::GroupVelocity(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    if (g == nullptr || g->last <= g->first)
        return {0, 0};
    b2Vec2 v(0, 0);
    for (int32_t i = g->first; i < g->last; ++i)
        v += velocity[size_t(i)];
    return (1.0f / float(g->last - g->first)) * v;
}

// Treats particles as points about the group's centre, so a single particle gives 0. Two particles
// 2 apart, each of mass 2.25, give 4.5.
float PhysicsParticleSystem::GroupInertia(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    if (g == nullptr)
        return 0;
    const b2Vec2 c = GroupCentre(slot);
    float sum = 0;
    for (int32_t i = g->first; i < g->last; ++i)
        sum += b2DistanceSquared(position[size_t(i)], c);
    return sum * ParticleMass();
}

// Angular momentum over inertia, with the mean velocity taken out so that drift adds no spin.
// Particles at x = -1 and 1 moving at y speeds -3 and 3 give 3 radians per second.
float PhysicsParticleSystem::GroupAngularVelocity(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    const float inertia = GroupInertia(slot);
    if (g == nullptr || inertia <= 0)
        return 0;
    const b2Vec2 c = GroupCentre(slot), v = GroupVelocity(slot);
    float sum = 0;
    for (int32_t i = g->first; i < g->last; ++i)
        sum += b2Cross(position[size_t(i)] - c, velocity[size_t(i)] - v);
    return sum * ParticleMass() / inertia;
}

b2Vec2 PhysicsParticleSystem::GroupPosition(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    if (g == nullptr)
        return {0, 0};
    // An offset of (1, 0) after a quarter turn adds (0, 1) to the centre.
    return GroupCentre(slot) + b2Mul(b2Rot(g->angle - g->restAngle), g->offset);
}

float PhysicsParticleSystem::GroupAngle(int32_t slot) const
{
    const PhysicsParticleGroup* g = Group(slot);
    return g != nullptr ? g->angle : 0;
}
