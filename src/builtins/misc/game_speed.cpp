// game_set_speed and game_get_speed of the "Misc.." group: the frame timer's target speed in
// frames per second (type 0) or microseconds per frame (type 1); 0 means no fixed rate.
#include <cmath>

#include "builtins/misc/misc_families.h"
#include "core/system/timing.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

constexpr int32_t kFramesPerSecond = 0;
constexpr int32_t kMicrosecondsPerFrame = 1;
constexpr double kMicroseconds = 1000000.0;

void F_GameSetSpeed(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double value = GetArgReal(args, 0);
    const int32_t type = GetArgInt32(args, 1);
    if (std::isnan(value))
        return;
    if (value < 0) {
        ShowError("game_set_speed() - game time can't run backwards", false);
        return;
    }
    double speed = 0;
    if (value == 0)
        speed = 0;
    else if (type == kMicrosecondsPerFrame)
        speed = kMicroseconds / value;
    else if (type == kFramesPerSecond)
        speed = value;
    else
        return;
    // A speed that is not a finite number of frames would stop the frame timer for good.
    if (!std::isfinite(speed))
        return;
    g_GameTimer.SetFPS(speed);
}

void F_GameGetSpeed(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t type = GetArgInt32(args, 0);
    const double speed = g_GameTimer.speed;
    if (!(speed > 0))
        return;
    SetReal(*result, type == kFramesPerSecond ? speed : kMicroseconds / speed);
}

}  // namespace

void MiscFns_RegisterGameSpeed()
{
    Function_Add("game_set_speed", F_GameSetSpeed, 2, 0);
    Function_Add("game_get_speed", F_GameGetSpeed, 2, 0);
}
