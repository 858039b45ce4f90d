// The pad table and the pad's value checks.
#include "platform/input/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/system/console.h"

// Holds the pad table and answers button and axis queries from the values stored in each pad. A
// back end sizes the table, puts its pads in it and feeds them through Resize, Update and
// SetConnected. Update keeps the last two sets of values, and comparing them is how presses and
// releases are found. The table holds plain pointers: an entry may be null, and whoever shrinks
// the table must delete the pads first.
std::vector<CGamepad*> g_Gamepads;
GamepadHooks g_GamepadHooks{};

namespace {
// A process that registered the gamepad built-ins but never shut input down (a tool, a test
// fixture) still holds its pads when it ends: free them before the slot table itself goes.
struct PadsFreedAtExit {
    // Must stay below g_Gamepads: static objects of one file are destroyed in reverse order of
    // definition, so the table still exists here.
    ~PadsFreedAtExit()
    {
        for (CGamepad*& pad : g_Gamepads) {
            delete pad;
            pad = nullptr;
        }
    }
} s_padsFreedAtExit;
}  // namespace

void CGamepad::Init(int32_t buttons, int32_t axes)
{
    connected = false;
    buttonCount = std::max(buttons, 0);
    axisCount = std::max(axes, 0);
    buttonThreshold = 0.5f;
    axisDeadZone = 0.0f;
    vibrationLeft = vibrationRight = 0.0f;
    description.clear();
    previousButtons.assign(buttonCount, 0.0f);
    currentButtons.assign(buttonCount, 0.0f);
    currentAxes.assign(axisCount, 0.0f);
    previousAxes.assign(axisCount, 0.0f);
    DebugConsole->Output("GAMEPAD: %d axis values (last) at %p\n", axisCount,
                          static_cast<void*>(previousAxes.data()));
}

// An unchanged count keeps its values, which matters because BuildPadState calls this every frame.
// A changed count zeroes both sets, so a button held across the change reads as newly pressed
// after the next Update.
void CGamepad::Resize(int32_t buttons, int32_t axes)
{
    buttons = std::max(buttons, 0);
    axes = std::max(axes, 0);
    if (buttons != buttonCount) {
        previousButtons.assign(buttons, 0.0f);
        currentButtons.assign(buttons, 0.0f);
        buttonCount = buttons;
    }
    if (axes != axisCount) {
        currentAxes.assign(axes, 0.0f);
        previousAxes.assign(axes, 0.0f);
        axisCount = axes;
    }
}

void CGamepad::SetDescription(const char* text)
{
    if (text == nullptr) return;
    // Looks at no more than 512 bytes, so longer text is cut there.
    const size_t n = strnlen(text, 512);
    if (description.compare(0, std::string::npos, text, n) != 0)
        description.assign(text, n);
}

void CGamepad::ZeroValues()
{
    std::fill(previousButtons.begin(), previousButtons.end(), 0.0f);
    std::fill(currentButtons.begin(), currentButtons.end(), 0.0f);
    std::fill(currentAxes.begin(), currentAxes.end(), 0.0f);
    std::fill(previousAxes.begin(), previousAxes.end(), 0.0f);
}

// Calls the hook only on a change, with index -1 for a pad outside the table. The hook runs before
// the values are zeroed, so on a disconnect it can still read the last ones.
void CGamepad::SetConnected(bool flag)
{
    const bool changed = flag != connected;
    connected = flag;
    if (changed) {
        auto it = std::find(g_Gamepads.begin(), g_Gamepads.end(), this);
        const int32_t index = it == g_Gamepads.end() ? -1 : static_cast<int32_t>(it - g_Gamepads.begin());
        if (g_GamepadHooks.connectionChanged)
            g_GamepadHooks.connectionChanged(index, flag);
    }
    // Clears both sets, so no button stays down on a lost pad and ButtonReleased does not fire for
    // it either.
    if (!connected)
        ZeroValues();
}

// Swapping makes the current values the previous ones without copying; the old buffer is then
// overwritten. The arrays must hold at least buttonCount and axisCount values.
void CGamepad::Update(const float* buttons, const float* axes)
{
    previousButtons.swap(currentButtons);
    previousAxes.swap(currentAxes);
    std::copy(buttons, buttons + buttonCount, currentButtons.begin());
    std::copy(axes, axes + axisCount, currentAxes.begin());
}

