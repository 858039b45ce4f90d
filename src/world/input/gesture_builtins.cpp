// The 22 gesture_* built-ins: setters and getters of the recogniser's thresholds. Times are
// seconds in the game and whole microseconds inside.
#include "world/input/gesture.h"

#include <cstdint>

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

using Args = ScriptValue*;
// Setters write the same global object that running gestures and the detection functions read, so
// a change also reaches gestures already under way.
GestureSettings& S() { return g_GestureSettings; }

// Seconds to whole microseconds, saturated at the ends of the 64-bit range (NaN gives 0).
int64_t Micro(Args args)
{
    const double micro = GetArgReal(args, 0) * 1000000.0;
    // NaN fails both range tests below and casting it to an integer is undefined, so it has to
    // leave first.
    if (!(micro == micro))
        return 0;
    // The bound is 2^63, which a double holds exactly. INT64_MAX has no exact double, and casting
    // 2^63 or more would overflow.
    if (micro >= 9223372036854775808.0)
        return INT64_MAX;
    if (micro <= -9223372036854775808.0)
        return INT64_MIN;
    // The cast cuts towards zero: 0.25 seconds gives 250000, while 1.9 microseconds gives 1.
    return int64_t(micro);
}
// A time saturated at INT64_MAX reads back as about 9.2e12 seconds, not as the number the game
// passed.
double Seconds(int64_t micro) { return double(micro) / 1000000.0; }

// The field is a template argument, so each instantiation is a plain function whose address fits
// the table's fn column. Setters leave the result value untouched.
template <float GestureSettings::*Field>
void SetFloat(ScriptValue*, CInstance*, CInstance*, int, Args args) { S().*Field = GetArgFloat(args, 0); }
template <float GestureSettings::*Field>
void GetFloat(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, S().*Field); }
template <int64_t GestureSettings::*Field>
void SetTime(ScriptValue*, CInstance*, CInstance*, int, Args args) { S().*Field = Micro(args); }
template <int64_t GestureSettings::*Field>
void GetTime(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, Seconds(S().*Field)); }

void SetTapCount(ScriptValue*, CInstance*, CInstance*, int, Args args) { S().tapCount = GetArgBool(args, 0); }
void GetTapCount(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, S().tapCount ? 1 : 0); }

struct Entry {
    const char* name;
    BuiltinFn fn;
    int32_t argCount;
};

using G = GestureSettings;
// A setter and its getter must name the same field. The last column has to match what the function
// reads: 1 for a setter, which takes argument 0, and 0 for a getter.
const Entry kGestureBuiltins[] = {
    {"gesture_drag_time", SetTime<&G::dragTime>, 1},
    {"gesture_drag_distance", SetFloat<&G::dragDistance>, 1},
    {"gesture_flick_speed", SetFloat<&G::flickSpeed>, 1},
    {"gesture_double_tap_time", SetTime<&G::doubleTapTime>, 1},
    {"gesture_double_tap_distance", SetFloat<&G::doubleTapDistance>, 1},
    {"gesture_pinch_distance", SetFloat<&G::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", SetFloat<&G::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", SetFloat<&G::pinchAngleAway>, 1},
    {"gesture_rotate_time", SetTime<&G::rotateTime>, 1},
    {"gesture_rotate_angle", SetFloat<&G::rotateAngle>, 1},
    {"gesture_tap_count", SetTapCount, 1},
    {"gesture_get_drag_time", GetTime<&G::dragTime>, 0},
    {"gesture_get_drag_distance", GetFloat<&G::dragDistance>, 0},
    {"gesture_get_flick_speed", GetFloat<&G::flickSpeed>, 0},
    {"gesture_get_double_tap_time", GetTime<&G::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", GetFloat<&G::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", GetFloat<&G::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", GetFloat<&G::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", GetFloat<&G::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", GetTime<&G::rotateTime>, 0},
    {"gesture_get_rotate_angle", GetFloat<&G::rotateAngle>, 0},
    {"gesture_get_tap_count", GetTapCount, 0},
};

}  // namespace

void Function_Gesture_Init()
{
    for (const Entry& e : kGestureBuiltins)
        Function_Add(e.name, e.fn, e.argCount, 0);
}
