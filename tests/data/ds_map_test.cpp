// Maps: iteration order by bucket, one key for every numeric kind of 1, set, replace and the
// walk; nested ownership (destroying, copies, stale marks, cycles, long chains) and the
// messages of the nested forms.
#include <map>
#include <new>
#include <random>

#include "core/memory/memory.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "ds_support.h"

namespace {

using DsMaps = DsTest;

// Walks the map as a script would, passing each key back to get the next, until undefined ends it.
// Real keys become text through std::to_string, so 2.0 appears as "2.000000" and expected lists
// must build it the same way.
std::vector<std::string> Keys(DsTest& t, int m)
{
    std::vector<std::string> keys;
    for (Val k = t.Call("ds_map_find_first", {m}); !k.undefined(); k = t.Call("ds_map_find_next", {m, k}))
        keys.push_back(k.kind() == VALUE_STRING ? k.text() : std::to_string(k.real()));
    return keys;
}

TEST_F(DsMaps, IterationFollowsTheBuckets)
{
    // Pins the hash itself: the walk follows the buckets, so another hash would change the order
    // scripts see.
    EXPECT_EQ(CDS_Map::KeyHash(Val("abc").v), 0xCADBBE3Du);
    const int m = int(Num("ds_map_create", {}));
    for (const char* k : {"a", "abc", "b"})
        Call("ds_map_add", {m, k, 1});
    EXPECT_EQ(Keys(*this, m), (std::vector<std::string>{"b", "abc", "a"}));
    EXPECT_EQ(Text("ds_map_find_last", {m}), "a");
    EXPECT_TRUE(Call("ds_map_find_previous", {m, "b"}).undefined());
    EXPECT_EQ(Text("ds_map_find_previous", {m, "a"}), "abc");
    EXPECT_TRUE(Call("ds_map_find_next", {m, "zz"}).undefined());

    // The same two keys come out in the order they were added, in both arrangements. That happens
    // because they share a bucket, and within one the earlier entry comes first.
    const int first = int(Num("ds_map_create", {}));
    Call("ds_map_add", {first, "b", 0});
    Call("ds_map_add", {first, 2.0, 0});
    EXPECT_EQ(Keys(*this, first), (std::vector<std::string>{"b", std::to_string(2.0)}));
    const int second = int(Num("ds_map_create", {}));
    Call("ds_map_add", {second, 2.0, 0});
    Call("ds_map_add", {second, "b", 0});
    EXPECT_EQ(Keys(*this, second), (std::vector<std::string>{std::to_string(2.0), "b"}));

    const int small = int(Num("ds_map_create", {10}));
    Call("ds_map_add", {small, "abc", 5});
    EXPECT_EQ(Num("ds_map_find_value", {small, "abc"}), 5);
    // A requested size of 0 must still yield a map that can take entries.
    const int fallback = int(Num("ds_map_create", {0}));
    Call("ds_map_add", {fallback, "k", 1});
    EXPECT_EQ(Num("ds_map_size", {fallback}), 1);
}

TEST_F(DsMaps, LookupsMatchAPlainMapThroughAddsAndDeletes)
{
    std::mt19937 rng(11);
    // Starts far smaller than the 300 possible keys, so lookups have to survive crowding and
    // growth as well as deletions.
    CDS_Map map(4);
    std::map<int, int> expected;
    for (int step = 0; step < 20000; ++step) {
        const int key = int(rng() % 300);
        const Val k(key);
        if (rng() % 3 == 0) {
            EXPECT_EQ(map.Delete(k.v), expected.erase(key) == 1);
        } else {
            const bool added = map.Add(k.v, Val(step).v);
            // emplace leaves an existing value alone, just as Add does, so both sides keep the
            // step that first added the key.
            EXPECT_EQ(added, expected.emplace(key, step).second);
        }
        // Probing all 300 keys, absent ones included, on each of 20000 steps would take six
        // million lookups. Every 97th step gives 207 full checks instead.
        if (step % 97 == 0)
            for (int probe = 0; probe < 300; ++probe) {
                const CDS_MapEntry* e = map.Find(Val(probe).v);
                const auto it = expected.find(probe);
                ASSERT_EQ(e != nullptr, it != expected.end()) << probe;
                if (e != nullptr)
                    EXPECT_EQ(e->value.real, it->second);
            }
    }
    EXPECT_EQ(map.Size(), int(expected.size()));
}

TEST_F(DsMaps, EveryNumericOneIsOneKey)
{
    const int m = int(Num("ds_map_create", {}));
    Val t(1.0);
    // The payload stays the real 1.0; only the kind turns it into a bool.
    t.v.kind = VALUE_BOOL;
    EXPECT_EQ(Num("ds_map_add", {m, Val::Kind(VALUE_INT32, 1), "first"}), 1);
    // Each further kind of 1 finds the entry stored under the int32 key, so the add answers 0 and
    // the first value stays.
    for (const Val& k : {Val(1.0), Val::Kind(VALUE_INT64, 1), t}) {
        EXPECT_EQ(Num("ds_map_add", {m, k, "again"}), 0);
        EXPECT_EQ(Text("ds_map_find_value", {m, k}), "first");
    }
    Call("ds_map_set", {m, 1.0, "set"});
    EXPECT_EQ(Call("ds_map_find_first", {m}).kind(), uint32_t(VALUE_REAL));   // the key was replaced too
    EXPECT_EQ(Num("ds_map_size", {m}), 1);
}

TEST_F(DsMaps, AddReplaceAndSetResults)
{
    const int m = int(Num("ds_map_create", {}));
    EXPECT_EQ(Num("ds_map_add", {m, 10, 1}), 1);
    // Adding an existing key answers 0 and leaves its value; replacing, by contrast, writes in
    // either case and its answer tells whether the key was there.
    EXPECT_EQ(Num("ds_map_add", {m, 10, 2}), 0);
    EXPECT_EQ(Num("ds_map_replace", {m, 10, 3}), 1);
    EXPECT_EQ(Num("ds_map_replace", {m, 11, 4}), 0);
    EXPECT_EQ(Num("ds_map_find_value", {m, 10}), 3);
    EXPECT_EQ(Num("ds_map_set_post", {m, 10, 5}), 3);
    // There is no earlier value for key 12, which reads as 0 here, but the entry is still made.
    EXPECT_EQ(Num("ds_map_set_post", {m, 12, 5}), 0);
    EXPECT_EQ(Num("ds_map_set_pre", {m, 10, 7}), 7);
    // Even without a map 99 the pre form hands back the value it was given, along with the missing
    // message.
    EXPECT_EQ(Num("ds_map_set_pre", {99, 10, 7}), 7);
    EXPECT_EQ(Missing(), 1);
    EXPECT_TRUE(Call("ds_map_find_value", {m, "absent"}).undefined());
    Call("ds_map_delete", {m, "absent"});
    // The keys are 10, 11, which the replace added, and 12, which set_post added.
    EXPECT_EQ(Num("ds_map_size", {m}), 3);
}

TEST_F(DsMaps, NestedFormsCheckTheirIds)
{
    const int m = int(Num("ds_map_create", {}));
    for (int i = 0; i < 4; ++i)
        Num("ds_list_create", {});
    // The add form wants a number as the id and refuses a string outright, so the key is still
    // absent when the replace form comes next.
    EXPECT_EQ(Num("ds_map_add_list", {m, "l", "3"}), 0);
    EXPECT_EQ(LastError(), "Invalid list index for value");
    EXPECT_EQ(Num("ds_map_replace_list", {m, "l", "3"}), 0);   // added, not replaced
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Text("ds_map_find_value", {m, "l"}), "3");        // kept as the string it was
    EXPECT_EQ(Num("ds_map_add_map", {m, "x", 7}), 0);
    EXPECT_EQ(LastError(), "Invalid map index for value");
    // Replacing with the map itself is refused, while ds_map_add_map accepts it, as the cycle test
    // relies on.
    EXPECT_EQ(Num("ds_map_replace_map", {m, "x", m}), 0);
    EXPECT_EQ(LastError(), "Unable to use same map for replace");
    EXPECT_EQ(Num("ds_map_add_list", {m, "k", 2}), 1);
    // The value is stored with a nested mark, but reading it through the map shows a plain real.
    EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).kind(), uint32_t(VALUE_REAL));
    // Takes lists 2 and 3 along, since both are held as nested values. List 1 was never put in the
    // map and stays.
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Num("ds_exists", {2, DS_TYPE_LIST}), 0);
    EXPECT_EQ(Num("ds_exists", {3, DS_TYPE_LIST}), 0);   // named by the replaced string
    EXPECT_EQ(Num("ds_exists", {1, DS_TYPE_LIST}), 1);
}

