// Stacks, queues, lists and priority queues through their built-ins: orders, the queue's
// compaction, list positions, the insertion-sort order (also for the fast path, against the
// insertion sort itself on random lists) and priority ties.
#include <cmath>
#include <random>

#include "core/maths/random.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "ds_support.h"

namespace {

using DsSequences = DsTest;

TEST_F(DsSequences, StackAndQueueOrders)
{
    const int s = int(Num("ds_stack_create", {}));
    Call("ds_stack_push", {s, 1, 2, 3});
    EXPECT_EQ(Num("ds_stack_pop", {s}), 3);
    EXPECT_EQ(Num("ds_stack_top", {s}), 2);
    const int q = int(Num("ds_queue_create", {}));
    Call("ds_queue_enqueue", {q, 1, 2, 3});
    EXPECT_EQ(Num("ds_queue_dequeue", {q}), 1);
    EXPECT_EQ(Num("ds_queue_tail", {q}), 3);
    EXPECT_EQ(Num("ds_queue_head", {q}), 2);
    Call("ds_stack_clear", {s});
    Call("ds_queue_clear", {q});
    // Taking from an emptied structure gives undefined without a message: the id still exists, and
    // the count of missing messages below stays 0.
    for (const char* name : {"ds_stack_pop", "ds_stack_top", "ds_queue_dequeue", "ds_queue_head", "ds_queue_tail"})
        EXPECT_TRUE(Call(name, {std::string(name).find("stack") != std::string::npos ? s : q}).undefined()) << name;
    EXPECT_EQ(Missing(), 0);
}

TEST_F(DsSequences, IdsAndTheMissingMessage)
{
    EXPECT_EQ(Num("ds_exists", {0, DS_TYPE_MAP}), 0);
    // Each kind numbers its structures separately, so the first of each gets id 0.
    for (const char* create : {"ds_stack_create", "ds_queue_create", "ds_map_create", "ds_priority_create"})
        EXPECT_EQ(Num(create, {}), 0) << create;
    EXPECT_EQ(Num("ds_exists", {0, DS_TYPE_MAP}), 1);
    EXPECT_EQ(Num("ds_exists", {0, 7}), 0);
    EXPECT_EQ(Num("ds_exists", {-1, DS_TYPE_LIST}), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Num("ds_list_create", {}), i);
    // Freed ids are used again, lowest first: 1 fills the gap, and the next list gets 3.
    Call("ds_list_destroy", {1});
    EXPECT_EQ(Num("ds_list_create", {}), 1);
    EXPECT_EQ(Num("ds_list_create", {}), 3);
    EXPECT_EQ(Missing(), 0);

    // Destroying a list twice is silent, whereas the second destroy of a stack below gives one
    // message.
    Call("ds_list_destroy", {3});
    Call("ds_list_destroy", {3});
    EXPECT_EQ(Missing(), 0);
    Call("ds_stack_destroy", {0});
    Call("ds_stack_destroy", {0});
    EXPECT_EQ(Missing(), 1);
    EXPECT_EQ(Num("ds_stack_size", {-1}), 0);
    // Reading the count also resets it, so this 1 belongs to the size call on -1 alone.
    EXPECT_EQ(Missing(), 1);
    for (int i = 0; i < 3; ++i)
        Num("ds_stack_create", {});
    Call("ds_stack_push", {2, "x"});
    // The id is cut to a whole number, 2.7 to 2, and the string "2" is read as a number. Only
    // stack 2 holds an item, so an answer of 1 proves the right one was found.
    EXPECT_EQ(Num("ds_stack_size", {2.7}), 1);
    EXPECT_EQ(Num("ds_stack_size", {"2"}), 1);
}

TEST_F(DsSequences, QueueCompactsAtTheSeventeenthDequeue)
{
    CDS_Queue q;
    for (int i = 0; i < 20; ++i)
        q.Enqueue(Val(i).v);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(q.Dequeue()->real, i);
    EXPECT_EQ(q.head, 16);
    EXPECT_EQ(q.tail, 20);
    // The 17th dequeue moves the three remaining items to the front, so head goes from 16 to 0 and
    // tail from 20 to 3. The returned pointer must still lead to 16 after that move.
    EXPECT_EQ(q.Dequeue()->real, 16);
    EXPECT_EQ(q.head, 0);
    EXPECT_EQ(q.tail, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q.slots[i].real, 17 + i);
}

TEST_F(DsSequences, ListPositions)
{
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, 1, 2});
    Call("ds_list_insert", {l, 2, 3});     // at count: appends
    Call("ds_list_insert", {l, 4, 9});     // past count: nothing
    Call("ds_list_insert", {l, -1, 9});
    EXPECT_EQ(Num("ds_list_size", {l}), 3);
    Call("ds_list_delete", {l, 2});
    EXPECT_EQ(Num("ds_list_size", {l}), 2);
    EXPECT_TRUE(Call("ds_list_find_value", {l, 2}).undefined());
    EXPECT_TRUE(Call("ds_list_find_value", {l, -1}).undefined());

    const int fresh = int(Num("ds_list_create", {}));
    // Setting past the end grows the list to position + 1, here 6, and the unused places before it
    // hold reals.
    Call("ds_list_set", {fresh, 5, 7});
    ASSERT_EQ(Num("ds_list_size", {fresh}), 6);
    EXPECT_EQ(Call("ds_list_find_value", {fresh, 4}).kind(), uint32_t(VALUE_REAL));

    Call("ds_list_clear", {l});
    Call("ds_list_add", {l, 1, 2, 3});
    // Positions 0 to 2 have held values and been cleared, so they come back as undefined once the
    // list grows over them. Position 3 was never used and reads as a real, so the kind of a gap
    // depends on the slot's past.
    Call("ds_list_clear", {l});
    Call("ds_list_set", {l, 4, 1});
    EXPECT_TRUE(Call("ds_list_find_value", {l, 2}).undefined());
    EXPECT_EQ(Call("ds_list_find_value", {l, 3}).kind(), uint32_t(VALUE_REAL));

    Call("ds_list_add", {l, Val::Kind(VALUE_UNDEFINED), Val::Kind(VALUE_INT64, 1)});
    EXPECT_EQ(Num("ds_list_find_index", {l, Val::Kind(VALUE_UNDEFINED)}), 0);   // position 0 holds undefined
    // Searching goes by value across kinds and stops at the first match: the real 1 at position 4
    // comes before the int64 1 at position 6.
    EXPECT_EQ(Num("ds_list_find_index", {l, 1.0}), 4);
}