float CGamepad::HalfAxis(int32_t code, bool previous) const
{
    const int32_t slot = code & ~(kGamepadAxisAsButton | kGamepadNegativeHalf | kGamepadHalfAxisMask);
    if (slot < 0 || slot >= axisCount) return 0.0f;
    const float v = previous ? previousAxes[slot] : currentAxes[slot];
    if (code & kGamepadNegativeHalf)
        return v < -axisDeadZone ? std::fabs(v) : 0.0f;
    return v > axisDeadZone ? v : 0.0f;
}

bool CGamepad::ButtonDown(int32_t code) const
{
    if (code < 0) return false;
    if (code & kGamepadAxisAsButton) return HalfAxis(code, false) >= buttonThreshold;
    return code < buttonCount && currentButtons[code] >= buttonThreshold;
}

// True when the value crossed the threshold between the last two updates; it stays true until the
// next Update.
bool CGamepad::ButtonPressed(int32_t code) const
{
    if (code < 0) return false;
    if (code & kGamepadAxisAsButton)
        return HalfAxis(code, false) >= buttonThreshold && HalfAxis(code, true) < buttonThreshold;
    return code < buttonCount && currentButtons[code] >= buttonThreshold &&
           previousButtons[code] < buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t code) const
{
    if (code < 0) return false;
    if (code & kGamepadAxisAsButton)
        return HalfAxis(code, false) < buttonThreshold && HalfAxis(code, true) >= buttonThreshold;
    return code < buttonCount && currentButtons[code] < buttonThreshold &&
           previousButtons[code] >= buttonThreshold;
}

float CGamepad::ButtonValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    if (code & kGamepadAxisAsButton) return HalfAxis(code, false);
    return code < buttonCount ? currentButtons[code] : 0.0f;
}

float CGamepad::AxisValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    if (code & kGamepadAxisAsButton) {
        // Here the flag selects a button to be read as an axis, without dead zone or inversion.
        const int32_t slot = code & ~kGamepadAxisAsButton;
        return slot < buttonCount ? currentButtons[slot] : 0.0f;
    }
    const int32_t slot = code & ~kGamepadInvertAxis;
    if (slot >= axisCount) return 0.0f;
    float v = currentAxes[slot];
    const float d = axisDeadZone;
    // Rescales so that the value starts at 0 at the edge of the dead zone and still reaches 1:
    // with d = 0.2, -0.6 becomes -(0.4 / 0.8) = -0.5. A dead zone of 1 or more would divide by
    // zero or less, so values that reach it become 1 or -1.
    if (d > 0.0f) {
        const float a = std::fabs(v);
        if (a < d)
            v = 0.0f;
        else
            v = std::copysign(d >= 1.0f ? 1.0f : (a - d) / (1.0f - d), v);
    }
    return (code & kGamepadInvertAxis) ? -v : v;
}

void CGamepad::SetVibration(float left, float right)
{
    vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

// The counts stay as they were, so the pad must not be queried or updated after this unless Init
// runs again.
void CGamepad::FreeBuffers()
{
    previousButtons = {};
    currentButtons = {};
    currentAxes = {};
    previousAxes = {};
}

// Growing adds null entries and keeps the existing pads; a negative count is taken as 0.
void Gamepad_SetCount(int32_t count)
{
    DebugConsole->Output("Attempting to set gamepadcount to %d\n", count);
    g_Gamepads.resize(std::max(count, 0), nullptr);
}

int32_t Gamepad_Count() { return static_cast<int32_t>(g_Gamepads.size()); }

CGamepad* Gamepad_Get(int32_t index)
{
    if (index < 0 || index >= Gamepad_Count()) return nullptr;
    return g_Gamepads[index];
}

// Repeats the connected report for pads already present, such as those found before the hook was
// set.
void Gamepad_AnnounceConnected()
{
    for (size_t i = 0; i < g_Gamepads.size(); ++i)
        if (g_Gamepads[i] && g_Gamepads[i]->connected && g_GamepadHooks.connectionChanged)
            g_GamepadHooks.connectionChanged(static_cast<int32_t>(i), true);
}
