// The remote debugger on games that end and hand over to another run, stop at a runtime error,
// wait for it before their scripts' bodies run, talk to themselves over the network, or catch an
// exception through a call a breakpoint stands on: a table
// of played games, each driven through a loopback debugger client. And bytecode the
// interpreter cannot run, sent as watches: refused or a runtime error, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "net/debugger_support.h"
#include "net/net_support.h"

namespace {

std::string Hex(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

int PortOf(const std::string& serverLine) { return std::atoi(serverLine.c_str() + serverLine.find(']') + 1); }

// The structure answer, asked for now.
std::string Structure(DebugClient& c)
{
    return c.Request(2) ? c.Reply() : "";
}

// Asks for the paused state until the game is held; the answer, or "" when it never is (or the
// connection goes).
std::string WaitForStop(DebuggedGame& g, DebugClient& c)
{
    for (int i = 0; i < 300; ++i) {
        if (!c.Request(11, U32(0)))
            return "";
        const std::string reply = c.Reply();
        if (reply.empty() || WordAt(reply, 12) == 1)
            return reply;
        g.runner.Drain(10);
    }
    return "";
}

// The code address of the held answer (after paused, memory in use and free bytes).
uint64_t HeldAt(const std::string& held)
{
    ReplyReader r(held, 28);
    return r.U64();
}

// The bytecode the structure's code section sends for a code unit.
std::string CodeOf(const std::string& structure, const std::string& unit)
{
    ReplyReader r(structure, structure.find(U32(kStructureCode)) + 4);
    const uint32_t units = r.U32();
    for (uint32_t i = 0; i < units && !r.bad; ++i) {
        r.U32();
        const std::string name = r.Text();
        const uint32_t n = r.U32();
        const std::string bytes = r.bad ? "" : structure.substr(r.at, n);
        r.Skip((n + 3) / 4 * 4);
        if (name == unit)
            return bytes;
    }
    return "";
}

// A version-1 breakpoint request: references and their enable flags, no conditions.
std::string Breakpoints(const std::vector<uint64_t>& at)
{
    std::string request = U32(uint32_t(at.size()));
    for (uint64_t a : at)
        request += U64(a) + U32(1);
    return request;
}

// A game ends and "-exit" starts it again: the first run's connection closes with it, and the
// second run meets none of the first run's breakpoints (their addresses lie in freed code).
void AcrossAGameSwitch(DebuggedGame& g, DebugClient& c)
{
    EXPECT_NE(g.runner.WaitForLine("DebuggerDestroyIPSocket 0"), "") << "the ping's socket-table entry";
    const uint64_t step = StructureAddress(Structure(c), kStructureObjects, "bsl_Object_obj_main_Step_0", 8);
    ASSERT_NE(step, 0u);
    ASSERT_TRUE(c.Request(9, Breakpoints({step})));
    ASSERT_TRUE(c.Request(4));
    int stops = 0;
    for (int i = 0; i < 50; ++i) {
        const std::string held = WaitForStop(g, c);
        if (held.empty())
            break;
        ++stops;
        ASSERT_TRUE(c.Request(4));
    }
    EXPECT_EQ(stops, 3) << "held at each of the three steps";
    EXPECT_TRUE(c.ClosedByPeer()) << "the connection goes with its run";

    const std::string second = g.runner.WaitForLine("[DbgServer]");
    ASSERT_NE(second, "") << g.runner.text;
    DebugClient next;
    ASSERT_TRUE(next.Login(PortOf(second))) << g.runner.text;
    const size_t from = g.runner.text.size();
    ASSERT_TRUE(next.Request(4));
    EXPECT_EQ(g.runner.Wait(), 0) << "the second run plays to its end, held nowhere\n" << g.runner.text;
    EXPECT_EQ(g.runner.NumbersSince(from), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(g.runner.text.find("AddressSanitizer"), std::string::npos) << g.runner.text;
}

// Held at a runtime error while a breakpoint's break word stands on a push.d (the first
// instruction of the script spare, 12 bytes): requests see the game's own words.
void AtARuntimeError(DebuggedGame& g, DebugClient& c)
{
    const std::string before = Structure(c);
    const uint64_t entry = StructureAddress(before, kStructureScripts, "spare", 8);
    ASSERT_NE(entry, 0u);
    ASSERT_TRUE(c.Request(9, Breakpoints({entry})));
    ASSERT_TRUE(c.Request(4));
    const std::string held = WaitForStop(g, c);
    ASSERT_NE(held.find("nothing"), std::string::npos) << "held at the error\n" << g.runner.text;

    EXPECT_EQ(CodeOf(Structure(c), "bsl_Script_spare"), CodeOf(before, "bsl_Script_spare"))
        << "the structure sends the push.d, not the break word";
    // The instruction after the push.d is one; the push.d's operand is none.
    ASSERT_TRUE(c.Request(9, Breakpoints({entry + 12, entry + 4})));
    EXPECT_NE(g.runner.WaitForLine("no instruction at breakpoint " + Hex(entry + 4) + ","), "");
    EXPECT_EQ(g.runner.text.find("no instruction at breakpoint " + Hex(entry + 12) + ","), std::string::npos);
}

// The names section of a version-1 game, read in the order a debugger reads it: built-in
// functions and variables, globals, instance variables, code units' locals, string constants,
// and the creation-code section right after.
void StructureOfAVersion1Game(DebuggedGame& g, DebugClient& c)
{
    const StructureNames n = ReadStructureNames(Structure(c), true);
    EXPECT_NE(g.runner.WaitForLine(" code buffers added ("), "");
    ASSERT_FALSE(n.bad);
    EXPECT_GT(n.builtInVariables.size(), 100u);
    EXPECT_EQ(n.builtInVariables[0], "x");
    EXPECT_EQ(n.globals, (std::map<uint32_t, std::string>{{0, "n"}}));
    EXPECT_EQ(n.locals, (std::map<std::string, std::map<uint32_t, std::string>>{
                            {"bsl_Script_spare", {{200000, "first"}, {200001, "second"}}}}));
    EXPECT_NE(n.stringTable, 0u);
    EXPECT_NE(std::find(n.strings.begin(), n.strings.end(), "frame "), n.strings.end());
    EXPECT_EQ(n.next, kStructureCreation);
}

// In a version-2 game the globals the names section listed are sent by number alone after it.
void GlobalNamesSentOnce(DebuggedGame& g, DebugClient& c)
{
    ASSERT_TRUE(c.Request(4));
    ASSERT_GE(g.NextFrame(), 1);
    Structure(c);
    ASSERT_TRUE(c.Request(11, U32(8)));
    const std::string running = c.Reply();
    EXPECT_EQ(WordAt(running, 12), 0u);
    EXPECT_GE(WordAt(running, 16), 5u) << "the globals made by the create event";
    ASSERT_TRUE(c.Request(15));
    c.Reply();
    g.runner.Drain(200);
    EXPECT_EQ(g.runner.text.find("Sending global name"), std::string::npos) << g.runner.text;
}

// Before the first names section no global name counts as sent: every globals list names its
// globals, the second as the first.
void GlobalNamesBeforeTheStructure(DebuggedGame& g, DebugClient& c)
{
    ASSERT_TRUE(c.Request(4));
    ASSERT_GE(g.NextFrame(), 1);
    for (int list = 0; list < 2; ++list) {
        ASSERT_TRUE(c.Request(11, U32(8)));
        const std::string running = c.Reply();
        ASSERT_EQ(WordAt(running, 12), 0u);
        ASSERT_GE(WordAt(running, 16), 5u) << "the globals made by the create event";
        EXPECT_NE(WordAt(running, 24), 0u) << "list " << list << ": the first global goes with its name";
    }
}

// An object-globals game holds before its scripts' bodies run until the debugger has resumed it
// and sent its breakpoints: one on such a body stops there.
void BeforeTheScriptBodies(DebuggedGame& g, DebugClient& c)
{
    g.runner.Drain(300);
    EXPECT_EQ(g.runner.text.find("body ran"), std::string::npos) << "held";
    const std::string s = Structure(c);
    const uint64_t code = StructureAddress(s, kStructureScripts, "setup", 16);
    const uint64_t entry = StructureAddress(s, kStructureScripts, "setup", 8);
    ASSERT_NE(entry, 0u);
    ASSERT_TRUE(c.Request(4));
    g.runner.Drain(300);
    EXPECT_EQ(g.runner.text.find("body ran"), std::string::npos) << "held until the breakpoints came";
    ASSERT_TRUE(c.Request(9, Breakpoints({entry})));
    const std::string held = WaitForStop(g, c);
    ASSERT_NE(held, "") << g.runner.text;
    EXPECT_EQ(HeldAt(held), code);
    EXPECT_EQ(g.runner.text.find("body ran"), std::string::npos);
    ASSERT_TRUE(c.Request(4));
    EXPECT_NE(g.runner.WaitForLine("body ran"), "");
}

// A breakpoint on scr_t's call of scr_boom, inside a try block in a repeat loop: the exception
// scr_boom throws unwinds through the call the breakpoint stands on, and the catch block runs at
// each of the three turns, each held at the breakpoint first.
void ABreakpointOnACallAnExceptionUnwindsThrough(DebuggedGame& g, DebugClient& c)
{
    const std::string s = Structure(c);
    const uint64_t code = StructureAddress(s, kStructureScripts, "scr_t", 16);
    const std::string bytes = CodeOf(s, "bsl_Script_scr_t");
    // call.i of script 0 (function 100000): the opcode byte ends its word, the operand follows.
    size_t call = bytes.find(U32(100000));
    ASSERT_NE(code, 0u);
    ASSERT_TRUE(call != std::string::npos && call >= 4 && uint8_t(bytes[call - 1]) == 0xD9) << call;
    call -= 4;
    ASSERT_TRUE(c.Request(9, Breakpoints({code + call})));
    ASSERT_TRUE(c.Request(4));
    int stops = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string held = WaitForStop(g, c);
        if (held.empty())
            break;
        EXPECT_EQ(HeldAt(held), code) << "held in scr_t";
        ++stops;
        ASSERT_TRUE(c.Request(4));
    }
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(g.runner.Wait(), 0) << g.runner.text;
    size_t caught = 0;
    for (size_t at = g.runner.text.find("caught boom"); at != std::string::npos;
         at = g.runner.text.find("caught boom", at + 1))
        ++caught;
    EXPECT_EQ(caught, 3u) << g.runner.text;
    EXPECT_NE(g.runner.text.find("done"), std::string::npos) << g.runner.text;
    EXPECT_EQ(g.runner.text.find("cannot run on the stack"), std::string::npos) << g.runner.text;
}

// A handler destroys async_load and makes a map of its own, which takes the freed index; the
// next network event brings a map of its own and leaves the game's alone.
void NetworkEventsAndAGamesMap(DebuggedGame& g, DebugClient& c)
{
    ASSERT_TRUE(c.Request(4));
    EXPECT_EQ(g.runner.WaitForLine("type 3 mine"), "type 3 mine 1") << g.runner.text;
}

TEST(DebuggerCases, PlayedGames)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const struct Case {
        const char* what;
        const char* game;
        std::vector<std::string> args;
        void (*drive)(DebuggedGame&, DebugClient&);
    } cases[] = {
        {"across a game switch", "debugger_switch", {"-noerrors", "-exit", ""}, AcrossAGameSwitch},
        {"requests at a runtime error", "debugger_error", {}, AtARuntimeError},
        {"a version-1 game's structure", "debugger_error", {}, StructureOfAVersion1Game},
        {"global names after the structure", "debugger", {}, GlobalNamesSentOnce},
        {"global names before the structure", "debugger", {}, GlobalNamesBeforeTheStructure},
        {"an object-globals game's start", "debugger_globals", {"-noerrors"}, BeforeTheScriptBodies},
        {"network events", "debugger_net_map", {std::to_string(FreePort()), "-noerrors"}, NetworkEventsAndAGamesMap},
        {"a breakpoint on a call an exception unwinds through", "debugger_catch", {"-noerrors"},
         ABreakpointOnACallAnExceptionUnwindsThrough},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DebuggedGame g(k.game);
        std::vector<std::string> args = k.args;
        for (std::string& a : args)
            if (a.empty())
                a = g.folder.game;   // "-exit": the same game again
        ASSERT_TRUE(g.Start(args)) << g.runner.text;
        DebugClient c;
        ASSERT_TRUE(c.Login(g.port)) << g.runner.text;
        k.drive(g, c);
    }
}

// A code block of raw words as a watch: no text, no names, no strings.
std::string RawWatch(uint32_t id, const std::vector<uint32_t>& words)
{
    std::string code;
    for (uint32_t w : words)
        code += U32(w);
    return U32(id) + U32(0) + U32(uint32_t(code.size())) + code + U32(0) + U32(0) + U32(0) + U32(0);
}

TEST(DebuggerCases, BytecodeTheHandlersCannotRun)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const struct Case {
        const char* what;
        std::vector<uint32_t> words;
        const char* value;
    } cases[] = {
        {"a break word where no breakpoint is set", {0xFFFF0000u}, "1:Unable to evaluate"},
        {"push.b with the operand bit and a type without operand", {0x43090000u}, "1:Unable to evaluate"},
        {"1 << -1 in the object runtime's mode", {0x84020001u, 0x8402FFFFu, 0x13220100u}, "0:-2147483648.000000"},
        // The stack the handlers would build: a pop past the run's start (into its frame's
        // record), entries read as values (popz.v, an element's object and key, the run's
        // result), and a loop that pushes on every turn.
        {"popz.v on an empty stack", {0x9E050000u}, "1:Unable to evaluate"},
        {"popz.v of an int32", {0x84020001u, 0x9E050000u}, "1:Unable to evaluate"},
        {"an element of two int32s", {0x84020001u, 0x84020002u, 0x8005FFF6u}, "1:Unable to evaluate"},
        {"a result of four int32s", {0x84020001u, 0x84020001u, 0x84020001u, 0x84020001u}, "1:Unable to evaluate"},
        {"a loop that pushes", {0x84020001u, 0xB67FFFFFu}, "1:Unable to evaluate"},
    };
    DebuggedGame g("debugger");
    ASSERT_TRUE(g.Start()) << g.runner.text;
    DebugClient c;
    ASSERT_TRUE(c.Login(g.port));
    std::string request = U32(uint32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        request += RawWatch(uint32_t(i), cases[i].words);
    ASSERT_TRUE(c.Request(10, request));
    const std::string reply = c.Reply();
    ReplyReader r(reply, 12);
    ASSERT_EQ(r.U32(), std::size(cases)) << g.runner.text;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r.U32(), i);
        EXPECT_EQ(r.Value(), cases[i].value) << cases[i].what;
    }
    EXPECT_NE(g.runner.WaitForLine("code block refused: the instruction at offset 0 has no operand"), "");
    for (const char* refusal : {"the instruction at offset 0 reads past the start of the run's stack",
                                "the instruction at offset 4 reads a value where the stack holds an int32",
                                "the instruction at offset 8 reads a value where the stack holds an int32",
                                "the run ends at offset 16 with an int32 on top of its stack, where its result is read",
                                "the paths that reach offset 0 hold different stacks (0 and 1 entries)"})
        EXPECT_NE(g.runner.WaitForLine(std::string("code block refused: ") + refusal), "") << refusal;
    ASSERT_TRUE(c.Request(4));
    EXPECT_GE(g.NextFrame(), 1) << "the game runs on";
}

}  // namespace
