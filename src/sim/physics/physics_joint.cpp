/*
 * Keeps the table from integer ids to joint records, each tying a library joint to its world, kind
 * and spring settings. The creators share one path: scale pixel positions to metres, check the
 * values, wake both bodies, fill a library definition and let Create build the joint and enter its
 * record; a refusal returns -1. GetValue and SetValue then work by field number and use the
 * record's kind to choose the library type. Deletion goes through Free, and gears have to go
 * before the joints they turn.
 */
#include "sim/physics/physics_joint.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

#include "render/draw/primitives.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_world.h"

namespace {

// Used to turn degrees into the library's radians and back, for the weld angle and the revolute
// limits.
constexpr float kPi = 3.1415927f;

// The table owns its records through plain pointers, so removing an entry without Free would leak
// the record and leave its joint in the world.
std::map<int32_t, CPhysicsJoint*>& Table()
{
    static std::map<int32_t, CPhysicsJoint*> table;
    return table;
}
// Raised before use, so the first joint gets id 1 and no id ever equals the -1 that creators
// return on refusal.
int32_t s_lastId = 0;

bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!Physics_Finite(v))
            return false;
    return true;
}

// What every creator checks: two different bodies and finite numbers.
bool Acceptable(b2Body* a, b2Body* b, std::initializer_list<float> values)
{
    // Only the first failure is reported, since && stops there. Creators pass lengths already
    // scaled, so a product that overflows to infinity is refused as well.
    return Physics_Check(a != b, "def->bodyA != def->bodyB") && Physics_Check(Finite(values), "b2IsValid(v)");
}

// The library does not wake bodies when a joint is made, so two sleeping bodies would ignore a new
// joint until something else disturbed them.
void Wake(b2Body* a, b2Body* b)
{
    a->SetAwake(true);
    b->SetAwake(true);
}

// Expects a definition that has passed its creator's checks. The kind must match the definition's
// type, because later casts of the joint rely on the kind alone.
int32_t Create(CPhysicsWorld* w, const b2JointDef& def, int32_t kind, float frequency = 0, float ratio = 0)
{
    auto* r = new CPhysicsJoint();
    r->world = w;
    r->joint = w->world->CreateJoint(&def);
    r->id = ++s_lastId;
    r->kind = kind;
    r->frequency = frequency;
    r->dampingRatio = ratio;
    Table()[r->id] = r;
    return r->id;
}

// The spring of a distance, wheel or weld joint from the record's frequency and ratio.
void ApplySpring(const CPhysicsJoint& r)
{
    // Stiffness and damping depend on the bodies' masses at the time of the call, so a later mass
    // change does not reach them until this runs again. For a mass of 1 tied to a static body,
    // frequency 2 and ratio 0.5 give a stiffness of about 157.9 and a damping of about 12.57. A
    // frequency of 0 leaves both at zero.
    float stiffness = 0, damping = 0;
    b2Joint* j = r.joint;
    if (r.kind == kJointWeld)
        b2AngularStiffness(stiffness, damping, r.frequency, r.dampingRatio, j->GetBodyA(), j->GetBodyB());
    else if (r.frequency > 0)
        b2LinearStiffness(stiffness, damping, r.frequency, r.dampingRatio, j->GetBodyA(), j->GetBodyB());
    switch (r.kind) {
    case kJointDistance: {
        auto* d = static_cast<b2DistanceJoint*>(j);
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        // Without a spring a distance joint is a rigid rod: minimum and maximum are both pinned to
        // its rest length.
        if (r.frequency == 0) {
            // The maximum is lifted first because the library clamps a new minimum to the current
            // maximum; with the old one in place the minimum could come out too short.
            d->SetMaxLength(FLT_MAX);
            d->SetMinLength(d->GetLength());
            d->SetMaxLength(d->GetLength());
        } else {
            // With a spring the limits are opened wide, so that only the spring holds the bodies
            // at the rest length.
            d->SetMaxLength(FLT_MAX);
            d->SetMinLength(0);
        }
        break;
    }
    case kJointWheel:
        static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(j)->SetDamping(damping);
        break;
    case kJointWeld:
        static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(j)->SetDamping(damping);
        break;
    default:
        break;
    }
}

