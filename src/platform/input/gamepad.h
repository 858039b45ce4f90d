// Gamepads: the pad table, one CGamepad per slot with its current and previous button and
// axis values, the check operations the gamepad built-ins use, and the connection hook through
// which a higher layer turns a connection change into a system event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGamepad {
public:
    void Init(int32_t buttons, int32_t axes);
    void Resize(int32_t buttons, int32_t axes);
    void SetDescription(const char* text);
    void SetConnected(bool flag);
    // previous <- current, then current <- the new values (button and axis counts entries).
    void Update(const float* buttons, const float* axes);

    int32_t ButtonCount() const { return connected ? buttonCount : 0; }
    int32_t AxisCount() const { return connected ? axisCount : 0; }
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;
    void SetVibration(float left, float right);
    void FreeBuffers();

    bool connected = false;
    int32_t buttonCount = 0;
    int32_t axisCount = 0;
    std::vector<float> previousButtons, currentButtons;
    std::vector<float> currentAxes, previousAxes;
    float buttonThreshold = 0.5f;
    float axisDeadZone = 0.0f;
    float vibrationLeft = 0.0f, vibrationRight = 0.0f;
    std::string description;

private:
    float HalfAxis(int32_t code, bool previous) const;
    void ZeroValues();
};

// Control codes of the half-axis and inverted-axis readings.
constexpr int32_t kGamepadAxisAsButton = 0x1000;
constexpr int32_t kGamepadNegativeHalf = 0x2000;
constexpr int32_t kGamepadHalfAxisMask = 0x4000;
constexpr int32_t kGamepadInvertAxis = 0x8000;

extern std::vector<CGamepad*> g_Gamepads;

void Gamepad_SetCount(int32_t count);
int32_t Gamepad_Count();
// The pad of a slot, or null outside the table or for an empty slot.
CGamepad* Gamepad_Get(int32_t index);
// Posts "gamepad discovered" for every connected pad, in slot order.
void Gamepad_AnnounceConnected();

// Filled by a higher layer at start-up: a pad's connection changed (index -1 when the pad is not
// in the table).
struct GamepadHooks {
    void (*connectionChanged)(int32_t index, bool connected);
};
extern GamepadHooks g_GamepadHooks;
