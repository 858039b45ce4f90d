// The particle system of a physics world, the runner's own layer beside the rigid-body
// library: particles in flat arrays (flags, position, velocity, colour, category), groups as
// runs of neighbouring indices made by filling a shape on a lattice, the system's parameters,
// and a solve pass run before every library step that moves the particles (gravity, pressure
// and damping between neighbours, soft shapes) and collides them with the world's fixtures
// along their whole path, pushing dynamic bodies they hit.
//
// Particle flags (bits, combined freely):
//   0     liquid: pressure and damping between neighbours only;
//   2     zombie: removed at the next solve;
//   4     wall: never moves;
//   32    viscous: its velocity is pulled towards its neighbours' (stronger damping);
//   any other bit (8 spring, 16 elastic, 64 powder, 128 tensile, ...): a soft body, drawn back
//         towards its place in the group's shape.
// Group flags: 2 (rigid) holds the group's shape firmly; other bits are kept and read back.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

constexpr uint32_t kParticleZombie = 2, kParticleWall = 4, kParticleViscous = 32;
constexpr uint32_t kParticleGroupRigid = 2;

// The pair search's bounds, which keep a pass's work in proportion to the particle count when
// crowds share one spot (thousands made at one place, or flung so far that the floats put
// them on one point). A particle pairs with at most kMaxParticleContacts neighbours: more than
// a hexagonal packing squeezed to a sixth of the diameter apart has within one diameter
// (120), where a settled pool has about 30 at most, a dropped block 40 as it splashes and a
// column of 30,000 particles about 100. It looks at no more than kMaxPairCandidates
// particles of higher index in the cells around it (those liquids offer it under 200).
constexpr int32_t kMaxParticleContacts = 128;
constexpr int32_t kMaxPairCandidates = 4 * kMaxParticleContacts;

struct PhysicsParticleGroup {
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t first = 0, last = 0;   // indices [first, last)
    // The group's transform follows its particles: after each pass the angle takes the
    // rotation that best lays the particles' rest places over where they are; the position is
    // the centre of mass plus `offset` turned by the angle gained since `restAngle`, the angle
    // at which `offset` and the particles' rest places were taken (creation, or a join).
    b2Vec2 offset{0, 0};
    float angle = 0, restAngle = 0;
};

enum class ParticleShape { None, Circle, Box, Polygon };

struct PhysicsParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    uint32_t colour = 0;   // red | green << 8 | blue << 16 | alpha << 24
    float strength = 1;
    int32_t category = 0;
    ParticleShape shape = ParticleShape::None;
    float radius = 0, halfWidth = 0, halfHeight = 0;
    std::vector<b2Vec2> points;
};

class PhysicsParticleSystem {
public:
    // Parameters.
    int32_t maxCount = 0;   // 0: no limit
    float radius = 1.0f, density = 1.0f, damping = 1.0f, gravityScale = 1.0f;
    float pressure = 0.05f;

    // Particle arrays.
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> position, velocity, rest;
    std::vector<uint32_t> colour;
    std::vector<int32_t> category, group;
    int32_t Count() const { return int32_t(flags.size()); }

    std::vector<PhysicsParticleGroup*> groups;   // slots; null is free
    PhysicsParticleGroupDef def;

    ~PhysicsParticleSystem();

    int32_t CreateParticle(uint32_t flags, b2Vec2 p, b2Vec2 v, uint32_t colour, int32_t category, int32_t group = -1);
    void DestroyParticle(int32_t index);
    // Particles whose centre lies in the shape placed by the transform; their count.
    int32_t DestroyInShape(const b2Shape& shape, const b2Transform& xf);
    // The particles of every group, and the groups.
    void Clear();

    // The pending group's end: its slot, or -1 (no shape, a polygon of fewer than 3 points, a
    // shape of more than 4 million lattice points, or no particle inside it).
    int32_t EndGroup();
    PhysicsParticleGroup* Group(int32_t slot) const;
    void JoinGroups(int32_t a, int32_t b);
    void DeleteGroup(int32_t slot);
    float GroupMass(int32_t slot) const;
    float GroupInertia(int32_t slot) const;
    b2Vec2 GroupCentre(int32_t slot) const;
    b2Vec2 GroupVelocity(int32_t slot) const;
    float GroupAngularVelocity(int32_t slot) const;
    // The group's transform: its position and the angle of its rotation (radians).
    b2Vec2 GroupPosition(int32_t slot) const;
    float GroupAngle(int32_t slot) const;

    float ParticleMass() const;
    // One pass over dt seconds before a library step.
    void Solve(b2World* world, float dt);

private:
    void Remove(const std::vector<bool>& doomed);
    void Reorder(const std::vector<int32_t>& order);
    void UpdateRanges();
    void SolvePairs(float dt);
    void SolveShapes(float dt);
    void SolveFixtures(b2World* world, float dt);
    void FitGroupAngles();

    // Scratch kept from pass to pass.
    struct Cell { uint64_t key; int32_t index; };
    std::vector<Cell> cells_;
    struct Contact { int32_t a, b; float weight; b2Vec2 normal; float overlap; };
    std::vector<Contact> contacts_;
    std::vector<float> weights_;
    std::vector<int32_t> contactCounts_;
};
