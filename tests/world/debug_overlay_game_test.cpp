// The debug overlay in a whole game, read back from the runner's window: with "-debug" and a
// draw event that takes at least 30 ms of the 66.7 ms target, the timing bars' row shows the
// draw phase's colour over at least 30 / 66.7 of the width, with white quarter marks; without
// it, that row keeps the room colour.
#include <gtest/gtest.h>

#include "gamebuild/description.h"
#include "platform/x11_support.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr uint32_t kRoom = 0x203040;        // room colour 0x403020 (red in the low byte) as X RGB
constexpr uint32_t kDrawPhase = 0xFFFF00;   // marker colour 0xFF00FFFF as X RGB
constexpr uint32_t kWhite = 0xFFFFFF;

class OverlayGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe = OpenProbe();
        if (!probe)
            GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
        title = "overlay_game_" + std::to_string(getpid());
        fs::copy_file(RUNNER_EXE, dir.Path() + "/runner");
        fs::permissions(dir.Path() + "/runner", fs::perms::owner_all);
        // The draw event spins until get_timer has moved on 30,000 microseconds.
        dir.WriteFile("game.unx", gb::make_game("name overlay_game\ndisplay " + title +
                                                "\nwindow 320 240\n"
                                                "object obj_slow\n  event draw\n"
                                                "    call.i get_timer 0\n    pop.v.v local.t\n"
                                                "  spin:\n    call.i get_timer 0\n    push.l.v local.t\n"
                                                "    sub.v.v\n    push.i 30000\n    set.i.v lt\n    bt spin\n"
                                                "  end\nend\n"
                                                "room rm_main\n  size 320 240\n  speed 15\n  colour 0x403020\n"
                                                "  instance obj_slow 0 200\nend\n"));
    }
    void TearDown() override
    {
        KillChild(&pid);
        if (probe)
            XCloseDisplay(probe);
    }

    void Start(bool debug)
    {
        pid = fork();
        if (pid == 0) {
            freopen((dir.Path() + "/out.txt").c_str(), "w", stdout);
            freopen((dir.Path() + "/err.txt").c_str(), "w", stderr);
            const std::string exe = dir.Path() + "/runner";
            if (debug)
                execl(exe.c_str(), exe.c_str(), "-debug", static_cast<char*>(nullptr));
            else
                execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Row 18 of the window (the bars' middle) once the condition holds for it, or the last seen.
    std::vector<uint32_t> Row18When(Window w, bool (*ready)(const std::vector<uint32_t>&))
    {
        std::vector<uint32_t> row;
        WaitUntil([&] {
            int width = 0, height = 0;
            const std::vector<uint32_t> all = GrabWindow(probe, w, width, height);
            if (width != kWidth || height < 20)
                return false;
            row.assign(all.begin() + 18 * width, all.begin() + 19 * width);
            for (uint32_t& p : row)
                p &= 0xFFFFFF;
            return ready(row);
        });
        return row;
    }

    ScratchDir dir;
    Display* probe = nullptr;
    std::string title;
    pid_t pid = 0;
};

int Count(const std::vector<uint32_t>& row, uint32_t colour)
{
    int n = 0;
    for (uint32_t p : row)
        n += p == colour;
    return n;
}

TEST_F(OverlayGame, DebugDrawsTheDrawPhaseBarAndQuarterMarks)
{
    Start(true);
    const Window w = WaitForWindowNamed(probe, title);
    ASSERT_NE(w, 0u);
    const std::vector<uint32_t> row = Row18When(w, [](const std::vector<uint32_t>& r) {
        return Count(r, kDrawPhase) > 0;
    });
    ASSERT_EQ(row.size(), size_t(kWidth));
    // At least 30 of the 66.7 ms: a frame slower than that only widens the bar.
    EXPECT_GE(Count(row, kDrawPhase), kWidth * 30000 / 66667 - 2);
    // The inner marks; those at 0 and the full width lie on the window's edges.
    for (int k = 1; k < 4; ++k) {
        const int x = k * (kWidth / 4);
        const bool mark = row[size_t(x - 1)] == kWhite || row[size_t(x)] == kWhite || row[size_t(x + 1)] == kWhite;
        EXPECT_TRUE(mark) << "quarter mark at " << x;
    }
}

TEST_F(OverlayGame, WithoutDebugTheRowKeepsTheRoomColour)
{
    Start(false);
    const Window w = WaitForWindowNamed(probe, title);
    ASSERT_NE(w, 0u);
    const std::vector<uint32_t> row = Row18When(w, [](const std::vector<uint32_t>& r) {
        return Count(r, kRoom) > 0;
    });
    EXPECT_EQ(Count(row, kRoom), kWidth);
}

}  // namespace
