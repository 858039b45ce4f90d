// Variable ids and the global, instance, local and combined name tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/object_base.h"
#include "script/variable_names.h"

namespace {

// Exercises the lookups between variable names and ids, which work on the shared g_VariableNames
// and on tables that outlive a test. An id is a slot plus 100000, while the built-ins answered by
// the fake hooks keep small ids such as 0 and 5. The fixture therefore installs the fakes and
// fresh tables before each test and clears them afterwards. The cases go from names stored at
// given slots, through slots added for object properties and the older combined list, to local
// names read from a file image built in memory.
const char kUnknown[] = "<unknown variable>";

// "x" has id 0, so a lookup that took 0 for "not found" would fail here; -1 is the answer for an
// unknown name.
int32_t FakeFindBuiltIn(const char* name) {
    if (!strcmp(name, "x")) return 0;
    if (!strcmp(name, "score")) return 5;
    return -1;
}
// The fallback text differs from kUnknown, so a test can tell whether the built-in hook or the
// name tables answered.
const char* FakeBuiltInName(int32_t id) { return id == 5 ? "score" : "<unknown built-in variable>"; }
// Answers the bare name "walk", while the locals record is stored under "bsl_Script_walk"; the
// lookup has to join the two forms.
const char* FakeEnclosing(const char* code) { return !strcmp(code, "bsl_Script_walk_inner") ? "walk" : nullptr; }

class VariableNames : public testing::Test {
protected:
    void SetUp() override {
        g_VariableNames = {};
        g_VariableNames.findBuiltIn = FakeFindBuiltIn;
        g_VariableNames.builtInName = FakeBuiltInName;
        // Room for three global names and two instance names, in that order; the out-of-range
        // cases below depend on these sizes.
        Variable_InitNameTables(3, 2);
        // An empty part leaves no local records, so those of an earlier test cannot answer.
        Variable_LoadLocalNames(nullptr, 0, 0, 0);
    }
    void TearDown() override {
        // Also drops globalObject, which would otherwise still point at an object the test has
        // freed.
        g_VariableNames = {};
        Variable_FreeNameTables();
    }
};

TEST_F(VariableNames, InstanceNamesAndTheArgumentsName) {
    // The slot is 10000000, so the id is 10000000 + 100000 = 10100000, while FindInstanceSlot
    // answers the slot without the 100000.
    EXPECT_EQ(Variable_DefineName("arguments", VARIABLE_KIND_INSTANCE, VARIABLE_ARGUMENTS_SLOT), 10100000);
    EXPECT_EQ(Variable_FindInstanceSlot("arguments"), 10000000);
    EXPECT_EQ(Variable_DefineName("hp", VARIABLE_KIND_INSTANCE, 0), 100000);
    // Slot 3 lies beyond an instance table of 2: only the hash knows it.
    EXPECT_EQ(Variable_DefineName("far", VARIABLE_KIND_INSTANCE, 3), 100003);
    // Only "hp" lies inside the table; "arguments" and "far" are found by name but not counted.
    EXPECT_EQ(Variable_InstanceNameCount(), 1);
    EXPECT_EQ(Variable_FindInstanceSlot("far"), 3);
    EXPECT_EQ(Variable_FindInstanceSlot("near"), -1);

    // Scopes -1, -9 and -11 and instance ids from 100001 up read the instance names; the other
    // scopes listed find nothing there. Ids below 100000 go to the built-in hook.
    struct Case {
        int32_t scope, id;
        const char* name;
    } cases[] = {
        {-1, 100000, "hp"},  {-1, 100003, "far"}, {-9, 100000, "hp"},   {-11, 100003, "far"},
        {100001, 100000, "hp"},                   // an instance id
        {-2, 100000, kUnknown}, {-3, 100000, kUnknown}, {5, 100000, kUnknown}, {100000, 100000, kUnknown},
        {-1, 100001, kUnknown}, {-1, 5, "score"},  {-1, 7, "<unknown built-in variable>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Variable_GetName("code", c.scope, c.id), c.name) << c.scope << " " << c.id;
}

TEST_F(VariableNames, GlobalNamesAndExistingNames) {
    EXPECT_EQ(Variable_DefineName("lives", VARIABLE_KIND_GLOBAL, 1), 100001);
    EXPECT_EQ(Variable_DefineName("bad", VARIABLE_KIND_GLOBAL, 3), -1);   // outside the announced count
    EXPECT_EQ(Variable_DefineName("bad", VARIABLE_KIND_GLOBAL, -1), -1);
    Variable_DefineName("speed_i", VARIABLE_KIND_INSTANCE, 1);
    // A local gets its id from the slot passed in, and the global count below does not change for
    // it.
    EXPECT_EQ(Variable_DefineName("tmp", VARIABLE_KIND_LOCAL, 4), 100004);
    // The count runs to the highest used slot: "lives" in slot 1 gives 2, although slot 0 is
    // empty.
    EXPECT_EQ(Variable_GlobalNameCount(), 2);
    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100001), "lives");
    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100000), kUnknown);   // empty slot
    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100002), kUnknown);

    // This kind looks a name up and ignores the slot passed: "lives" answers 100001 although 0 is
    // given. Globals and instance names are numbered separately, so "speed_i" can have the same
    // id.
    struct Case {
        const char* name;
        int32_t id;
    } existing[] = {{"lives", 100001}, {"speed_i", 100001}, {"score", 5}, {"nowhere", -1}};
    for (const Case& c : existing) EXPECT_EQ(Variable_DefineName(c.name, VARIABLE_KIND_EXISTING, 0), c.id) << c.name;

    EXPECT_EQ(Variable_Find("lives", VARIABLE_WHERE_GLOBAL), 100001);
    EXPECT_EQ(Variable_Find("lives", VARIABLE_WHERE_INSTANCE), -1);
    EXPECT_EQ(Variable_Find("speed_i", VARIABLE_WHERE_ALL), 100001);
    EXPECT_EQ(Variable_Find("x", VARIABLE_WHERE_GLOBAL), 0);   // built-ins whatever the scope
}

