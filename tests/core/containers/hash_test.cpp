// Hash maps: the chained Hash and the open-addressing OpenHashMap, checked against
// std::unordered_map under random operations and on their growth and collision rules.
#include "core/containers/hash.h"
#include "core/containers/open_hash_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Counts live values, which shows whether a map deleted what it held or left it to the caller.
struct Counted
{
    static int live;
    int id;
    explicit Counted(int i) : id(i) { ++live; }
    virtual ~Counted() { --live; }
};
int Counted::live = 0;

} // namespace

TEST(StringHash, MurmurHash3Vectors)
{
    struct Case { const char* text; uint32_t hash; };
    // The lengths leave 0, 1, 2 and 3 bytes after the last whole group of four, so each size of
    // tail is hashed. The first row also fixes the seed: empty text gives 0.
    const Case cases[] = {
        {"", 0x00000000u},
        {"hello", 0x248bfa47u},
        {"abc", 0xb3dd93fau},
        {"The quick brown fox jumps over the lazy dog", 0x2e4ff723u},
        {"\xe2\x82\xac", 0x5b43fca5u},   // tail bytes above 0x7F read unsigned
        {"caf\xc3\xa9!", 0x70e7e858u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcStringHash(c.text), c.hash) << c.text;
}

TEST(Hash, DuplicateKeysFindAndDeleteTheFirst)
{
    Counted::live = 0;
    {
        // With 16 buckets the low four bits of the key choose the bucket: 5, 21 and 37 all land in
        // bucket 5. Finding 21 and missing 37 therefore depends on comparing whole keys.
        Hash<Counted> map(16);
        map.Insert(5, new Counted(1));
        map.Insert(5, new Counted(2));
        map.Insert(21, new Counted(3)); // same bucket as 5
        EXPECT_EQ(map.Find(5)->id, 1);
        // Takes out one value only; the second one stored under 5 then becomes the one Find
        // returns.
        map.Delete(5);
        EXPECT_EQ(map.Count(), 2);
        EXPECT_EQ(map.Find(5)->id, 2);
        EXPECT_EQ(map.Find(21)->id, 3);
        EXPECT_EQ(map.Find(37), nullptr);
        map.Delete(37); // absent: nothing happens
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(Counted::live, 0); // destruction deletes the remaining values

    Counted kept(9);
    {
        // With false the map only borrows its values. One entry is removed and one is left for the
        // destructor, so both ways out are shown to spare the stack object.
        Hash<Counted, false> borrowed(8);
        borrowed.Insert(1, &kept);
        borrowed.Delete(1);
        borrowed.Insert(2, &kept);
    }
    EXPECT_EQ(Counted::live, 1);
}

// A removal by (key, value) takes that node whichever place it has among the key's nodes, and
// only it; a pair the map does not hold changes nothing.
TEST(Hash, RemoveTakesOutTheGivenPairOnly)
{
    Counted a(1), b(2), c(3), other(4);
    struct Case {
        const char* name;
        Counted* removed;
        bool found;
        std::vector<int> left;   // the values under key 5, first to last
    };
    const Case cases[] = {
        {"first", &a, true, {2, 3}},
        {"middle", &b, true, {1, 3}},
        {"last", &c, true, {1, 2}},
        {"absent pair", &other, false, {1, 2, 3}},
    };
    for (const Case& t : cases) {
        Hash<Counted, false> map(16);
        // The key 21 entry goes in between the values of key 5, so removing any of them must
        // relink around a stranger in the same bucket.
        map.Insert(5, &a);
        map.Insert(21, &other);   // same bucket, another key
        map.Insert(5, &b);
        map.Insert(5, &c);
        EXPECT_EQ(map.Remove(5, t.removed), t.found) << t.name;
        // The value is in the map, but under key 5; a match on value and bucket is not enough.
        EXPECT_FALSE(map.Remove(37, &a)) << t.name;
        std::vector<int> left;
        // The walk covers the whole bucket, key 21 included, hence the filter on the key.
        for (auto* n = map.First(5); n != nullptr; n = n->next)
            if (n->key == 5)
                left.push_back(n->value->id);
        EXPECT_EQ(left, t.left) << t.name;
        // One more than the values left under key 5, for the entry under 21.
        EXPECT_EQ(map.Count(), int(t.left.size()) + 1) << t.name;
        EXPECT_EQ(map.Find(21), &other) << t.name;
    }
    // Restarted while the four stack objects are alive, so that only the values owned by the map
    // are counted. Those four take the counter below zero when the test returns, so any test that
    // counts has to set it first.
    Counted::live = 0;
    {
        Hash<Counted> owning(8);
        auto* held = new Counted(7);
        owning.Insert(3, new Counted(6));
        owning.Insert(3, held);
        EXPECT_TRUE(owning.Remove(3, held));   // an owning map releases the value it took out
        EXPECT_EQ(Counted::live, 1);
        EXPECT_EQ(owning.Find(3)->id, 6);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Hash, AgreesWithUnorderedMap)
{
    Hash<int> map(128);
    std::unordered_map<int, int> model;
    // A fixed seed repeats the same operations on every run, so a failing step can be reproduced.
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        // Keys run from -300 to 299, about five for each of the 128 buckets, so chains form and
        // negative keys are covered.
        int key = int(rng() % 600) - 300;
        switch (rng() % 3) {
        case 0:
            // Insert adds a second node for a key already present instead of replacing its value,
            // which the model cannot express.
            if (!model.count(key)) { // the model holds one value per key
                map.Insert(key, new int(step));
                model[key] = step;
            }
            break;
        case 1:
            map.Delete(key);
            model.erase(key);
            break;
        default: {
            int* found = map.Find(key);
            auto it = model.find(key);
            ASSERT_EQ(found != nullptr, it != model.end());
            if (found)
                ASSERT_EQ(*found, it->second);
        }
        }
    }
    EXPECT_EQ(map.Count(), int(model.size()));
    int walked = 0;
    // Every node must sit in the bucket given by the low bits of its key. This holds for negative
    // keys too: -300 & 127 is 84.
    for (int b = 0; b < map.BucketCount(); ++b)
        for (auto* n = map.First(b); n; n = n->next, ++walked)
            EXPECT_EQ(n->key & (map.BucketCount() - 1), b);
    EXPECT_EQ(walked, map.Count());
}

TEST(OpenHashMap, ThresholdAndGrowth)
{
    struct Case { int capacity; int threshold; };
    // The threshold is six tenths of the capacity, rounded down: 8 gives 4.8 and so 4, 128 gives
    // 76.8 and so 76.
    for (Case c : {Case{8, 4}, Case{16, 9}, Case{128, 76}, Case{256, 153}}) {
        OpenHashMap<int32_t, int> map(c.capacity);
        EXPECT_EQ(map.Threshold(), c.threshold);
    }

    OpenHashMap<int32_t, int> map(8);
    for (int i = 0; i < 5; ++i)
        map.InsertIntKey(i * 8, i); // all in one home slot: displacement at work
    EXPECT_EQ(map.Capacity(), 8);
    // The fifth entry went in with 4 present and caused no growth. This sixth one finds 5, more
    // than the threshold of 4, and the capacity doubles. The lookups below prove that the entries
    // survived the move.
    map.InsertIntKey(100, 5);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.Threshold(), 9);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*map.Find(i * 8), i);
    EXPECT_EQ(*map.Find(100), 5);

    map.InsertIntKey(8, 42); // an equal key replaces the value
    EXPECT_EQ(map.Count(), 6);
    EXPECT_EQ(*map.Find(8), 42);
}