void Free(CPhysicsJoint* r)
{
    // The id and the joint pointer are both read from the record, so the record itself is deleted
    // last.
    Table().erase(r->id);
    r->world->world->DestroyJoint(r->joint);
    delete r;
}

// The gears that turn this joint, deleted first: the library would leave them dangling.
void FreeGearsOn(const b2Joint* joint)
{
    // The gears are collected before any is freed, because Free erases from the table and would
    // invalidate the loop's position in it.
    std::vector<CPhysicsJoint*> gears;
    for (const auto& [id, r] : Table()) {
        if (r->kind != kJointGear)
            continue;
        auto* g = static_cast<b2GearJoint*>(r->joint);
        if (g->GetJoint1() == joint || g->GetJoint2() == joint)
            gears.push_back(r);
    }
    for (CPhysicsJoint* g : gears)
        Free(g);
}

}  // namespace

CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    const auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second;
}

// Searches the whole table, so the cost grows with the number of joints in all worlds. Returns
// null for a joint that was not made through Create.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    for (const auto& [id, r] : Table())
        if (r->joint == joint)
            return r;
    return nullptr;
}

// Returns 1 when the joint is gone, and 0 for an unknown id or one that belongs to a different
// world. Gears that turn this joint are deleted with it, so their ids stop working too.
int32_t Physics_DeleteJoint(CPhysicsWorld* world, int32_t id)
{
    CPhysicsJoint* r = PhysicsJoint_Find(id);
    if (r == nullptr || r->world != world)
        return 0;
    FreeGearsOn(r->joint);
    Free(r);
    return 1;
}

// Empties a body's joint list together with the matching records. Doing this before the body is
// destroyed matters: the library destroys remaining joints along with a body, and their records
// would be left pointing at freed memory.
void Physics_DeleteBodyJoints(CPhysicsWorld* world, b2Body* body)
{
    // Each round takes the list's head again and never follows e->next, since freeing joints
    // changes the list.
    for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = body->GetJointList()) {
        FreeGearsOn(e->joint);
        // A gear may have been the joint at hand: start again from the list's head.
        if (body->GetJointList() != e)
            continue;
        // A joint without a record still has to leave the list, or the loop would never end.
        if (CPhysicsJoint* r = PhysicsJoint_FindByJoint(e->joint))
            Free(r);
        else
            world->world->DestroyJoint(e->joint);
    }
}

void Physics_DeleteWorldJoints(CPhysicsWorld* world)
{
    std::vector<CPhysicsJoint*> mine;
    for (const auto& [id, r] : Table())
        if (r->world == world)
            mine.push_back(r);
    // Gears first, so that no gear outlives a joint it turns.
    for (int pass = 0; pass < 2; ++pass)
        for (CPhysicsJoint* r : mine)
            if ((r->kind == kJointGear) == (pass == 0))
                Free(r);
}

int32_t Physics_CreateDistanceJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float ax, float ay, float bx, float by,
                                    bool collide)
{
    const float s = w->pixelToMetre;
    if (!Acceptable(a, b, {ax * s, ay * s, bx * s, by * s}))
        return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    // Initialize takes the rest length from the distance between the anchors and sets both limits
    // to it. With zero stiffness the joint starts as a rigid rod, matching the frequency of 0 in
    // its record.
    def.Initialize(a, b, {ax * s, ay * s}, {bx * s, by * s});
    def.collideConnected = collide;
    def.stiffness = 0;
    def.damping = 0;
    return Create(w, def, kJointDistance);
}

int32_t Physics_CreateRopeJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float ax, float ay, float bx, float by,
                                float maxLength, bool collide)
{
    const float s = w->pixelToMetre;
    if (!Acceptable(a, b, {ax * s, ay * s, bx * s, by * s, maxLength * s}))
        return -1;
    Wake(a, b);
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = a->GetLocalPoint({ax * s, ay * s});
    def.localAnchorB = b->GetLocalPoint({bx * s, by * s});
    // A rope is a distance joint with no spring and a wide range: the bodies may come close but
    // not go beyond the maximum. At 0.1 metres per pixel, a length of 100 becomes 10 metres. The
    // slop is the floor, so zero or negative lengths still give a valid range.
    def.maxLength = std::max(maxLength * s, b2_linearSlop);
    def.minLength = b2_linearSlop;
    def.length = def.maxLength;
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return Create(w, def, kJointRope);
}

