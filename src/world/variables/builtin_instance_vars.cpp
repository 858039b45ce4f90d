// The instance built-in variables and their registration order.
#include "world/variables/builtin_instance_vars.h"

#include "vm/calls/arg_getters.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/variables/builtin_variables.h"
#include "vm/debug/vm_error.h"
#include "world/variables/builtin_globals_conventions.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"

namespace {

// Self is an instance: a script object of another kind (or none, as the built-in push hands
// global getters) has none of these variables, and the access fails.
bool IsInstance(const CInstance* self)
{
    // The null test comes first, so the kind is read only from a real object. Every accessor that
    // touches the instance calls this before anything else, so a failed access changes no field.
    return self != nullptr && self->objectKind == OBJECT_INSTANCE;
}

// Get picks one of these three overloads by the type of the field it reads. A flag becomes exactly
// 1 or 0, and every int32_t and float fits in a double, so the read loses nothing.
double AsReal(bool b) { return b ? 1 : 0; }
double AsReal(int32_t i) { return i; }
double AsReal(float f) { return f; }

// The field is a template argument, not a parameter, so each instantiation is a plain function
// with the signature the registry takes. The unnamed index is ignored: these variables are not
// arrays.
template <auto Field>
bool Get(CInstance* self, int32_t, ScriptValue* out)
{
    // The && stops before the field is read when self is not an instance, and out is then left
    // unwritten.
    return IsInstance(self) && VarReal(out, AsReal(self->*Field));
}

// A plain field written in one of the setter forms (VarFloat, VarRoundF, VarFlag, VarNonzero).
template <auto Field, auto Form>
bool Set(CInstance* self, int32_t, const ScriptValue* value)
{
    // Tested before Form runs, so a value meant for something that is not an instance is never
    // converted.
    if (!IsInstance(self))
        return false;
    // This is a bare store. Use it only for fields with nothing else to keep in step; the others
    // need SetThrough or a setter of their own.
    self->*Field = Form(value);
    return true;
}

// A setter through the instance's own operation, which keeps what depends on the field.
template <void (CInstance::*Operation)(float)>
bool SetThrough(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    (self->*Operation)(VarFloat(value));
    // The operation returns nothing, so the write counts as done once self has passed the check,
    // whatever the operation made of the value.
    return true;
}

// ---- position ----

bool SetX(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // SetPosition takes both coordinates, so the current y is handed back unchanged. For an
    // instance at (10, 20), x = 15 calls SetPosition(15, 20).
    self->SetPosition(VarFloat(value), self->i_y);
    return true;
}

// The mirror of SetX: the current x is passed along and only y changes. A script that sets x and
// then y therefore moves the instance twice, through the position (new x, old y).
bool SetY(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    self->SetPosition(self->i_x, VarFloat(value));
    return true;
}

// ---- alarms, depth and the bounding box ----

bool GetAlarm(CInstance* self, int32_t i, ScriptValue* out)
{
    // The script's index goes through VarElement with the alarm count before it reaches the
    // instance. SetAlarm maps it the same way, so alarm[i] reads the slot it writes.
    return IsInstance(self) && VarReal(out, self->GetAlarm(VarElement(i, kInstanceAlarmCount)));
}

bool SetAlarm(CInstance* self, int32_t i, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // The index and the value are two arguments of one call, and C++ does not fix which is
    // converted first, so neither conversion may rely on the other.
    self->SetAlarm(VarElement(i, kInstanceAlarmCount), VarRoundF(value));
    return true;
}

// A new depth reorders the instance after the event phase; it is listed once however often
// it changes.
bool SetDepth(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // Converted to float before the comparison, so both sides have the stored precision. Writing
    // 0.1 twice matches the second time, while the double 0.1 would differ from the stored float.
    const float depth = VarFloat(value);
    // An unchanged depth succeeds without calling the link or listing the instance, so a script
    // that sets the same depth in every step causes no reordering.
    if (depth == self->i_depth)
        return true;
    // Stored before the link is called and the instance is listed, so whoever reads the instance
    // from there on finds the new depth.
    self->i_depth = depth;
    g_BuiltinVarLink.updateInstanceDepth(self);
    g_DepthChanges.AddUnique(self);
    return true;
}

// One getter serves the four sides; Edge is the member of the box that the instantiation reads.
template <int32_t BoundingBox::*Edge>
bool GetBoundingBox(CInstance* self, int32_t, ScriptValue* out)
{
    if (!IsInstance(self))
        return false;
    // The stored box is out of date while the flag is set, so it is computed before an edge is
    // read. Reading a bbox variable can therefore change the instance.
    if (self->i_bboxdirty)
        self->Compute_BoundingBox(true);
    return VarReal(out, self->i_bbox.*Edge);
}

// ---- sprite and image ----

bool SetSpriteIndex(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // The cast is there because GetValueInt32 takes a non-const pointer. The new index goes
    // through the instance's operation instead of straight into i_spriteindex.
    self->SetSpriteIndex(GetValueInt32(const_cast<ScriptValue*>(value)));
    return true;
}

bool GetImageSingle(CInstance* self, int32_t, ScriptValue* out)
{
    return IsInstance(self) && VarReal(out, self->i_imagespeed != 0.0f ? -1.0 : double(self->i_imageindex));
}

bool SetImageSingle(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    const double n = VarNumber(value);
    // Any negative number starts the animation again at speed 1, not at the speed it had before,
    // and leaves image_index where it was.
    if (n < 0) {
        self->i_imagespeed = 1.0f;
    } else {
        // Zero or more picks a frame and stops the animation. Writing 2 sets the index to 2 and
        // the speed to 0, so GetImageSingle then reads 2 back.
        self->i_imageindex = float(n);
        self->i_imagespeed = 0.0f;
    }
    return true;
}

bool GetImageNumber(CInstance* self, int32_t, ScriptValue* out)
{
    return IsInstance(self) && VarReal(out, self->GetImageNumber());
}

// The values double as positions in the size array of GetSpriteMeasure, so they must stay 0 to 3
// and match the order in which its elements are passed to spriteSize.
enum SpriteMeasure { kWidth, kHeight, kOriginX, kOriginY };

// The sprite's size or origin scaled by the instance's image scale; 0 without a sprite.
template <SpriteMeasure Measure>
bool GetSpriteMeasure(CInstance* self, int32_t, ScriptValue* out)
{
    if (!IsInstance(self))
        return false;
    int32_t size[4] = {};
    if (!g_BuiltinVarLink.spriteSize(self->i_spriteindex, &size[kWidth], &size[kHeight], &size[kOriginX],
                                     &size[kOriginY]))
        return VarReal(out, 0);
    // Width and x origin follow the horizontal scale, height and y origin the vertical one.
    // Measure is known at compile time, so each instantiation has a fixed answer.
    const bool horizontal = Measure == kWidth || Measure == kOriginX;
    // The sign of the scale is kept: a sprite 32 wide at image_xscale -2 gives -64. The product is
    // taken in double, so fractions survive.
    return VarReal(out, size[Measure] * double(horizontal ? self->i_imagescalex : self->i_imagescaley));
}

// The colour keeps the low 32 bits of the number truncated toward zero: -1 is 0xFFFFFFFF.
bool SetImageBlend(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // Going through the unsigned types drops the high bits by modulo. The field is signed, so a
    // colour with the top bit set reads back negative: writing 4278190335 (0xFF0000FF) reads as
    // -16776961.
    self->i_imageblend = int32_t(uint32_t(uint64_t(TruncToInt64(VarNumber(value)))));
    return true;
}

bool SetMaskIndex(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    self->SetMaskIndex(VarRoundF(value));
    return true;
}

// ---- values that do not depend on the instance ----

bool GetAsyncLoad(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_BuiltinVarLink.asyncLoad()); }
// Self is not looked at, so this works with a null self too. The value is fetched from the link at
// each read.
bool GetEventData(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_BuiltinVarLink.eventData()); }
bool GetIapData(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_BuiltinVarLink.iapData()); }

