// For-in played in an object-globals game: a name an object owns is listed once from it, even
// when the property it shadows holds the same value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

TEST(ForInPlay, AnOwnPropertyEqualToTheInheritedOneIsListedOnce)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const GameRun run = PlayGame("js_forin_shadow", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {"q,r,", "done"};
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

} // namespace
