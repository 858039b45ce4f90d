// The game header: its layout by bytecode version, the first-pass read and the second-pass
// apply.
#include "world/gamefile/header.h"

#include <cmath>
#include <cstring>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/text/text.h"
#include "core/system/timing.h"
#include "render/state/render_settings.h"
#include "script/value.h"
#include "vm/values/constants.h"
#include "script/variable_names.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "assets/game_file.h"
#include "world/run/main_loop.h"
#include "world/rooms/room_table.h"
#include "world/run/startup.h"

// Checks the header chunk, reads it in the first pass and applies it again in the second. The
// version in byte 1 decides which words exist and where the room order starts. The readers fetch
// words without testing the length, so Header_Check must pass before Header_Read; Header_Apply
// repeats the check itself. Both passes fill g_GameHeader, which owns copies of three names but
// points into the file for the game name and the room order, so the file must stay in memory while
// they are used.
GameHeader g_GameHeader = {};

namespace {

constexpr uint32_t kOldHeaderRoomOrderWord = 9;

// The word that holds the room order count, by bytecode version.
uint32_t RoomOrderWord(uint32_t v)
{
    // Newer versions have more words ahead of the count. In version 10 it is word 26, at byte 104,
    // and the rooms start at byte 108.
    if (v < 8) return kOldHeaderRoomOrderWord;
    if (v < 10) return 25;
    if (v == 10) return 26;
    if (v == 11) return 28;
    if (v == 12) return 30;
    if (v == 13) return 31;
    return 32;
}

// The index is not compared with the chunk's length; the caller must know that the word is there.
uint32_t Word(const GameChunk& c, uint32_t index) { return ReadU32(c.payload + 4 * index); }

uint32_t Version(const GameChunk& c) { return c.length >= 2 ? c.payload[1] : 0; }

// The version is tested first because below version 8 the rooms start at word 10, so word 11 would
// be a room or lie past the chunk.
bool IsVersion2(const GameChunk& c) { return Version(c) >= 8 && Word(c, 11) > 1; }

char* CopyText(const GameChunk& c, uint32_t word)
{
    const char* text = nullptr;
    GameFile_Text(Word(c, word), &text);   // checked by Header_Check
    return text ? DuplicateString(text) : nullptr;
}

void FreeCopies()
{
    MEMORY_FREE(g_GameHeader.configName);
    MEMORY_FREE(g_GameHeader.projectName);
    MEMORY_FREE(g_GameHeader.displayName);
}

// The window words (15, 16, 17) of a header of version 8 and above.
void TakeWindow(const GameChunk& c)
{
    g_GameHeader.windowWidth = int32_t(Word(c, 15));
    g_GameHeader.windowHeight = int32_t(Word(c, 16));
    g_GameHeader.infoFlags = Word(c, 17);
    // Done here so that both passes apply it; otherwise the second pass would bring the file's
    // full-screen bit back.
    if (g_CommandLine.inAWindow)
        g_GameHeader.infoFlags &= ~kHeaderFullScreen;
}

void TakeRoomOrder(const GameChunk& c)
{
    const uint32_t at = RoomOrderWord(Version(c));
    g_GameHeader.roomOrderCount = Word(c, at);
    g_GameHeader.roomOrder = c.payload + 4 * (at + 1);
}

} // namespace

