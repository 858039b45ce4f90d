// An instance's physics object: its bound fixtures by id and what scripts do to its body
// (placing, turning, velocities, forces, impulses, mass). Every number is checked before it
// reaches the library.
#include "sim/physics/physics_body.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_mass.h"
#include "sim/physics/physics_world.h"

namespace {

constexpr float kPi = 3.1415927f;

// The four numbers of one call stand or fall together: a single infinity or NaN refuses the whole
// call, and the refusal is reported once.
bool Finite4(float a, float b, float c, float d)
{
    return Physics_Check(Physics_Finite(a) && Physics_Finite(b) && Physics_Finite(c) && Physics_Finite(d),
                         "b2IsValid(v)");
}

}  // namespace

CPhysicsObject::~CPhysicsObject()
{
    // The world gets the object while its fixture list is still filled. The list is emptied only
    // afterwards, because its pointers belong to the body.
    if (world != nullptr && body != nullptr)
        world->DestroyBody(this);
    fixtures.clear();
}

int32_t CPhysicsObject::AddFixture(const std::vector<b2Fixture*>& parts)
{
    // The id is used up even when nothing is stored. Parts that are empty or sit on another body
    // therefore give an id that later lookups simply don't find, and no id is handed out twice.
    const int32_t id = nextFixtureId++;
    if (!parts.empty() && parts[0]->GetBody() == body)
        fixtures.push_back({id, parts});
    return id;
}

b2Fixture* CPhysicsObject::Fixture(int32_t id) const
{
    // A bound fixture may consist of several library fixtures that share their settings, so the
    // first part speaks for all. AddFixture stores no empty list, which is what makes parts[0]
    // valid here.
    for (const PhysicsBoundFixture& f : fixtures)
        if (f.id == id)
            return f.parts[0];
    return nullptr;
}

void CPhysicsObject::ForgetFixtures()
{
    // This walks the body's own fixture list, not the bound ids, and destroys no fixture. It drops
    // contacts and attached data, then zeroes the pointer so that nothing can reach the deleted
    // data through a fixture that still exists.
    for (b2Fixture* f = body != nullptr ? body->GetFixtureList() : nullptr; f != nullptr; f = f->GetNext()) {
        if (world != nullptr)
            world->RemoveFixtureContacts(f);
        delete Physics_FixtureData(f);
        f->GetUserData().pointer = 0;
    }
}

bool CPhysicsObject::RemoveFixture(int32_t id)
{
    for (size_t k = 0; k < fixtures.size(); ++k) {
        if (fixtures[k].id != id)
            continue;
        // Contacts and attached data go first, since the fixture pointer is dead once
        // DestroyFixture returns. That call also has the library weigh the body again without the
        // part.
        for (b2Fixture* f : fixtures[k].parts) {
            if (world != nullptr)
                world->RemoveFixtureContacts(f);
            delete Physics_FixtureData(f);
            body->DestroyFixture(f);
        }
        // Erasing shifts the later entries down, which does no harm because the loop ends here.
        fixtures.erase(fixtures.begin() + std::ptrdiff_t(k));
        return true;
    }
    return false;
}

float CPhysicsObject::GetFriction(int32_t id) const
{
    const b2Fixture* f = Fixture(id);
    return f != nullptr ? f->GetFriction() : 0;
}

float CPhysicsObject::GetDensity(int32_t id) const
{
    const b2Fixture* f = Fixture(id);
    return f != nullptr ? f->GetDensity() : 0;
}

float CPhysicsObject::GetRestitution(int32_t id) const
{
    const b2Fixture* f = Fixture(id);
    return f != nullptr ? f->GetRestitution() : 0;
}

namespace {

template <typename Fn>
void EachPart(const std::vector<PhysicsBoundFixture>& fixtures, int32_t id, Fn fn)
{
    // An id that isn't bound matches nothing, so the setters built on this do nothing for it.
    for (const PhysicsBoundFixture& f : fixtures)
        if (f.id == id)
            for (b2Fixture* part : f.parts)
                fn(part);
}

}  // namespace

void CPhysicsObject::SetFriction(int32_t id, float value)
{
    if (Physics_Check(Physics_Finite(value) && value >= 0, "b2IsValid(friction) && friction >= 0.0f"))
        EachPart(fixtures, id, [&](b2Fixture* f) { f->SetFriction(value); });
}

