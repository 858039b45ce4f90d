// Global built-ins of the running game: the room index and order, score, lives and health with
// their events, the running room's settings, its eight backgrounds and eight views, its
// instances by position, and the score display.
#include "world/variables/builtin_globals.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/system/timing.h"
#include "vm/calls/arg_getters.h"
#include "world/variables/builtin_globals_conventions.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/variables/builtin_variables.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_table.h"
#include "world/run/run_commands.h"

namespace {

// Lets scripts read and write the run globals and the fields of the running room. Templates over a
// member pointer do the plain work: the AsReal and Store overloads choose the conversion from the
// field's type, so one getter and setter pair serves flags, integers and floats. Setters are
// written out by hand where a write has a consequence, such as a room change or an event. Room
// fields are reached through g_CurrentRoom; while it is null, they read as 0 or empty text and
// writes to them are dropped. The registration functions at the end bind names to these pairs.
constexpr int32_t kNoMoreLives = 6;
constexpr int32_t kNoMoreHealth = 9;
constexpr int32_t kNoOne = -4;

// A field's value as its getter gives it, and a write by the field's type: a flag for a
// byte, round(N(v)) for an integer, N(v) as a float for a float.
double AsReal(bool b) { return b ? 1 : 0; }
// An int32 fits a double exactly, so integer fields read back without loss.
double AsReal(int32_t i) { return i; }
double AsReal(float f) { return f; }
double AsReal(double d) { return d; }
// The value is rounded before the test, so 0.5 and -1 store false while 0.6 stores true.
void Store(bool& field, const ScriptValue* v) { field = VarFlag(v); }
// Ties go to the even number: writing 2.5 stores 2 and writing 3.5 stores 4.
void Store(int32_t& field, const ScriptValue* v) { field = VarRoundInt(VarNumber(v)); }
// Narrowing to a float shows when the field is read again: 0.1 comes back as about 0.1000000015,
// so a script comparing it with 0.1 finds them different.
void Store(float& field, const ScriptValue* v) { field = VarFloat(v); }

// ---- run state ----

template <auto Field>
bool GetRun(CInstance*, int32_t, ScriptValue* out)
{
    return VarReal(out, AsReal(g_RunGlobals.*Field));
}

template <auto Field>
bool SetRun(CInstance*, int32_t, const ScriptValue* value)
{
    Store(g_RunGlobals.*Field, value);
    return true;
}

// Leaves g_RunGlobals.room alone and hands the rounded number to Command_RoomGoto, so that a write
// to room goes through the same command as a room change and does not merely alter a number.
bool SetRoom(CInstance*, int32_t, const ScriptValue* value)
{
    Command_RoomGoto(VarRoundInt(VarNumber(value)));
    return true;
}

bool GetRoomFirst(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, Room_First()); }
bool GetRoomLast(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, Room_Last()); }

// Room transitions are not supported: every write ends with kind 0.
bool SetTransitionKind(CInstance*, int32_t, const ScriptValue* value)
{
    g_RunGlobals.transitionKind = VarRoundInt(VarNumber(value));
    DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_RunGlobals.transitionKind = 0;
    return true;
}

bool GetZero(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, 0); }
// Accepts the write and reports success without storing anything; transition_steps, paired with
// GetZero, goes on reading 0.
bool Ignore(CInstance*, int32_t, const ScriptValue*) { return true; }

bool SetLives(CInstance*, int32_t, const ScriptValue* value)
{
    // The old count has to be read before the store, since the event depends on crossing from
    // above 0 to below 1: 3 to 0 raises it, while 0 to -1 and 0 to 5 do not.
    const int32_t old = g_RunGlobals.lives;
    g_RunGlobals.lives = VarRoundInt(VarNumber(value));
    // The new count is already stored when the event runs, so its code sees the lives that caused
    // it and may set them again.
    if (old > 0 && g_RunGlobals.lives < 1)
        PerformEventAll(kEventOther, kNoMoreLives);
    return true;
}

