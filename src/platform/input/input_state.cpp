// Keyboard and mouse state: the two layers, their clearing, the frame start and the getters
// and setters the built-ins use.
#include "platform/input/input_state.h"

#include "core/text/utf8.h"
#include "platform/window/event_pump.h"
#include "platform/input/evdev.h"
#include "platform/input/input_record.h"
#include "platform/input/virtual_keys.h"

#include <cstring>

// Splits input into lasting state (down flags, last and current codes, text), which a transfer
// copies over the frame layer, and one-frame edges (pressed, released, wheel), which a transfer
// hands over and then zeroes in g_InputPending. IO_StartFrame drops the old edges, fills
// g_InputFrame from playback or through IO_PollInput, and records last. Because the transfer
// overwrites lasting state, a setter whose value must outlive the frame has to write both layers.
// Mouse devices 1 to 9 exist in the frame layer alone.
InputFrame g_InputFrame;
PendingInput g_InputPending;
// Has to change together with the text of both layers, as IO_SetKeyboardString and
// IO_ClearKeyboardString do.
int32_t g_InputTextLength = 0;

namespace {

bool s_firstTransferDone = false;
// Room for 1024 units of up to three bytes each (a surrogate pair's character takes four) and
// the terminator.
char s_utf8Text[kInputTextUnits * 3 + 1];

bool ValidKey(int32_t key) { return key >= 0 && key < kInputKeys; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kInputDevices; }
bool ValidButton(int32_t button) { return button >= 1 && button <= kInputButtons; }

// Takes the array by reference so that sizeof covers the whole table: buttonDown[0] clears the
// three buttons of one device, buttonDown those of all ten. A pointer argument would only be
// nulled itself.
template <typename T>
void Zero(T& table)
{
    std::memset(&table, 0, sizeof table);
}

void ClearDevice0(InputFrame& f)
{
    f.lastButton[0] = f.currentButton[0] = 0;
    Zero(f.buttonDown[0]);
    Zero(f.buttonReleased[0]);
    Zero(f.buttonPressed[0]);
    f.wheelUp[0] = f.wheelDown[0] = 0;
}

void ClearPendingMouse(PendingInput& p)
{
    p.lastButton = p.currentButton = 0;
    Zero(p.buttonDown);
    Zero(p.buttonReleased);
    Zero(p.buttonPressed);
    p.wheelUp = p.wheelDown = 0;
}

// pressed, released, then down of the plain key become the or of its two sided keys.
void MergeSided(PendingInput& p, int32_t left, int32_t right, int32_t plain)
{
    // The three codes go through the key map first, so remapping a sided key also moves where its
    // state is looked up. Map entries are not range-checked when set, hence the test before they
    // index the tables. The plain key is overwritten, not added to: with left down and right up it
    // reads down, and with both up it reads up whatever it held before.
    const int32_t l = IO_GetKeyMap(left), r = IO_GetKeyMap(right), k = IO_GetKeyMap(plain);
    if (!ValidKey(l) || !ValidKey(r) || !ValidKey(k))
        return;
    p.keyPressed[k] = (p.keyPressed[l] || p.keyPressed[r]) ? 1 : 0;
    p.keyReleased[k] = (p.keyReleased[l] || p.keyReleased[r]) ? 1 : 0;
    p.keyDown[k] = (p.keyDown[l] || p.keyDown[r]) ? 1 : 0;
}

// The first transfer of the process carries the frame layer's state into the pending layer.
void SeedPending()
{
    // Without this, values written only to the frame layer before the first transfer, such as by
    // IO_SetCurrentKey, would be overwritten by the still empty pending layer.
    const InputFrame& f = g_InputFrame;
    PendingInput& p = g_InputPending;
    p.lastChar = f.lastChar;
    std::memcpy(p.text, f.text, sizeof p.text);
    p.lastKey = f.lastKey;
    p.currentKey = f.currentKey;
    std::memcpy(p.keyDown, f.keyDown, sizeof p.keyDown);
    std::memcpy(p.keyReleased, f.keyReleased, sizeof p.keyReleased);
    std::memcpy(p.keyPressed, f.keyPressed, sizeof p.keyPressed);
    p.lastButton = f.lastButton[0];
    p.currentButton = f.currentButton[0];
    std::memcpy(p.buttonDown, f.buttonDown[0], sizeof p.buttonDown);
    std::memcpy(p.buttonReleased, f.buttonReleased[0], sizeof p.buttonReleased);
    std::memcpy(p.buttonPressed, f.buttonPressed[0], sizeof p.buttonPressed);
    p.wheelUp = f.wheelUp[0];
    p.wheelDown = f.wheelDown[0];
}

}  // namespace

