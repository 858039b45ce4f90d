// The remote debugger against the real runner: breakpoints and steps stop where they should and
// the paused answer describes the stop (position, self, locals, call stack); windows onto
// arrays and every data-structure kind, edits, watches and surface pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamebuild/assembler.h"
#include "gamebuild/description.h"
#include "net/debugger_support.h"

namespace {

constexpr uint32_t kMagic = 0xBE11C0DEu;

// {slot or id -> value} of a counted variable list.
std::map<uint32_t, std::string> Variables(ReplyReader& r)
{
    std::map<uint32_t, std::string> v;
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n && !r.bad; ++i) {
        const uint32_t slot = r.U32();
        v[slot] = r.Value();
    }
    return v;
}

struct Frame {
    uint64_t code;
    uint32_t pc, self, other;
    std::vector<std::string> args;
    std::map<uint32_t, std::string> locals;
};

// The paused answer of command 11 (version 2), read whole.
struct PausedState {
    uint32_t paused = 0;
    uint64_t code = 0;
    uint32_t pc = 0, self = 0, other = 0;
    std::map<uint32_t, std::string> locals;
    bool hasInstance = false;
    uint32_t instanceId = 0, instanceObject = 0;
    std::map<uint32_t, std::string> instanceVariables;
    std::vector<std::string> args;
    std::vector<Frame> frames;
    std::map<std::string, std::string> globals;   // by name, as sent once
    std::vector<uint32_t> dsCounts;
    std::vector<std::pair<uint32_t, uint32_t>> instances;
    std::vector<uint32_t> surfaces;
    std::string error;
    bool complete = false;   // every byte read, nothing left over
};

PausedState ReadPausedState(const std::string& reply, std::map<uint32_t, std::string>& globalNames)
{
    PausedState p;
    ReplyReader r(reply, 12);
    p.paused = r.U32();
    if (!p.paused)
        return p;
    r.Skip(12);   // memory in use, free bytes
    p.code = r.U64();
    if (p.code != ~uint64_t(0)) {
        p.pc = r.U32();
        p.self = r.U32();
        p.other = r.U32();
        p.locals = Variables(r);
        p.hasInstance = r.U32() == 1;
        if (p.hasInstance) {
            p.instanceId = r.U32();
            p.instanceObject = r.U32();
            r.Skip(78 * 4);
            p.instanceVariables = Variables(r);
        }
        const uint32_t argc = r.U32();
        if (argc != 0xFFFFFFFFu) {
            for (uint32_t i = 0; i < argc && !r.bad; ++i)
                p.args.push_back(r.Value());
            const uint32_t n = r.U32();
            for (uint32_t i = 0; i < n && !r.bad; ++i) {
                Frame f;
                f.code = r.U64();
                f.pc = r.U32();
                f.self = r.U32();
                f.other = r.U32();
                const uint32_t fargs = r.U32();
                for (uint32_t k = 0; k < fargs && !r.bad; ++k)
                    f.args.push_back(r.Value());
                f.locals = Variables(r);
                p.frames.push_back(f);
            }
        }
    }
    const uint32_t globals = r.U32();
    for (uint32_t i = 0; i < globals && !r.bad; ++i) {
        const uint32_t slot = r.U32();
        if (WordAt(reply, r.at) != 0)
            globalNames[slot] = r.Text();
        else
            r.U32();
        p.globals[globalNames[slot]] = r.Value();
    }
    r.Text();   // output
    for (int i = 0; i < 6; ++i)
        p.dsCounts.push_back(r.U32());
    const uint32_t instances = r.U32();
    for (uint32_t i = 0; i < instances && !r.bad; ++i) {
        const uint32_t id = r.U32();
        p.instances.push_back({id, r.U32()});
    }
    if (r.U32() == 38)
        r.Skip(38 * 4);
    const int32_t slots = int32_t(r.U32());
    if (slots >= 1) {
        r.U32();   // the application surface
        const uint32_t n = r.U32();
        for (uint32_t i = 0; i < n && !r.bad; ++i)
            p.surfaces.push_back(r.U32());
    }
    p.error = r.Text();
    p.complete = !r.bad && r.at == reply.size();
    return p;
}

// The byte offsets that start each source line of a code entry of the test game.
std::map<uint32_t, uint32_t> LineStarts(const std::string& code)
{
    std::map<uint32_t, uint32_t> starts;
    const gb::Game game = gb::load_description(TEST_GAMES_DIR "/debugger.game");
    for (const gb::CodeEntry& e : game.codes)
        if (e.name == code)
            for (const auto& l : e.code.lines)
                starts[l.second] = l.first;
    return starts;
}