TEST_F(VariableNames, SlotsForPropertyNames) {
    Variable_InitNameTables(2, 4);
    // With four instance slots, "a" and "c" leave gaps at 1 and 3, which the added names below
    // fill in that order.
    Variable_DefineName("a", VARIABLE_KIND_INSTANCE, 0);
    Variable_DefineName("c", VARIABLE_KIND_INSTANCE, 2);
    Variable_DefineName("g", VARIABLE_KIND_GLOBAL, 0);
    QNObjectBase* object = QNObjectBase::Alloc(0, VALUE_UNSET, false);
    QNObjectBase* global = QNObjectBase::Alloc(0, VALUE_UNSET, false);
    // This pointer decides which object counts as the global one; the other object uses the
    // instance names.
    g_VariableNames.globalObject = global;

    EXPECT_EQ(Variable_FindSlot(object, "c"), 2);
    EXPECT_EQ(Variable_FindSlot(object, "g"), -1);
    int32_t fresh = Variable_FindOrAddSlot(object, "fresh");
    EXPECT_EQ(fresh, 1);   // the first empty element
    EXPECT_EQ(Variable_FindOrAddSlot(object, "fresh"), 1);
    EXPECT_EQ(Variable_FindOrAddSlot(object, "more"), 3);
    EXPECT_EQ(Variable_FindOrAddSlot(object, "grown"), 4);   // the array grows by its step
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100004), "grown");

    // The global object keeps its own names unless globals are object properties.
    EXPECT_EQ(Variable_FindSlot(global, "g"), 0);
    EXPECT_EQ(Variable_FindSlot(global, "c"), -1);
    EXPECT_EQ(Variable_FindOrAddSlot(global, "g2"), 1);
    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100001), "g2");
    // From here the global object looks in the instance names: "c" is found at slot 2, and "g", a
    // global name, no longer is.
    g_VariableNames.objectGlobals = true;
    EXPECT_EQ(Variable_FindSlot(global, "c"), 2);
    EXPECT_EQ(Variable_FindSlot(global, "g"), -1);

    QNObjectBase::Free(object);
    QNObjectBase::Free(global);
    QNObjectBase::FreePool();
}