TEST_F(DsSequences, SetPostReturnsTheMarkedValueAsStored)
{
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, 4});
    // The mark is set on the number 4 although this test creates no list with that id; marking
    // does not depend on the list existing.
    Call("ds_list_mark_as_list", {l, 0});
    const Val old = Call("ds_list_set_post", {l, 0, 9});
    EXPECT_EQ(old.real(), 4);
    // Unlike a read through a map, set_post hands back the kind with its mark still on it.
    EXPECT_EQ(old.kind() & NestedListMark, NestedListMark);
    EXPECT_EQ(Num("ds_list_set_pre", {l, 0, 11}), 11);
    // A list add without values gives the missing message even though the list exists; a queue
    // given no values stays silent.
    Call("ds_list_add", {l});
    EXPECT_EQ(Missing(), 1);
    const int q = int(Num("ds_queue_create", {}));
    Call("ds_queue_enqueue", {q});
    EXPECT_EQ(Missing(), 0);
}

std::vector<std::string> Describe(DsTest& t, int l)
{
    std::vector<std::string> out;
    // Numbers are cut to int for short texts, so this suits lists of whole numbers.
    for (const Val& v : ListItems(t, l))
        out.push_back(v.kind() == VALUE_STRING ? v.text() : std::to_string(int(v.real())));
    return out;
}

TEST_F(DsSequences, SortOrders)
{
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, 3, "b", 1, "a"});
    // Numbers come before strings when ascending, and the descending result is the exact reverse.
    Call("ds_list_sort", {l, 1});
    EXPECT_EQ(Describe(*this, l), (std::vector<std::string>{"1", "3", "a", "b"}));
    Call("ds_list_sort", {l, 0});
    EXPECT_EQ(Describe(*this, l), (std::vector<std::string>{"b", "a", "3", "1"}));
}

