// The fused forms of a script's sequences on its own arguments (a test and branch, arithmetic
// with a constant, the return of an argument) give what the plain instructions give: each call
// runs through the prepared handlers and again through the debugger's loop, which dispatches
// every instruction on its own; the result, the variables the script sets and the error
// reports must agree.
#include "world/vm/script_support.h"

#include <functional>

#include "vm/run/interpreter.h"
#include "vm/code/script.h"
#include "vm/debug/vm_debug.h"
#include "vm/debug/vm_error.h"

namespace {

// Reports with where they were made: the running code and the offset an error report names.
std::vector<std::string> s_reports;

void CaptureWithOffset(const char* message, bool)
{
    const VMExecContext* ctx = g_CurrentContext;
    s_reports.push_back(std::string(message) + (ctx ? " at " + std::string(ctx->unit->name ? ctx->unit->name : "") +
                                                          ":" + std::to_string(VM_CurrentOffset(ctx))
                                                    : ""));
}

class FusedArgTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        s_reports.clear();
        g_ScriptErrorReporter = CaptureWithOffset;
    }

    // Loads through load, then runs through the prepared handlers, and again (set up afresh)
    // through the debugger's loop, which dispatches every instruction on its own: run's outcome
    // text and the error reports with their offsets must agree. withReports: the runs must
    // report something. A load that fails ends the comparison.
    void ExpectBothWaysAgree(const std::function<void()>& load, const std::function<std::string()>& run,
                             bool withReports = false)
    {
        std::string outcomes[2];
        std::vector<std::string> errors[2];
        for (int plain = 0; plain < 2; ++plain) {
            load();
            if (HasFatalFailure())
                return;
            g_VMDebug.serverExists = plain == 1;
            outcomes[plain] = run();
            g_VMDebug.serverExists = false;
            errors[plain] = s_reports;
            TearDown();
            SetUp();
        }
        EXPECT_EQ(outcomes[0], outcomes[1]);
        if (withReports) {
            EXPECT_FALSE(errors[0].empty());
        }
        EXPECT_EQ(errors[0], errors[1]);
    }
};

// A script whose first argument goes through a test of each relation (against an int32, an
// immediate and a double constant), arithmetic with each operator and constant form (two of
// them as the argument of a call: of a script, and of a script that does not exist), and a
// return of the second argument.
std::string Body(const char* relation)
{
    return std::string(".args a b\n") +
           "push.v arg.a\npush.i 3\nset.i.v " + relation + "\nbf skip1\n"
           "push.d 1\npop.v.d global.t1\nskip1:\n"
           "push.v arg.a\npush.e -2\nset.i.v " + relation + "\nbf skip2\n"
           "push.d 1\npop.v.d global.t2\nskip2:\n"
           "push.v arg.a\npush.d 0.5\nset.d.v " + relation + "\nbf skip3\n"
           "push.d 1\npop.v.d global.t3\nskip3:\n"
           "push.v arg.a\npush.i 7\nsub.i.v\npop.v.v global.s\n"
           "push.v arg.a\npush.e 2\nmul.i.v\npop.v.v global.m\n"
           "push.v arg.a\npush.d 0.25\nadd.d.v\npop.v.v global.p\n"
           "push.v arg.a\npush.i 1\nadd.i.v\ncall.i #g 1\npop.v.v global.c\n"
           "push.v arg.a\npush.e 3\nmul.i.v\ncall.i #100009 1\npop.v.v global.z\n"
           "push.v arg.b\nret.v\n";
}

const TestScript kG = {"g", ".args x\npush.v arg.x\npush.d 10\nmul.d.v\nret.v\n"};

// The values the calls pass: how each is made (left on the stack as a variable).
const char* const kValues[] = {
    "push.d 2.5\nconv.d.v",
    "push.d 3\nconv.d.v",
    "push.d 0\npush.d -1\nmul.d.d\nconv.d.v",
    "push.d 0\npush.d 0\ndiv.d.d\nconv.d.v",
    "push.i 3\nconv.i.v",
    "push.l 9\nconv.l.v",
    "push.s \"x\"\nconv.s.v",
    "push.b 1\nconv.b.v",
    "push.v global.never",
};