struct Session {
    DebuggedGame game{"debugger"};
    DebugClient c;
    std::map<uint32_t, std::string> globalNames;
    uint64_t stepCode = 0, tickCode = 0;

    bool Open()
    {
        if (!game.Start() || !c.Login(game.port) || !c.Request(2))
            return false;
        const std::string s = c.Reply();
        // The structure names every global; the globals lists then send their numbers alone.
        globalNames = ReadStructureNames(s, false).globals;
        stepCode = StructureAddress(s, kStructureObjects, "bsl_Object_obj_main_Step_0", 8);
        tickCode = StructureAddress(s, kStructureScripts, "tick", 16);
        return stepCode != 0 && tickCode != 0;
    }
    // Asks for the paused state until the game is held (or gives up).
    PausedState WaitForStop(int32_t flags = 0x7F)
    {
        PausedState p;
        for (int i = 0; i < 300; ++i) {
            if (!c.Request(11, U32(uint32_t(flags))))
                break;
            p = ReadPausedState(c.Reply(), globalNames);
            if (p.paused)
                return p;
            game.runner.Drain(10);
        }
        return p;
    }
    bool Breakpoint(uint64_t address, bool on)
    {
        return c.Request(9, U32(1) + U64(address) + U32(on ? 1 : 0) + U32(0));
    }
    // Steps and waits until the game is held again.
    PausedState Step(uint32_t mode)
    {
        c.Request(6, U32(mode));
        return WaitForStop();
    }
};

// A watch's code block: the text, the bytecode and its variable references, each looked up in
// one scope (0 global, 2 the running code's locals).
std::string WatchBlock(const std::string& assembly, uint32_t scope = 0)
{
    const gb::Code code = gb::assemble(assembly);
    std::string bytes;
    for (uint32_t w : code.words)
        bytes += U32(w);
    std::string block = U32(uint32_t(assembly.size())) + assembly + U32(uint32_t(bytes.size())) + bytes;
    block += U32(uint32_t(code.vars.size()));
    for (const gb::VarRef& v : code.vars)
        block += U32(uint32_t(v.name.size())) + v.name + U32(1) + U32(scope) + U32((v.word - 1) * 4);
    return block + U32(0) + U32(0) + U32(0);
}