TEST_F(DsMaps, DeletingLeavesTheNestedListClearingDestroysIt)
{
    const int m = int(Num("ds_map_create", {}));
    const int l = int(Num("ds_list_create", {}));
    Call("ds_map_add_list", {m, "l", l});
    // Deleting one entry drops the reference and leaves the list alive, so the same id can be
    // nested again; clearing the map destroys what it holds.
    Call("ds_map_delete", {m, "l"});
    EXPECT_EQ(Num("ds_exists", {l, DS_TYPE_LIST}), 1);
    Call("ds_map_add_list", {m, "l", l});
    Call("ds_map_clear", {m});
    EXPECT_EQ(Num("ds_exists", {l, DS_TYPE_LIST}), 0);
}

TEST_F(DsMaps, CopiesShareAMarkThatNamesOnlyItsOwnStructure)
{
    // The ids are 0 for this map, 1 for the nested one and 2 for the copy. Destroying map 0 also
    // frees id 1, while the copy still holds a marked 1. The two asserts below make sure both ids
    // really are taken again, as otherwise the stale mark would have nothing to hit.
    const int a = int(Num("ds_map_create", {}));
    const int inner = int(Num("ds_map_create", {}));
    Call("ds_map_add_map", {a, "in", inner});
    const int b = int(Num("ds_map_create", {}));
    Call("ds_map_copy", {b, a});
    Call("ds_map_destroy", {a});
    EXPECT_EQ(Num("ds_exists", {inner, DS_TYPE_MAP}), 0);
    // A new map takes the nested one's id; the copy's stale mark must not destroy it.
    const int reused = int(Num("ds_map_create", {}));
    ASSERT_EQ(reused, a);   // the lowest free id
    const int again = int(Num("ds_map_create", {}));
    ASSERT_EQ(again, inner);
    Call("ds_map_destroy", {b});
    EXPECT_EQ(Num("ds_exists", {again, DS_TYPE_MAP}), 1);
    EXPECT_EQ(Num("ds_exists", {reused, DS_TYPE_MAP}), 1);
}