// The value is fixed at compile time, and self is again ignored.
template <int Value>
bool GetConstant(CInstance*, int32_t, ScriptValue* out)
{
    return VarReal(out, Value);
}

bool GetDeltaTime(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, double(g_RunTiming.deltaTime)); }

// ---- layer ----

bool GetLayer(CInstance* self, int32_t, ScriptValue* out)
{
    return IsInstance(self) && VarReal(out, g_BuiltinVarLink.instanceLayer(self));
}

bool SetLayer(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // Unlike mask_index, which takes the rounding form, a layer id is truncated: 3.9 becomes 3.
    const int32_t layerId = TruncToInt32(VarNumber(value));
    // When the link has this function it does the whole job, and neither layer field is written
    // here.
    if (g_BuiltinVarLink.setInstanceLayer) {
        g_BuiltinVarLink.setInstanceLayer(self, layerId);
    } else {
        // Without a layer manager no layer exists: the instance keeps the id it was given and
        // is on no layer.
        self->i_layerid = layerId;
        self->i_onlayer = false;
    }
    return true;
}

// ---- physics ----

template <PhysicsVariable Variable>
bool GetPhysics(CInstance* self, int32_t i, ScriptValue* out)
{
    if (!IsInstance(self))
        return false;
    // The body is tested first, so physicsGet is called only for an instance that has one. Without
    // a body, or when physicsGet refuses, the read still succeeds and gives undefined; it fails
    // only when self is not an instance.
    if (self->i_physicsobject == nullptr || !g_BuiltinVarLink.physicsGet(Variable, self, i, out))
        SetUndefined(*out);
    return true;
}

