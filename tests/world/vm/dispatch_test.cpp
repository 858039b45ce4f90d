// Programs run through the real dispatch loop: constants of every type, variables of every
// scope, packed-index arrays, stack shuffles, branches and the array bound check.
#include "world/vm/vm_support.h"

#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/run/string_entries.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_debug.h"

namespace {

using DispatchTest = VmTest;

struct ConstantCase {
    const char* push;
    const char* pop;
    uint32_t kind;
    double real;      // real and bool results
    int64_t integer;  // int64 results
    const char* text; // string results
};

// Every constant type stored into a global by pop and read back as a value.
TEST_F(DispatchTest, ConstantsOfEveryTypeStoreTheirKinds)
{
    const ConstantCase cases[] = {
        {"push.d 2.5", "pop.v.d", VALUE_REAL, 2.5, 0, nullptr},
        {"push.i 7", "pop.v.i", VALUE_REAL, 7, 0, nullptr},
        {"push.i.i -5", "pop.v.i", VALUE_REAL, -5, 0, nullptr},
        {"push.e -3", "pop.v.i", VALUE_REAL, -3, 0, nullptr},
        {"push.l 1099511627776", "pop.v.l", VALUE_INT64, 0, 1099511627776LL, nullptr},
        {"push.l 1099511627776", "pop.i.l", VALUE_REAL, 1099511627776.0, 0, nullptr},
        {"push.d 0.25", "pop.i.d", VALUE_REAL, 0.25, 0, nullptr},
        {"push.b true", "pop.v.b", VALUE_BOOL, 1.0, 0, nullptr},
        {"push.s \"hello\"", "pop.v.s", VALUE_STRING, 0, 0, "hello"},
    };
    for (const ConstantCase& c : cases) {
        SCOPED_TRACE(std::string(c.push) + " / " + c.pop);
        Load({std::string(c.push) + "\n" + c.pop + " global.g\npush.v global.g\nret.v\n"});
        ScriptValue r = Run(0);
        EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
        ASSERT_EQ(ValueKind(r), c.kind);
        if (c.kind == VALUE_INT64)
            EXPECT_EQ(r.i64, c.integer);
        else if (c.kind == VALUE_STRING)
            EXPECT_EQ(TextOf(r), c.text);
        else
            EXPECT_EQ(r.real, c.real);
        ReleaseValue(r);
        TearDown();
        SetUp();
    }
}

TEST_F(DispatchTest, VariablesOfSelfOtherLocalAndGlobalScopes)
{
    Load({
        "push.d 1\npop.v.d self.a\npush.d 2\npop.v.d other.a\n"
        "push.d 3\npop.v.d local.l\npush.d 4\npop.v.d global.g\n"
        "push.v self.a\npush.v other.a\npush.l.v local.l\npush.g.v global.g\n"
        "call.i test_sum3 3\npop.v.v local.sum\npush.l.v local.sum\nret.v\n",
    });
    QNObjectBase* self = NewInstance(0);
    QNObjectBase* other = NewInstance(0);
    ScriptValue r = Run(0, self, other);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(r.real, 9.0);  // 2 + 3 + 4: the first value stays below the arguments
    EXPECT_EQ(InstanceVar(self, "a")->real, 1.0);
    EXPECT_EQ(InstanceVar(other, "a")->real, 2.0);
    EXPECT_EQ(GlobalVar("g")->real, 4.0);
}

// An object index writes every instance of the object and reads the first; an instance id
// addresses one instance; all reads the first active instance.
TEST_F(DispatchTest, ObjectIndexInstanceIdAndAllSelectors)
{
    Load({
        "push.d 6\npop.v.d 1.a\n",
        "push.d 8\npop.v.d 100002.a\n",
        "push.v 1.a\nret.v\n",
        "push.v all.a\nret.v\n",
        "push.v 2.a\nret.v\n",
    });
    QNObjectBase* first = NewInstance(1);   // id 100001
    QNObjectBase* second = NewInstance(1);  // id 100002
    QNObjectBase* stranger = NewInstance(0);
    Run(0);
    EXPECT_EQ(InstanceVar(first, "a")->real, 6.0);
    EXPECT_EQ(InstanceVar(second, "a")->real, 6.0);
    EXPECT_EQ(ValueKind(*InstanceVar(stranger, "a")), uint32_t(VALUE_UNSET));
    Run(1);
    EXPECT_EQ(InstanceVar(second, "a")->real, 8.0);
    EXPECT_EQ(RunReal(2), 6.0);
    EXPECT_EQ(RunReal(3), 6.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    ScriptValue none = Run(4);
    ReleaseValue(none);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Unable to find any instance for object index '2' name 'obj_two'");
}

TEST_F(DispatchTest, BuiltinVariablesThroughSelfAndTheBuiltinPush)
{
    Load({
        "push.d 3\npop.v.d self.x\npush.v self.x\nret.v\n",
        "push.d 12\npop.v.d self.score\npush.b.v builtin.score\nret.v\n",
        "push.d 1\npop.v.d self.room_first\n",
    });
    QNObjectBase* self = NewInstance(0);
    EXPECT_EQ(RunReal(0, self), 3.0);
    EXPECT_EQ(RunReal(1, self), 12.0);
    EXPECT_EQ(g_TestScore, 12.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    Run(2, self);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Pop :: Execution Error - Variable set failed room_first - read only variable?");
}

// Selector -6 sends a variable to the globals when its global flag is set, else to self; a
// selector popped from the stack works like an immediate one.
TEST_F(DispatchTest, GlobalFlagsAndStackSelectors)
{
    Load({
        "push.d 5\npop.v.d builtin.g\n",
        "push.d 7\npush.i.i -5\npop.v.d stack.g\npush.i.i -5\npush.v stack.g\nret.v\n",
    });
    QNObjectBase* self = NewInstance(0);
    // The assembler gives these references instance ids; the global object holds a cell of
    // the same slot.
    const int32_t slot = Variable_FindInstanceSlot("g");
    ScriptValue* global = Variable_Cell(Variable_GlobalObject(), slot);
    Run(0, self);
    EXPECT_EQ(ValueKind(*global), uint32_t(VALUE_UNSET));
    EXPECT_EQ(InstanceVar(self, "g")->real, 5.0);
    GlobalFlags.flags[slot] = 1;
    Run(0, self);
    EXPECT_EQ(global->real, 5.0);
    EXPECT_EQ(RunReal(1, self), 7.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DispatchTest, PackedIndexArraysAreTwoDimensional)
{
    Load({
        "push.d 9\npush.i.i 32002\npop.v.d self.arr[]\n"
        "push.d 1\npush.i.i 0\npop.v.d self.arr[]\n"
        "push.i.i 32002\npush.v self.arr[]\nret.v\n",
        "push.i 64000\npush.v self.arr[]\nret.v\n",
        "push.i.i 3\npush.v self.arr[]\nret.v\n",
    });
    QNObjectBase* self = NewInstance(0);
    EXPECT_EQ(RunReal(0, self), 9.0);
    const ScriptValue* arr = InstanceVar(self, "arr");
    ASSERT_EQ(ValueKind(*arr), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(arr->arr->rowCount, 2);
    EXPECT_EQ(arr->arr->rows[0].length, 1);
    EXPECT_EQ(arr->arr->rows[1].length, 3);
    EXPECT_EQ(arr->arr->rows[1].items[1].real, 0.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];

    const int32_t id = 100000 + Variable_FindInstanceSlot("arr");
    EXPECT_EQ(RunReal(1, self), 0.0);  // a failed read leaves real 0
    EXPECT_EQ(RunReal(2, self), 0.0);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Push :: Execution Error - Variable Index [2,0] out of range [2,-1] - -1.arr(" +
                               std::to_string(id) + ",64000)");
    EXPECT_EQ(Errors()[1], "Push :: Execution Error - Variable Index [0,3] out of range [2,1] - -1.arr(" +
                               std::to_string(id) + ",3)");
}

// dup.v 1 copies the two top values (strings gain references); the swap forms of dup and pop
// rotate entries; popz of a string entry drops its reference.
TEST_F(DispatchTest, DupPopzAndSwapForms)
{
    Load({
        "push.v global.g1\npush.v global.g2\ndup.v 1\n"
        "pop.v.v global.a\npop.v.v global.b\npop.v.v global.c\npop.v.v global.d\n",
        // dup swap: the top value goes below the next two.
        "push.v global.g1\npush.v global.g2\npush.v global.g3\ndup.v 274\n"
        "pop.v.v global.a\npop.v.v global.b\npop.v.v global.c\n",
        // pop swap: the top value and the one beneath exchange places.
        "push.v global.g1\npush.v global.g2\npop.e.v 4\npop.v.v global.a\npop.v.v global.b\n",
        "push.s \"temp\"\npush.s \"temp\"\npopz.s\npopz.s\npush.s \"kept\"\ndup.s 0\npop.v.s global.a\npop.v.s global.b\n",
    });
    auto set = [&](const char* name, const char* text) {
        ScriptValue v = StringValue(text);
        AssignValue(GlobalVar(name), &v, ARRAY_INDEX_NONE);
        ReleaseValue(v);
    };
    auto text = [&](const char* name) { return TextOf(*GlobalVar(name)); };
    set("g1", "x");
    set("g2", "y");
    set("g3", "z");

    Run(0);
    EXPECT_EQ(text("a"), "y");
    EXPECT_EQ(text("b"), "x");
    EXPECT_EQ(text("c"), "y");
    EXPECT_EQ(text("d"), "x");
    EXPECT_EQ(GlobalVar("g1")->str->refCount, 3);

    Run(1);
    EXPECT_EQ(text("a"), "y");
    EXPECT_EQ(text("b"), "x");
    EXPECT_EQ(text("c"), "z");

    Run(2);
    EXPECT_EQ(text("a"), "x");
    EXPECT_EQ(text("b"), "y");

    const uint32_t live = g_StringEntries.live;
    Run(3);
    EXPECT_EQ(g_StringEntries.live, live);
    EXPECT_EQ(text("a"), "kept");
    EXPECT_EQ(GlobalVar("a")->str, GlobalVar("b")->str);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DispatchTest, BranchesForwardBackwardAndConditional)
{
    Load({
        // bt on 0 falls through and pops; bf on 0 branches.
        "push.e 0\nbt skip\npush.d 1\npop.v.d global.r\nskip:\n"
        "push.e 0\nbf taken\npush.d 2\npop.v.d global.r\ntaken:\npush.v global.r\nret.v\n",
        // An unconditional branch backward and forward.
        "b second\nfirst:\npush.d 5\npop.v.d global.r\nb end\nsecond:\nb first\nend:\npush.v global.r\nret.v\n",
        // bt on a true entry skips; the entry is popped either way.
        "push.d 3\npop.v.d global.r\npush.e 1\nbt over\npush.d 4\npop.v.d global.r\nover:\npush.v global.r\nret.v\n",
    });
    EXPECT_EQ(RunReal(0), 1.0);
    EXPECT_EQ(RunReal(1), 5.0);
    EXPECT_EQ(RunReal(2), 3.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DispatchTest, ArrayBoundCheckLeavesTheIndexOnTheStack)
{
    Load({
        "push.i.i 32000\nbreak.e -1\npopz.i\npush.d 1\npop.v.d global.r\n",
        "push.i.i -1\nbreak.e -1\npopz.i\n",
        "push.i.i 31999\nbreak.e -1\npopz.i\n",
    });
    Run(0);
    Run(1);
    Run(2);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Array index must be < 32000");
    EXPECT_EQ(Errors()[1], "Array index must be positive");
    EXPECT_EQ(GlobalVar("r")->real, 1.0);
}

// The result of a run: the value left on top, or nothing when nothing was pushed.
TEST_F(DispatchTest, ResultIsTheValueLeftOnTop)
{
    Load({
        "push.d 3\npop.v.d global.g\npush.v global.g\n",
        "push.d 3\npop.v.d global.g\n",
        "push.d 0\npop.v.d global.n\npush.v global.n\ncall.i test_run 1\nret.v\n",
        "push.d 11\npop.v.d global.h\npush.v global.h\nexit.e\n",
    });
    EXPECT_EQ(RunReal(0), 3.0);
    ScriptValue kept = RealValue(42);
    Code_Execute(nullptr, nullptr, codes_[1], &kept, 0);
    EXPECT_EQ(kept.real, 42.0);
    const int32_t chunks = VM_StackChunksInUse();
    // A run inside a built-in called from another run has its own stack.
    EXPECT_EQ(RunReal(2), 3.0);
    EXPECT_EQ(VM_StackChunksInUse(), chunks);
    EXPECT_EQ(RunReal(3), 11.0);
    EXPECT_TRUE(Errors().empty());
}

// A value left on top when no result is asked for (an event's run) is released, with the
// debugger's loop as with the plain one.
TEST_F(DispatchTest, AValueLeftWithoutAResultAskedIsReleased)
{
    Load({"push.s \"kept\"\nconv.s.v\npop.v.v global.g\n", "push.v global.g\n"});
    Run(0);
    const RefCountedString* held = GlobalVar("g")->str;
    const int32_t references = held->refCount;
    for (bool debugger : {false, true}) {
        g_VMDebug.serverExists = debugger;
        Code_Execute(nullptr, nullptr, codes_[1], nullptr, 0);
        EXPECT_EQ(held->refCount, references) << (debugger ? "debugger" : "plain");
    }
    g_VMDebug.serverExists = false;
    EXPECT_TRUE(Errors().empty());
}

// Runs nested in a built-in, one growing its stack past the first chunk and one nested two
// deep, leave the outer run's stack as it was and give every chunk back.
TEST_F(DispatchTest, NestedRunsGrowAndGiveBackTheirOwnStacks)
{
    std::string deep = "push.d 2\npop.v.d global.g\n";
    for (int i = 0; i < 3000; ++i)
        deep += "push.v global.g\n";
    for (int i = 0; i < 3000 - 3; ++i)
        deep += "popz.v\n";
    deep += "call.i test_sum3 3\nret.v\n";
    Load({
        // 2 + 6 + 6: the value pushed before the nested runs is still there after them.
        "push.d 2\nconv.d.v\npush.i 1\nconv.i.v\ncall.i test_run 1\nadd.v.v\n"
        "push.i 1\nconv.i.v\ncall.i test_run 1\nadd.v.v\nret.v\n",
        deep,
        "push.d 100\nconv.d.v\npush.i 0\nconv.i.v\ncall.i test_run 1\nadd.v.v\nret.v\n",
    });
    EXPECT_EQ(RunReal(0), 14.0);
    EXPECT_EQ(VM_StackChunksInUse(), 0);
    EXPECT_EQ(RunReal(2), 114.0);
    EXPECT_EQ(VM_StackChunksInUse(), 0);
    EXPECT_TRUE(Errors().empty());
}

// Thousands of values between two calls, and wide dups, grow the stack instead of writing
// past it.
TEST_F(DispatchTest, DeepPushesGrowTheStack)
{
    std::string deep = "push.d 2\npop.v.d global.g\n";
    for (int i = 0; i < 3000; ++i)
        deep += "push.v global.g\n";
    deep += "dup.v 255\n";
    for (int i = 0; i < 3000 + 256 - 3; ++i)
        deep += "popz.v\n";
    deep += "call.i test_sum3 3\nret.v\n";
    Load({deep});
    EXPECT_EQ(RunReal(0), 6.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DispatchTest, BuiltinCallTakesArgumentsInPlace)
{
    Load({"push.d 1\npop.v.d global.a\npush.d 2\npop.v.d global.b\npush.d 4\npop.v.d global.c\n"
          "push.v global.c\npush.v global.b\npush.v global.a\ncall.i test_sum3 3\nret.v\n",
          // Misaligned arguments (an int32 entry below them) work the same.
          "push.e 9\npush.v global.c\npush.v global.b\npush.v global.a\ncall.i test_sum3 3\n"
          "pop.v.v global.r\npopz.i\npush.v global.r\nret.v\n"});
    EXPECT_EQ(RunReal(0), 7.0);
    EXPECT_EQ(RunReal(1), 7.0);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
