// Growable arrays, the array list and the linked lists.
#include "core/containers/array.h"
#include "core/containers/linked_list.h"
#include "core/containers/linked_list_nodes.h"
#include "core/containers/list.h"
#include "core/memory/memory.h"
#include "core/containers/string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifndef RUNNER_SYSTEM_ALLOC
// Defaults to 0 when the build sets nothing. It needs a value and not just a definition, because
// it is also read in an ordinary if statement further down.
#define RUNNER_SYSTEM_ALLOC 0
#endif

namespace {

// Live heap blocks of the manager. The system-allocator build keeps no count; there the
// sanitizer's leak and bad-free checks watch the same frees.
int64_t LiveBlocks()
{
#if RUNNER_SYSTEM_ALLOC
    // A constant lets before-and-after comparisons hold as 0 == 0, so a test that expects the
    // count to change must skip its check in this build.
    return 0;
#else
    return MemoryManager::GetBlockCount();
#endif
}

// An element that counts its own lifetimes, so that a test can tell who deleted it and how often.
// The link fields are there for the intrusive list, which threads through the elements themselves.
// Copies would not be counted on the way in but would be on the way out, so it is handled by
// pointer.
struct Tracked
{
    static int live;
    static int destroyed;
    Tracked* m_pPrev = nullptr;
    Tracked* m_pNext = nullptr;
    int id = 0;
    Tracked() { ++live; }
    explicit Tracked(int i) : id(i) { ++live; }
    virtual ~Tracked() { --live; ++destroyed; }
    // Call this while no counted object is alive; a later destructor would otherwise take live
    // below zero.
    static void ResetCounts() { live = destroyed = 0; }
};
int Tracked::live = 0;
int Tracked::destroyed = 0;

} // namespace

TEST(Arrays, ClassArrayOwnsItsElements)
{
    Tracked::ResetCounts();
    {
        cARRAY_CLASS<Tracked> array;
        array.SetLength(4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(array.Get(i), nullptr); // new slots read zero
        array[0] = new Tracked(0);
        array[2] = new Tracked(2);
        // The owner deletes one element itself: it empties the slot first.
        Tracked* gone = array[2];
        array[2] = nullptr;
        delete gone;
        // Going to length 0 deletes what is left and gives the block up. Slot 2 was emptied before
        // its element was deleted, so only element 0 goes here, and the total is 2.
        array.SetLength(0);
        EXPECT_EQ(array.length, 0);
        EXPECT_EQ(array.items, nullptr);
        EXPECT_EQ(Tracked::destroyed, 2); // each destroyed exactly once

        // The array is usable again after being emptied. Slot 0 stays null, so the destructor
        // meets a null slot as well as an element.
        array.SetLength(2);
        array[1] = new Tracked(7);
    } // the destructor clears
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Arrays, GrowingAfterAShrinkGivesEmptySlots)
{
    cARRAY_STRUCTURE<int> records;
    records.SetLength(8);
    for (int i = 0; i < 8; ++i)
        records[i] = i + 1;
    records.SetLength(3); // the block keeps its size
    // Slots 3 to 7 still lie in the old block, where they held 4 to 8. They read zero only if
    // SetLength clears them on the way back up.
    records.SetLength(8);
    EXPECT_EQ(records[2], 3);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(records[i], 0) << i;

    Tracked::ResetCounts();
    {
        cARRAY_CLASS<Tracked> array;
        array.SetLength(4);
        array[3] = new Tracked(3);
        Tracked* moved = array[3];
        // Unlike a length of 0, a shorter non-zero length deletes nothing. The test keeps the
        // pointer in moved and deletes it itself, which is the single destruction counted at the
        // end.
        array.SetLength(2); // the element beyond the length is the caller's again
        array.SetLength(4);
        EXPECT_EQ(array[3], nullptr);
        delete moved;
    }
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST(Arrays, MemoryArrayFreesOnlyItsOwnBlocks)
{
    static const char gameData[] = "name in the game file";
    char* heap = static_cast<char*>(MEMORY_ALLOC(16));
    std::strcpy(heap, "runtime");
    // Taken after the heap name exists, so its release shows as one block fewer. The array's own
    // block comes and goes inside the scope and cancels out.
    int64_t before = LiveBlocks();
    {
        cARRAY_MEMORY<const char*> names;
        // The third slot is never filled, so the destructor also passes over a null entry.
        names.SetLength(3);
        names[0] = gameData;
        names[1] = heap;
    }
    if (!RUNNER_SYSTEM_ALLOC)
        EXPECT_EQ(LiveBlocks(), before - 1); // the heap name freed, the game data left alone
}

TEST(Arrays, ClassListReusesFreeSlotsAndGrowsByItsStep)
{
    int a, b, c, d;
    // Starts with 2 slots and grows by 3, so the third Add takes the capacity to 2 + 3 = 5.
    cARRAY_CLASS_LIST<int> list(2, 3);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.capacity, 2);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(list.Get(2), &c);
    // Emptying a slot by hand leaves count at 3. The next Add fills that hole, returns its index 1
    // and does not raise count.
    list.items[1] = nullptr;
    EXPECT_EQ(list.Add(&d), 1);
    EXPECT_EQ(list.count, 3);

    // Resize drops the held pointers without deleting them; they point at locals, so a delete here
    // would be invalid.
    list.Resize(8);
    EXPECT_EQ(list.capacity, 8);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.Get(0), nullptr);
}

