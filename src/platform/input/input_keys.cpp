// X11 key and button translation into the pending input.
#include "platform/input/input_keys.h"

#include "platform/input/input_state.h"

#include <cstring>

#include "core/text/utf8.h"

namespace {

struct KeysymRow {
    uint32_t keysym;
    int32_t code;
};

// Searched from the top, each key symbol appearing once, while codes may repeat: 0xFFAE and 0xFF9F
// both give 110. The symbols 0xFF95 to 0xFF9E are the keypad without Num Lock; they get the same
// 96 to 105 as the keypad digits, so a physical key keeps its code.
const KeysymRow kKeysyms[] = {
    {0x12, 93},     {0xFF67, 93},   {0x20, 32},     {0x23, 222},    {0x27, 192},    {0x2C, 188},
    {0x2D, 189},    {0x2E, 190},    {0x2F, 191},    {0x3B, 186},    {0x3D, 187},    {0x5B, 219},
    {0x5C, 220},    {0x5D, 221},    {0x60, 223},    {0xFF08, 8},    {0xFF09, 9},    {0xFF0D, 13},
    {0xFF13, 19},   {0xFF1B, 27},   {0xFF50, 36},   {0xFF51, 37},   {0xFF52, 38},   {0xFF53, 39},
    {0xFF54, 40},   {0xFF55, 33},   {0xFF56, 34},   {0xFF57, 35},   {0xFF63, 45},   {0xFFFF, 46},
    {0xFF9E, 96},   {0xFF9C, 97},   {0xFF99, 98},   {0xFF9B, 99},   {0xFF96, 100},  {0xFF9D, 101},
    {0xFF98, 102},  {0xFF95, 103},  {0xFF97, 104},  {0xFF9A, 105},  {0xFFAA, 106},  {0xFFAB, 107},
    {0xFFAD, 109},  {0xFFAF, 111},  {0xFFAE, 110},  {0xFF9F, 110},  {0xFFC8, 128},  {0xFFC9, 129},
    {0xFFE1, 160},  {0xFFE2, 161},  {0xFFE3, 162},  {0xFFE4, 163},  {0xFFE5, 20},   {0xFFE9, 164},
    {0xFFEA, 165},  {0xFE03, 165},  {0xFFEB, 91},   {0xFFEC, 92},
};

bool ValidKey(int32_t key) { return key >= 0 && key < kInputKeys; }

}  // namespace

// Tries the two contiguous ranges, then the table, then the typed character. 0xFFB5 gives 96 + 5 =
// 101, and 0xFFC0 gives 112 + 2 = 114.
int32_t KeysymToKeyCode(uint32_t keysym, int32_t character)
{
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9)
        return 96 + int32_t(keysym - 0xFFB0);      // KP_0..KP_9
    if (keysym >= 0xFFBE && keysym <= 0xFFC7)
        return 112 + int32_t(keysym - 0xFFBE);     // F1..F10
    for (const KeysymRow& row : kKeysyms)
        if (row.keysym == keysym)
            return row.code;
    const int32_t c = character & 0xFF;
    if (c >= 128)
        return -1;
    // Letters are folded to upper case so that Shift does not change the code: 'q' (113) gives 81.
    // A key without text gives 0, which the callers accept as a code.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

void IO_PendingKeyDown(int32_t code)
{
    const int32_t key = IO_GetKeyMap(code);
    if (!ValidKey(key))
        return;
    PendingInput& p = g_InputPending;
    // Remembers the key held before this one, so that a release can fall back to it.
    p.previousKey = p.currentKey;
    p.lastKey = p.currentKey = key;
    // Pressed is raised only on the change from up to down; repeated down events for a held key do
    // not raise it again.
    if (p.keyDown[key] != 1)
        p.keyPressed[key] = 1;
    p.keyDown[key] = 1;
}

void IO_PendingKeyUp(int32_t code)
{
    const int32_t key = IO_GetKeyMap(code);
    if (!ValidKey(key))
        return;
    PendingInput& p = g_InputPending;
    if (key == p.currentKey) {
        // With 65 held and then 66, releasing 66 makes 65 current again. The test against key
        // itself matters after a repeated down event, which makes previousKey equal to currentKey;
        // the key being released would otherwise stay current.
        const bool olderHeld = ValidKey(p.previousKey) && p.keyDown[p.previousKey] != 0 && p.previousKey != key;
        p.currentKey = olderHeld ? p.previousKey : 0;
    }
    p.keyDown[key] = 0;
    p.keyPressed[key] = 0;
    p.keyReleased[key] = 1;
}

void IO_TypeChar(int32_t character)
{
    const auto c = static_cast<uint16_t>(character);
    PendingInput& p = g_InputPending;
    if (c != 0)
        p.lastChar = c;
    int32_t& length = g_InputTextLength;
    // A length outside the buffer restarts the text, as the code below indexes with it.
    if (length < 0 || length >= kInputTextUnits)
        length = 0;
    // The text's last character: one unit, or two for a surrogate pair.
    const int32_t last = length >= 2 && UTF16_IsPair(p.text + length - 2) ? 2 : 1;
    // At the restart length only the last character is kept and moved to the front, so a backspace
    // that follows still has something to remove.
    if (length >= kInputTextRestart) {
        std::memmove(p.text, p.text + length - last, size_t(last) * sizeof p.text[0]);
        length = last;
    }
    // Backspace removes the whole last character, two units for a surrogate pair, and does nothing
    // on an empty text.
    if (c == 8) {
        if (length > 0)
            length -= last;
    } else if (c >= 32) {
        p.text[length++] = c;
    }
    p.text[length] = 0;
}

void X11_OnKeyDown(unsigned long keysym, int character)
{
    const int32_t code = KeysymToKeyCode(uint32_t(keysym), character);
    if (code >= 0)
        IO_PendingKeyDown(code);
}

void X11_OnChar(unsigned long, int character) { IO_TypeChar(character & 0xFF); }

void X11_OnKeyUp(unsigned long keysym, int character)
{
    const int32_t code = KeysymToKeyCode(uint32_t(keysym), character);
    if (code >= 0)
        IO_PendingKeyUp(code);
}

void X11_OnButtonDown(int button, int, int)
{
    PendingInput& p = g_InputPending;
    // X11 reports wheel steps as button presses. They only set their flag and return, leaving the
    // current and last button alone.
    if (button == 5) {
        p.wheelDown = 1;
        return;
    }
    if (button == 4) {
        p.wheelUp = 1;
        return;
    }
    if (button < 1 || button > kInputButtons)
        return;
    p.lastButton = p.currentButton = button;
    // Button codes start at 1 and the arrays at 0, so code 3 uses index 2. As with keys, only the
    // change from up to down counts as a press.
    if (p.buttonDown[button - 1] == 0)
        p.buttonPressed[button - 1] = 1;
    p.buttonDown[button - 1] = 1;
}

void X11_OnButtonUp(int button, int, int)
{
    if (button < 1 || button > kInputButtons)
        return;
    PendingInput& p = g_InputPending;
    p.currentButton = 0;
    p.buttonDown[button - 1] = 0;
    p.buttonPressed[button - 1] = 0;
    p.buttonReleased[button - 1] = 1;
}
