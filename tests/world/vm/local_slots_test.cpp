// Locals held by their frame: fresh cells per call that survive nested calls and go back on
// return, recursion deeper than the locals stack (the deepest calls keep "Locals" objects), an
// array owned by a local, a local selector taken from the stack, and a run a broken stack ended.
#include "world/vm/script_support.h"

#include "script/script_ref.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/code/script.h"
#include "vm/variables/variables.h"

namespace {

using LocalSlotsTest = ScriptTest;

// deep(n): eight locals, each set from n before the call one level down and checked after it;
// returns n + deep(n - 1), or -1000000 when a local changed under it.
const TestScript kDeep = {
    "deep",
    ".args n\n.locals a b c d e f g h\n"
    "push.v arg.n\npush.d 0\nset.d.v eq\nbf more\n"
    "push.d 0\nconv.d.v\nret.v\n"
    "more:\n"
    "push.v arg.n\npop.v.v local.a\npush.v arg.n\npop.v.v local.h\n"
    "push.s \"kept\"\nconv.s.v\npop.v.v local.d\n"
    "push.v arg.n\npush.d 1\nsub.d.v\ncall.i #deep 1\n"
    "push.l.v local.a\npush.v arg.n\nset.v.v ne\nbt broken\n"
    "push.l.v local.h\npush.v arg.n\nset.v.v ne\nbt broken\n"
    "push.l.v local.d\npush.s \"kept\"\nconv.s.v\nset.v.v ne\nbt broken\n"
    "push.v arg.n\nadd.v.v\nret.v\n"
    "broken:\npush.d -1000000\nconv.d.v\nret.v\n"};

TEST_F(LocalSlotsTest, LocalsSurviveNestedCallsAndGoBackOnReturn)
{
    ASSERT_TRUE(LoadScripts({kDeep}, {
        "push.d 300\nconv.d.v\ncall.i #deep 1\nret.v\n",
        // Deeper than the locals stack holds: the deepest calls fall back to "Locals" objects.
        "push.d 9000\nconv.d.v\ncall.i #deep 1\nret.v\n",
    }));
    for (double depth : {300.0, 9000.0}) {
        ScriptValue r = RunEvent(depth == 300.0 ? 0 : 1);
        ASSERT_TRUE(Errors().empty()) << Errors()[0];
        EXPECT_EQ(r.real, depth * (depth + 1) / 2) << depth;
        EXPECT_EQ(LocalSlots_InUse(), 0);
        EXPECT_EQ(VM_StackChunksInUse(), 0);
    }
    // Only the highest slot named counts: a, d and h are slots 0, 3 and 7.
    EXPECT_EQ(Script_Get(0)->code->bytecode->localCells, 8);
}

// A call's cells start unset: the second call does not see what the first one left.
TEST_F(LocalSlotsTest, EveryCallStartsWithUnsetLocals)
{
    const TestScript peek = {"peek",
                             ".args first\n.locals v\n"
                             "push.v arg.first\nconv.v.b\nbf read\n"
                             "push.d 5\nconv.d.v\npop.v.v local.v\n"
                             "read:\npush.l.v local.v\nret.v\n"};
    ASSERT_TRUE(LoadScripts({peek}, {
        "push.d 1\nconv.d.v\ncall.i #peek 1\npopz.v\npush.d 0\nconv.d.v\ncall.i #peek 1\nret.v\n",
    }));
    ScriptValue r = RunEvent(0);
    ReleaseValue(r);
    ASSERT_EQ(Errors().size(), 1u) << Errors()[0] << Errors()[1];
    EXPECT_EQ(Errors()[0], "local variable v(100000, -2147483648) not set before reading it.");
    EXPECT_EQ(LocalSlots_InUse(), 0);
}

// An array in a local keeps the local as its owner while nested calls grow the stack: the owner
// still writes in place, so a global sharing the array sees the write.
TEST_F(LocalSlotsTest, ALocalKeepsOwningItsArrayAcrossNestedCalls)
{
    ASSERT_TRUE(LoadScripts({kDeep}, {
        ".locals arr\n"
        "push.d 1\nconv.d.v\npush.i 0\npop.v.v local.arr[]\n"
        "push.l.v local.arr\npop.v.v global.shared\n"
        "push.d 2000\nconv.d.v\ncall.i #deep 1\npopz.v\n"
        "push.d 7\nconv.d.v\npush.i 1\npop.v.v local.arr[]\n"
        "push.i 1\npush.v global.shared[]\nret.v\n",
    }));
    ScriptValue r = RunEvent(0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(ValueKind(r), uint32_t(VALUE_REAL));
    EXPECT_EQ(r.real, 7.0);
    ReleaseValue(*GlobalVar("shared"));
    EXPECT_EQ(LocalSlots_InUse(), 0);
}

// The local selector taken from the stack: a slot the code names statically reads the frame's
// cell; one it never names lives in the "Locals" object made on demand, and reads back.
TEST_F(LocalSlotsTest, StackSelectorReachesTheSameLocals)
{
    ASSERT_TRUE(LoadScripts({}, {
        ".locals a\n"
        "push.d 4\nconv.d.v\npop.v.v local.a\n"
        "push.d 30\nconv.d.v\npush.i -7\npop.v.v stack.#100005\n"
        "push.i -7\npush.v stack.#100000\n"
        "push.i -7\npush.v stack.#100005\nadd.v.v\nret.v\n",
    }));
    EXPECT_EQ(RunEvent(0).real, 34.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(codes_[0]->bytecode->localCells, 1);
    EXPECT_EQ(LocalSlots_InUse(), 0);
}

// An error ends the run inside a call: the cells of every call it left behind go back,
// also when the code that called names no locals itself. Only code that calls nothing (nor
// names a local) takes no cells and runs without a mark of the locals stack.
TEST_F(LocalSlotsTest, ARunEndedInsideACallGivesBackItsCells)
{
    // A with-block over a value that is no object is an error that ends the run.
    const TestScript spill = {"spill", ".locals x\npush.d 1\nconv.d.v\npop.v.v local.x\npush.d 1\nconv.d.v\n"
                                       "pushenv object end\nbody:\nend:\npopenv body\npush.d 0\nconv.d.v\nret.v\n"};
    ASSERT_TRUE(LoadScripts({spill}, {".locals y\npush.s \"s\"\nconv.s.v\npop.v.v local.y\n"
                                      "call.i #spill 0\nret.v\n",
                                      "call.i #spill 0\nret.v\n",
                                      "push.d 30\nconv.d.v\npush.d 4\nconv.d.v\nadd.v.v\nret.v\n"}));
    for (int event = 0; event < 2; ++event) {
        ScriptValue r = RunEvent(event);
        ReleaseValue(r);
        ASSERT_EQ(Errors().size(), size_t(event + 1));
        EXPECT_EQ(Errors()[event], "FOo");
        EXPECT_FALSE(codes_[scriptCount_ + event]->bytecode->takesNoCells);
        EXPECT_EQ(LocalSlots_InUse(), 0);
    }
    EXPECT_EQ(RunEvent(2).real, 34.0);
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_TRUE(codes_[scriptCount_ + 2]->bytecode->takesNoCells);
    EXPECT_EQ(LocalSlots_InUse(), 0);
}

// Argument reads: a plain argument is copied from the stack; one beyond the count and an array take the general path with its error and copy rules.
TEST_F(LocalSlotsTest, ArgumentReadsOfTheRunningCall)
{
    const TestScript pick = {"pick", ".args a b\npush.v arg.b\nret.v\n"};
    ASSERT_TRUE(LoadScripts({pick}, {
        "push.s \"b\"\nconv.s.v\npush.d 1\nconv.d.v\ncall.i #pick 2\nret.v\n",
        "push.d 1\nconv.d.v\ncall.i #pick 1\nret.v\n",
        "push.d 9\nconv.d.v\npush.i 3\npop.v.v global.arr[]\n"
        "push.v global.arr\npush.d 1\nconv.d.v\ncall.i #pick 2\npop.v.v global.got\n"
        "push.i 3\npush.v global.got[]\nret.v\n",
    }));
    ScriptValue r = RunEvent(0);
    EXPECT_EQ(TextOf(r), "b");
    ReleaseValue(r);
    EXPECT_TRUE(Errors().empty());
    r = RunEvent(1);
    ReleaseValue(r);
    ASSERT_EQ(Errors().size(), 1u);
    // The message names the id as a built-in variable would be named (here the test's "score").
    EXPECT_EQ(Errors()[0], "Push :: Execution Error - Variable Get -13.score(1, -2147483648)");
    EXPECT_EQ(RunEvent(2).real, 9.0);
    ReleaseValue(*GlobalVar("arr"));
    ReleaseValue(*GlobalVar("got"));
}

// A function value's script keeps its locals in frame cells when the function has no scope to
// chain to, and in a "Locals" object linked to its scope otherwise; both give the same result.
TEST_F(LocalSlotsTest, FunctionValueCallsKeepTheirLocals)
{
    const TestScript triple = {"triple", ".args a\n.locals t\npush.v arg.a\npush.d 3\nmul.d.v\npop.v.v local.t\n"
                                         "push.l.v local.t\nret.v\n"};
    ASSERT_TRUE(LoadScripts({triple}, {"push.d 5\nconv.d.v\npush.v global.target\npush.v global.fn\ncall.v 1\nret.v\n"}));
    QNObjectBase* target = NewInstance(0);
    auto* fn = new CScriptRef(4, VALUE_UNSET);
    fn->script = Script_Get(0);
    fn->code = fn->script->code;
    SetGlobalObject("fn", fn);
    SetGlobalObject("target", target);

    EXPECT_EQ(RunEvent(0).real, 15.0);
    QNObjectBase* scope = QNObjectBase::Alloc(1, VALUE_UNSET, false);
    fn->scope.kind = VALUE_OBJECT;
    fn->scope.obj = scope;
    EXPECT_EQ(RunEvent(0).real, 15.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(LocalSlots_InUse(), 0);
    SetUndefined(fn->scope);
    QNObjectBase::Free(scope);
    SetUndefined(*GlobalVar("fn"));
    QNObjectBase::Free(fn);
}

} // namespace
