// One operation in a crowded room, at 1,000 and at 8,000 instances (the collision tree on):
// making one instance at a random place, the frame after every instance appeared at one spawn
// point (no object has a collision event) beside a later frame, place_meeting(x + 1, y, obj)
// for every instance with a 16 px box and with a precise 32 px ring, and a 40 x 40
// collision_rectangle_list at random places with the same density of instances, for one
// object and for all. Instances stand at random places, so many to each 24 x 24 (ring: 40 x 40)
// pixels whatever their number: an operation meets as many others at 8,000 as at 1,000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "../game_load.h"
#include "gamebuild/builder.h"
#include "gamebuild/game.h"
#include "world/collision/bbox.h"
#include "world/collision/collision_query.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"
#include "world/run/frame_step.h"
#include "world/run/run_commands.h"
#include "world/run/sprite_link.h"

namespace {

enum Obj { kBox = 0, kRing = 1, kPlain = 2 };

std::vector<uint8_t> Mask(int32_t n, bool ring)
{
    const int32_t row = (n + 7) / 8;
    std::vector<uint8_t> bits(size_t(row * n), 0);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const int32_t d = (2 * x - n + 1) * (2 * x - n + 1) + (2 * y - n + 1) * (2 * y - n + 1);
            if (!ring || (d >= (n - 6) * (n - 6) && d <= n * n))
                bits[size_t(y * row + x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    return bits;
}

gb::Sprite Sprite(const char* name, int32_t n, bool precise)
{
    gb::Sprite s;
    s.name = name;
    s.width = s.height = n;
    s.right = s.bottom = n - 1;
    s.collision = precise ? 1 : 0;
    s.origin_x = s.origin_y = n / 2;
    s.frames = {-1};
    s.masks = {Mask(n, precise)};
    return s;
}

std::vector<uint8_t> MakeGame()
{
    gb::Game game;
    game.header.name = "crowd_bench";
    game.options.flags = 0x10 | (1u << 26) | (1u << 27);   // collision tree, bounding boxes
    game.sprites = {Sprite("spr_box", 16, false), Sprite("spr_ring", 32, true)};
    for (const char* name : {"obj_box", "obj_ring", "obj_plain"}) {
        gb::Object o;
        o.name = name;
        o.sprite = game.objects.size() == kRing ? 1 : 0;
        game.objects.push_back(o);
    }
    gb::Room room;
    room.name = "rm_crowd";
    game.rooms.push_back(room);
    return gb::build_game(game);
}

// The game started with the collision tree and the sprites' collision data installed.
bool Start(std::vector<uint8_t>& image)
{
    Collision_Install();
    Sprites_Install();
    return Bench_StartGame(image) && Collision_TreeInUse() && g_CurrentRoom != nullptr;
}

struct Game {
    std::vector<uint8_t> image = MakeGame();
    bool ok = Start(image);
};

Game& TheGame()
{
    static Game game;
    return game;
}

// Pixels a side of a square room holding n instances at the density.
float Side(int64_t n, float spacing)
{
    return std::sqrt(float(n)) * spacing;
}

float Spacing(int32_t object)
{
    return object == kRing ? 40.0f : 24.0f;
}

// A room of n instances of the object at random places (all at one point when spawn).
std::vector<CInstance*> Fill(int32_t object, int64_t n, bool spawn, uint32_t seed)
{
    g_CurrentRoom->ClearActiveList();
    UpdateActiveLists();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0, Side(n, Spacing(object)));
    std::vector<CInstance*> made;
    for (int64_t i = 0; i < n; ++i) {
        const float x = spawn ? 320.0f : pos(rng);
        const float y = spawn ? 240.0f : pos(rng);
        made.push_back(Command_InstanceCreateDepth(object, x, y, 0));
    }
    return made;
}

bool Ready(benchmark::State& state)
{
    if (TheGame().ok)
        return true;
    state.SkipWithError("the game did not load with the collision tree on");
    return false;
}

void PerOp(benchmark::State& state, double opsPerIteration)
{
    state.counters["per_op"] = benchmark::Counter(
        opsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// instance_create_depth at random places, 1,000 an iteration; they are taken out again untimed.
void BM_CreateInstance(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int64_t n = state.range(0);
    Fill(kBox, n, false, 1);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> pos(0, Side(n, Spacing(kBox)));
    constexpr int kBatch = 1000;
    CInstance* made[kBatch];
    for (auto _ : state) {
        for (CInstance*& instance : made)
            instance = Command_InstanceCreateDepth(kBox, pos(rng), pos(rng), 0);
        state.PauseTiming();
        for (CInstance* instance : made)
            g_CurrentRoom->RemoveInstance(instance);
        state.ResumeTiming();
    }
    PerOp(state, kBatch);
}
BENCHMARK(BM_CreateInstance)->ArgName("n")->Arg(1000)->Arg(8000);

// The first frame after n instances appeared at one point; no object has a collision event.
void BM_SpawnFrame(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Fill(kPlain, n, true, 3);
        state.ResumeTiming();
        DoAStep();
    }
    PerOp(state, double(n));
}
BENCHMARK(BM_SpawnFrame)->ArgName("n")->Arg(1000)->Arg(8000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A later frame of the same room (moving 0: the spawn room standing still), and a frame of n
// instances at random places that all move (each is entered in the tree again, as each new
// instance is once in the frame after it was made): what an ordinary frame of n costs.
void BM_OrdinaryFrame(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int64_t n = state.range(0);
    const bool moving = state.range(1) != 0;
    std::vector<CInstance*> crowd = Fill(kPlain, n, !moving, 3);
    if (moving)
        for (size_t i = 0; i < crowd.size(); ++i)
            crowd[i]->SetDirection(float(i % 360)), crowd[i]->SetSpeed(0.5f);
    DoAStep();
    for (auto _ : state)
        DoAStep();
    PerOp(state, double(n));
}
BENCHMARK(BM_OrdinaryFrame)
    ->ArgNames({"n", "moving"})
    ->ArgsProduct({{1000, 8000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// place_meeting(x + 1, y, obj) for every instance of the room, as each one's step would.
void PlaceMeetingSweep(benchmark::State& state, int32_t object)
{
    if (!Ready(state))
        return;
    const int64_t n = state.range(0);
    std::vector<CInstance*> crowd = Fill(object, n, false, 4);
    int64_t hits = 0;
    for (auto _ : state)
        for (CInstance* self : crowd)
            hits += Command_PlaceMeeting(self, self->i_x + 1, self->i_y, object);
    PerOp(state, double(n));
    state.counters["hit_rate"] = double(hits) / double(state.iterations() * n);
}
void BM_PlaceMeetingBox(benchmark::State& state) { PlaceMeetingSweep(state, kBox); }
void BM_PlaceMeetingRing(benchmark::State& state) { PlaceMeetingSweep(state, kRing); }
BENCHMARK(BM_PlaceMeetingBox)->ArgName("n")->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceMeetingRing)->ArgName("n")->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// collision_rectangle_list of a 40 x 40 rectangle at random places: target 0 the object, 1 all.
void BM_RectangleList(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const int64_t n = state.range(0);
    const int32_t target = state.range(1) != 0 ? -3 : int32_t(kBox);
    Fill(kBox, n, false, 5);
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> pos(0, Side(n, Spacing(kBox)) - 40);
    CollisionHits hits;
    int64_t found = 0;
    for (auto _ : state) {
        const float x = pos(rng), y = pos(rng);
        hits.count = 0;
        Command_CollisionRectangle(nullptr, x, y, x + 40, y + 40, target, false, false, &hits);
        found += hits.count;
    }
    PerOp(state, 1);
    state.counters["hits"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_RectangleList)->ArgNames({"n", "all"})->ArgsProduct({{1000, 8000}, {0, 1}});

}  // namespace