bool Header_Check(const GameChunk& c)
{
    if (c.length < 4 * (kOldHeaderRoomOrderWord + 1))
        return GameFile_Fail("the header chunk %s is %u bytes long, too short for a header", c.tag, c.length);
    const uint32_t v = Version(c);
    const uint32_t order = RoomOrderWord(v);
    // This also covers the fixed words read further down, since they come before the count: in
    // version 10 the display name is word 25 and the count word 26.
    if (uint64_t(order + 1) * 4 > c.length)
        return GameFile_Fail("the header of bytecode version %u is %u bytes long; its room order starts at byte %u",
                             v, c.length, order * 4);
    const uint64_t rooms = Word(c, order);
    // Summed in 64 bits, so that a huge room count cannot wrap to a small size and pass.
    const uint64_t afterRooms = uint64_t(order + 1) * 4 + rooms * 4;
    if (afterRooms > c.length)
        return GameFile_Fail("the header's room order counts %llu rooms, more than the header holds",
                             static_cast<unsigned long long>(rooms));
    // The speed is a float 40 bytes past the rooms. In version 14 with 3 rooms, afterRooms is 132
    // + 12 = 144, so the speed lies at byte 184 and the chunk needs 188 bytes.
    if (v >= 14 && IsVersion2(c)) {
        if (afterRooms + 44 > c.length)
            return GameFile_Fail("the header ends before its game speed");
        float speed;
        std::memcpy(&speed, c.payload + afterRooms + 40, 4);
        if (!std::isfinite(speed))
            return GameFile_Fail("the header's game speed is not a number");
    }
    struct NamedText { uint32_t word; const char* what; bool present; };
    // The present flag keeps other data from being taken for a text offset: below version 8 word
    // 10 is the first room, and in versions 8 and 9 word 25 is the room count.
    const NamedText texts[] = {
        {1, "the header's game name", true},
        {2, "the header's configuration name", true},
        {10, "the header's project name", v >= 8},
        {25, "the header's display name", v >= 10},
    };
    for (const NamedText& t : texts) {
        const char* text;
        if (t.present && !GameFile_Text(Word(c, t.word), &text))
            return GameFile_Fail("%s points at offset %u, which holds no text inside the game file", t.what,
                                 Word(c, t.word));
    }
    if (v >= 8 && (int32_t(Word(c, 15)) <= 0 || int32_t(Word(c, 16)) <= 0))
        return GameFile_Fail("the header's window size %dx%d is not a size", int32_t(Word(c, 15)),
                             int32_t(Word(c, 16)));
    return true;
}

void Header_Reset()
{
    // The copies are freed before the struct is cleared, since clearing it loses the only pointers
    // to them.
    FreeCopies();
    g_GameHeader = {};
    g_GameHeader.windowWidth = 800;
    g_GameHeader.windowHeight = 480;
    g_GameHeader.infoFlags = kHeaderVSync;
    g_GameHeader.debuggerPort = kDefaultDebuggerPort;
    g_GameHeader.featureBits = ~uint64_t(0);
    g_GameHeader.codeFormat = 800;
    g_RenderSettings.version2 = false;
}

void Header_Read(const GameChunk& c)
{
    LoaderConsole->Output("Get Header Information\n");
    // Resetting first leaves the defaults in the fields this version lacks, such as the 800 x 480
    // window below version 8.
    Header_Reset();
    GameHeader& h = g_GameHeader;
    const uint32_t v = Version(c);
    h.read = true;
    h.address = c.payload;
    h.length = c.length;
    h.debugDisabled = c.payload[0];
    h.bytecodeVersion = v;
    GameFile_Text(Word(c, 1), &h.gameName);
    h.configName = CopyText(c, 2);
    if (v >= 8)
        h.projectName = CopyText(c, 10);
    h.gameId = Word(c, 5);
    h.lastInstanceId = int32_t(Word(c, 3));
    h.lastTileId = int32_t(Word(c, 4));
    if (v >= 8)
        h.majorVersion = Word(c, 11);
    h.steamEnabled = (v >= 8 && (Word(c, 17) & kHeaderSteam)) || g_GameSwitch.chained;
    if (v >= 10)
        h.displayName = CopyText(c, 25);
    if (v >= 12) {
        const uint32_t low = Word(c, 28);
        // A low half with its top bit set fills the high half, as sign extension does: low
        // 0x80000000 and high 0 give 0xFFFFFFFF80000000.
        const uint32_t high = Word(c, 29) | (int32_t(low) < 0 ? 0xFFFFFFFFu : 0u);
        h.featureBits = uint64_t(high) << 32 | low;
    }
    if (v >= 13)
        h.steamAppId = Word(c, 30);
    if (v >= 14)
        h.debuggerPort = int32_t(Word(c, 31));
    if (v >= 8) {
        TakeWindow(c);
        // Has to follow TakeWindow, which stores infoFlags.
        h.objectGlobals = (h.infoFlags & kHeaderObjectGlobals) != 0;
    }
    TakeRoomOrder(c);
    h.newLayout = v > 14;
    h.codeFormat = 800;
    h.version2 = IsVersion2(c);
    const bool previousRunVersion2 = Version2Game;
    Version2Game = h.version2;
    g_RenderSettings.version2 = h.version2;
    g_VariableNames.objectGlobals = h.objectGlobals;
    // The built-in constants depend on the game's version and its native-library switch, the
    // platform services' own on the version of the game the previous run played.
    Constant_Free();
    Constant_InitBuiltins(h.version2, (h.infoFlags & kHeaderSteam) != 0, previousRunVersion2);
    LoaderConsole->Output("InitBSLFunctions\n");
    if (g_LoaderHooks.registerBuiltins)
        g_LoaderHooks.registerBuiltins();
}

