// Motion planning: µs per mp_grid_path from corner to corner of a 200 x 200 grid with 30%
// blocked cells (a fixed seed; a free lane along the left and bottom edges keeps a route),
// with and without diagonals, and the C library allocations per path once the search queue
// and the path have grown (the memory manager is left without its pools, so each block is one
// such call); and ns per mp_potential_step of one instance among 200 solid obstacles in a
// running room, with the collision tree on and off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gamebuild/description.h"
#include "sim/motion/motion_grid.h"
#include "sim/motion/motion_planner.h"
#include "sim/path.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/gamefile/options.h"

#include "../allocation_count.h"
#include "../game_load.h"

namespace {

constexpr int32_t kCells = 200;
constexpr int32_t kCellSize = 8;

int32_t MakeGrid()
{
    const int32_t g = MotionGrid_Create(0, 0, kCells, kCells, kCellSize, kCellSize);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int32_t c = 1; c < kCells; ++c)
        for (int32_t r = 0; r < kCells - 1; ++r)
            if (percent(random) < 30)
                MotionGrid_AddCell(g, c, r);
    return g;
}

void GridPath(benchmark::State& state)
{
    static const int32_t grid = MakeGrid();
    const bool diagonal = state.range(0) != 0;
    const int32_t far = kCells * kCellSize - 1;
    CPath path;
    if (!MotionGrid_Path(grid, &path, 0, 0, far, far, diagonal)) {
        state.SkipWithError("no route");
        return;
    }
    const int64_t before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(MotionGrid_Path(grid, &path, 0, 0, far, far, diagonal));
    state.counters["allocations_per_path"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
    state.counters["points"] = double(path.GetCount());
}
BENCHMARK(GridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A room of 200 solid 16-pixel blocks on a fixed pattern and one mover, collision tree asked for.
std::string Description()
{
    std::string text = "name motion_bench\noption_flags " + std::to_string(option_bit::CollisionTree) + "\n";
    text += "sprite spr_box\n  entries none\n  size 16 16\n  box 0 0 15 15\n  collision 0\nend\n";
    text += "object obj_wall\n  sprite spr_box\n  solid 1\nend\n";
    text += "object obj_mover\n  sprite spr_box\nend\n";
    text += "room rm_bench\n  size 1280 960\n  instance obj_mover 20 20 id 100000\n";
    std::mt19937 random(777);
    std::uniform_int_distribution<int> x(100, 1180), y(100, 860);
    for (int i = 0; i < 200; ++i)
        text += "  instance obj_wall " + std::to_string(x(random)) + " " + std::to_string(y(random)) + "\n";
    text += "end\n";
    return text;
}

struct Room {
    std::vector<uint8_t> image;
    bool ok = false;
    Room()
    {
        image = gb::make_game(Description());
        ok = Bench_StartGame(image);
    }
};

Room& TheRoom()
{
    static Room room;
    return room;
}

// The mover walks to the far corner and back, a potential step per iteration.
void PotentialStep(benchmark::State& state)
{
    if (!TheRoom().ok) {
        state.SkipWithError("the game did not load");
        return;
    }
    const bool tree = state.range(0) != 0;
    if (tree) {
        g_GameOptions.switches |= option_bit::CollisionTree;
        Collision_RebuildTree();
    } else {
        g_GameOptions.switches &= ~option_bit::CollisionTree;
    }
    CInstance* mover = Instance_Find(100000);
    if (mover == nullptr) {
        state.SkipWithError("no mover");
        return;
    }
    const float goals[2][2] = {{1260, 940}, {20, 20}};
    int leg = 0, steps = 0;
    for (auto _ : state) {
        const float* goal = goals[leg];
        // A leg ends at its goal, or after 2,000 steps when the field holds the mover back.
        if (Motion_PotentialStep(mover, goal[0], goal[1], 4, kMotionAllInstances, false) || ++steps > 2000) {
            leg ^= 1;
            steps = 0;
        }
    }
    state.counters["tree"] = Collision_TreeInUse() ? 1 : 0;
}
BENCHMARK(PotentialStep)->Arg(0)->Arg(1);

}  // namespace