// Every physics write needs the instance's body; positions and velocities need the room's
// world first. Both refusals are runtime errors, and the write fails.
template <PhysicsVariable Variable, bool NeedsWorld>
bool SetPhysics(CInstance* self, int32_t i, const ScriptValue* value)
{
    if (!IsInstance(self))
        return false;
    // The room is tested before its world is read. This check precedes the one for the body, so
    // setting phy_speed_x on an instance without a body in a room without a world reports the
    // room. For phy_rotation NeedsWorld is false and the check drops out.
    if (NeedsWorld && (g_CurrentRoom == nullptr || g_CurrentRoom->physicsWorld == nullptr)) {
        RuntimeError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    if (self->i_physicsobject == nullptr) {
        RuntimeError("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                     "this object.",
                     Object_Name(self->i_objindex));
        return false;
    }
    // From here the result of the write is whatever physicsSet answers.
    return g_BuiltinVarLink.physicsSet(Variable, self, i, value);
}

void RegisterPhysics()
{
    struct Entry {
        const char* name;
        BuiltinGetter getter;
        // Null for a variable that scripts can read but not set.
        BuiltinSetter setter;
    };
    static const Entry kEntries[] = {
        {"phy_rotation", GetPhysics<PHY_ROTATION>, SetPhysics<PHY_ROTATION, false>},
        {"phy_position_x", GetPhysics<PHY_POSITION_X>, SetPhysics<PHY_POSITION_X, true>},
        {"phy_position_y", GetPhysics<PHY_POSITION_Y>, SetPhysics<PHY_POSITION_Y, true>},
        {"phy_angular_velocity", GetPhysics<PHY_ANGULAR_VELOCITY>, SetPhysics<PHY_ANGULAR_VELOCITY, false>},
        {"phy_linear_velocity_x", GetPhysics<PHY_LINEAR_VELOCITY_X>, SetPhysics<PHY_LINEAR_VELOCITY_X, true>},
        {"phy_linear_velocity_y", GetPhysics<PHY_LINEAR_VELOCITY_Y>, SetPhysics<PHY_LINEAR_VELOCITY_Y, true>},
        {"phy_speed_x", GetPhysics<PHY_SPEED_X>, SetPhysics<PHY_SPEED_X, true>},
        {"phy_speed_y", GetPhysics<PHY_SPEED_Y>, SetPhysics<PHY_SPEED_Y, true>},
        {"phy_angular_damping", GetPhysics<PHY_ANGULAR_DAMPING>, SetPhysics<PHY_ANGULAR_DAMPING, false>},
        {"phy_linear_damping", GetPhysics<PHY_LINEAR_DAMPING>, SetPhysics<PHY_LINEAR_DAMPING, false>},
        {"phy_bullet", GetPhysics<PHY_BULLET>, SetPhysics<PHY_BULLET, false>},
        {"phy_fixed_rotation", GetPhysics<PHY_FIXED_ROTATION>, SetPhysics<PHY_FIXED_ROTATION, false>},
        {"phy_active", GetPhysics<PHY_ACTIVE>, SetPhysics<PHY_ACTIVE, false>},
        {"phy_mass", GetPhysics<PHY_MASS>, nullptr},
        {"phy_inertia", GetPhysics<PHY_INERTIA>, nullptr},
        {"phy_com_x", GetPhysics<PHY_COM_X>, nullptr},
        {"phy_com_y", GetPhysics<PHY_COM_Y>, nullptr},
        {"phy_speed", GetPhysics<PHY_SPEED>, nullptr},
        {"phy_dynamic", GetPhysics<PHY_DYNAMIC>, nullptr},
        {"phy_kinematic", GetPhysics<PHY_KINEMATIC>, nullptr},
        {"phy_sleeping", GetPhysics<PHY_SLEEPING>, nullptr},
        {"phy_position_xprevious", GetPhysics<PHY_POSITION_XPREVIOUS>, nullptr},
        {"phy_position_yprevious", GetPhysics<PHY_POSITION_YPREVIOUS>, nullptr},
        {"phy_collision_points", GetPhysics<PHY_COLLISION_POINTS>, nullptr},
        {"phy_collision_x", GetPhysics<PHY_COLLISION_X>, nullptr},
        {"phy_collision_y", GetPhysics<PHY_COLLISION_Y>, nullptr},
        {"phy_col_normal_x", GetPhysics<PHY_COL_NORMAL_X>, nullptr},
        {"phy_col_normal_y", GetPhysics<PHY_COL_NORMAL_Y>, nullptr},
    };
    // A physics variable added to the enumeration without a row here stops the build. Only the
    // number of rows is compared, so a repeated or misplaced row passes.
    static_assert(sizeof kEntries / sizeof kEntries[0] == PHY_VARIABLE_COUNT);
    for (const Entry& e : kEntries)
        Variable_AddBuiltIn(e.name, e.getter, e.setter);
}

}  // namespace

