// The command-line tokeniser, the parameter list and the options it sets.
#include <gtest/gtest.h>

#include "vm/run/interpreter.h"
#include "platform/system/command_line.h"

#include <string>
#include <vector>

using Tokens = std::vector<std::string>;

TEST(CommandLine, Tokens)
{
    struct Case {
        std::string text;
        Tokens tokens;
    } cases[] = {
        {"-game \"my game.unx\"", {"-game", "my game.unx"}},
        {"ab\"c d\"e", {"abc de"}},
        {"  a\t\tb\x01" "c\n", {"a", "b", "c"}},
        // Bytes of 0x80 and above separate outside quotes and are kept inside them.
        {"caf\xC3\xA9 x", {"caf", "x"}},
        {"\"caf\xC3\xA9\" x", {"caf\xC3\xA9", "x"}},
        {"\"\" x", {"", "x"}},
        {"\"open quote", {"open quote"}},
        {"-profiledump f 3", {"-profiledump", "f", "3"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        CommandLine_Parse(c.text.c_str());
        EXPECT_EQ(g_Parameters, c.tokens) << c.text;
    }
}

TEST(CommandLine, LongLinesAndTokensAreKeptWhole)
{
    std::string text, longToken(10000, 'x');
    for (int i = 0; i < 150; ++i) text += "t" + std::to_string(i) + " ";
    text += "-game " + longToken;
    CommandLine_Parse(text.c_str());
    ASSERT_EQ(g_Parameters.size(), 152u);
    EXPECT_EQ(g_Parameters[149], "t149");
    EXPECT_EQ(g_CommandLine.gameFile, longToken);
}

TEST(CommandLine, GameExitAndDebug)
{
    CommandLine_Parse("-game a.unx -exit r1 -game \"b c.unx\" -exit r2");
    EXPECT_EQ(g_CommandLine.gameFile, "b c.unx");
    EXPECT_EQ(g_CommandLine.exitGame, "r2");

    // "-debug" counts only before the first "-game" given...
    CommandLine_Parse("-game a.unx -debug");
    EXPECT_FALSE(g_CommandLine.debug);
    CommandLine_Parse("-debug -game a.unx -audiodebug");
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugLevel, 0x12);
    // ...and the default game placed last by the entry point yields to the user's.
    CommandLine_Parse("-debug -game mine.unx -game game.unx", true);
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.gameFile, "mine.unx");
}

TEST(CommandLine, LaunchLinks)
{
    struct Case {
        const char* text;
        const char* arg;
    } cases[] = {
        {"bwplayer://launch/me/", "launch/me"},
        {"bwplayer:abc", "abc"},
        {"bwplayer:", ""},
        {"bwplayer:///", ""},
    };
    for (const Case& c : cases) {
        g_CommandLine.launchArgGiven = false;
        CommandLine_Parse(c.text);
        EXPECT_TRUE(g_CommandLine.launchArgGiven) << c.text;
        EXPECT_EQ(g_CommandLine.launchArg, c.arg) << c.text;
        EXPECT_EQ(g_Parameters, Tokens{c.text});
    }
}

TEST(CommandLine, ValueOptions)
{
    CommandLine_Parse("-profiledump prof.txt 3 -record in.rec -sleepmargin 7 -output o -dir d");
    EXPECT_EQ(g_CommandLine.profileDumpFile, "prof.txt");
    EXPECT_EQ(g_CommandLine.profileDumpCount, 3);
    EXPECT_TRUE(g_CommandLine.recording);
    EXPECT_EQ(g_CommandLine.inputFile, "in.rec");
    EXPECT_EQ(g_CommandLine.sleepMargin, 7);
    EXPECT_TRUE(g_CommandLine.sleepMarginGiven);
    EXPECT_EQ(g_Parameters.size(), 11u);
    // A value is never taken as an option itself.
    CommandLine_Parse("-output -noaudio");
    EXPECT_EQ(g_CommandLine.outputFile, "-noaudio");
    EXPECT_TRUE(g_CommandLine.audio);
    // A value option at the end takes an empty value.
    CommandLine_Parse("-sleepmargin");
    EXPECT_EQ(g_CommandLine.sleepMargin, 0);
    EXPECT_EQ(g_Parameters, Tokens{"-sleepmargin"});
}

TEST(CommandLine, PerRunOptionsAreResetOthersKept)
{
    CommandLine_Parse("-noaudio -ext -oldexec -inawindow -playback p.rec -trace -noerrors -headless");
    EXPECT_FALSE(g_CommandLine.audio);
    EXPECT_FALSE(g_CommandLine.extensionCalls);
    EXPECT_FALSE(g_CommandLine.newExecution);
    EXPECT_TRUE(g_CommandLine.inAWindow);
    EXPECT_TRUE(g_CommandLine.playback);
    // The interpreter follows: no code runs, every run is traced.
    EXPECT_FALSE(g_VMSwitches.interpreterOn);
    EXPECT_TRUE(g_VMSwitches.callTrace);
    CommandLine_Parse(nullptr);
    EXPECT_TRUE(g_VMSwitches.interpreterOn);
    EXPECT_TRUE(g_CommandLine.audio);
    EXPECT_TRUE(g_CommandLine.extensionCalls);
    EXPECT_TRUE(g_CommandLine.newExecution);
    EXPECT_FALSE(g_CommandLine.inAWindow);
    EXPECT_FALSE(g_CommandLine.playback);
    EXPECT_TRUE(g_CommandLine.trace);
    EXPECT_FALSE(g_CommandLine.errorDisplay);
    EXPECT_TRUE(g_CommandLine.headless);
    g_CommandLine = CommandLineOptions{};
    CommandLine_Parse(nullptr);
}

TEST(CommandLine, FromArgumentsPutsTheDefaultGameLast)
{
    char prog[] = "runner", a[] = "-game", b[] = "my game.unx", d[] = "-debug";
    char* none[] = {prog};
    EXPECT_EQ(CommandLine_FromArguments(1, none).text, "-game game.unx");
    CommandLineText line = CommandLine_FromArguments(1, none);
    CommandLine_Parse(line.text.c_str(), line.trailingDefaultGame);
    EXPECT_EQ(g_CommandLine.gameFile, "game.unx");

    // The user's game wins over the default after it; a blank inside an argument splits it;
    // the parameter list ends with the default's two tokens.
    char* args[] = {prog, a, b};
    line = CommandLine_FromArguments(3, args);
    EXPECT_EQ(line.text, "-game my game.unx -game game.unx");
    EXPECT_TRUE(line.trailingDefaultGame);
    CommandLine_Parse(line.text.c_str(), line.trailingDefaultGame);
    EXPECT_EQ(g_CommandLine.gameFile, "my");
    EXPECT_EQ(g_Parameters, (Tokens{"-game", "my", "game.unx", "-game", "game.unx"}));

    // "-debug" before any game of the user's counts; the default after it does not undo it.
    char* debugArgs[] = {prog, d};
    line = CommandLine_FromArguments(2, debugArgs);
    CommandLine_Parse(line.text.c_str(), line.trailingDefaultGame);
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.gameFile, "game.unx");

    // Without the flag (a switched-to game's text) the last "-game" wins as written.
    CommandLine_Parse("-game a.unx -game game.unx");
    EXPECT_EQ(g_CommandLine.gameFile, "game.unx");
}
