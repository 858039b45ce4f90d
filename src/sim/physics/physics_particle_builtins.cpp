// The particle built-ins: each checks the room's world (a message with its own prefix),
// converts pixels and degrees, and calls one operation of the world's particle system;
// particle data go into buffers, particles are drawn with a sprite frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "script/value.h"
#include "sim/physics/physics_check.h"
#include "sim/physics/physics_registration.h"
#include "sim/physics/physics_world.h"
#include "vm/calls/arg_getters.h"
#include "vm/debug/error_report.h"

namespace {

using Args = ScriptValue*;
constexpr float kPi = 3.1415927f;

int32_t I(Args a, int i) { return GetArgInt32(a, i); }
uint32_t U(Args a, int i) { return GetArgUInt32(a, i); }
float F(Args a, int i) { return GetArgFloat(a, i); }

// The room's world, or null after "<prefix>() The current room does not have ...".
CPhysicsWorld* World(const char* prefix)
{
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        const std::string text =
            std::string(prefix) + "() The current room does not have a physics world representation";
        ReportScriptError(text.c_str(), false);
    }
    // A null result has already been reported, so callers just return with the default result they
    // set beforehand.
    return w;
}

// The alpha's byte is the low 8 bits of alpha × 255 truncated; an alpha whose product is no
// number or beyond a 64-bit integer gives 0.
uint32_t Colour(int32_t colour, float alpha)
{
    // Alpha 0.5 gives 127.5, cut to 127. Values outside 0 to 1 wrap instead of clamping: alpha 2
    // gives 510, whose low byte is 254. The comparison below is false for NaN, which keeps NaN out
    // of the integer cast.
    const double v = std::trunc(double(alpha) * 255);
    const uint32_t a = std::fabs(v) < 9e18 ? uint32_t(int64_t(v)) & 0xFF : 0;
    // The packed form has alpha in the top byte and the script's colour, red lowest, in the 24
    // bits below. WriteData and Draw take it apart in the same layout.
    return (uint32_t(colour) & 0xFFFFFF) | a << 24;
}

// Unlike Physics_Check this reports nothing, so callers choose between a silent refusal and
// passing the result on to a check.
bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Writes particles [first, end) into the buffer and puts its position back.
void WriteData(CPhysicsWorld* w, IBuffer* buffer, uint32_t flags, int32_t first, int32_t end)
{
    const PhysicsParticleSystem& ps = w->particles;
    // A range that is partly outside is refused whole, not trimmed. With no particles first <
    // Count() fails even for 0, so nothing is written.
    if (!(0 <= first && first < ps.Count() && first <= end && end <= ps.Count()))
        return;
    // The position is remembered here and restored at the end, so a script can read the data from
    // where the buffer stood without seeking back.
    const int32_t start = buffer->position;
    const float s = w->pixelToMetre;
    ScriptValue v{};
    // Each value passes through a double, which holds every 32-bit integer exactly, so flags and
    // colours survive the trip.
    const auto put = [&](int32_t type, double value) {
        SetReal(v, value);
        buffer->Write(type, v);
    };
    // The fields of one particle are written together, in the order of the tests below, and a
    // field not asked for leaves no gap. Flags 31 give seven values per particle and flags 18 give
    // three: x, y and category.
    for (int32_t i = first; i < end; ++i) {
        const size_t k = size_t(i);
        if (flags & 1)
            put(eBuffer_U32, ps.flags[k]);
        if (flags & 2) {
            // Positions and velocities are kept in metres; dividing by the scale hands the script
            // pixels again.
            put(eBuffer_F32, ps.position[k].x / s);
            put(eBuffer_F32, ps.position[k].y / s);
        }
        if (flags & 4) {
            put(eBuffer_F32, ps.velocity[k].x / s);
            put(eBuffer_F32, ps.velocity[k].y / s);
        }
        if (flags & 8) {
            // Red and blue trade places on the way out: a stored 0xFF0000FF, opaque red with red
            // in the low byte, is written as 0xFFFF0000.
            const uint32_t c = ps.colour[k];
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, al = c >> 24;
            put(eBuffer_U32, al << 24 | r << 16 | g << 8 | b);
        }
        if (flags & 16)
            put(eBuffer_S32, ps.category[k]);
    }
    buffer->Seek(eBuffer_SeekStart, start);
}

