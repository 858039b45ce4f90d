// The runner plays tests/games/math_builtins.game: every printed result of its room creation
// code against one table, the random rows recomputed from the generator's draws, case mapping
// under two environment locales, and the fatal errors of games that misuse the built-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/maths/random.h"
#include "gamebuild/description.h"
#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

const Lines kExpected = {
    "2.50", "0.33", "-0.00", "100000000000000000000.00",   // string(): two decimals unless integral
    "31",                                                   // real("0x1F")
    "  3.14", "12345.7", "2", "abc",                        // string_format: width, rounding, strings
    "4.999999523162842", "-0.0",                            // lengthdir_x(10, 60) and (10, 90)
    "315", "270", "-180", "5",                              // directions, angle_difference, distance
    "2", "1", "3", "0",                                     // round(2.5), is_int64(min(..)), median, clamp
    "0.50", "0", "int64",                                   // dsin(30), dcos(90), typeof
    "5", "3", "aXXa", "4", "ell", "aXYbc", "hlo",           // string built-ins over UTF-8
    "\xE2\x82\xAC", "8364",                                 // chr, ord
    "{ { x,x,x },  }", "0", "2",                            // array_create and packed rows
    "9",                                                    // array_set seen through an alias
    "1",                                                    // 1 == 1.4 with epsilon 0.5
};

// The lines between two marker lines.
Lines Between(const Lines& lines, const std::string& from, const std::string& to)
{
    Lines out;
    bool in = false;
    for (const std::string& line : lines) {
        if (line == to)
            break;
        if (in)
            out.push_back(line);
        if (line == from)
            in = true;
    }
    return out;
}

class MathGame : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    }

    GameRun PlayWithLang(const char* lang)
    {
        const char* previous = std::getenv("LANG");
        const std::string saved = previous ? previous : "";
        const char* previousAll = std::getenv("LC_ALL");
        const std::string savedAll = previousAll ? previousAll : "";
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", lang, 1);
        GameRun run = PlayGame("math_builtins", {"-headless"});
        previous ? setenv("LANG", saved.c_str(), 1) : unsetenv("LANG");
        if (previousAll)
            setenv("LC_ALL", savedAll.c_str(), 1);
        return run;
    }

    // Plays a game of one room whose creation code is the given assembly.
    GameRun PlayCode(const std::string& name, const std::string& code)
    {
        const std::string description = "name " + name + "\nroom rm\n  code\n" + code + "\n  end\nend\n";
        const std::vector<uint8_t> bytes = gb::make_game(description);
        std::ofstream(std::string(RUNNER_BINARY_DIR) + "/games/" + name + ".unx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return PlayGame(name, {"-headless"});
    }
};

TEST_F(MathGame, EveryResultAsPrinted)
{
    const GameRun run = PlayWithLang("C.UTF-8");
    ASSERT_EQ(run.status, 0) << run.output;
    Lines lines = Between(run.lines, "-- begin", "-- random");
    ASSERT_EQ(lines.size(), kExpected.size() + 2) << run.output;
    // Case mapping follows the environment's locale.
    EXPECT_EQ(lines[lines.size() - 2], "\xC3\x89");   // string_upper("é")
    EXPECT_EQ(lines[lines.size() - 1], "\xC3\xA0" "b");   // string_lower("ÀB")
    lines.resize(kExpected.size());
    EXPECT_EQ(lines, kExpected);
}

TEST_F(MathGame, CaseMappingUnderTheCLocaleKeepsOtherLetters)
{
    const GameRun run = PlayWithLang("C");
    ASSERT_EQ(run.status, 0) << run.output;
    const Lines lines = Between(run.lines, "-- begin", "-- random");
    ASSERT_GE(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[lines.size() - 2], "\xC3\xA9");
    EXPECT_EQ(lines[lines.size() - 1], "\xC3\x80" "b");
}

// Seeded with 42, the random rows agree between runs and with the generator's own draws: two
// per irandom, one per random_range and choose with arguments, none for choose().
TEST_F(MathGame, RandomRowsFollowTheSeed)
{
    const GameRun first = PlayWithLang("C");
    const GameRun second = PlayWithLang("C");
    const Lines lines = Between(first.lines, "-- random", "-- end");
    EXPECT_EQ(lines, Between(second.lines, "-- random", "-- end"));

    Random_SetSeed(42);
    auto draw63 = [] {
        const uint64_t low = Random_Next();
        return (uint64_t(Random_Next() & 0x7FFFFFFFu) << 32) | low;
    };
    Lines expected;
    expected.push_back(std::to_string(draw63() % 101));
    expected.push_back(std::to_string(1 + draw63() % 6));
    char text[64];
    std::snprintf(text, sizeof text, "%15.15f", Random_Next() / 4294967296.0);
    expected.push_back(text);
    expected.push_back(std::string(1, char('a' + Random_Next() % 3)));
    expected.push_back("0");
    expected.push_back(std::to_string(draw63() % 101));
    expected.push_back("42");
    expected.push_back("4294967295");
    EXPECT_EQ(lines, expected) << first.output;
}

struct FatalCase {
    const char* name;
    const char* code;
    const char* message;
};

// Misused built-ins end the game with status 1 and the error's exact text.
TEST_F(MathGame, FatalErrorsEndTheGame)
{
    const FatalCase cases[] = {
        {"math_error_index",
         "    push.i 1\n    conv.i.v\n    push.i 3\n    conv.i.v\n    call.i array_create 2\n    pop.v.v global.a\n"
         "    push.i 5\n    conv.i.v\n    push.v global.a\n    call.i array_get 2\n    popz.v\n",
         "array_get :: Index [0,5] out of range [1,3]"},
        {"math_error_float",
         "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
         "    push.s \"1\"\n    conv.s.v\n    call.i point_distance 4\n    popz.v\n",
         "point_distance argument 1 incorrect type (string) expecting a Number (QNGF)"},
        // A short call: the value below the arguments is never read as argument 3.
        {"math_error_short",
         "    push.i 7\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
         "    call.i point_distance 2\n    popz.v\n    popz.v\n",
         "point_distance argument 3 incorrect type (undefined) expecting a Number (QNGF)"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GameRun run = PlayCode(c.name, c.code);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

}  // namespace