TEST(DebuggerState, StepsStopWhereAskedAndThePausedAnswerDescribesTheStop)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    const std::map<uint32_t, uint32_t> event = LineStarts("bsl_Object_obj_main_Step_0");
    const std::map<uint32_t, uint32_t> tick = LineStarts("bsl_Script_tick");
    ASSERT_EQ(event.size(), 4u);
    ASSERT_EQ(tick.size(), 3u);
    Session s;
    ASSERT_TRUE(s.Open()) << s.game.runner.text;

    // A breakpoint on the event's first line stops there; the answer is read to its last byte.
    ASSERT_TRUE(s.Breakpoint(s.stepCode + event.at(1), true));
    ASSERT_TRUE(s.c.Request(4));
    PausedState p = s.WaitForStop();
    ASSERT_TRUE(p.paused) << s.game.runner.text;
    EXPECT_TRUE(p.complete);
    EXPECT_EQ(p.code, s.stepCode);
    EXPECT_EQ(p.pc, event.at(1));
    EXPECT_GE(p.self, 100000u);
    ASSERT_TRUE(p.hasInstance);
    EXPECT_EQ(p.instanceId, p.self);
    EXPECT_EQ(p.instanceObject, 0u);
    EXPECT_TRUE(p.frames.empty()) << "the event is the outermost code";
    EXPECT_EQ(p.instances, (std::vector<std::pair<uint32_t, uint32_t>>{{p.self, 0}}));
    EXPECT_EQ(p.globals["created"], "0:1.000000") << "the instance's creation code ran";
    EXPECT_EQ(p.surfaces.size(), 1u);
    EXPECT_GE(p.dsCounts[0], 1u);
    const std::string frameAtStop = p.globals["n"];

    // Table of steps from that stop: mode, then where the next stop is (code and line).
    struct Case {
        uint32_t mode;
        bool inTick;
        uint32_t line;
        const char* what;
    } const steps[] = {
        {0, true, 1, "into the script"},
        {0, true, 2, "to the script's next line"},
        {2, false, 1, "out to the rest of the caller's line"},
        {1, false, 2, "over to the caller's next line"},
        {1, false, 3, "over a built-in call's line"},
    };
    for (const Case& k : steps) {
        p = s.Step(k.mode);
        ASSERT_TRUE(p.paused) << k.what;
        EXPECT_TRUE(p.complete) << k.what;
        EXPECT_EQ(p.code, k.inTick ? s.tickCode : s.stepCode) << k.what;
        const std::map<uint32_t, uint32_t>& lines = k.inTick ? tick : event;
        const uint32_t next = lines.count(k.line + 1) ? lines.at(k.line + 1) : 0xFFFFFFFFu;
        EXPECT_GE(p.pc, lines.at(k.line)) << k.what;
        EXPECT_LT(p.pc, next) << k.what;
        if (k.inTick && k.line == 2) {
            // Inside the script: its local a is 1, and the call stack has the event's frame.
            EXPECT_EQ(p.locals[0], "0:1.000000") << "local a";
            ASSERT_EQ(p.frames.size(), 1u);
            EXPECT_EQ(p.frames[0].code, s.stepCode);
            EXPECT_EQ(p.frames[0].self, p.self);
            EXPECT_EQ(p.frames[0].other, p.other);
            // The caller's entry holds the caller's own state: the event has no locals and no
            // arguments (the script's local a belongs to the running code only).
            EXPECT_TRUE(p.frames[0].locals.empty());
            EXPECT_TRUE(p.frames[0].args.empty());
            // Watches see the script's locals, which live in its frame: a reads 1, and a
            // watch that sets it to 7 changes the local the paused answer shows.
            ASSERT_TRUE(s.c.Request(10, U32(2) + U32(1) + WatchBlock("push.l.v local.a", 2) + U32(2) +
                                            WatchBlock("push.i 7\nconv.i.v\npop.v.v local.a\npush.l.v local.a", 2)));
            const std::string reply = s.c.Reply();
            ReplyReader r(reply, 12);
            EXPECT_EQ(r.U32(), 2u);
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(r.Value(), "0:1.000000") << s.game.runner.text;
            EXPECT_EQ(r.U32(), 2u);
            EXPECT_EQ(r.Value(), "0:7.000000");
            EXPECT_EQ(s.WaitForStop().locals[0], "0:7.000000");
        }
    }
    EXPECT_EQ(frameAtStop, "0:0.000000");
    EXPECT_EQ(p.globals["n"], "0:1.000000") << "the first frame's line 2 ran once, no frame more";

    // Over the script call: from the breakpoint in the next frame, a step over stops on line 2
    // without stopping inside the script.
    ASSERT_TRUE(s.c.Request(4));
    p = s.WaitForStop();
    ASSERT_TRUE(p.paused);
    EXPECT_EQ(p.pc, event.at(1));
    p = s.Step(1);
    EXPECT_EQ(p.code, s.stepCode);
    EXPECT_EQ(p.pc, event.at(2));

    // Cleared, the game runs on and prints frames again.
    ASSERT_TRUE(s.Breakpoint(s.stepCode + event.at(1), false));
    ASSERT_TRUE(s.c.Request(4));
    EXPECT_GE(s.game.NextFrame(), 1);

    // Held between frames, no code runs; a step from there stops at the first line the game
    // reaches: the step event's first.
    ASSERT_TRUE(s.c.Request(3));
    p = s.WaitForStop();
    ASSERT_TRUE(p.paused);
    EXPECT_EQ(p.code, ~uint64_t(0));
    p = s.Step(0);
    ASSERT_TRUE(p.paused);
    EXPECT_EQ(p.code, s.stepCode);
    EXPECT_EQ(p.pc, event.at(1));
    ASSERT_TRUE(s.c.Request(4));
    EXPECT_GE(s.game.NextFrame(), 1);

    // A condition reads the script's locals: at the script's line 2, a > 5 never holds and the
    // frames go on; a == 1 holds and stops there.
    const auto conditional = [&](const std::string& assembly) {
        const std::string block = WatchBlock(assembly, 2);
        return s.c.Request(9, U32(1) + U64(s.tickCode + tick.at(2)) + U32(1) + U32(uint32_t(block.size())) + block);
    };
    ASSERT_TRUE(conditional("push.l.v local.a\npush.i 5\nset.i.v gt\nconv.b.v"));
    const long before = s.game.NextFrame();
    EXPECT_GT(s.game.NextFrame(), before) << s.game.runner.text;
    ASSERT_TRUE(conditional("push.l.v local.a\npush.i 1\nset.i.v eq\nconv.b.v"));
    p = s.WaitForStop();
    ASSERT_TRUE(p.paused);
    EXPECT_EQ(p.code, s.tickCode);
    EXPECT_EQ(p.pc, tick.at(2));
    ASSERT_TRUE(s.Breakpoint(s.tickCode + tick.at(2), false));
    ASSERT_TRUE(s.c.Request(4));
    EXPECT_GE(s.game.NextFrame(), 1);
}