IBuffer* BufferArg(Args a, int i)
{
    // A bad index is reported here, so callers only need to skip their work on null.
    IBuffer* b = Buffer_Get(I(a, i));
    if (b == nullptr)
        ReportScriptError("Illegal Buffer Index", false);
    return b;
}

// Gives every built-in the one signature the registration table expects. Bodies see only the
// result r and the arguments a; the argument count is unnamed, so they rely on the number given in
// the table.
#define BUILTIN(name) void name(ScriptValue* r, CInstance*, CInstance*, int, Args a)

BUILTIN(Create)
{
    // The failure result is set before anything can return early; the built-ins below follow the
    // same pattern.
    SetReal(*r, -1);
    CPhysicsWorld* w = World("physics_particle_create");
    if (w == nullptr)
        return;
    const float s = w->pixelToMetre;
    const float x = F(a, 1) * s, y = F(a, 2) * s, vx = F(a, 3) * s, vy = F(a, 4) * s;
    // The scaled numbers are checked, not the arguments, so a value that overflows in the
    // conversion is caught as well. A refusal leaves the result at -1.
    if (!Physics_Check(Finite({x, y, vx, vy}), "b2IsValid(position)"))
        return;
    SetReal(*r, w->particles.CreateParticle(U(a, 0), {x, y}, {vx, vy}, Colour(I(a, 5), F(a, 6)), I(a, 7)));
}

BUILTIN(Delete)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_delete"))
        w->particles.DestroyParticle(I(a, 0));
}

BUILTIN(DeleteCircle)
{
    SetReal(*r, 0);
    CPhysicsWorld* w = World("physics_particle_delete_region_circle");
    if (w == nullptr)
        return;
    const float s = w->pixelToMetre;
    b2CircleShape c;
    c.m_radius = F(a, 2) * s;
    const b2Vec2 p(F(a, 0) * s, F(a, 1) * s);
    // Numbers that are not finite delete nothing and, unlike in Create, are not reported. The
    // shape sits at its own origin and the transform carries it to its place.
    if (Finite({c.m_radius, p.x, p.y}))
        w->particles.DestroyInShape(c, b2Transform(p, b2Rot(0)));
}

BUILTIN(DeleteBox)
{
    SetReal(*r, 0);
    CPhysicsWorld* w = World("physics_particle_delete_region_box");
    if (w == nullptr)
        return;
    const float s = w->pixelToMetre;
    // Arguments 2 and 3 are half sizes, as SetAsBox takes them, so a half width of 10 pixels
    // covers 20. A negative size counts as its absolute value.
    const float hw = std::fabs(F(a, 2) * s), hh = std::fabs(F(a, 3) * s);
    const b2Vec2 p(F(a, 0) * s, F(a, 1) * s);
    // A box with almost no area would make a degenerate polygon, so it deletes nothing. At 0.1
    // metres per pixel, half sizes of 1 by 1 pixel give 0.01 and pass, while a zero in either
    // gives 0 and is refused.
    if (!Finite({hw, hh, p.x, p.y}) || hw * hh <= b2_epsilon)
        return;
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    w->particles.DestroyInShape(box, b2Transform(p, b2Rot(0)));
}