int32_t Physics_CreateRevoluteJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float lower, float upper,
                                    bool limit, float maxTorque, float speed, bool motor, bool collide)
{
    const float s = w->pixelToMetre;
    // The limits must be in order even when limit is false, so that field 21 can switch them on
    // later. They go to the library unconverted and are therefore in radians, while fields 19 and
    // 20 of the finished joint work in degrees.
    if (!Acceptable(a, b, {x * s, y * s, lower, upper, maxTorque, speed}) ||
        !Physics_Check(lower <= upper, "lower <= upper") || !Physics_Check(maxTorque >= 0, "maxMotorTorque >= 0.0f"))
        return -1;
    Wake(a, b);
    b2RevoluteJointDef def;
    def.Initialize(a, b, {x * s, y * s});
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = limit;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Create(w, def, kJointRevolute);
}

int32_t Physics_CreatePrismaticJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float axisX,
                                     float axisY, float lower, float upper, bool limit, float maxForce, float speed,
                                     bool motor, bool collide)
{
    const float s = w->pixelToMetre;
    // A zero or tiny axis has no usable direction. The test is on the squared length, so (0.0001,
    // 0) gives 0.00000001 and is refused.
    if (!Acceptable(a, b, {x * s, y * s, axisX, axisY, lower * s, upper * s, maxForce, speed}) ||
        !Physics_Check(axisX * axisX + axisY * axisY > b2_epsilon, "axis.Length() > b2_epsilon") ||
        !Physics_Check(lower <= upper, "lower <= upper") || !Physics_Check(maxForce >= 0, "maxMotorForce >= 0.0f"))
        return -1;
    Wake(a, b);
    b2PrismaticJointDef def;
    // The axis is a direction and stays unscaled; the anchor and the travel limits are lengths and
    // are converted.
    def.Initialize(a, b, {x * s, y * s}, {axisX, axisY});
    def.lowerTranslation = lower * s;
    def.upperTranslation = upper * s;
    def.enableLimit = limit;
    def.maxMotorForce = maxForce;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Create(w, def, kJointPrismatic);
}

int32_t Physics_CreatePulleyJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float gax, float gay, float gbx, float gby,
                                  float lax, float lay, float lbx, float lby, float ratio, bool collide)
{
    const float s = w->pixelToMetre;
    // The ratio weighs the second rope: the joint keeps lengthA + ratio * lengthB constant. With
    // ratio 2 and lengths 4 and 3 the sum is 10, so shortening the first to 2 lets the second
    // reach 4.
    if (!Acceptable(a, b, {gax * s, gay * s, gbx * s, gby * s, lax, lay, lbx, lby, ratio}) ||
        !Physics_Check(ratio > b2_epsilon, "ratio > b2_epsilon"))
        return -1;
    Wake(a, b);
    b2PulleyJointDef def;
    def.Initialize(a, b, {gax * s, gay * s}, {gbx * s, gby * s}, a->GetWorldPoint({lax, lay}),
                   b->GetWorldPoint({lbx, lby}), ratio);
    def.collideConnected = collide;
    return Create(w, def, kJointPulley);
}

int32_t Physics_CreateWheelJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float axisX, float axisY,
                                 bool motor, float maxTorque, float speed, float frequency, float ratio, bool collide)
{
    const float s = w->pixelToMetre;
    if (!Acceptable(a, b, {x * s, y * s, axisX, axisY, maxTorque, speed, frequency, ratio}) ||
        !Physics_Check(axisX * axisX + axisY * axisY > b2_epsilon, "axis.Length() > b2_epsilon") ||
        !Physics_Check(frequency >= 0 && ratio >= 0 && maxTorque >= 0, "stiffness >= 0.0f"))
        return -1;
    Wake(a, b);
    b2WheelJointDef def;
    def.Initialize(a, b, {x * s, y * s}, {axisX, axisY});
    def.enableMotor = motor;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.collideConnected = collide;
    // The spring is applied afterwards because ApplySpring works on a finished joint and its
    // record. The lookup can't return null here, as Create has just stored this id.
    const int32_t id = Create(w, def, kJointWheel, frequency, ratio);
    ApplySpring(*PhysicsJoint_Find(id));
    return id;
}