TEST(DebuggerState, WindowsEditsWatchesAndSurfacePixels)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    Session s;
    ASSERT_TRUE(s.Open()) << s.game.runner.text;
    ASSERT_TRUE(s.c.Request(4));
    ASSERT_GE(s.game.NextFrame(), 1);
    ASSERT_TRUE(s.c.Request(3));
    PausedState p = s.WaitForStop(8);
    ASSERT_TRUE(p.paused);
    EXPECT_EQ(p.code, ~uint64_t(0)) << "held between frames, no code runs";
    ASSERT_TRUE(p.complete);
    const uint64_t array = std::stoull(p.globals["arr"].substr(2));
    ASSERT_NE(array, 0u);

    // The 25-row array from row 20 (5 rows), from -1 (none), and an unknown reference.
    ASSERT_TRUE(s.c.Request(12, U32(3) + U64(array) + U32(20) + U64(array) + U32(0xFFFFFFFFu) + U64(0x1234) + U32(0)));
    std::string reply = s.c.Reply();
    ReplyReader r(reply, 12);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U64(), array);
    EXPECT_EQ(r.U32(), 25u);
    EXPECT_EQ(r.U32(), 20u);
    ASSERT_EQ(r.U32(), 5u);
    for (uint32_t row = 20; row < 25; ++row) {
        ASSERT_EQ(r.U32(), 1u) << "row " << row;
        EXPECT_EQ(r.Value(), "0:" + std::to_string(double(row)));
    }
    EXPECT_EQ(r.U64(), array);
    EXPECT_EQ(r.U32(), 25u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u) << "25 rows are too many to send all";
    EXPECT_EQ(r.U64(), 0x1234u);
    EXPECT_EQ(r.U32(), 0u) << "an unknown reference has no rows";
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.at, reply.size());

    // Windows of a stack (from the top), a queue (from the head), a priority queue (value and
    // priority) and a grid (one column from 3; none of its 600 cells from -1).
    ASSERT_TRUE(s.c.Request(13, U32(5) + U32(2) + U32(0) + U32(0) + U32(3) + U32(0) + U32(0) + U32(4) + U32(0) +
                                    U32(0) + U32(5) + U32(0) + U32(3) + U32(5) + U32(0) + U32(0xFFFFFFFFu)));
    reply = s.c.Reply();
    r = ReplyReader(reply, 12);
    EXPECT_EQ(r.U32(), 5u);
    r.Skip(12);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Value(), "1:top");
    EXPECT_EQ(r.Value(), "1:bottom");
    r.Skip(12);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Value(), "1:head");
    EXPECT_EQ(r.Value(), "1:tail");
    r.Skip(12);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Value(), "1:urgent");
    EXPECT_EQ(r.F64(), 5.0);
    r.Skip(12);
    EXPECT_EQ(r.U32(), 30u);
    EXPECT_EQ(r.U32(), 20u);
    ASSERT_EQ(r.U32(), 1u);
    for (uint32_t y = 0; y < 20; ++y)
        EXPECT_EQ(r.Value(), y == 7 ? "0:42.000000" : "0:0.000000") << "cell (3, " << y << ")";
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 30u);
    EXPECT_EQ(r.U32(), 20u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.at, reply.size());

    // Edits: a table of kind, index, two positions and whether it is stored.
    const struct Edit {
        uint32_t kind, index, first, second, stored;
    } edits[] = {
        {2, 0, 1, 0, 1},   // the stack's bottom
        {3, 0, 0, 0, 1},   // the queue's head
        {4, 0, 0, 0, 1},   // the priority queue's value
        {5, 0, 29, 19, 1}, // the grid's last cell
        {5, 0, 30, 0, 0},  // outside the grid
        {2, 0, 2, 0, 0},   // past the stack's end
        {3, 9, 0, 0, 0},   // no such queue
        {6, 0, 0, 0, 0},   // no such kind
    };
    for (const Edit& e : edits) {
        ASSERT_TRUE(s.c.Request(17, U32(e.kind) + U32(e.index) + U32(e.first) + U32(e.second) + U32(1) + U32(3) +
                                        "new"));
        EXPECT_EQ(WordAt(s.c.Reply(), 12), e.stored) << e.kind << " " << e.first;
    }
    ASSERT_TRUE(s.c.Request(13, U32(2) + U32(2) + U32(0) + U32(1) + U32(5) + U32(0) + U32(29)));
    reply = s.c.Reply();
    r = ReplyReader(reply, 28);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Value(), "1:new") << "the stack's bottom, position 1 from the top";
    r.Skip(24);
    for (int y = 0; y < 19; ++y)
        r.Value();
    EXPECT_EQ(r.Value(), "1:new");

    // Watches: a global's value; a division by zero, an unknown name and a patch outside the
    // block answer "Unable to evaluate"; the game is still held and runs on afterwards.
    std::string outside = WatchBlock("push.v global.n");
    outside.replace(outside.size() - 16, 4, U32(4000));
    ASSERT_TRUE(s.c.Request(10, U32(4) + U32(7) + WatchBlock("push.v global.n") + U32(8) +
                                    WatchBlock("push.i 1\npush.i 0\ndiv.i.i") + U32(9) +
                                    WatchBlock("push.v global.no_such_name") + U32(10) + outside));
    reply = s.c.Reply();
    r = ReplyReader(reply, 12);
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), 7u);
    EXPECT_EQ(r.Value(), p.globals["n"]) << s.game.runner.text;
    for (uint32_t id : {8u, 9u, 10u}) {
        EXPECT_EQ(r.U32(), id);
        EXPECT_EQ(r.Value(), "1:Unable to evaluate") << id;
    }
    EXPECT_EQ(r.at, reply.size());

    // The surface as drawn: 8 x 8 red; a texture slot that does not exist answers -1.
    ASSERT_TRUE(s.c.Request(18, U32(2) + U32(0) + U32(0) + U32(99999) + U32(1)));
    reply = s.c.Reply();
    r = ReplyReader(reply, 12);
    EXPECT_EQ(r.U32(), 2u);
    r.U32();   // its texture
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 8u);
    EXPECT_EQ(r.U32(), 8u);
    ASSERT_EQ(r.U32(), 256u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(WordAt(reply, r.at + 4 * size_t(i)), 0xFF0000FFu) << "pixel " << i;
    r.Skip(256);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.at, reply.size());

    // Instances: the game's one instance and an id that does not exist.
    ASSERT_TRUE(s.c.Request(11, U32(1)));
    p = ReadPausedState(s.c.Reply(), s.globalNames);
    ASSERT_EQ(p.instances.size(), 1u);
    ASSERT_TRUE(s.c.Request(7, U32(2) + U32(p.instances[0].first) + U32(5)));
    reply = s.c.Reply();
    r = ReplyReader(reply, 12);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), p.instances[0].first);
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), p.instances[0].first);
    EXPECT_EQ(r.U32(), 0u) << "object_index";
    r.Skip(78 * 4);
    Variables(r);
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.at, reply.size());

    ASSERT_TRUE(s.c.Request(4));
    EXPECT_GE(s.game.NextFrame(), 1);
}

