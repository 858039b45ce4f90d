// Every game the tests build with our tools (build/games/*.unx, from tests/games/) loads with the
// runner's built-ins, and every code unit in it prepares: the preparation's checks, the stack
// the handlers build among them, take all the code the tools make. The games named js_bad_unit_*
// hold one unit that fails the check on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/game_file.h"
#include "builtins/registration.h"
#include "sim/sim_install.h"
#include "sound/sound_install.h"
#include "vm/code/code.h"
#include "world/gamefile/chunk_table.h"
#include "world/gamefile/loader.h"
#include "world/run/startup.h"

namespace {

TEST(TestGames, EveryCodeUnitOfEveryGamePrepares)
{
    std::vector<std::filesystem::path> games;
    for (const auto& entry : std::filesystem::directory_iterator(RUNNER_BINARY_DIR "/games"))
        if (entry.path().extension() == ".unx")
            games.push_back(entry.path());
    std::sort(games.begin(), games.end());
    ASSERT_FALSE(games.empty());
    // Each game as the runner takes it: its start-up (every group of built-ins, as the game links
    // its calls to them), the load, then its shutdown.
    g_StartupHooks.installBuiltins = Builtins_Install;
    g_StartupHooks.installSim = Sim_Install;
    g_StartupHooks.installAudio = Sound_Install;
    int32_t units = 0;
    for (const std::filesystem::path& game : games) {
        SCOPED_TRACE(game.filename().string());
        std::ifstream in(game, std::ios::binary);
        std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        file.push_back(0);   // as the whole-file reader does
        ASSERT_TRUE(Subsystems_Init());
        EXPECT_TRUE(Loader_FirstPass(file.data(), file.size() - 1) && Loader_SecondPass()) << GameFile_Error();
        const bool oneBad = game.stem().string().rfind("js_bad_unit", 0) == 0;
        int32_t refused = 0;
        for (int32_t i = 0; i < g_GameData.codeCount; ++i) {
            CCode code(i);
            char error[160] = "";
            if (code.bytecode && !VMBuffer_Prepare(code.bytecode, code.startOffset, error, sizeof error)) {
                ++refused;
                EXPECT_TRUE(oneBad) << code.name << ": " << error;
            }
            ++units;
        }
        EXPECT_EQ(refused, oneBad ? 1 : 0);
        Runner_Shutdown();
        ChunkTable_ResetResources();
        Loader_FreeGameData();
    }
    EXPECT_GT(units, int32_t(games.size()));
}

} // namespace
