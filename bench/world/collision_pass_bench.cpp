// The collision tree and pass: 10,000 instances of two objects with collision events for each
// other move every step; a step is the tree update plus the collision pass (ns per instance,
// pairs handled, allocations once the node pool is warm). Also place_meeting with the tree and
// with the list walk, and the tree's rebuild after a large purge.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../allocation_count.h"
#include "core/memory/memory.h"
#include "world/collision/bbox_sprite.h"
#include "world/collision/collision_pass.h"
#include "world/collision/collision_query.h"
#include "world/collision/collision_tree.h"
#include "world/events/event_list.h"
#include "world/instances/object_event.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"

namespace {

// 10,000 instances over 3000 x 3000 pixels leave 900 square pixels to each, one per 30 x 30 area,
// so the 8 x 8 boxes overlap only now and then.
constexpr int kInstances = 10000;
constexpr float kField = 3000;

// Head of the list that Scene links by hand; the world code reaches it through the activeHead
// hook.
CInstance* s_head = nullptr;

CInstance* ActiveHead() { return s_head; }

// An 8 x 8 box sprite for every index.
bool SpriteInfo(int32_t, SpriteCollisionInfo* out)
{
    *out = {};
    out->box = {0, 0, 7, 7};
    out->frameCount = 1;
    return true;
}

// One populated world held in global state (links, options, object table, instance list), so only
// one Scene may exist at a time. The vector's pointers are never deleted here: freeing is left to
// Instance_FreeAll.
struct Scene {
    std::vector<CInstance*> instances;
    std::vector<float> dx, dy;
    int32_t objects[2];

    explicit Scene(bool tree)
    {
        MemoryManager::Init();
        Object_Init();
        // Assigning {} first drops every hook an earlier scene set; then only the one needed here
        // is put back.
        g_SpriteLink = {};
        g_SpriteLink.info = SpriteInfo;
        g_InstanceWorld = {};
        g_InstanceWorld.activeHead = ActiveHead;
        Collision_Install();
        // Bounding boxes stay on in both modes, so a tree run and a list run differ in one switch
        // alone.
        g_GameOptions.switches = option_bit::BoundingBoxes | (tree ? option_bit::CollisionTree : 0u);
        for (int32_t& o : objects) {
            o = Object_Add();
            Object_Data(o)->spriteIndex = 0;
        }
        // Each object has a collision event (without code) with the other.
        Object_Data(objects[0])->GetOrAddEvent(kEventCollision, objects[1])->name = "";
        Object_Data(objects[1])->GetOrAddEvent(kEventCollision, objects[0])->name = "";
        Object_BuildEventLists();
        // The fixed seed gives both modes the same places and speeds, which keeps their times
        // comparable.
        std::mt19937 rng(126);
        std::uniform_real_distribution<float> pos(0, kField), speed(-2, 2);
        CInstance* tail = nullptr;
        for (int i = 0; i < kInstances; ++i) {
            // i & 1 alternates the objects: even i takes objects[0], odd i objects[1], 5,000
            // instances each.
            auto* instance = new CInstance(pos(rng), pos(rng), kFirstInstanceId + i, objects[i & 1], true);
            // For i = 0 tail is null, so the instance becomes s_head; each later one is hung on
            // the i_next of the one before it.
            instance->i_prev = tail;
            (tail ? tail->i_next : s_head) = instance;
            tail = instance;
            Instance_AddToIdMap(instance);
            instances.push_back(instance);
            dx.push_back(speed(rng));
            dy.push_back(speed(rng));
        }
        Collision_RebuildTree();
        for (CInstance* instance : instances)
            Collision_AddInstance(instance);
    }
    ~Scene()
    {
        // Cleared before the instances are freed, so ActiveHead cannot hand out a freed one during
        // teardown.
        s_head = nullptr;
        Instance_FreeAll();
        Collision_ResetTree();
        Collision_DeleteTree();
        Object_FreeEventLists();
        Object_Free();
        g_GameOptions.switches = 0;
    }

    // Advances every instance by its speed and turns it round at the field's edge. The step that
    // crosses is still taken: x = 2999.5 with dx = 1 is stored as 3000.5, dx becomes -1, and the
    // next step returns to 2999.5.
    void Move()
    {
        for (size_t i = 0; i < instances.size(); ++i) {
            CInstance* instance = instances[i];
            float x = instance->i_x + dx[i], y = instance->i_y + dy[i];
            if (x < 0 || x > kField)
                dx[i] = -dx[i];
            if (y < 0 || y > kField)
                dy[i] = -dy[i];
            // The old position must be saved before SetPosition replaces it.
            instance->i_xprevious = instance->i_x;
            instance->i_yprevious = instance->i_y;
            instance->SetPosition(x, y);
        }
    }
};

void BM_CollisionStep(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    for (int warm = 0; warm < 20; ++warm) {
        scene.Move();
        HandleCollision();
    }
    // Both baselines are read after the warm-up, so its allocations are not counted.
    const int64_t mallocs = g_allocations.load();
    const int64_t blocks = MemoryManager::GetBlockCount();
    int64_t pairs = 0;
    for (auto _ : state) {
        scene.Move();
        HandleCollision();
        // Added up after each pass, as the count covers only the latest one.
        pairs += Collision_LastPairCount();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);   // instance steps
    state.counters["pairs_per_step"] = double(pairs) / double(state.iterations());
    state.counters["mallocs_per_step"] = double(g_allocations.load() - mallocs) / double(state.iterations());
    // A total over the whole run, unlike the two per-step counters above.
    state.counters["blocks_grown"] = double(MemoryManager::GetBlockCount() - blocks);
}
BENCHMARK(BM_CollisionStep)->ArgName("tree")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlaceMeeting(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    // Draws happen inside the timed loop, so both modes carry the same cost for them.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> pos(0, kField);
    size_t k = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        CInstance* self = scene.instances[k];
        hits += Command_PlaceMeeting(self, pos(rng), pos(rng), scene.objects[1]);
        if (++k == scene.instances.size())
            k = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PlaceMeeting)->ArgName("tree")->Arg(1)->Arg(0);

void BM_RebuildAfterPurge(benchmark::State& state)
{
    Scene scene(true);
    // Marks indices 0, 7, ... 2093: 300 instances, 150 of each object, set once before timing
    // starts.
    for (int i = 0; i < 300; ++i)
        scene.instances[size_t(i) * 7]->i_marked = true;   // purged: not entered again
    for (auto _ : state) {
        // Deleting first makes every iteration build from no tree; the deletion is part of the
        // measured time.
        Collision_DeleteTree();
        Collision_RebuildTree();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_RebuildAfterPurge)->Unit(benchmark::kMillisecond);

} // namespace