// Indices follow the order of the calls, so a line inserted in the middle shifts every variable
// after it. This must also run before anything else registers.
void Variable_RegisterInstanceBuiltIns()
{
    using I = CInstance;
    Variable_AddBuiltIn("x", Get<&I::i_x>, SetX);
    Variable_AddBuiltIn("y", Get<&I::i_y>, SetY);
    Variable_AddBuiltIn("xprevious", Get<&I::i_xprevious>, Set<&I::i_xprevious, VarFloat>);
    Variable_AddBuiltIn("yprevious", Get<&I::i_yprevious>, Set<&I::i_yprevious, VarFloat>);
    Variable_AddBuiltIn("xstart", Get<&I::i_xstart>, Set<&I::i_xstart, VarFloat>);
    Variable_AddBuiltIn("ystart", Get<&I::i_ystart>, Set<&I::i_ystart, VarFloat>);
    // The four motion variables are written through operations because they describe one velocity
    // in two ways, by components and by direction and speed. Friction and gravity below are plain
    // stores.
    Variable_AddBuiltIn("hspeed", Get<&I::i_hspeed>, SetThrough<&I::SetHSpeed>);
    Variable_AddBuiltIn("vspeed", Get<&I::i_vspeed>, SetThrough<&I::SetVSpeed>);
    Variable_AddBuiltIn("direction", Get<&I::i_direction>, SetThrough<&I::SetDirection>);
    Variable_AddBuiltIn("speed", Get<&I::i_speed>, SetThrough<&I::SetSpeed>);
    Variable_AddBuiltIn("friction", Get<&I::i_friction>, Set<&I::i_friction, VarFloat>);
    Variable_AddBuiltIn("gravity", Get<&I::i_gravity>, Set<&I::i_gravity, VarFloat>);
    Variable_AddBuiltIn("gravity_direction", Get<&I::i_gravitydir>, Set<&I::i_gravitydir, VarFloat>);
    // A null setter makes the variable read-only, here and in the lines below.
    Variable_AddBuiltIn("object_index", Get<&I::i_objindex>, nullptr);
    Variable_AddBuiltIn("id", Get<&I::i_id>, nullptr);
    Variable_AddBuiltIn("alarm", GetAlarm, SetAlarm);
    Variable_AddBuiltIn("solid", Get<&I::i_solid>, Set<&I::i_solid, VarNonzero>);
    Variable_AddBuiltIn("visible", Get<&I::i_visible>, Set<&I::i_visible, VarNonzero>);
    Variable_AddBuiltIn("persistent", Get<&I::i_persistent>, Set<&I::i_persistent, VarNonzero>);
    Variable_AddBuiltIn("depth", Get<&I::i_depth>, SetDepth);
    Variable_AddBuiltIn("bbox_left", GetBoundingBox<&BoundingBox::left>, nullptr);
    Variable_AddBuiltIn("bbox_right", GetBoundingBox<&BoundingBox::right>, nullptr);
    Variable_AddBuiltIn("bbox_top", GetBoundingBox<&BoundingBox::top>, nullptr);
    Variable_AddBuiltIn("bbox_bottom", GetBoundingBox<&BoundingBox::bottom>, nullptr);
    Variable_AddBuiltIn("sprite_index", Get<&I::i_spriteindex>, SetSpriteIndex);
    // A plain store: the index is not brought into the range of image_number here.
    Variable_AddBuiltIn("image_index", Get<&I::i_imageindex>, Set<&I::i_imageindex, VarFloat>);
    Variable_AddBuiltIn("image_single", GetImageSingle, SetImageSingle);
    Variable_AddBuiltIn("image_number", GetImageNumber, nullptr);
    Variable_AddBuiltIn("sprite_width", GetSpriteMeasure<kWidth>, nullptr);
    Variable_AddBuiltIn("sprite_height", GetSpriteMeasure<kHeight>, nullptr);
    Variable_AddBuiltIn("sprite_xoffset", GetSpriteMeasure<kOriginX>, nullptr);
    Variable_AddBuiltIn("sprite_yoffset", GetSpriteMeasure<kOriginY>, nullptr);
    Variable_AddBuiltIn("image_xscale", Get<&I::i_imagescalex>, SetThrough<&I::SetImageScaleX>);
    Variable_AddBuiltIn("image_yscale", Get<&I::i_imagescaley>, SetThrough<&I::SetImageScaleY>);
    Variable_AddBuiltIn("image_angle", Get<&I::i_imageangle>, SetThrough<&I::SetImageAngle>);
    Variable_AddBuiltIn("image_alpha", Get<&I::i_imagealpha>, Set<&I::i_imagealpha, VarFloat>);
    Variable_AddBuiltIn("image_blend", Get<&I::i_imageblend>, SetImageBlend);
    Variable_AddBuiltIn("image_speed", Get<&I::i_imagespeed>, Set<&I::i_imagespeed, VarFloat>);
    Variable_AddBuiltIn("mask_index", Get<&I::i_maskindex>, SetMaskIndex);
    Variable_AddBuiltIn("path_index", Get<&I::i_pathindex>, nullptr);
    Variable_AddBuiltIn("path_position", Get<&I::i_pathposition>, SetThrough<&I::SetPathPosition>);
    Variable_AddBuiltIn("path_positionprevious", Get<&I::i_pathpositionprevious>,
                        SetThrough<&I::SetPathPositionPrevious>);
    Variable_AddBuiltIn("path_speed", Get<&I::i_pathspeed>, SetThrough<&I::SetPathSpeed>);
    Variable_AddBuiltIn("path_scale", Get<&I::i_pathscale>, Set<&I::i_pathscale, VarFloat>);
    Variable_AddBuiltIn("path_orientation", Get<&I::i_pathorientation>, Set<&I::i_pathorientation, VarFloat>);
    Variable_AddBuiltIn("path_endaction", Get<&I::i_pathend>, Set<&I::i_pathend, VarRoundF>);
    Variable_AddBuiltIn("timeline_index", Get<&I::i_timelineindex>, Set<&I::i_timelineindex, VarRoundF>);
    Variable_AddBuiltIn("timeline_position", Get<&I::i_timelineposition>, Set<&I::i_timelineposition, VarFloat>);
    Variable_AddBuiltIn("timeline_speed", Get<&I::i_timelinespeed>, Set<&I::i_timelinespeed, VarFloat>);
    // The two timeline flags use VarFlag, while solid, visible and persistent use VarNonzero. Keep
    // the form of each when changing these lines.
    Variable_AddBuiltIn("timeline_running", Get<&I::i_timelinerunning>, Set<&I::i_timelinerunning, VarFlag>);
    Variable_AddBuiltIn("timeline_loop", Get<&I::i_timelineloop>, Set<&I::i_timelineloop, VarFlag>);
    // Variables added through Variable_AddGameBuiltIn are the ones whose getters ignore self.
    Variable_AddGameBuiltIn("async_load", GetAsyncLoad, nullptr);
    Variable_AddGameBuiltIn("event_data", GetEventData, nullptr);
    Variable_AddGameBuiltIn("iap_data", GetIapData, nullptr);
    // The physics table takes its indices at this point, between iap_data and display_aa, so a row
    // added to it also moves the variables below.
    RegisterPhysics();
    Variable_AddGameBuiltIn("display_aa", GetConstant<0>, nullptr);
    Variable_AddGameBuiltIn("delta_time", GetDeltaTime, nullptr);
    Variable_AddGameBuiltIn("webgl_enabled", GetConstant<1>, nullptr);
    Variable_AddBuiltIn("layer", GetLayer, SetLayer);
}
