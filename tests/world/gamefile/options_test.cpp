// The options chunk in both layouts with its constants, the languages chunk, options.ini's
// section "Linux", and the debug-information file beside the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/text/ini.h"
#include "core/memory/memory.h"
#include "gamebuild/bytes.h"
#include "vm/code/code.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "world/gamefile/debug_info.h"
#include "assets/game_file.h"
#include "world/gamefile/language.h"
#include "world/gamefile/loader.h"
#include "world/loader_support.h"
#include "world/gamefile/options.h"

namespace {

using namespace option_bit;

// The hook that receives the colour is a lambda without captures, so the value has to reach the
// test through a variable outside it.
uint32_t s_windowColour;

// Covers how the flags word becomes the switches: some bits pass through, some are dropped, and
// the window setting and the header's major version change others.
TEST_F(LoaderTest, NewerLayoutOptionsFollowTheFlagsAndTheFixedRules)
{
    // One load per case: flags and major go into the built game, inAWindow into the command line,
    // and switches is the word expected afterwards.
    struct Case {
        uint32_t flags, major;
        bool inAWindow;
        uint32_t switches;
    };
    // In a window bit 0 is cleared, so 0x00600005 becomes 0x00600004. In the third case dropping
    // bit 19 and bits 28 to 31 of 0xF0080010 leaves 0x10, and version 2 adds 0x0C000000. The last
    // case shows that version 1 leaves those two bits alone when the flags already carry them.
    const Case cases[] = {
        // full screen, new audio, errors fatal, unset as number; cursor and the rest off
        {0x00600005, 1, false, 0x00600005},
        {0x00600005, 1, true, 0x00600004},
        // version 2 turns the collision tree and the bounding-box switch on; bits 19 and 28+ unread
        {0xF0080010, 2, false, 0x0C000010},
        {0x0C000000, 1, false, 0x0C000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_CommandLine.inAWindow = c.inAWindow;
        g_LoaderHooks.setWindowColour = [](uint32_t colour) { s_windowColour = colour; };
        gb::Game game = Parse("name o\nwindow_colour 0x123456\n");
        // These fields are set on the parsed description before Build turns it into the image, so
        // the chunk itself carries them.
        game.options.flags = c.flags;
        game.options.number = 30;
        game.header.major = c.major;
        Build(game);
        ASSERT_EQ(Refusal(), "");
        EXPECT_EQ(g_GameOptions.switches, c.switches);
        EXPECT_EQ(g_GameOptions.newAudioEngine, (c.flags & NewAudio) != 0);
        EXPECT_EQ(g_GameOptions.number, 30);
        EXPECT_EQ(g_GameOptions.byteOption, 0);
        EXPECT_EQ(s_windowColour, 0x123456u);
        // The framework calls this pair once per test, not per pass, so each load gets a fresh
        // fixture by hand. The final SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// The colour, flags and constant given here all differ from the defaults, so a value read from the
// chunk by mistake would show.
TEST_F(LoaderTest, AnOptionsChunkOfAnotherLayoutVersionKeepsTheDefaults)
{
    gb::Game game = Parse("name o\nwindow_colour 0x123456\nconstant a b\n");
    game.options.flags = 0x00200000;
    Build(game);
    // Done after Build, because the image must exist before the second word of the payload can be
    // overwritten with another layout version.
    Put(Chunk("OPTN").payload + 4, 3);
    g_CommandLine.errorDisplay = false;  // "-noerrors"
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(g_GameOptions.switches, ShowCursor | SixSwitches | Switch16 | Switch18);
    EXPECT_EQ(g_GameOptions.number, 100);
    EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
    EXPECT_EQ(g_GameOptions.byteOption, 255);
    EXPECT_EQ(g_GameConstants.count, 0);
    EXPECT_FALSE(g_GameOptions.errorDisplay) << "\"-noerrors\" stays in force over the defaults";
}

// Both major versions use the same words, so a difference in the switches can come only from the
// header's version.
TEST_F(LoaderTest, OlderLayoutOptionsMapOneWordPerSwitch)
{
    for (uint32_t major : {1u, 2u}) {
        SCOPED_TRACE(major);
        gb::Game game = Parse("name o\nwindow_colour 0x0000FF\nconstant VersionMajor 2\n");
        game.options.old_layout = true;
        // Sets bits 0 to 27. Of these, 0 to 23 without 19 arrive, which is 0x00F7FFFF; bits 26 and
        // 27 appear only with version 2, giving 0x0CF7FFFF, although the flags ask for them both
        // times.
        game.options.flags = 0x0FFFFFFF;
        game.options.number = 60;
        game.header.major = major;
        Build(game);
        ASSERT_EQ(Refusal(), "");
        // Bit 19 has no word; 24 and 25 are off; the tree and box switches follow version 2.
        EXPECT_EQ(g_GameOptions.switches, major > 1 ? 0x0CF7FFFFu : 0x00F7FFFFu);
        EXPECT_TRUE(g_GameOptions.newAudioEngine);
        EXPECT_EQ(g_GameOptions.number, 60);
        EXPECT_EQ(g_GameOptions.windowColour, 0xFFu);
        // Comes from the VersionMajor constant, not from the header, whose major is 1 in the first
        // pass.
        EXPECT_EQ(g_GameOptions.versionMajor, 2);
        TearDown();
        SetUp();
    }
}

// Two kinds of special constant are told apart: the ones starting with @@ set an option and
// disappear, while the version constants set an option and stay listed.
TEST_F(LoaderTest, SpecialConstantsSetTheirOptionAndLeaveTheList)
{
    struct Case {
        const char* drawColour;
        uint32_t value;
    };
    // The text is read with its base prefix: 0xFF0000 is 255 * 65536 = 16711680, and the leading
    // zero makes 010 octal, hence 8.
    for (const Case& c : {Case{"0xFF0000", 16711680u}, Case{"255", 255u}, Case{"010", 8u}}) {
        SCOPED_TRACE(c.drawColour);
        Build(std::string("name k\nconstant first 1\nconstant @@SleepMargin 12\nconstant @@DrawColour ") +
              c.drawColour + "\nconstant VersionMajor 3\nconstant VersionMinor 14\n");
        ASSERT_EQ(Refusal(), "");
        EXPECT_EQ(g_GameOptions.drawColour, c.value);
        EXPECT_TRUE(g_GameOptions.drawColourSet);
        EXPECT_EQ(g_GameOptions.sleepMargin, 12);
        // Five constants go in and the two with @@ drop out; the remaining three close the gap and
        // keep their order.
        ASSERT_EQ(g_GameConstants.count, 3);
        EXPECT_STREQ(g_GameConstants.names[0], "first");
        EXPECT_STREQ(g_GameConstants.values[0], "1");
        EXPECT_STREQ(g_GameConstants.names[1], "VersionMajor");
        EXPECT_STREQ(g_GameConstants.names[2], "VersionMinor");
        EXPECT_EQ(g_GameOptions.versionMajor, 3);
        EXPECT_EQ(g_GameOptions.versionMinor, 14);
        TearDown();
        SetUp();
    }
}

// A text is found by the index of its key: greet is 0 and bye is 1, so texts[0] of Deutsch is
// "hallo".
TEST_F(LoaderTest, LanguagesKeepTheirTextsPerKey)
{
    Build("name l\nlanguage_keys greet bye\nlanguage English GB hello goodbye\nlanguage Deutsch DE hallo tschuess\n");
    ASSERT_EQ(Refusal(), "");
    ASSERT_EQ(g_Languages.entryCount, 2);
    ASSERT_EQ(g_Languages.languageCount, 2);
    EXPECT_EQ(g_Languages.current, 0);
    EXPECT_STREQ(g_Languages.keys[1], "bye");
    EXPECT_STREQ(g_Languages.languages[1].name, "Deutsch");
    EXPECT_STREQ(g_Languages.languages[1].region, "DE");
    EXPECT_STREQ(g_Languages.languages[1].texts[0], "hallo");
    EXPECT_STREQ(g_Languages.languages[0].texts[1], "goodbye");
    TearDown();
    SetUp();

    Build("name l\nlanguage_keys greet\n");  // keys but no language
    ASSERT_EQ(Refusal(), "");
    // Without a language there is nothing to select, so current is -1 rather than 0, and the lone
    // key is not counted either.
    EXPECT_EQ(g_Languages.current, -1);
    EXPECT_EQ(g_Languages.entryCount, 0);
}

// A scratch directory beside which a game's companion files lie.
class CompanionFiles : public LoaderTest {
public:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // mkdtemp replaces the X characters in place, so it needs a writable array and not a
        // string literal.
        char templ[] = "/tmp/rt_companion_XXXXXX";
        dir_ = mkdtemp(templ);
        game_ = dir_ + "/game.unx";
    }
    void TearDown() override
    {
        // The ini file and the two strings are held by globals and would otherwise carry over into
        // the next test.
        delete g_GameIniFile;
        g_GameIniFile = nullptr;
        MEMORY_FREE(g_LinuxOptions.displayName);
        MEMORY_FREE(g_LinuxOptions.debugAddress);
        // Puts back the starting values, port 6502 included, and clears the two pointers whose
        // memory was just freed.
        g_LinuxOptions = {false, false, false, false, nullptr, false, nullptr, 6502};
        LoaderTest::TearDown();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the loader opens it. A second call with the same name replaces the contents.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // game_ is only a path from which the companion files are located; the fixture creates no file
    // there.
    std::string dir_, game_;
};

TEST_F(CompanionFiles, OptionsIniSetsTheLinuxOptions)
{
    // The values cover the accepted spellings of a switch: True and a nonzero number such as 7
    // turn it on, False and text that is no number such as abc turn it off.
    Write("options.ini", "[Linux]\nDisplayName=My Game\nOrientLandscape=False\nOrientLandscapeFlipped=7\n"
                         "OrientPortrait=abc\nOrientPortraitFlipped=True\nDebug=1\nTrace=1\nNewDebugger=0\n"
                         "debugIP=127.0.0.1:6510\n");
    Loader_ReadCompanionFiles(game_.c_str());
    ASSERT_NE(g_GameIniFile, nullptr);
    EXPECT_STREQ(Options_WindowTitle(), "My Game");
    EXPECT_FALSE(g_LinuxOptions.orientLandscape);
    EXPECT_TRUE(g_LinuxOptions.orientLandscapeFlipped);
    EXPECT_FALSE(g_LinuxOptions.orientPortrait);
    EXPECT_TRUE(g_LinuxOptions.orientPortraitFlipped);
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugLevel, 2);
    EXPECT_TRUE(g_CommandLine.trace);
    // An address with a port switches the remote debugger on whatever NewDebugger says.
    EXPECT_TRUE(g_LinuxOptions.remoteDebugger);
    EXPECT_STREQ(g_LinuxOptions.debugAddress, "127.0.0.1");
    EXPECT_EQ(g_LinuxOptions.debugPort, 6510);

    // Without a port the flag stays as NewDebugger set it, and the port as it was.
    Write("options.ini", "[Linux]\nNewDebugger=0\ndebugIP=10.0.0.2\n");
    // Read again without a TearDown between, so the port still expected is 6510 from the first
    // reading, not the initial 6502.
    Loader_ReadCompanionFiles(game_.c_str());
    EXPECT_FALSE(g_LinuxOptions.remoteDebugger);
    EXPECT_STREQ(g_LinuxOptions.debugAddress, "10.0.0.2");
    EXPECT_EQ(g_LinuxOptions.debugPort, 6510);
}

// No options.ini is written, so no ini file is opened and the title falls back to the game's
// header.
TEST_F(CompanionFiles, WithoutDisplayNameTheTitleIsTheHeadersDisplayName)
{
    Build("name g\ndisplay Shown\n");
    Loader_ReadCompanionFiles(game_.c_str());
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(g_GameIniFile, nullptr);
    EXPECT_STREQ(Options_WindowTitle(), "Shown");
}

// A debug-information file whose DBGI chunk gives per code entry {record, line table}.
std::string DebugFile(bool goodLength)
{
    gb::ByteWriter w;
    w.bytes("FORM", 4);
    w.u32(0);                  // container length, set below
    w.bytes("DBGI", 4);
    w.u32(0);                  // chunk length, set below
    w.u32(3);                  // 16: three entries
    w.u32(64);                 // entry 0: record at 64, line table at 72
    w.u32(72);
    w.u32(0x7FFFFFF0);         // entry 1: both outside the file
    w.u32(0x7FFFFFF0);
    w.u32(64);                 // entry 2: a line table longer than the file
    // The offsets in the entries are absolute and fixed, so the gap after the last entry at 44 is
    // filled up to 64.
    w.u32(92);
    while (w.size() < 64) w.u8(0);
    w.u32(96);                 // 64: the record: source text at 96
    w.u32(0);
    w.u32(4);                  // 72: four words: two line entries {offset, position}
    w.u32(0);
    w.u32(0);
    w.u32(8);
    w.u32(3);
    w.u32(1000);               // 92: a thousand entries that are not there
    w.text("src");             // 96
    w.align(4);
    // Each length counts the bytes after its own field: with 100 bytes in all, the chunk holds 84
    // and the container 92. The bad variant claims 93.
    w.patch32(12, w.size() - 16);
    w.patch32(4, w.size() - 8 + (goodLength ? 0 : 1));
    return std::string(w.data().begin(), w.data().end());
}

TEST_F(CompanionFiles, TheDebugInformationGivesCodeTheirSourceAndLines)
{
    Write("game.qndebug", DebugFile(true));
    Build("name g\ncode c\n  exit.i\nend\n");
    Loader_ReadCompanionFiles(game_.c_str());
    ASSERT_EQ(Refusal(), "");
    const char* source;
    const uint8_t* lines;
    int32_t bytes;
    ASSERT_TRUE(DebugInfo_ForEntry(0, &source, &lines, &bytes));
    EXPECT_STREQ(source, "src");
    // The table's count of four words, in bytes.
    EXPECT_EQ(bytes, 16);
    EXPECT_FALSE(DebugInfo_ForEntry(1, &source, &lines, &bytes)) << "offsets outside the file are no information";
    // Entry 2 has a good record, so the call succeeds; only its table is dropped, since 1000 words
    // cannot fit in a file of 100 bytes.
    ASSERT_TRUE(DebugInfo_ForEntry(2, &source, &lines, &bytes));
    EXPECT_EQ(lines, nullptr) << "a table longer than the file is none";
    EXPECT_FALSE(DebugInfo_ForEntry(3, &source, &lines, &bytes));

    // A code object looks up its debug information while it is constructed, so the debug file has
    // to be read first.
    CCode code(0);
    ASSERT_NE(code.lineTable, nullptr);
    EXPECT_EQ(code.lineTable->length, 16);
    EXPECT_STREQ(code.source, "src");
}

TEST_F(CompanionFiles, ADebugFileOfTheWrongLengthIsIgnored)
{
    // Apart from the container length this is the file the previous test accepts, so the length
    // alone causes the rejection.
    Write("game.qndebug", DebugFile(false));
    Loader_ReadCompanionFiles(game_.c_str());
    const char* source;
    const uint8_t* lines;
    int32_t bytes;
    EXPECT_FALSE(DebugInfo_ForEntry(0, &source, &lines, &bytes));
}

} // namespace