// The tags of a version-2 status answer as "category:text".
std::vector<std::string> Tags(const std::string& status)
{
    std::vector<std::string> tags;
    ReplyReader r(status, 20);
    r.Skip(size_t(r.U32()) * 4 + 4 + 4 + 8);
    if (r.at + 2 > status.size())
        return tags;
    uint16_t n = 0;
    std::memcpy(&n, status.data() + r.at, 2);
    r.at += 2;
    for (uint16_t i = 0; i < n && !r.bad; ++i) {
        uint16_t category = 0;
        std::memcpy(&category, status.data() + r.at, 2);
        r.at += 2;
        tags.push_back(std::to_string(category) + ":" + r.Text());
    }
    return tags;
}

TEST(DebuggerState, AModalDialogKeepsTheDebuggerServiced)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    DebuggedGame g("debugger_dialog");
    ASSERT_TRUE(g.Start({})) << g.runner.text;
    DebugClient c;
    ASSERT_TRUE(c.Login(g.port));
    ASSERT_TRUE(c.Request(4));
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        ASSERT_TRUE(c.Request(1, U32(0) + U32(0)));
        for (const std::string& t : Tags(c.Reply()))
            shown |= t == "1:Show modal dialog";
        g.runner.Drain(10);
    }
    ASSERT_TRUE(shown) << g.runner.text;
    // The message box holds the main thread: requests are answered by the poll thread, which
    // has no graphics context for images, and no frame runs.
    const size_t held = g.runner.text.size();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(c.Request(15));
        EXPECT_EQ(WordAt(c.Reply(), 12), 0xFFFFFFFFu);
    }
    ASSERT_TRUE(c.Request(18, U32(1) + U32(0) + U32(1)));
    EXPECT_EQ(c.Reply().substr(12), U32(1) + U32(0xFFFFFFFFu));
    g.runner.Drain(200);
    EXPECT_TRUE(g.runner.NumbersSince(held).empty()) << g.runner.text.substr(held);
}

}  // namespace