BUILTIN(DeletePoly)
{
    SetReal(*r, 0);
    CPhysicsWorld* w = World("physics_particle_delete_region_poly");
    if (w == nullptr)
        return;
    // An id that names no list is reported by the lookup itself.
    CDS_List* list = DsList_Get(I(a, 0));
    if (list == nullptr)
        return;
    const int32_t n = list->Size();
    std::vector<b2Vec2> points;
    // The list alternates x and y. An odd last entry is dropped, so five entries make two points,
    // and points after the eighth are ignored because eight is the library's usual limit for a
    // polygon.
    for (int32_t i = 0; i + 1 < n && points.size() < 8; i += 2) {
        const ScriptValue* x = list->GetValue(i);
        const ScriptValue* y = list->GetValue(i + 1);
        if (x == nullptr || y == nullptr || ValueKind(*x) != VALUE_REAL || ValueKind(*y) != VALUE_REAL)
            return;   // not numbers: nothing is deleted
        points.push_back({float(x->real) * w->pixelToMetre, float(y->real) * w->pixelToMetre});
    }
    // Points the library would weld together, or no numbers, would end the process in it.
    if (!Physics_PolygonAcceptable(points))
        return;
    b2PolygonShape poly;
    poly.Set(points.data(), int32_t(points.size()));
    // The points are already room positions, so the transform neither moves nor turns the polygon.
    w->particles.DestroyInShape(poly, b2Transform(b2Vec2_zero, b2Rot(0)));
}

BUILTIN(SetFlags)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_set_flags")) {
        const int32_t i = I(a, 0);
        // The new value replaces the whole flag word; bits to be kept must be passed again.
        // Setting the zombie bit removes nothing here: Solve takes such particles out at the start
        // of its next pass.
        if (i >= 0 && i < w->particles.Count())
            w->particles.flags[size_t(i)] = U(a, 1);
    }
}

BUILTIN(SetCategoryFlags)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_set_category_flags")) {
        const int32_t cat = I(a, 0);
        const uint32_t flags = U(a, 1);
        PhysicsParticleSystem& ps = w->particles;
        // Category 0 stands for every particle, so those whose own category is 0 can't be picked
        // out alone.
        for (int32_t i = 0; i < ps.Count(); ++i)
            if (cat == 0 || ps.category[size_t(i)] == cat)
                ps.flags[size_t(i)] = flags;
    }
}

BUILTIN(Count)
{
    SetReal(*r, -1);
    // An empty system gives 0, which a script can tell from the -1 of a room without a world.
    if (CPhysicsWorld* w = World("physics_particle_count"))
        SetReal(*r, w->particles.Count());
}

BUILTIN(GetData)
{
    SetReal(*r, -1);
    CPhysicsWorld* w = World("physics_particle_data");
    if (w == nullptr)
        return;
    if (IBuffer* b = BufferArg(a, 0))
        WriteData(w, b, U(a, 1), 0, w->particles.Count());
}

BUILTIN(GetDataParticle)
{
    SetReal(*r, -1);
    CPhysicsWorld* w = World("physics_particle_get_data_particle");
    if (w == nullptr)
        return;
    // One particle is the range from its index up to the next. WriteData's range test turns away
    // an index of -1 or of Count(), so neither needs a test here.
    if (IBuffer* b = BufferArg(a, 1))
        WriteData(w, b, U(a, 2), I(a, 0), I(a, 0) + 1);
}

// ---- groups ----

BUILTIN(GroupBegin)
{
    SetReal(*r, 0);
    CPhysicsWorld* w = World("physics_particle_group_begin");
    if (w == nullptr)
        return;
    const float s = w->pixelToMetre;
    // The group is built up over several calls in this one pending definition: begin, a shape,
    // points for a polygon, then end. This call leaves the shape and points as they are. Its
    // numbers are not checked until GroupEnd.
    PhysicsParticleGroupDef& d = w->particles.def;
    d.flags = U(a, 0);
    d.groupFlags = U(a, 1);
    d.position = {F(a, 2) * s, F(a, 3) * s};
    // The angle changes sign on the way in: 90 degrees is stored as about -1.5708 radians.
    d.angle = -F(a, 4) * kPi / 180.0f;
    d.linearVelocity = {F(a, 5) * s, F(a, 6) * s};
    d.angularVelocity = F(a, 7) * kPi / 180.0f;
    d.colour = Colour(I(a, 8), F(a, 9));
    d.strength = F(a, 10);
    d.category = I(a, 11);
}