TEST(Arrays, NoDeleteArrayGrowsBySix)
{
    // One stack object is added eleven times: duplicates are accepted, and any attempt to delete
    // an element would fail. The eleventh Add finds 10 slots full and grows them to 16.
    Tracked t;
    cARRAY_CLASS_NO_DELETE<Tracked> array;
    array.Reserve(10);
    for (int i = 0; i < 11; ++i)
        array.Add(&t);
    EXPECT_EQ(array.count, 11);
    EXPECT_EQ(array.capacity, 16);
    array.Clear();
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.items, nullptr);
}

TEST(Lists, ArrayListDoublesAndKeepsItsBlockOnClear)
{
    List<int*> list;
    EXPECT_EQ(list.capacity, 32);
    // Never given a value, since the list only holds its address.
    int x;
    for (int i = 0; i < 33; ++i)
        list.Add(&x);
    EXPECT_EQ(list.capacity, 64);
    EXPECT_EQ(list.count, 33);
    int** block = list.items;
    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, block);
}

TEST(Lists, NodeListAddsAtTailAndRemovesFirstMatch)
{
    int a, b, c;
    SLinkedList<int> list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&a);
    list.Add(&c);
    EXPECT_TRUE(list.Remove(&a)); // the first node holding a
    EXPECT_FALSE(list.Remove(nullptr));
    int* order[3];
    int n = 0;
    for (auto* node = list.First(); node; node = node->next)
        order[n++] = node->item;
    ASSERT_EQ(n, 3);
    EXPECT_EQ(order[0], &b);
    EXPECT_EQ(order[1], &a);
    EXPECT_EQ(order[2], &c);
    // The walk above followed next only; this checks that the back link at the tail was kept up as
    // well.
    EXPECT_EQ(list.Last()->prev->item, &a);
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_EQ(list.Last()->item, &a);

    Tracked::ResetCounts();
    {
        // With true as the second argument the list deletes its items, both in Remove and in its
        // destructor.
        SLinkedList<Tracked, true> owning;
        owning.Add(new Tracked(1));
        owning.Add(new Tracked(2));
        owning.Remove(owning.First()->item);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

// The nodes come from blocks the list keeps: a list grown over several blocks, thinned out,
// grown again into the freed nodes and cleared keeps exactly the order a plain list would.
TEST(Lists, NodeListKeepsItsOrderAcrossBlocksRemovalsAndClears)
{
    std::vector<int> items(1500);
    SLinkedList<int> list;
    std::vector<int*> model;
    // Compares the list with the model in both directions: each node's successor must point back
    // at it, and the node without a successor must be Last().
    auto expectSame = [&](const char* when) {
        std::vector<int*> walked;
        for (auto* node = list.First(); node; node = node->next) {
            EXPECT_EQ(node->next ? node->next->prev : list.Last(), node) << when;
            walked.push_back(node->item);
        }
        EXPECT_EQ(walked, model) << when;
        EXPECT_EQ(list.Count(), int(model.size())) << when;
    };
    // The second round starts from a cleared list, so Clear has to leave it fit for use.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1000; ++i) {
            list.Add(&items[size_t(i)]);
            model.push_back(&items[size_t(i)]);
        }
        // Takes out items 0, 3, ... 999, which is 334 of them. The 500 additions that follow
        // outnumber the freed nodes, so reused and further nodes end up in one list of 1166.
        for (int i = 0; i < 1000; i += 3) {
            EXPECT_TRUE(list.Remove(&items[size_t(i)]));
            model.erase(std::find(model.begin(), model.end(), &items[size_t(i)]));
        }
        expectSame("thinned");
        for (int i = 1000; i < 1500; ++i) {
            list.Add(&items[size_t(i)]);
            model.push_back(&items[size_t(i)]);
        }
        expectSame("grown into the freed nodes");
        list.Clear();
        model.clear();
        expectSame("cleared");
    }
}