void IO_ClearKeyboardString()
{
    // Ending the text at its first unit is enough, since readers stop at the 0; the units behind
    // it keep their old contents. The pending copy must end too, or the next transfer would bring
    // the text back.
    g_InputFrame.text[0] = 0;
    g_InputPending.text[0] = 0;
    g_InputTextLength = 0;
}

void IO_ClearKeys()
{
    // The key map is a setting rather than a state and stays as it is.
    InputFrame& f = g_InputFrame;
    PendingInput& p = g_InputPending;
    f.lastKey = f.currentKey = 0;
    f.lastChar = 0;
    p.lastKey = p.currentKey = p.previousKey = 0;
    p.lastChar = 0;
    Zero(f.keyDown);
    Zero(f.keyReleased);
    Zero(f.keyPressed);
    Zero(p.keyDown);
    Zero(p.keyReleased);
    Zero(p.keyPressed);
}

void IO_Clear()
{
    IO_ClearKeyboardString();
    IO_ClearKeys();
    ClearDevice0(g_InputFrame);
    ClearPendingMouse(g_InputPending);
    g_InputFrame.anyKeyPressed = g_InputFrame.anyKeyReleased = g_InputFrame.anyKeyDown = 0;
}

void IO_ClearMouse(int32_t device)
{
    if (!ValidDevice(device))
        return;
    InputFrame& f = g_InputFrame;
    f.lastButton[device] = f.currentButton[device] = 0;
    Zero(f.buttonDown[device]);
    Zero(f.buttonReleased[device]);
    Zero(f.buttonPressed[device]);
    f.wheelUp[device] = f.wheelDown[device] = 0;
    if (device == 0)
        ClearPendingMouse(g_InputPending);
}

void IO_ResetState()
{
    std::memset(&g_InputFrame, 0, sizeof g_InputFrame);
    std::memset(&g_InputPending, 0, sizeof g_InputPending);
    g_InputTextLength = 0;
    // Must follow the memset, which leaves every map entry at 0 and so would send all keys to code
    // 0.
    IO_ResetKeyMap();
    // Skips SeedPending, which would otherwise replace input placed in the pending layer after
    // this reset with the zeroed frame.
    s_firstTransferDone = true;
}

void IO_Init()
{
    IO_Clear();
    VirtualKey_ClearTouches();
    // IO_Clear leaves the key map alone, and the zero-initialised global would map every key to 0.
    IO_ResetKeyMap();
    IO_OpenInputFile();
    VirtualKey_CreateTable();
}

void IO_Shutdown()
{
    IO_CloseInputFile();
    Evdev_Shutdown();
    VirtualKey_FreeTable();
}

void IO_TransferPendingInput()
{
    InputFrame& f = g_InputFrame;
    PendingInput& p = g_InputPending;
    // Has to come before the copies below, which would destroy the frame values that the seed
    // saves.
    if (!s_firstTransferDone) {
        s_firstTransferDone = true;
        SeedPending();
    }
    // The position does not pass through the pending layer: the frame takes wherever the pointer
    // is at the moment of the transfer.
    f.deviceX[0] = f.pointerX = g_EventPump.pointerX;
    f.deviceY[0] = f.pointerY = g_EventPump.pointerY;

    // Merged in the pending layer before it is copied, so the plain keys reach the frame together
    // with their sided keys.
    MergeSided(p, 160, 161, 16);
    MergeSided(p, 162, 163, 17);
    MergeSided(p, 164, 165, 18);

    f.lastChar = p.lastChar;
    std::memcpy(f.text, p.text, sizeof f.text);
    f.lastKey = p.lastKey;
    f.currentKey = p.currentKey;
    std::memcpy(f.keyDown, p.keyDown, sizeof f.keyDown);
    // Edges are or-ed in because only IO_StartFrame clears them. If a second transfer runs within
    // one frame, a key pressed before the first still reads pressed, although its pending flag is
    // 0 by then.
    for (int32_t k = 0; k < kInputKeys; ++k) {
        f.keyPressed[k] |= p.keyPressed[k];
        f.keyReleased[k] |= p.keyReleased[k];
    }

    f.lastButton[0] = p.lastButton;
    f.currentButton[0] = p.currentButton;
    for (int32_t b = 0; b < kInputButtons; ++b) {
        f.buttonDown[0][b] = p.buttonDown[b];
        f.buttonPressed[0][b] |= p.buttonPressed[b];
        f.buttonReleased[0][b] |= p.buttonReleased[b];
    }
    f.wheelUp[0] = p.wheelUp;
    f.wheelDown[0] = p.wheelDown;

    // Only edges are used up here. The down flags, codes and text stay pending, since they hold
    // until the next change and are copied again on the next transfer.
    Zero(p.keyPressed);
    Zero(p.keyReleased);
    Zero(p.buttonPressed);
    Zero(p.buttonReleased);
    p.wheelUp = p.wheelDown = 0;
}