BUILTIN(GroupCircle)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_group_circle")) {
        PhysicsParticleGroupDef& d = w->particles.def;
        d.shape = ParticleShape::Circle;
        // A negative radius counts as its absolute value. Points left from a polygon are dropped,
        // since the definition outlives the shape that filled it.
        d.radius = std::fabs(F(a, 0) * w->pixelToMetre);
        d.points.clear();
    }
}

BUILTIN(GroupBox)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_group_box")) {
        PhysicsParticleGroupDef& d = w->particles.def;
        const float hw = F(a, 0), hh = F(a, 1);
        d.shape = ParticleShape::Box;
        // A half size of exactly 0 is taken as 1 pixel, so at 0.1 metres per pixel it becomes 0.1
        // metres.
        d.halfWidth = (hw == 0 ? 1.0f : hw) * w->pixelToMetre;
        d.halfHeight = (hh == 0 ? 1.0f : hh) * w->pixelToMetre;
        d.points.clear();
    }
}

BUILTIN(GroupPolygon)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_group_polygon")) {
        // Choosing the polygon shape also empties the point list, so this call has to come before
        // the points; calling it again starts the outline over.
        w->particles.def.shape = ParticleShape::Polygon;
        w->particles.def.points.clear();
    }
}

BUILTIN(GroupAddPoint)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_group_add_point")) {
        PhysicsParticleGroupDef& d = w->particles.def;
        // A point is dropped without a message when the pending shape is not a polygon or already
        // has eight points.
        if (d.shape == ParticleShape::Polygon && d.points.size() < 8)
            d.points.push_back({F(a, 0) * w->pixelToMetre, F(a, 1) * w->pixelToMetre});
    }
}

// The pending group's numbers the library would refuse.
bool DefinitionAcceptable(const PhysicsParticleGroupDef& d)
{
    // The sizes of all shapes are tested, whichever shape is chosen, so one bad number from an
    // earlier call is enough to refuse the group.
    bool ok = Finite({d.position.x, d.position.y, d.angle, d.linearVelocity.x, d.linearVelocity.y,
                      d.angularVelocity, d.strength, d.radius, d.halfWidth, d.halfHeight});
    for (const b2Vec2& p : d.points)
        ok = ok && Finite({p.x, p.y});
    return Physics_Check(ok, "b2IsValid(groupDef)");
}

BUILTIN(GroupEnd)
{
    SetReal(*r, -1);
    if (CPhysicsWorld* w = World("physics_particle_group_end"))
        if (DefinitionAcceptable(w->particles.def))
            SetReal(*r, w->particles.EndGroup());
}

BUILTIN(GroupJoin)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_group_join"))
        w->particles.JoinGroups(I(a, 0), I(a, 1));
}

BUILTIN(GroupDelete)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_group_delete"))
        w->particles.DeleteGroup(I(a, 0));
}

BUILTIN(GroupCount)
{
    SetReal(*r, -1);
    if (CPhysicsWorld* w = World("physics_particle_group_count")) {
        const PhysicsParticleGroup* g = w->particles.Group(I(a, 0));
        // A group's particles are one run of indices from first up to but not including last:
        // first 10 and last 25 make 15. A free slot gives 0.
        SetReal(*r, g != nullptr ? g->last - g->first : 0);
    }
}

BUILTIN(GroupGetData)
{
    SetReal(*r, -1);
    CPhysicsWorld* w = World("physics_particle_group_get_data");
    if (w == nullptr)
        return;
    // The buffer is looked up before the group, so a bad buffer index is reported even when the
    // slot is free. A free slot itself goes without a message.
    IBuffer* b = BufferArg(a, 1);
    const PhysicsParticleGroup* g = w->particles.Group(I(a, 0));
    if (b != nullptr && g != nullptr)
        WriteData(w, b, U(a, 2), g->first, g->last);
}

