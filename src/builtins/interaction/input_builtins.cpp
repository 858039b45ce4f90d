// Keyboard and mouse built-ins: polling with the key-check and button-check rules, key
// simulation, mapping, clearing, and the input built-ins that have nothing to
// do on this platform.
#include "builtins/interaction/interaction_families.h"

#include "platform/input/input_keys.h"
#include "platform/input/input_state.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

#include <initializer_list>

namespace {

// Only mouse_clear gives this number a meaning of its own, looping over the buttons when it sees
// it; the button checks hand their argument to IO_CheckButton unchanged, -1 included.
constexpr int32_t kMbAny = -1;

// Argument i as an int32, 0 when the call did not give it.
int32_t IntArg(int argc, ScriptValue* args, int i) { return i < argc ? GetArgInt32(args, i) : 0; }

// The caller chooses what is asked about by passing the held, pressed or released flags, one byte
// per key code. Codes 0 and 1 are questions about the whole array, so they never index it. With
// just flags[65] set, key 1 gives true, key 0 false, 65 true and 66 false; with nothing set, only
// key 0 gives true.
bool CheckKey(int32_t key, const uint8_t* flags)
{
    if (key == 1) {
        for (int32_t k = 0; k < kInputKeys; ++k)
            if (flags[k])
                return true;
        return false;
    }
    if (key == 0) {
        for (int32_t k = 0; k < kInputKeys; ++k)
            if (flags[k])
                return false;
        return true;
    }
    // The range test has to come before the read: a negative code, or one past the end of the
    // array, is answered with false and flags is not touched.
    return key >= 2 && key < kInputKeys && flags[key] != 0;
}

// Scripts get the numbers 1 and 0, not a boolean type.
void SetBool(ScriptValue* result, bool value) { SetReal(*result, value ? 1.0 : 0.0); }

// Does not touch the result, so the script sees whatever value the caller had put there before the
// call.
void F_Nothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

// Without an argument IntArg gives 0, which CheckKey takes as the no-key question: the answer is
// then true while nothing is held.
void F_KeyboardCheck(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetBool(r, CheckKey(IntArg(argc, args, 0), g_InputFrame.keyDown));
}
void F_KeyboardCheckPressed(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetBool(r, CheckKey(IntArg(argc, args, 0), g_InputFrame.keyPressed));
}
// With code 0 this is true while no released flag is set, even if keys are being held down.
void F_KeyboardCheckReleased(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetBool(r, CheckKey(IntArg(argc, args, 0), g_InputFrame.keyReleased));
}
// Reads the same held flags as keyboard_check, so both give the same answer for the same code.
void F_KeyboardCheckDirect(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetBool(r, Interaction_CheckKey(IntArg(argc, args, 0)));
}

void F_KeyboardKeyPress(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // No default here: falling back to 0, as the checks do, would simulate a key that the script
    // did not name.
    if (argc < 1)
        return;
    const int32_t key = GetArgInt32(args, 0);
    IO_PendingKeyDown(key);
    // The key event gets the full code, but the typed character only its low byte: 321 (0x141)
    // types 65.
    IO_TypeChar(key & 0xFF);
}
void F_KeyboardKeyRelease(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc >= 1)
        IO_PendingKeyUp(GetArgInt32(args, 0));
}

void F_KeyboardSetMap(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc >= 2)
        IO_SetKeyMap(GetArgInt32(args, 0), GetArgInt32(args, 1));
}
void F_KeyboardGetMap(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*r, IO_GetKeyMap(IntArg(argc, args, 0)));
}
void F_KeyboardUnsetMap(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { IO_ResetKeyMap(); }

void F_MouseCheckButton(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The three button checks differ only in the state function they pass.
    SetBool(r, IO_CheckButton(IntArg(argc, args, 0), 0, IO_ButtonDown));
}
void F_MouseCheckButtonPressed(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetBool(r, IO_CheckButton(IntArg(argc, args, 0), 0, IO_ButtonPressed));
}
void F_MouseCheckButtonReleased(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetBool(r, IO_CheckButton(IntArg(argc, args, 0), 0, IO_ButtonReleased));
}
void F_MouseWheelUp(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetBool(r, IO_WheelUp(0)); }
void F_MouseWheelDown(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetBool(r, IO_WheelDown(0)); }

void F_KeyboardClear(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc >= 1)
        IO_KeyClear(GetArgInt32(args, 0));
}
void F_MouseClear(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (argc < 1)
        return;
    const int32_t button = GetArgInt32(args, 0);
    // Buttons are numbered from 1, so the loop runs up to and including kInputButtons; a loop from
    // 0 with < would leave out the last button.
    if (button == kMbAny)
        for (int32_t b = 1; b <= kInputButtons; ++b)
            IO_ButtonClear(b, 0);
    else
        IO_ButtonClear(button, 0);
}
void F_IoClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { IO_Clear(); }

}  // namespace

