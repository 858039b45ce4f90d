// Code objects and preparation: malformed bytecode refused before dispatch, the prepared
// handler forms, the code table, older code entries, and the debugger's breakpoints and steps.
#include "world/vm/vm_support.h"

#include <cstring>
#include <new>

#include "gamebuild/assembler.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_debug.h"

namespace {

using CodeTest = VmTest;

TEST(Preparation, MalformedBytecodeIsRefused)
{
    struct Case {
        const char* text;
        int32_t start;
        const char* error;
    } cases[] = {
        {"push.d 1\nb @-1\n", 0, "the branch at offset 12 leads to 8, which is no instruction start"},
        {".word 0xC0000000\n", 0, "the instruction at offset 0 runs past the end"},
        {"push.d 1\npopz.d\n", 4, "the start offset 4 is no instruction start"},
        {"b @2\n", 0, "the branch at offset 0 leads to 8, which is no instruction start"},
        // To the end, and popenv's break form, are fine.
        {"push.i -1\npushenv @1\npopenv break\nb @1\n", 0, ""},
        // The stack every path builds.
        {"push.e 1\npopz.i\npopz.i\n", 0, "the instruction at offset 8 reads past the start of the run's stack"},
        {"push.d 1\nret.v\n", 0, "the instruction at offset 12 reads a value where the stack holds a double"},
        {"push.e 1\nb @-1\n", 0, "the paths that reach offset 0 hold different stacks (0 and 1 entries)"},
        {"push.d 1\npush.d 2\n", 0,
         "the run ends at offset 24 with a double on top of its stack, where its result is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gb::Code code = gb::assemble(c.text);
        VMBuffer buffer(reinterpret_cast<const uint8_t*>(code.words.data()), int32_t(4 * code.words.size()), 0, 0,
                        false);
        char error[160] = "";
        EXPECT_EQ(VMBuffer_Prepare(&buffer, c.start, error, sizeof error), c.error[0] == '\0');
        EXPECT_STREQ(error, c.error);
        EXPECT_EQ(buffer.handlers == nullptr, c.error[0] != '\0');
    }
}

// The loader takes a game with a malformed code unit: the unit is refused when it first runs,
// with a runtime error naming it and the reason, and the game's other code runs.
TEST_F(CodeTest, AMalformedUnitIsRefusedWhenItRunsNotAtLoad)
{
    Load({"push.d 1\nb @-1\n", "push.d 5\nconv.d.v\nret.v\n"});
    EXPECT_EQ(RunReal(1), 5.0);
    EXPECT_TRUE(Errors().empty());
    ScriptValue r = Run(0);
    ReleaseValue(r);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Malformed code code_0: the branch at offset 12 leads to 8, which is no instruction start"),
              std::string::npos)
        << Errors()[0];
}

TEST_F(CodeTest, PreparationChoosesSpecialisedHandlersOnce)
{
    Load({".locals l\npush.d 1\npop.v.d global.g\npush.v global.g\npop.v.v local.l\n"
          "call.i #0 0\ncall.i #100001 0\ncall.i #499999 0\ncall.i #500000 0\nb @1\n"});
    VMBuffer* b = codes_[0]->bytecode;
    char error[160];
    ASSERT_TRUE(VMBuffer_Prepare(b, 0, error, sizeof error));
    VMHandler* first = b->handlers;
    EXPECT_EQ(b->instructionCount, 9);
    const VMHandler expected[] = {DoPushConst8, DoPopVarShort, DoPushVarShort, DoPopLocal, DoCallBuiltin,
                                  g_VMCallScriptHandler, g_VMCallGeneralHandler, g_VMCallGeneralHandler,
                                  DoBranch};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(b->handlers[i], expected[i]) << "instruction " << i;
    // Offsets map to instruction indices; the extra entry maps the length to the count.
    EXPECT_EQ(b->offsetMap[3], 1);
    EXPECT_EQ(b->offsetMap[b->length / 4], 9);
    ASSERT_TRUE(VMBuffer_Prepare(b, 0, error, sizeof error));
    EXPECT_EQ(b->handlers, first);
}

TEST_F(CodeTest, CodeTableSlotsAndEmptyCode)
{
    Load({"push.d 2\npop.v.d global.g\n"});
    const int32_t before = g_CodeTable.count;
    const int32_t empty = Code_AddEntry(-1);
    const int32_t real = Code_AddEntry(0);
    EXPECT_EQ(Code_GetEntry(empty), nullptr);
    ASSERT_NE(Code_GetEntry(real), nullptr);
    EXPECT_EQ(Code_GetEntry(g_CodeTable.count), nullptr);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, Code_GetEntry(empty), nullptr, 0));
    Code_Execute(nullptr, nullptr, Code_GetEntry(real), nullptr, 0);
    EXPECT_EQ(GlobalVar("g")->real, 2.0);
    EXPECT_STREQ(Code_GetEntry(real)->name, "code_0");
    // An entry outside the chunk is a code object without bytecode.
    CCode outside(99);
    EXPECT_EQ(outside.bytecode, nullptr);
    EXPECT_STREQ(outside.name, "");
    for (int32_t i = before; i < g_CodeTable.count; ++i)
        delete g_CodeTable.items[i];
    g_CodeTable.count = before;
}

