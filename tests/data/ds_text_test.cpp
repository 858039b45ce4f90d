// Text forms: the written texts, round trips of every kind, the previous and legacy readings,
// and refused texts that leave every structure as it was.
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "ds_support.h"

namespace {

using DsText = DsTest;

TEST_F(DsText, WrittenTexts)
{
    const int l = int(Num("ds_list_create", {}));
    // Words are written as four little-endian bytes in hex: 2E010000 is the version 302, and the
    // zero word after it is the item count.
    EXPECT_EQ(Text("ds_list_write", {l}), "2E01000000000000");
    Call("ds_list_add", {l, "ab"});
    // After the count of 1 comes the item: kind 1 for a string, length 2, then the bytes 61 62 for
    // "ab".
    EXPECT_EQ(Text("ds_list_write", {l}), "2E0100000100000001000000020000006162");
    const int s = int(Num("ds_stack_create", {}));
    Call("ds_stack_push", {s, 1});
    // Version 102, count 1, kind 0 for a real, then the eight bytes of 1.0 with the lowest first,
    // which is why 3FF0 ends the text as F03F.
    EXPECT_EQ(Text("ds_stack_write", {s}), "660000000100000000000000000000000000F03F");
    const int g = int(Num("ds_grid_create", {2, 3}));
    // Each cell holds x * 3 + y, so the payloads count up from 0 to 5 exactly when the cells are
    // written column by column. A row-by-row writer would give 0, 3, 1, 4, 2, 5.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y)
            Call("ds_grid_set", {g, x, y, Val::Kind(VALUE_INT32, x * 3 + y)});
    // cells x outer: (0,0) (0,1) (0,2) (1,0) ...
    EXPECT_EQ(Text("ds_grid_write", {g}),
              "5A020000020000000300000007000000000000000700000001000000070000000200000007000000030000000700000004000000"
              "0700000005000000");
}

TEST_F(DsText, EveryKindReadsBack)
{
    const int l = int(Num("ds_list_create", {}));
    // Built as a real 1.0 and then relabelled, since a plain Val constructor would leave the kind
    // as real.
    Val b(1.0);
    b.v.kind = VALUE_BOOL;
    Val array;
    // Asking for element 2 first makes the row three long, which is the length checked after
    // reading back; element 0 is then set and element 1 is left as created.
    ASSERT_TRUE(ArrayElementForWrite(&array.v, 2) != nullptr);
    AssignCopy(*ArrayElementForWrite(&array.v, 0), Val("e").v);
    // One item of each kind. The int64 and pointer payloads need more than 32 bits, so a reader or
    // writer that cut them to one word would fail the checks below.
    Call("ds_list_add", {l, 2.5, "text", Val::Kind(VALUE_UNDEFINED), Val::Kind(VALUE_INT32, -7),
                         Val::Kind(VALUE_INT64, int64_t(1) << 50), Val::Kind(VALUE_PTR, 0x123456789ALL), b, array});
    const std::string text = Text("ds_list_write", {l});
    const int back = int(Num("ds_list_create", {}));
    Call("ds_list_read", {back, text});
    const std::vector<Val> items = ListItems(*this, back);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].real(), 2.5);
    EXPECT_EQ(items[1].text(), "text");
    EXPECT_TRUE(items[2].undefined());
    EXPECT_EQ(items[3].kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(items[3].v.i32, -7);
    EXPECT_EQ(items[4].v.i64, int64_t(1) << 50);
    EXPECT_EQ(items[5].kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(items[5].v.i64, 0x123456789ALL);
    EXPECT_EQ(items[6].kind(), uint32_t(VALUE_BOOL));
    ASSERT_EQ(items[7].kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(items[7].v.arr->rows[0].length, 3);
    // Writing the copy again must give the same text, which also covers what isn't checked item by
    // item, such as the array's "e".
    EXPECT_EQ(Text("ds_list_write", {back}), text);
}

TEST_F(DsText, StructuresReadBack)
{
    const int q = int(Num("ds_queue_create", {}));
    for (int i = 0; i < 20; ++i)
        Call("ds_queue_enqueue", {q, i});
    // Removing 15 of the 20 leaves the values 15 to 19, so the head is no longer the first item
    // ever added. The copy must report size 5 and head 15.
    for (int i = 0; i < 15; ++i)
        Call("ds_queue_dequeue", {q});
    const std::string queueText = Text("ds_queue_write", {q});
    const int q2 = int(Num("ds_queue_create", {}));
    Call("ds_queue_read", {q2, queueText});
    EXPECT_EQ(Num("ds_queue_size", {q2}), 5);
    EXPECT_EQ(Num("ds_queue_head", {q2}), 15);
    // The copy has room for 32 although it holds five items, so its capacity doesn't follow from
    // the live count.
    EXPECT_EQ(g_DsQueues.Get(q2)->capacity, 32);

    const int p = int(Num("ds_priority_create", {}));
    Call("ds_priority_add", {p, "v", 4});
    const int p2 = int(Num("ds_priority_create", {}));
    Call("ds_priority_read", {p2, Text("ds_priority_write", {p})});
    EXPECT_EQ(Num("ds_priority_find_priority", {p2, "v"}), 4);

    const int m = int(Num("ds_map_create", {}));
    // One string key and one real key, each with a value of the other kind, so a reader that mixed
    // up key and value kinds would be caught.
    Call("ds_map_add", {m, "k", 9});
    Call("ds_map_add", {m, 3, "three"});
    const int m2 = int(Num("ds_map_create", {}));
    Call("ds_map_read", {m2, Text("ds_map_write", {m})});
    EXPECT_EQ(Num("ds_map_find_value", {m2, "k"}), 9);
    EXPECT_EQ(Text("ds_map_find_value", {m2, 3}), "three");
}

TEST_F(DsText, PreviousAndLegacyReadings)
{
    const int l = int(Num("ds_list_create", {}));
    // Version word 301, one below what ds_list_write produces, followed by a single real 1.0.
    Call("ds_list_read", {l, "2D0100000100000000000000000000000000F03F"});
    EXPECT_EQ(Num("ds_list_find_value", {l, 0}), 1);
    // legacy records: kind, double, string; every item becomes a string
    Call("ds_list_read", {l, "2E01000001000000000000000000000000000000010000007A", 1});
    // The record's kind word is 0 and its double is 0, yet the item is the string "z": with the
    // third argument set to 1, the string field decides.
    EXPECT_EQ(Text("ds_list_find_value", {l, 0}), "z");
    // x01 records: a kind without payload where zero is valid stays; others are undefined
    Call("ds_list_read", {l, "2D010000020000000700000004000000"});
    // The text has a count of 2 and the bare kind words 7 and 4, with no payload after either.
    // Kind 7 comes back as an int32, kind 4 as undefined.
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).kind(), uint32_t(VALUE_INT32));
    EXPECT_TRUE(Call("ds_list_find_value", {l, 1}).undefined());

    const int m = int(Num("ds_map_create", {}));
    // An entry is a flag, the key's bytes in hex (61 is "a") and the double's digits, highest
    // first, unlike the little-endian words above.
    Call("ds_map_read", {m, "1:61:3FF0000000000000"});
    EXPECT_EQ(Num("ds_map_find_value", {m, "a"}), 1);
    Call("ds_map_read", {m, "1:61:3FF,1:61:4"});
    EXPECT_EQ(Num("ds_map_size", {m}), 2);   // repeated keys both kept
    // Absent digits count as trailing zeros, so 3FF is 1.0 and 4 is 2.0, and the lookup gives the
    // first of the two entries. The size of 2 also shows that the entry from the earlier read was
    // replaced, not added to.
    EXPECT_EQ(Num("ds_map_find_value", {m, "a"}), 1);
}

