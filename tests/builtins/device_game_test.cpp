// The runner plays tests/games/device.game in a 640 x 480 window whose room view makes a
// 320 x 480 application surface: one table of the device, display and system-information
// answers, under two environment languages, and the GUI size reset by the next room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "world/game_run_support.h"

namespace {

class DeviceGame : public testing::Test {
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
        const char* previousCtype = std::getenv("LC_CTYPE");
        const std::string savedCtype = previousCtype ? previousCtype : "";
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", lang, 1);
        GameRun run = PlayGame("device", {"-noerrors"});
        previous ? setenv("LANG", saved.c_str(), 1) : unsetenv("LANG");
        if (previousAll)
            setenv("LC_ALL", savedAll.c_str(), 1);
        if (previousCtype)
            setenv("LC_CTYPE", savedCtype.c_str(), 1);
        return run;
    }
};

TEST_F(DeviceGame, OneTableOfAnswers)
{
    const GameRun run = PlayWithLang("C.UTF-8");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<std::string, std::string> expected = {
        {"region", "us"},
        {"language", "C."},
        {"compiled", "0"},
        {"focus", "1"},
        {"raw x 10", "0"},
        {"raw y -1", "0"},
        {"gui w set", "640"},
        {"gui h set", "360"},
        {"gui w back", "640"},       // the window's
        {"gui h back", "480"},
        {"gl_vendor_string", "1"},
        {"gl_renderer_string", "1"},
        {"gl_version_string", "1"},
        {"timer up", "1"},
        {"surface on", "1"},
        {"surface off", "0"},
        {"surface back", "1"},
        // The 320 x 480 surface pillar-boxed in the window, then the whole window with it off.
        {"pos on 0", "160"}, {"pos on 1", "0"}, {"pos on 2", "480"}, {"pos on 3", "480"},
        {"pos off 0", "0"}, {"pos off 1", "0"}, {"pos off 2", "640"}, {"pos off 3", "480"},
        {"pos back 0", "160"}, {"pos back 1", "0"}, {"pos back 2", "480"}, {"pos back 3", "480"},
        {"gui w next room", "640"},   // a new room's GUI follows the window again
    };
    const std::map<std::string, std::string> probes = GameProbes(run.output);
    for (const auto& [label, value] : expected) {
        const auto found = probes.find(label);
        EXPECT_TRUE(found != probes.end() && found->second == value)
            << label << ": " << (found != probes.end() ? found->second : "<missing>") << ", expected " << value;
    }

    // A locale the system cannot set leaves the first code.
    const GameRun plain = PlayWithLang("xx_NOWHERE.UTF-8");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(GameProbes(plain.output)["language"], "en");
}

}  // namespace
