// Translation of window-system keys and buttons into the pending input: X11 key symbols to
// the engine's key codes, the key map, the held, pressed and released flags, the current and
// last key, the typed text, and device 0's buttons and wheel. keyboard_key_press and
// keyboard_key_release use the same key and character handlers with a key code.
#pragma once

#include <cstdint>

// The engine's key code of an X11 key symbol; character is the first byte of the key's text
// (0..255, 0 when none). -1: no key (a character byte of 128..255 outside the table).
int32_t KeysymToKeyCode(uint32_t keysym, int32_t character);

// The key handlers proper: the code passes through the key map first.
void IO_PendingKeyDown(int32_t code);
void IO_PendingKeyUp(int32_t code);
// Adds a typed character to the text (backspace removes one; other control characters only
// become the last character).
void IO_TypeChar(int32_t character);

// The window-system entries (installed into the event pump).
void X11_OnKeyDown(unsigned long keysym, int character);
void X11_OnChar(unsigned long keysym, int character);
void X11_OnKeyUp(unsigned long keysym, int character);
// Button codes 1 left, 2 right, 3 middle, 4 wheel up, 5 wheel down.
void X11_OnButtonDown(int button, int x, int y);
void X11_OnButtonUp(int button, int x, int y);
