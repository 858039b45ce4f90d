// JSON of data structures: the encoded texts, the decoding cases (wrapping, nulls, numbers),
// texts whose quotes would add members, and the marks the decoder sets.
#include <gtest/gtest.h>

#include <string>

#include "builtins/files/json_value.h"
#include "builtins/registration.h"
#include "vm/calls/builtin_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "data/ds_support.h"

namespace {

// Fixture for the JSON built-ins: calls go by name through the function table, with the map and
// list helpers of DsTest.
class Json : public DsTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the table it leaves is then dropped and built anew with the
        // full set.
        DsTest::SetUp();
        // Every built-in group: the JSON conversions the maps use come with them.
        Function_FreeTable();
        InitBSLFunctions();
    }
};

TEST_F(Json, EncodedTexts)
{
    const int m = int(Num("ds_map_create", {}));
    Call("ds_map_add", {m, "a", 1});
    EXPECT_EQ(Text("json_encode", {m}), "{ \"a\": 1.000000 }");
    const int empty = int(Num("ds_map_create", {}));
    EXPECT_EQ(Text("json_encode", {empty}), "{ }");
    // 77 is an id this test never made: the answer is an empty text, not the "{ }" of an empty
    // map.
    EXPECT_EQ(Text("json_encode", {77}), "");

    const int n = int(Num("ds_map_create", {}));
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, 1, "x"});
    Call("ds_map_add_list", {n, "l", l});
    EXPECT_EQ(Text("json_encode", {n}), "{ \"l\": [ 1.000000, \"x\" ] }");

    // A real 1 relabelled as a bool: the kind decides the text, so it encodes as true and not
    // 1.000000.
    Val t(1.0);
    t.v.kind = VALUE_BOOL;
    struct Case {
        Val value;
        const char* text;
    };
    // Reals get six decimals, so 0.0000001 loses its value, while integer kinds keep all their
    // digits. A null text means that only the length is checked.
    const Case cases[] = {
        {0.1234567, "0.123457"},
        {0.0000001, "0.000000"},
        {t, "true"},
        {Val::Kind(VALUE_INT32, 42), "42"},
        {Val::Kind(VALUE_INT64, (int64_t(1) << 40) + 1), "1099511627777"},
        {Val::Kind(VALUE_UNDEFINED), "null"},
        {"a/b\"c", "\"a\\/b\\\"c\""},
        {1e300, nullptr},
    };
    for (const Case& c : cases) {
        const int map = int(Num("ds_map_create", {}));
        Call("ds_map_add", {map, "v", c.value});
        const std::string text = Text("json_encode", {map});
        // 1e300 has 301 digits before the point, then 7 characters for ".000000" and 2 for " }".
        if (c.text != nullptr)
            EXPECT_EQ(text, std::string("{ \"v\": ") + c.text + " }");
        else
            EXPECT_EQ(text.size(), std::string("{ \"v\": ").size() + 301 + 7 + 2);
    }
}

TEST_F(Json, SelfNestingAndStaleMarksEncodeAsNull)
{
    const int m = int(Num("ds_map_create", {}));
    // The map holds itself; the inner reference becomes null, which ends the recursion.
    Call("ds_map_add_map", {m, "me", m});
    EXPECT_EQ(Text("json_encode", {m}), "{ \"me\": null }");
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, 5});
    Call("ds_list_mark_as_map", {l, 0});   // no map 5 exists
    const int holder = int(Num("ds_map_create", {}));
    Call("ds_map_add_list", {holder, "l", l});
    EXPECT_EQ(Text("json_encode", {holder}), "{ \"l\": [ null ] }");
}

TEST_F(Json, DecodeCases)
{
    const int a = int(Num("json_decode", {"{ \"a\": null, \"b\": [ null, true ], \"n\": 3, \"big\": 9007199254740992 }"}));
    ASSERT_GE(a, 0);
    // A null member is left out of the map, but a null in a list becomes 0, so later items keep
    // their positions.
    EXPECT_EQ(Num("ds_map_exists", {a, "a"}), 0);
    EXPECT_EQ(Num("ds_map_find_value", {a, "n"}), 3);
    EXPECT_EQ(Num("ds_map_find_value", {a, "big"}), 9007199254740992.0);
    const int b = int(Num("ds_map_find_value", {a, "b"}));
    const std::vector<Val> items = ListItems(*this, b);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].real(), 0);
    EXPECT_EQ(items[1].real(), 1);

    // A text that is not an object is decoded as the member "default" of a new map.
    const int arr = int(Num("json_decode", {"  [1, 2] "}));
    const int inner = int(Num("ds_map_find_value", {arr, "default"}));
    EXPECT_EQ(ListItems(*this, inner).size(), 2u);
    EXPECT_EQ(Text("ds_map_find_value", {int(Num("json_decode", {"42"})), "default"}), "42");
    EXPECT_EQ(Text("ds_map_find_value", {int(Num("json_decode", {2.5})), "default"}), "2.50");
    EXPECT_EQ(Num("json_decode", {"\"quoted\""}), -1);
    // Set between quotes as the "default" value, this would read as { "default": "a", "b": "c" },
    // two members, so it is refused.
    EXPECT_EQ(Num("json_decode", {"a\", \"b\": \"c"}), -1);      // quotes would add a member
    EXPECT_EQ(Num("json_decode", {"[1], \"b\": [2]"}), -1);

    const int nested = int(Num("json_decode", {"{\"m\": {\"x\": 1}}"}));
    Call("ds_map_destroy", {nested});
    // The outer map is made first, so the nested one is looked for at the next id.
    EXPECT_EQ(Num("ds_exists", {nested + 1, DS_TYPE_MAP}), 0);   // the nested map went with it
}

TEST_F(Json, FromJSONStringKeepsExistingKeysAndRefusesNonObjects)
{
    const int m = int(Num("ds_map_create", {}));
    Call("ds_map_add", {m, "a", "old"});
    // Filling a given map answers -1 even though "b" is added; an id comes back only when the
    // target is -1 and a new map is made.
    EXPECT_EQ(DsMap_FromJSONString("{\"a\": \"new\", \"b\": 2}", m), -1);
    EXPECT_EQ(Text("ds_map_find_value", {m, "a"}), "old");
    EXPECT_EQ(Num("ds_map_find_value", {m, "b"}), 2);
    // Unlike json_decode, this call does not wrap an array under "default".
    EXPECT_EQ(DsMap_FromJSONString("[1]", -1), -1);
    EXPECT_EQ(DsMap_FromJSONString("not json", -1), -1);
    EXPECT_GE(DsMap_FromJSONString("{}", -1), 0);
}

}  // namespace
