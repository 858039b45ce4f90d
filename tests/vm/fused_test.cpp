// The fused loop test and local increment give what the plain instructions give: each program
// runs through the prepared handlers and again through the debugger's loop, which dispatches
// every instruction on its own; results, variables and error reports must agree.
#include "vm/vm_support.h"

#include <cstdio>

#include "vm/bytecode.h"
#include "vm/code.h"
#include "vm/handlers.h"
#include "vm/vm_debug.h"

namespace {

using FusedTest = VmTest;

// A counting loop over local.i (or global.i): start, the test's limit and relation, the step.
std::string Loop(const char* start, const char* test, const char* step, const char* scope = "local")
{
    std::string v = std::string(scope) + ".i";
    std::string pushV = std::string(scope[0] == 'l' ? "push.l.v " : "push.g.v ") + v;
    return std::string(".locals i\n") + start + " " + v + "\nloop:\n" + pushV + "\n" + test +
           "\nbf done\n" + pushV + "\n" + step + "\npop.v.v " + v + "\nb loop\ndone:\n" + pushV +
           "\nret.v\n";
}

struct Outcome {
    std::string result;
    std::vector<std::string> errors;
};

TEST_F(FusedTest, FusedFormsAgreeWithThePlainInstructions)
{
    const std::string programs[] = {
        Loop("push.i 0\npop.v.i", "push.i 1000\nset.i.v lt", "push.e 1\nadd.i.v"),
        Loop("push.i 10\npop.v.i", "push.e 0\nset.i.v gt", "push.i 1\nsub.i.v"),
        Loop("push.i 0\npop.v.i", "push.e 30\nset.i.v ne", "push.e 3\nadd.i.v"),
        Loop("push.d 0.5\npop.v.d", "push.e 7\nset.i.v le", "push.e 2\nadd.i.v"),
        Loop("push.i 9\npop.v.i", "push.e 2\nset.i.v ge", "push.e 3\nsub.i.v"),
        Loop("push.d 0.999999\npop.v.d", "push.e 1\nset.i.v eq", "push.e 1\nadd.i.v"),
        Loop("push.i 0\npop.v.i", "push.i 100\nset.i.v lt", "push.e 1\nadd.i.v", "global"),
        // Kinds the fused forms leave to the plain ones: int64, a string, NaN, unset.
        Loop("push.l 5\npop.v.l", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v"),
        Loop("push.s \"a\"\npop.v.s", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v"),
        ".locals s\npush.s \"a\"\npop.v.s local.s\npush.l.v local.s\npush.e 1\nadd.i.v\n"
        "pop.v.v local.s\npush.l.v local.s\nret.v\n",
        Loop("push.d 0\npush.d 0\ndiv.d.d\npop.v.d", "push.e 10\nset.i.v lt", "push.e 1\nadd.i.v"),
        Loop("push.i 0\npopz.i ; never sets", "push.e 10\nset.i.v lt",
             "push.e 1\nadd.i.v"),
    };
    for (const std::string& text : programs) {
        SCOPED_TRACE(text);
        Outcome outcomes[2];
        for (int plain = 0; plain < 2; ++plain) {
            Load({text});
            g_VMDebug.serverExists = plain == 1;
            ScriptValue r = Run(0);
            g_VMDebug.serverExists = false;
            char bits[64];
            std::snprintf(bits, sizeof bits, " kind %u flags %u %.17g %lld", r.kind, r.flags, r.real,
                          static_cast<long long>(r.i64));
            outcomes[plain] = {ValueKind(r) == VALUE_STRING ? TextOf(r) : bits, Errors()};
            ReleaseValue(r);
            TearDown();
            SetUp();
        }
        EXPECT_EQ(outcomes[0].result, outcomes[1].result);
        EXPECT_EQ(outcomes[0].errors, outcomes[1].errors);
    }
}

// The fused handler replaces only the first instruction of a sequence: a branch into its middle
// runs the plain forms.
TEST_F(FusedTest, OnlyTheFirstInstructionOfASequenceIsFused)
{
    Load({Loop("push.i 0\npop.v.i", "push.i 1000\nset.i.v lt", "push.e 1\nadd.i.v")});
    VMBuffer* b = codes_[0]->bytecode;
    char error[160];
    ASSERT_TRUE(VMBuffer_Prepare(b, 0, error, sizeof error));
    // push.i, pop, then the test (4 instructions), the increment (4), b, push.l, ret.
    EXPECT_EQ(b->instructionCount, 13);
    EXPECT_NE(b->handlers[2], DoPushLocal);
    EXPECT_EQ(b->handlers[3], g_VMHandlerTable[bc::slot_id::Push]);
    EXPECT_NE(b->handlers[6], DoPushLocal);
    EXPECT_EQ(b->handlers[9], DoPopLocal);
    EXPECT_EQ(b->handlers[11], DoPushLocal);
    EXPECT_EQ(RunReal(0), 1000.0);
}

} // namespace
