// Throw, catch and finally across call frames, run by the interpreter: the unwinder lands in
// the nearest try record, pops the frames between, and a throw nobody catches is reported.
#include "world/objects/js_support.h"

namespace {

// scr_0 throws "boom"; scr_1 calls scr_0 (no try of its own); scr_2 throws "inner" inside a
// try with only a finally block, which records "F" and resumes the unwind.
const char* kThrower = R"(
  push.s "boom"
  conv.s.v
  call.i "@@throw@@" 1
  popz.v
  push.s "thrower went on"
  conv.s.v
  ret.v
)";

const char* kMiddle = R"(
  call.i #100000 0
  popz.v
  push.s "middle went on"
  conv.s.v
  ret.v
)";

const char* kFinallyOnly = R"(
  push.i &fin
  conv.i.v
  push.i -1
  conv.i.v
  call.i "@@try_hook@@" 2
  popz.v
  push.s "inner"
  conv.s.v
  call.i "@@throw@@" 1
  popz.v
fin:
  popz.v
  call.i "@@try_unhook@@" 0
  popz.v
  push.s "F"
  conv.s.v
  pop.v.v global.log
  call.i "@@finish_finally@@" 0
  popz.v
  push.s "finally went on"
  conv.s.v
  ret.v
)";

// try { throw "x" } catch (e) { try { } finally { } return "ok" }: the finally block that ends
// normally inside the catch block must not throw the caught value again.
const char* kFinallyInCatch = R"(
  push.i -1
  conv.i.v
  push.i &catch
  conv.i.v
  call.i "@@try_hook@@" 2
  popz.v
  push.s "x"
  conv.s.v
  call.i "@@throw@@" 1
  popz.v
catch:
  popz.v
  call.i "@@try_unhook@@" 0
  popz.v
  push.i &fin
  conv.i.v
  push.i -1
  conv.i.v
  call.i "@@try_hook@@" 2
  popz.v
  call.i "@@try_unhook@@" 0
  popz.v
fin:
  call.i "@@finish_finally@@" 0
  popz.v
  call.i "@@finish_catch@@" 0
  popz.v
  push.s "ok"
  conv.s.v
  ret.v
)";

const char* kUncaught = R"(
  push.s "lost"
  conv.s.v
  call.i "@@throw@@" 1
  popz.v
  push.i 0
  conv.i.v
  ret.v
)";

// A JavaScript-style subtraction with a never-set operand throws and pushes nothing; the code
// after it counts on its result.
const char* kUncaughtInAnInstruction = R"(
  push.d 1
  conv.d.v
  push.v global.never_set
  push.d 1
  conv.d.v
  sub.v.v 256
  popz.v
  popz.v
  push.s "went on"
  conv.s.v
  ret.v
)";

class JsExceptionTest : public JsTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        Load({kThrower, kMiddle, kFinallyOnly,
              JsCatchAround("  call.i #100001 0", "  push.s \"caught \"\n  conv.s.v"),
              JsCatchAround("  call.i #100002 0", "  push.v global.log"), kFinallyInCatch, kUncaught,
              kUncaughtInAnInstruction},
             {0, 1, 2});
    }
};

TEST_F(JsExceptionTest, AThrowLandsInTheCatchBlockTwoFramesUp)
{
    const JsOutcome outcome = Run(3);
    EXPECT_EQ(outcome.text, "caught boom");
    EXPECT_EQ(outcome.thrown, "");
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
}

TEST_F(JsExceptionTest, AFinallyWithoutCatchRunsAndTheUnwindGoesOutward)
{
    EXPECT_EQ(Run(4).text, "Finner");
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
}

TEST_F(JsExceptionTest, AFinallyEndingNormallyInsideACatchDoesNotThrowAgain)
{
    EXPECT_EQ(Run(5).text, "ok");
    EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0]);
}

TEST_F(JsExceptionTest, AThrowWithoutHandlerIsReportedWithItsText)
{
    Run(6);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Unable to find a handler for exception lost\nNO CALLSTACK\n");
}

// An instruction's throw that nothing catches ends the run there: the code after it would take
// more from the stack than the instruction left (here the run's own frame for a value).
TEST_F(JsExceptionTest, AnInstructionsThrowWithoutHandlerEndsTheRun)
{
    EXPECT_EQ(Run(7).text, "undefined");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].rfind("Unable to find a handler for exception ReferenceError", 0), 0u) << errors_[0];
}

// A throw nobody caught ends its run; the runs after it catch and unwind their own.
TEST_F(JsExceptionTest, RunsAfterAnUncaughtThrowCatchTheirOwn)
{
    Run(6);
    EXPECT_EQ(Run(3).text, "caught boom");
    Run(6);
    EXPECT_EQ(Run(4).text, "Finner");
    EXPECT_EQ(Run(5).text, "ok");
    EXPECT_EQ(errors_.size(), 2u);
}

} // namespace
