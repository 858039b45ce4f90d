// The header by bytecode version (where its words and the room order stand), its switches, and
// the second pass's apply.
#include <gtest/gtest.h>

#include <cstring>

#include "core/text/text.h"
#include "core/system/timing.h"
#include "script/variable_names.h"
#include "platform/system/command_line.h"
#include "world/gamefile/header.h"
#include "world/loader_support.h"

namespace {

// The rooms are numbered as declared, ra 0, rb 1 and rc 2, so the order line reads back as 2, 0,
// 1.
const char* const kRooms = "room ra\nend\nroom rb\nend\nroom rc\nend\norder rc ra rb\n";

TEST_F(LoaderTest, HeaderWordsAndTheRoomOrderStandWhereTheirVersionPutsThem)
{
    struct Case {
        uint32_t bytecode, major;
        bool display;       // a display name (version 10 and above)
        uint32_t steamId;   // version 13 and above
        int32_t port;       // version 14 and above; 6502 before
        bool allFeatures;   // every feature bit counts as set before version 12
        bool speed;         // version-2 games of version 14 and above
    };
    // Neighbouring rows stand on either side of a change: 9 and 10 for the display name, 11 and 12
    // for the features, 12 and 13 for the Steam id, 13 and 14 for the port. The two rows of
    // version 14 differ only in major version, which decides the game speed.
    const Case cases[] = {
        {8, 1, false, 0, 6502, true, false},   {9, 2, false, 0, 6502, true, false},
        {10, 1, true, 0, 6502, true, false},   {11, 1, true, 0, 6502, true, false},
        {12, 1, true, 0, 6502, false, false},  {13, 2, true, 480, 6502, false, false},
        {14, 1, true, 480, 7000, false, false}, {14, 2, true, 480, 7000, false, true},
        {16, 2, true, 480, 7000, false, true},  {16, 1, true, 480, 7000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.bytecode) + " major " + std::to_string(c.major));
        // Each row uses the same description with all values given, so a value that is absent from
        // the loaded header is down to the version alone.
        gb::Game game = Parse(std::string("name hdr\ndisplay Shown\nsteam_app_id 480\ndebugger_port 7000\n"
                                          "features 0x10 0x0\ngame_speed 45\n") + kRooms);
        game.header.bytecode = c.bytecode;
        game.header.major = c.major;
        Build(game);
        // Refusal() runs the load and answers its error text, so the global header holds this
        // row's values only from here on.
        ASSERT_EQ(Refusal(), "");
        const GameHeader& h = g_GameHeader;
        ASSERT_EQ(h.roomOrderCount, 3u);
        EXPECT_EQ(Header_RoomOrder(0), 2);
        EXPECT_EQ(Header_RoomOrder(1), 0);
        EXPECT_EQ(Header_RoomOrder(2), 1);
        // One past the last of the three rooms answers -1.
        EXPECT_EQ(Header_RoomOrder(3), -1);
        EXPECT_EQ(h.displayName != nullptr, c.display);
        if (c.display) {
            EXPECT_STREQ(h.displayName, "Shown");
        }
        EXPECT_EQ(h.steamAppId, c.steamId);
        EXPECT_EQ(h.debuggerPort, c.port);
        // The features line sets only bit 4, as 0x10 in the first word. Bit 57 is bit 25 of the
        // second word, which is 0, so it reads as set only in versions that count every bit as
        // set.
        EXPECT_EQ(Header_FeatureBit(57), c.allFeatures);
        EXPECT_EQ(Header_FeatureBit(4), true);
        EXPECT_EQ(h.gameSpeedSet, c.speed);
        if (c.speed) {
            EXPECT_FLOAT_EQ(h.gameSpeed, 45.0f);
        }
        EXPECT_EQ(h.version2, c.major > 1);
        EXPECT_EQ(Version2Game, c.major > 1);
        EXPECT_EQ(h.newLayout, c.bytecode > 14);
        // Gives the next row a fresh fixture. The pair also leaves the fixture set up after the
        // last row, as the framework's own TearDown expects.
        TearDown();
        SetUp();
    }
}

TEST_F(LoaderTest, AVersion2GameSetsTheGameSpeedClock)
{
    // Clears any earlier speed, so the 50 checked below must come from this load; the call at the
    // end keeps it from later tests.
    g_GameTimer.SetFPS(0);
    Build("name fast\nmajor 2\ngame_speed 50\n");
    ASSERT_EQ(Refusal(), "");
    EXPECT_DOUBLE_EQ(g_GameTimer.speed, 50.0);
    g_GameTimer.SetFPS(0);
}

TEST_F(LoaderTest, HeaderSwitchesFollowTheInfoFlagsAndTheCommandLine)
{
    // full screen, vsync, resizable, Steam, object globals
    const std::string game = "name flags\nconfig Release\nproject proj\nwindow 320 200\ngame_id 77\n"
                             "last_instance 100050\nlast_tile 10000020\nflags 0x9043\n";
    for (bool inAWindow : {false, true}) {
        SCOPED_TRACE(inAWindow);
        // Must be set before the load, which is where the switch takes effect.
        g_CommandLine.inAWindow = inAWindow;
        Build(game);
        ASSERT_EQ(Refusal(), "");
        const GameHeader& h = g_GameHeader;
        int width = 0, height = 0;
        ASSERT_TRUE(Header_GetWindowSize(width, height));
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 200);
        // Running in a window clears the lowest flag, full screen, in the loaded header itself:
        // 0x9043 becomes 0x9042 and the other flags stay.
        EXPECT_EQ(*Header_InfoFlags(), inAWindow ? 0x9042u : 0x9043u);
        EXPECT_TRUE(h.objectGlobals);
        EXPECT_TRUE(g_VariableNames.objectGlobals);
        EXPECT_TRUE(h.steamEnabled);
        EXPECT_STREQ(h.gameName, "flags");
        EXPECT_STREQ(h.configName, "Release");
        EXPECT_STREQ(h.projectName, "proj");
        EXPECT_EQ(h.gameId, 77u);
        EXPECT_EQ(h.lastInstanceId, 100050);
        EXPECT_EQ(h.lastTileId, 10000020);
        EXPECT_EQ(h.codeFormat, 800);
        TearDown();
        SetUp();
    }
}

TEST_F(LoaderTest, OlderHeaderTagsSetTheOlderCodeFormat)
{
    for (const char* tag : {"GEN7", "GENL"}) {
        SCOPED_TRACE(tag);
        Build("name older\n");
        // The first chunk's tag follows eight bytes of file head. Overwriting its four letters
        // after Build and before Refusal changes the tag the loader meets and nothing else.
        std::memcpy(image_.data() + 8, tag, 4);
        ASSERT_EQ(Refusal(), "");
        EXPECT_EQ(g_GameHeader.codeFormat, 700);
        TearDown();
        SetUp();
    }
}

TEST_F(LoaderTest, ANonNumberGameSpeedIsRefused)
{
    Build("name nan\nmajor 2\n");
    const gb::ChunkInfo gen8 = Chunk("GEN8");
    // The game speed is the last word of the chunk in a version-2 game, hence the major version
    // above. A NaN makes every ordered comparison false, so a plain range check could let it
    // through.
    Put(gen8.payload + gen8.size - 4, 0x7FC00000u);  // a quiet NaN
    EXPECT_EQ(Refusal(), "the header's game speed is not a number");
}

} // namespace
