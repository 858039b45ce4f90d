#include "sim/physics/physics_mass.h"

#include <cmath>
#include <limits>

#include "sim/physics/physics_check.h"
#include "sim/physics/physics_world.h"

bool Physics_FactorUsable(float v)
{
    return std::isfinite(v) && v > 0 && std::isfinite(v * kPhysicsHeadroom) &&
           std::isfinite((1.0f / v) * kPhysicsHeadroom);
}

bool Physics_WeightUsable(float mass, b2Vec2 gravity)
{
    return std::isfinite(mass * std::fabs(gravity.x) * kPhysicsHeadroom) &&
           std::isfinite(mass * std::fabs(gravity.y) * kPhysicsHeadroom);
}

namespace {

// A dynamic body's mass, centre and inertia about the body's origin as the library sums them,
// turned into what it keeps: the inverse mass, and the inertia about the centre (weighed even
// for a body that does not turn: letting it turn weighs it again).
bool SumUsable(float mass, b2Vec2 weighted, float inertia, b2Vec2 gravity)
{
    if (!(mass > 0.0f))
        return std::isfinite(mass) && !std::isnan(inertia);
    const b2Vec2 centre = (1.0f / mass) * weighted;
    if (!Physics_FactorUsable(mass) || !Physics_Finite(centre) || !Physics_WeightUsable(mass, gravity))
        return false;
    if (!(inertia > 0.0f))
        return !std::isnan(inertia);
    const float central = inertia - mass * b2Dot(centre, centre);
    return Physics_FactorUsable(central) && central > 1e-6f * inertia;
}

}  // namespace

bool Physics_BodyMassAcceptable(const b2Body* body, const b2MassData* added, b2Vec2 gravity)
{
    // Each fixture alone: its mass and its inertia about its own centre usable (the others may
    // be removed and leave it alone on the body), that inertia clearly positive.
    bool ok = true;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 weighted(0.0f, 0.0f);
    const auto take = [&](const b2MassData& m) {
        const float central = m.I - m.mass * b2Dot(m.center, m.center);
        ok = ok && std::isfinite(m.mass) && std::isfinite(m.I) && (m.mass == 0 || Physics_FactorUsable(m.mass)) &&
             (m.I == 0 || (central > 1e-6f * m.I && Physics_FactorUsable(central)));
        mass += m.mass;
        weighted += m.mass * m.center;
        inertia += m.I;
    };
    if (added != nullptr)
        take(*added);
    for (const b2Fixture* x = body != nullptr ? body->GetFixtureList() : nullptr; x != nullptr; x = x->GetNext()) {
        if (x->GetDensity() == 0.0f)
            continue;
        b2MassData m;
        x->GetMassData(&m);
        take(m);
    }
    // The library sums a dynamic body's fixtures (the new one first, then its list). A body
    // without fixtures takes the type of the fixture bound to it: dynamic for one with mass.
    const bool held = body != nullptr && body->GetFixtureList() != nullptr;
    const bool dynamic = held ? body->GetType() == b2_dynamicBody : added != nullptr;
    if (!ok || !dynamic)
        return ok;
    return SumUsable(mass, weighted, inertia, gravity);
}

bool Physics_MassDataAcceptable(const b2Body* body, const b2MassData& data)
{
    if (body->GetType() != b2_dynamicBody)
        return true;
    const float mass = data.mass > 0.0f ? data.mass : 1.0f;
    if (!Physics_FactorUsable(mass) || !Physics_WeightUsable(mass, body->GetWorld()->GetGravity()))
        return false;
    if (!(data.I > 0.0f) || body->IsFixedRotation())
        return true;
    return Physics_FactorUsable(data.I - mass * b2Dot(data.center, data.center));
}

bool Physics_GravityAcceptable(const CPhysicsWorld& world, b2Vec2 gravity)
{
    if (!Physics_Finite(gravity))
        return false;
    for (const b2Body* b = world.world->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && !Physics_WeightUsable(b->GetMass(), gravity))
            return false;
    return true;
}

bool Physics_StepGravityUsable(b2Vec2 gravity, int32_t updateSpeed)
{
    if (updateSpeed <= 0)
        return true;
    // Worked out in doubles: the float products themselves would overflow at the bound.
    const double step = 1.0 / double(updateSpeed < kMaxStepsPerFrame ? updateSpeed : kMaxStepsPerFrame);
    const double move = 2.0 * (double(b2_maxTranslation) +
                               std::hypot(double(gravity.x), double(gravity.y)) * step * step);
    return move * move <= double(std::numeric_limits<float>::max());
}

bool Physics_ScaleAcceptable(float scale)
{
    return Physics_Check(Physics_FactorUsable(scale), "b2IsValid(pixelToMetre) && pixelToMetre > 0.0f");
}
