// Variable access: the unset-read messages, the built-in variable registry, globals with their
// attributes, the scope chain, instances by id and object, arguments, object properties, the
// saved globals and the value printer.
#include "world/vm/vm_support.h"

#include <unordered_map>

#include "core/system/console.h"
#include "core/containers/open_hash_map.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/values/value_save.h"
#include "script/variable_names.h"
#include "vm/links/world_link.h"
#include "vm/variables/variables.h"

namespace {

using VariableTest = VmTest;

// Looks the slot up instead of fixing it, so the expected messages hold whatever slot the loader
// gave the name; slot 2 gives "100002".
std::string Id(const char* instanceName)
{
    return std::to_string(100000 + Variable_FindInstanceSlot(instanceName));
}

// Four programs each read one unset variable through a different scope: self, local, global and
// noone. A failed read only reports, so each run still returns and the messages stand in the order
// of the runs.
TEST_F(VariableTest, UnsetReadsReportTheirScope)
{
    Load({
        "push.v self.a\nret.v\n",
        ".locals l\npush.l.v local.l\nret.v\n",
        "push.g.v global.g\nret.v\n",
        "push.v noone.a\nret.v\n",
    });
    QNObjectBase* self = NewInstance(1);
    for (int i = 0; i < 4; ++i) {
        ScriptValue r = Run(i, self);
        ReleaseValue(r);
    }
    ASSERT_EQ(Errors().size(), 4u);
    // These reads give no array index, and the messages show -2147483648 in its place.
    EXPECT_EQ(Errors()[0], "Variable obj_one.a(" + Id("a") + ", -2147483648) not set before reading it.");
    EXPECT_EQ(Errors()[1], "local variable l(100000, -2147483648) not set before reading it.");
    EXPECT_EQ(Errors()[2], "global variable name 'g' index (100000) not set before reading it.");
    EXPECT_EQ(Errors()[3], "Unable to find any instance for object index '-4' name '<undefined>'");
}

// In object-globals mode a read through the global selector is silent, push.g still reports.
TEST_F(VariableTest, ObjectGlobalsReadUnsetGlobalsSilently)
{
    // The header flag 0x8000 turns object-globals mode on. Both programs read the same unset
    // global, so only the form of the push can make the difference.
    Load({"push.v global.g\nret.v\n", "push.g.v global.g\nret.v\n"}, 0x8000);
    ScriptValue r = Run(0);
    EXPECT_EQ(ValueKind(r), uint32_t(VALUE_UNSET));
    EXPECT_TRUE(Errors().empty());
    r = Run(1);
    ASSERT_EQ(Errors().size(), 1u);
    // Slots 0 and 1 are the object runtime's own in object-globals games.
    EXPECT_EQ(Errors()[0], "global variable name 'g' index (100002) not set before reading it.");
}

// The registry holds 500 variables: v0 to v499 take the indices 0 to 499, and the 501st is refused
// with one message and cannot be found afterwards.
TEST_F(VariableTest, RegistryOverflowAndNameLookup)
{
    // The message handler below captures nothing, so its counter has to be static; it is set to 0
    // by hand because a static keeps its value when the test is repeated in one process.
    static int shown;
    shown = 0;
    auto saved = g_ShowMessage;
    g_ShowMessage = [](const char* text) {
        EXPECT_STREQ(text, "INTERNAL ERROR: Adding too many variables");
        ++shown;
    };
    Variable_FreeBuiltIns();
    for (int i = 0; i < 501; ++i)
        Variable_AddBuiltIn(("v" + std::to_string(i)).c_str(), nullptr, nullptr);
    // The handler is global, so it is put back before the checks; otherwise later tests would
    // still call this one.
    g_ShowMessage = saved;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(g_BuiltinVariableCount, 500);
    EXPECT_EQ(Variable_FindBuiltIn("v499"), 499);
    EXPECT_EQ(Variable_FindBuiltIn("v500"), -1);
    EXPECT_STREQ(Variable_GetBuiltInName(500), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetBuiltInName(-1), "<unknown built-in variable>");

    // Two names with one 31-bit hash: only the registered one is found.
    std::unordered_map<uint32_t, std::string> seen;
    std::string a, b;
    // Tries n0, n1, n2 and so on until two names share a hash. With 31 bits spread evenly that
    // takes some tens of thousands of names, far fewer than the 2^31 possible values.
    for (int i = 0; a.empty(); ++i) {
        std::string name = "n" + std::to_string(i);
        // emplace leaves an entry that is already there alone, so on a clash the iterator still
        // gives the earlier name, which becomes a, and the new name becomes b.
        auto [it, fresh] = seen.emplace(CalcStringHash(name.c_str()) & 0x7FFFFFFFu, name);
        if (!fresh) {
            a = it->second;
            b = name;
        }
    }
    Variable_FreeBuiltIns();
    Variable_AddBuiltIn(a.c_str(), nullptr, nullptr);
    EXPECT_EQ(Variable_FindBuiltIn(a.c_str()), 0);
    // A lookup that compared hashes alone would answer 0 here, the index of a.
    EXPECT_EQ(Variable_FindBuiltIn(b.c_str()), -1);
}

// A write to a read-only built-in fails, while a write to an object without property slots counts
// as done but stores nothing: no property map is made, and reading the variable back fails.
TEST_F(VariableTest, SettingReadOnlyBuiltinsAndSlotlessObjects)
{
    // This program is never run; it is loaded so that the game has an instance variable.
    Load({"push.d 1\npop.v.d self.a\n"});
    QNObjectBase* slotless = QNObjectBase::Alloc(0, VALUE_UNSET, false);
    ScriptValue one = RealValue(1);
    EXPECT_FALSE(Variable_SetValue(slotless, Variable_FindBuiltIn("room_first"), ARRAY_INDEX_NONE, &one));
    EXPECT_TRUE(Variable_SetValue(slotless, 100000, ARRAY_INDEX_NONE, &one));
    EXPECT_EQ(slotless->propertyMap(), nullptr);
    // The 5 put in beforehand shows that a failed read leaves the output untouched.
    ScriptValue out = RealValue(5);
    EXPECT_FALSE(Variable_GetValue(slotless, 100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 5.0);
    QNObjectBase::Free(slotless);
}

// A global written for the first time gets attributes 7; later writes keep what it has. A
// global without the configurable bit cannot be deleted through the scope chain.
TEST_F(VariableTest, GlobalAttributesAndScopedDelete)
{
    Load({"push.d 1\npop.v.d global.g\npush.d 2\npop.v.d global.h\n"});
    const int32_t g = Variable_Find("g", VARIABLE_WHERE_GLOBAL);
    const int32_t h = Variable_Find("h", VARIABLE_WHERE_GLOBAL);
    Run(0);
    EXPECT_EQ(GlobalVar("g")->flags, 7u);
    // Going from 7 to 5 clears the bit of value 2, the configurable one, so g can no longer be
    // deleted while h, still at 7, can.
    GlobalVar("g")->flags = 5;
    ScriptValue three = RealValue(3);
    Variable_SetGlobal(g, ARRAY_INDEX_NONE, &three);
    EXPECT_EQ(GlobalVar("g")->flags, 5u);
    EXPECT_EQ(GlobalVar("g")->real, 3.0);

    EXPECT_FALSE(Variable_DeleteScoped(g, ARRAY_INDEX_NONE));
    EXPECT_EQ(GlobalVar("g")->real, 3.0);
    EXPECT_TRUE(Variable_DeleteScoped(h, ARRAY_INDEX_NONE));
    ScriptValue out;
    SetUndefined(out);
    // After the delete, h reads as unset, just like a global that was never written.
    Variable_GetScoped(h, ARRAY_INDEX_NONE, &out);
    EXPECT_EQ(ValueKind(out), uint32_t(VALUE_UNSET));
    EXPECT_TRUE(Variable_GetScoped(g, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 3.0);
}

// The first program names the sleeping instance by its id and still reads its 1; the second goes
// through "all", which passes over it and reads 2 from the awake one.
TEST_F(VariableTest, DeactivatedInstancesAreFoundOnlyById)
{
    Load({"push.v 100001.a\nret.v\n", "push.v all.a\nret.v\n"});
    QNObjectBase* sleeping = NewInstance(0);  // id 100001
    QNObjectBase* awake = NewInstance(0);
    ScriptValue one = RealValue(1), two = RealValue(2);
    AssignValue(InstanceVar(sleeping, "a"), &one, ARRAY_INDEX_NONE);
    AssignValue(InstanceVar(awake, "a"), &two, ARRAY_INDEX_NONE);
    DeactivateInstance(sleeping);
    EXPECT_EQ(RunReal(0), 1.0);
    EXPECT_EQ(RunReal(1), 2.0);
    ScriptValue out;
    SetUndefined(out);
    // No instance has the id 100099, so both this read and the write further down fail, yet
    // together they leave just one message.
    EXPECT_FALSE(Variable_GetInstanceValue(100099, 100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(Variable_GetTargetName(-3), std::string("obj_zero"));
    EXPECT_EQ(Variable_GetTargetName(7), std::string("<undefined>"));
    EXPECT_EQ(Variable_GetTargetName(-2), std::string("<unknown_object>"));
    EXPECT_FALSE(Variable_SetInstanceValue(100099, 100000, ARRAY_INDEX_NONE, &one));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Unable to find any instance for object index '100099'");
}

// The arguments of a run are its own copies: writing one leaves the caller's value alone.
TEST_F(VariableTest, ArgumentsOfTheCurrentCall)
{
    // Argument 0 is overwritten with 5 and pushed, then argument 1 is pushed and popped into the
    // global. That leaves the 5 on the stack as the result.
    Load({"push.d 5\npop.v.d argument.#0\npush.v argument.#0\npush.v argument.#1\n"
          "pop.v.v global.second\nret.v\n"});
    ScriptValue args[2] = {StringValue("first"), StringValue("second")};
    ScriptValue r;
    SetUndefined(r);
    VM_ExecCode(codes_[0], nullptr, nullptr, &r, nullptr, 2, args, 0, nullptr);
    EXPECT_EQ(r.real, 5.0);
    EXPECT_EQ(TextOf(args[0]), "first");
    // The run's own reference to "first" is gone, which leaves the caller's. "second" counts 2:
    // the caller's and the one global.second holds.
    EXPECT_EQ(args[0].str->refCount, 1);
    EXPECT_EQ(TextOf(*GlobalVar("second")), "second");
    EXPECT_EQ(args[1].str->refCount, 2);
    ReleaseValue(args[0]);
    ReleaseValue(args[1]);
    EXPECT_TRUE(Errors().empty());
}

// Properties of an object value on the stack (selector -9) and elements by key (-10).
TEST_F(VariableTest, PropertyAndElementSelectors)
{
    // For -9 the object lies on the stack below the value to store; for -10 the key is pushed
    // first and the array on top of it.
    Load({
        "push.v global.o\npush.d 7\npop.v.d -9.p\npush.v global.o\npush.v -9.p\nret.v\n",
        "push.v global.k\npush.v global.arr\npushv.v -10\nret.v\n",
        "push.v global.u\npush.v -9.p\nret.v\n",
        // Taken from the stack, the object selectors name nothing: their object would come from
        // the stack as well, which only the immediate selector tells before the code runs.
        "push.v global.o\npush.i -9\npush.v stack.p\nret.v\n",
    });
    // The object gets as many slots as the game has instance variable names, so p has a slot to be
    // stored in.
    QNObjectBase* o = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
    ScriptValue ov;
    ov.obj = o;
    ov.flags = 0;
    ov.kind = VALUE_OBJECT;
    AssignValue(GlobalVar("o"), &ov, ARRAY_INDEX_NONE);
    EXPECT_EQ(RunReal(0), 7.0);
    // A property written for the first time gets attributes 7, as a global does.
    EXPECT_EQ(InstanceVar(o, "p")->flags, 7u);

    // 32001 is row 1, column 1, since a flat index is row * 32000 + column. The same number serves
    // as the key that the second program pushes.
    ScriptValue element = RealValue(4), key = RealValue(32001);
    AssignValue(GlobalVar("arr"), &element, 32001);
    AssignValue(GlobalVar("k"), &key, ARRAY_INDEX_NONE);
    EXPECT_EQ(RunReal(1), 4.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];

    ScriptValue undefined;
    SetUndefined(undefined);
    AssignValue(GlobalVar("u"), &undefined, ARRAY_INDEX_NONE);
    ScriptValue r = Run(2);
    EXPECT_EQ(ValueKind(r), uint32_t(VALUE_UNDEFINED));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Variable <unknown_object>.p(" + Id("p") + ", -2147483648) cannot be resolved.");
    r = Run(3);
    EXPECT_EQ(ValueKind(r), uint32_t(VALUE_UNSET));
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[1],
              "Variable <unknown_object>.<unknown variable>(" + Id("p") + ", -2147483648) not set before reading it.");
    QNObjectBase::Free(o);
}

// The globals and flags are overwritten between saving and loading, so the values checked
// afterwards can only come from the buffer.
TEST_F(VariableTest, SavedGlobalsRoundTripAndCheckTheirCount)
{
    Load({"push.d 1\npop.v.d global.a\npush.s \"two\"\npop.v.s global.b\n"});
    Run(0);
    GlobalFlags.flags[1] = 1;
    MemoryValueBuffer saved;
    Variable_SaveGlobals(&saved);
    ScriptValue zero = RealValue(0);
    AssignValue(GlobalVar("a"), &zero, ARRAY_INDEX_NONE);
    AssignValue(GlobalVar("b"), &zero, ARRAY_INDEX_NONE);
    GlobalFlags.flags[1] = 0;
    EXPECT_TRUE(Variable_LoadGlobals(&saved));
    EXPECT_EQ(GlobalVar("a")->real, 1.0);
    EXPECT_EQ(TextOf(*GlobalVar("b")), "two");
    EXPECT_EQ(GlobalFlags.count, 10000);
    EXPECT_EQ(GlobalFlags.flags[1], 1);
    EXPECT_TRUE(Errors().empty());

    // A save written with more globals than the game has: reported, every saved value read
    // (the extra ones dropped), so the flag count after them is read in step.
    MemoryValueBuffer other;
    // This save is written by hand: the count 12, the reals 10 to 21, then a flag count of 0. The
    // globals a and b take the first two, 10 and 11.
    ScriptValue n = RealValue(12);
    other.Write(kBufferS32, &n);
    for (int i = 0; i < 12; ++i) {
        ScriptValue v = RealValue(i + 10);
        WriteValueToBuffer(&v, &other);
    }
    ScriptValue noFlags = RealValue(0);
    other.Write(kBufferS32, &noFlags);
    Variable_LoadGlobals(&other);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "Save game format has changed");
    EXPECT_EQ(GlobalVar("a")->real, 10.0);
    EXPECT_EQ(GlobalVar("b")->real, 11.0);
    // The count takes one item, each real two (its kind and its number) and the flag count one: 1
    // + 24 + 1 = 26, so nothing is left unread.
    EXPECT_EQ(other.next, 1u + 2u * 12 + 1u);
    EXPECT_EQ(GlobalFlags.count, 0);
}

// Index 32000 starts row 1, so the array has two rows, of lengths 2 and 1, and has to come back in
// that shape.
TEST(SaveFormat, ArraysAndUndefinedRoundTrip)
{
    ScriptValue rows;
    SetUndefined(rows);
    ScriptValue one = RealValue(1), a = StringValue("a"), two = RealValue(2), undefined;
    SetUndefined(undefined);
    AssignValue(&rows, &one, 0);
    AssignValue(&rows, &a, 1);
    AssignValue(&rows, &two, 32000);
    MemoryValueBuffer buffer;
    WriteValueToBuffer(&rows, &buffer);
    WriteValueToBuffer(&undefined, &buffer);
    ScriptValue back, back2;
    SetUndefined(back);
    // Starts as a real so that the check for undefined proves the reader wrote the cell.
    SetReal(back2, 9);
    ReadValueFromBuffer(&back, &buffer);
    ReadValueFromBuffer(&back2, &buffer);
    ASSERT_EQ(ValueKind(back), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(back.arr->rowCount, 2);
    ASSERT_EQ(back.arr->rows[0].length, 2);
    ASSERT_EQ(back.arr->rows[1].length, 1);
    EXPECT_EQ(back.arr->rows[0].items[0].real, 1.0);
    EXPECT_EQ(TextOf(back.arr->rows[0].items[1]), "a");
    EXPECT_EQ(back.arr->rows[1].items[0].real, 2.0);
    // The array read back is owned by the cell it was read into, not by the one it was saved from.
    EXPECT_EQ(back.arr->owner, &back);
    EXPECT_EQ(ValueKind(back2), uint32_t(VALUE_UNDEFINED));
    for (ScriptValue* v : {&rows, &a, &back})
        ReleaseValue(*v);
}

// An object value naming an instance is written as the marked object kind and the instance's
// id, any other object value as the bare kind; the reader records each marked value it reads
// into a cell (while a list is given), drops none of the format and records nothing it skips.
TEST(SaveFormat, InstanceValuesCarryTheirIdOtherObjectsTheirKindAlone)
{
    QNObjectBase instance(0, VALUE_UNSET), plain(0, VALUE_UNSET);
    instance.objectKind = OBJECT_INSTANCE;
    const auto idOf = g_VMWorld.instanceIdOf;
    // Any object handed to this hook gets the id 100007. The real hook goes back once the writing
    // is done, as the world link is shared by all tests.
    g_VMWorld.instanceIdOf = [](QNObjectBase*) { return 100007; };
    ScriptValue named, other;
    SetUndefined(named);
    SetUndefined(other);
    named.kind = other.kind = VALUE_OBJECT;
    named.obj = &instance;
    other.obj = &plain;
    MemoryValueBuffer buffer;
    for (const ScriptValue* v : {&named, &other, &named, &named})
        WriteValueToBuffer(v, &buffer);
    // An ordinary value at the end shows whether the reads before it took the right number of
    // items: had one taken too many or too few, this would not come back as 5.
    ScriptValue end = RealValue(5);
    WriteValueToBuffer(&end, &buffer);
    g_VMWorld.instanceIdOf = idOf;
    std::vector<double> words;
    for (const auto& [type, value] : buffer.items)
        words.push_back(value.real);
    const double mark = double(VALUE_OBJECT | kSavedInstanceMark);
    // A marked value takes two items and a bare object kind one, so the three named values, the
    // plain object and the real make 2 + 1 + 2 + 2 + 2 = 9.
    EXPECT_EQ(words, (std::vector<double>{mark, 100007, VALUE_OBJECT, mark, 100007, mark, 100007, VALUE_REAL, 5}));

    SavedInstanceValues found;
    // The list is in use for the first three values only. The first is recorded, the second has no
    // id, the third is skipped, and the fourth is read after the list is taken away, so a single
    // entry remains.
    ValueSave_CollectInstances(&found);
    ScriptValue back[3];
    for (ScriptValue& v : back)
        SetReal(v, 1);
    ReadValueFromBuffer(&back[0], &buffer);
    ReadValueFromBuffer(&back[1], &buffer);
    SkipValueInBuffer(&buffer);
    ValueSave_CollectInstances(nullptr);
    ReadValueFromBuffer(&back[2], &buffer);
    ScriptValue last;
    SetUndefined(last);
    ReadValueFromBuffer(&last, &buffer);
    ASSERT_EQ(found.Size(), 1u);
    EXPECT_EQ(found[0].cell, &back[0]);
    EXPECT_EQ(found[0].id, 100007);
    // The reader does not turn an id into an object: each cell is an object value with a null
    // pointer, and the id is kept in the list alone.
    for (const ScriptValue& v : back) {
        EXPECT_EQ(v.kind, uint32_t(VALUE_OBJECT));
        EXPECT_EQ(v.obj, nullptr);
    }
    EXPECT_EQ(last.real, 5.0);   // read in step
}

// The array is 40 by 40, but printing stops after 30 rows and after 30 items in a row, with " ...
// " marking each cut.
TEST(PrintValue, LongArraysAreCut)
{
    ScriptValue big;
    SetUndefined(big);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            ScriptValue v = RealValue(c);
            AssignValue(&big, &v, r * 32000 + c);
        }
    TErrStreamConsole out;
    PrintValue(&out, &big);
    // Each printed row runs from "{ 0 ,1" to ",29 ... },  ", and the 30 rows are alike because the
    // items hold their column number.
    std::string row = "{ 0";
    for (int c = 1; c < 30; ++c)
        row += " ," + std::to_string(c);
    row += " ... },  ";
    std::string expected = "{ ";
    for (int r = 0; r < 30; ++r)
        expected += row;
    expected += " ...  }";
    EXPECT_EQ(std::string(out.Text()), expected);
    ReleaseValue(big);

    // A fraction prints with six decimals, a whole number with none, and a string in quotes.
    struct Case {
        ScriptValue v;
        const char* text;
    } cases[] = {{RealValue(2.5), "2.500000"}, {RealValue(-3), "-3"}, {StringValue("s"), "\"s\""}};
    for (Case& c : cases) {
        TErrStreamConsole line;
        PrintValue(&line, &c.v);
        EXPECT_STREQ(line.Text(), c.text);
        ReleaseValue(c.v);
    }
}

} // namespace
