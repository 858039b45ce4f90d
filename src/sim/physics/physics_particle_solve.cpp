// The particle system's pass before each library step: gravity, the pairs of neighbours
// (pushed apart by pressure, their approach damped), soft shapes drawn back to their group's
// form, and the move itself, cut short where the path meets a fixture so that no particle
// passes through one; a dynamic body hit takes the particle's lost momentum.
#include <algorithm>
#include <cmath>

#include "sim/physics/physics_particles.h"

namespace {

uint64_t CellKey(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }

// Far-away particles share the outermost cells rather than overflow the cell number; a
// position that is not a number (which creation refuses, but overflow could still give)
// takes the lowest cell: fmax of NaN is its other argument, where clamp would keep the NaN.
int32_t CellOf(float v, float size) { return int32_t(std::fmin(std::fmax(std::floor(v / size), -1e9f), 1e9f)); }

}  // namespace

void PhysicsParticleSystem::Solve(b2World* world, float dt)
{
    if (flags.empty() || !(dt > 0))
        return;
    bool zombies = false;
    for (uint32_t f : flags)
        zombies = zombies || (f & kParticleZombie) != 0;
    if (zombies) {
        std::vector<bool> doomed(flags.size());
        for (size_t i = 0; i < flags.size(); ++i)
            doomed[i] = (flags[i] & kParticleZombie) != 0;
        Remove(doomed);
    }
    const b2Vec2 g = gravityScale * world->GetGravity();
    for (size_t i = 0; i < flags.size(); ++i)
        velocity[i] = (flags[i] & kParticleWall) ? b2Vec2(0, 0) : velocity[i] + dt * g;
    SolvePairs(dt);
    SolveShapes(dt);
    SolveFixtures(world, dt);
    FitGroupAngles();
}

void PhysicsParticleSystem::FitGroupAngles()
{
    for (PhysicsParticleGroup* g : groups) {
        if (g == nullptr || g->last <= g->first)
            continue;
        b2Vec2 centre(0, 0);
        for (int32_t i = g->first; i < g->last; ++i)
            centre += position[size_t(i)];
        centre *= 1.0f / float(g->last - g->first);
        // The group's turn is the rotation that best lays the particles' rest places over
        // where they are now; the angle follows it continuously past a half turn.
        float sinSum = 0, cosSum = 0;
        for (int32_t i = g->first; i < g->last; ++i) {
            const b2Vec2 now = position[size_t(i)] - centre;
            sinSum += b2Cross(rest[size_t(i)], now);
            cosSum += b2Dot(rest[size_t(i)], now);
        }
        if (sinSum != 0 || cosSum != 0) {
            const float fit = std::atan2(sinSum, cosSum);
            g->angle += std::remainder(fit - (g->angle - g->restAngle), 2 * b2_pi);
        }
    }
}