TEST(OpenHashMap, KeysWithEqualHashesStayApart)
{
    // (key + 1) & 0x7FFFFFFF collides for k and k ^ 0x80000000; -1 hashes to the empty marker.
    OpenHashMap<int32_t, int> map(8);
    // Both come to hash 6: 5 + 1 directly, and 0x80000006 once the top bit is masked off. Only the
    // key itself tells them apart.
    const int32_t a = 5, b = int32_t(0x80000005u);
    map.InsertIntKey(a, 1);
    map.InsertIntKey(b, 2);
    map.InsertIntKey(-1, 3);
    // 0x7FFFFFFF + 1 loses its only set bit to the mask, so this key also comes to 0, like -1.
    // Both must be stored as used slots and still be told apart.
    map.InsertIntKey(0x7FFFFFFF, 4);
    EXPECT_EQ(*map.Find(a), 1);
    EXPECT_EQ(*map.Find(b), 2);
    EXPECT_EQ(*map.Find(-1), 3);
    EXPECT_EQ(*map.Find(0x7FFFFFFF), 4);
    // Has to pick its entry by key, since b has the same hash and must still be found afterwards.
    EXPECT_TRUE(map.Remove(a));
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(*map.Find(b), 2);
    EXPECT_FALSE(map.Remove(a));
    EXPECT_EQ(map.Count(), 3);
}