TEST_F(DsMaps, CyclesAndLongChainsEnd)
{
    const int m = int(Num("ds_map_create", {}));
    EXPECT_EQ(Num("ds_map_add_map", {m, "self", m}), 1);
    // The map meets its own id among its nested values; clearing must empty it without destroying
    // it.
    Call("ds_map_clear", {m});
    EXPECT_EQ(Num("ds_exists", {m, DS_TYPE_MAP}), 1);
    Call("ds_map_add_map", {m, "self", m});
    // Destroying follows the same self-reference and has to stop after one visit.
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Num("ds_exists", {m, DS_TYPE_MAP}), 0);

    const int x = int(Num("ds_map_create", {}));
    const int l = int(Num("ds_list_create", {}));
    Call("ds_map_add_list", {x, "l", l});
    Call("ds_list_add", {l, x});
    // Turns the plain number at position 0 into an owned map, which closes a loop from map to list
    // and back. Destroying from the list's side must still reach the map and end.
    Call("ds_list_mark_as_map", {l, 0});
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Num("ds_exists", {x, DS_TYPE_MAP}), 0);

    // Builds a chain of 100001 maps, each owning the next. Destroying it with one nested call per
    // level could exhaust the stack, so the work must not deepen with the chain.
    int head = int(Num("ds_map_create", {1}));
    const int first = head;
    for (int i = 0; i < 100000; ++i) {
        const int next = int(Num("ds_map_create", {1}));
        Call("ds_map_add_map", {head, "n", next});
        head = next;
    }
    Call("ds_map_destroy", {first});
    EXPECT_EQ(Num("ds_exists", {head, DS_TYPE_MAP}), 0);
    // Id 0 is free again, so creation starts from the lowest id once more.
    EXPECT_EQ(Num("ds_map_create", {}), 0);
}