// Names are found through indexes kept beside the lists: the first slot of a name wins, a
// replaced name moves to its next slot, and a new game starts with nothing of the last one.
TEST_F(VariableNames, IndexesFollowEqualNamesReplacementsAndReloads) {
    QNObjectBase* object = QNObjectBase::Alloc(0, VALUE_UNSET, false);
    QNObjectBase* global = QNObjectBase::Alloc(0, VALUE_UNSET, false);
    g_VariableNames.globalObject = global;
    Variable_InitNameTables(4, 4);
    Variable_DefineName("a", VARIABLE_KIND_GLOBAL, 2);
    Variable_DefineName("a", VARIABLE_KIND_GLOBAL, 1);   // defined later, found first
    Variable_DefineName("i", VARIABLE_KIND_INSTANCE, 0);
    Variable_DefineName("j", VARIABLE_KIND_INSTANCE, 2);
    // The four global slots, with - for empty, go from "- a a -" to "- b a -", "a b a -", "c b a
    // -" and "c b c -". The lowest slot holding "a" is thus 1, 2, 0, 2 and then none, which gives
    // the ids in the column a.
    struct Step {
        const char* defineName;   // a global stored at slot, then the lookups
        int32_t slot;
        int32_t a, b;
    } steps[] = {
        {nullptr, 0, 100001, -1},
        {"b", 1, 100002, 100001},   // replaces the first "a": the second one answers
        {"a", 0, 100000, 100001},
        {"c", 0, 100002, 100001},
        {"c", 2, -1, 100001},       // no "a" is left
    };
    for (const Step& st : steps) {
        // The first step defines nothing and checks the state before any replacement.
        if (st.defineName) Variable_DefineName(st.defineName, VARIABLE_KIND_GLOBAL, st.slot);
        EXPECT_EQ(Variable_Find("a", VARIABLE_WHERE_GLOBAL), st.a) << st.defineName << st.slot;
        EXPECT_EQ(Variable_DefineName("b", VARIABLE_KIND_EXISTING, 0), st.b) << st.defineName << st.slot;
    }
    // Empty slots are filled lowest first, then the lists grow.
    EXPECT_EQ(Variable_FindOrAddSlot(global, "d"), 3);
    // The instance slots are "i - j -", so "k" takes 1. "n0" then takes the last gap, 3, and each
    // later name one slot more, up to 99 + 3 = 102 for "n99".
    EXPECT_EQ(Variable_FindOrAddSlot(object, "k"), 1);
    for (int32_t n = 0; n < 100; ++n)
        EXPECT_EQ(Variable_FindOrAddSlot(object, ("n" + std::to_string(n)).c_str()), n + 3);
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100000 + 102), "n99");
    // The globals are now "c b c d", all full, so the new name goes behind them at slot 4.
    EXPECT_EQ(Variable_FindOrAddSlot(global, "g"), 4);
    EXPECT_EQ(Variable_FindSlot(global, "g"), 4);

    // The next game: nothing of the last one is found, and its empty slots are filled first.
    Variable_InitNameTables(2, 3);
    Variable_DefineName("j", VARIABLE_KIND_INSTANCE, 1);
    Variable_DefineName("e", VARIABLE_KIND_GLOBAL, 1);
    for (const char* gone : {"a", "b", "c", "d", "g"}) EXPECT_EQ(Variable_FindSlot(global, gone), -1) << gone;
    EXPECT_EQ(Variable_FindSlot(object, "k"), -1);
    // The globals are "- e" and the instance names "- j -", so "d" and "k" both take slot 0 and
    // "n0" gets 2, not the 3 it had before.
    EXPECT_EQ(Variable_FindOrAddSlot(global, "d"), 0);
    EXPECT_EQ(Variable_FindOrAddSlot(object, "k"), 0);
    EXPECT_EQ(Variable_FindOrAddSlot(object, "n0"), 2);

    QNObjectBase::Free(object);
    QNObjectBase::Free(global);
    QNObjectBase::FreePool();
}

TEST_F(VariableNames, OlderLayoutCombinedList) {
    EXPECT_EQ(Variable_FindOrAdd("x"), 0);
    EXPECT_EQ(Variable_FindOrAdd("score"), 5);
    EXPECT_EQ(Variable_FindOrAdd("foo"), 100000);
    EXPECT_EQ(Variable_FindOrAdd("bar"), 100001);
    EXPECT_EQ(Variable_FindOrAdd("foo"), 100000);
    // "foo" and "bar" hold slots 0 and 1, so "v19" lands in 19 + 2 = 21. Twenty more names also
    // make the list grow.
    for (int i = 0; i < 20; ++i) Variable_FindOrAdd(("v" + std::to_string(i)).c_str());
    EXPECT_EQ(Variable_FindOrAdd("v19"), 100021);
    // In the older layout the scope does not matter.
    EXPECT_STREQ(Variable_GetName(nullptr, -2, 100001), "bar");
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100022), kUnknown);
    // A new game of the newer layout starts from clean tables, and so does the next older one.
    Variable_InitNameTables(1, 1);
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100001), kUnknown);
    // Zero sizes lead back to the combined list. The names are now added in the opposite order and
    // get swapped ids, so nothing of the earlier list can have answered.
    Variable_InitNameTables(0, 0);
    EXPECT_EQ(Variable_FindOrAdd("bar"), 100000);
    EXPECT_EQ(Variable_FindOrAdd("foo"), 100001);
}

// A little file image: strings, then the locals part.
struct LocalsImage {
    std::vector<uint8_t> bytes{0, 0, 0, 0};   // offset 0 means "no name"
    // Returns the offset from the start of the image, which is how the locals part refers to
    // names.
    uint32_t String(const char* s) {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s, s + strlen(s) + 1);
        return at;
    }
    // Writes the low byte first: 0x0102 becomes 02 01 00 00.
    void Word(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    }
};

