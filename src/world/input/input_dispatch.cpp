// Keyboard and mouse event dispatch.
#include "world/input/input_dispatch.h"

#include "platform/input/input_state.h"
#include "vm/links/builtin_globals_link.h"
#include "world/events/event_pass.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/events/perform_event.h"

// Turns the frame's input into events by walking instances with a callback and a small payload on
// the caller's stack, whose layout must match the cast in that callback. The mouse phase takes one
// pointer position through held buttons, presses, releases, mouse-over changes and the wheel,
// except that version2 games get presses before held buttons. The keyboard phase sends events key
// by key, then one summary per event type.
void (*g_GestureProcess)() = nullptr;

namespace {

struct PointerEvent {
    int32_t subtype;
    float x, y;
};

struct MouseStateEvent {
    int32_t subtype;
    int32_t mask;       // the state bits that must all be set
};

void Perform(CInstance* instance, void* data)
{
    const auto* event = static_cast<const int32_t*>(data);
    PerformInstanceEvent(instance, instance, event[0], event[1]);
}

void PerformUnderPointer(CInstance* instance, void* data)
{
    const auto* e = static_cast<const PointerEvent*>(data);
    if (instance->Collision_Point(e->x, e->y, true))
        PerformInstanceEvent(instance, instance, kEventMouse, e->subtype);
}

void PerformOnState(CInstance* instance, void* data)
{
    const auto* e = static_cast<const MouseStateEvent*>(data);
    if ((instance->i_mousestate & e->mask) == e->mask)
        PerformInstanceEvent(instance, instance, kEventMouse, e->subtype);
}

struct MouseStateUpdate {
    int64_t stamp;
    float x, y;
};

// The mouse-over state of an instance, once per update: bits 0-1 over (1) or not (2), bits 2-3
// the bits that changed. The stamp marks the instances already updated.
void UpdateMouseState(CInstance* instance, void* data)
{
    const auto* u = static_cast<const MouseStateUpdate*>(data);
    // The enter and leave walks can both reach an instance; a second update would compare the new
    // state with itself and lose the change bits. An instance made after the stamp was taken
    // carries a higher one and is skipped too.
    if (instance->i_marked || instance->i_deactivated || instance->i_creationstamp >= u->stamp)
        return;
    instance->i_creationstamp = u->stamp;
    const int32_t now = instance->Collision_Point(u->x, u->y, true) ? 1 : 2;
    // Going from outside (2) to over (1) gives (2 ^ 1) << 2 | 1 = 13, which holds all of mask 5
    // but not of 0xA; staying over gives 1, which matches neither.
    instance->i_mousestate = (((instance->i_mousestate & 3) ^ now) << 2) | now;
}

void HeldButtons(float x, float y)
{
    bool any = false;
    for (int32_t button = 1; button <= kInputButtons; ++button) {
        // A button that was pressed but no longer reads as down still counts as held for this
        // frame.
        if (!IO_ButtonDown(button, 0) && !IO_ButtonPressed(button, 0))
            continue;
        any = true;
        Dispatch_MouseEventAtPointer(button - 1, x, y);
        Dispatch_ObjectEvent(kEventMouse, 50 + button - 1);
    }
    if (!any)
        Dispatch_MouseEventAtPointer(kMouseNoButton, x, y);
}

}  // namespace

void Dispatch_ObjectEvent(int32_t type, int32_t subtype)
{
    int32_t event[2] = {type, subtype};
    EventPass_Walk(type, subtype, Perform, event);
}

void Dispatch_MouseEventAtPointer(int32_t subtype, float roomX, float roomY)
{
    PointerEvent e{subtype, roomX, roomY};
    EventPass_Walk(kEventMouse, subtype, PerformUnderPointer, &e);
}

void Dispatch_MouseEnterLeave(float roomX, float roomY)
{
    MouseStateUpdate update{EventPassCounter++, roomX, roomY};
    // Both update walks finish before an event is sent, so code run by an enter event cannot alter
    // the hit tests behind the leave events.
    EventPass_WalkObjects(kEventMouse, kMouseEnter, UpdateMouseState, &update);
    EventPass_WalkObjects(kEventMouse, kMouseLeave, UpdateMouseState, &update);
    MouseStateEvent enter{kMouseEnter, 5};
    EventPass_Walk(kEventMouse, kMouseEnter, PerformOnState, &enter);
    MouseStateEvent leave{kMouseLeave, 0xA};
    EventPass_Walk(kEventMouse, kMouseLeave, PerformOnState, &leave);
}

void HandleKeyboard()
{
    const InputFrame& f = g_InputFrame;
    int32_t a = f.anyKeyDown, b = f.anyKeyPressed, c = f.anyKeyReleased;
    // Starting at 8 keeps subtypes 0 and 1 free for the summaries after the loop.
    for (int32_t k = 8; k < kInputKeys; ++k) {
        if (f.keyDown[k] || f.keyPressed[k]) {
            Dispatch_ObjectEvent(kEventKeyboard, k);
            a = 1;
        }
        if (f.keyPressed[k]) {
            Dispatch_ObjectEvent(kEventKeyPress, k);
            b = 1;
        }
        if (f.keyReleased[k]) {
            Dispatch_ObjectEvent(kEventKeyRelease, k);
            c = 1;
        }
    }
    // The summaries go out even when no key is active: 1 once the loop has found a key, otherwise
    // the frame's own flag.
    Dispatch_ObjectEvent(kEventKeyboard, a);
    Dispatch_ObjectEvent(kEventKeyPress, b);
    Dispatch_ObjectEvent(kEventKeyRelease, c);
}

void HandleMouseAt(float x, float y)
{
    // Held in a local so that both tests agree and HeldButtons runs exactly once.
    const bool version2 = g_GameHeader.version2;
    if (!version2)
        HeldButtons(x, y);
    for (int32_t button = 1; button <= kInputButtons; ++button) {
        if (!IO_ButtonPressed(button, 0))
            continue;
        // Button 1 gives 4 here and 53 below, and its release gives 7 and 56. The spacing fits
        // three buttons: a fourth press would give 7 as well.
        Dispatch_MouseEventAtPointer(3 + button, x, y);
        Dispatch_ObjectEvent(kEventMouse, kMouseGlobalPress);
        Dispatch_ObjectEvent(kEventMouse, 52 + button);
    }
    if (version2)
        HeldButtons(x, y);
    for (int32_t button = 1; button <= kInputButtons; ++button) {
        if (!IO_ButtonReleased(button, 0))
            continue;
        Dispatch_MouseEventAtPointer(6 + button, x, y);
        Dispatch_ObjectEvent(kEventMouse, kMouseGlobalRelease);
        Dispatch_ObjectEvent(kEventMouse, 55 + button);
    }
    Dispatch_MouseEnterLeave(x, y);
    if (IO_WheelUp(0))
        Dispatch_ObjectEvent(kEventMouse, kMouseWheelUp);
    if (IO_WheelDown(0))
        Dispatch_ObjectEvent(kEventMouse, kMouseWheelDown);
}

void HandleMouse()
{
    if (g_GestureProcess)
        g_GestureProcess();
    HandleMouseAt(g_BuiltinVarLink.mouseRoomX(0), g_BuiltinVarLink.mouseRoomY(0));
}