int32_t Physics_CreateWeldJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float angle,
                                float frequency, float ratio, bool collide)
{
    const float s = w->pixelToMetre;
    if (!Acceptable(a, b, {x * s, y * s, angle, frequency, ratio}) ||
        !Physics_Check(frequency >= 0 && ratio >= 0, "stiffness >= 0.0f"))
        return -1;
    Wake(a, b);
    b2WeldJointDef def;
    def.Initialize(a, b, {x * s, y * s});
    // Replaces the reference angle that Initialize took from the bodies' present rotation, so it
    // must come after that call. The sign is turned: 90 degrees becomes about -1.5708 radians.
    def.referenceAngle = -angle * kPi / 180.0f;
    def.collideConnected = collide;
    const int32_t id = Create(w, def, kJointWeld, frequency, ratio);
    ApplySpring(*PhysicsJoint_Find(id));
    return id;
}

int32_t Physics_CreateFrictionJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, float x, float y, float maxForce,
                                    float maxTorque, bool collide)
{
    const float s = w->pixelToMetre;
    if (!Acceptable(a, b, {x * s, y * s, maxForce, maxTorque}) ||
        !Physics_Check(maxForce >= 0 && maxTorque >= 0, "b2IsValid(force) && force >= 0.0f"))
        return -1;
    Wake(a, b);
    b2FrictionJointDef def;
    def.Initialize(a, b, {x * s, y * s});
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return Create(w, def, kJointFriction);
}

int32_t Physics_CreateGearJoint(CPhysicsWorld* w, b2Body* a, b2Body* b, CPhysicsJoint* j1, CPhysicsJoint* j2,
                                float ratio)
{
    // Both joint records must be non-null, as their kinds are read at once. Any kind but revolute
    // or prismatic is turned down with -1 and no report.
    const auto turns = [](const CPhysicsJoint* j) { return j->kind == kJointRevolute || j->kind == kJointPrismatic; };
    if (!turns(j1) || !turns(j2))
        return -1;
    // The gear drives the second body of each joint, and the library insists that these be
    // dynamic. A gear also holds pointers to both joints, which is why they must live in the same
    // world and why FreeGearsOn exists.
    if (!Acceptable(a, b, {ratio}) || !Physics_Check(j1->world == w && j2->world == w, "joint->world == world") ||
        !Physics_Check(j1->joint->GetBodyB()->GetType() == b2_dynamicBody &&
                           j2->joint->GetBodyB()->GetType() == b2_dynamicBody,
                       "m_bodyB->GetType() == b2_dynamicBody"))
        return -1;
    Wake(a, b);
    b2GearJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    def.ratio = ratio;
    def.collideConnected = false;
    return Create(w, def, kJointGear);
}

// Kinds that have no motor are ignored without a report, and their bodies are not woken.
void CPhysicsJoint::EnableMotor(bool on)
{
    if (kind != kJointRevolute && kind != kJointPrismatic && kind != kJointWheel)
        return;
    Wake(joint->GetBodyA(), joint->GetBodyB());
    if (kind == kJointRevolute)
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
    else if (kind == kJointPrismatic)
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
    else
        static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
}