// Stands outside the unnamed namespace so that other families can ask about held keys by the same
// rule.
bool Interaction_CheckKey(int32_t key) { return CheckKey(key, g_InputFrame.keyDown); }

// The handlers that read arguments check argc themselves, so a short call falls back to a default
// or does nothing instead of reading past args.
void InteractionFns_RegisterInput()
{
    Function_Add("keyboard_get_numlock", F_Nothing, 0, 0);
    Function_Add("keyboard_set_numlock", F_Nothing, 1, 0);
    Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1, 0);
    Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1, 0);
    Function_Add("keyboard_set_map", F_KeyboardSetMap, 2, 0);
    Function_Add("keyboard_get_map", F_KeyboardGetMap, 1, 0);
    Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0, 0);
    Function_Add("keyboard_check", F_KeyboardCheck, 1, 0);
    Function_Add("keyboard_check_pressed", F_KeyboardCheckPressed, 1, 0);
    Function_Add("keyboard_check_released", F_KeyboardCheckReleased, 1, 0);
    Function_Add("keyboard_check_direct", F_KeyboardCheckDirect, 1, 0);
    Function_Add("mouse_check_button", F_MouseCheckButton, 1, 0);
    Function_Add("mouse_check_button_pressed", F_MouseCheckButtonPressed, 1, 0);
    Function_Add("mouse_check_button_released", F_MouseCheckButtonReleased, 1, 0);
    Function_Add("mouse_wheel_up", F_MouseWheelUp, 0, 0);
    Function_Add("mouse_wheel_down", F_MouseWheelDown, 0, 0);
}

void InteractionFns_RegisterVirtualKeyboard()
{
    Function_Add("keyboard_virtual_show", F_Nothing, 4, 0);
    Function_Add("keyboard_virtual_hide", F_Nothing, 0, 0);
    Function_Add("keyboard_virtual_status", F_Nothing, 0, 0);
    Function_Add("keyboard_virtual_height", F_Nothing, 0, 0);
}

void InteractionFns_RegisterJoysticks()
{
    // The names in each list share one argument count; joystick_check_button is entered between
    // the two loops because it takes two.
    for (const char* name : {"joystick_exists", "joystick_direction", "joystick_name", "joystick_axes",
                             "joystick_buttons", "joystick_has_pov"})
        Function_Add(name, F_Nothing, 1, 0);
    Function_Add("joystick_check_button", F_Nothing, 2, 0);
    for (const char* name : {"joystick_xpos", "joystick_ypos", "joystick_zpos", "joystick_rpos", "joystick_upos",
                             "joystick_vpos", "joystick_pov"})
        Function_Add(name, F_Nothing, 1, 0);
}

void InteractionFns_RegisterClearing()
{
    Function_Add("keyboard_clear", F_KeyboardClear, 1, 0);
    Function_Add("mouse_clear", F_MouseClear, 1, 0);
    Function_Add("io_clear", F_IoClear, 0, 0);
    Function_Add("io_handle", F_Nothing, 0, 0);
    Function_Add("device_mouse_dbclick_enable", F_Nothing, 0, 0);
    Function_Add("keyboard_wait", F_Nothing, 0, 0);
    Function_Add("mouse_wait", F_Nothing, 0, 0);
    Function_Add("browser_input_capture", F_Nothing, 1, 0);
    Function_Add("gpio_set", F_Nothing, 2, 0);
    Function_Add("gpio_clear", F_Nothing, 1, 0);
    Function_Add("gpio_get", F_Nothing, 1, 0);
    Function_Add("gpio_set_mode", F_Nothing, 2, 0);
    Function_Add("F_GPIO_Set_Function", F_Nothing, 2, 0);
}