TEST_F(DsText, RefusedTextsChangeNothing)
{
    const int s = int(Num("ds_stack_create", {}));
    Call("ds_stack_push", {s, "kept"});
    const int m = int(Num("ds_map_create", {}));
    const int inner = int(Num("ds_list_create", {}));
    // Nesting the list ties it to the map, so a read that emptied the map before checking the text
    // could take the list with it. The ds_exists check after the loop looks for that.
    Call("ds_map_add_list", {m, "nested", inner});
    const int g = int(Num("ds_grid_create", {2, 2}));
    const std::string before[] = {Text("ds_stack_write", {s}), Text("ds_map_write", {m}), Text("ds_grid_write", {g})};
    const char* refused[] = {
        "E7030000",                                  // version 999
        "",                                           // empty
        "66",                                         // short
        "6600000002000000000000000000000000000000F03F",   // count 2, one record
        "66000000FFFFFFFF",                           // negative count
        "66000000FFFFFF7F",                           // count beyond the bytes
        "5A020000FFFFFFFF02000000",                    // negative grid width
        "1:6:00",                                     // odd string digits
        "1:61:3ff0000000000000",                      // lower-case legacy digits
        "1:61:3FF00000000000000",                     // 17 legacy digits
        "5:61:00",                                    // bad legacy flag
        "92010000010000000200000001000000",           // map record with an unterminated array
    };
    // Each text goes to all three readers, so one built for a stack also tests how the map and
    // grid refuse a foreign format. Contents are compared through their written form, taken before
    // the loop.
    for (const char* text : refused) {
        Call("ds_stack_read", {s, text});
        Call("ds_map_read", {m, text});
        Call("ds_grid_read", {g, text});
        EXPECT_EQ(Text("ds_stack_write", {s}), before[0]) << text;
        EXPECT_EQ(Text("ds_map_write", {m}), before[1]) << text;
        EXPECT_EQ(Text("ds_grid_write", {g}), before[2]) << text;
    }
    EXPECT_EQ(Num("ds_exists", {inner, DS_TYPE_LIST}), 1);
    EXPECT_EQ(Printed("ds_list_write", {int(Num("ds_list_create", {}))}), "");
}

TEST_F(DsText, MarkedValuesAreWrittenAsTheirKindWordAlone)
{
    const int l = int(Num("ds_list_create", {}));
    Call("ds_list_add", {l, 5});
    Call("ds_list_mark_as_map", {l, 0});
    // The marked item's kind word is 0x80000000, which prints as -2147483648 when taken as signed.
    // The writer reports it and still returns a text.
    EXPECT_EQ(Printed("ds_list_write", {l}), "Attempting to WriteValue for unsupported type -2147483648\n");
    const std::string text = Text("ds_list_write", {l});
    const int back = int(Num("ds_list_create", {}));
    EXPECT_EQ(Printed("ds_list_read", {back, text}), "Attempting to ReadValue for unsupported type -2147483648\n");
    // The reader meets the same kind word, prints its own message and still adds an item, which is
    // undefined, so the 5 is not recovered.
    EXPECT_TRUE(Call("ds_list_find_value", {back, 0}).undefined());
}

}  // namespace
