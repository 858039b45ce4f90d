// Keyboard and mouse state of one frame. The window-system handlers and a few built-ins write
// the pending layer at any time between frames; IO_StartFrame moves it into the frame layer,
// which the game's built-ins and the event dispatch read for the rest of the frame (or which a
// playback file fills instead). Plain fixed-size tables: nothing is allocated per frame.
#pragma once

#include <cstdint>

constexpr int32_t kInputKeys = 256;
constexpr int32_t kInputDevices = 10;
constexpr int32_t kInputButtons = 3;       // 1 left, 2 right, 3 middle
// The typed text is UTF-16: a character above U+FFFF takes two units (a surrogate pair).
constexpr int32_t kInputTextUnits = 1025;  // 1024 units and a terminating 0
constexpr int32_t kInputTextRestart = 1023;

// The frame layer, in the order a recording stores it (the text length lives apart).
struct InputFrame {
    uint16_t lastChar;
    uint16_t text[kInputTextUnits];
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keyDown[kInputKeys];
    uint8_t keyReleased[kInputKeys];
    uint8_t keyPressed[kInputKeys];
    int32_t lastButton[kInputDevices];
    int32_t currentButton[kInputDevices];
    uint8_t buttonDown[kInputDevices][kInputButtons];
    uint8_t buttonReleased[kInputDevices][kInputButtons];
    uint8_t buttonPressed[kInputDevices][kInputButtons];
    uint8_t wheelUp[kInputDevices];
    uint8_t wheelDown[kInputDevices];
    int32_t pointerX, pointerY;                 // device 0 in window pixels (recorded)
    int32_t deviceX[kInputDevices];             // raw positions in window pixels
    int32_t deviceY[kInputDevices];
    int32_t keyMap[kInputKeys];                 // entry k: the code key k reports as
    // Seeds of the keyboard dispatch's no-key and any-key events; only cleared here.
    uint8_t anyKeyPressed, anyKeyReleased, anyKeyDown;
};

// The pending layer: what arrived since the last frame start (device 0 only for the mouse).
struct PendingInput {
    uint16_t lastChar;
    uint16_t text[kInputTextUnits];
    int32_t previousKey;    // the key that was current before the latest key went down
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keyDown[kInputKeys];
    uint8_t keyReleased[kInputKeys];
    uint8_t keyPressed[kInputKeys];
    int32_t lastButton;
    int32_t currentButton;
    uint8_t buttonDown[kInputButtons];
    uint8_t buttonReleased[kInputButtons];
    uint8_t buttonPressed[kInputButtons];
    uint8_t wheelUp, wheelDown;
};

extern InputFrame g_InputFrame;
extern PendingInput g_InputPending;
extern int32_t g_InputTextLength;   // units of the typed text, shared by both layers

// ---- start, shut-down, clearing ----
// Clears the state and the virtual-key touch points, sets the identity key map, opens the
// recording or playback file named on the command line and makes the virtual-key table.
void IO_Init();
// Closes the recording or playback file and frees the virtual-key table.
void IO_Shutdown();
// Text, keys and device 0's buttons and wheel of both layers; devices 1..9 keep theirs.
void IO_Clear();
void IO_ClearKeyboardString();
void IO_ClearKeys();
// One device's buttons and wheel (device 0: also the pending ones); others are ignored.
void IO_ClearMouse(int32_t device);
// Both layers zeroed on every device, the identity key map, and the first transfer counted as
// made: the state each test and fuzzing case starts from.
void IO_ResetState();

// ---- per frame ----
// Clears this frame's pressed, released and wheel flags, then fills the frame from the
// playback file or from the pending layer, the gamepads and the virtual keys, then records.
void IO_StartFrame();
void IO_TransferPendingInput();
// The second half of IO_StartFrame without clearing and recording.
void IO_PollInput();

// ---- keyboard (frame layer; codes outside 0..255 read false) ----
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
void IO_KeyClear(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t byte);
// The typed text as UTF-8 in a buffer the next call overwrites.
const char* IO_GetKeyboardString();
// At most 1024 characters of the UTF-8 text (null: empty), into both layers.
void IO_SetKeyboardString(const char* text);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();

// ---- mouse (frame layer; device 0..9, button 1..3; anything else false or ignored) ----
bool IO_ButtonDown(int32_t button, int32_t device);
bool IO_ButtonPressed(int32_t button, int32_t device);
bool IO_ButtonReleased(int32_t button, int32_t device);
void IO_ButtonClear(int32_t button, int32_t device);
int32_t IO_GetLastButton(int32_t device);
int32_t IO_CurrentButton(int32_t device);
void IO_SetLastButton(int32_t button, int32_t device);
void IO_SetCurrentButton(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// Raw device position in window pixels; 0 outside 0..9.
int32_t IO_DeviceX(int32_t device);
int32_t IO_DeviceY(int32_t device);
// The same under the names the gesture recogniser and the device built-ins use.
inline int32_t Device_GetMouseRawX(int32_t device) { return IO_DeviceX(device); }
inline int32_t Device_GetMouseRawY(int32_t device) { return IO_DeviceY(device); }
// The button rule of the mouse built-ins over one of the tests above: 1..3 that button, -1
// (any) when one of them passes, 0 (none) when none does; other codes false.
bool IO_CheckButton(int32_t button, int32_t device, bool (*test)(int32_t button, int32_t device));