BUILTIN(SetGroupFlags)
{
    SetReal(*r, 0);
    if (CPhysicsWorld* w = World("physics_particle_set_group_flags"))
        if (PhysicsParticleGroup* g = w->particles.Group(I(a, 0)))
            g->groupFlags = U(a, 1);
}

BUILTIN(GetGroupFlags)
{
    SetReal(*r, -1);
    if (CPhysicsWorld* w = World("physics_particle_get_group_flags")) {
        const PhysicsParticleGroup* g = w->particles.Group(I(a, 0));
        // A free slot gives 0, the same as a group without flags.
        SetReal(*r, g != nullptr ? g->groupFlags : 0);
    }
}

// A group value: `which` picks it; 0 for a free or bad slot.
double GroupValue(CPhysicsWorld* w, int32_t slot, int which)
{
    const PhysicsParticleSystem& ps = w->particles;
    const PhysicsParticleGroup* g = ps.Group(slot);
    if (g == nullptr)
        return 0;
    // Only places and velocities are divided by the scale. Mass and inertia go out in the
    // library's units, and the two angular values are turned from radians into degrees.
    const float s = w->pixelToMetre;
    switch (which) {
    case 0: return ps.GroupMass(slot);
    case 1: return ps.GroupInertia(slot);
    case 2: return ps.GroupCentre(slot).x / s;
    case 3: return ps.GroupCentre(slot).y / s;
    case 4: return ps.GroupVelocity(slot).x / s;
    case 5: return ps.GroupVelocity(slot).y / s;
    case 6: return ps.GroupAngularVelocity(slot) * 180.0f / kPi;
    case 7: return ps.GroupPosition(slot).x / s;
    case 8: return ps.GroupPosition(slot).y / s;
    default: {
        // FitGroupAngles lets the angle run on past a half turn, so it is folded back through its
        // sine and cosine: 450 degrees comes out as 90, and the result lies between -180 and 180.
        const float a = ps.GroupAngle(slot);
        return std::atan2(std::sin(a), std::cos(a)) * 180.0f / kPi;
    }
    }
}

// Each use makes one built-in that differs only in its message prefix and in `which`. The result
// is -1 without a world and 0 for a free slot.
#define GROUP_VALUE(fn, name, which)                \
    BUILTIN(fn)                                     \
    {                                               \
        SetReal(*r, -1);                            \
        if (CPhysicsWorld* w = World(name))         \
            SetReal(*r, GroupValue(w, I(a, 0), which)); \
    }

// The last number selects a case in GroupValue, so renumbering there means changing these lines as
// well.
GROUP_VALUE(GroupMass, "physics_particle_group_get_mass", 0)
GROUP_VALUE(GroupInertia, "physics_particle_group_get_inertia", 1)
GROUP_VALUE(GroupCentreX, "physics_particle_group_get_centre_x", 2)
GROUP_VALUE(GroupCentreY, "physics_particle_group_get_centre_y", 3)
GROUP_VALUE(GroupVelX, "physics_particle_group_get_vel_x", 4)
GROUP_VALUE(GroupVelY, "physics_particle_group_get_vel_y", 5)
GROUP_VALUE(GroupAngVel, "physics_particle_group_get_ang_vel", 6)
GROUP_VALUE(GroupX, "physics_particle_group_get_x", 7)
GROUP_VALUE(GroupY, "physics_particle_group_get_y", 8)
GROUP_VALUE(GroupAngle, "physics_particle_group_get_angle", 9)

// ---- drawing ----

