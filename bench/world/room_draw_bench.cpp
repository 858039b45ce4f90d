// Drawing a legacy room's content in depth order: 10,000 instances and 10,000 tiles of spread
// depths merged with a few particle depths, through drawing links that only count (ns per
// drawn item; the tiles are already in order, so the per-frame sort only checks them).
#include <benchmark/benchmark.h>

#include <random>

#include "core/memory/memory.h"
#include "render/state/graphics_frame.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_link.h"
#include "world/rooms/room_table.h"

namespace {

constexpr int kItems = 10000;
int64_t s_drawn = 0;

bool Yes(int32_t) { return true; }
void CountSprite(int32_t, int32_t, float, float) { ++s_drawn; }
void CountTile(int32_t, float, float, float, float, float, float, float, float, uint32_t, float) { ++s_drawn; }
float MaxDepth() { return 500; }
// Starting from 500 this steps to 250, then 0, then -1e9, which lies far below the lowest item
// depth of -1000.
float DepthBelow(float depth) { return depth > 0 ? depth - 250 : -1e9f; }
void CountParticles(float) { ++s_drawn; }

void BM_LegacyMerge(benchmark::State& state)
{
    MemoryManager::Init();
    Object_Init();
    // Starting from a default link keeps hooks left by earlier code out of the run.
    g_RoomDrawLink = RoomDrawLink{};
    g_RoomDrawLink.spriteExists = Yes;
    g_RoomDrawLink.drawSpriteSimple = CountSprite;
    g_RoomDrawLink.drawBackgroundPart = CountTile;
    g_RoomDrawLink.particleMaxDepth = MaxDepth;
    g_RoomDrawLink.particleDepthBelow = DepthBelow;
    g_RoomDrawLink.particleDrawAtDepth = CountParticles;
    g_RoomBackgroundExists = Yes;
    {
        // The inner scope destroys the room before the hooks are cleared and Object_Free runs.
        CRoom room;
        // The fixed seed repeats the same depths whenever the function is run again.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> depth(-1000, 1000);
        for (int i = 0; i < kItems; ++i) {
            // The modulo keeps each origin inside the 640 x 480 culling rectangle: i = 700 lands
            // at (60, 220).
            auto* instance = new CInstance(float(i % 640), float(i % 480), 100001 + i, -1, false);
            instance->i_depth = float(depth(random));
            instance->i_visible = true;
            instance->i_spriteindex = 0;
            room.AddToActiveList(instance);
            room.InsertTile(CRoomTile{float(i % 640), float(i % 480), 0, 0, 0, 16, 16, float(depth(random)), 0, 1, 1,
                                      0xFFFFFF, 1, true});
        }
        const CullRect cull{0, 0, 640, 480};
        for (auto _ : state) {
            room.SortTiles();
            Room_DrawLegacyMerged(&room, cull);
        }
        state.SetItemsProcessed(s_drawn);
        room.ClearActiveList();
    }
    g_RoomDrawLink = RoomDrawLink{};
    g_RoomBackgroundExists = nullptr;
    Object_Free();
}
BENCHMARK(BM_LegacyMerge)->Unit(benchmark::kMicrosecond);

}  // namespace
