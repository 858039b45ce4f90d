// Array built-ins (packed indices, writes in place seen through every alias, the error texts)
// and random numbers recomputed from the generator's own draws.
#include "builtins/math_support.h"

#include <cstdint>

#include "core/maths/random.h"
#include "vm/ops/op_handlers.h"

namespace {

using Arrays = MathBuiltins;

// Calls array and random built-ins by name and compares their printed results and error texts.
// Share gives a table row its own reference to an array through CopyValue, while the test keeps
// the original until its ReleaseValue; this is also how aliases are made. Rows of one Check run in
// order and may build on the writes of earlier rows. The random test works in two passes: it calls
// the built-ins from a seed, then sets the same seed and recomputes each result from Random_Next.
ScriptValue Share(const ScriptValue& a)
{
    ScriptValue v;
    CopyValue(v, a);
    return v;
}

TEST_F(Arrays, SizesReadsAndErrors)
{
    ScriptValue three = A({R(1), R(2), R(3)});
    ScriptValue nested = A({A({R(1)})});
    // Each row gives a built-in, its arguments, the expected result and, where one is reported,
    // the error text. A single index packs row and column as row * 32000 + column, so 32000 is
    // [1,0]. The division truncates toward zero: -2147483648 gives row -67108 and column -27648.
    // The range in the message is the number of rows and the length of the row asked for, with -1
    // for a row that does not exist.
    Check({
        {"array_length_1d", {R(5)}, "0"}, {"array_length_1d", {Share(three)}, "3"},
        {"array_height_2d", {Share(three)}, "1"}, {"array_height_2d", {Share(three), R(0)}, "0"},
        {"array_length_2d", {Share(three), R(-1)}, "0"}, {"array_length_2d", {Share(three), R(99)}, "0"},
        {"array_create", {R(0)}, "array {  }"}, {"array_create", {R(3)}, "array { { 0,0,0 },  }"},
        {"array_create", {R(3), S("x")}, "array { { x,x,x },  }"},
        {"array_get", {Share(three), R(2)}, "3"}, {"array_get", {R(5), R(0)}, "undefined"},
        {"array_get", {Share(three), R(5)}, "0", "array_get :: Index [0,5] out of range [1,3]"},
        {"array_get", {Share(three), R(32000)}, "0", "array_get :: Index [1,0] out of range [1,-1]"},
        // The "no index" mark is an index out of range like any other, not the whole array.
        {"array_get", {Share(three), R(-2147483648.0)}, "0", "array_get :: Index [-67108,-27648] out of range [1,-1]"},
        {"array_get_2D", {Share(three), R(1), R(0)}, "0"}, {"array_get_2D", {Share(three), R(0), R(1)}, "2"},
        {"array_get_2D", {Share(three), R(70000), R(0)}, "0"}, {"array_get_2D", {R(1), R(0), R(0)}, "0"},
        {"array_get", {Share(nested), R(0)}, "array { { 1 },  }"},
        {"array_set", {R(1), R(0), R(1)}, "0", "array_set :: argument 0 is not an array"},
        {"array_set_pre", {Share(three), R(0)}, "0", "array_set :: takes 3 arguments"},
        {"array_set_2D", {Share(three), R(0), R(0)}, "0", "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_post", {S("a"), R(0), R(0)}, "0", "array_set_2d :: argument 0 is not an array"},
        {"array_equals", {Share(three)}, "bool 0", "array_equals :: takes 2 arguments"},
        {"array_equals", {Share(three), R(1)}, "bool 0", "array_equals :: argument 1 is not an array"},
        {"array_equals", {R(1), Share(three)}, "bool 0", "array_equals :: argument 0 is not an array"},
        {"array_copy", {Share(three), R(0), R(3), R(0), R(1)}, "0", "array_copy :: argument 2 is not an array"},
        {"array_copy", {Share(three), R(0)}, "0", "array_copy :: takes 5 arguments"},
    });
    ReleaseValue(three);
    ReleaseValue(nested);
}

TEST_F(Arrays, CreateSpreadsPackedIndicesOverRows)
{
    // The size is unpacked like an index: 32001 is row 1 with 1 column. Row 0 exists but stays
    // empty, hence length 0 and height 2.
    ScriptValue a = Call("array_create", {R(32001)});
    Check({{"array_length_1d", {Share(a)}, "0"}, {"array_height_2d", {Share(a)}, "2"},
           {"array_length_2d", {Share(a), R(1)}, "1"}});
    ReleaseValue(a);
}

TEST_F(Arrays, WritesGoInPlaceThroughEveryAlias)
{
    ScriptValue a = A({R(1), R(2), R(3)});
    ScriptValue alias = Share(a);
    // The rows follow one array through its writes. Element 0 becomes 9, then 5, then 7; the "pre"
    // form answers the new value and the "post" form the old one, so both answer 5. Writing at 50
    // grows the row from 3 to 51 elements, and the gap reads as 0. The alias sees every change, as
    // no write makes a copy.
    Check({
        {"array_set", {Share(a), R(0), R(9)}, "0"}, {"array_get", {Share(alias), R(0)}, "9"},
        {"array_set_pre", {Share(a), R(0), R(5)}, "5"}, {"array_set_post", {Share(a), R(0), R(7)}, "5"},
        {"array_set_post", {Share(a), R(50), R(1)}, "0"}, {"array_length_1d", {Share(alias)}, "51"},
        {"array_get", {Share(alias), R(10)}, "0"},
        // Negative and beyond-int32 indices store nothing and report nothing here.
        {"array_set", {Share(a), R(-1), R(1)}, "0"}, {"array_set_2D", {Share(a), R(70000), R(0), R(1)}, "0"},
        {"array_height_2d", {Share(alias)}, "1"}, {"array_get", {Share(a), R(0)}, "7"},
        {"array_set_2D_pre", {Share(a), R(1), R(2), S("z")}, "\"z\""},
        {"array_get_2D", {Share(alias), R(1), R(2)}, "\"z\""},
    });
    ReleaseValue(alias);
    ReleaseValue(a);
}

TEST_F(Arrays, EqualsComparesWithTheEpsilonAndNestedByIdentity)
{
    ScriptValue inner = A({R(1)});
    // 1 and 1.000001 are equal while 1 and 1.1 are not, and a number never matches a string here.
    // Two nested arrays with the same contents differ unless they are one array, as with `inner`.
    // The array made with 32001 has two rows, so it differs from a one-row array.
    Check({
        {"array_equals", {A({R(1), S("a")}), A({R(1), S("a")})}, "bool 1"},
        {"array_equals", {A({R(1)}), A({R(1.000001)})}, "bool 1"},
        {"array_equals", {A({R(1)}), A({R(1.1)})}, "bool 0"},
        {"array_equals", {A({R(1)}), A({S("1")})}, "bool 0"},
        {"array_equals", {A({A({R(1)})}), A({A({R(1)})})}, "bool 0"},
        {"array_equals", {A({Share(inner)}), A({Share(inner)})}, "bool 1"},
        {"array_equals", {A({R(1)}), Call("array_create", {R(32001)})}, "bool 0"},
        {"array_equals", {Call("array_create", {R(0)}), Call("array_create", {R(0)})}, "bool 1"},
    });
    ReleaseValue(inner);
}

TEST_F(Arrays, CopyRunsFromTheLastElementAndSkipsMissingOnes)
{
    ScriptValue d = A({R(0), R(0), R(7)});
    ScriptValue s = A({R(1), R(2)});
    ScriptValue same = A({R(1), R(2), R(3)});
    // Element 2 is missing in the source, so the 7 in the destination stays. The first overlapping
    // copy writes 3, 2, 1 into places 3, 2, 1, so nothing is overwritten before it is read. The
    // second writes place 2 from 3, then 1 from 2, then 0 from 1, which spreads the last 3 over
    // the row. Its huge count has no further effect, since places past the end of the source are
    // skipped.
    Check({
        {"array_copy", {Share(d), R(0), Share(s), R(0), R(3)}, "0"}, {"string", {Share(d)}, "\"{ { 1,2,7 },  }\""},
        // Within one array: a destination after an overlapping source, and a row that grows.
        {"array_copy", {Share(same), R(1), Share(same), R(0), R(3)}, "0"},
        {"string", {Share(same)}, "\"{ { 1,1,2,3 },  }\""},
        // A destination before an overlapping source reads what the copy just wrote.
        {"array_copy", {Share(same), R(0), Share(same), R(1), R(2147483647)}, "0"},
        {"string", {Share(same)}, "\"{ { 3,3,3,3 },  }\""},
        {"array_copy", {Share(d), R(0), Share(s), R(0), R(0)}, "0"},
    });
    ReleaseValue(d);
    ReleaseValue(s);
    ReleaseValue(same);
}

using Random = MathBuiltins;

// The results follow from the generator's draws: two per irandom (low word first), one per
// random and choose with arguments, none for choose().
TEST_F(Random, ResultsFollowFromTheDraws)
{
    // The order of the calls from here on must match the order of the recomputation below, as each
    // one moves the generator on.
    Run("random_set_seed", {R(42)});
    const ScriptValue i = Call("irandom", {R(100)});
    const ScriptValue r = Call("irandom_range", {R(5), R(2)});
    // Placed between calls that draw: if it took a draw itself, `pick` and all results after it
    // would shift.
    const ScriptValue none = Call("choose", {});
    const ScriptValue pick = Call("choose", {R(10), R(20), R(30)});
    const ScriptValue range = Call("random_range", {R(5), R(1)});
    const ScriptValue neg = Call("irandom", {R(-3)});
    // This answers the seed that was set, not the generator's state after the draws.
    EXPECT_EQ(Run("random_get_seed", {}), "42");

    Random_SetSeed(42);
    // The low word is drawn in a statement of its own, because C++ does not fix the order of two
    // calls within one expression. The mask clears the top bit, so the result fits a non-negative
    // int64.
    auto draw63 = [] {
        const uint64_t low = Random_Next();
        return (uint64_t(Random_Next() & 0x7FFFFFFFu) << 32) | low;
    };
    // The upper bound is included, so 100 leaves 101 possible values.
    EXPECT_EQ(i.real, double(draw63() % 101));
    // Bounds given in reverse are swapped: 5 and 2 give 2 plus 0 to 3.
    EXPECT_EQ(r.real, double(2 + draw63() % 4));
    EXPECT_EQ(none.real, 0.0);
    // The arguments 10, 20 and 30 are 10 * (1 + k), where k is the argument picked.
    EXPECT_EQ(pick.real, 10.0 * double(1 + Random_Next() % 3));
    // Dividing by 2^32 gives a share from 0 to below 1, so the result runs from 1 to below 5.
    EXPECT_EQ(range.real, 1 + 4 * (Random_Next() / 4294967296.0));
    // A negative bound mirrors the range: -3 gives 0 down to -3.
    EXPECT_EQ(neg.real, -double(draw63() % 4));

    // The seed is kept as an unsigned 32-bit number, so -1 reads back as 4294967295. Equal bounds
    // leave just one possible result.
    Check({
        {"random_set_seed", {R(-1)}, "0"}, {"random_get_seed", {}, "4294967295"},
        {"random", {R(0)}, "0"}, {"random_range", {R(3), R(3)}, "3"}, {"irandom_range", {R(4), R(4)}, "4"},
        {"irandom", {R(0)}, "0"}, {"choose", {S("a")}, "\"a\""},
    });
    // A span that wraps the 64-bit range takes the draw itself instead of dividing by zero.
    Random_SetSeed(7);
    const ScriptValue wide = Call("irandom_range", {I64(INT64_MIN), I64(INT64_MAX)});
    // Seeded again so that draw63 repeats the two draws the call above used.
    Random_SetSeed(7);
    // The sum is made in unsigned arithmetic, where wrapping is defined. The draw is below 2^63,
    // so the result lies between INT64_MIN and -1.
    EXPECT_EQ(wide.real, double(int64_t(uint64_t(INT64_MIN) + draw63())));
    // The seed is not predictable, so the check is only that the answer equals the seed now in
    // force.
    const ScriptValue seed = Call("randomize", {});
    EXPECT_EQ(Run("random_get_seed", {}), Describe(seed));
}

}  // namespace