void PhysicsParticleSystem::SolvePairs(float dt)
{
    const float diameter = 2 * radius;
    const size_t n = flags.size();
    cells_.resize(n);
    for (size_t i = 0; i < n; ++i)
        cells_[i] = {CellKey(CellOf(position[i].x, diameter), CellOf(position[i].y, diameter)), int32_t(i)};
    // By cell, then by index: the partners of higher index a particle has in a cell are one run
    // from a binary search, however many particles share the cell.
    const auto before = [](const Cell& a, const Cell& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    };
    std::sort(cells_.begin(), cells_.end(), before);

    contacts_.clear();
    weights_.assign(n, 0.0f);
    contactCounts_.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
        const int32_t i = cells_[k].index;
        const int32_t cx = CellOf(position[size_t(i)].x, diameter), cy = CellOf(position[size_t(i)].y, diameter);
        int32_t looked = 0;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                const Cell from{CellKey(cx + dx, cy + dy), i + 1};
                auto it = std::lower_bound(cells_.begin(), cells_.end(), from, before);
                for (; it != cells_.end() && it->key == from.key && contactCounts_[size_t(i)] < kMaxParticleContacts &&
                       looked < kMaxPairCandidates;
                     ++it, ++looked) {
                    const int32_t j = it->index;
                    if (contactCounts_[size_t(j)] >= kMaxParticleContacts)
                        continue;
                    const b2Vec2 d = position[size_t(j)] - position[size_t(i)];
                    const float len2 = d.LengthSquared();
                    if (len2 >= diameter * diameter)
                        continue;
                    const float len = std::sqrt(len2);
                    const b2Vec2 normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0, 1);
                    const float w = 1 - len / diameter;
                    contacts_.push_back({i, j, w, normal, diameter - len});
                    weights_[size_t(i)] += w;
                    weights_[size_t(j)] += w;
                    contactCounts_[size_t(i)]++;
                    contactCounts_[size_t(j)]++;
                }
            }
        }
    }
    // Pressure pushes crowded neighbours apart; damping takes out their approach speed.
    const float stiffness = 0.25f / dt;
    for (const Contact& c : contacts_) {
        const size_t a = size_t(c.a), b = size_t(c.b);
        const float crowd = std::max(0.0f, weights_[a] + weights_[b]) * pressure;
        const float push = c.overlap * stiffness * (0.5f + crowd);
        b2Vec2 dv = push * c.normal;
        const float approach = b2Dot(velocity[b] - velocity[a], c.normal);
        if (approach < 0)
            dv += (-std::min(1.0f, damping) * c.weight * approach) * c.normal;
        const bool viscous = ((flags[a] | flags[b]) & kParticleViscous) != 0;
        if (viscous)
            dv += (0.25f * c.weight) * (velocity[b] - velocity[a] - approach * c.normal);
        const bool wallA = (flags[a] & kParticleWall) != 0, wallB = (flags[b] & kParticleWall) != 0;
        if (!wallA)
            velocity[a] -= (wallB ? 1.0f : 0.5f) * dv;
        if (!wallB)
            velocity[b] += (wallA ? 1.0f : 0.5f) * dv;
    }
}

void PhysicsParticleSystem::SolveShapes(float dt)
{
    for (size_t s = 0; s < groups.size(); ++s) {
        PhysicsParticleGroup* g = groups[s];
        if (g == nullptr)
            continue;
        const bool rigid = (g->groupFlags & kParticleGroupRigid) != 0;
        b2Vec2 centre(0, 0);
        for (int32_t i = g->first; i < g->last; ++i)
            centre += position[size_t(i)];
        centre *= 1.0f / float(std::max(1, g->last - g->first));
        const b2Rot turn(g->angle - g->restAngle);
        // The share of the way back to its place a particle goes in this pass.
        const float pull = rigid ? 0.5f : 0.1f * std::clamp(g->strength, 0.0f, 1.0f);
        for (int32_t i = g->first; i < g->last; ++i) {
            const uint32_t f = flags[size_t(i)] & ~(kParticleZombie | kParticleWall | kParticleViscous);
            if (!rigid && f == 0)
                continue;
            const b2Vec2 target = centre + b2Mul(turn, rest[size_t(i)]);
            velocity[size_t(i)] += (pull / dt) * (target - position[size_t(i)]);
        }
    }
}

namespace {

// The nearest fixture the path p -> q crosses.
class PathCast : public b2RayCastCallback {
public:
    b2Fixture* fixture = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fr) override
    {
        if (f->IsSensor())
            return -1;
        fixture = f;
        point = p;
        normal = n;
        fraction = fr;
        return fr;
    }
};

}  // namespace

void PhysicsParticleSystem::SolveFixtures(b2World* world, float dt)
{
    const float mass = ParticleMass();
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] & kParticleWall)
            continue;
        const b2Vec2 p = position[i];
        b2Vec2 v = velocity[i];
        const b2Vec2 q = p + dt * v;
        // A path too short, or of numbers out of range, is cast against nothing: the library
        // refuses such a ray.
        if (!(b2DistanceSquared(p, q) > b2_epsilon * b2_epsilon) || !p.IsValid() || !q.IsValid()) {
            position[i] = q;
            continue;
        }
        PathCast cast;
        world->RayCast(&cast, p, q);
        if (cast.fixture == nullptr) {
            position[i] = q;
            continue;
        }
        b2Body* body = cast.fixture->GetBody();
        const b2Vec2 bodyV = body->GetLinearVelocityFromWorldPoint(cast.point);
        const float into = b2Dot(v - bodyV, cast.normal);
        if (into < 0) {
            const b2Vec2 lost = into * cast.normal;
            v -= lost;
            if (body->GetType() == b2_dynamicBody)
                body->ApplyLinearImpulse(mass * lost, cast.point, true);
        }
        velocity[i] = v;
        position[i] = cast.point + b2_linearSlop * cast.normal;
    }
}
