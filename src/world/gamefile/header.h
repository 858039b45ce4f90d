// The game header (chunk GEN8, or GEN7 / GENL in older files): the bytecode version, the
// game's names and ids, the window size and info flags, the version-2 switch, the room
// order and the game speed. Read in the first pass (before the window exists) and applied
// again in the second.
#pragma once

#include <cstdint>

struct GameChunk;

// Info flag bits.
constexpr uint32_t kHeaderFullScreen = 0x1;
constexpr uint32_t kHeaderVSync = 0x2;
constexpr uint32_t kHeaderResizable = 0x40;
constexpr uint32_t kHeaderF11Toggle = 0x80;
constexpr uint32_t kHeaderSteam = 0x1000;
constexpr uint32_t kHeaderObjectGlobals = 0x8000;

constexpr int32_t kDefaultDebuggerPort = 6502;

struct GameHeader {
    bool read;                    // a header has been read in this run
    const uint8_t* address;       // the payload inside the file
    uint32_t length;
    uint8_t debugDisabled;        // byte 0: 0 = the debug server may start
    uint32_t bytecodeVersion;     // byte 1
    bool newLayout;               // bytecode version above 14: current VARI, FUNC and CODE layouts
    int32_t codeFormat;           // 800, or 700 for GEN7 and GENL
    const char* gameName;         // inside the file; null when none
    char* configName;             // copies; null when none
    char* projectName;
    char* displayName;            // bytecode version 10 and above
    int32_t lastInstanceId;       // run-time instance ids continue after it
    int32_t lastTileId;
    uint32_t gameId;
    uint8_t reserved[16];         // the 16 bytes after the game id
    uint32_t majorVersion;
    bool version2;                // major version above 1
    int32_t windowWidth;          // 800 x 480 when the header is older than version 8
    int32_t windowHeight;
    uint32_t infoFlags;           // 0x2 when older than version 8
    bool objectGlobals;           // info flag 0x8000
    uint64_t featureBits;         // every bit set before bytecode version 12
    bool steamEnabled;
    uint32_t steamAppId;
    int32_t debuggerPort;
    uint32_t roomOrderCount;      // room indices (s32 each) inside the file
    const uint8_t* roomOrder;
    bool gameSpeedSet;            // version-2 games of bytecode version 14 and above
    float gameSpeed;
};
extern GameHeader g_GameHeader;

// Checks the header chunk's layout for its bytecode version: every word read lies inside
// the chunk and every text offset names a text inside the file. False with the reason.
bool Header_Check(const GameChunk& chunk);
// First pass: logs "Get Header Information", keeps the header's values and registers the
// built-in functions ("InitBSLFunctions").
void Header_Read(const GameChunk& chunk);
// Second pass: the ids, the window size, the room order and the game speed again; starts
// the object runtime for object-globals games. GEN7 and GENL set the code format to 700.
bool Header_Apply(const GameChunk& chunk);
// Forgets the header (a new run, or a new file).
void Header_Reset();

// The header's window size; false while no header has been read.
bool Header_GetWindowSize(int& width, int& height);
// The info flags word; the window keeps a pointer to it.
uint32_t* Header_InfoFlags();
// Room i of the room order (i below g_GameHeader.roomOrderCount).
int32_t Header_RoomOrder(uint32_t i);
// Whether the collision pass may do without its pair list (feature bit 57 clear).
bool Header_FeatureBit(int bit);
