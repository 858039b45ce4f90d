// Display names of events and key codes, as script error reports print them.
#include <cstdio>

#include "world/instances/object.h"
#include "world/events/perform_event.h"

namespace {

// Reached from Event_GetName for type 6. Fixed texts are returned as literals, while joystick
// texts are built in the function's own static buffer, so a second joystick lookup overwrites the
// first.
const char* MouseName(int32_t n)
{
    static const char* const kFixed[] = {
        "Left Button",    "Right Button",    "Middle Button",    "No Button",
        "Left Pressed",   "Right Pressed",   "Middle Pressed",   "Left Released",
        "Right Released", "Middle Released", "Mouse Enter",      "Mouse Leave",
    };
    static const char* const kDirections[] = {"Left", "Right", "Up", "Down"};
    static const char* const kGlobal[] = {
        "Glob Left Button",    "Glob Right Button",    "Glob Middle Button",
        "Glob Left Pressed",   "Glob Right Pressed",   "Glob Middle Pressed",
        "Glob Left Released",  "Glob Right Released",  "Glob Middle Released",
    };
    static char s_buffer[64];
    if (n >= 0 && n <= 11)
        return kFixed[n];
    // Joystick 1 at 16, joystick 2 at 31: four directions, a gap, eight buttons.
    for (int32_t pad = 0; pad < 2; ++pad) {
        // For base 16 the directions are 16 to 19, 20 is the gap and the buttons are 21 to 28; for
        // base 31 they are 31 to 34, 35, and 36 to 43.
        const int32_t base = pad == 0 ? 16 : 31;
        if (n >= base && n < base + 4) {
            std::snprintf(s_buffer, sizeof s_buffer, "Joystick %d %s", pad + 1, kDirections[n - base]);
            return s_buffer;
        }
        if (n >= base + 5 && n < base + 13) {
            // Subtracting 4 rather than 5 makes the buttons count from 1: 21 - 16 - 4 is button 1,
            // and 43 - 31 - 4 is button 8.
            std::snprintf(s_buffer, sizeof s_buffer, "Joystick %d Button %d", pad + 1, n - base - 4);
            return s_buffer;
        }
    }
    if (n >= 50 && n <= 58)
        return kGlobal[n - 50];
    if (n == 60)
        return "Mouse Wheel Up";
    if (n == 61)
        return "Mouse Wheel Down";
    // Numbers in the gaps between the ranges end here, such as 12 to 15, 20, 35 or 59, as do
    // negative ones.
    return "<unknown>";
}

// Event_GetName sends only numbers below 60 here; from 60 on they go to AsyncName.
const char* OtherName(int32_t n)
{
    static const char* const kFixed[] = {
        "Outside Room", "Intersect Boundary", "Game Start",   "Game End",     "Room Start",
        "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health",
    };
    static char s_buffer[64];
    if (n >= 0 && n <= 9)
        return kFixed[n];
    // The sixteen user events are shown counting from 0, so 10 prints "User Defined 0" and 25
    // prints "User Defined 15".
    if (n >= 10 && n <= 25) {
        std::snprintf(s_buffer, sizeof s_buffer, "User Defined %d", n - 10);
        return s_buffer;
    }
    if (n == 30)
        return "Close Button";
    if (n >= 40 && n <= 47) {
        std::snprintf(s_buffer, sizeof s_buffer, "Outside View %d", n - 40);
        return s_buffer;
    }
    if (n >= 50 && n <= 57) {
        std::snprintf(s_buffer, sizeof s_buffer, "Boundary View %d", n - 50);
        return s_buffer;
    }
    if (n == 58)
        return "Animation Update";
    return "<unknown>";
}

// The table has one entry for each number from 60 to 75, so its length and the range test must
// change together. 64 and 65 lie inside the range but have no name of their own.
const char* AsyncName(int32_t n)
{
    static const char* const kNames[] = {
        "Image Loaded", "Sound Loaded", "HTTP",      "Dialog",    "<unknown>", "<unknown>",
        "IAP",          "Cloud",        "Networking", "Steam",    "Social",    "Push",
        "Save-Load",    "Audio Recording", "Audio Playback", "System Event",
    };
    return n >= 60 && n <= 75 ? kNames[n - 60] : "<unknown>";
}

// Turns a null name into empty text, because a null pointer must not reach the %s of snprintf.
const char* ObjectNameText(int32_t index)
{
    const char* name = Object_Name(index);
    return name != nullptr ? name : "";
}

}  // namespace

// Formats into a buffer separate from the one in Event_GetName, which passes this result to
// snprintf as a source while writing its own text.
const char* Event_GetKeyName(int32_t code)
{
    static char s_buffer[64];
    switch (code) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    // Digits and capital letters have key codes equal to their ASCII values, so the code prints as
    // its own character: 65 gives "A-key". The other two ranges subtract a base: 97 gives
    // "Keypad-1" and 112 gives "F1".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
        std::snprintf(s_buffer, sizeof s_buffer, "%c-key", char(code));
    else if (code >= 96 && code <= 105)
        std::snprintf(s_buffer, sizeof s_buffer, "Keypad-%d", code - 96);
    else if (code >= 112 && code <= 123)
        std::snprintf(s_buffer, sizeof s_buffer, "F%d", code - 111);
    else
        return "<unknown>";
    return s_buffer;
}

// Types without a case, including kTimeLineEventType, give "<Unknown Event>". Built texts share
// one static buffer, and snprintf cuts a text that would exceed it.
const char* Event_GetName(int32_t type, int32_t number)
{
    static char s_buffer[512];
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(s_buffer, sizeof s_buffer, "Alarm Event for alarm %d", number); break;
    case 3: std::snprintf(s_buffer, sizeof s_buffer, " Step Event%d", number); break;
    case 4: std::snprintf(s_buffer, sizeof s_buffer, " Step Event%s", ObjectNameText(number)); break;
    case 5: std::snprintf(s_buffer, sizeof s_buffer, "%s%s%s", "Keyboard Event for ", Event_GetKeyName(number), " Key"); break;
    case 6: std::snprintf(s_buffer, sizeof s_buffer, "%s%s", "Mouse Event for ", MouseName(number)); break;
    case 7:
        // Type 7 covers two families split at 60: 58 prints "Other Event: Animation Update", 60
        // prints "Async Event: Image Loaded", and 76 prints "Async Event: <unknown>".
        if (number >= 60)
            std::snprintf(s_buffer, sizeof s_buffer, "Async Event: %s", AsyncName(number));
        else
            std::snprintf(s_buffer, sizeof s_buffer, "%s%s", "Other Event: ", OtherName(number));
        break;
    case 8: return "Draw Event";
    case 9: std::snprintf(s_buffer, sizeof s_buffer, "%s%s%s", "Key Press Event for ", Event_GetKeyName(number), " Key"); break;
    case 10: std::snprintf(s_buffer, sizeof s_buffer, "%s%s%s", "Key Release Event for ", Event_GetKeyName(number), " Key"); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return s_buffer;
}