void IO_PollInput()
{
    // The transfer has to run first: it rewrites the down flags of the keys and of device 0, and
    // would wipe what the later steps add to them.
    IO_TransferPendingInput();
    Evdev_Update();
    // The window system reports no touches: a held left button of device 0 is one touch a
    // frame at the pointer, so virtual keys answer the mouse.
    const InputFrame& f = g_InputFrame;
    // The transfer has just rewritten this flag from the pending layer, so a virtual left button's
    // down flag from the previous frame cannot keep itself held.
    if (f.buttonDown[0][0])
        VirtualKey_AddTouch(f.deviceX[0], f.deviceY[0]);
    IO_UpdateVirtualKeys();
}

void IO_StartFrame()
{
    InputFrame& f = g_InputFrame;
    // The down flags are not cleared, so when playback has no more records the last held keys stay
    // down while the edges go quiet.
    Zero(f.keyPressed);
    Zero(f.keyReleased);
    Zero(f.buttonPressed);
    Zero(f.buttonReleased);
    Zero(f.wheelUp);
    Zero(f.wheelDown);
    if (IO_PlaybackActive())
        IO_ReadPlaybackFrame();
    else
        IO_PollInput();
    // Recording after the frame is filled captures the result of the gamepads and virtual keys as
    // well, which playback then restores without running IO_PollInput.
    if (IO_RecordingActive())
        IO_WriteRecordFrame();
}

// ---- keyboard ----

bool IO_KeyDown(int32_t key) { return ValidKey(key) && g_InputFrame.keyDown[key] != 0; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && g_InputFrame.keyPressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && g_InputFrame.keyReleased[key] != 0; }

void IO_KeyClear(int32_t key)
{
    if (!ValidKey(key))
        return;
    // Clearing the frame layer alone would let a held key read down again after the next transfer.
    g_InputFrame.keyDown[key] = g_InputFrame.keyPressed[key] = g_InputFrame.keyReleased[key] = 0;
    g_InputPending.keyDown[key] = g_InputPending.keyPressed[key] = g_InputPending.keyReleased[key] = 0;
}

int32_t IO_GetLastKey() { return g_InputFrame.lastKey; }
void IO_SetLastKey(int32_t key)
{
    g_InputFrame.lastKey = g_InputPending.lastKey = key;
    // The frame keeps its current key for now; the next transfer copies this 0 unless a new key
    // has been noted by then.
    g_InputPending.currentKey = 0;
}

int32_t IO_GetCurrentKey() { return g_InputFrame.currentKey; }
void IO_SetCurrentKey(int32_t key)
{
    // Reaches the frame layer only, so the next transfer replaces it with the pending current key.
    if (ValidKey(key))
        g_InputFrame.currentKey = key;
}

int32_t IO_GetLastChar() { return g_InputFrame.lastChar; }
void IO_SetLastChar(int32_t byte)
{
    // Only the low byte survives: 0x141 is stored as 0x41.
    const auto code = static_cast<uint16_t>(byte & 0xFF);
    g_InputFrame.lastChar = g_InputPending.lastChar = code;
}

const char* IO_GetKeyboardString()
{
    const uint16_t* text = g_InputFrame.text;
    char* cursor = s_utf8Text;
    // The index stops at 1023, so looking one unit ahead for a surrogate pair stays inside the
    // 1025 units.
    for (int32_t i = 0; i < kInputTextUnits - 1 && text[i] != 0; ++i) {
        const bool pair = UTF16_IsPair(text + i);
        UTF8_PutChar(&cursor, pair ? UTF16_PairCode(text + i) : text[i]);
        // Adds 1 after a pair, so that its second unit is not converted again as a character of
        // its own.
        i += pair;
    }
    *cursor = '\0';
    return s_utf8Text;
}

