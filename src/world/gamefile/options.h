// The game's options: the options chunk (OPTN) with its switches, numbers, window colour and
// constants, reset to their defaults before every second pass; and the section "Linux" of
// "options.ini" beside the game file.
#pragma once

#include <cstdint>

class IniFile;
struct GameChunk;

// Switches are kept in one word in the bit order of the newer chunk layout; the older layout
// maps its words onto the same bits.
namespace option_bit {
constexpr uint32_t FullScreen = 1u << 0;
constexpr uint32_t NewAudio = 1u << 2;
constexpr uint32_t ShowCursor = 1u << 4;
constexpr uint32_t ChangeDisplayMode = 1u << 7;
constexpr uint32_t SixSwitches = 0x3Fu << 9;
constexpr uint32_t Switch16 = 1u << 16;       // default on
constexpr uint32_t Switch18 = 1u << 18;       // default on
constexpr uint32_t ErrorsFatal = 1u << 21;
constexpr uint32_t UnsetAsNumber = 1u << 22;  // unset variables read as 12345678.9
constexpr uint32_t Switch23 = 1u << 23;       // read only above bytecode version 4
constexpr uint32_t CollisionTree = 1u << 26;
constexpr uint32_t BoundingBoxes = 1u << 27;
// Bits the newer layout reads (19 and 28-31 are not).
constexpr uint32_t Read = 0x0FF7FFFFu;
}

struct GameOptions {
    uint32_t switches;            // option_bit, after the version-2 and "-inawindow" rules
    bool newAudioEngine;          // kept across the reset
    int32_t number;               // default 100
    uint32_t windowColour;        // default 0xFFFFFF
    int32_t numbers[3];           // default 0
    int32_t moreNumbers[2];       // stored only
    const char* text;             // inside the file, or null
    uint8_t byteOption;           // default 255; 0 or 1 once read
    bool errorDisplay;            // errors open the error form
    int32_t sleepMargin;          // "@@SleepMargin"
    uint32_t drawColour;          // "@@DrawColour"; also the game-start draw colour
    bool drawColourSet;
    int32_t versionMajor, versionMinor;   // "VersionMajor", "VersionMinor"

    bool Has(uint32_t bit) const { return (switches & bit) != 0; }
};
extern GameOptions g_GameOptions;

// The game's own constants, in file order (names and value texts are copies).
struct GameConstantList {
    int32_t count;
    char** names;
    char** values;
};
extern GameConstantList g_GameConstants;

// The defaults; the second pass calls it before it reads the chunks.
void Options_SetDefaults();
// Reads OPTN; false (defaults kept) for a newer-layout chunk of a layout version other than 2.
bool Options_Load(const GameChunk& chunk);
// Frees the constants (game end).
void Options_FreeConstants();

// ---- options.ini ----

struct LinuxOptions {
    bool orientLandscape, orientLandscapeFlipped, orientPortrait, orientPortraitFlipped;
    char* displayName;            // "DisplayName", or null
    bool remoteDebugger;          // "NewDebugger", or set by "debugIP" with a port
    char* debugAddress;           // "debugIP" up to its last ':'
    int32_t debugPort;
};
extern LinuxOptions g_LinuxOptions;

// The options.ini kept for the run (null when there is none).
extern IniFile* g_GameIniFile;

// Reads the section "Linux" of the kept options.
void Options_ReadLinuxSection();
// Reads "options.ini" beside the game file at path (keeps it for the run; a chained game
// keeps the first one it had) and applies its section "Linux".
void Options_LoadIniBeside(const char* path, bool chained);
// The window title: options.ini's "DisplayName", else the header's display name, else "".
const char* Options_WindowTitle();