void CPhysicsObject::SetDensity(int32_t id, float value)
{
    // The value is checked before the null test, so a bad density is reported even for an unknown
    // id.
    const b2Fixture* fixture = Fixture(id);
    if (!Physics_Check(Physics_Finite(value) && value >= 0, "b2IsValid(density) && density >= 0.0f") ||
        fixture == nullptr)
        return;
    // The body is weighed with the new density as binding weighs it; refused, the density stays.
    const float old = fixture->GetDensity();
    // The trial density has to be on the parts before the check, which reads the body's fixtures.
    // The library does not change the body's mass until ResetMassData, so a refusal only needs the
    // old density put back.
    EachPart(fixtures, id, [&](b2Fixture* f) { f->SetDensity(value); });
    if (!Physics_Check(Physics_BodyMassAcceptable(body, nullptr, body->GetWorld()->GetGravity()), "m_I > 0.0f")) {
        EachPart(fixtures, id, [&](b2Fixture* f) { f->SetDensity(old); });
        return;
    }
    // This recomputes mass, centre and inertia from the fixtures, so values set earlier through
    // SetMassData are lost.
    body->ResetMassData();
}

void CPhysicsObject::SetRestitution(int32_t id, float value)
{
    if (Physics_Check(Physics_Finite(value), "b2IsValid(restitution)"))
        EachPart(fixtures, id, [&](b2Fixture* f) { f->SetRestitution(value); });
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (!Physics_Check(Physics_Finite(x) && Physics_Finite(y), "position.IsValid()"))
        return;
    body->SetTransform({x, y}, body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    // 90 degrees becomes about 1.5708 radians. The check follows the conversion, so a product past
    // the float range is refused too.
    const float a = degrees * kPi / 180.0f;
    if (!Physics_Check(Physics_Finite(a), "b2IsValid(angle)"))
        return;
    body->SetTransform(body->GetPosition(), a);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (!Physics_Check(Physics_Finite(vx) && Physics_Finite(vy), "v.IsValid()"))
        return;
    // The library ignores velocities on a static body, so a nonzero one first turns it kinematic,
    // and it stays so afterwards. A zero velocity leaves a static body static.
    const bool moving = vx != 0 || vy != 0;
    if (moving && body->GetType() == b2_staticBody)
        body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody)
        body->SetLinearVelocity({vx, vy});
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    const float w = degreesPerSecond * kPi / 180.0f;
    if (!Physics_Check(Physics_Finite(w), "b2IsValid(w)"))
        return;
    // Unlike a linear velocity, a spin does not change the type: a static body ignores it.
    if (body->GetType() != b2_staticBody)
        body->SetAngularVelocity(w);
    body->SetAwake(true);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    // The type is tested first, so bad numbers for a body that isn't dynamic go unreported. The
    // force and its point are in world coordinates.
    if (body->GetType() == b2_dynamicBody && Finite4(px, py, fx, fy))
        body->ApplyForce({fx, fy}, {px, py}, true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    if (body->GetType() == b2_dynamicBody && Finite4(px, py, ix, iy))
        body->ApplyLinearImpulse({ix, iy}, {px, py}, true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    // The force is only rotated, while the point is rotated and moved. For a body at (10, 0)
    // turned by 90 degrees, local force (1, 0) becomes (0, 1) and local point (1, 0) becomes (10,
    // 1).
    if (body->GetType() == b2_dynamicBody && Finite4(px, py, fx, fy))
        body->ApplyForce(body->GetWorldVector({fx, fy}), body->GetWorldPoint({px, py}), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy)
{
    if (body->GetType() == b2_dynamicBody && Finite4(px, py, ix, iy))
        body->ApplyLinearImpulse(body->GetWorldVector({ix, iy}), body->GetWorldPoint({px, py}), true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (body->GetType() == b2_dynamicBody && Physics_Check(Physics_Finite(torque), "b2IsValid(torque)"))
        body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (body->GetType() == b2_dynamicBody && Physics_Check(Physics_Finite(impulse), "b2IsValid(impulse)"))
        body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia)
{
    if (!Finite4(mass, cx, cy, inertia))
        return;
    // The centre is in the body's own coordinates and the inertia is about the body's origin. The
    // library subtracts mass × centre² from it: mass 2, centre (1, 0) and inertia 5 leave 3 about
    // the centre.
    b2MassData data;
    data.mass = mass;
    data.center = {cx, cy};
    data.I = inertia;
    // The library keeps the inverse mass and the inertia about the centre, and weighs the body
    // under gravity: all must stay numbers.
    if (Physics_Check(Physics_MassDataAcceptable(body, data), "m_I > 0.0f"))
        body->SetMassData(&data);
}