// The older code entry is {name, length} with the bytecode right behind it: it runs from its
// first byte, with no locals.
TEST_F(CodeTest, OlderEntriesRunFromTheirFirstByte)
{
    Load({"push.d 3\npop.v.d global.g\n"});
    gb::Code code = gb::assemble("push.v global.#100000\nret.v\n");
    std::vector<uint8_t> image(12 + 4 * code.words.size());
    const uint32_t entryAt = 4, length = uint32_t(4 * code.words.size());
    std::memcpy(image.data(), &entryAt, 4);
    std::memcpy(image.data() + 8, &length, 4);
    std::memcpy(image.data() + 12, code.words.data(), length);
    Run(0);
    const GameCodeSource saved = g_GameCode;
    g_GameCode = {image.data(), image.size(), true, 1, image.data(), 14, nullptr};
    CCode old(0);
    g_GameCode = saved;
    ASSERT_NE(old.bytecode, nullptr);
    EXPECT_EQ(old.startOffset, 0);
    EXPECT_EQ(old.localsCount, 0);
    ScriptValue r;
    SetUndefined(r);
    Code_Execute(nullptr, nullptr, &old, &r, 0);
    EXPECT_EQ(r.real, 3.0);
}

// A debugger attached between two runs sees the second (its breakpoint pauses it), and the run
// after it is detached goes on unpaused; a buffer made where a freed one was runs its own code.
TEST_F(CodeTest, RunsFollowTheDebuggerAndTheCodeBetweenRuns)
{
    Load({"call.i test_count 0\npopz.v\ncall.i test_count 0\nret.v\n"});
    g_TestCount = 0;
    EXPECT_EQ(RunReal(0), 2.0);
    static int pauses;
    pauses = 0;
    g_VMDebug.serverExists = true;
    g_VMDebug.pauseLoop = [] { ++pauses; };
    uint8_t* second = const_cast<uint8_t*>(codes_[0]->bytecode->bytecode) + 12;
    ASSERT_NE(Debug_TakeBreakpoint(second), nullptr);
    Debug_InsertBreakpoints();
    EXPECT_EQ(RunReal(0), 4.0);
    EXPECT_EQ(pauses, 1);
    Debug_RemoveBreakpoints();
    Debug_FreeBreakpoint(Debug_FindBreakpoint(second, nullptr));
    g_VMDebug = {false, false, -1, false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(RunReal(0), 6.0);
    EXPECT_EQ(pauses, 1);

    // Each buffer in the same place, as a freed buffer's successor may be.
    alignas(VMBuffer) static unsigned char place[sizeof(VMBuffer)];
    VMBuffer* const loaded = codes_[0]->bytecode;
    std::string sum = "push.d 1\nconv.d.v\n";
    for (int n = 2; n <= 4; ++n) {
        sum += "push.d 1\nconv.d.v\nadd.v.v\n";
        const gb::Code code = gb::assemble(sum + "ret.v\n");
        codes_[0]->bytecode = new (place) VMBuffer(reinterpret_cast<const uint8_t*>(code.words.data()),
                                                   int32_t(4 * code.words.size()), 0, 0, false);
        EXPECT_EQ(RunReal(0), double(n));
        codes_[0]->bytecode->~VMBuffer();
    }
    codes_[0]->bytecode = loaded;
    EXPECT_TRUE(Errors().empty());
}

// A breakpoint stops before its instruction; after the pause the instruction runs exactly
// once. A step in mode 0 stops at the first instruction of another line.
TEST_F(CodeTest, BreakpointsAndSteps)
{
    Load({"call.i test_count 0\npopz.v\ncall.i test_count 0\npop.v.v global.r\n"});
    VMBuffer* b = codes_[0]->bytecode;
    uint8_t* second = const_cast<uint8_t*>(b->bytecode) + 12;
    static int pauses, countAtPause;
    pauses = 0;
    g_VMDebug.serverExists = true;
    g_VMDebug.pauseLoop = [] {
        ++pauses;
        countAtPause = g_TestCount;
    };
    ASSERT_NE(Debug_TakeBreakpoint(second), nullptr);
    Debug_InsertBreakpoints();
    Run(0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(countAtPause, 1);
    EXPECT_EQ(g_TestCount, 2);
    EXPECT_EQ(GlobalVar("r")->real, 2.0);
    Debug_RemoveBreakpoints();
    Debug_FreeBreakpoint(Debug_FindBreakpoint(second, nullptr));

    // Each instruction word is a line of its own; the step was asked on the first.
    codes_[0]->source = "source";
    g_VMDebug.lineOf = [](VMExecContext*, int32_t offset) { return offset / 4; };
    g_VMDebug.stepMode = 0;
    g_VMDebug.source = "source";
    g_VMDebug.line = 0;
    pauses = 0;
    g_TestCount = 0;
    Run(0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(countAtPause, 1);  // stopped before the popz, after the first call
    EXPECT_EQ(g_VMDebug.stepMode, -1);
    g_VMDebug = {false, false, -1, false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(Errors().empty());
}

} // namespace
