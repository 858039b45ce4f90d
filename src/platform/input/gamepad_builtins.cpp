// The 21 gamepad built-ins and the mapping sources read when they are registered.
#include "platform/input/gamepad_builtins.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/input/evdev.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

using Args = ScriptValue*;

// The pad of argument 0, or null when the index is outside the table.
CGamepad* PadArg(Args args) { return Gamepad_Get(GetArgInt32(args, 0)); }

// The check, value and colour built-ins give a back end that is not supported its poll first.
void PollUnsupported()
{
    if (!Evdev_IsSupported()) Evdev_Poll();
}

void F_IsSupported(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, Evdev_IsSupported() ? 1 : 0); }
void F_DeviceCount(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, Gamepad_Count()); }

// An index with no pad behind it answers 0, the same as a pad that is in the table but not
// connected.
void F_IsConnected(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    SetReal(*r, pad && pad->connected ? 1 : 0);
}

void F_Description(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    SetValueString(r, pad ? pad->description.c_str() : "");
}

void F_GetThreshold(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    // Setters and getters work on a pad whether or not it is connected, so a threshold can be
    // stored for a slot before its device appears.
    CGamepad* pad = PadArg(args);
    SetReal(*r, pad ? pad->buttonThreshold : 0.0);
}

void F_SetThreshold(ScriptValue*, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    const float v = GetArgFloat(args, 1);
    // The test is written as a negated range so that NaN is refused too: both comparisons are
    // false for it. The range is checked before the pad, so a bad value is reported even when the
    // slot holds no pad.
    if (!(v >= 0.0f && v <= 1.0f)) {
        ReportScriptError("Button threshold is outside the accepted range", false);
        return;
    }
    if (pad) pad->buttonThreshold = v;
}

void F_GetDeadZone(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    SetReal(*r, pad ? pad->axisDeadZone : 0.0);
}

void F_SetDeadZone(ScriptValue*, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    const float v = GetArgFloat(args, 1);
    // The same negated form as for the threshold: 0 and 1 themselves pass, NaN does not, and a
    // refused value leaves the old dead zone in place.
    if (!(v >= 0.0f && v <= 1.0f)) {
        ReportScriptError("Axis dead zone is outside the accepted range", false);
        return;
    }
    if (pad) pad->axisDeadZone = v;
}

void F_ButtonCount(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    // ButtonCount gives 0 for a disconnected pad by itself; the test here only covers a slot
    // without a pad.
    SetReal(*r, pad ? pad->ButtonCount() : 0);
}

void F_AxisCount(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    SetReal(*r, pad ? pad->AxisCount() : 0);
}

// One body serves the held, pressed and released checks: the table below instantiates it with the
// CGamepad method to call. The script's button code goes through Evdev_MapButton for this pad
// first, and the && keeps both calls away from a null pad.
template <bool (CGamepad::*Check)(int32_t) const>
void F_ButtonCheck(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    PollUnsupported();
    CGamepad* pad = PadArg(args);
    SetReal(*r, pad && (pad->*Check)(Evdev_MapButton(pad, GetArgInt32(args, 1))) ? 1 : 0);
}

void F_ButtonValue(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    PollUnsupported();
    CGamepad* pad = PadArg(args);
    // Takes the same route as the checks (poll, pad, mapped code) but hands back the analogue
    // value instead of a yes or no.
    SetReal(*r, pad ? pad->ButtonValue(Evdev_MapButton(pad, GetArgInt32(args, 1))) : 0.0);
}

void F_AxisValue(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    PollUnsupported();
    CGamepad* pad = PadArg(args);
    SetReal(*r, pad ? pad->AxisValue(Evdev_MapAxis(pad, GetArgInt32(args, 1))) : 0.0);
}

void F_SetVibration(ScriptValue*, CInstance*, CInstance*, int, Args args)
{
    CGamepad* pad = PadArg(args);
    // Both strengths are passed on as the script gave them; no range is applied at this level.
    const float left = GetArgFloat(args, 1), right = GetArgFloat(args, 2);
    if (pad) pad->SetVibration(left, right);
}

// Pads have no light to drive here.
void SetPadColour(int32_t, uint32_t) {}