TEST_F(FusedArgTest, FusedFormsAgreeWithThePlainInstructions)
{
    const char* relations[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    for (const char* relation : relations) {
        for (const char* a : kValues) {
            for (const char* b : {kValues[0], kValues[6], ""}) {
                // Without b the script reads an argument beyond the count.
                const std::string call = *b ? std::string(b) + "\n" + a + "\ncall.i #f 2\nret.v\n"
                                            : std::string(a) + "\ncall.i #f 1\nret.v\n";
                SCOPED_TRACE(std::string(relation) + "\n" + call);
                // At least the call of the missing script reports, with its offset.
                ExpectBothWaysAgree([&] { ASSERT_TRUE(LoadScripts({{"f", Body(relation)}, kG}, {call})); },
                                    [&] {
                                        ScriptValue r = RunEvent(0);
                                        std::string text = OutcomeText(&r);
                                        for (const char* name : {"t1", "t2", "t3", "s", "m", "p", "c", "z"})
                                            text += std::string(" ") + name + ": " + OutcomeText(GlobalVar(name));
                                        ReleaseValue(r);
                                        return text;
                                    },
                                    true);
            }
        }
    }
}

// A branch into the middle of a sequence, and recursion through the fused test, arithmetic and
// return: fib(15) and the sum of the arguments of every call.
TEST_F(FusedArgTest, RecursionAndBranchesIntoASequence)
{
    const TestScript fib = {"fib", ".args n\n"
                                   "push.v arg.n\npush.e 2\nset.i.v lt\nbf recurse\n"
                                   "push.v arg.n\nret.v\n"
                                   "recurse:\n"
                                   "push.v arg.n\npush.i 1\nsub.i.v\ncall.i #fib 1\n"
                                   "push.v arg.n\npush.d 2\nsub.d.v\ncall.i #fib 1\n"
                                   "add.v.v\nret.v\n"};
    // Jumps to the constant push of a test sequence, with a value already on the stack.
    const TestScript mid = {"mid", ".args n\n"
                                   "push.v arg.n\nb inside\n"
                                   "push.v arg.n\ninside:\npush.i 5\nset.i.v gt\nbf low\n"
                                   "push.d 1\nconv.d.v\nret.v\n"
                                   "low:\npush.d 0\nconv.d.v\nret.v\n"};
    for (int plain = 0; plain < 2; ++plain) {
        ASSERT_TRUE(LoadScripts({fib, mid}, {"push.d 15\nconv.d.v\ncall.i #fib 1\nret.v\n",
                                             "push.d 9\nconv.d.v\ncall.i #mid 1\nret.v\n",
                                             "push.d 4\nconv.d.v\ncall.i #mid 1\nret.v\n"}));
        g_VMDebug.serverExists = plain == 1;
        EXPECT_EQ(RunEvent(0).real, 610.0);
        EXPECT_EQ(RunEvent(1).real, 1.0);
        EXPECT_EQ(RunEvent(2).real, 0.0);
        g_VMDebug.serverExists = false;
        EXPECT_TRUE(Errors().empty());
        TearDown();
        SetUp();
    }
}

// 3,000 nested calls through the fused test, the arithmetic that enters the call and the
// return: the stack grows many times between a fused push and the frame of its call.
TEST_F(FusedArgTest, DeepRecursionGrowsTheStack)
{
    const TestScript sum = {"sum", ".args n\n"
                                   "push.v arg.n\npush.e 0\nset.i.v gt\nbf done\n"
                                   "push.v arg.n\npush.i 1\nsub.i.v\ncall.i #sum 1\n"
                                   "push.v arg.n\nadd.v.v\nret.v\n"
                                   "done:\npush.v arg.n\nret.v\n"};
    for (int plain = 0; plain < 2; ++plain) {
        ASSERT_TRUE(LoadScripts({sum}, {"push.d 3000\nconv.d.v\ncall.i #sum 1\nret.v\n"}));
        g_VMDebug.serverExists = plain == 1;
        EXPECT_EQ(RunEvent(0).real, 4501500.0);
        g_VMDebug.serverExists = false;
        EXPECT_TRUE(s_reports.empty());
        EXPECT_EQ(VM_StackChunksInUse(), 0);
        TearDown();
        SetUp();
    }
}

// The return of a sum, difference or product of two variables, fused when both hold reals:
// against the plain instructions for every pair of argument kinds, and at the top of a run,
// where the return ends the run with the value as its result.
TEST_F(FusedArgTest, ReturnOfAnOperatorAgreesWithThePlainInstructions)
{
    for (const char* op : {"add", "sub", "mul"}) {
        const TestScript r = {"r", std::string(".args a b\npush.v arg.a\npush.v arg.b\n") + op + ".v.v\nret.v\n"};
        for (const char* a : kValues) {
            for (const char* b : kValues) {
                const std::string call = std::string(b) + "\n" + a + "\ncall.i #r 2\nret.v\n";
                const std::string top = std::string(a) + "\n" + b + "\n" + op + ".v.v\nret.v\n";
                SCOPED_TRACE(call);
                ExpectBothWaysAgree([&] { ASSERT_TRUE(LoadScripts({r}, {call, top})); },
                                    [&] {
                                        std::string text;
                                        for (int event = 0; event < 2; ++event) {
                                            ScriptValue v = RunEvent(event);
                                            text += OutcomeText(&v) + "; ";
                                            ReleaseValue(v);
                                        }
                                        return text;
                                    });
            }
        }
    }
}

// A test whose next instruction (or branch target) starts a return or arithmetic form runs that
// form in its own dispatch: the return of the second argument when the test holds, arithmetic
// that calls a missing script, then one that calls a script, when it does not. Every argument
// kind on each side, in a call and in a run of the script itself (where the return ends the
// run), against the plain instructions.
TEST_F(FusedArgTest, ATestAndTheFormAfterItAgreeWithThePlainInstructions)
{
    for (const char* relation : {"lt", "ge"}) {
        const TestScript h = {"h", std::string(".args a b\n") +
                                       "push.v arg.a\npush.i 3\nset.i.v " + relation + "\nbf other\n"
                                       "push.v arg.b\nret.v\n"
                                       "other:\npush.v arg.b\npush.e 2\nmul.i.v\ncall.i #100009 1\npop.v.v global.z\n"
                                       "push.v arg.a\npush.i 1\nadd.i.v\ncall.i #g 1\nret.v\n"};
        for (const char* a : kValues) {
            for (const char* b : {kValues[0], kValues[4], kValues[6], ""}) {
                const std::string call = *b ? std::string(b) + "\n" + a + "\ncall.i #h 2\nret.v\n"
                                            : std::string(a) + "\ncall.i #h 1\nret.v\n";
                SCOPED_TRACE(std::string(relation) + "\n" + call);
                ExpectBothWaysAgree(
                    [&] {
                        ASSERT_TRUE(LoadScripts({h, kG}, {call, std::string(a) + "\nret.v\n",
                                                          *b ? std::string(b) + "\nret.v\n" : "push.d 0\nret.d\n"}));
                    },
                    [&] {
                        ScriptValue r = RunEvent(0);
                        std::string text = OutcomeText(&r);
                        ReleaseValue(r);
                        // The script run on its own, with the same arguments.
                        ScriptValue args[2];
                        args[0] = RunEvent(1);
                        args[1] = RunEvent(2);
                        ScriptArguments list = {*b ? 2 : 1, args};
                        ScriptValue top;
                        SetUndefined(top);
                        Script_Perform(0, nullptr, nullptr, list.count, &top, &list);
                        if (!*b)
                            ReleaseValue(args[1]);
                        text += "; " + OutcomeText(&top);
                        ReleaseValue(top);
                        return text + "; z: " + OutcomeText(GlobalVar("z"));
                    });
            }
        }
    }
}

// A call whose caller goes on with an arithmetic form (with or without its own call) marks its
// frame, and a fused return (of an argument, or of an operator, also one a test runs) then runs
// that form in its own dispatch; other ways out of the callee (the plain return, exit, running
// off the end) leave it to the loop. Every way out, with every argument kind, against the plain
// instructions: the result and the error reports with their offsets (the form after the first
// call calls a missing script).
TEST_F(FusedArgTest, TheFormAfterACallAgreesWithThePlainInstructions)
{
    const TestScript k = {"k", ".args a b\n"
                               "push.v arg.a\npush.i 1\nadd.i.v\ncall.i #c 1\n"
                               "push.v arg.b\npush.e 2\nmul.i.v\ncall.i #100009 1\nadd.v.v\n"
                               "push.v arg.b\npush.i 3\nsub.i.v\ncall.i #c 1\n"
                               "push.v arg.a\npush.i 5\nsub.i.v\n"
                               "add.v.v\nadd.v.v\nret.v\n"};
    const char* const bodies[] = {
        ".args x\npush.v arg.x\nret.v\n",
        ".args x\npush.v arg.x\npush.v arg.x\nmul.v.v\nret.v\n",
        ".args x\npush.v arg.x\npush.i 2\nset.i.v lt\nbf big\npush.v arg.x\nret.v\n"
        "big:\npush.v arg.x\npush.d 0.5\nmul.d.v\nret.v\n",
        ".args x\npush.d 7\nconv.d.v\nret.v\n",
        ".args x\npush.d 7\nexit\n",
        ".args x\npush.d 1\nconv.d.v\npopz.v\n",
    };
    for (const char* body : bodies) {
        for (const char* a : kValues) {
            for (const char* b : {kValues[0], kValues[6], kValues[8]}) {
                const std::string call = std::string(b) + "\n" + a + "\ncall.i #k 2\nret.v\n";
                SCOPED_TRACE(std::string(body) + "\n" + call);
                ExpectBothWaysAgree([&] { ASSERT_TRUE(LoadScripts({k, {"c", body}}, {call})); },
                                    [&] {
                                        ScriptValue r = RunEvent(0);
                                        std::string text = OutcomeText(&r);
                                        ReleaseValue(r);
                                        return text;
                                    },
                                    true);
            }
        }
    }
}

// A script call whose result is discarded (popz.v after it) marks its frame, and every return
// that leaves a call owning nothing (ret, exit, the fused returns) runs the discard in its own
// dispatch; returns that give something back (locals, a string argument) leave it to the loop.
// Every way out with every argument kind, against the plain instructions.
TEST_F(FusedArgTest, ADiscardedResultAgreesWithThePlainInstructions)
{
    const char* const bodies[] = {
        ".args x\npush.v arg.x\nret.v\n",
        ".args x\npush.v arg.x\npush.v arg.x\nadd.v.v\nret.v\n",
        ".args x\npush.s \"r\"\nconv.s.v\nret.v\n",
        ".args x\npush.v arg.x\npop.v.v global.z\nexit\n",
        ".args x\n.locals l\npush.v arg.x\npop.v.v local.l\npush.v local.l\npop.v.v global.z\nexit\n",
        ".args x\npush.d 1\nconv.d.v\npopz.v\n",
    };
    for (const char* body : bodies) {
        for (const char* a : kValues) {
            const std::string caller = std::string("push.d 0\npop.v.d global.z\n") + a + "\ncall.i #d 1\npopz.v\n" +
                                       "push.d 2\nconv.d.v\ncall.i #d 1\npopz.v\npush.v global.z\nret.v\n";
            SCOPED_TRACE(std::string(body) + "\n" + caller);
            ExpectBothWaysAgree([&] { ASSERT_TRUE(LoadScripts({{"d", body}}, {caller})); },
                                [&] {
                                    ScriptValue r = RunEvent(0);
                                    std::string text = OutcomeText(&r);
                                    ReleaseValue(r);
                                    return text + "; stack chunks " + std::to_string(VM_StackChunksInUse());
                                });
        }
    }
}

// Argument tests whose branches lead back to a test (one to itself, two to each other) are
// prepared and run like any other: working out what a test runs after its branch must not follow
// such a cycle without end.
TEST_F(FusedArgTest, TestsThatBranchBackToTestsArePrepared)
{
    const TestScript spin = {"spin", ".args n m\n"
                                     "again:\npush.v arg.n\npush.i 5\nset.i.v gt\nbf again\n"
                                     "up:\npush.v arg.m\npush.i 0\nset.i.v gt\nbf down\n"
                                     "push.v arg.n\nret.v\n"
                                     "down:\npush.v arg.m\npush.i 0\nset.i.v lt\nbf up\n"
                                     "push.v arg.m\nret.v\n"};
    for (int plain = 0; plain < 2; ++plain) {
        ASSERT_TRUE(LoadScripts({spin}, {"push.d 3\nconv.d.v\npush.d 9\nconv.d.v\ncall.i #spin 2\nret.v\n",
                                         "push.d -2\nconv.d.v\npush.d 9\nconv.d.v\ncall.i #spin 2\nret.v\n"}));
        g_VMDebug.serverExists = plain == 1;
        EXPECT_EQ(RunEvent(0).real, 9.0);
        EXPECT_EQ(RunEvent(1).real, -2.0);
        g_VMDebug.serverExists = false;
        EXPECT_TRUE(s_reports.empty());
        TearDown();
        SetUp();
    }
}

} // namespace
