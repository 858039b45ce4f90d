// Script calls through the call instruction: arguments, results, recursion deep enough to grow
// the stack, running off the end and exit, script_execute, extension calls and calls through
// function values.
#include "world/vm/script_support.h"

#include "script/script_ref.h"
#include "core/system/profiler.h"
#include "vm/calls/call.h"
#include "vm/run/interpreter.h"
#include "vm/code/script.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_debug.h"

namespace {

using CallTest = ScriptTest;

const TestScript kFib = {"fib",
                         ".args n\n"
                         "push.v arg.n\npush.d 2\nset.d.v lt\nbf recurse\n"
                         "push.v arg.n\nret.v\n"
                         "recurse:\n"
                         "push.v arg.n\npush.d 1\nsub.d.v\ncall.i #fib 1\n"
                         "push.v arg.n\npush.d 2\nsub.d.v\ncall.i #fib 1\n"
                         "add.v.v\nret.v\n"};

TEST_F(CallTest, RecursiveScriptsPassArgumentsAndResults)
{
    ASSERT_TRUE(LoadScripts({kFib}, {"push.d 20\nconv.d.v\ncall.i #fib 1\nret.v\n"}));
    ScriptValue r = RunEvent(0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_EQ(ValueKind(r), uint32_t(VALUE_REAL));
    EXPECT_EQ(r.real, 6765.0);
    EXPECT_EQ(VM_StackChunksInUse(), 0);
}

// 5,000 nested calls grow the stack many times; each level reads its own arguments (a number
// and a string) only after the deeper calls returned.
TEST_F(CallTest, DeepRecursionKeepsItsArguments)
{
    const TestScript deep = {"deep",
                             ".args n tag\n"
                             "push.v arg.n\npush.d 0\nset.d.v eq\nbf more\n"
                             "push.d 0\nconv.d.v\nret.v\n"
                             "more:\n"
                             "push.v arg.tag\npush.v arg.n\npush.d 1\nsub.d.v\ncall.i #deep 2\n"
                             "push.v arg.n\nadd.v.v\n"
                             "push.v arg.tag\ncall.i test_string 1\npopz.v\n"
                             "ret.v\n"};
    ASSERT_TRUE(LoadScripts({deep}, {"push.s \"level\"\nconv.s.v\npush.d 5000\nconv.d.v\ncall.i #deep 2\nret.v\n"}));
    ScriptValue r = RunEvent(0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(r.real, 5000.0 * 5001.0 / 2.0);
    EXPECT_EQ(VM_StackChunksInUse(), 0);
}

// A called script whose straight run (no branch, no call) pushes more than the stack has room
// for grows the stack on its way, 40 calls deep, with the plain loop as with the debugger's.
TEST_F(CallTest, StraightRunsInCalledScriptsGrowTheStack)
{
    std::string wide = ".args n\npush.v arg.n\npush.d 0\nset.d.v eq\nbf more\n";
    for (int i = 0; i < 3000; ++i)
        wide += "push.d 1\n";
    for (int i = 0; i < 3000; ++i)
        wide += "popz.d\n";
    wide += "push.d 0\nconv.d.v\nret.v\n"
            "more:\npush.v arg.n\npush.d 1\nsub.d.v\ncall.i #wide 1\npush.v arg.n\nadd.v.v\nret.v\n";
    for (int debug = 0; debug < 2; ++debug) {
        SCOPED_TRACE(debug ? "debugger's loop" : "plain loop");
        ASSERT_TRUE(LoadScripts({{"wide", wide}}, {"push.d 40\nconv.d.v\ncall.i #wide 1\nret.v\n"}));
        g_VMDebug.serverExists = debug == 1;
        ScriptValue r = RunEvent(0);
        g_VMDebug.serverExists = false;
        ASSERT_TRUE(Errors().empty()) << Errors()[0];
        EXPECT_EQ(r.real, 40.0 * 41.0 / 2.0);
        EXPECT_EQ(VM_StackChunksInUse(), 0);
        TearDown();
        SetUp();
    }
}

// A script that runs off its end, and one that leaves through exit, both return the real 0 in
// place of their arguments; the caller's stack below stays as it was.
TEST_F(CallTest, FallingOffTheEndAndExitReturnZero)
{
    const TestScript off = {"off", ".args a b\npush.d 7\nconv.d.v\npop.v.v global.seen\n"};
    const TestScript leave = {"leave", ".args a\npush.d 3\nexit\npush.d 4\nret.d\n"};
    ASSERT_TRUE(LoadScripts({off, leave},
                            {
                                "push.d 40\nconv.d.v\npush.d 2\nconv.d.v\n"
                                "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\ncall.i #off 2\n"
                                "call.i test_sum3 3\nret.v\n",
                                "push.d 40\nconv.d.v\npush.d 2\nconv.d.v\n"
                                "push.d 1\nconv.d.v\ncall.i #leave 1\n"
                                "call.i test_sum3 3\nret.v\n",
                                "push.d 9\nconv.d.v\nexit\npush.d 1\nconv.d.v\n",
                            }));
    EXPECT_EQ(RunEvent(0).real, 42.0);
    EXPECT_EQ(GlobalVar("seen")->real, 7.0);
    EXPECT_EQ(RunEvent(1).real, 42.0);
    // exit at the outer level ends the code with the stack as it is.
    EXPECT_EQ(RunEvent(2).real, 9.0);
    EXPECT_TRUE(Errors().empty());
}

// A call whose result popz.v discards, of each way a script returns: the caller's stack below the
// arguments and the instructions after the discard run as they should, in the plain loop and in
// the debugger's.
TEST_F(CallTest, DiscardedResultsLeaveTheCallersStack)
{
    struct DiscardCase {
        const char* how;
        const char* body;   // of a script of the arguments a and b
    };
    const DiscardCase kCases[] = {
        {"exit", "exit\n"},
        {"running off the end", "push.v arg.a\npop.v.v global.seen\n"},
        {"a fused sum", "push.v arg.a\npush.v arg.b\nadd.v.v\nret.v\n"},
        {"a fused argument", "push.v arg.b\nret.v\n"},
        {"a sum through a local", "push.v arg.a\npop.v.v local.t\npush.l.v local.t\npush.v arg.b\nadd.v.v\nret.v\n"},
        {"a string", "push.s \"x\"\nconv.s.v\nret.v\n"},
        {"a string argument", "push.v arg.b\nret.v\n"},
    };
    for (const DiscardCase& c : kCases) {
        const bool text = std::string(c.how).starts_with("a string");
        const std::string args = text ? "push.s \"y\"\nconv.s.v\npush.s \"z\"\nconv.s.v\n"
                                      : "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\n";
        const std::string call = args + "call.i #callee 2\npopz.v\n";
        const std::string event = "push.d 40\nconv.d.v\n" + call + call + "push.d 2\nconv.d.v\nadd.v.v\nret.v\n";
        for (int debug = 0; debug < 2; ++debug) {
            SCOPED_TRACE(std::string(c.how) + (debug ? ", debugger's loop" : ", plain loop"));
            ASSERT_TRUE(LoadScripts({{"callee", std::string(".args a b\n") + c.body}}, {event}));
            g_VMDebug.serverExists = debug == 1;
            ScriptValue r = RunEvent(0);
            g_VMDebug.serverExists = false;
            ASSERT_TRUE(Errors().empty()) << Errors()[0];
            EXPECT_EQ(r.real, 42.0);
            EXPECT_EQ(VM_StackChunksInUse(), 0);
            TearDown();
            SetUp();
        }
    }
}

// script_execute takes the script index from its first argument and hands the rest on.
TEST_F(CallTest, ScriptExecutePassesTheRemainingArguments)
{
    const TestScript sum = {"sum", ".args a b c\npush.v arg.c\npush.v arg.b\npush.v arg.a\ncall.i test_sum3 3\nret.v\n"};
    ASSERT_TRUE(LoadScripts({kFib, sum},
                            {
                                "push.d 300\nconv.d.v\npush.d 20\nconv.d.v\npush.d 1\nconv.d.v\n"
                                "push.d 1\nconv.d.v\ncall.i #499999 4\nret.v\n",
                                "push.d 1\nconv.d.v\npush.d 7\nconv.d.v\ncall.i #499999 2\nret.v\n",
                            }));
    EXPECT_EQ(RunEvent(0).real, 321.0);
    EXPECT_EQ(RunEvent(1).real, 0.0);   // script 7 does not exist
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "call to non-existent script\n");
    EXPECT_EQ(VM_StackChunksInUse(), 0);
}

// Scripts without bytecode and missing scripts give the real 0 in place of their arguments.
TEST_F(CallTest, MissingScriptsAndEmptyScriptsGiveZero)
{
    const TestScript empty = {"empty", ""};
    ASSERT_TRUE(LoadScripts({empty},
                            {
                                "push.d 40\nconv.d.v\npush.d 2\nconv.d.v\n"
                                "push.s \"x\"\nconv.s.v\ncall.i #empty 1\ncall.i test_sum3 3\nret.v\n",
                                "push.d 1\nconv.d.v\ncall.i #100005 1\nret.v\n",
                            }));
    EXPECT_EQ(RunEvent(0).real, 42.0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(RunEvent(1).real, 0.0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "call to non-existent script\n");
}

// What a call learns of a script at its first call serves the calls after it, and goes with the
// code objects it describes: a new game's scripts at the same indices, or the same scripts'
// code objects made anew, are what the next calls run.
TEST_F(CallTest, ScriptEntriesFollowTheScriptTable)
{
    const std::string event = "push.d 4\nconv.d.v\ncall.i #first 1\n"
                              "push.d 5\nconv.d.v\ncall.i #second 1\nadd.v.v\n"
                              "push.d 6\nconv.d.v\ncall.i #first 1\nadd.v.v\nret.v\n";
    // first: n * 10 through a local; second: n + 1 without locals.
    ASSERT_TRUE(LoadScripts({{"first", ".args n\npush.v arg.n\npush.d 10\nmul.d.v\npop.v.v local.t\n"
                                       "push.l.v local.t\nret.v\n"},
                             {"second", ".args n\npush.v arg.n\npush.d 1\nadd.d.v\nret.v\n"}},
                            {event}));
    EXPECT_EQ(RunEvent(0).real, 40.0 + 6.0 + 60.0);
    EXPECT_EQ(RunEvent(0).real, 106.0);

    // Another game: the same indices, other code (starting further in, other locals).
    ASSERT_TRUE(LoadScripts({{"first", ".args n\npush.d 0\nconv.d.v\npopz.v\npush.v arg.n\npush.d 3\nsub.d.v\nret.v\n"},
                             {"second", ".args n\npush.d 1\nconv.d.v\npop.v.v local.a\npush.d 1\nconv.d.v\npop.v.v local.b\n"
                                        "push.v arg.n\npush.l.v local.b\nmul.v.v\nret.v\n"}},
                            {event}));
    EXPECT_EQ(RunEvent(0).real, 1.0 + 5.0 + 3.0);

    // The same scripts' code objects made anew.
    ASSERT_TRUE(Script_Prepare(nullptr, 0));
    EXPECT_EQ(RunEvent(0).real, 9.0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(VM_StackChunksInUse(), 0);
}

// The call trace and the profiler see every call of a script, those of an entry learnt before
// either was switched on included, and no call once they are off again.
TEST_F(CallTest, LearntEntriesReachTheCallTraceAndTheProfiler)
{
    ASSERT_TRUE(LoadScripts({{"twice", ".args n\npush.v arg.n\npush.d 2\nmul.d.v\nret.v\n"}},
                            {"push.d 1\nconv.d.v\ncall.i #twice 1\ncall.i #twice 1\ncall.i #twice 1\nret.v\n"}));
    EXPECT_EQ(RunEvent(0).real, 8.0);

    auto countIn = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const bool on : {true, false}) {
        VM_SetCallTrace(on);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunEvent(0).real, 8.0);
        EXPECT_EQ(countIn(testing::internal::GetCapturedStdout(), "script call = twice\n"), on ? 3u : 0u);
    }

    Profiler::Init("", 0, false);
    Profiler::SetCapture(true);
    Profiler::FrameStart();
    EXPECT_EQ(RunEvent(0).real, 8.0);
    Profiler::FrameEnd();
    bool counted = false;
    for (int32_t n = 0; n < g_Profiler.nodeCount; ++n)
        counted |= g_Profiler.nodes[n].key >> 28 == uint32_t(kProfileCode) && g_Profiler.nodes[n].calls == 3;
    EXPECT_TRUE(counted) << "the script's node counts its three calls";
    Profiler::Shutdown();
    EXPECT_FALSE(g_bProfilerActive);
    EXPECT_EQ(RunEvent(0).real, 8.0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(VM_StackChunksInUse(), 0);
}

int32_t s_extensionIndex = -1;
int32_t s_extensionArgc = -1;
void Extension(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result)
{
    s_extensionIndex = index;
    s_extensionArgc = argc;
    SetReal(*result, args[0].real * 2);
}

TEST_F(CallTest, ExtensionFunctionsAreCalledWithTheirArguments)
{
    ASSERT_TRUE(LoadScripts({}, {"push.d 1\nconv.d.v\npush.d 21\nconv.d.v\ncall.i #500003 2\nret.v\n"}));
    g_ExtensionCall = Extension;
    ScriptValue r = RunEvent(0);
    g_ExtensionCall = nullptr;
    EXPECT_EQ(r.real, 42.0);
    EXPECT_EQ(s_extensionIndex, 3);
    EXPECT_EQ(s_extensionArgc, 2);
}

// Function values: a script function gets "this" as self and is padded to its length with
// undefined arguments; a bound function uses its bound this; a native one runs in place.
void NativeThisX(ScriptValue* r, CInstance* self, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*r, argc * 100 + args[0].real);
    (void)self;
}

TEST_F(CallTest, FunctionValuesCallScriptsAndNatives)
{
    const TestScript count = {"count",
                              ".args a b c\n"
                              "push.v arg.c\ncall.i test_undefined 0\nset.v.v eq\nbf wrong\n"
                              "push.v arg.a\npush.v self.tag\nadd.v.v\nret.v\n"
                              "wrong:\npush.d -1\nconv.d.v\nret.v\n"};
    ASSERT_TRUE(LoadScripts({count},
                            {
                                "push.d 5\nconv.d.v\npush.v global.target\npush.v global.fn\ncall.v 1\nret.v\n",
                            }));
    QNObjectBase* target = NewInstance(0);
    SetReal(*Variable_Cell(target, Variable_FindInstanceSlot("tag")), 100);

    auto* fn = new CScriptRef(4, VALUE_UNSET);
    fn->script = Script_Get(0);
    fn->code = fn->script->code;
    ScriptValue* length = fn->FindOrAddValue("length");
    ASSERT_NE(length, nullptr);
    SetReal(*length, 3);
    SetGlobalObject("fn", fn);
    SetGlobalObject("target", target);

    EXPECT_EQ(RunEvent(0).real, 105.0);
    ASSERT_TRUE(Errors().empty()) << Errors()[0];

    auto* native = new CScriptRef(4, VALUE_UNSET);
    native->native = NativeThisX;
    SetGlobalObject("fn", native);
    EXPECT_EQ(RunEvent(0).real, 105.0);

    // Not a function: a TypeError (here through the fallback thrower).
    SetReal(*GlobalVar("fn"), 3);
    ScriptValue r = RunEvent(0);
    ReleaseValue(r);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Invalid callv target #2");

    QNObjectBase::Free(native);
    QNObjectBase::Free(fn);
}

} // namespace
