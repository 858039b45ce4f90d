// Actions that test the game's state, and the actions that call scripts and inherited events.
#include "builtins/actions/action_families.h"

#include <cmath>
#include <cstdint>

#include "core/maths/random.h"
#include "data/ds_value.h"
#include "platform/input/input_state.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/ops/op_handlers.h"
#include "vm/run/running_event.h"
#include "vm/code/script.h"
#include "vm/debug/vm_error.h"
#include "world/collision/collision_query.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

namespace {

// Answers the questions that actions ask about places, instances, the mouse, chance and values,
// mostly as a real 1 or 0 in result. Placement tests share PlaceEmptyOrFree, and tests of a number
// against a limit share Action_CompareBy, which the score actions use as well. Two handlers run
// other code instead: F_ExecuteScript starts a script with copied arguments, and F_Inherited
// repeats the running event for the parent object.
constexpr int32_t kMouseDevice = 0;

void SetBool(ScriptValue* result, bool b) { SetReal(*result, b ? 1.0 : 0.0); }

// A nonzero argument 2 asks Command_PlaceEmpty and zero asks Command_PlaceFree. Both callers check
// self first, because it goes straight to those commands.
bool PlaceEmptyOrFree(CInstance* self, ScriptValue* args)
{
    const float x = GetArgFloat(args, 0) + Action_RelX(self), y = GetArgFloat(args, 1) + Action_RelY(self);
    return GetArgInt32(args, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

void F_IfEmpty(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        SetBool(result, PlaceEmptyOrFree(self, args));
}

void F_IfCollision(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The exact opposite of F_IfEmpty for the same arguments, except that without an instance both
    // leave result as it was.
    if (self != nullptr)
        SetBool(result, !PlaceEmptyOrFree(self, args));
}

void F_IfObject(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        SetBool(result, Command_PlaceMeeting(self, GetArgFloat(args, 1) + Action_RelX(self),
                                             GetArgFloat(args, 2) + Action_RelY(self), GetArgInt32(args, 0)));
}

void F_If(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The value is copied with its kind intact and is not reduced to 1 or 0.
    CopyValue(*result, args[0]);
}

void F_IfNumber(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t n = Command_InstanceNumber(GetArgInt32(args, 0));
    SetBool(result, Action_CompareBy(GetArgInt32(args, 2), double(n), GetArgReal(args, 1)));
}

// A throw of a die with the given sides: true with probability 1001 in (sides x 1000), the
// count formed in 64 bits and kept within int32; NaN sides never come up.
void F_IfDice(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double sides = GetArgReal(args, 0);
    // NaN needs its own branch: it fails the comparison below and would reach the conversion to
    // int32_t, which is undefined for it.
    if (std::isnan(sides)) {
        SetBool(result, false);
        return;
    }
    // One side or fewer comes up every time, which also keeps zero and negative counts away from
    // Random_Int.
    if (sides <= 1) {
        SetBool(result, true);
        return;
    }
    const double scaled = std::nearbyint(sides * 1000.0);
    // Six sides give 6000. Three million sides would give 3000000000, past int32, so the cap
    // applies before the conversion.
    const int32_t n = scaled >= double(INT32_MAX) ? INT32_MAX : int32_t(scaled);
    SetBool(result, Random_Int(n) < 1001);
}

void F_IfMouse(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t button = GetArgInt32(args, 0);
    // Buttons 1 to 3 also count in the step in which they are released. Any other number asks
    // whether no button is current.
    if (button >= 1 && button <= 3)
        SetBool(result, IO_ButtonDown(button, kMouseDevice) || IO_ButtonReleased(button, kMouseDevice));
    else
        SetBool(result, IO_CurrentButton(kMouseDevice) == 0);
}

// Off the grid by a thousandth or more on an axis with a snap above 0.
bool OffGrid(double v, double snap)
{
    // With a snap of 16, 32.0004 rounds to 32 and counts as aligned, while 40 is 8 away from the
    // nearest multiple and does not. A snap of 0 or less never divides and leaves that axis
    // unrestricted.
    return snap > 0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001;
}

void F_IfAligned(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    if (self != nullptr)
        SetBool(result, !OffGrid(self->i_x, GetArgReal(args, 0)) && !OffGrid(self->i_y, GetArgReal(args, 1)));
}

void F_IfVariable(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t test = GetArgInt32(args, 2);
    // c holds the order as a sign, negative for less and positive for greater, and the switch
    // below only reads that sign.
    int c = CompareValues(&args[0], &args[1], g_MathEpsilon);
    // The orderings take an instance value and the number of its id as the interpreter does:
    // neither less nor greater (though never equal).
    if (test >= 1 && test <= 4)
        Ds_InstanceOrder(&args[0], &args[1], g_MathEpsilon, &c);
    // This has two more tests than Action_CompareBy, 3 for at most and 4 for at least. Other
    // numbers mean equality, which keeps the plain CompareValues result.
    switch (test) {
    case 1: SetBool(result, c < 0); break;
    case 2: SetBool(result, c > 0); break;
    case 3: SetBool(result, c <= 0); break;
    case 4: SetBool(result, c >= 0); break;
    default: SetBool(result, c == 0); break;
    }
}

void F_ExecuteScript(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    constexpr int32_t kCount = 5;
    ScriptValue copies[kCount];
    for (int32_t i = 0; i < kCount; ++i) {
        // Gives the local a definite value before CopyValue writes to it.
        SetReal(copies[i], 0);
        // Argument 0 is the script, so the script's five arguments start at args[1].
        CopyValue(copies[i], args[i + 1]);
    }
    const ScriptArguments passed = {kCount, copies};
    // The script's run consumes the copies.
    Script_Perform(GetArgInt32(args, 0), self, other, kCount, result, &passed);
    if (g_ErrorPending && g_LastErrorText != nullptr && g_LastErrorText->text != nullptr)
        ReportScriptError(g_LastErrorText->text, false);
}

void F_Inherited(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue*)
{
    // The parent is that of the object whose event is running, not of self's own object. If self
    // is a C with parent B and B's event is running, the next one run is that of B's parent.
    CObjectDef* object = Object_Data(Current_Event_Object);
    if (object == nullptr || !Object_Exists(object->parentIndex))
        return;
    PerformEvent(self, other, object->parentIndex, Current_Event_Type, Current_Event_Number);
}

}  // namespace

// Operation 1 is less, 2 is greater, and any other number means exact equality with no tolerance,
// so a computed health of 0.30000000000000004 does not equal 0.3.
bool Action_CompareBy(int32_t operation, double value, double against)
{
    if (operation == 1)
        return value < against;
    if (operation == 2)
        return value > against;
    return value == against;
}

void ActionFns_RegisterTests()
{
    Function_Add("action_if_empty", F_IfEmpty, 3, 0);
    Function_Add("action_if_collision", F_IfCollision, 3, 0);
    Function_Add("action_if_object", F_IfObject, 3, 0);
    Function_Add("action_if", F_If, 1, 0);
    Function_Add("action_if_number", F_IfNumber, 3, 0);
    Function_Add("action_if_dice", F_IfDice, 1, 0);
    Function_Add("action_if_mouse", F_IfMouse, 1, 0);
    Function_Add("action_if_aligned", F_IfAligned, 2, 0);
    Function_Add("action_if_variable", F_IfVariable, 3, 0);
    Function_Add("action_execute_script", F_ExecuteScript, 6, 0);
    Function_Add("action_inherited", F_Inherited, 0, 0);
}