bool SetHealth(CInstance*, int32_t, const ScriptValue* value)
{
    const double old = g_RunGlobals.health;
    // Health is not rounded, unlike lives: writing 0.4 leaves the player with health and raises no
    // event, while 0.4 written to lives rounds to 0 and does.
    g_RunGlobals.health = VarNumber(value);
    // As with lives, only the step from above 0 to 0 or less counts, so lowering health that is
    // already spent does not repeat the event.
    if (old > 0 && g_RunGlobals.health <= 0)
        PerformEventAll(kEventOther, kNoMoreHealth);
    return true;
}

bool SetShowScore(CInstance* self, int32_t index, const ScriptValue* value)
{
    // Raised by each write to show_score, even one that turns the display off. show_lives and
    // show_health use the plain SetRun and leave this mark untouched.
    g_RunGlobals.captionSetByAction = true;
    return SetRun<&RunGlobals::showScore>(self, index, value);
}

// The result shares the caption's holder, so no text is copied on a read; a caption that was never
// set or was cleared reads as empty text.
template <RefCountedString* RunGlobals::*Field>
bool GetCaption(CInstance*, int32_t, ScriptValue* out)
{
    return VarShared(out, g_RunGlobals.*Field);
}

template <RefCountedString* RunGlobals::*Field>
bool SetCaption(CInstance*, int32_t, const ScriptValue* value)
{
    // The old caption is released here. Writing a number clears the caption and does not turn the
    // number into text.
    VarTakeHolder(g_RunGlobals.*Field, value);
    return true;
}

// ---- the running room ----

template <auto Field>
bool GetRoomField(CInstance*, int32_t, ScriptValue* out)
{
    return VarReal(out, g_CurrentRoom != nullptr ? AsReal(g_CurrentRoom->*Field) : 0);
}

template <auto Field>
bool SetRoomField(CInstance*, int32_t, const ScriptValue* value)
{
    if (g_CurrentRoom != nullptr)
        Store(g_CurrentRoom->*Field, value);
    return true;
}

bool GetRoomColour(CInstance*, int32_t, ScriptValue* out)
{
    // The colour is a signed field, and going through uint32_t keeps a set top bit from making it
    // negative: a stored -1 reads as 4294967295.
    return VarReal(out, g_CurrentRoom != nullptr ? double(uint32_t(g_CurrentRoom->colour)) : 0);
}

bool GetRoomCaption(CInstance*, int32_t, ScriptValue* out)
{
    return VarText(out, g_CurrentRoom != nullptr ? g_CurrentRoom->caption : nullptr);
}

bool SetRoomCaption(CInstance*, int32_t, const ScriptValue* value)
{
    if (g_CurrentRoom == nullptr)
        return true;
    const bool text = ValueKind(*value) == VALUE_STRING && value->str != nullptr;
    // The room owns its caption as a memory-manager block of its own, so the text is copied here,
    // unlike the score captions, which share the script's holder. The copy is made before the old
    // block is freed, and a value that is not a string leaves the caption null, read as empty
    // text.
    char* caption = text ? DuplicateString(value->str->text) : nullptr;
    MemoryManager::Free(g_CurrentRoom->caption);
    g_CurrentRoom->caption = caption;
    return true;
}

// Version-2 games run at the game speed; older ones at the room's.
bool GetRoomSpeed(CInstance*, int32_t, ScriptValue* out)
{
    if (g_GameHeader.version2)
        return VarReal(out, g_GameTimer.GetFPS());
    return VarReal(out, g_CurrentRoom != nullptr ? g_CurrentRoom->speed : 0);
}

