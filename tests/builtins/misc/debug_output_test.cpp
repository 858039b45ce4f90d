// show_debug_message and its group: the text of every kind of value as one line, long texts in
// pieces that still make one line, the overlay bit and the debugging commands.
#include <gtest/gtest.h>

#include <string>

#include "builtins/registration.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/run/interpreter.h"
#include "platform/system/command_line.h"

namespace {

// Checks what the debug built-ins print and which global switches they change. The fixture
// registers the built-ins afresh for a test, and its Call looks one up by name, runs it with
// stdout captured and returns the printed text. The command line's debug level and the
// interpreter's switches are globals outside the fixture, so the tests that change them turn them
// off again themselves.
class DebugOutput : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeTable();
        InitBSLFunctions();
    }
    void TearDown() override { Function_FreeTable(); }

    // Calls the built-in with the arguments; answers what it printed.
    std::string Call(const char* name, std::vector<ScriptValue> args, ScriptValue* result = nullptr)
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFn fn = nullptr;
        // Just the function pointer is wanted; the other outputs are passed as null.
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        ScriptValue scratch;
        SetReal(scratch, 0);
        testing::internal::CaptureStdout();
        fn(result ? result : &scratch, nullptr, nullptr, int(args.size()), args.data());
        // Flushing moves text still in the stdio buffer into the capture before it is read.
        std::fflush(stdout);
        for (ScriptValue& v : args)
            ReleaseValue(v);
        return testing::internal::GetCapturedStdout();
    }

    static ScriptValue Real(double d)
    {
        ScriptValue v;
        SetReal(v, d);
        return v;
    }
    static ScriptValue Text(const std::string& s)
    {
        ScriptValue v;
        InitValueString(&v, s.c_str());
        return v;
    }
};

TEST_F(DebugOutput, EveryKindPrintsAsOneLine)
{
    EXPECT_EQ(Call("show_debug_message", {Real(3)}), "3\n");
    EXPECT_EQ(Call("show_debug_message", {Real(2.5)}), "2.50\n");
    // The "%s" must come out unchanged, which shows that the message is not used as a format
    // string.
    EXPECT_EQ(Call("show_debug_message", {Text("hello %s world")}), "hello %s world\n");
    EXPECT_EQ(Call("show_debug_message", {Text("")}), "\n");
}

TEST_F(DebugOutput, LongTextsArriveWholeWithOneLineEnd)
{
    for (size_t length : {1024u, 1025u, 2047u, 5000u}) {
        const std::string text(length, 'x');
        // Comparing with the whole text plus one line end catches both a lost character and a
        // break between two pieces.
        EXPECT_EQ(Call("show_debug_message", {Text(text)}), text + "\n") << length;
    }
}

TEST_F(DebugOutput, OverlaySwitchesItsBitOnly)
{
    // 0x10 stands for bits the overlay must leave alone: switching it on adds 0x02 to make 0x12,
    // and switching it off returns to 0x10.
    g_CommandLine.debugLevel = 0x10;
    Call("show_debug_overlay", {Real(1)});
    EXPECT_EQ(g_CommandLine.debugLevel, 0x12);
    Call("show_debug_overlay", {Real(0)});
    EXPECT_EQ(g_CommandLine.debugLevel, 0x10);
    g_CommandLine.debugLevel = 0;
}

TEST_F(DebugOutput, DebugEventsSwitchTheInterpreterByCommandPrefix)
{
    Call("debug_event", {Text("VMBadRefsIgnore")});
    EXPECT_TRUE(g_VMSwitches.badRefsIgnored);
    Call("debug_event", {Text("VMBadRefsCrash")});
    EXPECT_FALSE(g_VMSwitches.badRefsIgnored);
    Call("debug_event", {Text("VMTraceOn")});
    EXPECT_TRUE(g_VMSwitches.vmTrace);
    Call("debug_event", {Text("VMTraceOff")});
    EXPECT_FALSE(g_VMSwitches.vmTrace);
    // Six characters of "DumpMemory" are enough to dump the memory.
    EXPECT_NE(Call("debug_event", {Text("DumpMe")}).find("Total memory used"), std::string::npos);
}

}  // namespace