// Reads one field of the joint. Fields 0 to 6 work for every kind; the others answer 0 when the
// kind does not have them, as does an unknown field number, so a result of 0 does not prove that
// the field exists.
float CPhysicsJoint::GetValue(int32_t field) const
{
    const float s = world->pixelToMetre;
    // updateSpeed serves as steps per second. The library stores impulses per step, and
    // multiplying by this turns them into forces: an impulse of 0.5 at 60 steps is a force of 30.
    const float invDt = float(world->updateSpeed);
    // Each view of the joint exists only for its own kind: a cast to another kind is undefined.
    auto* rev = kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* pri = kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* whe = kind == kJointWheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* dis = kind == kJointDistance || kind == kJointRope ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* pul = kind == kJointPulley ? static_cast<b2PulleyJoint*>(joint) : nullptr;
    auto* fri = kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    switch (field) {
    // Dividing by metres per pixel goes back to pixels: 3.2 metres at 0.1 is 32.
    case 0: return joint->GetAnchorA().x / s;
    case 1: return joint->GetAnchorA().y / s;
    case 2: return joint->GetAnchorB().x / s;
    case 3: return joint->GetAnchorB().y / s;
    case 4: return joint->GetReactionForce(invDt).x;
    case 5: return joint->GetReactionForce(invDt).y;
    case 6: return joint->GetReactionTorque(invDt);
    case 7:
        return kind == kJointWheel ? whe->GetMotorSpeed() : kind == kJointPrismatic ? pri->GetMotorSpeed()
               : kind == kJointRevolute ? rev->GetMotorSpeed() : 0;
    case 8:
        return kind == kJointWeld ? static_cast<b2WeldJoint*>(joint)->GetReferenceAngle()
               : kind == kJointRevolute ? rev->GetJointAngle() : 0;
    case 9: return kind == kJointWheel ? whe->GetMotorTorque(invDt) : kind == kJointRevolute ? rev->GetMotorTorque(invDt) : 0;
    case 10: return kind == kJointWheel ? whe->GetMaxMotorTorque() : kind == kJointRevolute ? rev->GetMaxMotorTorque() : 0;
    case 11:
        return kind == kJointWheel ? whe->GetJointTranslation() / s
               : kind == kJointPrismatic ? pri->GetJointTranslation() / s : 0;
    case 12: return kind == kJointWheel ? whe->GetJointLinearSpeed() : kind == kJointPrismatic ? pri->GetJointSpeed() : 0;
    case 13: return kind == kJointPrismatic ? pri->GetMotorForce(invDt) : 0;
    case 14: return kind == kJointPrismatic ? pri->GetMaxMotorForce() : 0;
    case 15:
        // For a distance joint this is the rest length, not the present gap between the anchors;
        // for a pulley it is the current length of the first rope.
        return kind == kJointDistance ? dis->GetLength() / s : kind == kJointPulley ? pul->GetCurrentLengthA() / s : 0;
    case 16: return kind == kJointPulley ? pul->GetCurrentLengthB() / s : 0;
    // Read from the record because the library keeps only the derived stiffness and damping, not
    // the ratio and frequency they came from.
    case 17: return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld ? dampingRatio : 0;
    case 18: return kind == kJointDistance || kind == kJointWheel || kind == kJointWeld ? frequency : 0;
    case 19: return kind == kJointRevolute ? rev->GetLowerLimit() * 180.0f / kPi : 0;
    case 20: return kind == kJointRevolute ? rev->GetUpperLimit() * 180.0f / kPi : 0;
    case 21: return kind == kJointRevolute && rev->IsLimitEnabled() ? 1 : 0;
    case 22: return kind == kJointRope ? dis->GetMaxLength() / s : 0;
    case 23: return kind == kJointFriction ? fri->GetMaxTorque() : 0;
    case 24: return kind == kJointFriction ? fri->GetMaxForce() : 0;
    default: return 0;
    }
}