bool SetRoomSpeed(CInstance*, int32_t, const ScriptValue* value)
{
    const double speed = VarNumber(value);
    // The test looks at the rounded number: 0.5 rounds to 0 and is refused, 1.4 passes. NaN is
    // refused too, as VarRoundInt turns it into INT32_MIN.
    if (VarRoundInt(speed) < 1) {
        ReportScriptError("Trying to set the room speed to a value <= 0.", false);
        // A refused speed changes nothing, and this is the one setter here that returns false.
        return false;
    }
    // The timer is given the speed with its fraction, so 59.94 stays 59.94; a room's speed is an
    // integer, and 30.9 becomes 30.
    if (g_GameHeader.version2)
        g_GameTimer.SetFPS(speed);
    else if (g_CurrentRoom != nullptr)
        g_CurrentRoom->speed = TruncToInt32(speed);
    return true;
}

bool GetInstanceCount(CInstance*, int32_t, ScriptValue* out)
{
    return VarReal(out, g_CurrentRoom != nullptr ? g_CurrentRoom->activeCount : 0);
}

// The id of the instance at position i of the active list.
bool GetInstanceId(CInstance*, int32_t i, ScriptValue* out)
{
    // A position without an instance comes back as null and is read as -4, which keeps it apart
    // from an id.
    const CInstance* instance = Room_ActiveInstanceAt(i);
    return VarReal(out, instance != nullptr ? instance->i_id : kNoOne);
}

// ---- the room's eight backgrounds and eight views ----

template <auto Field>
bool GetBackground(CInstance*, int32_t i, ScriptValue* out)
{
    if (g_CurrentRoom == nullptr)
        return VarReal(out, 0);
    // VarElement keeps the slot within the table: index 3 is the fourth background, while 8, -1 or
    // no index at all gives slot 0. Plain background_x therefore means background_x[0].
    return VarReal(out, AsReal(g_CurrentRoom->backgrounds[VarElement(i, kRoomSlots)].*Field));
}

template <auto Field>
bool SetBackground(CInstance*, int32_t i, const ScriptValue* value)
{
    // Writes choose the slot as reads do, so an index past the last slot changes background 0 and
    // is not an error.
    if (g_CurrentRoom != nullptr)
        Store(g_CurrentRoom->backgrounds[VarElement(i, kRoomSlots)].*Field, value);
    return true;
}

// The size of the background resource the record names; 0 when it does not exist.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t i, ScriptValue* out)
{
    int32_t width = 0, height = 0;
    // The order of the tests matters: the room is checked before its table is indexed, and the
    // hook before it is called. The hook's false result covers a slot whose index names no
    // background.
    if (g_CurrentRoom == nullptr || g_RoomWorld.backgroundSize == nullptr ||
        !g_RoomWorld.backgroundSize(g_CurrentRoom->backgrounds[VarElement(i, kRoomSlots)].index, &width, &height))
        return VarReal(out, 0);
    return VarReal(out, Width ? width : height);
}

template <auto Field>
bool GetView(CInstance*, int32_t i, ScriptValue* out)
{
    if (g_CurrentRoom == nullptr)
        return VarReal(out, 0);
    return VarReal(out, AsReal(g_CurrentRoom->views[VarElement(i, kRoomSlots)].*Field));
}

// A view's area and port take part in the world transform, which is marked changed.
template <auto Field, bool Dirty = false>
bool SetView(CInstance*, int32_t i, const ScriptValue* value)
{
    // Returns before the transform is marked, as without a room no view has changed.
    if (g_CurrentRoom == nullptr)
        return true;
    Store(g_CurrentRoom->views[VarElement(i, kRoomSlots)].*Field, value);
    // Marked after the store, so that whatever reacts to the mark finds the new value. The mark is
    // set even when the value written equals the old one.
    if (Dirty)
        g_BuiltinVarLink.transformDirty();
    return true;
}

}  // namespace