TEST(OpenHashMap, StringKeysCompareByText)
{
    OpenHashMap<const char*, int> map(8);
    std::string first = "speed", second = "speed";
    map.Insert(first.c_str(), 1);
    map.Insert(second.c_str(), 2); // equal text at another address: same key
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(*map.Find("speed"), 2);
    EXPECT_EQ(map.Find("sped"), nullptr);
    EXPECT_TRUE(map.Remove("speed"));
    EXPECT_EQ(map.Count(), 0);
}

TEST(OpenHashMap, AddressKeys)
{
    // Sized once, so the addresses used as keys stay put. The 300 ints fill 1200 bytes, which
    // gives only five or six different values of address >> 8 and so long runs of collisions.
    std::vector<int> objects(300);
    OpenHashMap<const void*, int> map(16);
    for (int i = 0; i < 300; ++i)
        map.Insert(&objects[i], i); // neighbours share address >> 8
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(*map.Find(&objects[i]), i);
}

TEST(OpenHashMap, IntegerKeysAgreeWithUnorderedMap)
{
    // Starts at the smallest size used here, so the map grows several times while entries are also
    // being removed.
    OpenHashMap<int32_t, int> map(8);
    std::unordered_map<int32_t, int> model;
    std::mt19937 rng(11);
    for (int step = 0; step < 200000; ++step) {
        // Small keys collide in cluster; the high bit makes equal 31-bit hashes.
        int32_t key = int32_t(rng() % 2000) ^ ((rng() & 1) ? int32_t(0x80000000u) : 0);
        // Half of the steps insert, three in ten remove and two in ten look up, so the map fills
        // up while removals keep opening gaps.
        unsigned op = rng() % 10;
        if (op < 5) {
            map.InsertIntKey(key, step);
            model[key] = step;
        } else if (op < 8) {
            ASSERT_EQ(map.Remove(key), model.erase(key) == 1);
        } else {
            int* found = map.Find(key);
            auto it = model.find(key);
            ASSERT_EQ(found != nullptr, it != model.end()) << step;
            if (found)
                ASSERT_EQ(*found, it->second);
        }
        ASSERT_EQ(map.Count(), int(model.size()));
    }
    // A hash of 0 marks an empty slot. Used slots must equal Count, so a removal may not leave a
    // used-looking slot behind.
    int used = 0;
    for (int i = 0; i < map.Capacity(); ++i)
        used += map.EntryAt(i).hash != 0;
    EXPECT_EQ(used, map.Count());
    for (auto& [key, value] : model)
        ASSERT_EQ(*map.Find(key), value);
}

TEST(OpenHashMap, StringKeysAgreeWithUnorderedMap)
{
    // The names are all different: 10007 is prime and i stays below it, so i * 7919 % 10007 never
    // repeats. They are complete before the map takes pointers to them and outlive it.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("name_" + std::to_string(i * 7919 % 10007));
    OpenHashMap<const char*, int> map(128);
    std::unordered_map<std::string, int> model;
    std::mt19937 rng(3);
    for (int step = 0; step < 100000; ++step) {
        const std::string& stored = names[rng() % names.size()];
        std::string key = stored; // lookups use a fresh copy: only the bytes can match
        unsigned op = rng() % 10;
        if (op < 5) {
            // Inserts the pointer from names, which stays valid for the whole test. The local key
            // ends with this step, so it serves only for Remove and Find.
            map.Insert(stored.c_str(), step);
            model[key] = step;
        } else if (op < 8) {
            ASSERT_EQ(map.Remove(key.c_str()), model.erase(key) == 1);
        } else {
            int* found = map.Find(key.c_str());
            auto it = model.find(key);
            ASSERT_EQ(found != nullptr, it != model.end());
            if (found)
                ASSERT_EQ(*found, it->second);
        }
        ASSERT_EQ(map.Count(), int(model.size()));
    }
}