void Draw(ScriptValue* r, Args a, bool ext)
{
    SetReal(*r, 0);
    CPhysicsWorld* w = World("physics_particles_draw");
    if (w == nullptr || !Sprite_Exists(I(a, 2)))
        return;
    CSprite* sprite = Sprite_Data(I(a, 2));
    // A sprite without frames must be turned away before the remainder below, which would divide
    // by zero.
    if (sprite == nullptr || sprite->frameCount <= 0)
        return;
    const uint32_t mask = U(a, 0);
    const int32_t cat = I(a, 1);
    // The frame wraps in both directions. With 4 frames, 5 gives 1; -1 keeps its sign in the C++
    // remainder and is lifted to 3.
    int32_t frame = I(a, 3) % sprite->frameCount;
    if (frame < 0)
        frame += sprite->frameCount;
    // The plain form is registered with four arguments, so arguments 4 to 8 may be read only when
    // ext is set.
    const float xs = ext ? F(a, 4) : 1, ys = ext ? F(a, 5) : 1, angle = ext ? F(a, 6) : 0;
    // Alpha is rounded down to a whole 255th and clamped: 0.5 becomes 127/255, about 0.498, and 2
    // becomes 1. This differs from Colour, where a value above 1 wraps.
    const float alpha = ext ? std::clamp(float(std::trunc(F(a, 8) * 255)), 0.0f, 255.0f) / 255.0f : 1;
    const uint32_t colour = ext ? uint32_t(I(a, 7)) & 0xFFFFFF : 0;
    const PhysicsParticleSystem& ps = w->particles;
    const float s = w->pixelToMetre;
    for (int32_t i = 0; i < ps.Count(); ++i) {
        const size_t k = size_t(i);
        // A particle without flags is drawn whatever the mask; one with flags needs at least one
        // bit in common with it. A mask of 0 therefore draws just the unflagged ones.
        if (ps.flags[k] != 0 && (ps.flags[k] & mask) == 0)
            continue;
        // Category 0 asks for all categories, as in SetCategoryFlags.
        if (cat != 0 && ps.category[k] != cat)
            continue;
        const float x = ps.position[k].x / s, y = ps.position[k].y / s;
        // The extended form paints all particles with the one colour and alpha from the arguments,
        // while the plain form unpacks each particle's own. An angle under 0.001 radians, about
        // 0.057 degrees, is passed as exactly 0.
        if (ext)
            sprite->SpriteDraw(frame, x, y, xs, ys, std::fabs(angle) < 0.001f * 180.0f / kPi ? 0 : angle, colour, alpha);
        else
            sprite->SpriteDraw(frame, x, y, 1, 1, 0, ps.colour[k] & 0xFFFFFF, float(ps.colour[k] >> 24) / 255.0f);
    }
}

BUILTIN(DrawParticles) { Draw(r, a, false); }
BUILTIN(DrawParticlesExt) { Draw(r, a, true); }

// ---- parameters ----

#define PARAM_GET(fn, name, expr)          \
    BUILTIN(fn)                            \
    {                                      \
        (void)a;                           \
        SetReal(*r, -1);                   \
        if (CPhysicsWorld* w = World(name)) \
            SetReal(*r, expr);             \
    }
