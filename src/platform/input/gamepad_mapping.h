// Hardware mappings of gamepads: one text line per device kind (GUID, name and control
// assignments) that says which raw button, axis or hat of the device is which pad control; the
// parser, the writer and the lookup by device identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The 21 controls in their fixed order.
enum GamepadControl : int32_t {
    kPadA, kPadB, kPadX, kPadY, kPadLeftShoulder, kPadRightShoulder, kPadLeftTrigger,
    kPadRightTrigger, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick, kPadDpUp,
    kPadDpDown, kPadDpLeft, kPadDpRight, kPadLeftX, kPadLeftY, kPadRightX, kPadRightY,
    kPadBack, kPadControlCount
};

enum GamepadEntryKind : int32_t { kEntryUnmapped = 0, kEntryAxis = 1, kEntryButton = 2, kEntryHat = 3 };

struct GamepadMappingEntry {
    int32_t kind = kEntryUnmapped;
    int32_t index = -1;
    int32_t hatMask = -1;
};

struct CGamepadMapping {
    CGamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = -1;   // -1 none, 0 Windows, 1 Mac OS X, 6 Linux
    GamepadMappingEntry entries[kPadControlCount];
};

extern const char* const kGamepadControlNames[kPadControlCount];

// Parses one mapping line and pushes it at the head of the list; null when the line has fewer
// than two commas.
CGamepadMapping* GamepadMapping_Parse(const char* text);
// Parses every non-comment line; returns how many were added.
int32_t GamepadMapping_ParseText(const char* data, size_t length);
// The newest mapping for this platform whose GUID is the 32 hex digits of the 16 bytes.
CGamepadMapping* GamepadMapping_Find(const uint8_t guid[16]);
std::string GamepadMapping_WriteAll();
// The newest mapping (head of the list), or null.
CGamepadMapping* GamepadMapping_Head();
// Drops every mapping (shutdown and tests).
void GamepadMapping_Clear();

// The mappings shipped with the runner: the Linux rows of the public game-controller database
// (data/gamecontrollerdb/linux.txt, embedded at build time) and the X360 line.
extern const char kGamepadBuiltinMappings[];
extern const char kGamepadDatabase[];
extern const size_t kGamepadDatabaseSize;
// Parses both shipped texts, the database first, so that the X360 line names its pad (the
// database has a row of the same identity); returns how many lines were added.
int32_t GamepadMapping_AddShipped();