TEST_F(DsMaps, EventMapOwnsItsParts)
{
    // Each pair is a key, a double and a text, and a null text selects the number. The numbers
    // must be written as 3.0, because an int passed through variable arguments is not converted to
    // double. The second "id" is ignored, so 3 stays rather than 7.
    const int event = DsMap_CreateWithPairs(3, "id", 3.0, nullptr, "result", 0.0, "done", "id", 7.0, nullptr);
    EXPECT_EQ(Num("ds_map_find_value", {event, "id"}), 3);
    EXPECT_EQ(Text("ds_map_find_value", {event, "result"}), "done");
    const int list = DsList_Create();
    // The list is nested while still empty; maps added to it afterwards are destroyed with the
    // event all the same.
    DsMap_AddList(event, "items", list);
    std::vector<int> inner;
    for (int i = 0; i < 3; ++i) {
        inner.push_back(DsMap_Create());
        // This number needs more than 32 bits. The kind is checked below as well as the value,
        // because a double could hold it exactly too.
        DsMap_AddInt64(inner.back(), "big", (int64_t(1) << 40) + 5);
        DsList_AddMap(list, inner.back());
    }
    DsMap_AddInt(event, "status", 3);
    // A repeated key does not overwrite, so the status stays 3.
    DsMap_AddInt(event, "status", 4);
    EXPECT_EQ(Num("ds_map_find_value", {event, "status"}), 3);
    const Val big = Call("ds_map_find_value", {inner[0], "big"});
    EXPECT_EQ(big.kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(big.v.i64, (int64_t(1) << 40) + 5);
    EXPECT_EQ(DsMap_InsertString(event, "s", "a"), 1);
    EXPECT_EQ(DsMap_InsertString(event, "s", "b"), 0);
    EXPECT_EQ(DsMap_InsertReal(12345, "s", 1), 0);
    DsList_AddMap(99, inner[0]);
    EXPECT_EQ(Missing(), 1);
    DsMap_Destroy(event);
    EXPECT_EQ(Num("ds_exists", {list, DS_TYPE_LIST}), 0);
    for (int id : inner)
        EXPECT_EQ(Num("ds_exists", {id, DS_TYPE_MAP}), 0);
}

// Memory refused at each point of an event map's making (the map, its buckets, a key, a pair's
// node): the form handed to extensions answers -1 or the whole map and never throws; the
// runner's own form throws on a runner thread other than the main one (on the main one the run
// ends), and never answers -1 or a map with a pair missing. A repeated key is no refusal.
TEST_F(DsMaps, AnEventMapIsWholeOrRefused)
{
    using Make = int32_t (*)(int32_t, ...);
    struct Form {
        const char* name;
        Make make;
        bool throws;
    };
    const Form forms[] = {{"extension", DsMap_CreateWithPairs, false}, {"runner", DsMap_CreateWithPairsOrEnd, true}};
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    testing::internal::CaptureStdout();   // "runner :: out of memory" lines
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        int refused = 0, whole = 0;
        // Moves the point of refusal a little further each round, from the first allocations to
        // beyond the last, in 1500 rounds for each form.
        for (size_t budget = 1; budget <= 6000; budget += 4) {
            MemoryManager::RefuseAfter(budget);
            // -2 is neither a refusal nor an id, so it cannot pass for an answer from the call.
            int32_t map = -2;
            bool thrown = false;
            try {
                map = form.make(3, "id", 3.0, nullptr, "result", 0.0, "done", "id", 7.0, nullptr);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            // Refusal is switched off straight after the call, because the checks, their messages
            // and the map's destruction need memory themselves.
            MemoryManager::RefuseAfter(0);
            if (thrown || map == -1) {
                // A refusal must come in the form's own way: -1 without a throw for the extension
                // form, a throw for the runner's.
                EXPECT_EQ(thrown, form.throws) << budget;
                ++refused;
                continue;
            }
            ++whole;
            ASSERT_GE(map, 0) << budget;
            // Three pairs were passed but "id" occurs twice, so a whole map has two entries.
            EXPECT_EQ(DsMap_Get(map)->Size(), 2) << budget;
            EXPECT_EQ(Num("ds_map_find_value", {map, "id"}), 3) << budget;
            EXPECT_EQ(Text("ds_map_find_value", {map, "result"}), "done") << budget;
            DsMap_Destroy(map);
        }
        // Both counts must be above zero, or the sweep never crossed the boundary and the checks
        // inside the loop proved only one side.
        EXPECT_GT(refused, 0);
        EXPECT_GT(whole, 0);
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