TEST_F(VariableNames, LocalNamesPerCodeEntry) {
    LocalsImage img;
    uint32_t script = img.String("bsl_Script_walk");
    uint32_t event = img.String("gml_Object_o_Step_0");
    uint32_t i = img.String("i"), dx = img.String("dx"), t = img.String("t");
    // The part begins after the strings, so the loader needs the whole image as well as the bounds
    // of the part.
    size_t part = img.bytes.size();
    // The record count comes first. Each record then holds its number of locals, the offset of its
    // code name, and a pair of number and name offset for each local.
    img.Word(2);
    img.Word(2), img.Word(script), img.Word(0), img.Word(i), img.Word(1), img.Word(dx);
    img.Word(1), img.Word(event), img.Word(9), img.Word(t);
    ASSERT_TRUE(Variable_LoadLocalNames(img.bytes.data(), img.bytes.size(), part, img.bytes.size()));

    EXPECT_EQ(Variable_Find("dx", VARIABLE_WHERE_LOCAL, "bsl_Script_walk"), 100001);
    EXPECT_EQ(Variable_Find("t", VARIABLE_WHERE_LOCAL, "bsl_Script_walk"), -1);
    // The stored number of "t" is 9, yet its id is 100000: the position within the record counts,
    // not that number.
    EXPECT_EQ(Variable_Find("t", VARIABLE_WHERE_ALL, "gml_Object_o_Step_0"), 100000);
    EXPECT_EQ(Variable_Find("t", VARIABLE_WHERE_LOCAL), -1);   // no running code
    EXPECT_STREQ(Variable_GetName("bsl_Script_walk", -7, 100001), "dx");
    EXPECT_STREQ(Variable_GetName("bsl_Script_walk", -12, 100000), "i");
    EXPECT_STREQ(Variable_GetName("bsl_Script_walk", -7, 100002), kUnknown);
    // The nested function has no record of its own, and the enclosing script is not consulted in
    // this mode.
    EXPECT_STREQ(Variable_GetName("bsl_Script_walk_inner", -7, 100001), kUnknown);
    // In object-globals mode a nested function finds its enclosing script's record.
    g_VariableNames.objectGlobals = true;
    g_VariableNames.enclosingScriptName = FakeEnclosing;
    EXPECT_STREQ(Variable_GetName("bsl_Script_walk_inner", -7, 100001), "dx");
}

TEST_F(VariableNames, MalformedLocalsPartIsRefused) {
    LocalsImage good;
    uint32_t name = good.String("code");
    size_t part = good.bytes.size();
    good.Word(1), good.Word(1), good.Word(name), good.Word(0), good.Word(name);

    struct Case {
        // The words follow the record layout of the test above. In the second case 0x40000000
        // pairs of 8 bytes make 2^33, which wraps to 0 in 32 bits, so a bound computed in that
        // width would let it pass.
        const char* what;
        std::vector<uint32_t> words;
        bool unterminated;
    } cases[] = {
        {"record count beyond the part", {1000}, false},
        {"local count beyond the part", {1, 0x40000000, name}, false},
        {"name offset outside the file", {1, 0, 0x7FFFFFFF}, false},
        {"truncated pair", {1, 1, name, 0}, false},
        {"name without terminator", {1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        LocalsImage img;
        // Lands at offset 4, as in the good image, so name is a valid offset here too and only the
        // intended defect can cause the refusal.
        img.String("code");
        size_t at = img.bytes.size();
        std::vector<uint32_t> words = c.words;
        // Three words take 12 bytes, so this offset is where 'a' and 'b' are appended, the very
        // end of the image.
        if (c.unterminated) words[2] = uint32_t(at + 12);   // points at the last bytes, no NUL after
        for (uint32_t w : words) img.Word(w);
        if (c.unterminated) img.bytes.insert(img.bytes.end(), {'a', 'b'});
        EXPECT_FALSE(Variable_LoadLocalNames(img.bytes.data(), img.bytes.size(), at, img.bytes.size())) << c.what;
        // A refused part must leave no record behind, not even one read before the defect was met.
        EXPECT_EQ(Variable_Find("code", VARIABLE_WHERE_LOCAL, "code"), -1) << c.what;
    }
    // The good part comes last, which shows that the refusals do not block a later load.
    EXPECT_TRUE(Variable_LoadLocalNames(good.bytes.data(), good.bytes.size(), part, good.bytes.size()));
    EXPECT_EQ(Variable_Find("code", VARIABLE_WHERE_LOCAL, "code"), 100000);
}

} // namespace
