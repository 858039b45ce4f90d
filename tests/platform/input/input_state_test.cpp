// Keyboard and mouse state through the handlers the event pump calls: frame transfer of
// pressed, held and released flags, sided modifiers, the current and last key, typing, the
// key map, buttons and wheel, clearing, and the key-symbol table.
#include <gtest/gtest.h>

#include "platform/window/event_pump.h"
#include "platform/input/input_keys.h"
#include "platform/input/input_state.h"

#include <cstring>
#include <string>

namespace {

class InputState : public testing::Test {
protected:
    void SetUp() override
    {
        IO_ResetState();
    }
    void Frame() { IO_StartFrame(); }
    // Down, pressed, released of a key in this frame.
    static std::string Key(int32_t k)
    {
        return std::string(IO_KeyDown(k) ? "D" : "-") + (IO_KeyPressed(k) ? "P" : "-") + (IO_KeyReleased(k) ? "R" : "-");
    }
    static void Type(const char* text)
    {
        for (; *text; ++text)
            X11_OnChar(0, static_cast<unsigned char>(*text));
    }
};

TEST_F(InputState, KeysArePressedOnceHeldAndReleasedAcrossFrames)
{
    // Down and up between two frames: released only.
    IO_PendingKeyDown(65);
    IO_PendingKeyUp(65);
    Frame();
    EXPECT_EQ(Key(65), "--R");
    Frame();
    EXPECT_EQ(Key(65), "---");

    IO_PendingKeyDown(66);
    Frame();
    EXPECT_EQ(Key(66), "DP-");
    IO_PendingKeyDown(66);   // auto-repeat of a held key presses nothing again
    Frame();
    EXPECT_EQ(Key(66), "D--");
    IO_PendingKeyUp(66);
    Frame();
    EXPECT_EQ(Key(66), "--R");
}

TEST_F(InputState, SidedModifiersMergeIntoThePlainKey)
{
    X11_OnKeyDown(0xFFE1, 0);   // Shift_L
    Frame();
    EXPECT_EQ(Key(160), "DP-");
    EXPECT_EQ(Key(16), "DP-");
    Frame();
    EXPECT_EQ(Key(16), "D--");
    X11_OnKeyUp(0xFFE1, 0);
    Frame();
    EXPECT_EQ(Key(160), "--R");
    EXPECT_EQ(Key(16), "--R");
}

TEST_F(InputState, TheCurrentKeyFallsBackToTheOlderHeldKey)
{
    IO_PendingKeyDown(65);
    IO_PendingKeyDown(66);
    IO_PendingKeyUp(66);
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 65);
    EXPECT_EQ(IO_GetLastKey(), 66);
    IO_PendingKeyUp(65);
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 0);

    // Setting the last key drops the current one from the next frame on, even while held.
    IO_PendingKeyDown(70);
    Frame();
    IO_SetLastKey(65);
    EXPECT_EQ(IO_GetLastKey(), 65);
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_TRUE(IO_KeyDown(70));
}

TEST_F(InputState, TypingBackspaceAndTheRestartAfter1023)
{
    Type("abc\b");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "ab");
    EXPECT_EQ(IO_GetLastChar(), 8);
    Type("\b\b\b\t");   // backspace on an empty text; tab only becomes the last character
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastChar(), 9);

    std::string long_(1022, 'x');
    long_ += 'y';
    Type(long_.c_str());
    Type("z");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "yz");
    EXPECT_EQ(g_InputTextLength, 2);
}

TEST_F(InputState, SettingTheKeyboardStringKeeps1024UnitsAndFourByteCharactersWhole)
{
    IO_SetKeyboardString(std::string(2000, 'q').c_str());
    EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);
    // A character above U+FFFF is kept whole, as a surrogate pair, and read back as it came.
    IO_SetKeyboardString("a\xF0\x9F\x98\x80" "b\xC3\xA9");
    EXPECT_STREQ(IO_GetKeyboardString(), "a\xF0\x9F\x98\x80" "b\xC3\xA9");
    Type("c");   // the pending layer continues from the text that was set
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "a\xF0\x9F\x98\x80" "b\xC3\xA9" "c");
    // Backspace takes the whole character, never half of it.
    Type("\b\b\b");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "a\xF0\x9F\x98\x80");
    Type("\b");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    // A pair that no longer fits is left out; the restart keeps a last character that is one.
    IO_SetKeyboardString((std::string(1023, 'q') + "\xF0\x9F\x98\x80").c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1023, 'q'));
    IO_SetKeyboardString((std::string(1021, 'q') + "\xF0\x9F\x98\x80").c_str());
    Type("z");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "\xF0\x9F\x98\x80" "z");
    // A sequence the end cuts short is U+FFFD, as before.
    IO_SetKeyboardString("ab\xE2\x82");
    EXPECT_STREQ(IO_GetKeyboardString(), "ab\xEF\xBF\xBD");
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    IO_SetLastChar(-61);
    EXPECT_EQ(IO_GetLastChar(), 195);
}

