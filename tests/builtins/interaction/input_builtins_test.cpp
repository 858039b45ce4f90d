// The keyboard and mouse built-ins as a game calls them: the key-check rule with vk_anykey and
// vk_nokey, the button check with mb_any and mb_none, key simulation, mapping, clearing, the
// device forms, and the do-nothing built-ins answering real 0.
#include <gtest/gtest.h>

#include "services/virtual_key_builtins.h"

#include "builtins/interaction/interaction_families.h"
#include "builtins/registration.h"
#include "platform/input/input_state.h"
#include "platform/input/virtual_keys.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"

#include <cstring>
#include <string>
#include "vm/debug/vm_error.h"
#include <initializer_list>
#include <vector>

namespace {

// Calls the input built-ins with plain numbers and compares their answers with input state that
// the tests mostly write straight into g_InputFrame. SetUp clears that state and builds the
// function table anew, so no key, button or mapping is carried over. Call looks a built-in up by
// name, while CallFn takes the function itself and is used directly for the virtual-key functions.
// Simulated key presses are the exception to direct writing: they are checked after IO_StartFrame
// has begun the next frame.
class InputBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        IO_ResetState();
        Function_FreeTable();
        InitBSLFunctions();
    }
    void TearDown() override { Function_FreeTable(); }

    // Calls a registered built-in with real arguments; answers its result.
    static ScriptValue Call(const char* name, std::initializer_list<double> values = {})
    {
        int32_t index = -1;
        // An EXPECT, because ASSERT macros need a function that returns void. A name that is not
        // found is reported here.
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFn fn = nullptr;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        return CallFn(fn, values);
    }
    static ScriptValue CallFn(BuiltinFn fn, std::initializer_list<double> values)
    {
        std::vector<ScriptValue> args(values.size());
        size_t i = 0;
        for (double v : values)
            SetReal(args[i++], v);
        ScriptValue result;
        // Preset to real 0, so a built-in that writes no result answers 0.
        SetReal(result, 0);
        fn(&result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static double Real(const char* name, std::initializer_list<double> values = {}) { return Call(name, values).real; }
};

TEST_F(InputBuiltins, TheKeyCheckRule)
{
    for (const char* check : {"keyboard_check", "keyboard_check_direct"}) {
        SCOPED_TRACE(check);
        EXPECT_EQ(Real(check, {0}), 1.0) << "vk_nokey with nothing held";
        EXPECT_EQ(Real(check, {1}), 0.0);
        // A single held key turns both special codes round: code 1 (any key) now answers 1 and
        // code 0 (no key) answers 0.
        g_InputFrame.keyDown[0] = 1;   // code 0 itself counts for vk_anykey
        EXPECT_EQ(Real(check, {1}), 1.0);
        EXPECT_EQ(Real(check, {0}), 0.0);
        EXPECT_EQ(Real(check, {2}), 0.0);
        g_InputFrame.keyDown[0] = 0;
        // 255 is the last valid key code.
        g_InputFrame.keyDown[255] = 1;
        EXPECT_EQ(Real(check, {255}), 1.0);
        // Codes outside 0..255 answer 0. Key 255 is still held here, so a code clamped to the
        // range, such as 300 to 255, would wrongly answer 1.
        for (double bad : {300.0, -5.0, 256.0})
            EXPECT_EQ(Real(check, {bad}), 0.0) << bad;
        // The loop's second pass starts by expecting nothing held, so the key must be let go.
        g_InputFrame.keyDown[255] = 0;
    }
    // Pressed and released are kept apart from each other: key 41 is released and does not count
    // as pressed.
    g_InputFrame.keyPressed[40] = 1;
    g_InputFrame.keyReleased[41] = 1;
    EXPECT_EQ(Real("keyboard_check_pressed", {40}), 1.0);
    EXPECT_EQ(Real("keyboard_check_pressed", {41}), 0.0);
    // The any-key code works for releases too, here because of key 41.
    EXPECT_EQ(Real("keyboard_check_released", {1}), 1.0);
    EXPECT_EQ(Real("keyboard_check_released", {-5}), 0.0);
}

TEST_F(InputBuiltins, TheButtonCheckRule)
{
    EXPECT_EQ(Real("mouse_check_button", {0}), 1.0) << "mb_none with nothing held";
    EXPECT_EQ(Real("mouse_check_button", {-1}), 0.0);
    // Buttons are numbered from 1 but stored from 0, so this holds button 2 of device 0.
    g_InputFrame.buttonDown[0][1] = 1;
    EXPECT_EQ(Real("mouse_check_button", {-1}), 1.0);
    EXPECT_EQ(Real("mouse_check_button", {0}), 0.0);
    EXPECT_EQ(Real("mouse_check_button", {2}), 1.0);
    EXPECT_EQ(Real("mouse_check_button", {1}), 0.0);
    // A number that is no button answers 0, even with another button held.
    EXPECT_EQ(Real("mouse_check_button", {7}), 0.0);
    g_InputFrame.buttonReleased[1][0] = 1;   // device 1's left button
    // The form without a device reads device 0 and does not see device 1's release.
    EXPECT_EQ(Real("mouse_check_button_released", {1}), 0.0);
    EXPECT_EQ(Real("device_mouse_check_button_released", {1, 1}), 1.0);
    // A device number out of range answers 0.
    EXPECT_EQ(Real("device_mouse_check_button_released", {12, 1}), 0.0);
    g_InputFrame.wheelDown[0] = 1;
    EXPECT_EQ(Real("mouse_wheel_down"), 1.0);
    EXPECT_EQ(Real("mouse_wheel_up"), 0.0);

    // With button 2 still down from above, all three buttons are now held.
    g_InputFrame.buttonDown[0][0] = g_InputFrame.buttonDown[0][2] = 1;
    Call("mouse_clear", {7});
    EXPECT_EQ(Real("mouse_check_button", {-1}), 1.0) << "mouse_clear(7) changes nothing";
    // Clearing -1 lets go of all the buttons, so the no-button check answers 1 again.
    Call("mouse_clear", {-1});
    EXPECT_EQ(Real("mouse_check_button", {0}), 1.0);
}

TEST_F(InputBuiltins, KeyPressMapAndClear)
{
    // Simulated codes enter the keyboard string as the characters with the same number: 37 gives
    // "%" and 65 gives "A".
    Call("keyboard_key_press", {37});
    Call("keyboard_key_press", {65});
    IO_StartFrame();
    EXPECT_STREQ(IO_GetKeyboardString(), "%A");
    EXPECT_EQ(Real("keyboard_check", {65}), 1.0);
    Call("keyboard_key_release", {65});
    IO_StartFrame();
    EXPECT_EQ(Real("keyboard_check_released", {65}), 1.0);

    // 500 is no key code, so the mapping is not stored: each of the two codes still maps to
    // itself.
    Call("keyboard_set_map", {500, 65});
    EXPECT_EQ(Real("keyboard_get_map", {500}), 500.0);
    EXPECT_EQ(Real("keyboard_get_map", {65}), 65.0);
    Call("keyboard_set_map", {65, 90});
    EXPECT_EQ(Real("keyboard_get_map", {65}), 90.0);
    // Takes no argument and drops the mappings, so 65 maps to itself again.
    Call("keyboard_unset_map");
    EXPECT_EQ(Real("keyboard_get_map", {65}), 65.0);

    g_InputFrame.keyDown[37] = 1;
    // io_handle leaves the held key as it is, in contrast to keyboard_clear and io_clear below.
    Call("io_handle");
    EXPECT_EQ(Real("keyboard_check", {37}), 1.0);
    Call("keyboard_clear", {37});
    EXPECT_EQ(Real("keyboard_check", {37}), 0.0);
    g_InputFrame.keyPressed[38] = 1;
    g_InputFrame.buttonDown[0][0] = 1;
    // One call clears keyboard and mouse together; the three checks after it cover both.
    Call("io_clear");
    EXPECT_EQ(Real("keyboard_check_pressed", {1}), 0.0);
    EXPECT_EQ(Real("keyboard_check_pressed", {0}), 1.0);
    EXPECT_EQ(Real("mouse_check_button", {1}), 0.0);
}

TEST_F(InputBuiltins, DoNothingBuiltinsAnswerRealZero)
{
    // keyboard_wait is among them: it returns at once and does not wait for a key.
    for (const char* name : {"joystick_exists", "keyboard_get_numlock", "gpio_get", "keyboard_wait"}) {
        const ScriptValue r = Call(name, {0});
        EXPECT_EQ(ValueKind(r), VALUE_REAL) << name;
        EXPECT_EQ(r.real, 0.0) << name;
    }
}

TEST_F(InputBuiltins, VirtualKeyBuiltins)
{
    VirtualKey_FreeTable();
    VirtualKey_CreateTable();
    // Handles count from 1 while the table counts from 0, so handle 1 is slot 0. The arguments are
    // four numbers for the area and then the key code.
    const double handle = CallFn(F_VirtualKeyAdd, {1, 2, 3, 4, 65}).real;
    EXPECT_EQ(handle, 1.0);
    CallFn(F_VirtualKeyShow, {handle});
    // Adding marks the slot as in use but leaves it hidden; showing adds the visible flag.
    EXPECT_EQ(VirtualKey_Table()[0].flags, kVirtualKeyInUse | kVirtualKeyVisible);
    CallFn(F_VirtualKeyHide, {handle});
    CallFn(F_VirtualKeyDelete, {handle});
    // Deleting clears the flags entirely, which makes the slot free again.
    EXPECT_EQ(VirtualKey_Table()[0].flags, 0);
    // A deleted handle is the next one handed out.
    EXPECT_EQ(CallFn(F_VirtualKeyAdd, {5, 5, 1, 1, 66}).real, handle);
    // Handles outside 1..128 are reported (not fatal) and touch no slot.
    testing::internal::CaptureStdout();
    // Three functions with the two handles just outside the range, 0 and 129, give the six reports
    // counted below.
    for (BuiltinFn fn : {F_VirtualKeyDelete, F_VirtualKeyShow, F_VirtualKeyHide}) {
        CallFn(fn, {0});
        CallFn(fn, {129});
    }
    const std::string reported = testing::internal::GetCapturedStdout();
    size_t reports = 0;
    for (size_t at = reported.find("Illegal virtual key handle"); at != std::string::npos;
         at = reported.find("Illegal virtual key handle", at + 1))
        ++reports;
    EXPECT_EQ(reports, 6u) << reported;
    // Slot 0 was added again and not shown, so in use is its only flag; the bad handles have not
    // changed it.
    EXPECT_EQ(VirtualKey_Table()[0].flags, kVirtualKeyInUse);
    // Frees the one slot in use, so the loop below can fill the table exactly.
    CallFn(F_VirtualKeyDelete, {handle});
    for (int i = 0; i < kVirtualKeySlots; ++i)
        CallFn(F_VirtualKeyAdd, {0, 0, 1, 1, 65});
    // With no slot left, adding answers -1, which cannot be a handle.
    EXPECT_EQ(CallFn(F_VirtualKeyAdd, {0, 0, 1, 1, 65}).real, -1.0);
    VirtualKey_FreeTable();
}

}  // namespace
