// Maps made and filled on another thread (as native libraries and asynchronous producers do)
// while the main thread creates, clears and destroys maps: every map keeps its own contents.
#include <algorithm>
#include <atomic>
#include <thread>

#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "ds_support.h"

namespace {

using DsThreads = DsTest;

TEST_F(DsThreads, ProducerAndMainThreadShareTheMapTable)
{
    std::atomic<bool> stop{false};
    // Filled by the producer alone and read here only after join, so it needs no lock; stop is
    // atomic because both threads use it while running.
    std::vector<int32_t> produced;
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) {
            const int32_t id = DsMap_CreateWithPairs(2, "id", double(i), nullptr, "kind", 0.0, "event");
            DsMap_InsertReal(id, "value", i * 2.0);
            DsMap_InsertString(id, "text", "made elsewhere");
            // A second insert under "value" must not replace the first: for i = 3 the map keeps 6,
            // not -1, and its size stays 4 (id, kind, value, text).
            DsMap_InsertReal(id, "value", -1.0);
            produced.push_back(id);
        }
        stop = true;
    });
    int rounds = 0;
    // Runs at least 100 rounds even if the producer finishes early.
    while (!stop || rounds < 100) {
        const int m = int(Num("ds_map_create", {}));
        Call("ds_map_add", {m, "main", rounds});
        Call("ds_map_clear", {m});
        Call("ds_map_add", {m, "again", rounds});
        Call("ds_map_destroy", {m});
        ++rounds;
    }
    producer.join();
    // Sorting a copy puts equal ids side by side while produced keeps creation order, so index i
    // still gives the expected contents.
    std::vector<int32_t> sorted = produced;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an id was handed out twice";
    for (size_t i = 0; i < produced.size(); ++i) {
        const int id = produced[i];
        ASSERT_EQ(Num("ds_map_size", {id}), 4) << id;
        EXPECT_EQ(Num("ds_map_find_value", {id, "id"}), double(i));
        EXPECT_EQ(Num("ds_map_find_value", {id, "value"}), double(i) * 2);
    }
    EXPECT_EQ(Missing(), 0);
}

}  // namespace