TEST_F(InputState, RangesAndTheKeyMap)
{
    for (int32_t k : {-1, 256, 300})
        EXPECT_FALSE(IO_KeyDown(k) || IO_KeyPressed(k) || IO_KeyReleased(k)) << k;
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    EXPECT_EQ(IO_GetKeyMap(-4), -4);
    IO_SetKeyMap(500, 65);   // ignored
    IO_SetKeyMap(65, 66);
    X11_OnKeyDown('a', 'a');
    Frame();
    EXPECT_TRUE(IO_KeyDown(66));
    EXPECT_FALSE(IO_KeyDown(65));
    IO_SetKeyMap(67, 999);   // a key mapped out of range reaches nothing
    IO_PendingKeyDown(67);
    Frame();
    EXPECT_FALSE(IO_KeyDown(67));
    IO_ResetKeyMap();
    for (int32_t k = 0; k < 256; ++k)
        ASSERT_EQ(IO_GetKeyMap(k), k);
}

TEST_F(InputState, ButtonsAndTheWheel)
{
    X11_OnButtonDown(1, 5, 5);
    X11_OnButtonDown(1, 5, 5);
    X11_OnButtonDown(4, 5, 5);
    Frame();
    EXPECT_TRUE(IO_ButtonPressed(1, 0) && IO_ButtonDown(1, 0));
    EXPECT_EQ(IO_CurrentButton(0), 1);
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    X11_OnButtonDown(1, 5, 5);   // a second press of a held button presses nothing
    Frame();
    EXPECT_FALSE(IO_ButtonPressed(1, 0));
    EXPECT_TRUE(IO_ButtonDown(1, 0));
    EXPECT_FALSE(IO_WheelUp(0)) << "a wheel step shows for one frame";
    X11_OnButtonUp(1, 5, 5);
    X11_OnButtonUp(5, 5, 5);
    Frame();
    EXPECT_TRUE(IO_ButtonReleased(1, 0));
    EXPECT_EQ(IO_CurrentButton(0), 0);
    EXPECT_EQ(IO_GetLastButton(0), 1);
    for (auto [button, device] : {std::pair{0, 0}, {4, 0}, {1, -1}, {1, 10}})
        EXPECT_FALSE(IO_ButtonDown(button, device) || IO_ButtonReleased(button, device));
}

TEST_F(InputState, ClearKeepsTheOtherDevices)
{
    g_InputFrame.buttonDown[3][1] = 1;
    g_InputFrame.currentButton[3] = 2;
    X11_OnButtonDown(2, 0, 0);
    IO_PendingKeyDown(65);
    Type("hi");
    Frame();
    IO_Clear();
    EXPECT_FALSE(IO_ButtonDown(2, 0));
    EXPECT_FALSE(IO_KeyDown(65));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    Frame();   // nothing pending comes back
    EXPECT_FALSE(IO_ButtonDown(2, 0));
    EXPECT_FALSE(IO_KeyDown(65));
    EXPECT_TRUE(IO_ButtonDown(2, 3));
    EXPECT_EQ(IO_CurrentButton(3), 2);
}

TEST_F(InputState, TheFrameTakesThePointer)
{
    g_EventPump.pointerX = 17;
    g_EventPump.pointerY = 23;
    Frame();
    EXPECT_EQ(IO_DeviceX(0), 17);
    EXPECT_EQ(IO_DeviceY(0), 23);
    EXPECT_EQ(g_InputFrame.pointerX, 17);
    EXPECT_EQ(IO_DeviceX(11), 0);
}

TEST(KeysymToKeyCode, TableAndDefaultRule)
{
    struct Case {
        uint32_t keysym;
        int32_t character;
        int32_t code;
    };
    const Case cases[] = {
        {0xFF67, 0, 93},   {0x20, ' ', 32},   {0x23, '#', 222},  {0x27, '\'', 192}, {0x60, '`', 223},
        {0xFF08, 8, 8},    {0xFF0D, 13, 13},  {0xFF51, 0, 37},   {0xFF55, 0, 33},   {0xFFFF, 127, 46},
        {0xFFB0, '0', 96}, {0xFFB9, '9', 105}, {0xFF9C, 0, 97},  {0xFF9A, 0, 105},  {0xFF9F, 0, 110},
        {0xFFAD, '-', 109}, {0xFFBE, 0, 112}, {0xFFC7, 0, 121},  {0xFFC8, 0, 128},  {0xFFC9, 0, 129},
        {0xFFE1, 0, 160},  {0xFFE4, 0, 163},  {0xFFE5, 0, 20},   {0xFFE9, 0, 164},  {0xFFEA, 0, 165},
        {0xFE03, 0, 165},  {0xFFEB, 0, 91},   {'a', 'a', 65},    {'Z', 'Z', 90},    {'5', '5', 53},
        {0x21, '!', 33},   {0x1234, 0, 0},    {0xE9, 0xE9, -1},  {0x80, 0x80, -1},  {0xFF, 0xFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeysymToKeyCode(c.keysym, c.character), c.code) << std::hex << c.keysym;
}

}  // namespace