void CPhysicsJoint::SetValue(int32_t field, float value)
{
    // The range test comes first, so writing to fields 0 to 6 is dropped silently, while a NaN or
    // infinity for a field in range is reported. Fields 8, 9, 11, 12, 13 and 16 get past this line
    // but have no case below, so they are read-only.
    if (field < 7 || field > 24 || !Physics_Check(Physics_Finite(value), "b2IsValid(value)"))
        return;
    auto* rev = kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* pri = kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* whe = kind == kJointWheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* dis = kind == kJointDistance || kind == kJointRope ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* fri = kind == kJointFriction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    const bool spring = kind == kJointDistance || kind == kJointWheel || kind == kJointWeld;
    switch (field) {
    case 7:
        if (kind != kJointWheel && kind != kJointPrismatic && kind != kJointRevolute)
            return;
        Wake(joint->GetBodyA(), joint->GetBodyB());
        if (kind == kJointWheel) whe->SetMotorSpeed(value);
        else if (kind == kJointPrismatic) pri->SetMotorSpeed(value);
        else rev->SetMotorSpeed(value);
        return;
    case 10:
        // This check comes before the kind is looked at, so a negative value is reported even for
        // joints that have no such motor.
        if (!Physics_Check(value >= 0, "torque >= 0.0f"))
            return;
        if (kind == kJointWheel) whe->SetMaxMotorTorque(value);
        else if (kind == kJointRevolute) rev->SetMaxMotorTorque(value);
        return;
    case 14:
        if (kind == kJointPrismatic && Physics_Check(value >= 0, "force >= 0.0f"))
            pri->SetMaxMotorForce(value);
        return;
    case 15:
        if (kind != kJointDistance)
            return;
        if (frequency == 0) {
            dis->SetMaxLength(FLT_MAX);
            dis->SetLength(value);
            dis->SetMinLength(value);
            dis->SetMaxLength(value);
        } else {
            dis->SetLength(value);
        }
        return;
    case 17:
    case 18:
        if (!spring || !Physics_Check(value >= 0, "stiffness >= 0.0f"))
            return;
        (field == 17 ? dampingRatio : frequency) = value;
        // Both spring numbers are worked out again, because damping depends on the frequency as
        // well as the ratio. Moving a distance joint's frequency to or from 0 also switches it
        // between rod and spring.
        ApplySpring(*this);
        return;
    case 19:
    case 20: {
        if (kind != kJointRevolute)
            return;
        // The limit not being set is read back in radians, as the library holds it, while the new
        // value arrives in degrees.
        const float lower = field == 19 ? value * kPi / 180.0f : rev->GetLowerLimit();
        const float upper = field == 20 ? value * kPi / 180.0f : rev->GetUpperLimit();
        // The order is checked against the other limit as it stands now. With limits of -45 and
        // 45, a lower limit of 90 is refused; to move the range to 90 and 120, set the upper limit
        // first.
        if (Physics_Check(lower <= upper, "lower <= upper"))
            rev->SetLimits(lower, upper);
        return;
    }
    case 21:
        if (kind == kJointRevolute)
            rev->EnableLimit(value > 0.5f);
        return;
    case 22:
        if (kind == kJointRope) {
            dis->SetMaxLength(FLT_MAX);
            dis->SetLength(value);
            dis->SetMaxLength(value);
        }
        return;
    case 23:
        if (kind == kJointFriction && Physics_Check(value >= 0, "b2IsValid(torque) && torque >= 0.0f"))
            fri->SetMaxTorque(value);
        return;
    case 24:
        if (kind == kJointFriction && Physics_Check(value >= 0, "b2IsValid(force) && force >= 0.0f"))
            fri->SetMaxForce(value);
        return;
    default:
        return;
    }
}

// Draws one joint as seen from the given body, in the draw colour already set. Here s is pixels
// per metre, the inverse of the s used by the creators and GetValue.
void Physics_DrawJointDebug(b2Joint* joint, const b2Body* body, float s)
{
    const CPhysicsJoint* r = PhysicsJoint_FindByJoint(joint);
    const int32_t kind = r != nullptr ? r->kind : 0;
    const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
    switch (kind) {
    case kJointRevolute:
        // A cross reaching 2 pixels each way from the anchor. The offsets are added after scaling,
        // so it keeps its size at any scale.
        GR_Draw_Line(a.x * s - 2, a.y * s - 2, a.x * s + 2, a.y * s + 2);
        GR_Draw_Line(a.x * s - 2, a.y * s + 2, a.x * s + 2, a.y * s - 2);
        break;
    case kJointPrismatic:
        GR_Draw_Line(a.x * s, a.y * s, body->GetPosition().x * s, body->GetPosition().y * s);
        break;
    case kJointDistance:
        GR_Draw_Line(a.x * s, a.y * s, b.x * s, b.y * s);
        break;
    case kJointPulley: {
        const auto* p = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        // Only the rope on this body's side is drawn, followed by the line between the two ground
        // anchors; the other body's turn adds the other rope.
        if (joint->GetBodyA() == body)
            GR_Draw_Line(ga.x * s, ga.y * s, a.x * s, a.y * s);
        else
            GR_Draw_Line(gb.x * s, gb.y * s, b.x * s, b.y * s);
        GR_Draw_Line(ga.x * s, ga.y * s, gb.x * s, gb.y * s);
        break;
    }
    default:
        break;
    }
}
