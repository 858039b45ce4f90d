// The built-in groups register their names in one fixed order: the table matches the golden
// list (names, argument counts, order), version-2 games go without instance_create, and the
// log names every group step.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/registration.h"
#include "core/system/console.h"
#include "vm/calls/builtin_table.h"
#include "platform/system/command_line.h"
#include "world/gamefile/header.h"

namespace {

std::vector<std::string> Registered()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < g_BuiltinCount; ++i)
        lines.push_back(std::string(g_BuiltinFunctions[i].name) + " " +
                        std::to_string(g_BuiltinFunctions[i].argCount));
    return lines;
}

// The golden list: one "name argument-count" per line; '#' starts a comment line, and a line
// marked "v1 " or "v2 " belongs to older or to version-2 games only.
std::vector<std::string> Golden(bool version2 = false)
{
    std::ifstream in(RUNNER_SOURCE_DIR "/tests/builtins/registered_builtins.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.starts_with("v1 ") || line.starts_with("v2 ")) {
            if ((line[1] == '2') != version2)
                continue;
            line.erase(0, 3);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> RegisterFor(bool version2)
{
    Function_FreeTable();
    const bool saved = g_GameHeader.version2;
    g_GameHeader.version2 = version2;
    InitBSLFunctions();
    g_GameHeader.version2 = saved;
    std::vector<std::string> names = Registered();
    Function_FreeTable();
    return names;
}

TEST(BuiltinRegistration, TheTableHoldsTheGoldenListInOrder)
{
    const std::vector<std::string> golden = Golden();
    ASSERT_FALSE(golden.empty());
    const std::vector<std::string> names = RegisterFor(false);
    EXPECT_EQ(names.size(), golden.size());
    for (size_t i = 0; i < names.size() && i < golden.size(); ++i)
        EXPECT_EQ(names[i], golden[i]) << "at registration " << i;
}

TEST(BuiltinRegistration, VersionTwoGamesHaveNoInstanceCreate)
{
    std::vector<std::string> expected = Golden(true);
    std::erase(expected, std::string("instance_create 3"));
    EXPECT_EQ(RegisterFor(true), expected);
}

TEST(BuiltinRegistration, EveryStepIsLoggedInOrder)
{
    LoaderConsole->SetPrinting(true);
    testing::internal::CaptureStdout();
    RegisterFor(false);
    std::string log = testing::internal::GetCapturedStdout();
    LoaderConsole->SetPrinting(false);
    // The gamepad step reads the shipped mappings, quietly, and then starts the device back
    // end, which reports its own start-up lines.
    const size_t from = log.find("Gamepad..") + 9, to = log.find("Buffers..");
    ASSERT_LT(from, to);
    EXPECT_EQ(log.substr(from, to - from).find("GAMEPAD: Initialising Ubuntu support\n"), 0u)
        << log.substr(from, to - from);
    log.erase(from, to - from);
    EXPECT_EQ(log,
              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
              "Physics..Gamepad..Buffers..Networking..Shaders..InitPushFunctions...Quon..Fini\n");
}

}  // namespace

namespace {

TEST(BuiltinRegistration, ARestrictedRunHasNoExternalLibraryNames)
{
    const bool saved = g_CommandLine.steam;
    g_CommandLine.steam = true;
    const std::vector<std::string> restricted = RegisterFor(false);
    g_CommandLine.steam = saved;
    for (const std::string& line : restricted)
        EXPECT_FALSE(line.starts_with("external_")) << line;
    EXPECT_EQ(restricted.size() + 21, Golden().size());
}

}  // namespace