TEST(Lists, IntrusiveListReleasePolicies)
{
    for (int policy = 0; policy <= 3; ++policy) {
        Tracked::ResetCounts();
        Tracked* made[3];
        {
            LinkedList<Tracked> list(policy);
            for (int i = 0; i < 3; ++i) {
                // Policies 2 and 3 give blocks back to the memory manager.
                if (policy >= 2)
                    made[i] = new (MEMORY_ALLOC(sizeof(Tracked))) Tracked(i);
                else
                    made[i] = new Tracked(i);
                list.Add(made[i]);
            }
            EXPECT_EQ(list.Count(), 3);
        }
        // The list is already destroyed here. Only under policy 0 do the pointers in made still
        // belong to the test; for the others just the counters may be read. Policy 2 runs no
        // destructor, so live stays at 3 until the next round resets it.
        switch (policy) {
        case 0:
            EXPECT_EQ(Tracked::destroyed, 0);
            for (Tracked* t : made)
                delete t;
            break;
        case 1: EXPECT_EQ(Tracked::live, 0); break;
        case 2: EXPECT_EQ(Tracked::destroyed, 0); break; // memory only
        case 3: EXPECT_EQ(Tracked::live, 0); break;
        }
    }
}

TEST(Lists, IntrusiveListLinks)
{
    // The elements sit on the stack, so the list must not release them. They are declared before
    // it and therefore outlive it.
    Tracked a(1), b(2), c(3), d(4);
    LinkedList<Tracked> list(LINKED_LIST_KEEP);
    list.Add(&a);
    list.Add(&c);
    list.InsertBefore(&b, &c);
    // Inserting before the first element has to move the head: the order becomes d, a, b, c, or 4,
    // 1, 2, 3.
    list.InsertBefore(&d, &a);
    int ids[4], n = 0;
    for (Tracked* t = list.First(); t; t = t->m_pNext)
        ids[n++] = t->id;
    ASSERT_EQ(n, 4);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
    EXPECT_EQ(ids[3], 3);
    list.Remove(&d);
    list.Remove(&c);
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Last(), &b);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.First(), nullptr);
}

TEST(Lists, StringListOwnsTextAndNodes)
{
    int64_t before = LiveBlocks();
    {
        TStringList lines;
        // One block of six units holds both lines: "ab" at 0 and "c" at 3, each with its
        // terminator. The lines are pointers into that block, so text must not be used after the
        // next AllocText.
        uint16_t* text = lines.AllocText(6);
        const uint16_t units[] = {'a', 'b', 0, 'c', 0, 0};
        std::memcpy(text, units, sizeof units);
        lines.Add(text);
        lines.Add(text + 3);
        EXPECT_EQ(lines.Count(), 2);
        EXPECT_EQ(lines.First()->next->line[0], 'c');
        lines.AllocText(2); // a new split empties the list first
        EXPECT_EQ(lines.Count(), 0);
    }
    EXPECT_EQ(LiveBlocks(), before);
}