void GlobalVars_RegisterRunState()
{
    Variable_AddBuiltIn("room", GetRun<&RunGlobals::room>, SetRoom);
    Variable_AddBuiltIn("room_first", GetRoomFirst, nullptr);
    Variable_AddBuiltIn("room_last", GetRoomLast, nullptr);
    Variable_AddBuiltIn("transition_kind", GetRun<&RunGlobals::transitionKind>, SetTransitionKind);
    Variable_AddBuiltIn("transition_steps", GetZero, Ignore);
    Variable_AddBuiltIn("score", GetRun<&RunGlobals::score>, SetRun<&RunGlobals::score>);
    Variable_AddBuiltIn("lives", GetRun<&RunGlobals::lives>, SetLives);
    Variable_AddBuiltIn("health", GetRun<&RunGlobals::health>, SetHealth);
}

// Getter and setter each name their field separately, and the compiler accepts a pair that names
// two different ones, so a change to one side has to be made on the other as well.
void GlobalVars_RegisterRoom()
{
    Variable_AddBuiltIn("instance_count", GetInstanceCount, nullptr);
    Variable_AddBuiltIn("instance_id", GetInstanceId, nullptr);
    Variable_AddBuiltIn("room_width", GetRoomField<&CRoom::width>, SetRoomField<&CRoom::width>);
    Variable_AddBuiltIn("room_height", GetRoomField<&CRoom::height>, SetRoomField<&CRoom::height>);
    Variable_AddBuiltIn("room_caption", GetRoomCaption, SetRoomCaption);
    Variable_AddBuiltIn("room_speed", GetRoomSpeed, SetRoomSpeed);
    Variable_AddBuiltIn("room_persistent", GetRoomField<&CRoom::persistent>, SetRoomField<&CRoom::persistent>);
    Variable_AddBuiltIn("background_color", GetRoomColour, SetRoomField<&CRoom::colour>);
    Variable_AddBuiltIn("background_showcolor", GetRoomField<&CRoom::showColour>, SetRoomField<&CRoom::showColour>);
    // Both spellings are bound to the same functions and the same field, so a write through one is
    // seen through the other.
    Variable_AddBuiltIn("background_colour", GetRoomColour, SetRoomField<&CRoom::colour>);
    Variable_AddBuiltIn("background_showcolour", GetRoomField<&CRoom::showColour>,
                        SetRoomField<&CRoom::showColour>);

    using B = CRoomBackground;
    Variable_AddBuiltIn("background_visible", GetBackground<&B::visible>, SetBackground<&B::visible>);
    Variable_AddBuiltIn("background_foreground", GetBackground<&B::foreground>, SetBackground<&B::foreground>);
    Variable_AddBuiltIn("background_index", GetBackground<&B::index>, SetBackground<&B::index>);
    Variable_AddBuiltIn("background_x", GetBackground<&B::x>, SetBackground<&B::x>);
    Variable_AddBuiltIn("background_y", GetBackground<&B::y>, SetBackground<&B::y>);
    // Width and height are looked up from the slot's current background_index at each read, so
    // they follow a change of index at once and have no setter.
    Variable_AddBuiltIn("background_width", GetBackgroundSize<true>, nullptr);
    Variable_AddBuiltIn("background_height", GetBackgroundSize<false>, nullptr);
    Variable_AddBuiltIn("background_htiled", GetBackground<&B::tileH>, SetBackground<&B::tileH>);
    Variable_AddBuiltIn("background_vtiled", GetBackground<&B::tileV>, SetBackground<&B::tileV>);
    Variable_AddBuiltIn("background_xscale", GetBackground<&B::xscale>, SetBackground<&B::xscale>);
    Variable_AddBuiltIn("background_yscale", GetBackground<&B::yscale>, SetBackground<&B::yscale>);
    Variable_AddBuiltIn("background_hspeed", GetBackground<&B::hspeed>, SetBackground<&B::hspeed>);
    Variable_AddBuiltIn("background_vspeed", GetBackground<&B::vspeed>, SetBackground<&B::vspeed>);
    Variable_AddBuiltIn("background_blend", GetBackground<&B::blend>, SetBackground<&B::blend>);
    Variable_AddBuiltIn("background_alpha", GetBackground<&B::alpha>, SetBackground<&B::alpha>);

    using V = CRoomView;
    // This switch belongs to the room and not to a view slot, so an index given with it has no
    // effect.
    Variable_AddBuiltIn("view_enabled", GetRoomField<&CRoom::viewsEnabled>, SetRoomField<&CRoom::viewsEnabled>);
    Variable_AddBuiltIn("view_current", GetRun<&RunGlobals::currentView>, nullptr);
    Variable_AddBuiltIn("view_visible", GetView<&V::visible>, SetView<&V::visible>);
    // The second template argument turns the transform mark on; the view area, the port and the
    // angle below all need it.
    Variable_AddBuiltIn("view_xview", GetView<&V::viewX>, SetView<&V::viewX, true>);
    Variable_AddBuiltIn("view_yview", GetView<&V::viewY>, SetView<&V::viewY, true>);
    Variable_AddBuiltIn("view_wview", GetView<&V::viewW>, SetView<&V::viewW, true>);
    Variable_AddBuiltIn("view_hview", GetView<&V::viewH>, SetView<&V::viewH, true>);
    Variable_AddBuiltIn("view_xport", GetView<&V::portX>, SetView<&V::portX, true>);
    Variable_AddBuiltIn("view_yport", GetView<&V::portY>, SetView<&V::portY, true>);
    Variable_AddBuiltIn("view_wport", GetView<&V::portW>, SetView<&V::portW, true>);
    Variable_AddBuiltIn("view_hport", GetView<&V::portH>, SetView<&V::portH, true>);
    Variable_AddBuiltIn("view_angle", GetView<&V::angle>, SetView<&V::angle, true>);
    // From here on the fields are stored without the mark, since they do not enter the transform
    // directly.
    Variable_AddBuiltIn("view_hborder", GetView<&V::hborder>, SetView<&V::hborder>);
    Variable_AddBuiltIn("view_vborder", GetView<&V::vborder>, SetView<&V::vborder>);
    Variable_AddBuiltIn("view_hspeed", GetView<&V::hspeed>, SetView<&V::hspeed>);
    Variable_AddBuiltIn("view_vspeed", GetView<&V::vspeed>, SetView<&V::vspeed>);
    Variable_AddBuiltIn("view_object", GetView<&V::follow>, SetView<&V::follow>);
    Variable_AddBuiltIn("view_surface_id", GetView<&V::surfaceId>, SetView<&V::surfaceId>);
    Variable_AddBuiltIn("view_camera", GetView<&V::cameraId>, SetView<&V::cameraId>);
}

// Kept apart from score, lives and health in the run-state group because the registration order
// puts these names after the input group.
void GlobalVars_RegisterScoreDisplay()
{
    Variable_AddBuiltIn("cursor_sprite", GetRun<&RunGlobals::cursorSprite>, SetRun<&RunGlobals::cursorSprite>);
    Variable_AddBuiltIn("show_score", GetRun<&RunGlobals::showScore>, SetShowScore);
    Variable_AddBuiltIn("show_lives", GetRun<&RunGlobals::showLives>, SetRun<&RunGlobals::showLives>);
    Variable_AddBuiltIn("show_health", GetRun<&RunGlobals::showHealth>, SetRun<&RunGlobals::showHealth>);
    Variable_AddBuiltIn("caption_score", GetCaption<&RunGlobals::scoreCaption>, SetCaption<&RunGlobals::scoreCaption>);
    Variable_AddBuiltIn("caption_lives", GetCaption<&RunGlobals::livesCaption>, SetCaption<&RunGlobals::livesCaption>);
    Variable_AddBuiltIn("caption_health", GetCaption<&RunGlobals::healthCaption>,
                        SetCaption<&RunGlobals::healthCaption>);
}
