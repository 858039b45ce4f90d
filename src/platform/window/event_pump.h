// The X event pump of the main loop: drains the display's queue once per iteration and
// turns each event of the game window into input, focus, size and close actions. Events of
// the dialog window go whole to the dialog.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef unsigned long Atom;
typedef union _XEvent XEvent;

// Where key and button events go. The input layer installs its handlers; until it does,
// key and button events only move the pointer position.
struct EventPumpInput {
    void (*keyDown)(unsigned long keysym, int character) = nullptr;
    void (*character)(unsigned long keysym, int character) = nullptr;
    void (*keyUp)(unsigned long keysym, int character) = nullptr;
    void (*buttonDown)(int button, int x, int y) = nullptr;
    void (*buttonUp)(int button, int x, int y) = nullptr;
};
void EventPump_SetInput(const EventPumpInput& input);

// The frame the main loop runs when the game window is exposed (a tick, then the swap when the
// frame is to be shown). The game world installs it; until then an exposure only reads the
// pointer.
void EventPump_SetExposeFrame(void (*frame)());

// State the pump keeps for the rest of the runner.
struct EventPumpState {
    bool pauseEvent = false;  // the game window lost the focus to another window
    int pointerX = 0, pointerY = 0;
};
extern EventPumpState g_EventPump;

// The window the pump serves.
struct EventPumpTarget {
    Display* display = nullptr;
    Window gameWindow = 0;
    Atom deleteAtom = 0;      // WM_DELETE_WINDOW
    uint32_t infoFlags = 0;   // bit 7: F11 toggles full screen
};

// Handles every event already pending on the game window's display (nothing without one).
void EventPump_Drain();
// The same for a given target (the game window's, or a test's own window).
void EventPump_DrainFor(const EventPumpTarget& target);

// Reads the pointer's position in the game window into g_EventPump (the modal dialog wait
// calls it when the game window is exposed).
void EventPump_ReadPointer();

// The button code passed on for X buttons 1 to 5 (1 left, 3 middle, 2 right, 4 and 5 the
// wheel); 0 for any other button.
int EventPump_ButtonCode(unsigned int xbutton);