// The insertion sort's own result, for comparison with whatever path the list takes.
void Reference(std::vector<ScriptValue>& v, bool ascending)
{
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0; --j) {
            const int c = CompareValues(&v[j - 1], &v[j], DsPrecision);
            // Ascending swaps just when the left item compares greater, so equal items keep their
            // order. Descending swaps when c is 0 or less, so a tie swaps too and equal items end
            // up reversed. A NaN compares as 1 from either side, which makes the result depend on
            // the starting order.
            if ((c > 0) != ascending)
                break;
            std::swap(v[j - 1], v[j]);
        }
}

TEST_F(DsSequences, SortMatchesTheInsertionSortOnRandomLists)
{
    std::mt19937 rng(7);
    const char* texts[] = {"a", "b", "ab", ""};
    for (int round = 0; round < 300; ++round) {
        CDS_List list;
        const int n = int(rng() % 40);
        const int flavour = round % 4;   // plain reals, close reals, with NaN, with other kinds
        for (int i = 0; i < n; ++i) {
            Val v(double(rng() % 6));
            // Neighbouring steps are 0.6e-8 apart and count as equal at 1e-08, but two steps make
            // 1.2e-8 and differ. Equality then does not carry over from one pair to the next,
            // which a fast path must not assume.
            if (flavour == 1)
                v = Val(1.0 + double(rng() % 4) * 0.6e-8);
            if (flavour == 2 && rng() % 5 == 0)
                v = Val(std::nan(""));
            // Strings are mixed into all four flavours, at about one item in four.
            if (rng() % 4 == 0)
                v = Val(texts[rng() % 4]);
            if (flavour == 3 && rng() % 5 == 0)
                v = Val::Kind(VALUE_INT32, rng() % 6);
            // The shift leaves the low four bits clear, and the position survives the sort, so the
            // check below can see the order of ties.
            v.v.flags = uint32_t(i) << 4;   // tells equal items apart
            list.Add(v.v);
        }
        for (bool ascending : {true, false}) {
            // Taken afresh for each direction: the descending sort starts from the ascending
            // result, and with ties or NaN the starting order matters.
            std::vector<ScriptValue> expected(list.items, list.items + list.count);
            Reference(expected, ascending);
            list.Sort(ascending);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(list.items[i].flags, expected[size_t(i)].flags) << "round " << round << " at " << i;
        }
    }
}

TEST_F(DsSequences, PriorityTiesKeepTheEarliest)
{
    const int p = int(Num("ds_priority_create", {}));
    Call("ds_priority_add", {p, "five", 5});
    Call("ds_priority_add", {p, "one", 1});
    Call("ds_priority_add", {p, "other one", 1});
    Call("ds_priority_add", {p, "nine", 9});
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "one");
    EXPECT_EQ(Text("ds_priority_delete_min", {p}), "one");
    // index 3 moved into index 1: "nine" now comes before "other one"
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "nine");
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "other one");
    EXPECT_TRUE(Call("ds_priority_find_priority", {p, "absent"}).undefined());
    Call("ds_priority_clear", {p});
    // Deleting from an empty queue gives a real, while finding in one gives undefined.
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).kind(), uint32_t(VALUE_REAL));
    EXPECT_TRUE(Call("ds_priority_find_min", {p}).undefined());
}

TEST_F(DsSequences, CopyOntoItselfChangesNothing)
{
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, "x", 2});
    // A copy that cleared its target first would lose the items here, since source and target are
    // the same list. The string item shows that its text survives as well.
    Call("ds_list_copy", {l, l});
    EXPECT_EQ(Describe(*this, l), (std::vector<std::string>{"x", "2"}));
    const int s = int(Num("ds_stack_create", {}));
    Call("ds_stack_push", {s, "y"});
    Call("ds_stack_copy", {s, s});
    EXPECT_EQ(Text("ds_stack_pop", {s}), "y");
}

}  // namespace
