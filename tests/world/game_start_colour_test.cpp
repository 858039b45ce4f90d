// The draw colour a game starts with: the world's game-start step gives a version-2 game the
// colour its options set (or white), an older game black.
#include <gtest/gtest.h>

#include "render/draw/primitives.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"
#include "world/gamefile/options.h"
#include "world/rooms/render_install.h"

namespace {

TEST(GameStart, DrawColourOfVersionTwoGames)
{
    Render_Install();
    struct Case {
        bool version2, optionSet;
        uint32_t option, want;
    } cases[] = {
        {true, true, 0x80112233u, 0x80112233u},
        {true, false, 0, 0xFFFFFFFFu},
        {false, true, 0x80112233u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        GR_ResetDrawColour();
        g_GameHeader.version2 = c.version2;
        g_GameOptions.drawColourSet = c.optionSet;
        g_GameOptions.drawColour = c.option;
        g_GameLoopHooks.gameStartGraphics();
        EXPECT_EQ(GR_GetDrawColour(), c.want) << c.version2 << c.optionSet;
    }
    g_GameHeader.version2 = false;
    g_GameOptions.drawColourSet = false;
    GR_ResetDrawColour();
}

}  // namespace