// Both `check` and `stmt` are pasted in where v, w and a are in scope, so they may use those
// names. The text of `check` doubles as the reported message, so rewording the condition changes
// the message. A refused value leaves the parameter as it was.
#define PARAM_SET(fn, name, check, stmt)                               \
    BUILTIN(fn)                                                        \
    {                                                                  \
        SetReal(*r, 0);                                                \
        if (CPhysicsWorld* w = World(name)) {                          \
            const float v = F(a, 0);                                   \
            if (Physics_Check(std::isfinite(v) && (check), #check))    \
                stmt;                                                  \
        }                                                              \
    }

// The radius is the one parameter here converted between pixels and metres; the others pass
// unscaled. The maximum count is tested for finiteness through v but stored from the integer
// argument, because a float can't hold every whole number above 16777216.
PARAM_GET(GetMaxCount, "physics_particle_max_count", w->particles.maxCount)
PARAM_GET(GetRadius, "physics_particle_radius", w->particles.radius / w->pixelToMetre)
PARAM_GET(GetDensity, "physics_particle_density", w->particles.density)
PARAM_GET(GetDamping, "physics_particle_damping", w->particles.damping)
PARAM_GET(GetGravityScale, "physics_particle_gravity_scale", w->particles.gravityScale)
PARAM_SET(SetMaxCount, "physics_particle_set_max_count", I(a, 0) >= 0, w->particles.maxCount = I(a, 0))
PARAM_SET(SetRadius, "physics_particle_set_radius", v * w->pixelToMetre > 0,
          w->particles.radius = v * w->pixelToMetre)
PARAM_SET(SetDensity, "physics_particle_set_density", v > 0, w->particles.density = v)
PARAM_SET(SetDamping, "physics_particle_set_damping", v >= 0, w->particles.damping = v)
PARAM_SET(SetGravityScale, "physics_particle_set_gravity_scale", true, w->particles.gravityScale = v)

const PhysicsBuiltin kBuiltins[] = {
    {"physics_particle_create", Create, 8},
    {"physics_particle_delete", Delete, 1},
    {"physics_particle_delete_region_circle", DeleteCircle, 3},
    {"physics_particle_delete_region_box", DeleteBox, 4},
    {"physics_particle_delete_region_poly", DeletePoly, 1},
    {"physics_particle_set_flags", SetFlags, 2},
    {"physics_particle_set_category_flags", SetCategoryFlags, 2},
    {"physics_particle_count", Count, 0},
    {"physics_particle_get_data", GetData, 2},
    {"physics_particle_get_data_particle", GetDataParticle, 3},
    {"physics_particle_group_begin", GroupBegin, 12},
    {"physics_particle_group_circle", GroupCircle, 2},
    {"physics_particle_group_box", GroupBox, 3},
    {"physics_particle_group_polygon", GroupPolygon, 1},
    {"physics_particle_group_add_point", GroupAddPoint, 3},
    {"physics_particle_group_end", GroupEnd, 0},
    {"physics_particle_group_join", GroupJoin, 2},
    {"physics_particle_group_delete", GroupDelete, 1},
    {"physics_particle_group_count", GroupCount, 1},
    {"physics_particle_group_get_data", GroupGetData, 3},
    {"physics_particle_set_group_flags", SetGroupFlags, 2},
    {"physics_particle_get_group_flags", GetGroupFlags, 1},
    {"physics_particle_group_get_mass", GroupMass, 1},
    {"physics_particle_group_get_inertia", GroupInertia, 1},
    {"physics_particle_group_get_centre_x", GroupCentreX, 1},
    {"physics_particle_group_get_centre_y", GroupCentreY, 1},
    {"physics_particle_group_get_vel_x", GroupVelX, 1},
    {"physics_particle_group_get_vel_y", GroupVelY, 1},
    {"physics_particle_group_get_ang_vel", GroupAngVel, 1},
    {"physics_particle_group_get_x", GroupX, 1},
    {"physics_particle_group_get_y", GroupY, 1},
    {"physics_particle_group_get_angle", GroupAngle, 1},
    {"physics_particle_draw", DrawParticles, 4},
    {"physics_particle_draw_ext", DrawParticlesExt, 9},
    {"physics_particle_get_max_count", GetMaxCount, 0},
    {"physics_particle_get_radius", GetRadius, 0},
    {"physics_particle_get_density", GetDensity, 0},
    {"physics_particle_get_damping", GetDamping, 0},
    {"physics_particle_get_gravity_scale", GetGravityScale, 0},
    {"physics_particle_set_max_count", SetMaxCount, 1},
    {"physics_particle_set_radius", SetRadius, 1},
    {"physics_particle_set_density", SetDensity, 1},
    {"physics_particle_set_damping", SetDamping, 1},
    {"physics_particle_set_gravity_scale", SetGravityScale, 1},
};

}  // namespace

// The row count comes from the table's own size, so a row added there is registered without a
// change here. The last number in a row is the argument count, which has to cover the highest
// index the function reads: Create reads up to index 7 and is listed with 8.
void Physics_RegisterParticleBuiltins() { Physics_Register(kBuiltins, sizeof kBuiltins / sizeof kBuiltins[0]); }