void F_SetColour(ScriptValue*, CInstance*, CInstance*, int, Args args)
{
    PollUnsupported();
    const int32_t index = GetArgInt32(args, 0);
    // Keeps the low 24 bits and sets bit 24 above them, so 0xFF8040FF becomes 0x18040FF. That
    // combined value is what the console line prints.
    const uint32_t colour = (GetArgUInt32(args, 1) & 0xFFFFFFu) | 0x1000000u;
    if (Gamepad_Get(index) == nullptr) return;
    DebugConsole->Output("setting pad color to 0x%x\n", colour);
    SetPadColour(index, colour);
}

void F_AddMappingString(ScriptValue*, CInstance*, CInstance*, int, Args args)
{
    // A line that parses goes to the head of the mapping list, where the lookup starts, so it
    // overrides earlier lines for the same GUID and platform. A null text fails the parse, which
    // is why the message substitutes an empty string.
    const char* text = GetArgString(args, 0);
    if (GamepadMapping_Parse(text) == nullptr)
        DebugConsole->Output("Unable to parse mapping string - %s\n", text ? text : "");
}

void F_AddMappingFile(ScriptValue* r, CInstance*, CInstance*, int, Args args)
{
    SetReal(*r, Gamepad_AddMappingsFromFile(GetArgString(args, 0)));
}

void F_GetMappings(ScriptValue* r, CInstance*, CInstance*, int, Args)
{
    // The string returned by the writer is a temporary that lives until the end of this statement,
    // so its characters stay valid for the whole call.
    SetValueString(r, GamepadMapping_WriteAll().c_str());
}

// One row of the registration table, passed on field by field to Function_Add.
struct Entry {
    const char* name;
    BuiltinFn fn;
    int32_t argCount;
};

// The handlers read their arguments by position and ignore the count they are given, so argCount
// must cover the highest index read: F_SetVibration reads 0, 1 and 2 and is listed with 3. Both
// spellings of colour share one handler.
const Entry kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_DeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_Description, 1},
    {"gamepad_get_button_threshold", F_GetThreshold, 1},
    {"gamepad_set_button_threshold", F_SetThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetDeadZone, 1},
    {"gamepad_set_axis_deadzone", F_SetDeadZone, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_ButtonCheck<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_ButtonCheck<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_ButtonCheck<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFile, 1},
    {"gamepad_get_hardware_mappings", F_GetMappings, 0},
};

}  // namespace

// Finds the file, reads it whole, lets GamepadMapping_ParseText add its lines and frees the
// buffer, which this function owns once a reader has returned it. A null name, a file found in
// neither place and a failed read all return 0.
int32_t Gamepad_AddMappingsFromFile(const char* name)
{
    if (name == nullptr) return 0;
    size_t size = 0;
    uint8_t* data = nullptr;
    // Cleared first so that an ENOMEM seen below was set during this call and is not left over
    // from earlier work.
    errno = 0;
    if (LoadSave_SaveFileExists(name))
        data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name))
        data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr) {
        // A file that is there but could not be held: none added, said as a refusal.
        if (errno == ENOMEM) Function_ReportRefusal();
        return 0;
    }
    // The size travels with the pointer, so the buffer needs no terminating zero. The parser works
    // on its own copy, and the buffer can go as soon as it returns.
    const int32_t count = GamepadMapping_ParseText(reinterpret_cast<const char*>(data), size);
    MemoryManager::Free(data);
    return count;
}

void Function_Gamepad_Init()
{
    for (const Entry& e : kGamepadBuiltins)
        Function_Add(e.name, e.fn, e.argCount, 0);
    // The order sets the priority. Each parsed line is pushed at the head of the list and the
    // lookup takes the first match, so the environment beats gamecontrollerdb.txt, which beats the
    // shipped rows. Clearing first keeps a repeated start-up from stacking duplicates.
    GamepadMapping_Clear();
    GamepadMapping_AddShipped();
    Gamepad_AddMappingsFromFile("gamecontrollerdb.txt");
    if (const char* env = getenv("SDL_GAMECONTROLLERCONFIG"))
        if (GamepadMapping_Parse(env) == nullptr)
            DebugConsole->Output("Unable to parse mapping string - %s\n", env);
    // Comes last so that the mappings are already in the list when the device back end starts.
    Evdev_Init();
}
