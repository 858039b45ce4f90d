// The keyboard and mouse phases of the frame step: they turn the frame's input state into
// keyboard (5), key-press (9), key-release (10) and mouse (6) events for the objects that
// have them, with the mouse-over states behind the enter and leave events.
#pragma once

#include <cstdint>

constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseGlobalPress = 12;
constexpr int32_t kMouseGlobalRelease = 13;
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

// The gesture recogniser's frame step, run first by the mouse phase; null until gestures
// exist.
extern void (*g_GestureProcess)();

void HandleKeyboard();
void HandleMouse();
// The mouse phase at a given room position of the pointer.
void HandleMouseAt(float roomX, float roomY);

// One event (type, subtype) to every eligible instance of the objects listed for it.
void Dispatch_ObjectEvent(int32_t type, int32_t subtype);
// A mouse event to the eligible instances under the point.
void Dispatch_MouseEventAtPointer(int32_t subtype, float roomX, float roomY);
// Updates the mouse-over states at the point and sends the enter and leave events.
void Dispatch_MouseEnterLeave(float roomX, float roomY);