void IO_SetKeyboardString(const char* text)
{
    int32_t length = 0;
    if (text != nullptr)
        while (*text != '\0') {
            uint16_t units[2];
            const int n = UTF16_Units(UTF8_GetChar(&text), units);
            // A character is stored whole or not at all: with 1023 units filled, a pair would need
            // 1025, so the text ends there instead of keeping half of it.
            if (length + n > kInputTextUnits - 1)
                break;
            for (int i = 0; i < n; ++i)
                g_InputFrame.text[length++] = units[i];
        }
    g_InputFrame.text[length] = 0;
    g_InputTextLength = length;
    // The next transfer copies the pending text over the frame's and would undo the change without
    // this.
    std::memcpy(g_InputPending.text, g_InputFrame.text, sizeof g_InputPending.text);
}

int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? g_InputFrame.keyMap[key] : key; }
// The value is stored unchecked, so code that indexes a table with a map entry has to test its
// range, as MergeSided does.
void IO_SetKeyMap(int32_t key, int32_t value)
{
    if (ValidKey(key))
        g_InputFrame.keyMap[key] = value;
}
void IO_ResetKeyMap()
{
    for (int32_t k = 0; k < kInputKeys; ++k)
        g_InputFrame.keyMap[k] = k;
}

// ---- mouse ----

bool IO_ButtonDown(int32_t button, int32_t device)
{
    return ValidDevice(device) && ValidButton(button) && g_InputFrame.buttonDown[device][button - 1] != 0;
}
bool IO_ButtonPressed(int32_t button, int32_t device)
{
    return ValidDevice(device) && ValidButton(button) && g_InputFrame.buttonPressed[device][button - 1] != 0;
}
bool IO_ButtonReleased(int32_t button, int32_t device)
{
    return ValidDevice(device) && ValidButton(button) && g_InputFrame.buttonReleased[device][button - 1] != 0;
}

void IO_ButtonClear(int32_t button, int32_t device)
{
    if (!ValidDevice(device) || !ValidButton(button))
        return;
    const int32_t b = button - 1;
    InputFrame& f = g_InputFrame;
    f.buttonDown[device][b] = f.buttonReleased[device][b] = f.buttonPressed[device][b] = 0;
    // Only device 0 has a pending copy that could bring the flags back.
    if (device == 0)
        g_InputPending.buttonDown[b] = g_InputPending.buttonReleased[b] = g_InputPending.buttonPressed[b] = 0;
}

bool IO_CheckButton(int32_t button, int32_t device, bool (*test)(int32_t button, int32_t device))
{
    if (ValidButton(button))
        return test(button, device);
    if (button != -1 && button != 0)
        return false;
    // With a device out of range the button tests all fail, so -1 gives false and 0 gives true.
    bool any = false;
    for (int32_t b = 1; b <= kInputButtons; ++b)
        any = any || test(b, device);
    return button == -1 ? any : !any;
}

int32_t IO_GetLastButton(int32_t device) { return ValidDevice(device) ? g_InputFrame.lastButton[device] : 0; }
int32_t IO_CurrentButton(int32_t device) { return ValidDevice(device) ? g_InputFrame.currentButton[device] : 0; }
// For device 0 the value lasts until the next transfer, which copies the pending last button over
// it.
void IO_SetLastButton(int32_t button, int32_t device)
{
    if (ValidDevice(device))
        g_InputFrame.lastButton[device] = button;
}
void IO_SetCurrentButton(int32_t button, int32_t device)
{
    if (ValidDevice(device))
        g_InputFrame.currentButton[device] = button;
}

bool IO_WheelUp(int32_t device) { return ValidDevice(device) && g_InputFrame.wheelUp[device] != 0; }
bool IO_WheelDown(int32_t device) { return ValidDevice(device) && g_InputFrame.wheelDown[device] != 0; }

int32_t IO_DeviceX(int32_t device) { return ValidDevice(device) ? g_InputFrame.deviceX[device] : 0; }
int32_t IO_DeviceY(int32_t device) { return ValidDevice(device) ? g_InputFrame.deviceY[device] : 0; }