bool Header_Apply(const GameChunk& c)
{
    // Checked again: in-place writes since the first pass may have changed its words.
    if (!Header_Check(c))
        return false;
    GameHeader& h = g_GameHeader;
    const uint32_t v = Version(c);
    h.address = c.payload;
    h.length = c.length;
    h.bytecodeVersion = v;
    // Header_Read sets 800 for any tag, so the 700 of older chunks is in place only from this pass
    // on.
    if (std::memcmp(c.tag, "GEN8", 4) != 0)
        h.codeFormat = 700;
    h.gameId = Word(c, 5);
    // Byte 24 is word 6, just after the game id; the 40-byte minimum in Header_Check covers all 16
    // bytes.
    std::memcpy(h.reserved, c.payload + 24, sizeof h.reserved);
    // The run keeps its own copy: a save writes it and a load reads it back.
    g_RunGlobals.gameId = int32_t(h.gameId);
    std::memcpy(g_RunGlobals.gameIdReserved, h.reserved, sizeof g_RunGlobals.gameIdReserved);
    h.lastInstanceId = int32_t(Word(c, 3));
    h.lastTileId = int32_t(Word(c, 4));
    if (v > 7)
        TakeWindow(c);
    TakeRoomOrder(c);
    Room_LoadOrder();
    Room_SetLastInstanceID(h.lastInstanceId);
    Room_SetLastTileID(h.lastTileId);
    // objectGlobals, like version2 below, is not worked out again here, so Header_Read must have
    // run.
    if (h.objectGlobals && g_LoaderHooks.startObjectRuntime)
        g_LoaderHooks.startObjectRuntime();
    if (v >= 14 && h.version2) {
        float speed;
        // The same place Header_Check computes: with 3 rooms, 12 + 40 = 52 bytes past roomOrder.
        std::memcpy(&speed, h.roomOrder + 4 * h.roomOrderCount + 40, 4);
        h.gameSpeed = speed;
        h.gameSpeedSet = true;
        g_GameTimer.SetFPS(speed);
    }
    return true;
}

bool Header_GetWindowSize(int& width, int& height)
{
    if (!g_GameHeader.read)
        return false;
    width = g_GameHeader.windowWidth;
    height = g_GameHeader.windowHeight;
    return true;
}

// g_GameHeader is a global that is refilled in place, so the pointer stays valid across a reset
// and its holder sees the new flags.
uint32_t* Header_InfoFlags() { return &g_GameHeader.infoFlags; }

int32_t Header_RoomOrder(uint32_t i)
{
    // After a reset the count is 0, so each index answers -1 and the null roomOrder is not read.
    return i < g_GameHeader.roomOrderCount ? ReadS32(g_GameHeader.roomOrder + 4 * i) : -1;
}

bool Header_FeatureBit(int bit)
{
    // The range test comes first because shifting a 64-bit value by a negative amount or by 64 and
    // more is undefined.
    return bit >= 0 && bit < 64 && ((g_GameHeader.featureBits >> bit) & 1) != 0;
}
